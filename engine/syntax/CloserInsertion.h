#pragma once

#include <QByteArray>
#include <QList>

#include <tree_sitter/api.h>

#include <vector>

// A place where a bracket opened on an earlier row may never have been closed.
struct AstInsertion {
    int row = -1;       // 0-based row in front of whose first non-blank byte the closer goes
    int offset = -1;    // byte offset where the closer starts; -1 when it cannot be written
    QByteArray closer;  // closing brackets, innermost first, ";" after a final ")" or "]"
    int openerRow = -1; // 0-based row whose open brackets the closer closes
};

// Rows indented no deeper than an earlier row whose brackets are still open,
// in row order, at most 16.
QList<AstInsertion> closerInsertionCandidates(const QByteArray& bytes,
                                              const std::vector<int>& lineOffsets);

// Copies of `bytes` with the insertion's closer written over indentation spaces:
// the closer alone, then the closer followed by ";" (unless it already ends
// with one). Each keeps the byte length and line breaks of `bytes`.
QList<QByteArray> closerWriteVariants(const QByteArray& bytes, const AstInsertion& insertion);

// Parses `bytes` with the caller's parser and counts declarations that start on
// a later row at a column no deeper than the declaration enclosing them. `ok`
// is true when the tree has no syntax error; no tree gives INT_MAX with ok false.
int misnestedDeclarations(TSParser* parser, const QByteArray& bytes, bool& ok);
// The same count on a tree already built; `ok` as there. A null tree counts
// as a parse that failed.
int misnestedDeclarationsOf(const TSTree* tree, bool& ok);

// The misnesting count of one subtree; an enclosing column below 0 means none.
int countMisnestedDeclarations(TSNode node, const std::vector<bool>& table, int enclosingColumn,
                               int enclosingRow);
