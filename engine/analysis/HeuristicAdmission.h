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

// The admitted symbols (the top-level entries of `symbols` from `admittedFrom`
// on) keep only the calls whose callee exists in `symbols`, and that callee
// gains a `calledBy` entry. Among namesakes (same kind, name and line, as
// declarations sharing a line are) the callee is the one whose declaration
// text the call entry repeats, else the first; no namesake shares another's
// entries.
QVariantList linkAdmittedHeuristicCalls(QVariantList symbols, int admittedFrom);
