/*
 * Turns the text of an HTML page into lists of elements, custom elements, event handlers, linked
 * assets and inline scripts or styles, and answers questions about them. parseHtmlPage first
 * checks the nesting depth, then parses, and lets a PageBuilder walk the tree once and fill the
 * page. Link targets are kept as written next to the file they resolve to, so rebasedHtmlPage can
 * move a parsed page to another path without parsing again. The selector helpers at the end serve
 * the script analysis too.
 */
#include "weblinks/HtmlPage.h"

#include "analysis/LanguageGrammars.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "weblinks/HtmlNesting.h"
#include "weblinks/ScriptWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace WebLinks {

namespace {

const QRegularExpression& whitespace()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// "btn-primary" and "-x" pass; "2col" does not, since a letter or underscore must come first,
// after at most one hyphen.
const QRegularExpression& validClass()
{
    static const QRegularExpression pattern(QStringLiteral("^-?[A-Za-z_][\\w-]*$"));
    return pattern;
}

// A custom element name: a lowercase letter first, a hyphen somewhere, and
// only name characters (no "<-list>" or "<-->" from code written on a page).
// The hyphenated names that SVG and MathML reserve are no components.
bool isCustomElementName(const QString& tag)
{
    // Matches lowercase only, which suits the callers here: startTag() passes a name that
    // readAttributes() has already lowered.
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-z][a-z0-9._\\x{b7}\\x{c0}-\\x{10ffff}-]*-[a-z0-9._\\x{b7}\\x{c0}-\\x{10ffff}-]*$"));
    static const QSet<QString> reserved = {
        QStringLiteral("annotation-xml"), QStringLiteral("color-profile"),
        QStringLiteral("font-face"),      QStringLiteral("font-face-src"),
        QStringLiteral("font-face-uri"),  QStringLiteral("font-face-format"),
        QStringLiteral("font-face-name"), QStringLiteral("missing-glyph"),
    };
    return pattern.match(tag).hasMatch() && !reserved.contains(tag);
}

// Elements whose content a browser reads as text, never as markup.
bool holdsTextOnly(const QString& tag)
{
    return tag == QLatin1String("textarea") || tag == QLatin1String("title")
           || tag == QLatin1String("xmp") || tag == QLatin1String("plaintext");
}

// Elements that show code: tags written inside are the code's text, not
// components of the page.
bool showsCode(const QString& tag)
{
    return tag == QLatin1String("pre") || tag == QLatin1String("code");
}

// Captures the name directly before the bracket, so "app.menu.open(1)" gives open and not app.
const QRegularExpression& callPattern()
{
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z_$][\\w$]*)\\s*\\("));
    return pattern;
}

// Words that look like calls to callPattern() but are keywords, or built-ins that say nothing
// about the page's own functions.
const QSet<QString>& skippedCallNames()
{
    static const QSet<QString> words = {QStringLiteral("if"),
                                        QStringLiteral("for"),
                                        QStringLiteral("while"),
                                        QStringLiteral("switch"),
                                        QStringLiteral("return"),
                                        QStringLiteral("function"),
                                        QStringLiteral("alert"),
                                        QStringLiteral("confirm"),
                                        QStringLiteral("preventDefault"),
                                        QStringLiteral("stopPropagation"),
                                        QStringLiteral("setTimeout"),
                                        QStringLiteral("parseInt"),
                                        QStringLiteral("parseFloat"),
                                        QStringLiteral("getElementById"),
                                        QStringLiteral("querySelector"),
                                        QStringLiteral("typeof")};
    return words;
}

const QRegularExpression& queryOrFragment()
{
    static const QRegularExpression pattern(QStringLiteral("[?#]"));
    return pattern;
}

// Cuts at whichever of the two marks comes first: "a.html?x=1#top" becomes "a.html".
QString stripQueryAndFragment(const QString& target)
{
    const int cut = target.indexOf(queryOrFragment());
    return cut < 0 ? target : target.left(cut);
}

// Whether a target can name a file beside the page. Fragments, addresses with a host, the listed
// schemes and targets with template placeholders, whose final text is unknown here, are not local.
bool isLocalTarget(const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('#'))
        || target.startsWith(QLatin1String("//")) || target.contains(QLatin1String("://")))
        return false;
    for (const char* prefix : {"data:", "mailto:", "javascript:", "tel:"}) {
        if (target.startsWith(QLatin1String(prefix)))
            return false;
    }
    for (const char* marker : {"{{", "<?", "${"}) {
        if (target.contains(QLatin1String(marker)))
            return false;
    }
    return true;
}

// Distinct names in the order they first appear: "if (ok) save(); save()" gives just save.
QStringList calledNamesInCode(const QString& code)
{
    QStringList names;
    auto it = callPattern().globalMatch(code);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!skippedCallNames().contains(name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The attribute's name, lower-cased, and its value (the text inside the
// quotes of a quoted value), each from the first child that gives it.
void readAttribute(TSNode attribute, const QByteArray& utf8, QString& name, QString& value)
{
    bool named = false;
    bool valued = false;
    // An attribute without a value, such as disabled, leaves value as the caller passed it. Empty
    // quotes have no inner node and give an empty string.
    forEachAstChild(attribute, true, [&](TSNode child) {
        const char* type = ts_node_type(child);
        if (!named && qstrcmp(type, "attribute_name") == 0) {
            name = textOf(child, utf8).toLower();
            named = true;
        } else if (!valued && qstrcmp(type, "quoted_attribute_value") == 0) {
            const TSNode inner = firstNamedChild(child);
            value = ts_node_is_null(inner) ? QString() : textOf(inner, utf8);
            valued = true;
        } else if (!valued && qstrcmp(type, "attribute_value") == 0) {
            value = textOf(child, utf8);
            valued = true;
        }
    });
}

// A relative target is joined to the page's folder: "../css/a.css" from /site/docs becomes
// /site/css/a.css. An empty target gives an empty path. For a target that starts with "/" the site
// root is not known, so folders are tried upwards until the file is found.
QString resolveLocal(const QString& target, const QString& pageFolder)
{
    if (target.isEmpty())
        return QString();
    if (!target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(QDir(pageFolder).absoluteFilePath(target));
    // A site-absolute target: the page may sit a few folders below the site root.
    const QString nearest = QDir::cleanPath(pageFolder + target);
    QDir folder(pageFolder);
    // Tries the page's own folder and up to four above it. From /site/docs/x, "/css/a.css" is
    // looked for in /site/docs/x/css, /site/docs/css and then /site/css.
    for (int tries = 0; tries < 5; ++tries) {
        const QString candidate = QDir::cleanPath(folder.absolutePath() + target);
        if (QFileInfo::exists(candidate))
            return candidate;
        if (!folder.cdUp())
            break;
    }
    // Nothing was found, so the path below the page's own folder stands as the place where the
    // file is missing.
    return nearest;
}

// Where an asset of a page in `pageFolder` leads, and whether it is there.
void resolveAsset(HtmlAsset& asset, const QString& pageFolder)
{
    // A target that is not local keeps this value and an empty path: the disk was not asked, so it
    // does not count as missing. Both fields are reset first because rebasedHtmlPage() passes
    // assets that were resolved before.
    asset.exists = true;
    asset.resolvedPath.clear();
    if (asset.local) {
        asset.resolvedPath = resolveLocal(stripQueryAndFragment(asset.target), pageFolder);
        asset.exists = !asset.resolvedPath.isEmpty() && QFileInfo::exists(asset.resolvedPath);
    }
}

// byName serves lookups. inOrder keeps the order of the source, which a hash does not, so that
// handlers come out as written.
struct Attributes {
    QHash<QString, QString> byName;
    QVector<QPair<QString, QString>> inOrder;
    QString value(const char* name) const { return byName.value(QLatin1String(name)); }
    // Tells an absent attribute from an empty one, for which value() gives an empty string either
    // way.
    bool has(const char* name) const { return byName.contains(QLatin1String(name)); }
};

// Fills one page from its tree. It holds references to the page and the bytes, so both must
// outlive it, and page.path must be set beforehand because the folder for resolving links is taken
// from it.
class PageBuilder {
public:
    PageBuilder(HtmlPage& page, const QByteArray& utf8)
        : m_page(page), m_utf8(utf8), m_folder(QFileInfo(page.path).absolutePath())
    {}

    void walk(TSNode root)
    {
        // Pre-order over named nodes without recursion: pages may nest deeply.
        // Depths of the open elements that show code.
        std::vector<int> codeDepths;
        walkNamedTreePreorder(root, [&](TSNode node, int depth) {
            // An element that shows code, opened at depth 3, covers the nodes that follow at depth
            // 4 and more; the next node at depth 3 or less has left it. This must run before any
            // return below, or the flag would be stale for that node.
            while (!codeDepths.empty() && codeDepths.back() >= depth)
                codeDepths.pop_back();
            m_insideCode = !codeDepths.empty();
            const char* type = ts_node_type(node);
            if (qstrcmp(type, "element") == 0) {
                const TSNode start = firstNamedChild(node);
                if (isNodeType(start, "start_tag")) {
                    const QString tag = tagNameOf(start);
                    if (holdsTextOnly(tag)) {
                        // The start tag is handled here because returning false skips all
                        // children, the start tag among them.
                        startTag(start);
                        return false;
                    }
                    if (showsCode(tag))
                        codeDepths.push_back(depth);
                }
                return true;
            }
            if (qstrcmp(type, "start_tag") == 0 || qstrcmp(type, "self_closing_tag") == 0) {
                startTag(node);
                // The tag's attributes are read by startTag(), so there is nothing left to visit
                // below it.
                return false;
            }
            if (qstrcmp(type, "script_element") == 0 || qstrcmp(type, "style_element") == 0) {
                scriptOrStyle(node, qstrcmp(type, "script_element") == 0);
                return false;
            }
            return true;
        });
    }

private:
    QString tagNameOf(TSNode tag) const
    {
        QString name;
        forEachAstChild(tag, true, [&](TSNode child) {
            if (name.isEmpty() && isNodeType(child, "tag_name"))
                name = textOf(child, m_utf8).toLower();
        });
        return name;
    }

    // Names arrive lowered by readAttribute(). tagName may be null when the caller does not need
    // it, and is left unchanged if the tag has no name node.
    Attributes readAttributes(TSNode tag, QString* tagName) const
    {
        Attributes attributes;
        forEachAstChild(tag, true, [&](TSNode child) {
            if (isNodeType(child, "tag_name")) {
                if (tagName)
                    *tagName = textOf(child, m_utf8).toLower();
            } else if (isNodeType(child, "attribute")) {
                QString name;
                QString value;
                readAttribute(child, m_utf8, name, value);
                if (name.isEmpty())
                    return;
                attributes.byName.insert(name, value);
                attributes.inOrder.append({name, value});
            }
        });
        return attributes;
    }

    void scriptOrStyle(TSNode element, bool script)
    {
        QString type;
        bool external = false;
        // Relies on the start tag coming before the raw text: type and external have to be known
        // when the text is reached.
        for (const TSNode child : astChildren(element, true)) {
            if (isNodeType(child, "start_tag")) {
                // The walk does not enter script and style elements, so their id, classes,
                // handlers and src are recorded from here.
                startTag(child);
                const Attributes attributes = readAttributes(child, nullptr);
                if (attributes.has("type"))
                    type = attributes.value("type").trimmed().toLower();
                if (attributes.has("src"))
                    external = true;
            } else if (isNodeType(child, "raw_text")) {
                // With a src attribute a browser runs the external file and ignores the text
                // inside the element.
                if (external)
                    continue;
                // Template and data blocks (text/x-template, application/json) hold no code.
                if (script && !type.isEmpty() && !type.contains(QLatin1String("javascript"))
                    && type != QLatin1String("module") && !type.contains(QLatin1String("babel"))
                    && !type.contains(QLatin1String("jsx")))
                    continue;
                HtmlInlineBlock block;
                block.kind = script ? QStringLiteral("script") : QStringLiteral("style");
                block.type = type;
                block.line = lineOf(child);
                // Counts bytes in the UTF-8 text, not characters of the QString; the two differ
                // after the first non-ASCII character.
                block.offset = int(ts_node_start_byte(child));
                block.text = textOf(child, m_utf8);
                // Blocks of nothing but whitespace are left out.
                if (!block.text.trimmed().isEmpty())
                    m_page.inlineBlocks.append(block);
            }
        }
    }

    // Records whatever one tag contributes. A single tag may end up in several lists, for example
    // a link with a class and an href.
    void startTag(TSNode tag)
    {
        QString tagName;
        const Attributes attributes = readAttributes(tag, &tagName);
        if (tagName.isEmpty())
            return;

        // Filled in even when it is not stored in elements, since handlers and assets take their
        // line and snippet from it.
        HtmlElement element;
        element.tag = tagName;
        element.id = attributes.value("id").trimmed();
        element.line = lineOf(tag);
        element.snippet = firstLine(textOf(tag, m_utf8));
        const QString classValue = attributes.value("class");
        // Server-side template output is not trusted as class names.
        if (!classValue.isEmpty() && !classValue.contains(QLatin1String("{{"))
            && !classValue.contains(QLatin1String("<?"))) {
            // Repeated names are kept once, and words that are no valid class name are dropped.
            for (const QString& part : classValue.split(whitespace(), Qt::SkipEmptyParts)) {
                if (validClass().match(part).hasMatch() && !element.classes.contains(part))
                    element.classes.append(part);
            }
        }
        // Elements with neither id nor class are left out, so the elements list is not a list of
        // all tags on the page.
        if (!element.id.isEmpty() || !element.classes.isEmpty())
            m_page.elements.append(element);
        // Needs no id or class. A tag with a hyphenated name can therefore be in customElements
        // without being in elements.
        if (!m_insideCode && isCustomElementName(tagName))
            m_page.customElements.append(element);

        for (const auto& attribute : attributes.inOrder) {
            const QString& name = attribute.first;
            const QString code = attribute.second.trimmed();
            // Handler attributes are "on" plus at least one more character, with some code in
            // them.
            if (name.size() < 3 || !name.startsWith(QLatin1String("on"), Qt::CaseInsensitive)
                || code.isEmpty())
                continue;
            m_page.handlers.append({tagName, name.toLower(), code, calledNamesInCode(code),
                                    element.line, element.snippet});
        }

        if (tagName == QLatin1String("script")) {
            if (attributes.has("src"))
                recordAsset(QStringLiteral("script"), attributes.value("src"), element);
        } else if (tagName == QLatin1String("link")) {
            const QString rel = attributes.value("rel").toLower();
            const QString href = attributes.value("href");
            // rel can list several words, as in "alternate stylesheet", so it is searched, not
            // compared. Without a rel, the .css ending of the target decides.
            if (rel.contains(QLatin1String("stylesheet"))
                || (rel.isEmpty() && href.toLower().endsWith(QLatin1String(".css"))))
                recordAsset(QStringLiteral("stylesheet"), href, element);
            else if (rel.contains(QLatin1String("import")))
                recordAsset(QStringLiteral("page"), href, element);
        } else if (tagName == QLatin1String("a") || tagName == QLatin1String("area")) {
            const QString href = attributes.value("href");
            // The ending is tested without query and fragment, so "guide.html#setup" counts as a
            // page. The asset still gets the full href as its target.
            const QString bare = stripQueryAndFragment(href.trimmed()).toLower();
            if (isLocalTarget(href.trimmed())
                && (bare.endsWith(QLatin1String(".html")) || bare.endsWith(QLatin1String(".htm"))
                    || bare.endsWith(QLatin1String(".php"))))
                recordAsset(QStringLiteral("page"), href, element);
        } else if (tagName == QLatin1String("form")) {
            if (attributes.has("action"))
                recordAsset(QStringLiteral("form"), attributes.value("action"), element);
        } else if (tagName == QLatin1String("iframe") || tagName == QLatin1String("frame")) {
            // A frame without src passes an empty target, which recordAsset() drops.
            recordAsset(QStringLiteral("frame"), attributes.value("src"), element);
        }
    }

    void recordAsset(const QString& kind, const QString& rawTarget, const HtmlElement& tag)
    {
        HtmlAsset asset;
        asset.kind = kind;
        asset.target = rawTarget.trimmed();
        if (asset.target.isEmpty())
            return;
        // Has to be set before resolveAsset(), which reads it to decide whether to look for a
        // file.
        asset.local = isLocalTarget(asset.target);
        resolveAsset(asset, m_folder);
        asset.line = tag.line;
        asset.snippet = tag.snippet;
        m_page.assets.append(asset);
    }

    HtmlPage& m_page;
    const QByteArray& m_utf8;
    QString m_folder;
    // Whether the tag being read lies inside an element that shows code.
    bool m_insideCode = false;
};

const QRegularExpression& idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("#(-?[A-Za-z_][\\w-]*)"));
    return pattern;
}

const QRegularExpression& attributeSelector()
{
    static const QRegularExpression pattern(QStringLiteral("\\[[^\\]]*\\]"));
    return pattern;
}

const QRegularExpression& classPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|[^\\w-])\\.(-?[A-Za-z_][\\w-]*)"));
    return pattern;
}

// Returns what group 1 of the pattern captured, each name once, in order of first appearance. The
// pattern must have that group.
QStringList distinctCaptures(const QRegularExpression& pattern, const QString& text)
{
    QStringList names;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

// Cuts a node's text down to a snippet. Trimming also removes the "\r" of a Windows line ending,
// and a line over 240 characters becomes its first 240 plus an ellipsis.
QString firstLine(const QString& text)
{
    const int feed = text.indexOf(QLatin1Char('\n'));
    QString line = (feed < 0 ? text : text.left(feed)).trimmed();
    if (line.size() > 240)
        line = line.left(240) + QChar(0x2026);
    return line;
}

// Ends in one of three ways: tooDeep when the nesting limit is passed, neither flag set here when
// parsing fails, or valid with the lists filled. The path is set in each case.
HtmlPage parseHtmlPage(const QString& path, const QString& text)
{
    HtmlPage page;
    page.path = QFileInfo(path).absoluteFilePath();
    // The grammar's scanner pays for every open tag on every token; a page
    // nested deeper than any real page gets no tree rather than minutes of work.
    if (htmlNestingExceeds(text, kMaxHtmlNesting)) {
        page.tooDeep = true;
        return page;
    }
    // Node positions are byte offsets into this buffer, so it has to stay unchanged until the walk
    // is done.
    const QByteArray utf8 = text.toUtf8();
    AstDocument document(htmlLanguage(), utf8);
    if (!document.ok())
        return page;
    page.valid = true;
    PageBuilder(page, utf8).walk(document.root());
    return page;
}

// Gives the page as if the same text lay at path. Of the lists, only the assets depend on the
// folder; they are resolved again from their original targets, which checks the disk again.
HtmlPage rebasedHtmlPage(const HtmlPage& page, const QString& path)
{
    HtmlPage rebased = page;
    rebased.path = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(rebased.path).absolutePath();
    for (HtmlAsset& asset : rebased.assets)
        resolveAsset(asset, folder);
    return rebased;
}

// Gives the first match in document order, or null. The pointer leads into this page's own list
// and is valid only as long as the page lives and the list is unchanged.
const HtmlElement* HtmlPage::elementWithId(const QString& id) const
{
    for (const HtmlElement& element : elements) {
        if (element.id == id)
            return &element;
    }
    return nullptr;
}

// Keeps document order. The pointers have the same lifetime as the one from elementWithId().
QList<const HtmlElement*> HtmlPage::elementsWithClass(const QString& name) const
{
    QList<const HtmlElement*> found;
    for (const HtmlElement& element : elements) {
        if (element.classes.contains(name))
            found.append(&element);
    }
    return found;
}

// The set makes the repeat check fast, while the list keeps the order in which the classes first
// appear.
QStringList HtmlPage::usedClasses() const
{
    QStringList names;
    QSet<QString> seen;
    for (const HtmlElement& element : elements) {
        for (const QString& name : element.classes) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

// Whether a local asset of the given kind leads to filePath.
bool HtmlPage::linksAsset(const QString& filePath, const QString& kind) const
{
    const QFileInfo info(filePath);
    const QString absolute = info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    for (const HtmlAsset& asset : assets) {
        if (asset.kind != kind || !asset.local || asset.resolvedPath.isEmpty())
            continue;
        // The plain comparison comes first because it needs no disk access.
        if (asset.resolvedPath == absolute)
            return true;
        // Canonical paths see through symbolic links. They are empty for files that do not exist,
        // so without the check two different missing files would compare as equal.
        if (!canonical.isEmpty() && QFileInfo(asset.resolvedPath).canonicalFilePath() == canonical)
            return true;
    }
    return false;
}

QStringList idsInSelector(const QString& selector)
{
    return distinctCaptures(idPattern(), selector);
}

QStringList classesInSelector(const QString& selector)
{
    QString stripped = selector;
    // Values in brackets can contain dots: in a[href$=".css"] the pattern would otherwise read css
    // as a class.
    stripped.remove(attributeSelector());
    return distinctCaptures(classPattern(), stripped);
}

} // namespace WebLinks
