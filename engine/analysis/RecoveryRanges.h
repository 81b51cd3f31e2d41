#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Supplementing a damaged syntax-tree analysis from a heuristic one, confined
// to the lines no syntax-tree symbol covers. A line range is a map
// {startLine, endLine}, 1-based, both ends included.

// Limits the heuristic result to the uncovered lines, finishes both sides,
// merges them (syntax tree first) with `notice`, and marks the result
// "recovered" with confidence "medium".
QVariantMap supplementUncoveredRanges(QVariantMap astResult, QVariantMap heuristic,
                                      const QString& notice);

// The heuristic result without the symbols, dependencies and routes inside
// the lines the syntax-tree symbols own, and without quick links and related
// files; unchanged when the syntax tree owns no lines.
QVariantMap limitRecoveryAnalysisToRanges(QVariantMap heuristic, const QVariantMap& astResult);

// Whether limitRecoveryAnalysisToRanges keeps none of `heuristicSymbols`
// whatever relations linking them among themselves would give: every one,
// members included, starts on a line the syntax-tree symbols own and carries
// no relation yet. Such relations would only point inside those lines too.
bool limitingDropsEverySymbol(const QVariantList& heuristicSymbols, const QVariantMap& astResult);

// One range per symbol (members included, pre-order) with a valid span.
QVariantList collectSymbolOwnedRanges(const QVariantList& symbols);

QVariantMap makeLineRange(int startLine, int endLine);

// Sorted by start; overlapping or touching ranges merged.
QVariantList normalizeLineRanges(QVariantList ranges);

// The symbol's line plus the line feeds of its snippet (a line of 0 or less
// comes back unchanged).
int symbolEndLine(const QVariantMap& symbol);

// True when first..last (both 1 or more) meets any range.
bool lineSpanIntersectsRanges(int firstLine, int lastLine, const QVariantList& ranges);

// Heuristic symbols outside the ranges survive whole (members filtered);
// those inside survive only as carriers of members or relations outside them.
QVariantList filterRecoverySymbols(const QVariantList& symbols, const QVariantList& ranges);

// Dependencies and routes on a line outside every range.
QVariantList filterRecoveryFlatEntries(const QVariantList& entries, const QVariantList& ranges);

// Relations without a line or on a line outside every range.
QVariantList filterRecoveryRelations(const QVariantList& relations, const QVariantList& ranges);
