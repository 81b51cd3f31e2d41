/*
 * Confines a heuristic analysis to the lines that no syntax-tree symbol owns, then merges it into
 * the syntax-tree analysis. The symbols' lines and snippets give the owned spans, a RangeIndex
 * answers whether a line or span meets them, and the filters drop or thin out heuristic records
 * accordingly. What is left is stamped, merged and stamped again, in that order. The public
 * filters run the same code on ranges given as maps, and hand their input back when there are no
 * ranges.
 */
#include "analysis/RecoveryRanges.h"

#include "analysis/Provenance.h"
#include "analysis/RecoveryMerge.h"
#include "analysis/SymbolMerge.h"
#include "analysis/SymbolTreeWalk.h"

#include <algorithm>
#include <vector>

namespace {

const QString kStartLine = QStringLiteral("startLine");
const QString kEndLine = QStringLiteral("endLine");
const QString kLine = QStringLiteral("line");
const QString kMembers = QStringLiteral("members");
const QString kCalls = QStringLiteral("calls");
const QString kCalledBy = QStringLiteral("calledBy");

// Entries whose line passes `keep(line)`, in order.
template <typename Keep>
QVariantList entriesWithLines(const QVariantList& entries, Keep keep)
{
    QVariantList kept;
    for (const QVariant& entry : entries) {
        if (keep(entry.toMap().value(kLine).toInt()))
            kept.append(entry);
    }
    return kept;
}

struct LineSpan {
    int start = 0;
    int end = 0;
};

// Line ranges sorted and merged once, so that each test is a binary search
// instead of a scan of every range: a file of thousands of symbols owns
// thousands of ranges.
class RangeIndex {
public:
    explicit RangeIndex(const QVariantList& ranges)
    {
        m_spans.reserve(size_t(ranges.size()));
        for (const QVariant& item : ranges) {
            const QVariantMap range = item.toMap();
            const LineSpan span{range.value(kStartLine).toInt(), range.value(kEndLine).toInt()};
            // An inverted range does not mean a set of lines; keep the plain
            // scan for it so that the answers stay those of the scan.
            if (span.end < span.start)
                m_ordered = false;
            m_spans.push_back(span);
        }
        if (m_ordered)
            normalize();
    }

    // Expects spans whose end is not before their start, as symbolOwnedSpans delivers them, and
    // therefore merges without the check for inverted ranges.
    explicit RangeIndex(std::vector<LineSpan> spans) : m_spans(std::move(spans)) { normalize(); }

    bool isEmpty() const { return m_spans.empty(); }

    // Whether first..last (first <= last) meets a range.
    bool intersects(int firstLine, int lastLine) const
    {
        // A line of 0 or less stands for no known place, so it meets nothing.
        if (firstLine <= 0 || lastLine <= 0)
            return false;
        // A range stored as 10..5 meets 3..12 but not 7..7 under this test. Sorting and merging
        // could swallow such a range or change its neighbours.
        if (!m_ordered) {
            for (const LineSpan& span : m_spans) {
                if (firstLine <= span.end && lastLine >= span.start)
                    return true;
            }
            return false;
        }
        // Merged spans are disjoint, so their ends ascend with their starts.
        const auto it =
            std::lower_bound(m_spans.begin(), m_spans.end(), firstLine,
                             [](const LineSpan& span, int line) { return span.end < line; });
        // The search finds the first span that ends at or after firstLine. With spans 3..5 and
        // 10..12, a query of 6..9 lands on 10..12 and fails because 9 < 10, while 6..10 meets it.
        return it != m_spans.end() && lastLine >= it->start;
    }

private:
    // Sorted by start; ranges that overlap or touch become one, which keeps
    // the same set of lines.
    void normalize()
    {
        std::sort(m_spans.begin(), m_spans.end(), [](const LineSpan& a, const LineSpan& b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        std::vector<LineSpan> merged;
        for (const LineSpan& span : m_spans) {
            if (!merged.empty() && merged.back().end + 1 >= span.start)
                merged.back().end = std::max(merged.back().end, span.end);
            else
                merged.push_back(span);
        }
        m_spans.swap(merged);
    }

    std::vector<LineSpan> m_spans;
    bool m_ordered = true;
};

// The spans of collectSymbolOwnedRanges, without building a map for each.
std::vector<LineSpan> symbolOwnedSpans(const QVariantList& symbols)
{
    std::vector<LineSpan> spans;
    forEachSymbolPreOrder(symbols, [&spans](const QVariantMap& symbol) {
        const int line = symbol.value(kLine).toInt();
        const int end = symbolEndLine(symbol);
        // A symbol without a valid line owns nothing, so it cannot block any heuristic record.
        if (line >= 1 && end >= line)
            spans.push_back({line, end});
    });
    return spans;
}

// An entry without a line is dropped, since it cannot be shown to lie outside the ranges;
// relations are treated the other way round.
QVariantList filterFlatEntriesOutside(const QVariantList& entries, const RangeIndex& ranges)
{
    return entriesWithLines(
        entries, [&ranges](int line) { return line >= 1 && !ranges.intersects(line, line); });
}

QVariantList filterRelationsOutside(const QVariantList& relations, const RangeIndex& ranges)
{
    return entriesWithLines(
        relations, [&ranges](int line) { return line <= 0 || !ranges.intersects(line, line); });
}

QVariantList filterSymbolsOutside(const QVariantList& symbols, const RangeIndex& ranges)
{
    // Members are filtered first, so an owner emptied by the filter can go too.
    return filterSymbolTree(symbols, [&ranges](QVariantMap& symbol, int) {
        const bool inside = ranges.intersects(symbol.value(kLine).toInt(), symbolEndLine(symbol));
        const QVariantList calls = filterRelationsOutside(symbol.value(kCalls).toList(), ranges);
        const QVariantList calledBy =
            filterRelationsOutside(symbol.value(kCalledBy).toList(), ranges);
        if (inside && symbol.value(kMembers).toList().isEmpty() && calls.isEmpty()
            && calledBy.isEmpty())
            return false;
        // Only a symbol kept as a carrier has its relations cut down; one fully outside keeps them
        // all, even those on owned lines.
        if (inside) {
            symbol.insert(kCalls, calls);
            symbol.insert(kCalledBy, calledBy);
        }
        return true;
    });
}

} // namespace

QVariantMap supplementUncoveredRanges(QVariantMap astResult, QVariantMap heuristic,
                                      const QString& notice)
{
    // Each stage hands its result on, so that the next one finds the symbols
    // unshared and stamps or rewrites them without copying them first.
    QVariantMap limited = limitRecoveryAnalysisToRanges(std::move(heuristic), astResult);
    // Limiting reads astResult, so it has to be done before this move. Each side is finished under
    // its own mode before the merge; since stamps go only where none exists, the final "recovered"
    // pass leaves these in place. The empty confidence is derived from the mode and the error
    // flag.
    QVariantMap base = finishAnalysis(std::move(astResult), QStringLiteral("ast"), QString());
    QVariantMap extra = finishAnalysis(std::move(limited), QStringLiteral("heuristic"), QString());
    QVariantMap merged = mergeRecoveredAnalysis(std::move(base), std::move(extra), notice);
    return annotateAnalysisWithProvenance(std::move(merged), QStringLiteral("recovered"),
                                          QStringLiteral("medium"));
}

QVariantMap limitRecoveryAnalysisToRanges(QVariantMap heuristic, const QVariantMap& astResult)
{
    const RangeIndex ranges(symbolOwnedSpans(astResult.value(QStringLiteral("symbols")).toList()));
    if (ranges.isEmpty())
        return heuristic;
    const QString symbolsKey = QStringLiteral("symbols");
    heuristic.insert(symbolsKey,
                     filterSymbolsOutside(heuristic.value(symbolsKey).toList(), ranges));
    for (const QString& key : {QStringLiteral("dependencies"), QStringLiteral("routes")})
        heuristic.insert(key, filterFlatEntriesOutside(heuristic.value(key).toList(), ranges));
    // With these two lists emptied, the merge can only keep the syntax-tree side's quick links and
    // related files.
    heuristic.insert(QStringLiteral("quickLinks"), QVariantList());
    heuristic.insert(QStringLiteral("relatedFiles"), QVariantList());
    return heuristic;
}

bool limitingDropsEverySymbol(const QVariantList& heuristicSymbols, const QVariantMap& astResult)
{
    if (heuristicSymbols.isEmpty())
        return true;
    const RangeIndex ranges(symbolOwnedSpans(astResult.value(QStringLiteral("symbols")).toList()));
    if (ranges.isEmpty())
        return false;
    // Starts true and can only turn false; after that the remaining visits return at once.
    bool dropped = true;
    forEachHeldSymbolPreOrder(heuristicSymbols, [&](const QVariantMap& symbol) {
        if (!dropped)
            return;
        const int line = symbol.value(kLine).toInt();
        // Testing the start line alone is the stricter choice: a symbol that starts on an owned
        // line is always inside for the filter too. One that starts before an owned span and runs
        // into it yields false here, even if the filter would drop it.
        dropped = ranges.intersects(line, line) && symbol.value(kCalls).toList().isEmpty()
                  && symbol.value(kCalledBy).toList().isEmpty();
    });
    return dropped;
}

QVariantList collectSymbolOwnedRanges(const QVariantList& symbols)
{
    QVariantList ranges;
    for (const LineSpan& span : symbolOwnedSpans(symbols))
        ranges.append(makeLineRange(span.start, span.end));
    return ranges;
}

QVariantMap makeLineRange(int startLine, int endLine)
{
    return QVariantMap{{kStartLine, startLine}, {kEndLine, endLine}};
}

QVariantList normalizeLineRanges(QVariantList ranges)
{
    if (ranges.isEmpty())
        return ranges;
    // Each range is read once; the sort moves positions, not maps.
    struct Entry {
        LineSpan span;
        // Index into the unsorted `ranges`, which must therefore stay unchanged until the last
        // flush.
        int position;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(ranges.size()));
    for (int i = 0; i < ranges.size(); ++i) {
        const QVariantMap range = ranges.at(i).toMap();
        entries.push_back({{range.value(kStartLine).toInt(), range.value(kEndLine).toInt()}, i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.end < b.span.end;
    });
    QVariantList output;
    // Writes a merged group as the map of its first range, so any other keys in that map survive
    // while those of the absorbed ranges are lost. The end is rewritten only if the group grew.
    const auto flush = [&](const Entry& entry, int end) {
        QVariantMap range = ranges.at(entry.position).toMap();
        if (end != entry.span.end)
            range.insert(kEndLine, end);
        output.append(range);
    };
    Entry current = entries.front();
    int currentEnd = current.span.end;
    for (size_t i = 1; i < entries.size(); ++i) {
        const Entry& next = entries[i];
        // A new group starts only when at least one free line lies between. 5..9, 1..3 and 4..4
        // sort to 1..3, 4..4, 5..9 and end as a single 1..9.
        if (currentEnd + 1 < next.span.start) {
            flush(current, currentEnd);
            current = next;
            currentEnd = next.span.end;
        } else {
            currentEnd = std::max(currentEnd, next.span.end);
        }
    }
    // The loop flushes a group only when the next one begins, so the last is still pending here.
    flush(current, currentEnd);
    return output;
}

int symbolEndLine(const QVariantMap& symbol)
{
    const int line = symbol.value(kLine).toInt();
    if (line <= 0)
        return line;
    return line + symbol.value(QStringLiteral("snippet")).toString().count(QLatin1Char('\n'));
}

bool lineSpanIntersectsRanges(int firstLine, int lastLine, const QVariantList& ranges)
{
    if (firstLine <= 0 || lastLine <= 0)
        return false;
    // A plain scan gives the same answers as RangeIndex and needs no sorting, which suits a single
    // query.
    for (const QVariant& item : ranges) {
        const QVariantMap range = item.toMap();
        if (firstLine <= range.value(kEndLine).toInt()
            && lastLine >= range.value(kStartLine).toInt())
            return true;
    }
    return false;
}

QVariantList filterRecoverySymbols(const QVariantList& symbols, const QVariantList& ranges)
{
    if (ranges.isEmpty())
        return symbols;
    return filterSymbolsOutside(symbols, RangeIndex(ranges));
}

QVariantList filterRecoveryFlatEntries(const QVariantList& entries, const QVariantList& ranges)
{
    // More than a shortcut: without it, entries lacking a line would be dropped even though there
    // is no range to avoid.
    if (ranges.isEmpty())
        return entries;
    return filterFlatEntriesOutside(entries, RangeIndex(ranges));
}

QVariantList filterRecoveryRelations(const QVariantList& relations, const QVariantList& ranges)
{
    if (ranges.isEmpty())
        return relations;
    return filterRelationsOutside(relations, RangeIndex(ranges));
}
