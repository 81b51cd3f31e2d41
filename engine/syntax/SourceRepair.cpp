#include "syntax/SourceRepair.h"

#include "syntax/CloserInsertion.h"
#include "syntax/AstFrame.h"
#include "syntax/ParseScoring.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kMaxInputErrors = 26;
constexpr int kMaxChangedRows = 11;
constexpr int kMaxCloserTrials = 12;
constexpr int kMaxSuspiciousHanded = 12;
constexpr int kSuspiciousPerPass = 6;
constexpr int kSuspiciousWindow = 30;
constexpr int kRowsPerTrial = 10;
constexpr int kStallsToStop = 3;
// The parse work all trials of one repair may take, on top of the attempt
// budget: counted work, so the same file stops at the same trial on any
// machine. A whole parse of ordinary C or C++ takes 3 to 4 units per byte,
// so past the fixed share, which leaves a small file its whole attempt
// budget, this is some four to five whole parses more; trials reparse from
// the current tree, and most take a small share of a whole parse. Only a
// large file whose trials each reparse most of it reaches the limit.
constexpr qint64 kRepairWorkPerByte = 16;
constexpr qint64 kRepairFixedWork = 2000000;

bool fewerErrors(const AstErrorScore& a, const AstErrorScore& b)
{
    return a.errorBytes < b.errorBytes || (a.errorBytes == b.errorBytes && a.errors < b.errors);
}

// A row that probably broke the parse: an unterminated string, or brackets
// left open in front of a row that does not indent under them.
QSet<int> suspiciousRows(const QByteArray& bytes, const std::vector<int>& offsets)
{
    QSet<int> rows;
    const char* data = bytes.constData();
    const int rowCount = int(offsets.size());
    for (int row = 0; row < rowCount; ++row) {
        const QPair<int, int> span = rowSpan(offsets, bytes.size(), row);
        const QByteArray text = bytes.mid(span.first, span.second - span.first);
        if (text.contains("\"\"\"") || text.contains("'''") || text.contains('`'))
            continue;
        char quote = 0;
        int depth = 0;
        for (int i = 0; i < text.size(); ++i) {
            const char c = text.at(i);
            if (quote) {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"') {
                quote = c;
            } else if (c == '\'') {
                if (i == 0 || !std::isalnum(static_cast<unsigned char>(text.at(i - 1))))
                    quote = c;
            } else if (c == '#' && (i == 0 || text.at(i - 1) == ' ')) {
                break;
            } else if (c == '/' && i + 1 < text.size()
                       && (text.at(i + 1) == '*' || text.at(i + 1) == '/')) {
                break;
            } else if (c == '(' || c == '[' || c == '{') {
                ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                --depth;
            }
        }
        if (quote) {
            rows.insert(row);
            continue;
        }
        if (depth <= 0)
            continue;
        const int width = indentationWidth(data + span.first, data + span.second);
        for (int next = row + 1; next < rowCount; ++next) {
            const QPair<int, int> nextSpan = rowSpan(offsets, bytes.size(), next);
            if (isBlankSpan(data + nextSpan.first, data + nextSpan.second))
                continue;
            if (indentationWidth(data + nextSpan.first, data + nextSpan.second) <= width)
                rows.insert(row);
            break;
        }
    }
    return rows;
}

void blankRow(QByteArray& bytes, const std::vector<int>& offsets, int row)
{
    if (row < 0 || size_t(row) >= offsets.size())
        return;
    const QPair<int, int> span = rowSpan(offsets, bytes.size(), row);
    for (int i = span.first; i < span.second; ++i) {
        if (bytes.at(i) != '\n' && bytes.at(i) != '\r')
            bytes[i] = ' ';
    }
}

struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

// One repair call: owns the parser and the working text from setup to result.
class RowBlankingRepair {
public:
    RowBlankingRepair(const QByteArray& input, TSParser* parser, bool python, RepairPace pace)
        : m_input(input), m_parser(parser), m_python(python), m_pace(pace),
          m_budget(astRepairParseBudget(input.size())),
          m_workLimit(kRepairFixedWork + kRepairWorkPerByte * input.size()),
          m_offsets(lineStartOffsets(input)), m_declarations(ts_parser_language(parser))
    {}

    AstRepairResult run()
    {
        m_suspicious = suspiciousRows(m_input, m_offsets);
        m_insertions = closerInsertionCandidates(m_input, m_offsets);
        m_text = m_input;
        m_score = score(m_text, &m_candidates, m_tree);
        if (m_outOfBudget || m_score.errors >= kMaxInputErrors)
            return AstRepairResult{m_input, {}, false};
        m_trialWorkStart = parseWorkSpent();

        int stalls = 0;
        while (m_score.errors > 0 && m_changedRows.size() <= kMaxChangedRows && canTry()
               && !m_outOfBudget) {
            startPass();
            tryClosers();
            if (!m_hasFix)
                trySuspiciousRows();
            if (!m_hasFix) {
                QList<int> rows = m_candidates.candidateRows;
                rows += m_candidates.errorStartRows;
                tryBlankRows(rows, false);
            }
            if (!m_hasFix || m_outOfBudget)
                break;
            for (int row : qAsConst(m_passRows))
                m_changedRows.insert(row);
            const bool stalled =
                m_best.errorBytes * 20 > m_score.errorBytes * 19 && m_best.errors > 0;
            stalls = stalled ? stalls + 1 : 0;
            if (m_bestShed)
                m_bestTree.reset(parseFromCurrent(m_bestText, m_bestCleanOnly, true));
            m_text = m_bestText;
            m_tree = std::move(m_bestTree);
            // The counts kept for this pass's trials would hold their trees.
            m_declarations.forget();
            // Nothing of the trees before is in one built from scratch.
            if (m_bestFromScratch)
                shedHeldParseTree();
            const AstErrorScore before = m_score;
            m_score = m_best;
            if (stalls >= kStallsToStop)
                break;
            m_candidates = m_bestCandidates;
            if (hopeless(before, int(m_passRows.size())))
                break;
        }

        AstRepairResult result;
        QList<int> rows = m_changedRows.values();
        std::sort(rows.begin(), rows.end());
        for (int row : qAsConst(rows))
            result.lines.append(row + 1);
        result.clean = m_score.errors == 0;
        result.source = !result.clean && result.lines.isEmpty() ? m_input : m_text;
        // The repaired text is parsed next, by its extraction: its tree is at hand.
        if (!result.lines.isEmpty())
            keepParsedTree(m_text, m_tree.get());
        return result;
    }

    int parses() const { return m_parses; }

private:
    // Whether, after a pass that took `before` to the current score by
    // changing `passRows` rows, passes at the same pace over the rows still
    // allowed to change would leave errors by both measures (their number
    // and their bytes).
    bool hopeless(const AstErrorScore& before, int passRows) const
    {
        if (m_pace != RepairPace::StopWhenHopeless || m_score.errors == 0)
            return false;
        // A row can still clear an error that spans rows (an unclosed body
        // that swallowed the declarations after it), however slow the last
        // pass; only errors that each keep to their row are scattered ones.
        for (const auto& range : qAsConst(m_candidates.errorRanges)) {
            if (range.second > range.first)
                return false;
        }
        const qint64 rowsLeft = kMaxChangedRows + 1 - qint64(m_changedRows.size());
        const qint64 passesLeft = rowsLeft / std::max(passRows, 1);
        const qint64 errorsTaken = before.errors - m_score.errors;
        const qint64 bytesTaken = before.errorBytes - m_score.errorBytes;
        return errorsTaken * passesLeft < m_score.errors
               && bytesTaken * passesLeft < m_score.errorBytes;
    }

    // Whether another trial may start: attempts and trial work are left.
    bool canTry() const
    {
        return m_attempts < m_budget && parseWorkSpent() - m_trialWorkStart < m_workLimit;
    }

    // Scores `text`; `tree` receives its tree (null when none was built). A
    // trial that only counts when it parses cleanly (`cleanOnly`) stops at the
    // point where its parse can no longer end without an error, and then
    // scores as unparsable: it is rejected either way.
    AstErrorScore score(const QByteArray& text, AstRepairCandidates* candidates, TreeHandle& tree,
                        bool cleanOnly = false)
    {
        ++m_parses;
        tree.reset(parseFromCurrent(text, cleanOnly));
        // The repair holds the trees it goes on from and keeps its result for
        // the extraction itself; a trial tree left kept as the last one built
        // would hold its parse's memory through the next trial's parse.
        forgetParsedTree(text);
        // A text the parser could not finish within its budget says nothing
        // about the repair, and the next trial would cost as much again.
        if (parseBudgetExhausted())
            m_outOfBudget = true;
        if (!tree)
            return AstErrorScore{1, qint64(text.size()), 0};
        // Declarations decide only between two fixes of one pass, so they are
        // counted then (bestDeclarations), not for every trial.
        return scoreAstTree(tree.get(), candidates, false);
    }

    TSPoint pointAt(int offset) const
    {
        const auto next = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), offset);
        const int row = int(next - m_offsets.cbegin()) - 1;
        return TSPoint{uint32_t(row), uint32_t(offset - m_offsets[size_t(row)])};
    }

    // A trial text differs from the current one only in the bytes it blanked
    // or overwrote, never in length or line breaks: the current tree, told of
    // that one changed stretch, lends the parse everything outside it.
    // With `rebuild`, the parse repeats a trial already made (see
    // rebuildWithBudget).
    TSTree* parseFromCurrent(const QByteArray& text, bool stopAtError, bool rebuild = false)
    {
        if (!rebuild)
            shedBestIfHeavy();
        const auto reparse = [&](const TSTree* edited) {
            return rebuild ? rebuildWithBudget(m_parser, text, edited, stopAtError)
                           : reparseWithBudget(m_parser, text, edited, stopAtError);
        };
        m_lastFromScratch = true;
        if (!m_tree || text.size() != m_text.size())
            return reparse(nullptr);
        const char* current = m_text.constData();
        const char* trial = text.constData();
        const int size = text.size();
        int first = 0;
        while (first < size && current[first] == trial[first])
            ++first;
        if (first == size)
            return reparse(nullptr);
        int end = size;
        while (end > first && current[end - 1] == trial[end - 1])
            --end;
        const TSPoint startPoint = pointAt(first);
        const TSPoint endPoint = pointAt(end);
        const TSInputEdit edit{uint32_t(first), uint32_t(end), uint32_t(end),
                               startPoint,      endPoint,      endPoint};
        if (!treeEditStaysSmall(m_tree.get(), uint32_t(first), uint32_t(end)))
            return reparse(nullptr);
        const TreeHandle edited(ts_tree_copy(m_tree.get()));
        ts_tree_edit(edited.get(), &edit);
        m_lastFromScratch = false;
        return reparse(edited.get());
    }

    // Held beside the current tree and the next trial's, a best tree this
    // large would triple what the repair holds: it is freed once another
    // trial is parsed, and built again when the pass adopts it, with only its
    // count kept till then. A best that no trial follows is adopted as it is.
    void shedBestIfHeavy()
    {
        if (!m_bestTree || !heavyParsedTree(m_bestTree.get()))
            return;
        if (m_bestDeclarations < 0)
            m_bestDeclarations = declarationsOf(m_bestTree.get());
        m_bestTree.reset();
        m_bestShed = true;
    }

    void startPass()
    {
        m_best = m_score;
        m_bestCandidates = AstRepairCandidates();
        m_bestText.clear();
        m_bestTree.reset();
        m_bestShed = false;
        m_passRows.clear();
        m_hasFix = false;
    }

    int declarationsOf(const TSTree* tree) { return m_declarations.of(tree); }

    int bestDeclarationCount()
    {
        if (m_bestDeclarations < 0)
            m_bestDeclarations = declarationsOf(m_bestTree.get());
        return m_bestDeclarations;
    }

    // `declarations` is the count of `tree`'s declarations when known.
    void takeBest(const AstErrorScore& score, const AstRepairCandidates& candidates,
                  const QByteArray& text, TreeHandle& tree, const QList<int>& rows, bool cleanOnly,
                  int declarations = -1)
    {
        m_bestDeclarations = declarations;
        m_best = score;
        m_bestCandidates = candidates;
        m_bestText = text;
        m_bestCleanOnly = cleanOnly;
        m_bestFromScratch = m_lastFromScratch;
        m_bestShed = false;
        m_bestTree = std::move(tree);
        m_passRows = rows;
        m_hasFix = true;
    }

    QList<int> blockOf(const QByteArray& text, int row) const
    {
        return m_python ? indentedBlockRows(text, m_offsets, row) : QList<int>{row};
    }

    QByteArray blanked(const QList<int>& block) const
    {
        QByteArray copy = m_text;
        for (int row : block)
            blankRow(copy, m_offsets, row);
        return copy;
    }

    // A missing closer written in front of a dedented row, or the row that
    // opened the brackets blanked; the first text that parses cleanly wins.
    void tryClosers()
    {
        for (const AstInsertion& insertion : qAsConst(m_insertions)) {
            if (m_closerTrials >= kMaxCloserTrials || !canTry() || m_hasFix)
                return;
            if (m_adoptedInsertionRows.contains(insertion.row)
                || m_changedRows.contains(insertion.row))
                continue;
            QList<QPair<QByteArray, QList<int>>> trials;
            for (const QByteArray& variant : closerWriteVariants(m_text, insertion))
                trials.append(qMakePair(variant, QList<int>{insertion.row}));
            if (!m_changedRows.contains(insertion.openerRow)) {
                const QList<int> block = blockOf(m_text, insertion.openerRow);
                trials.append(qMakePair(blanked(block), block));
            }
            for (const auto& trial : qAsConst(trials)) {
                if (m_closerTrials >= kMaxCloserTrials || !canTry())
                    return;
                ++m_attempts;
                ++m_closerTrials;
                AstRepairCandidates candidates;
                TreeHandle tree;
                const AstErrorScore trialScore = score(trial.first, &candidates, tree, true);
                if (m_outOfBudget)
                    return;
                if (trialScore.errors == 0) {
                    takeBest(trialScore, candidates, trial.first, tree, trial.second, true);
                    m_adoptedInsertionRows.insert(insertion.row);
                    break;
                }
            }
        }
    }

    void trySuspiciousRows()
    {
        if (m_suspiciousHanded >= kMaxSuspiciousHanded || m_candidates.errorRanges.isEmpty())
            return;
        int firstErrorRow = m_candidates.errorRanges.first().first;
        int lastErrorRow = m_candidates.errorRanges.first().second;
        for (const auto& range : qAsConst(m_candidates.errorRanges)) {
            firstErrorRow = std::min(firstErrorRow, range.first);
            lastErrorRow = std::max(lastErrorRow, range.second);
        }
        QList<int> rows;
        for (int row : qAsConst(m_suspicious)) {
            if (!m_changedRows.contains(row) && row >= firstErrorRow - kSuspiciousWindow
                && row <= lastErrorRow)
                rows.append(row);
        }
        const auto bySuspicionDistance = [firstErrorRow](int a, int b) {
            const int da = std::abs(a - firstErrorRow);
            const int db = std::abs(b - firstErrorRow);
            return da != db ? da < db : a < b;
        };
        std::sort(rows.begin(), rows.end(), bySuspicionDistance);
        rows = rows.mid(0, std::min(kSuspiciousPerPass, kMaxSuspiciousHanded - m_suspiciousHanded));
        m_suspiciousHanded += rows.size();
        tryBlankRows(rows, true);
    }

    // The rows (first, last) of the narrowest error node of the current tree
    // that holds `row`; (-1, -1) when none does.
    QPair<int, int> errorRegionOf(int row) const
    {
        QPair<int, int> region(-1, -1);
        for (const auto& range : qAsConst(m_candidates.errorRanges)) {
            if (row < range.first || row > range.second)
                continue;
            if (region.first < 0 || range.second - range.first < region.second - region.first)
                region = range;
        }
        return region;
    }

    void tryBlankRows(const QList<int>& rows, bool cleanRequired)
    {
        const int rowCount = int(m_offsets.size());
        QList<int> kept;
        QSet<int> seen;
        for (int row : rows) {
            if (row < 0 || row >= rowCount || m_changedRows.contains(row) || seen.contains(row))
                continue;
            seen.insert(row);
            kept.append(row);
        }
        std::sort(kept.begin(), kept.end());
        kept = kept.mid(0, kRowsPerTrial);

        for (int row : qAsConst(kept)) {
            const QList<int> block = blockOf(m_text, row);
            const QByteArray copy = blanked(block);
            if (copy == m_text)
                continue;
            // A row whose blanking took no error away, tried again while the
            // error around it spans the same rows, is parsed to the same end.
            const QPair<int, int> region = errorRegionOf(row);
            const auto failed = m_failedRows.constFind(row);
            if (!cleanRequired && region.first >= 0 && failed != m_failedRows.constEnd()
                && failed.value() == region)
                continue;
            if (!canTry())
                return;
            ++m_attempts;
            AstRepairCandidates candidates;
            TreeHandle tree;
            const AstErrorScore trialScore = score(copy, &candidates, tree, cleanRequired);
            if (m_outOfBudget)
                return;
            if (cleanRequired && trialScore.errors > 0)
                continue;
            if (!fewerErrors(trialScore, m_score)) {
                if (!cleanRequired)
                    m_failedRows.insert(row, region);
                continue;
            }
            bool wins = fewerErrors(trialScore, m_best);
            int declarations = -1;
            if (m_hasFix) {
                declarations = declarationsOf(tree.get());
                const int bestDeclarations = bestDeclarationCount();
                wins =
                    declarations > bestDeclarations || (declarations == bestDeclarations && wins);
            }
            if (wins)
                takeBest(trialScore, candidates, copy, tree, block, cleanRequired, declarations);
        }
    }

    const QByteArray m_input;
    TSParser* const m_parser;
    const bool m_python;
    const RepairPace m_pace;
    const int m_budget;
    const qint64 m_workLimit;
    qint64 m_trialWorkStart = 0;
    const std::vector<int> m_offsets;
    // Trial trees share most subtrees with the text they came from: each
    // count walks only what the last ones did not.
    SharedDeclarationCount m_declarations;

    QSet<int> m_suspicious;
    QList<AstInsertion> m_insertions;
    QSet<int> m_adoptedInsertionRows;
    QSet<int> m_changedRows;
    // Rows whose blanking took no error away, with the error region they
    // lay in then (errorRegionOf).
    QHash<int, QPair<int, int>> m_failedRows;

    QByteArray m_text;
    TreeHandle m_tree; // the tree of m_text; null when it could not be built
    AstErrorScore m_score;
    AstRepairCandidates m_candidates;

    AstErrorScore m_best;
    AstRepairCandidates m_bestCandidates;
    QByteArray m_bestText;
    TreeHandle m_bestTree;
    bool m_bestShed = false;        // m_bestTree is built again when adopted
    bool m_bestCleanOnly = false;   // m_bestText's trial stopped at its first error
    bool m_bestFromScratch = false; // m_bestText's tree shares nothing with m_tree
    bool m_lastFromScratch = false; // the last parse shared nothing with m_tree
    int m_bestDeclarations = -1;    // counted when first needed
    QList<int> m_passRows;
    bool m_hasFix = false;

    bool m_outOfBudget = false;
    int m_attempts = 0;
    int m_closerTrials = 0;
    int m_suspiciousHanded = 0;
    int m_parses = 0;
};

} // namespace

int astRepairParseBudget(qint64 size)
{
    if (size < 48546)
        return 80;
    if (size < 436907)
        return int(3932160 / size);
    return 8;
}

AstRepairResult repairSourceForAst(const QByteArray& bytes, const TSLanguage* grammar, bool python,
                                   int* parsesUsed, RepairPace pace)
{
    if (parsesUsed)
        *parsesUsed = 0;
    const AstRepairResult unchanged{bytes, {}, false};
    if (!grammar)
        return unchanged;
    TSParser* parser = ts_parser_new();
    if (!parser)
        return unchanged;
    if (!ts_parser_set_language(parser, grammar)) {
        ts_parser_delete(parser);
        return unchanged;
    }
    const ParseBudgetScope budgetScope;
    RowBlankingRepair repair(bytes, parser, python, pace);
    const AstRepairResult result = repair.run();
    ts_parser_delete(parser);
    if (parsesUsed)
        *parsesUsed = repair.parses();
    return result;
}

QList<int> indentedBlockRows(const QByteArray& bytes, const std::vector<int>& lineOffsets, int row)
{
    QList<int> rows{row};
    const int rowCount = int(lineOffsets.size());
    if (row < 0 || row >= rowCount)
        return rows;
    const char* data = bytes.constData();
    const QPair<int, int> span = rowSpan(lineOffsets, bytes.size(), row);
    if (isBlankSpan(data + span.first, data + span.second))
        return rows;
    const int width = indentationWidth(data + span.first, data + span.second);
    for (int next = row + 1; next < rowCount; ++next) {
        const QPair<int, int> nextSpan = rowSpan(lineOffsets, bytes.size(), next);
        const char* begin = data + nextSpan.first;
        const char* end = data + nextSpan.second;
        if (!isBlankSpan(begin, end) && indentationWidth(begin, end) <= width)
            break;
        rows.append(next);
    }
    while (rows.size() > 1) {
        const QPair<int, int> last = rowSpan(lineOffsets, bytes.size(), rows.last());
        if (!isBlankSpan(data + last.first, data + last.second))
            break;
        rows.removeLast();
    }
    return rows;
}
