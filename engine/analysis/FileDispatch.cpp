/*
 * Turns one path into a finished analysis: the file is read within a size limit, decoded, checked
 * for minified source, and handed to the parser of its language. LanguageDispatch picks that
 * parser, running tree languages through the syntax-tree-first driver and stamping the others with
 * finishAnalysis. Files that cannot be read, are too large or look minified, and parsers that
 * throw, still give a result, with a summary or notice in place of symbols. parseFile adds links
 * and HTTP calls on top of this, while parseFileAnalysis stops at the bare analysis.
 */
#include "analysis/AnalysisRecords.h"
#include "analysis/AstFirstDriver.h"
#include "analysis/FactsOnly.h"
#include "analysis/FileStatus.h"
#include "analysis/KeywordNames.h"
#include "analysis/LanguageDetection.h"
#include "analysis/Provenance.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "analysis/WebFormsBacklinks.h"
#include "links/JavaPostPasses.h"
#include "links/LinkRecords.h"
#include "links/PhpEnrichment.h"
#include "parsers/ScriptWebLinks.h"
#include "relations/SqlProcedureSites.h"
#include "relations/TextCallSites.h"
#include "weblinks/HttpClients.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// In bytes: 2 * 1024 * 1024. The reader compares against it and the oversized result is given the
// same number.
constexpr qint64 kSizeLimit = 2097152;

const QString kHeuristic = QStringLiteral("heuristic");
const QString kLow = QStringLiteral("low");
const QString kHigh = QStringLiteral("high");

// Handed on whole, so that the records only the result holds are stamped in
// place instead of copied.
QVariantMap reannotated(QVariantMap result)
{
    // Both values are copied out before the call, because the result is moved into it and could no
    // longer be read there.
    const QString sourceMode = result.value(QStringLiteral("analysisSourceMode")).toString();
    const QString confidence = result.value(QStringLiteral("analysisConfidence")).toString();
    return annotateAnalysisWithProvenance(std::move(result), sourceMode, confidence);
}

// Import lines of a Swift file, for results whose tree gave no dependencies.
void enrichSwiftDependencies(QVariantMap& analysis, const QString& path, const QString& text)
{
    // Spaces and tabs are matched instead of any white space, so a match cannot begin on a blank
    // line above the import and yield the wrong line number. An optional kind word is stepped
    // over: import struct Foundation.Date gives Foundation.Date.
    static const QRegularExpression importPattern(
        QStringLiteral(
            "^[ \\t]*(@testable\\s+)?import\\s+(?:(?:typealias|struct|class|enum|protocol|"
            "let|var|func)\\s+)?([A-Za-z_][\\w.]*)"),
        QRegularExpression::MultilineOption);
    QVariantList dependencies;
    QSet<QString> seen;
    const TextLines lines(text);
    auto matches = importPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The first import of a module decides its line and type: after import Core, a later
        // @testable import Core adds nothing.
        const QString module = match.captured(2);
        if (seen.contains(module))
            continue;
        seen.insert(module);
        const int line = lines.lineOfOffset(match.capturedStart());
        QVariantMap item =
            makeSourceContextItem(path, QStringLiteral("swift"), line, lines.snippet(line, 0),
                                  QStringLiteral("import dependency"),
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        item.insert(QStringLiteral("target"), module);
        item.insert(QStringLiteral("type"), match.captured(1).isEmpty()
                                                ? QStringLiteral("import")
                                                : QStringLiteral("testable import"));
        item.insert(QStringLiteral("label"), module);
        // No file is looked up for a module, so the path stays empty and the item is simply marked
        // as existing.
        item.insert(QStringLiteral("path"), QString());
        item.insert(QStringLiteral("exists"), true);
        dependencies.append(item);
    }
    // Replaces the whole list, which is why swift() calls this only when the tree gave no
    // dependencies.
    analysis.insert(QStringLiteral("dependencies"), dependencies);
}

bool isHttpClientLanguage(const QString& language)
{
    static const QSet<QString> httpClientLanguages = {
        QStringLiteral("script"), QStringLiteral("ts"),   QStringLiteral("tsx"),
        QStringLiteral("jsx"),    QStringLiteral("html"), QStringLiteral("php"),
    };
    return httpClientLanguages.contains(language);
}

// Holds references only, so the parser, path, language, text and skeleton must outlive it.
// analyseFile uses it as a temporary within one statement, while its own locals are alive.
class LanguageDispatch {
public:
    LanguageDispatch(const SymbolParser& parser, const QString& path, const QString& language,
                     const QString& text, const QVariantMap& skeleton)
        : m_parser(parser), m_path(path), m_language(language), m_text(text), m_skeleton(skeleton)
    {}

    // The first branch that matches the language returns. Each branch has to hand back a stamped
    // result: the driver returns one, parsers called directly go through finishAnalysis, and PHP,
    // Java and Swift are stamped again after later steps have added to them.
    QVariantMap run() const
    {
        const SymbolParser& p = m_parser;
        const QString& path = m_path;
        const QString& text = m_text;
        const QString& language = m_language;

        if (language == QLatin1String("php")) {
            QVariantMap result = driver([&] { return p.parsePhpTreeSitter(path, text); },
                                        [&] { return p.parsePhp(path, text); }, false);
            // Runs after the driver has finished the result, so what it adds has no provenance
            // until the reannotation that follows.
            enrichPhpAnalysis(result, path, text);
            return reannotated(std::move(result));
        }
        if (language == QLatin1String("swift"))
            return swift();
        if (language == QLatin1String("html")) {
            // Partial only when the page got no syntax tree.
            QVariantMap result = p.parseHtml(path, text);
            // Read into a local first, since the result is moved away in the next statement.
            const bool unread = result.value(QStringLiteral("analysisPartial")).toBool();
            return finishAnalysis(std::move(result), unread ? kHeuristic : QStringLiteral("ast"),
                                  unread ? QStringLiteral("low") : QString());
        }
        if (language == QLatin1String("qml"))
            return finishAnalysis(p.parseQml(path, text), kHeuristic, QString());
        // Builds the request itself instead of calling driver(), because countRepairFirst has to
        // be set before the request runs.
        if (language == QLatin1String("css")) {
            // Without a tree, the pattern reading folded as the merge with a
            // damaged tree would fold it: the same sheet lists the same
            // selectors whether or not its tree fitted the budget.
            AstFirstRequest request =
                driverRequest([&] { return p.parseCssTreeSitter(path, text); },
                              [&] { return p.parseCss(path, text); }, true,
                              [&] { return p.parseCssMerged(path, text); },
                              [&] { return SymbolParser::countCssPatternSymbols(text); });
            // A sheet of many selectors lists a record per selector: they are
            // built only once the damaged tree is no longer held beside them.
            request.countRepairFirst = true;
            return runAstFirstAnalysis(request);
        }
        if (language == QLatin1String("tsx") || language == QLatin1String("ts")
            || language == QLatin1String("script") || language == QLatin1String("jsx")) {
            // The fallback parser takes only this flag, true for tsx and jsx, while the tree
            // extractor is given the language itself.
            const bool jsx = language == QLatin1String("tsx") || language == QLatin1String("jsx");
            QVariantMap result =
                driver([&] { return p.parseScriptLikeTreeSitter(path, text, language); },
                       [&] { return p.parseScriptLike(path, text, jsx); }, false);
            // These links lead to other files and no index fact is read from them, so an analysis
            // for facts saves the work.
            if (!analysingForFactsOnly())
                enrichScriptWithWebLinks(result, path, text);
            return result;
        }
        if (language == QLatin1String("json"))
            return finishAnalysis(p.parseJson(path, text), kHeuristic, QString());
        if (language == QLatin1String("python"))
            return driver([&] { return p.parsePythonTreeSitter(path, text); },
                          [&] { return p.parsePython(path, text); }, false);
        // The last argument makes a tree result without symbols unusable, so such a file goes on
        // to the fallback parser. For Python above it is false, and an empty tree result can
        // stand.
        if (language == QLatin1String("cpp"))
            return driver([&] { return p.parseCppTreeSitter(path, text); },
                          [&] { return p.parseCppLike(path, text, language); }, true);
        if (language == QLatin1String("java")) {
            QVariantMap result = driver([&] { return p.parseJavaTreeSitter(path, text); },
                                        [&] { return p.parseJava(path, text); }, false);
            enrichJavaRoutes(result, path, text);
            resolveJavaImports(result, path, text);
            // The key is written only in an analysis for facts; other callers never see it.
            if (analysingForFactsOnly())
                result.insert(QLatin1String(declaredPackageKey()), javaPackageName(text));
            // Has to come last, so that whatever the route and import steps added is stamped too.
            return reannotated(std::move(result));
        }
        if (language == QLatin1String("csharp"))
            return enrichSqlProcedureSites(
                driver([&] { return p.parseCSharpTreeSitter(path, text); },
                       [&] { return p.parseCSharp(path, text); }, false),
                text);
        if (language == QLatin1String("rust"))
            return driver([&] { return p.parseRustTreeSitter(path, text); },
                          [&] { return p.parseRust(path, text); }, false);
        // Objective-C, shell and Visual Basic are not among the languages of
        // isAstCallSiteLanguage, so their call sites are taken from the text, after the result is
        // finished.
        if (language == QLatin1String("objc"))
            return applyTextCallSites(
                finishAnalysis(p.parseObjectiveC(path, text, language), kHeuristic, QString()),
                text, language);
        // Go has no fallback parser. The empty callable says so, and it has to be tested before
        // use, as calling an empty std::function throws.
        if (language == QLatin1String("go"))
            return driver([&] { return p.parseGoTreeSitter(path, text); }, AnalysisCallable(),
                          false);
        if (language == QLatin1String("sql"))
            return finishAnalysis(p.parseSql(path, text), kHeuristic, kHigh);
        if (language == QLatin1String("shell"))
            return applyTextCallSites(
                finishAnalysis(p.parseShell(path, text), kHeuristic, QString()), text, language);
        if (language == QLatin1String("scss") || language == QLatin1String("less"))
            return finishAnalysis(p.parseStylesheetDialect(path, text, language), kHeuristic,
                                  kHigh);
        if (language == QLatin1String("ruby"))
            return finishAnalysis(p.parseRuby(path, text), kHeuristic, kHigh);
        if (language == QLatin1String("kotlin"))
            return finishAnalysis(p.parseKotlin(path, text), kHeuristic, kHigh);
        // Works from the inside out: the result is finished first, then given its call sites, then
        // its SQL procedure sites.
        if (language == QLatin1String("vbnet"))
            return enrichSqlProcedureSites(
                applyTextCallSites(finishAnalysis(p.parseVbNet(path, text), kHeuristic, kHigh),
                                   text, language),
                text);
        // A language without a branch above keeps the bare skeleton, marked with low confidence.
        return finishAnalysis(m_skeleton, kHeuristic, kLow);
    }

private:
    QVariantMap driver(const AnalysisCallable& treeExtractor,
                       const AnalysisCallable& fallbackParser, bool symbolsOnly) const
    {
        return runAstFirstAnalysis(driverRequest(treeExtractor, fallbackParser, symbolsOnly));
    }

    // The request owns its strings, but the callables still refer to run()'s locals and to this
    // object. It must therefore be run before run() returns and not be stored.
    AstFirstRequest driverRequest(const AnalysisCallable& treeExtractor,
                                  const AnalysisCallable& fallbackParser, bool symbolsOnly,
                                  const AnalysisCallable& outOfBudgetParser = AnalysisCallable(),
                                  const std::function<int()>& fallbackSymbolCount = {}) const
    {
        AstFirstRequest request;
        request.path = m_path;
        request.language = m_language;
        request.text = m_text;
        request.treeExtractor = treeExtractor;
        request.fallbackParser = fallbackParser;
        request.outOfBudgetParser = outOfBudgetParser;
        request.fallbackSymbolCount = fallbackSymbolCount;
        request.symbolsOnly = symbolsOnly;
        request.supplementNotice =
            QStringLiteral("Heuristic recovery supplemented AST-uncovered ranges only.");
        return request;
    }

    // Swift has no fallback parser, so two gaps are filled here. Missing dependencies are read
    // from the import lines, and a result without symbols is replaced by the skeleton with its own
    // summary.
    QVariantMap swift() const
    {
        QVariantMap result = driver([&] { return m_parser.parseSwiftTreeSitter(m_path, m_text); },
                                    AnalysisCallable(), true);
        if (result.value(QStringLiteral("dependencies")).toList().isEmpty())
            enrichSwiftDependencies(result, m_path, m_text);
        result = reannotated(std::move(result));
        if (!result.value(QStringLiteral("symbols")).toList().isEmpty())
            return result;
        QVariantMap empty = m_skeleton;
        empty.insert(QStringLiteral("summary"), QStringLiteral("No Swift symbols extracted"));
        // A tree that ran out of budget still says why nothing was found.
        for (const QVariant& notice : result.value(QStringLiteral("analysisNotices")).toList()) {
            // The notice is recognised by its exact text, so both sides have to take it from
            // outOfBudgetNotice(). Other notices are not carried over to the replacement.
            if (notice.toMap().value(QStringLiteral("message")).toString() == outOfBudgetNotice())
                appendParserAnalysisNotice(empty, QStringLiteral("warning"), outOfBudgetNotice());
        }
        return finishAnalysis(empty, kHeuristic, kLow);
    }

    const SymbolParser& m_parser;
    const QString& m_path;
    const QString& m_language;
    const QString& m_text;
    const QVariantMap& m_skeleton;
};

// The text that one analysis read, for the steps after it.
struct ReadText {
    // Tells an empty file, read with an empty text, from one that was never read.
    bool read = false;
    QString text;
};

// One file's analysis. `source`, when given, receives the file's text once it
// was read, so that the steps after the analysis need not read the file again.
QVariantMap analyseFile(const SymbolParser& parser, const QString& path, ReadText* source)
{
    const QFileInfo info(path);
    // Settled before the read, so that results for unreadable and oversized files carry the
    // language as well.
    const QString language = SymbolParser::detectLanguage(path);
    QVariantMap skeleton = SymbolParser::makeResultSkeleton(path, info.fileName(), language);

    QByteArray bytes;
    qint64 size = 0;
    QString reason;
    // Only a successful read leaves the switch by its break; the other two cases return, so the
    // code below can count on the bytes.
    switch (readSourceBytes(path, kSizeLimit, bytes, size, &reason)) {
    case SourceRead::Read: break;
    case SourceRead::Unreadable:
        skeleton.insert(QStringLiteral("summary"), QStringLiteral("Unable to read file"));
        // The summary stays the one the app knows; the notice says why.
        appendParserAnalysisNotice(skeleton, QStringLiteral("warning"),
                                   QStringLiteral("Unable to read file: %1").arg(reason));
        return finishAnalysis(skeleton, kHeuristic, kLow);
    case SourceRead::TooLarge:
        return finishAnalysis(
            SymbolParser::makeOversizedFileResult(path, language, size, kSizeLimit), kHeuristic,
            kLow);
    }
    const QString decoded = decodeSourceBytes(std::move(bytes));
    // Filled before the minified check and the parsing, so the caller has the text even when the
    // file is then skipped or its parser throws.
    if (source)
        *source = {true, decoded};

    if (looksLikeMinifiedSource(path, language, decoded)) {
        QVariantMap skipped = skeleton;
        // parseFile recognises a skipped file by the opening words "Analysis skipped", so this
        // wording and its test there have to change together. For a size of 5000 the summary ends
        // in (5000 bytes).
        skipped.insert(
            QStringLiteral("summary"),
            QStringLiteral("Analysis skipped: file appears to be minified or bundled (%1 bytes)")
                .arg(size));
        appendParserAnalysisNotice(
            skipped, QStringLiteral("warning"),
            QStringLiteral("Structural analysis was skipped because this "
                           "file appears to be minified or bundled source."));
        return finishAnalysis(skipped, kHeuristic, kLow);
    }

    // A parser that throws must not take the request down: the file then
    // answers with its skeleton and a notice.
    try {
        QVariantMap analysis = LanguageDispatch(parser, path, language, decoded, skeleton).run();
        // Every parser's symbols pass here: none is named by a reserved word.
        dropKeywordNamedSymbols(analysis, path, decoded);
        // Nor does any parser serve a URL of another host.
        const QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
        // The test keeps an empty routes entry from being added to results that had none.
        if (!routes.isEmpty())
            analysis.insert(QStringLiteral("routes"), withoutClientUrls(routes));
        return analysis;
    } catch (...) {
        // Anything the parser had built is lost with the exception; the answer is made anew from
        // path and language. Reading and decoding lie outside the try, so their exceptions are not
        // caught here.
        return failedParserResult(path, language);
    }
}

} // namespace

QVariantMap SymbolParser::parseFile(const QString& path) const
{
    // The file, its folders and its import targets are asked about several
    // times by the steps of one analysis; each is looked up once.
    const FileStatusScope statusScope;
    ReadText source;
    QVariantMap analysis = analyseFile(*this, path, &source);
    // Applied to whatever came back, failed and skipped results included.
    analysis = addWebFormsHandlerBacklinks(analysis, path);
    const QString language = analysis.value(QStringLiteral("language")).toString();
    // The language is the one the result carries. Minified files are left out here too, so their
    // text is not searched for HTTP calls after the structural analysis was skipped.
    if (isHttpClientLanguage(language)
        && !analysis.value(QStringLiteral("summary"))
                .toString()
                .startsWith(QLatin1String("Analysis skipped"))) {
        // The text the analysis read; a file it could not read has none.
        if (source.read)
            analysis = HttpClients::applyHttpClientCalls(analysis, source.text, language);
    }
    return analysis;
}

QVariantMap SymbolParser::parseFileAnalysis(const QString& path) const
{
    // With no place to put the text, it is dropped after the analysis. Web Forms backlinks and
    // HTTP client calls are not added on this path; callers that need them use parseFile.
    return analyseFile(*this, path, nullptr);
}
