/*
 * Turns the text of an HTML page into one result map of symbols sorted by line, quick links,
 * dependencies, a class summary and notices about what was left out. parseHtml drives the steps,
 * which share their data through one PageParse. Their order matters: linkEventHandlers skips
 * handlers that the Web Forms scan has keyed, and looks functions up among the inline blocks'
 * symbols and the linked scripts, so all three must be in place before it runs. Sorting waits
 * until the last symbol has been added. extractHtmlClasses stands apart and reads class names from
 * the bare text by pattern.
 */
#include "analysis/AnalysisRecords.h"
#include "analysis/AstFirstDriver.h"
#include "analysis/AstPostStep.h"
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "parsers/CssClassIndex.h"
#include "parsers/HtmlParsing.h"
#include "parsers/WebFormsMarkup.h"
#include "parsers/WebLinkRecords.h"
#include "relations/Relations.h"
#include "weblinks/HtmlNesting.h"
#include "weblinks/HtmlPage.h"
#include "weblinks/PageCacheFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Each inline block is analysed as a text padded to its page line, so the
// work grows with the block's line; past this many blocks, or this many
// padding lines in all, the rest are left out rather than let a page of tiny
// blocks take quadratic time.
constexpr int kMaxAnalysedInlineBlocks = 200;
constexpr qint64 kMaxInlinePaddingLines = 4000000;
// One limit for all linked scripts of a page together, not for each script.
constexpr int kMaxDomIdLinks = 60;

// The part after the last slash: "css/site.css" gives "site.css". Without a slash lastIndexOf
// returns -1, so the cut starts at 0 and the whole target stays. A target ending in a slash would
// leave nothing and is shown in full.
QString assetLabel(const QString& target)
{
    const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? target : name;
}

QVariantMap assetQuickLink(const QString& pagePath, const WebLinks::HtmlAsset& asset)
{
    QVariantMap link =
        makeSourceContextItem(pagePath, QStringLiteral("html"), asset.line, asset.snippet,
                              QStringLiteral("%1 link").arg(asset.kind),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    link.insert(QStringLiteral("label"), assetLabel(asset.target));
    link.insert(QStringLiteral("target"), asset.target);
    link.insert(QStringLiteral("type"), asset.kind);
    // insert replaces a value already held under the key, so `path` ends up as the linked file and
    // not the page, the same as `targetPath`. `target` keeps the reference as the asset gives it,
    // before resolving.
    link.insert(QStringLiteral("path"), asset.resolvedPath);
    link.insert(QStringLiteral("targetPath"), asset.resolvedPath);
    link.insert(QStringLiteral("exists"), asset.exists);
    return link;
}

// A handler attribute whose whole value is one identifier names a
// code-behind method.
const QRegularExpression& webFormsHandlerName()
{
    // "Save_Click" matches, with or without blanks around it, and is captured without them;
    // "Save()" or "a.b" does not, because nothing but the identifier may stand in the value.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*$"));
    return pattern;
}

// One linked script that exists on disk. Only the lines are kept, so a step that needs the
// script's text reads it again by `path`.
struct ScriptFunctions {
    QString path;
    QHash<QString, int> lines; // top-level function -> line
};

// The symbols of one page analysis and what its steps share.
struct PageParse {
    PageParse(const SymbolParser& p, const QString& pagePath, const QString& text)
        : parser(p), path(pagePath), webForms(WebForms::isWebFormsFile(pagePath)),
          state(text, QFileInfo(pagePath).absolutePath()), codeBehinds(p)
    {}

    // A reference, not a copy: the parser must outlive this object. parseHtml meets that by
    // passing `*this` to a local PageParse.
    const SymbolParser& parser;
    QString path;
    bool webForms;
    WebLinks::HtmlPage page;
    WebFormsPageState state; // its symbols are the page's symbols
    CodeBehindAnalyses codeBehinds;
    QVariantList quickLinks;
    QVariantList dependencies;
    // Symbols of the inline scripts, held apart from the page's symbols until all blocks are read,
    // because the callables are picked from this list alone.
    QVariantList inlineSymbols;
    // Function name -> a copy of its symbol, taken before any "calledBy" is added. Changes to the
    // page's symbol list do not reach these copies.
    QHash<QString, QVariantMap> inlineCallables;
    QList<ScriptFunctions> scripts;
    // Lists that stopped at their limit with entries left out.
    bool inlineBlocksCut = false;
    // Like inlineBlocksCut, only recorded by the step that stops early; parseHtml turns it into a
    // notice once the result map exists.
    bool domIdLinksCut = false;
};

// Reads scripts and styles in page order. Each script adds its symbols and dependencies, each
// style with rules becomes one symbol holding them. It must run before linkEventHandlers, which
// needs both the inline callables and their places in the symbol list.
void analyseInlineBlocks(PageParse& parse)
{
    int analysed = 0;
    qint64 padding = 0;
    for (const WebLinks::HtmlInlineBlock& block : qAsConst(parse.page.inlineBlocks)) {
        padding += block.line;
        if (++analysed > kMaxAnalysedInlineBlocks || padding > kMaxInlinePaddingLines) {
            parse.inlineBlocksCut = true;
            break;
        }
        // The padding makes the parsers count lines as the page does, so the symbols they return
        // need no shifting afterwards.
        const QString padded = linePaddedBlock(block.text, block.line);
        if (block.kind == QLatin1String("script")) {
            // The post step a script file gets too, so that an inline function's
            // parameters and returns read as they would in a .js file.
            const QVariantMap analysis =
                enrichAstResult(QStringLiteral("script"),
                                parse.parser.parseScriptLikeTreeSitter(parse.path, padded,
                                                                       QStringLiteral("script")),
                                padded.toUtf8());
            for (const QVariant& value : analysis.value(QStringLiteral("symbols")).toList()) {
                QVariantMap symbol = value.toMap();
                const QString detail = symbol.value(QStringLiteral("detail")).toString();
                // Marks where the function came from: an empty detail becomes "inline <script>",
                // and a detail "x" becomes "x, inline <script>".
                symbol.insert(QStringLiteral("detail"),
                              detail.isEmpty() ? QStringLiteral("inline <script>")
                                               : detail + QStringLiteral(", inline <script>"));
                parse.inlineSymbols.append(symbol);
            }
            parse.dependencies += analysis.value(QStringLiteral("dependencies")).toList();
            continue;
        }
        // Any kind other than "script" arrives here and is read as a stylesheet.
        const QVariantList rules = parse.parser.parseCssTreeSitter(parse.path, padded)
                                       .value(QStringLiteral("symbols"))
                                       .toList();
        if (rules.isEmpty())
            continue;
        // The rules are nested in this one symbol instead of joining the page's list, so a long
        // inline sheet shows as a single entry at the line of its block.
        parse.state.symbols.append(SymbolParser::makeSymbol(
            QStringLiteral("style"), QStringLiteral("<style>"), block.line,
            QStringLiteral("inline stylesheet"), rules, parse.state.lines.snippet(block.line, 3)));
    }
    // Script symbols land after the style symbols, whatever their order in the page; sortedByLine
    // restores the line order later.
    parse.state.symbols += parse.inlineSymbols;
    for (const QVariant& value : qAsConst(parse.inlineSymbols)) {
        const QVariantMap symbol = value.toMap();
        if (isCallableSymbolKind(symbol.value(QStringLiteral("kind")).toString()))
            parse.inlineCallables.insert(symbol.value(QStringLiteral("name")).toString(), symbol);
    }
}

// The relations of one handler function found outside the inline scripts:
// the first linked script defining it, then the first code-behind file.
void appendOutsideCalls(const PageParse& parse, const QString& function, QVariantList& calls)
{
    // Scripts are tried in the page's order and the search ends at the first hit, so a function
    // defined in two linked scripts gives one relation.
    for (const ScriptFunctions& script : parse.scripts) {
        const auto line = script.lines.constFind(function);
        if (line == script.lines.constEnd())
            continue;
        calls.append(makeCrossFileRelation(
            QStringLiteral("function"), function, script.path, QStringLiteral("script"),
            line.value(), snippetFromLine(readScanableScript(script.path), line.value(), 0),
            QStringLiteral("defined in %1").arg(QFileInfo(script.path).fileName())));
        break;
    }
    // A hit in a script does not end the search on a Web Forms page: the same name may yield a
    // second relation, to its code-behind method.
    if (!parse.webForms)
        return;
    const QVariantMap relation =
        parse.codeBehinds.handlerRelation(parse.state.codeBehindFiles, function);
    if (!relation.isEmpty())
        calls.append(relation);
}

// Makes a symbol for each handler, with the functions it runs under "calls", and writes the way
// back into the inline functions as "calledBy". Functions in other files get no "calledBy", since
// their symbols are not in this page's list.
void linkEventHandlers(PageParse& parse)
{
    QVariantList& symbols = parse.state.symbols;
    // Where each inline callable sits in the list, for its "called by" links.
    QHash<QString, QList<int>> positionsByKey;
    // The positions are taken before the loop adds handler symbols. They stay right because the
    // loop only appends at the end or replaces an entry in place; inserting or removing an entry
    // there would make them point at the wrong symbols.
    for (int i = 0; i < symbols.size(); ++i)
        positionsByKey[symbolKey(symbols.at(i).toMap())].append(i);

    for (const WebLinks::HtmlHandler& handler : qAsConst(parse.page.handlers)) {
        if (parse.webForms
            && parse.state.controlEventKeys.contains(
                QStringLiteral("%1|%2").arg(handler.line).arg(handler.event.toLower())))
            continue;
        QVariantMap symbol = SymbolParser::makeSymbol(
            QStringLiteral("handler"), QStringLiteral("<%1 %2>").arg(handler.tag, handler.event),
            handler.line, handler.code, QVariantList(), handler.snippet);
        QStringList functions = handler.functions;
        if (parse.webForms) {
            // A bare name such as "Save_Click" calls nothing as script, so it may be absent from
            // the handler's functions and is added here. The contains test keeps it from being
            // listed twice.
            const QRegularExpressionMatch single = webFormsHandlerName().match(handler.code);
            if (single.hasMatch() && !functions.contains(single.captured(1)))
                functions.append(single.captured(1));
            // These names must be gathered before parseHtml hands the same state to
            // collectHandlesClauseEvents.
            for (const QString& function : qAsConst(functions))
                parse.state.handlerNames.insert(function);
        }
        QVariantList calls;
        for (const QString& function : qAsConst(functions)) {
            const auto inlineCallable = parse.inlineCallables.constFind(function);
            // An inline definition wins: linked scripts and code-behind files are asked only about
            // names that no inline script defines.
            if (inlineCallable != parse.inlineCallables.constEnd())
                calls.append(relationFromSymbol(inlineCallable.value()));
            else
                appendOutsideCalls(parse, function, calls);
        }
        // Set even when the list is empty, so a handler symbol made here has the "calls" key in
        // every case.
        symbol.insert(QStringLiteral("calls"), calls);
        symbols.append(symbol);

        const QVariantMap caller = relationFromSymbol(symbol);
        for (const QString& function : qAsConst(functions)) {
            const auto inlineCallable = parse.inlineCallables.constFind(function);
            if (inlineCallable == parse.inlineCallables.constEnd())
                continue;
            // Inline symbols that share a key cannot be told apart here, so each of them gets the
            // caller.
            for (int position : positionsByKey.value(symbolKey(inlineCallable.value()))) {
                QVariantMap target = symbols.at(position).toMap();
                QVariantList calledBy = target.value(QStringLiteral("calledBy")).toList();
                calledBy.append(caller);
                target.insert(QStringLiteral("calledBy"), calledBy);
                // toMap gave a copy, so the changed map has to be written back; without this line
                // the new "calledBy" would be lost.
                symbols[position] = target;
            }
        }
    }
}

// Adds the symbols that need no lookup in other files: elements with an id, custom elements and
// forms. As the last step to add symbols, it has to come before the sort.
void appendPageElements(PageParse& parse)
{
    for (const WebLinks::HtmlElement& element : qAsConst(parse.page.elements)) {
        if (element.id.isEmpty())
            continue;
        // Controls already keyed by line and id are passed over. Unlike the event keys, these keep
        // the case of the id.
        if (parse.webForms
            && parse.state.controlIdKeys.contains(
                QStringLiteral("%1|%2").arg(element.line).arg(element.id)))
            continue;
        // For `<div id="main" class="a b">` the symbol is named "#main" and its detail reads
        // "<div> .a .b".
        QString detail = QStringLiteral("<%1>").arg(element.tag);
        if (!element.classes.isEmpty())
            detail += QStringLiteral(" .") + element.classes.join(QStringLiteral(" ."));
        parse.state.symbols.append(
            SymbolParser::makeSymbol(QStringLiteral("element"), QLatin1Char('#') + element.id,
                                     element.line, detail, QVariantList(), element.snippet));
    }
    QSet<QString> componentTags;
    for (const WebLinks::HtmlElement& element : qAsConst(parse.page.customElements)) {
        // One symbol per tag name, at its first use: three `<x-card>` elements give one
        // "component" symbol, with the line and snippet of the first.
        if (componentTags.contains(element.tag))
            continue;
        componentTags.insert(element.tag);
        parse.state.symbols.append(SymbolParser::makeSymbol(
            QStringLiteral("component"), QStringLiteral("<%1>").arg(element.tag), element.line,
            QStringLiteral("custom element"), QVariantList(), element.snippet));
    }
    for (const WebLinks::HtmlAsset& asset : qAsConst(parse.page.assets)) {
        // A form is listed twice on purpose of two lists: here as a symbol, and among the quick
        // links, which take in every asset.
        if (asset.kind == QLatin1String("form"))
            parse.state.symbols.append(SymbolParser::makeSymbol(
                QStringLiteral("form"), asset.target, asset.line, QStringLiteral("form action"),
                QVariantList(), asset.snippet));
    }
}

// Stable by line: symbols of one line keep the order the steps made them in.
QVariantList sortedByLine(const QVariantList& symbols)
{
    QVector<QPair<int, int>> order;
    order.reserve(symbols.size());
    for (int i = 0; i < symbols.size(); ++i)
        order.append({symbols.at(i).toMap().value(QStringLiteral("line")).toInt(), i});
    std::stable_sort(
        order.begin(), order.end(),
        [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first < b.first; });
    QVariantList sorted;
    sorted.reserve(symbols.size());
    for (const auto& entry : qAsConst(order))
        sorted.append(symbols.at(entry.second));
    return sorted;
}

// Adds a quick link for each id of the page that a linked script refers to. It only touches
// quickLinks, so it may run after the symbols are sorted, but it must come before the summary
// counts the links.
void appendDomIdLinks(PageParse& parse)
{
    QSet<QString> pageIds;
    for (const WebLinks::HtmlElement& element : qAsConst(parse.page.elements))
        pageIds.insert(element.id);
    int links = 0;
    for (const ScriptFunctions& script : qAsConst(parse.scripts)) {
        const QString text = readScanableScript(script.path);
        if (text.isEmpty())
            continue;
        // Starts empty for each script: an id used five times in one script gives one link, at its
        // first reference, while an id used in two scripts gives two.
        QSet<QString> seen;
        for (const WebLinks::DomReference& reference : WebLinks::extractDomReferences(text)) {
            if (reference.kind != QLatin1String("id") || seen.contains(reference.value)
                || !pageIds.contains(reference.value))
                continue;
            // One more link than the list holds: it was cut.
            if (links >= kMaxDomIdLinks) {
                // Reached only when a further link was really due, so a page with exactly 60 links
                // is not marked as cut, and the 61st sets the flag.
                parse.domIdLinksCut = true;
                return;
            }
            seen.insert(reference.value);
            parse.quickLinks.append(makeWebLinkItem(
                QStringLiteral("dom-id-use"),
                QStringLiteral("#%1 ← %2")
                    .arg(reference.value, fileLineLabel(script.path, reference.line)),
                script.path, QStringLiteral("script"), reference.line, reference.snippet,
                reference.via, true));
            ++links;
        }
    }
}

// The stylesheets beside the page, in file-name order. The listing is kept
// while the folder is unchanged: every page of a folder asks for it.
QStringList stylesheetsBesidePage(const QString& pagePath)
{
    // The largest int stands for no limit: a cut listing could make a class look missing although
    // a sheet in the folder defines it.
    return WebLinks::pageFilesOfFolder(QFileInfo(pagePath).absoluteDir(),
                                       std::numeric_limits<int>::max(),
                                       WebLinks::PageNames::Stylesheets);
}

// Sorts the classes the page uses into matched and missing, against the page's own class index and
// then the sheets in its folder. An empty map means there is nothing to compare.
QVariantMap cssSummaryOf(const PageParse& parse)
{
    const WebLinks::HtmlPage& page = parse.page;
    const QStringList used = page.usedClasses();
    CssClassIndex classes = cssClassesForPage(page);
    bool hasStylesheets = !classes.isEmpty();
    for (const WebLinks::HtmlAsset& asset : page.assets) {
        // A linked sheet that exists counts even if it defines no class. The summary is then still
        // made, and the used classes show as missing instead of the whole summary being dropped.
        if (asset.kind == QLatin1String("stylesheet") && asset.local && asset.exists)
            hasStylesheets = true;
    }
    const QStringList besidePage = stylesheetsBesidePage(parse.path);
    for (const QString& stylesheet : besidePage) {
        const CssClassIndex more = cachedCssClassIndex(stylesheet);
        for (auto it = more.cbegin(); it != more.cend(); ++it) {
            // Entries already present win, so a class found through the page itself is not
            // replaced by one from a sheet that merely lies beside it; among those sheets, the
            // first in file-name order wins.
            if (!classes.contains(it.key()))
                classes.insert(it.key(), it.value());
        }
    }
    hasStylesheets = hasStylesheets || !besidePage.isEmpty();
    if (!hasStylesheets || (used.isEmpty() && classes.isEmpty()))
        return QVariantMap();

    // The first element carrying each class, found in one pass.
    QHash<QString, const WebLinks::HtmlElement*> firstWithClass;
    for (const WebLinks::HtmlElement& element : page.elements) {
        for (const QString& name : element.classes) {
            // The pointers refer into page.elements. They hold because the page is const here and
            // the map does not outlive this function.
            if (!firstWithClass.contains(name))
                firstWithClass.insert(name, &element);
        }
    }
    QVariantList matched;
    QVariantList missing;
    for (const QString& name : used) {
        const auto found = classes.constFind(name);
        if (found != classes.constEnd()) {
            matched.append(found.value());
            continue;
        }
        const WebLinks::HtmlElement* element = firstWithClass.value(name);
        missing.append(makeCssClassSummaryEntry(name, false, parse.path,
                                                element ? element->line : 0,
                                                element ? element->snippet : QString()));
    }
    return {{QStringLiteral("usedClasses"), used},
            {QStringLiteral("matchedClasses"), matched},
            {QStringLiteral("missingClasses"), missing},
            {QStringLiteral("availableClasses"), QStringList(classes.keys())}};
}

} // namespace

QVariantMap SymbolParser::parseHtml(const QString& path, const QString& text) const
{
    // A named local, so it lasts until parseHtml returns and spans all the steps below; an unnamed
    // temporary would end on this line.
    const PageAnalysisScope scope(path);
    PageParse parse(*this, path, text);
    parse.page = WebLinks::parseHtmlPage(path, text);

    for (const WebLinks::HtmlAsset& asset : qAsConst(parse.page.assets))
        parse.quickLinks.append(assetQuickLink(path, asset));
    // Comes before the handlers and elements, which compare themselves with the control keys in
    // this state to avoid double entries.
    if (parse.webForms)
        scanWebFormsMarkup(parse.state, parse.codeBehinds);
    analyseInlineBlocks(parse);
    // The linked scripts give a handler's calls into them and the page's
    // element uses, the stylesheets its class summary: no fact reads these
    // links to other files, so an index helper leaves them out.
    const bool linksToOtherFiles = !analysingForFactsOnly();
    // Remote scripts and scripts that do not exist are left out, as there is no file to read. For
    // an index helper the list stays empty, so handlers are matched with inline functions and
    // code-behind methods only.
    for (const WebLinks::HtmlAsset& asset : qAsConst(parse.page.assets)) {
        if (linksToOtherFiles && asset.kind == QLatin1String("script") && asset.local
            && asset.exists)
            parse.scripts.append(
                {asset.resolvedPath, WebLinks::globalFunctionsOfScript(asset.resolvedPath)});
    }
    linkEventHandlers(parse);
    if (parse.webForms) {
        for (const QString& file : qAsConst(parse.state.codeBehindFiles)) {
            // Runs after linkEventHandlers, once handlerNames holds the names found in the markup,
            // and before the sort, since the state it is given also carries the page's symbols.
            const CodeBehindAnalysis analysis = parse.codeBehinds.analysisOf(file);
            collectHandlesClauseEvents(parse.state, analysis.symbols, file, analysis.language);
        }
    }
    appendPageElements(parse);
    const QVariantList symbols = sortedByLine(parse.state.symbols);
    if (linksToOtherFiles)
        appendDomIdLinks(parse);

    int elementsWithIds = 0;
    for (const WebLinks::HtmlElement& element : qAsConst(parse.page.elements)) {
        if (!element.id.isEmpty())
            ++elementsWithIds;
    }
    // The "cssSummary" key is set either way; an empty map stands for a page without a summary.
    const QVariantMap cssSummary = linksToOtherFiles ? cssSummaryOf(parse) : QVariantMap();

    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("html"));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("quickLinks"), parse.quickLinks);
    result.insert(QStringLiteral("dependencies"), parse.dependencies);
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("cssSummary"), cssSummary);
    // Elements, handlers and classes are counted from the page as read, so items skipped above as
    // already keyed for a control are included. The quick links are counted from the finished
    // list, with the links from scripts.
    result.insert(
        QStringLiteral("summary"),
        QStringLiteral("%1 elements with ids, %2 handlers, %3 quick links, %4 classes used")
            .arg(elementsWithIds)
            .arg(parse.page.handlers.size())
            .arg(parse.quickLinks.size())
            .arg(parse.page.usedClasses().size()));
    if (parse.inlineBlocksCut)
        appendParserAnalysisNotice(
            result, QStringLiteral("warning"),
            QStringLiteral("Only the first %1 inline scripts and styles of this page were "
                           "analysed.")
                .arg(kMaxAnalysedInlineBlocks));
    if (parse.domIdLinksCut)
        appendListCutNotice(result, QStringLiteral("element uses from the page's scripts"),
                            kMaxDomIdLinks);
    // A page without a tree has no elements to list: say so, rather than
    // answer as if the page held none.
    if (!parse.page.valid && !text.trimmed().isEmpty()) {
        appendParserAnalysisNotice(
            result, QStringLiteral("warning"),
            parse.page.tooDeep
                ? QStringLiteral("The page nests elements more than %1 levels deep; its elements "
                                 "were not read.")
                      .arg(WebLinks::kMaxHtmlNesting)
                : outOfBudgetNotice());
    }
    return result;
}

// Returns each class name of the markup once, sorted without regard to case: `class="b a"`
// followed by `class='a'` gives a, b. It builds no tree and needs no path.
QStringList SymbolParser::extractHtmlClasses(const QString& text)
{
    static const QRegularExpression comment(QStringLiteral("<!--([\\s\\S]*?)-->"));
    // The lazy `*?` stops at the nearest closing tag. A greedy match would run from the first
    // script to the last and take the markup between them along.
    static const QRegularExpression script(QStringLiteral("<script\\b[^>]*>[\\s\\S]*?</script>"));
    static const QRegularExpression style(QStringLiteral("<style\\b[^>]*>[\\s\\S]*?</style>"));
    static const QRegularExpression classAttribute(
        QStringLiteral("class\\s*=\\s*[\"']([^\"']+)[\"']"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString markup = text;
    // Comments go first: an opening script tag inside a comment would otherwise pair with a later
    // closing tag and remove real markup. Scripts and styles go before the search so that a
    // `class=` in their text is not taken for an attribute.
    markup.remove(comment).remove(script).remove(style);
    QStringList names;
    QSet<QString> seen;
    for (auto it = classAttribute.globalMatch(markup); it.hasNext();) {
        const QStringList parts = it.next().captured(1).split(blanks, Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            const QString name = part.trimmed();
            if (!name.isEmpty() && !seen.contains(name)) {
                // The set only answers whether a name was seen; the list holds the result, so a
                // repeated name costs one lookup and not a walk through the list.
                seen.insert(name);
                names.append(name);
            }
        }
    }
    sortIgnoringCase(names);
    return names;
}
