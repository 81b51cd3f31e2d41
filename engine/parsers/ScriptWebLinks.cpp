/*
 * Rebuilds the quick links of a script from the HTML pages that load it. The entry point at the
 * bottom gathers these pages and their CSS class indexes into one context, which the helpers only
 * read. New links go to a local list in a set order: consumers, then DOM references, then custom
 * elements. Handler callers take another way, into the symbols of the analysis map. The context
 * needs its pages and class indexes before references are resolved, and the list is stored last.
 */
#include "parsers/ScriptWebLinks.h"

#include "analysis/AnalysisRecords.h"
#include "parsers/CssClassIndex.h"
#include "parsers/WebLinkRecords.h"
#include "relations/Relations.h"
#include "weblinks/HtmlPage.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Limits the distinct pairs of kind and value examined per script. Repeats are free, but pairs of
// a kind that gives no link count too.
constexpr int kMaxDomReferences = 80;

struct ScriptLinkContext {
    QString path;     // the script as the pass received it
    QString language; // its web-link language tag
    // Must not be empty when idLink runs, which takes the first page for its "missing" label.
    QList<WebLinks::HtmlPage> pages;
    QHash<QString, CssClassIndex> classIndexes; // by page path
};

QVariantMap idLink(const ScriptLinkContext& context, const WebLinks::DomReference& reference,
                   const QString& location)
{
    // Pages are tried in list order and the first one with the id wins, so a reference gives one
    // link even when several pages hold the id.
    for (const WebLinks::HtmlPage& page : context.pages) {
        if (const WebLinks::HtmlElement* element = page.elementWithId(reference.value))
            return makeWebLinkItem(
                QStringLiteral("dom-id"),
                QStringLiteral("#%1 \u2192 %2")
                    .arg(reference.value, fileLineLabel(page.path, element->line)),
                page.path, QStringLiteral("html"), element->line, element->snippet, location, true);
    }
    // All pages were searched, but the label names just the first; first() needs a list that is
    // not empty, which the entry point checks. The item leads back to the script's own line.
    return makeWebLinkItem(
        QStringLiteral("dom-id-missing"),
        QStringLiteral("#%1 \u2014 no such element in %2")
            .arg(reference.value, QFileInfo(context.pages.first().path).fileName()),
        context.path, context.language, reference.line, reference.snippet, location, false);
}

QVariantMap classLink(const ScriptLinkContext& context, const WebLinks::DomReference& reference,
                      const QString& location)
{
    // Within a page a CSS rule wins over an element, but page order comes first: an element in the
    // first page beats a rule that only the second page has.
    for (const WebLinks::HtmlPage& page : context.pages) {
        // Kept in a local so that both iterators below belong to one living index. A page without
        // an entry gives an empty index and falls through to its elements.
        const CssClassIndex index = context.classIndexes.value(page.path);
        const auto rule = index.constFind(reference.value);
        if (rule != index.constEnd()) {
            const QString rulePath = rule->value(QStringLiteral("path")).toString();
            const int line = rule->value(QStringLiteral("line")).toInt();
            return makeWebLinkItem(
                QStringLiteral("css-class"),
                QStringLiteral(".%1 \u2192 %2").arg(reference.value, fileLineLabel(rulePath, line)),
                rulePath, QStringLiteral("css"), line,
                rule->value(QStringLiteral("snippet")).toString(), location, true);
        }
        const QList<const WebLinks::HtmlElement*> elements =
            page.elementsWithClass(reference.value);
        if (!elements.isEmpty()) {
            const WebLinks::HtmlElement* element = elements.first();
            return makeWebLinkItem(
                QStringLiteral("dom-class"),
                QStringLiteral(".%1 \u2192 %2")
                    .arg(reference.value, fileLineLabel(page.path, element->line)),
                page.path, QStringLiteral("html"), element->line, element->snippet, location, true);
        }
    }
    return makeWebLinkItem(
        QStringLiteral("css-class-missing"),
        QStringLiteral(".%1 \u2014 no rule or element in linked pages").arg(reference.value),
        context.path, context.language, reference.line, reference.snippet, location, false);
}

// True when references were left out past the limit.
bool appendDomLinks(const ScriptLinkContext& context,
                    const QList<WebLinks::DomReference>& references, QVariantList& links)
{
    QSet<QString> seen;
    int examined = 0;
    for (const WebLinks::DomReference& reference : references) {
        // The kind is part of the key, so "id|main" and "class|main" are two references. A repeat
        // is dropped, and the link keeps the line of the first one.
        const QString key = reference.kind + QLatin1Char('|') + reference.value;
        if (seen.contains(key))
            continue;
        // With 80 pairs examined, a new id or class ends the loop with true. A repeat of one of
        // the 80 was already skipped above, and a new pair of another kind is passed over.
        if (examined >= kMaxDomReferences) {
            // Past the limit: cut only if a reference that would give a link is left.
            if (reference.kind == QLatin1String("id") || reference.kind == QLatin1String("class"))
                return true;
            continue;
        }
        seen.insert(key);
        const QString location =
            QStringLiteral("%1 at line %2").arg(reference.via).arg(reference.line);
        if (reference.kind == QLatin1String("id"))
            links.append(idLink(context, reference, location));
        else if (reference.kind == QLatin1String("class"))
            links.append(classLink(context, reference, location));
        ++examined;
    }
    return false;
}

// Inline handlers of the pages that call a top-level function become its callers.
void addHandlerCallers(const ScriptLinkContext& context, QVariantMap& analysis)
{
    // This list is a copy: changes reach the analysis only through the insert at the end.
    QVariantList symbols = analysis.value(QStringLiteral("symbols")).toList();
    bool changed = false;
    for (QVariant& value : symbols) {
        QVariantMap symbol = value.toMap();
        const QString kind = symbol.value(QStringLiteral("kind")).toString();
        if (!isCallableSymbolKind(kind) && kind != QLatin1String("component"))
            continue;
        const QString name = symbol.value(QStringLiteral("name")).toString();
        QVariantList calledBy = symbol.value(QStringLiteral("calledBy")).toList();
        const int before = calledBy.size();
        for (const WebLinks::HtmlPage& page : context.pages) {
            for (const WebLinks::HtmlHandler& handler : page.handlers) {
                // A handler gives one entry per function, however often its code calls it; one
                // that calls two functions is added to both.
                if (!handler.functions.contains(name))
                    continue;
                calledBy.append(makeCrossFileRelation(
                    QStringLiteral("handler"),
                    QStringLiteral("<%1 %2>").arg(handler.tag, handler.event), page.path,
                    QStringLiteral("html"), handler.line, handler.snippet, handler.code));
            }
        }
        if (calledBy.size() == before)
            continue;
        // The symbol is a copy as well, so the longer list goes into it and the symbol back into
        // the list entry; without both steps the new callers would be lost.
        symbol.insert(QStringLiteral("calledBy"), calledBy);
        value = symbol;
        changed = true;
    }
    if (changed)
        analysis.insert(QStringLiteral("symbols"), symbols);
}

void appendCustomElementLinks(const ScriptLinkContext& context,
                              const QHash<QString, QString>& definitions, QVariantList& links)
{
    // A fixed order: by element name.
    QStringList names = definitions.keys();
    // QHash gives its keys in no dependable order, so without the sort the links could change
    // places between runs on the same input.
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        for (const WebLinks::HtmlPage& page : context.pages) {
            for (const WebLinks::HtmlElement& element : page.customElements) {
                if (element.tag != name)
                    continue;
                links.append(makeWebLinkItem(
                    QStringLiteral("custom-element"),
                    QStringLiteral("<%1> (%2) used in %3")
                        .arg(name, definitions.value(name), fileLineLabel(page.path, element.line)),
                    page.path, QStringLiteral("html"), element.line, element.snippet,
                    QStringLiteral("custom element"), true));
                // Leaves only the element loop, so the next page is still searched. Two pages with
                // three uses each give two links, to the first use in each page.
                break;
            }
        }
    }
}

} // namespace

void enrichScriptWithWebLinks(QVariantMap& analysis, const QString& path, const QString& text)
{
    QVariantList links;
    // Consumer links already present are dropped, as they are made anew below and would otherwise
    // stand twice. Links of other types stay, ahead of the new ones.
    for (const QVariant& link : analysis.value(QStringLiteral("quickLinks")).toList()) {
        if (link.toMap().value(QStringLiteral("type")).toString() != QLatin1String("consumer"))
            links.append(link);
    }
    ScriptLinkContext context;
    context.path = path;
    context.language = detectLanguageForWebLinks(path);
    bool pagesCut = false;
    context.pages = WebLinks::pagesReferencingAsset(path, QStringLiteral("script"), &pagesCut);
    if (pagesCut)
        appendParserAnalysisNotice(analysis, QStringLiteral("warning"), WebLinks::pagesCutNotice());
    if (!context.pages.isEmpty()) {
        const QString absolutePath = QFileInfo(path).absoluteFilePath();
        for (const WebLinks::HtmlPage& page : context.pages)
            links.append(makeConsumerLink(page, absolutePath, QStringLiteral("script")));
        // Must come before appendDomLinks: classLink takes an absent index for a page without
        // rules and would report elements or missing classes instead.
        for (const WebLinks::HtmlPage& page : context.pages)
            context.classIndexes.insert(page.path, cssClassesForPage(page));
        const WebLinks::ScriptDomFacts facts = WebLinks::extractScriptDomFacts(text);
        if (appendDomLinks(context, facts.references, links))
            appendListCutNotice(analysis, QStringLiteral("element references of this script"),
                                kMaxDomReferences);
        addHandlerCallers(context, analysis);
        appendCustomElementLinks(context, facts.customElements, links);
    }
    // Also runs when no page loads the script, so that dropped consumer links leave the analysis
    // in that case too.
    analysis.insert(QStringLiteral("quickLinks"), links);
}
