#pragma once

#include <QByteArray>
#include <QList>

#include <tree_sitter/api.h>

#include <vector>

// Damaged source made parsable for a second parse. `source` always has the
// input's byte length and line breaks.
struct AstRepairResult {
    QByteArray source;  // the repaired text; the input itself when nothing changed
    QList<int> lines;   // changed rows as 1-based lines, ascending
    bool clean = false; // the final text parses without ERROR or MISSING nodes
};

// How long a repair goes on once its passes still leave errors.
enum class RepairPace {
    // Until the attempt budget, the work limit or three stalled passes in a
    // row end it.
    Unbounded,
    // Also stops once, at the pace of its last pass, the rows it may still
    // change could not remove the errors left: passes that each take one of
    // many scattered errors away cost a parse per row tried and end damaged
    // all the same.
    StopWhenHopeless,
};

// Parses a repair may spend on trials for an input of `size` bytes.
int astRepairParseBudget(qint64 size);

// Blanks damaged rows (with the indented block under them when `python` is set)
// and writes missing closers over indentation, within the parse budget. Inputs
// with 26 or more errors, or without a usable grammar, come back unchanged.
// `parsesUsed`, when given, receives the number of parses made.
AstRepairResult repairSourceForAst(const QByteArray& bytes, const TSLanguage* grammar, bool python,
                                   int* parsesUsed = nullptr,
                                   RepairPace pace = RepairPace::Unbounded);

// The row followed by the rows of the indented block below it, without
// trailing blank rows.
QList<int> indentedBlockRows(const QByteArray& bytes, const std::vector<int>& lineOffsets, int row);
