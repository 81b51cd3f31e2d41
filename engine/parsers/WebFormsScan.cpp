/*
 * Turns the text of a WebForms page into symbol records and ties the event handlers in its markup
 * to methods of its code-behind files. Directives are scanned first, because they fill the list of
 * code-behind files that the server control pass searches for handlers. All passes share one
 * WebFormsPageState, which gathers the symbols and the handler names; collectHandlesClauseEvents
 * reads those names later, so it has to run after the markup scan. Code-behind analyses are cached
 * per thread until the outermost PageAnalysisScope ends, and the same scopes stop pages from being
 * analysed in circles.
 */
#include "analysis/AnalysisRecords.h"
#include "parsers/HtmlParsing.h"

#include "analysis/SymbolParser.h"
#include "analysis/SymbolTreeWalk.h"
#include "parsers/WebFormsMarkup.h"
#include "relations/Relations.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Compared with > before a code-behind file is parsed: with four pages open a parse still starts,
// with five it is refused.
constexpr int kMaxNestedPages = 4;
constexpr int kMaxExpressionLength = 80;

// Pages being analysed on this thread, outermost first, and the code-behind
// analyses made since the outermost one began.
struct PageNesting {
    // Used as a stack: scopes append and remove at the end, so a page entered twice stays listed
    // until both of its scopes are gone.
    QStringList pages;
    QHash<QString, CodeBehindAnalysis> analyses;
};

// The scopes and CodeBehindAnalyses objects of one thread all reach the same instance, so no lock
// is needed. Two threads may therefore each parse the same code-behind file.
PageNesting& pageNesting()
{
    static thread_local PageNesting nesting;
    return nesting;
}

// Gives one key per file, whether it is reached through a symbolic link or a path with "..".
// canonicalFilePath is empty for a file that does not exist, so such a path falls back to its
// cleaned absolute form instead of sharing an empty key with others.
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The code-behind reference of a page-like directive, or empty for others.
QString codeBehindReference(const QString& attributes)
{
    // CodeBehind wins when a directive carries both attributes; CodeFile is read when CodeBehind
    // is absent or empty.
    const QString codeBehind =
        WebForms::markupAttributeValue(attributes, QStringLiteral("CodeBehind"));
    return codeBehind.isEmpty()
               ? WebForms::markupAttributeValue(attributes, QStringLiteral("CodeFile"))
               : codeBehind;
}

// The name must already be in lower case: "Page" is not found, "page" is.
bool isPageLikeDirective(const QString& lowerName)
{
    static const QSet<QString> names = {
        QStringLiteral("page"),        QStringLiteral("control"),    QStringLiteral("master"),
        QStringLiteral("application"), QStringLiteral("webservice"), QStringLiteral("webhandler"),
    };
    return names.contains(lowerName);
}

// Builds the detail text of a directive symbol. A Page directive with Inherits="Shop.Cart" and
// CodeBehind="Cart.aspx.cs" gives "inherits Shop.Cart, code-behind Cart.aspx.cs"; without Inherits
// it starts with "WebForms page directive".
QString directiveDetail(const QString& name, const QString& attributes)
{
    const QString lower = name.toLower();
    if (isPageLikeDirective(lower)) {
        const QString inherits =
            WebForms::markupAttributeValue(attributes, QStringLiteral("Inherits"));
        QString detail = inherits.isEmpty() ? QStringLiteral("WebForms %1 directive").arg(lower)
                                            : QStringLiteral("inherits %1").arg(inherits);
        const QString reference = codeBehindReference(attributes);
        if (!reference.isEmpty())
            detail += QStringLiteral(", code-behind %1").arg(reference);
        return detail;
    }
    if (lower == QLatin1String("register")) {
        const QString tagName =
            WebForms::markupAttributeValue(attributes, QStringLiteral("TagName"));
        // TagPrefix "uc" with TagName "Menu" gives "register uc:Menu", and without a TagName just
        // "register uc". Both values go into one arg call, so a percent sign in the first is not
        // taken for a placeholder.
        return QStringLiteral("register %1%2")
            .arg(WebForms::markupAttributeValue(attributes, QStringLiteral("TagPrefix")),
                 tagName.isEmpty() ? QString() : QLatin1Char(':') + tagName);
    }
    if (lower == QLatin1String("import"))
        return QStringLiteral("namespace %1")
            .arg(WebForms::markupAttributeValue(attributes, QStringLiteral("Namespace")));
    return QStringLiteral("WebForms directive");
}

// The code-behind file a directive names, when it exists.
void addCodeBehindFile(WebFormsPageState& state, const QString& attributes)
{
    QString reference = codeBehindReference(attributes);
    if (reference.isEmpty())
        return;
    if (reference.startsWith(QLatin1String("~/")))
        reference = reference.mid(2);
    // Cleaning folds "./" and "../", so two directives that spell the same file differently give
    // equal strings and the duplicate test below works.
    const QString path = QDir::isAbsolutePath(reference)
                             ? QDir::cleanPath(reference)
                             : QDir::cleanPath(state.pageDirectory + QLatin1Char('/') + reference);
    // Files keep the order of their directives, which matters because handlerRelation takes the
    // first file that has the method.
    if (QFileInfo(path).isFile() && !state.codeBehindFiles.contains(path))
        state.codeBehindFiles.append(path);
}

// Matches of `pattern` in the text, with the search confined to the text up
// to the last `terminator`: past it nothing can match, and letting the search
// run there would try every later opening against the rest of the text.
QRegularExpressionMatchIterator matchesBeforeLast(const QString& text,
                                                  const QRegularExpression& pattern,
                                                  const QString& terminator, QString& scanned)
{
    // Without a terminator the scanned text is empty and nothing matches. Otherwise a prefix is
    // kept: for "<%= a %> <%= b" it ends right after the "%>". As the cut is at the end, match
    // offsets are also valid in the full text and can be turned into lines.
    const int last = text.lastIndexOf(terminator);
    scanned = last < 0 ? QString() : text.left(last + terminator.size());
    return pattern.globalMatch(scanned);
}

void scanDirectives(WebFormsPageState& state)
{
    // The attribute part stops at the first percent sign, which keeps one match from running on
    // into the next directive.
    static const QRegularExpression directive(QStringLiteral("<%@\\s*([A-Za-z]+)\\b([^%]*)%>"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString scanned;
    auto matches = matchesBeforeLast(state.text, directive, QStringLiteral("%>"), scanned);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        const QString attributes = match.captured(2);
        const int line = state.lines.lineOfOffset(match.capturedStart());
        if (isPageLikeDirective(name.toLower()))
            addCodeBehindFile(state, attributes);
        state.appendUniqueSymbol(QStringLiteral("directive"), name + QStringLiteral(" directive"),
                                 line, directiveDetail(name, attributes),
                                 state.lines.snippet(line, 0));
    }
}

// Records each server control and, for each of its event attributes, a handler symbol whose
// "calls" list points into the code-behind. state.codeBehindFiles must be filled by then, or no
// handler finds its method.
void scanServerControls(WebFormsPageState& state, const CodeBehindAnalyses& codeBehinds)
{
    WebForms::forEachPrefixedTag(state.text, [&](const QString& tag, const QString& attributes,
                                                 int offset) {
        // A tag whose runat value is not "server", in whatever case, is dropped here together with
        // its event attributes.
        if (WebForms::markupAttributeValue(attributes, QStringLiteral("runat"))
                .compare(QLatin1String("server"), Qt::CaseInsensitive)
            != 0)
            return;
        const int line = state.lines.lineOfOffset(offset);
        const QString snippet = state.lines.snippet(line, 0);
        const QString id = WebForms::markupAttributeValue(attributes, QStringLiteral("id"));
        const QString lowerTag = tag.toLower();
        const bool region = lowerTag == QLatin1String("asp:content")
                            || lowerTag == QLatin1String("asp:contentplaceholder");
        // The key joins line and id, as in "12|SaveButton", so the same id on another line is a
        // separate entry.
        if (!id.isEmpty())
            state.controlIdKeys.insert(QStringLiteral("%1|%2").arg(line).arg(id));
        // A control without an id is named by its tag. Two such tags of the same kind on one line
        // have the same key and give a single symbol.
        state.appendUniqueSymbol(region ? QStringLiteral("region") : QStringLiteral("control"),
                                 id.isEmpty() ? QStringLiteral("<%1>").arg(tag)
                                              : QLatin1Char('#') + id,
                                 line, QStringLiteral("%1 server control").arg(tag), snippet);
        WebForms::forEachEventAttribute(attributes, [&](const QString& event,
                                                        const QString& method) {
            state.controlEventKeys.insert(QStringLiteral("%1|%2").arg(line).arg(event));
            // Noted before the method is looked up, so a name counts as wired by the markup even
            // when no code-behind file defines it.
            state.handlerNames.insert(method);
            QVariantMap handler = SymbolParser::makeSymbol(
                QStringLiteral("handler"), QStringLiteral("<%1 %2>").arg(lowerTag, event), line,
                method, QVariantList(), snippet);
            // An empty relation means the method was not found; "calls" is then written as an
            // empty list, so the key is present on these handlers either way.
            const QVariantMap relation = codeBehinds.handlerRelation(state.codeBehindFiles, method);
            handler.insert(QStringLiteral("calls"),
                           relation.isEmpty() ? QVariantList() : QVariantList{relation});
            // Appended directly, not through appendUniqueSymbol, which cannot take the "calls"
            // list. Repeated handlers on a line are therefore all kept.
            state.symbols.append(handler);
        });
    });
}

// Matches what \b means in the script pattern, which without the Unicode option counts ASCII
// letters, digits and the underscore as word characters. A wider test would skip tags that the
// pattern accepts.
bool isAsciiWordCharacter(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

void scanServerScriptBlocks(WebFormsPageState& state)
{
    // The back reference \1 asks for the same quote on both sides of the value, so runat="server"
    // and runat='server' match and a mixed pair does not.
    static const QRegularExpression block(
        QStringLiteral("<script\\b[^>]*\\brunat\\s*=\\s*([\"'])server\\1[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    // One ">"-delimited stretch at a time: when the first "<script" of a
    // stretch does not match, no later one in it can, and an unclosed tag ends
    // the scan, so every character is tried once.
    const QString& text = state.text;
    int from = 0;
    while (from < text.size()) {
        const int open = text.indexOf(QLatin1String("<script"), from, Qt::CaseInsensitive);
        if (open < 0)
            return;
        // 7 is the length of "<script". Going on from there moves the scan forward even though
        // this tag is rejected.
        if (open + 7 < text.size() && isAsciiWordCharacter(text.at(open + 7))) {
            from = open + 7; // "<scripts": not this tag, but a later one may be
            continue;
        }
        const int close = text.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            return;
        // Set before the match is tried, so a rejected tag and an accepted one both continue
        // behind their ">".
        from = close + 1;
        // The pattern sees a copy of this one stretch and is anchored at its start, so a failed
        // match cannot retry at a later "<script" inside it.
        const QRegularExpressionMatch match =
            block.match(text.mid(open, close - open + 1), 0, QRegularExpression::NormalMatch,
                        QRegularExpression::AnchoredMatchOption);
        if (!match.hasMatch())
            continue;
        const int line = state.lines.lineOfOffset(open);
        // The language attribute counts wherever the tag writes it, also after runat.
        const QString language =
            WebForms::markupAttributeValue(match.captured(0), QStringLiteral("language"));
        state.appendUniqueSymbol(
            QStringLiteral("server block"), QStringLiteral("<script runat=server>"), line,
            language.isEmpty() ? QStringLiteral("server-side script") : language,
            state.lines.snippet(line, 1));
    }
}

void scanInlineCode(WebFormsPageState& state)
{
    // The first captured character may not be "@", which leaves directives to scanDirectives. "<%
    // %>" still matches, by giving the blank to the capture; it is empty once simplified and is
    // named "inline expression" below.
    static const QRegularExpression code(QStringLiteral("<%(?:=|#)?\\s*([^%@][\\s\\S]*?)%>"));
    QString scanned;
    auto matches = matchesBeforeLast(state.text, code, QStringLiteral("%>"), scanned);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int line = state.lines.lineOfOffset(match.capturedStart());
        // Expressions may span lines; simplified() folds line breaks and runs of blanks into
        // single spaces, so the name stays on one line.
        QString expression = match.captured(1).simplified();
        // An expression of 100 characters becomes its first 77 plus "...", which is 80 again.
        if (expression.size() > kMaxExpressionLength)
            expression = expression.left(kMaxExpressionLength - 3) + QStringLiteral("...");
        state.appendUniqueSymbol(
            QStringLiteral("expression"),
            expression.isEmpty() ? QStringLiteral("inline expression") : expression, line,
            QStringLiteral("WebForms inline expression"), state.lines.snippet(line, 0));
    }
}

} // namespace

// Parses a code-behind file at most once while its result is cached. The cache is asked before the
// nesting limits, so a known result is returned at any depth.
CodeBehindAnalysis CodeBehindAnalyses::analysisOf(const QString& path) const
{
    PageNesting& nesting = pageNesting();
    const QString key = canonicalPath(path);
    const auto cached = nesting.analyses.constFind(key);
    if (cached != nesting.analyses.constEnd())
        return cached.value();
    // A file that is already being analysed further out would lead back to itself, so it gets an
    // empty analysis. That result is not cached: a later call with fewer pages open can still
    // parse the file.
    if (nesting.pages.contains(key) || nesting.pages.size() > kMaxNestedPages)
        return CodeBehindAnalysis();
    const QVariantMap result = m_parser.parseFileAnalysis(path);
    CodeBehindAnalysis analysis;
    analysis.language = result.value(QStringLiteral("language")).toString();
    analysis.symbols = result.value(QStringLiteral("symbols")).toList();
    analysis.callables = WebForms::callablesByName(analysis.symbols);
    nesting.analyses.insert(key, analysis);
    return analysis;
}

// Takes the first file, in list order, that defines a callable of this name. A file that
// analysisOf refused has no callables and is passed over like one that lacks the method.
QVariantMap CodeBehindAnalyses::handlerRelation(const QStringList& files, const QString& name) const
{
    for (const QString& file : files) {
        // Held by value because `found` points into it and is read until the relation is built.
        const CodeBehindAnalysis analysis = analysisOf(file);
        const auto found = analysis.callables.constFind(name);
        if (found == analysis.callables.constEnd())
            continue;
        return makeCrossFileRelation(found->value(QStringLiteral("kind")).toString(), name, file,
                                     analysis.language,
                                     found->value(QStringLiteral("line")).toInt(),
                                     found->value(QStringLiteral("snippet")).toString(),
                                     QStringLiteral("WebForms code-behind handler"));
    }
    return QVariantMap();
}

PageAnalysisScope::PageAnalysisScope(const QString& pagePath)
{
    pageNesting().pages.append(canonicalPath(pagePath));
}

// Removes the last page without checking which it is, so scopes must end in reverse order of their
// creation and on the thread that made them.
PageAnalysisScope::~PageAnalysisScope()
{
    PageNesting& nesting = pageNesting();
    nesting.pages.removeLast();
    // Analyses are dropped with the outermost page, so this cache hands no outdated result to the
    // next one.
    if (nesting.pages.isEmpty())
        nesting.analyses.clear();
}

// Symbols are told apart by kind, name and line. The first one wins: a later one with the same
// three is dropped even if its detail or snippet differs. Nameless symbols are ignored.
void WebFormsPageState::appendUniqueSymbol(const QString& kind, const QString& name, int line,
                                           const QString& detail, const QString& snippet)
{
    if (name.isEmpty())
        return;
    const QString key = QStringLiteral("%1|%2|%3").arg(kind, name).arg(line);
    if (symbolKeysSeen.contains(key))
        return;
    symbolKeysSeen.insert(key);
    symbols.append(SymbolParser::makeSymbol(kind, name, line, detail, QVariantList(), snippet));
}

// Searches the text once per id. The result is stored whatever it is, so an id that is not found
// costs no second search; the page text must not change after the first call.
int WebFormsPageState::lineOfControlId(const QString& id)
{
    auto found = m_controlLines.constFind(id);
    if (found == m_controlLines.constEnd())
        found = m_controlLines.insert(id, WebForms::lineOfControlId(text, id));
    return found.value();
}

void scanWebFormsMarkup(WebFormsPageState& state, const CodeBehindAnalyses& codeBehinds)
{
    scanDirectives(state);
    scanServerControls(state, codeBehinds);
    scanServerScriptBlocks(state);
    scanInlineCode(state);
}

// Adds an event symbol for each control and event pair in a method's Handles clause. For the pair
// SaveButton and Click on Save_Click the symbol is "SaveButton.Click", with the detail "handled by
// Save_Click".
void collectHandlesClauseEvents(WebFormsPageState& state, const QVariantList& symbols,
                                const QString& codeBehindPath, const QString& codeBehindLanguage)
{
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& method) {
        const QString name = method.value(QStringLiteral("name")).toString();
        // Methods that the markup names as handlers already have a handler symbol; without this
        // test they would show up twice.
        if (!isCallableSymbolKind(method.value(QStringLiteral("kind")).toString())
            || state.handlerNames.contains(name))
            return;
        const auto pairs =
            WebForms::handlesClausePairs(method.value(QStringLiteral("detail")).toString());
        for (const auto& [control, event] : pairs) {
            const int controlLine = state.lineOfControlId(control);
            const QString snippet = method.value(QStringLiteral("snippet")).toString();
            QVariantMap symbol = SymbolParser::makeSymbol(
                QStringLiteral("event"), control + QLatin1Char('.') + event,
                controlLine >= 1 ? controlLine : 1, QStringLiteral("handled by %1").arg(name),
                QVariantList(), snippet);
            // The symbol's own line lies in the page, while this relation carries the method's
            // line in the code-behind file.
            symbol.insert(QStringLiteral("calls"),
                          QVariantList{makeCrossFileRelation(
                              method.value(QStringLiteral("kind")).toString(), name, codeBehindPath,
                              codeBehindLanguage, method.value(QStringLiteral("line")).toInt(),
                              snippet, QStringLiteral("WebForms Handles clause"))});
            state.symbols.append(symbol);
        }
    });
}
