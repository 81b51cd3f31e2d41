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

} // namespace

QVariantMap supplementUncoveredRanges(const QVariantMap& astResult, const QVariantMap& heuristic,
                                      const QString& notice)
{
    const QVariantMap limited = limitRecoveryAnalysisToRanges(heuristic, astResult);
    const QVariantMap base = finishAnalysis(astResult, QStringLiteral("ast"), QString());
    const QVariantMap extra = finishAnalysis(limited, QStringLiteral("heuristic"), QString());
    const QVariantMap merged = mergeRecoveredAnalysis(base, extra, notice);
    return annotateAnalysisWithProvenance(merged, QStringLiteral("recovered"),
                                          QStringLiteral("medium"));
}

QVariantMap limitRecoveryAnalysisToRanges(QVariantMap heuristic, const QVariantMap& astResult)
{
    const QVariantList ranges = normalizeLineRanges(
        collectSymbolOwnedRanges(astResult.value(QStringLiteral("symbols")).toList()));
    if (ranges.isEmpty())
        return heuristic;
    const QString symbolsKey = QStringLiteral("symbols");
    heuristic.insert(symbolsKey,
                     filterRecoverySymbols(heuristic.value(symbolsKey).toList(), ranges));
    for (const QString& key : {QStringLiteral("dependencies"), QStringLiteral("routes")})
        heuristic.insert(key, filterRecoveryFlatEntries(heuristic.value(key).toList(), ranges));
    heuristic.insert(QStringLiteral("quickLinks"), QVariantList());
    heuristic.insert(QStringLiteral("relatedFiles"), QVariantList());
    return heuristic;
}

QVariantList collectSymbolOwnedRanges(const QVariantList& symbols)
{
    QVariantList ranges;
    forEachSymbolPreOrder(symbols, [&ranges](const QVariantMap& symbol) {
        const int line = symbol.value(kLine).toInt();
        const int end = symbolEndLine(symbol);
        if (line >= 1 && end >= line)
            ranges.append(makeLineRange(line, end));
    });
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
    std::sort(ranges.begin(), ranges.end(), [](const QVariant& a, const QVariant& b) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        const int leftStart = left.value(kStartLine).toInt();
        const int rightStart = right.value(kStartLine).toInt();
        if (leftStart != rightStart)
            return leftStart < rightStart;
        return left.value(kEndLine).toInt() < right.value(kEndLine).toInt();
    });
    QVariantList output;
    QVariantMap current = ranges.first().toMap();
    for (int i = 1; i < ranges.size(); ++i) {
        const QVariantMap next = ranges.at(i).toMap();
        const int currentEnd = current.value(kEndLine).toInt();
        if (currentEnd + 1 < next.value(kStartLine).toInt()) {
            output.append(current);
            current = next;
        } else {
            current.insert(kEndLine, std::max(currentEnd, next.value(kEndLine).toInt()));
        }
    }
    output.append(current);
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
    // Members are filtered first, so an owner emptied by the filter can go too.
    return filterSymbolTree(symbols, [&ranges](QVariantMap& symbol, int) {
        const bool inside =
            lineSpanIntersectsRanges(symbol.value(kLine).toInt(), symbolEndLine(symbol), ranges);
        const QVariantList calls = filterRecoveryRelations(symbol.value(kCalls).toList(), ranges);
        const QVariantList calledBy =
            filterRecoveryRelations(symbol.value(kCalledBy).toList(), ranges);
        if (inside && symbol.value(kMembers).toList().isEmpty() && calls.isEmpty()
            && calledBy.isEmpty())
            return false;
        if (inside) {
            symbol.insert(kCalls, calls);
            symbol.insert(kCalledBy, calledBy);
        }
        return true;
    });
}

QVariantList filterRecoveryFlatEntries(const QVariantList& entries, const QVariantList& ranges)
{
    if (ranges.isEmpty())
        return entries;
    return entriesWithLines(entries, [&ranges](int line) {
        return line >= 1 && !lineSpanIntersectsRanges(line, line, ranges);
    });
}

QVariantList filterRecoveryRelations(const QVariantList& relations, const QVariantList& ranges)
{
    if (ranges.isEmpty())
        return relations;
    return entriesWithLines(relations, [&ranges](int line) {
        return line <= 0 || !lineSpanIntersectsRanges(line, line, ranges);
    });
}
