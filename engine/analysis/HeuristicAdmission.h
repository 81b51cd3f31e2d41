#pragma once

#include <QSet>
#include <QVariantList>
#include <QVariantMap>

// Completing a repaired syntax-tree analysis with the fallback parser's
// declarations on the lines the repair changed.

// Heuristic top-level symbols on a damaged line are returned (with an empty
// `calledBy`), except one whose declaration the tree lists just below the
// damaged lines that head it (`static MACRO int` above `f(int x)`: the tree
// starts f where its header's damage ends); heuristic members on a damaged line join the syntax-tree owner
// named like their heuristic owner, unless it has a member of that name.
// `updatedOwners` receives the owners as left by that step.
QVariantList heuristicSymbolsOnLines(const QVariantList& heuristicSymbols,
                                     const QSet<int>& damagedLines, QVariantList owners,
                                     QVariantList& updatedOwners);

// The admitted symbols keep only the calls whose callee exists in `symbols`
// (same kind, name and line), and every such callee gains a `calledBy` entry.
QVariantList linkAdmittedHeuristicCalls(QVariantList symbols, const QVariantList& admitted);
