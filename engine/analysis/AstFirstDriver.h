#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

// Runs one parser afresh on the file and returns its FileAnalysis.
using AnalysisCallable = std::function<QVariantMap()>;

// What the dispatch hands the syntax-tree-first driver for one file.
struct AstFirstRequest {
    QString path;
    QString language;
    QString text;                    // the decoded file text
    AnalysisCallable treeExtractor;  // must be set
    AnalysisCallable fallbackParser; // empty when the language has none
    // The fallback's reading for a tree that could not be built within its
    // budget, where it differs from the fallback parser's own.
    AnalysisCallable outOfBudgetParser;
    // How many symbols, members included, the fallback parser lists, counted
    // without building them; empty where only the parser itself can tell.
    std::function<int()> fallbackSymbolCount;
    bool symbolsOnly = false; // a result is usable only with symbols
    // Whether a repaired text whose tree still has errors is first only
    // counted, and its records built once the repair is adopted and the
    // damaged tree freed: for extractors whose records outweigh a second
    // walk of the tree.
    bool countRepairFirst = false;
    QString supplementNotice;
};

// Points t_astSourceOverride at `bytes` (or leaves it) for the guard's
// lifetime and puts back the value it found on every way out.
class AstSourceOverrideGuard {
public:
    AstSourceOverrideGuard();
    explicit AstSourceOverrideGuard(const QByteArray* bytes);
    ~AstSourceOverrideGuard();
    AstSourceOverrideGuard(const AstSourceOverrideGuard&) = delete;
    AstSourceOverrideGuard& operator=(const AstSourceOverrideGuard&) = delete;

    void set(const QByteArray* bytes);

private:
    const QByteArray* m_saved;
};

// Analyses a file of a syntax-tree language: the tree extractor first (with
// the C/C++ macro pre-pass, the misnest fix and source repair as they help),
// the fallback parser where the tree is unusable or damaged. Returns a
// finished result; a parser that throws gives the skeleton with a notice.
QVariantMap runAstFirstAnalysis(const AstFirstRequest& request);

// The warning of a file whose syntax tree ran out of parse budget.
QString outOfBudgetNotice();

// Said when the processor-time guard, not the work count, stopped a parse.
QString parseTimeGuardNotice();

// The result for a file whose parser failed: the skeleton with a warning.
QVariantMap failedParserResult(const QString& path, const QString& language);

// "3, 17" for lines 3 and 17.
QString describeLineList(const QList<int>& lines);
