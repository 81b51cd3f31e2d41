/*
 * Turns function nodes into line spans, finds the span around a line by binary search, and merges
 * spans into a dependency entry's scope keys.
 */
#include "syntax/FunctionSpans.h"

#include <algorithm>

void FunctionSpans::add(TSNode function)
{
    // Tree-sitter counts rows from 0, spans count from 1.
    const int from = int(ts_node_start_point(function).row) + 1;
    const int to = int(ts_node_end_point(function).row) + 1;
    // Only a body that runs over lines of its own can hold an import alone.
    if (to - from >= 2)
        m_spans.append(LineSpan{from, to});
}

LineSpan FunctionSpans::around(int line) const
{
    // With spans in order and disjoint, only the last one starting at or before `line` can hold
    // it.
    const auto after =
        std::upper_bound(m_spans.cbegin(), m_spans.cend(), line,
                         [](int wanted, const LineSpan& span) { return wanted < span.from; });
    if (after == m_spans.cbegin())
        return {};
    const LineSpan& span = *(after - 1);
    if (line > span.from && line < span.to)
        return span;
    return {};
}

void noteDependencyScope(QVariantMap& entry, const LineSpan& span, bool first)
{
    static const QString kFrom = QStringLiteral("scopeFrom");
    static const QString kTo = QStringLiteral("scopeTo");
    // A later import finding no span means an earlier one stood at module level, which stays
    // final.
    if (!first && !entry.contains(kFrom))
        return;
    if (span.isModule()) {
        entry.remove(kFrom);
        entry.remove(kTo);
        return;
    }
    int from = span.from;
    int to = span.to;
    // Spans 10 to 14 and 30 to 40 merge into 10 to 40.
    if (!first) {
        from = qMin(from, entry.value(kFrom).toInt());
        to = qMax(to, entry.value(kTo).toInt());
    }
    entry.insert(kFrom, from);
    entry.insert(kTo, to);
}
