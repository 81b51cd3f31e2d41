#include "analysis/AstFirstDriver.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/AstPostStep.h"
#include "analysis/HeuristicAdmission.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/Provenance.h"
#include "analysis/RecoveryRanges.h"
#include "analysis/SymbolParser.h"
#include "analysis/SymbolTreeWalk.h"
#include "relations/RelationPasses.h"
#include "syntax/AstCallSites.h"
#include "syntax/AstFrame.h"
#include "syntax/CloserInsertion.h"
#include "syntax/CFamilyRewrites.h"
#include "syntax/CppAttributeMacros.h"
#include "syntax/CppMacroStatements.h"
#include "syntax/CppMacroPrepass.h"
#include "syntax/ParseScoring.h"
#include "syntax/SourceRepair.h"
#include "syntax/SwiftDirectives.h"
#include "syntax/TerminalEscapes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <cstring>
#include <optional>

namespace {

const QString kAst = QStringLiteral("ast");
const QString kHeuristic = QStringLiteral("heuristic");
const QString kHigh = QStringLiteral("high");
const QString kLow = QStringLiteral("low");
const QString kWarning = QStringLiteral("warning");

// Insertions are tried only while no more than this many variants were tried.
constexpr int kMisnestVariantBudget = 5;

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;

struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

// A parser set to the grammar, or null.
ParserHandle makeParser(const TSLanguage* grammar)
{
    if (!grammar)
        return nullptr;
    ParserHandle parser(ts_parser_new());
    if (!parser || !ts_parser_set_language(parser.get(), grammar))
        return nullptr;
    return parser;
}

bool isMisnestLanguage(const QString& language)
{
    static const QSet<QString> languages = {
        QStringLiteral("swift"), QStringLiteral("go"),   QStringLiteral("rust"),
        QStringLiteral("ts"),    QStringLiteral("tsx"),  QStringLiteral("script"),
        QStringLiteral("jsx"),   QStringLiteral("java"), QStringLiteral("csharp"),
        QStringLiteral("php"),   QStringLiteral("cpp"),
    };
    return languages.contains(language);
}

bool hasUsableContent(bool symbolsOnly, const QVariantMap& analysis)
{
    if (!analysis.value(QStringLiteral("symbols")).toList().isEmpty())
        return true;
    if (symbolsOnly)
        return false;
    for (const char* key : {"dependencies", "routes", "quickLinks", "relatedFiles"}) {
        if (!analysis.value(QLatin1String(key)).toList().isEmpty())
            return true;
    }
    for (const char* key : {"packageSummary", "cssSummary"}) {
        if (!analysis.value(QLatin1String(key)).toMap().isEmpty())
            return true;
    }
    return !analysis.value(QStringLiteral("summary")).toString().trimmed().isEmpty();
}

bool symbolLineLess(const QVariant& a, const QVariant& b)
{
    return a.toMap().value(QStringLiteral("line")).toInt()
           < b.toMap().value(QStringLiteral("line")).toInt();
}

QVariantList intList(const QList<int>& values)
{
    QVariantList out;
    for (int value : values)
        out.append(value);
    return out;
}

// The top-level symbols that lie on one of `lines` or have a direct member
// there: the only ones admission can take, and so the only ones worth
// finishing.
QVariantList symbolsTouchingLines(const QVariantList& symbols, const QSet<int>& lines)
{
    const QString line = QStringLiteral("line");
    QVariantList out;
    for (const QVariant& item : symbols) {
        const QVariantMap symbol = item.toMap();
        bool touches = lines.contains(symbol.value(line).toInt());
        if (!touches) {
            for (const QVariant& member : symbol.value(QStringLiteral("members")).toList()) {
                if (lines.contains(member.toMap().value(line).toInt())) {
                    touches = true;
                    break;
                }
            }
        }
        if (touches)
            out.append(item);
    }
    return out;
}

// The symbols at any depth that declare code or types rather than values.
// Damage that ends a function early lifts the function's locals to the top
// level: a repair that puts them back loses values, not declarations.
int codeDeclarationCount(const QVariantList& symbols)
{
    static const QSet<QString> valueKinds = {QStringLiteral("variable"), QStringLiteral("constant"),
                                             QStringLiteral("property")};
    int count = 0;
    forEachHeldSymbolPreOrder(symbols, [&count](const QVariantMap& symbol) {
        if (!valueKinds.contains(symbol.value(QStringLiteral("kind")).toString()))
            ++count;
    });
    return count;
}

struct ScoredSource {
    QByteArray bytes;
    TreeHandle tree;
    AstErrorScore score;
    int declarations = -1; // counted when first needed

    // The copies compared share most subtrees with the text's tree: one
    // `counter` for all of them walks each shared subtree once.
    int declarationCount(SharedDeclarationCount& counter)
    {
        if (declarations < 0)
            declarations = counter.of(tree.get());
        return declarations;
    }
};

// `bytes` parsed from `base`'s tree (they differ only on blanked words) and
// scored.
ScoredSource scoredCopy(TSParser* parser, const ScoredSource& base, const QByteArray& bytes)
{
    ScoredSource copy{
        bytes, TreeHandle(reparseChangedBytes(parser, base.bytes, base.tree.get(), bytes)), {}};
    copy.score = copy.tree ? scoreAstTree(copy.tree.get(), nullptr, false)
                           : AstErrorScore{1, qint64(bytes.size()), 0};
    return copy;
}

// Whether a copy blanked or rewritten by shape, not by name, earns its place:
// a tree without errors where there were some, or no more error bytes and no
// fewer declarations, one of them better. Error recovery may trade a few
// error bytes for a worse tree elsewhere, which its declarations show; a
// clean tree holds no recovery junk.
bool shapedCopyWins(ScoredSource& candidate, ScoredSource& best, SharedDeclarationCount& counter)
{
    // Declarations are counted only where they decide: each count walks a tree.
    const bool cleaned = candidate.score.errors == 0 && best.score.errors > 0;
    if (cleaned)
        return true;
    if (candidate.score.errorBytes > best.score.errorBytes)
        return false;
    const int declarations = candidate.declarationCount(counter);
    const int bestDeclarations = best.declarationCount(counter);
    return declarations >= bestDeclarations
           && (candidate.score.errorBytes < best.score.errorBytes
               || declarations > bestDeclarations);
}

// The C/C++ bytes the extractor should parse: the macro-blanked copy when it
// scores no worse than the text itself, that with annotation macros blanked
// too when this scores better still, and, while the tree still has errors,
// that with the type and statement macros and (in C) the names the C++
// grammar reserves rewritten (rewriteCFamilyShapes) when this scores better.
// `renamed` tells whether that last copy was kept.
QByteArray cppPrepassSource(const QByteArray& textBytes, bool cSource, bool& renamed)
{
    renamed = false;
    const QByteArray blanked = blankCppMacros(textBytes);
    const QByteArray annotated = blankCppAttributeMacros(blanked);
    // The text's own shaped copy, kept for when the text is still the best
    // copy below: the rewrite is not run twice over the same bytes.
    QByteArray shapedText;
    if (annotated == textBytes) {
        shapedText = rewriteCFamilyShapes(textBytes, cSource);
        if (shapedText == textBytes)
            return textBytes;
    }
    const TSLanguage* grammar = languageForName(QStringLiteral("cpp"));
    const ParserHandle parser = makeParser(grammar);
    if (!parser)
        return textBytes;
    SharedDeclarationCount declarationCounter(grammar);
    // The text's own tree is held: when the text wins, the next parse of it
    // (the driver's) takes that tree instead of building it again.
    ScoredSource best{textBytes, TreeHandle(parseWithBudget(parser.get(), textBytes)), {}};
    if (parseBudgetExhausted())
        return textBytes;
    // Declarations only break a tie of error bytes: they are counted then.
    best.score = best.tree ? scoreAstTree(best.tree.get(), nullptr, false)
                           : AstErrorScore{1, qint64(textBytes.size()), 0};
    if (blanked != textBytes) {
        // The blanked copy differs only on macro words: its parse reuses the rest.
        ScoredSource candidate = scoredCopy(parser.get(), best, blanked);
        if (parseBudgetExhausted())
            return textBytes;
        if (candidate.score.errorBytes < best.score.errorBytes
            || (candidate.score.errorBytes == best.score.errorBytes
                && candidate.declarationCount(declarationCounter)
                       >= best.declarationCount(declarationCounter)))
            best = std::move(candidate);
    }
    // An annotated copy that lost to the one before it on declarations
    // alone: recovery junk in a damaged tree counts as declarations too, so
    // its shaped copy, which may clear what is left, is still tried.
    QByteArray annotatedLoser;
    if (annotated != blanked) {
        // Words blanked for where they stand, not what they are called, must
        // earn it.
        const QByteArray annotatedBest =
            best.bytes == blanked ? annotated : blankCppAttributeMacros(best.bytes);
        if (annotatedBest != best.bytes) {
            ScoredSource candidate = scoredCopy(parser.get(), best, annotatedBest);
            if (parseBudgetExhausted())
                return best.bytes;
            if (shapedCopyWins(candidate, best, declarationCounter))
                best = std::move(candidate);
            else if (candidate.score.errorBytes < best.score.errorBytes)
                annotatedLoser = annotatedBest;
        }
    }
    // A tree without errors is read as it is: only damage is worth another parse.
    if (best.score.errors > 0) {
        const QByteArray shaped = !shapedText.isNull() && best.bytes == textBytes
                                      ? shapedText
                                      : rewriteCFamilyShapes(best.bytes, cSource);
        if (shaped != best.bytes) {
            ScoredSource candidate = scoredCopy(parser.get(), best, shaped);
            if (parseBudgetExhausted())
                return best.bytes;
            if (shapedCopyWins(candidate, best, declarationCounter)) {
                best = std::move(candidate);
                renamed = cSource;
            }
        }
        // Only a tree the annotations no longer break is worth the parse:
        // the loser's shaped copy must clear every error to be taken.
        const QByteArray shapedLoser = best.score.errors > 0 && !annotatedLoser.isEmpty()
                                           ? rewriteCFamilyShapes(annotatedLoser, cSource)
                                           : QByteArray();
        if (!shapedLoser.isEmpty() && shapedLoser != best.bytes) {
            ScoredSource candidate = scoredCopy(parser.get(), best, shapedLoser);
            if (parseBudgetExhausted())
                return best.bytes;
            if (candidate.score.errors == 0) {
                best = std::move(candidate);
                renamed = cSource;
            }
        }
    }
    keepParsedTree(best.bytes, best.tree.get());
    return best.bytes;
}

// The Swift bytes the extractor should parse: when the text's tree has
// errors, the copy with its #if, #elseif, #else and #endif lines blanked if
// that copy earns it. The grammar reads those lines only where a statement may
// stand, so one in a type, extension or protocol body breaks the type apart;
// blanked, the type holds the declarations of every branch.
QByteArray swiftPrepassSource(const QByteArray& textBytes)
{
    const QByteArray blanked = blankSwiftDirectiveLines(textBytes);
    if (blanked == textBytes)
        return textBytes;
    const TSLanguage* grammar = languageForName(QStringLiteral("swift"));
    const ParserHandle parser = makeParser(grammar);
    if (!parser)
        return textBytes;
    ScoredSource best{textBytes, TreeHandle(parseWithBudget(parser.get(), textBytes)), {}};
    if (parseBudgetExhausted())
        return textBytes;
    best.score = best.tree ? scoreAstTree(best.tree.get(), nullptr, false)
                           : AstErrorScore{1, qint64(textBytes.size()), 0};
    if (best.score.errors > 0) {
        SharedDeclarationCount declarationCounter(grammar);
        ScoredSource candidate = scoredCopy(parser.get(), best, blanked);
        if (parseBudgetExhausted())
            return textBytes;
        if (shapedCopyWins(candidate, best, declarationCounter))
            best = std::move(candidate);
    }
    keepParsedTree(best.bytes, best.tree.get());
    return best.bytes;
}

// Whether the byte at `offset` lies in code of `tree`: in no comment,
// literal or preprocessor line or group.
bool inPlainCode(const TSTree* tree, int offset)
{
    const TSNode root = ts_tree_root_node(tree);
    for (TSNode node =
             ts_node_descendant_for_byte_range(root, uint32_t(offset), uint32_t(offset) + 1);
         !ts_node_is_null(node); node = ts_node_parent(node)) {
        const char* type = ts_node_type(node);
        if (std::strstr(type, "comment") || std::strstr(type, "literal")
            || std::strstr(type, "string") || std::strncmp(type, "preproc", 7) == 0)
            return false;
    }
    return true;
}

// Writes missing closers where that removes misnested declarations without
// introducing syntax errors. `lines` receives the 1-based adopted rows. With
// `balancedCode` (C and C++, whose code parses without errors only with its
// brackets balanced), a closer written into the plain code of a tree without
// errors unbalances it: such a copy is counted as tried, not parsed.
QByteArray misnestFixedSource(const QByteArray& source, const TSLanguage* grammar,
                              QList<int>& lines, bool balancedCode)
{
    const std::vector<int> offsets = lineStartOffsets(source);
    const QList<AstInsertion> candidates = closerInsertionCandidates(source, offsets);
    if (candidates.isEmpty())
        return source;
    const ParserHandle parser = makeParser(grammar);
    if (!parser)
        return source;
    bool ok = false;
    // Each variant writes a few bytes over the best text: its parse reuses
    // the best text's tree everywhere else.
    TreeHandle bestTree(parseWithBudget(parser.get(), source));
    int current = misnestedDeclarationsOf(bestTree.get(), ok);
    QByteArray best = source;
    int tried = 0;
    for (const AstInsertion& insertion : candidates) {
        if (current == 0 || tried > kMisnestVariantBudget)
            break;
        const bool unbalancing = balancedCode && insertion.offset >= 0 && bestTree
                                 && !ts_node_has_error(ts_tree_root_node(bestTree.get()))
                                 && inPlainCode(bestTree.get(), insertion.offset);
        for (const QByteArray& variant : closerWriteVariants(best, insertion)) {
            ++tried;
            if (unbalancing)
                continue;
            // Only a variant without syntax errors can be adopted: its parse
            // stops (no tree) once it can no longer end clean.
            TreeHandle tree(reparseChangedBytes(parser.get(), best, bestTree.get(), variant, true));
            const int count = misnestedDeclarationsOf(tree.get(), ok);
            if (parseBudgetExhausted()) {
                // A trial text the parser could not finish: keep the text as it is.
                lines.clear();
                return source;
            }
            if (ok && count < current) {
                best = variant;
                bestTree = std::move(tree);
                lines.append(insertion.row + 1);
                current = count;
                break;
            }
        }
    }
    return lines.isEmpty() ? source : best;
}

class AstFirstRun {
public:
    AstFirstRun(const AstFirstRequest& request, const ParseBudgetScope& budgetScope)
        : m_request(request), m_budgetScope(budgetScope)
    {}

    QVariantMap run()
    {
        const QByteArray textBytes = m_request.text.toUtf8();
        // Colour codes written into a file are syntax in no language: the
        // parse reads them as spaces (the fallback parsers read the text).
        const QByteArray plainBytes = blankTerminalEscapes(textBytes);
        // Macro-made enum heads and bare macro lines are read the same way
        // whichever copy the pre-pass keeps: their rewrite goes by shape and
        // holds where the name-based blanking may lose.
        const QByteArray source =
            m_request.language == QLatin1String("cpp")
                ? cppPrepassSource(rewriteCppMacroStatements(plainBytes),
                                   isCSourceFile(m_request.path, plainBytes), m_renamed)
            : m_request.language == QLatin1String("swift") ? swiftPrepassSource(plainBytes)
                                                           : plainBytes;
        if (m_renamed)
            m_textBytes = plainBytes;
        AstSourceOverrideGuard prepassOverride;
        if (source != textBytes)
            prepassOverride.set(&source);

        if (parseBudgetExhausted())
            return outOfBudgetOutcome();
        // Whether the tree has errors decides what the first extraction must
        // give, so the tree is built first; the extractor reads that tree.
        const std::optional<bool> treeErrors = treeHasErrors(source);
        if (parseBudgetExhausted())
            return outOfBudgetOutcome();
        if (treeErrors.value_or(false)) {
            HeldParseTree firstTree;
            return damagedOutcome(source, firstTree, std::nullopt);
        }
        SymbolTreeLink link;
        QVariantMap analysis;
        // An extractor that walks the tree anyway may read the post step's
        // call sites and signatures on that walk.
        bool postStepRead = false;
        // The extractor may free the kept tree once its walk has read all
        // it needs, unless the misnest check will parse the same bytes.
        const KeptTreeReleaseScope earlyRelease(
            !isMisnestLanguage(m_request.language)
            || closerInsertionCandidates(source, lineStartOffsets(source)).isEmpty());
        if (isAstSignatureLanguage(m_request.language)) {
            const CallSitesInExtractionScope callSites(m_request.language, source);
            analysis = extractDeferringLinks(link);
            postStepRead = callSites.taken();
        } else {
            analysis = extractDeferringLinks(link);
        }
        if (parseBudgetExhausted())
            return outOfBudgetOutcome();
        if (!analysis.value(QStringLiteral("analysisHasAstErrors")).toBool()) {
            if (!postStepRead)
                analysis = postStep(std::move(analysis), source);
            if (parseBudgetExhausted())
                return outOfBudgetOutcome();
            if (link) {
                m_budgetScope.releaseKeptTree();
                linkDeferred(analysis, link);
            }
            return errorFreeOutcome(std::move(analysis), source);
        }
        linkDeferred(analysis, link);
        HeldParseTree firstTree;
        return damagedOutcome(source, firstTree, std::move(analysis));
    }

private:
    // Parses `source` as the extractor will (the tree is kept as the last
    // one built, so the extractor's parse of the same bytes reuses it);
    // nothing when no tree could be built.
    std::optional<bool> treeHasErrors(const QByteArray& source) const
    {
        const ParserHandle parser = makeParser(languageForName(m_request.language));
        if (!parser)
            return std::nullopt;
        TSTree* tree = parseWithBudget(parser.get(), source);
        if (!tree)
            return std::nullopt;
        const bool errors = ts_node_has_error(ts_tree_root_node(tree));
        ts_tree_delete(tree);
        return errors;
    }

    // The first extraction of a damaged tree, from the held first tree. With
    // `countOnly` the extractor may return only its symbols; `counted` tells
    // whether it did.
    // `link` receives the links an extractor left undone (extractDeferringLinks).
    QVariantMap firstExtraction(const HeldParseTree& firstTree, bool countOnly, bool& counted,
                                SymbolTreeLink* link = nullptr) const
    {
        firstTree.restore();
        if (!countOnly) {
            counted = false;
            return link ? extractDeferringLinks(*link) : m_request.treeExtractor();
        }
        const DamagedTreeCountScope countScope;
        QVariantMap analysis = m_request.treeExtractor();
        counted = countScope.counted();
        return analysis;
    }

    // The tree extraction. Python's extractor may leave its links undone and
    // hand them to `link` (linkPythonTreeThenSnippetCalls): the caller makes
    // them once the post step has read the tree and the tree is released, so
    // that the tree and the relation records are never held at once.
    QVariantMap extractDeferringLinks(SymbolTreeLink& link) const
    {
        if (m_request.language != QLatin1String("python"))
            return m_request.treeExtractor();
        DeferredLinkScope deferred;
        QVariantMap analysis = m_request.treeExtractor();
        link = deferred.takeLink();
        return analysis;
    }

    // Makes the links extractDeferringLinks left undone, if any.
    static void linkDeferred(QVariantMap& analysis, SymbolTreeLink& link)
    {
        if (!link)
            return;
        const QString symbols = QStringLiteral("symbols");
        // Taken out, so that the link writes the only copy of the list in place.
        QVariantList unlinked = analysis.take(symbols).toList();
        analysis.insert(symbols, link(std::move(unlinked)));
        link = SymbolTreeLink();
    }

    // The post step over the tree of `parsed`, with names renamed for the
    // grammar cut as the file spells them.
    QVariantMap postStep(QVariantMap analysis, const QByteArray& parsed) const
    {
        if (!m_renamed)
            return enrichAstResult(m_request.language, std::move(analysis), parsed);
        return enrichAstResult(m_request.language, std::move(analysis),
                               restoreRenamedWords(parsed, m_textBytes), parsed);
    }

    QVariantMap extract(const QByteArray& bytes) const
    {
        QVariantMap analysis = m_request.treeExtractor();
        if (parseBudgetExhausted())
            return analysis;
        return postStep(std::move(analysis), bytes);
    }

    // The tree could not be built within its budget: no further parse of this
    // file, the fallback parser's symbols where there is one.
    QVariantMap outOfBudgetOutcome() const
    {
        QVariantMap result;
        bool fallbackSymbols = false;
        if (m_request.outOfBudgetParser) {
            // Whatever the fallback built for the repair's score is not needed.
            m_fallback.reset();
            m_fallbackLink = SymbolTreeLink();
            result = m_request.outOfBudgetParser();
            fallbackSymbols = !result.value(QStringLiteral("symbols")).toList().isEmpty();
        } else if (hasFallback()) {
            result = takeFallbackResult();
            fallbackSymbols = !result.value(QStringLiteral("symbols")).toList().isEmpty();
            // A fallback shared by several languages writes its own id; the
            // file keeps the one it was detected as.
            result.insert(QStringLiteral("language"), m_request.language);
        } else {
            result = SymbolParser::makeResultSkeleton(
                m_request.path, QFileInfo(m_request.path).fileName(), m_request.language);
        }
        appendParserAnalysisNotice(result, kWarning, outOfBudgetNotice());
        return finishAnalysis(std::move(result), kHeuristic, fallbackSymbols ? QString() : kLow);
    }

    bool usable(const QVariantMap& analysis) const
    {
        return hasUsableContent(m_request.symbolsOnly, analysis);
    }

    bool hasFallback() const { return bool(m_request.fallbackParser); }

    // The fallback parser reads only the file text, so one run serves both the
    // repair's score and the outcome. Its relations are linked when first
    // asked for (`linked`): the score needs only its symbols.
    const QVariantMap& fallbackResult(bool linked = true) const
    {
        if (!m_fallback) {
            DeferredLinkScope deferred;
            m_fallback = m_request.fallbackParser();
            m_fallbackLink = deferred.takeLink();
        }
        if (linked && m_fallbackLink) {
            const QString symbols = QStringLiteral("symbols");
            // Taken out, so that a link that writes in place finds one holder.
            QVariantList unlinked = m_fallback->take(symbols).toList();
            m_fallback->insert(symbols, m_fallbackLink(std::move(unlinked)));
            m_fallbackLink = SymbolTreeLink();
        }
        return *m_fallback;
    }

    // The fallback's symbols at every depth, for the repair's score: counted
    // without the records where the language can, so that they are not held
    // beside the trees the repair still keeps.
    int fallbackSymbolCount() const
    {
        if (m_request.fallbackSymbolCount && !m_fallback)
            return m_request.fallbackSymbolCount();
        return countSymbolTree(fallbackResult(false).value(QStringLiteral("symbols")).toList());
    }

    // Supplementing keeps no fallback symbol that starts on a line the tree's
    // symbols own, whatever it links to: when every one does, the fallback's
    // relations are not linked, since nothing would read them.
    void skipUnreadFallbackLinks(const QVariantMap& analysis) const
    {
        if (m_fallback && !m_fallbackLink)
            return;
        const QVariantMap& unlinked = fallbackResult(false);
        if (m_fallbackLink
            && limitingDropsEverySymbol(unlinked.value(QStringLiteral("symbols")).toList(),
                                        analysis))
            m_fallbackLink = SymbolTreeLink();
    }

    // The fallback result for its last use: handed over rather than copied,
    // so that finishing it stamps its records in place instead of holding a
    // second copy of every one beside the first.
    QVariantMap takeFallbackResult() const
    {
        fallbackResult();
        QVariantMap taken = std::move(*m_fallback);
        m_fallback.reset();
        return taken;
    }

    QVariantMap errorFreeOutcome(QVariantMap analysis, const QByteArray& source) const
    {
        const TSLanguage* grammar = languageForName(m_request.language);
        if (isMisnestLanguage(m_request.language) && usable(analysis) && grammar) {
            QList<int> fixedLines;
            const QByteArray fixedSource = misnestFixedSource(
                source, grammar, fixedLines, m_request.language == QLatin1String("cpp"));
            if (!fixedLines.isEmpty()) {
                AstSourceOverrideGuard fixOverride(&fixedSource);
                QVariantMap fixed = extract(fixedSource);
                if (parseBudgetExhausted())
                    return outOfBudgetOutcome();
                if (!fixed.value(QStringLiteral("analysisHasAstErrors")).toBool()
                    && usable(fixed)) {
                    fixed.insert(QStringLiteral("analysisDamagedLines"), intList(fixedLines));
                    fixed.insert(QStringLiteral("analysisHasAstErrors"), true);
                    m_budgetScope.releaseKeptTree();
                    return finishAnalysis(fixed, kAst, kHigh);
                }
            }
        }
        if (usable(analysis)) {
            m_budgetScope.releaseKeptTree();
            return finishAnalysis(std::move(analysis), kAst, QString());
        }
        if (hasFallback())
            return finishAnalysis(takeFallbackResult(), kHeuristic, QString());
        return finishAnalysis(std::move(analysis), kAst, QString());
    }

    // `firstTree` is the damaged tree of `source`; `first` its extraction
    // without the post step, when it was made already.
    QVariantMap damagedOutcome(const QByteArray& source, HeldParseTree& firstTree,
                               std::optional<QVariantMap> first) const
    {
        // A repair that moves on to a tree sharing nothing with the first one
        // may free a large first tree, built again when it is read next,
        // rather than hold it beside every tree it builds.
        firstTree.setSheddable(true);
        // C and C++ files full of macros and keywords of the other language
        // hold many scattered errors that no repair within its rows removes.
        const RepairPace pace = m_request.language == QLatin1String("cpp")
                                    ? RepairPace::StopWhenHopeless
                                    : RepairPace::Unbounded;
        AstRepairResult repair =
            repairSourceForAst(source, languageForName(m_request.language),
                               m_request.language == QLatin1String("python"), nullptr, pace);
        firstTree.setSheddable(false);
        // A repair whose trial texts ran out of budget is not adopted; the
        // tree already built still serves.
        if (parseBudgetExhausted())
            repair = AstRepairResult{source, {}, false};
        bool adopted = false;
        bool damaged = true;
        // Whether `first` holds only the symbols of the first extraction.
        bool firstCounted = false;
        QVariantMap analysis;
        if (!repair.lines.isEmpty()) {
            // The first tree's symbols are counted before the repaired text is
            // extracted: what the count builds is then freed for that
            // extraction to reuse, instead of being made beside it.
            std::optional<int> firstCount;
            std::optional<int> firstDeclarations;
            if (!first) {
                const HeldParseTree repairedTree;
                first = firstExtraction(firstTree, true, firstCounted);
                firstCount = countSymbolTree(first->value(QStringLiteral("symbols")).toList());
                firstDeclarations =
                    codeDeclarationCount(first->value(QStringLiteral("symbols")).toList());
                if (firstCounted)
                    first.reset();
                repairedTree.restore();
            }
            // The post step adds no symbol, so the count that decides is
            // taken before it; a repair that is not adopted never takes it.
            // The repaired tree is held for it through the fallback's run.
            QVariantMap repaired;
            // Whether `repaired` holds only the symbols of the repaired tree.
            bool repairedCounted = false;
            {
                AstSourceOverrideGuard repairOverride(&repair.source);
                if (m_request.countRepairFirst) {
                    const DamagedTreeCountScope countScope;
                    repaired = m_request.treeExtractor();
                    repairedCounted = countScope.counted();
                } else {
                    repaired = m_request.treeExtractor();
                }
            }
            if (parseBudgetExhausted())
                return outOfBudgetOutcome();
            const HeldParseTree repairedTree;
            const int repairedCount =
                countSymbolTree(repaired.value(QStringLiteral("symbols")).toList());
            const int repairedDeclarations =
                codeDeclarationCount(repaired.value(QStringLiteral("symbols")).toList());
            const bool repairedClean =
                !repairedCounted
                && !repaired.value(QStringLiteral("analysisHasAstErrors")).toBool();
            if (repairedCounted)
                repaired.clear();
            const int fallbackScore = hasFallback() ? 6 * fallbackSymbolCount() : 0;
            const bool keepsFallback = 10 * repairedCount >= fallbackScore;
            if (!firstCount) {
                firstCount = countSymbolTree(first->value(QStringLiteral("symbols")).toList());
                firstDeclarations =
                    codeDeclarationCount(first->value(QStringLiteral("symbols")).toList());
            }
            // A clean repaired tree that keeps every function and type wins
            // even with fewer values: those were locals the damage lifted
            // out of their function (template text in a script string).
            if (keepsFallback
                && (repairedCount >= *firstCount
                    || (repairedClean && repairedDeclarations >= *firstDeclarations))) {
                // A budget the fallback spent was not the post step's to stop.
                const bool spent = parseBudgetExhausted();
                {
                    AstSourceOverrideGuard repairOverride(&repair.source);
                    repairedTree.restore();
                    if (repairedCounted) {
                        // Adopted: the first tree is not read again, so it is
                        // freed before the records are built from the
                        // repaired one, whose held tree the parse reuses.
                        firstTree.release();
                        first.reset();
                        repaired = m_request.treeExtractor();
                    }
                    repaired = postStep(std::move(repaired), repair.source);
                }
                if (!spent && parseBudgetExhausted())
                    return outOfBudgetOutcome();
                damaged = repaired.value(QStringLiteral("analysisHasAstErrors")).toBool();
                analysis = std::move(repaired);
                adopted = true;
                // The first extraction served only its count.
                first.reset();
            }
        }
        SymbolTreeLink firstLink;
        if (!adopted) {
            // The extractor and the post step read the first tree again,
            // whatever parse time the repair left; a repair that ran out of
            // budget already said so.
            const bool spent = parseBudgetExhausted();
            if (!first || firstCounted)
                first = firstExtraction(firstTree, false, firstCounted, &firstLink);
            firstTree.restore();
            analysis = postStep(std::move(*first), source);
            first.reset();
            if (!spent && parseBudgetExhausted())
                return outOfBudgetOutcome();
        }
        // Nothing below parses: the trees, which for a large damaged file
        // weigh as much as its records, are not held through the merge.
        firstTree.release();
        m_budgetScope.releaseKeptTree();
        linkDeferred(analysis, firstLink);
        analysis.insert(QStringLiteral("analysisHasAstErrors"), true);
        if (adopted)
            analysis.insert(QStringLiteral("analysisDamagedLines"), intList(repair.lines));
        const QString lineList = describeLineList(repair.lines);

        if (!damaged && usable(analysis))
            return cleanRepairOutcome(std::move(analysis), repair.lines, lineList);
        if (hasFallback()) {
            skipUnreadFallbackLinks(analysis);
            QVariantMap result = supplementUncoveredRanges(
                std::move(analysis), takeFallbackResult(), m_request.supplementNotice);
            if (adopted)
                appendParserAnalysisNotice(
                    result, kWarning,
                    QStringLiteral("Syntax errors on line(s) %1 were excluded before AST analysis.")
                        .arg(lineList));
            return result;
        }
        if (usable(analysis)) {
            QVariantMap result = finishAnalysis(std::move(analysis), kAst, QString());
            appendParserAnalysisNotice(
                result, kWarning,
                QStringLiteral(
                    "The syntax tree contains errors; some declarations may be missing."));
            return result;
        }
        return finishAnalysis(std::move(analysis), kAst, kLow);
    }

    QVariantMap cleanRepairOutcome(QVariantMap analysis, const QList<int>& repairLines,
                                   const QString& lineList) const
    {
        // Handed on, so that finishing stamps the symbols without copying them.
        QVariantMap result = finishAnalysis(std::move(analysis), kAst, kHigh);
        QString confidence = kHigh;
        const QSet<int> lines(repairLines.cbegin(), repairLines.cend());
        // Only fallback symbols on the repaired lines can be admitted; without
        // any, their relations are never read.
        if (hasFallback()
            && !symbolsTouchingLines(
                    fallbackResult(false).value(QStringLiteral("symbols")).toList(), lines)
                    .isEmpty()) {
            QVariantMap fallback = fallbackResult();
            fallback.insert(
                QStringLiteral("symbols"),
                symbolsTouchingLines(fallback.value(QStringLiteral("symbols")).toList(), lines));
            const QVariantMap heuristic = finishAnalysis(fallback, kHeuristic, QString());
            const QVariantList treeSymbols = result.value(QStringLiteral("symbols")).toList();
            QVariantList updatedOwners;
            const QVariantList admitted =
                heuristicSymbolsOnLines(heuristic.value(QStringLiteral("symbols")).toList(), lines,
                                        treeSymbols, updatedOwners);
            if (!admitted.isEmpty() || updatedOwners != treeSymbols) {
                QVariantList combined = updatedOwners + admitted;
                combined = linkAdmittedHeuristicCalls(std::move(combined), updatedOwners.size());
                std::stable_sort(combined.begin(), combined.end(), symbolLineLess);
                result.insert(QStringLiteral("symbols"), combined);
                confidence = QStringLiteral("medium");
            }
        }
        appendParserAnalysisNotice(
            result, kWarning,
            QStringLiteral("Syntax errors on line(s) %1 were excluded; the rest of the file was "
                           "analysed from the syntax tree.")
                .arg(lineList));
        result.insert(QStringLiteral("analysisSourceMode"), QStringLiteral("recovered"));
        result.insert(QStringLiteral("analysisConfidence"), confidence);
        return result;
    }

    const AstFirstRequest& m_request;
    const ParseBudgetScope& m_budgetScope;
    mutable std::optional<QVariantMap> m_fallback;
    mutable SymbolTreeLink m_fallbackLink;
    // Whether the parsed bytes spell some names otherwise than the text;
    // the text's bytes, then.
    bool m_renamed = false;
    QByteArray m_textBytes;
};

// The extractor counts the symbols of the tree it read; repairs, admitted
// and supplemented symbols change the list after that, so the summary counts
// the list the answer holds.
QVariantMap withCountedSummary(QVariantMap result)
{
    static const QRegularExpression counted(
        QStringLiteral("^(package .*: )?\\d+ top-level symbols$"));
    const QString summary = result.value(QStringLiteral("summary")).toString();
    const QRegularExpressionMatch match = counted.match(summary);
    if (!match.hasMatch())
        return result;
    const int count = result.value(QStringLiteral("symbols")).toList().size();
    result.insert(QStringLiteral("summary"),
                  match.captured(1) + QStringLiteral("%1 top-level symbols").arg(count));
    return result;
}

} // namespace

AstSourceOverrideGuard::AstSourceOverrideGuard() : m_saved(t_astSourceOverride) {}

AstSourceOverrideGuard::AstSourceOverrideGuard(const QByteArray* bytes)
    : m_saved(t_astSourceOverride)
{
    t_astSourceOverride = bytes;
}

AstSourceOverrideGuard::~AstSourceOverrideGuard()
{
    t_astSourceOverride = m_saved;
}

void AstSourceOverrideGuard::set(const QByteArray* bytes)
{
    t_astSourceOverride = bytes;
}

QString describeLineList(const QList<int>& lines)
{
    QStringList parts;
    for (int line : lines)
        parts << QString::number(line);
    return parts.join(QStringLiteral(", "));
}

QString outOfBudgetNotice()
{
    return QStringLiteral("The syntax tree took too long to build; structure was not extracted "
                          "from it.");
}

QString parseTimeGuardNotice()
{
    return QStringLiteral("Parsing was stopped by its time limit; this answer may differ from "
                          "one run to the next.");
}

QVariantMap failedParserResult(const QString& path, const QString& language)
{
    QVariantMap result =
        SymbolParser::makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    appendParserAnalysisNotice(result, kWarning,
                               QStringLiteral("The parser failed on this file; no structure was "
                                              "extracted."));
    return finishAnalysis(result, kHeuristic, kLow);
}

QVariantMap runAstFirstAnalysis(const AstFirstRequest& request)
{
    // The guards inside restore the override on the way out of an exception
    // too; the failure then becomes an ordinary result.
    try {
        if (!request.treeExtractor)
            return failedParserResult(request.path, request.language);
        const ParseBudgetScope budgetScope;
        QVariantMap result = withCountedSummary(AstFirstRun(request, budgetScope).run());
        if (parseTimeGuardReached())
            appendParserAnalysisNotice(result, kWarning, parseTimeGuardNotice());
        return result;
    } catch (...) {
        return failedParserResult(request.path, request.language);
    }
}
