#pragma once

#include "syntax/AstNodes.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <tree_sitter/api.h>

#include <cstdint>
#include <vector>

// How broken one parse is, and how much structure it still holds.
struct AstErrorScore {
    int errors = 0;        // ERROR nodes plus MISSING nodes
    qint64 errorBytes = 0; // byte length of each ERROR node (at least 1) plus 1 per MISSING node
    int declarations = 0;  // named nodes whose grammar symbol is a declaration
};

// Where the damage of one parse lies; rows are 0-based, in walk order, duplicates kept.
struct AstRepairCandidates {
    QList<int> candidateRows;
    QList<int> errorStartRows;
    QList<QPair<int, int>> errorRanges; // (start row, end row) of each ERROR node
};

// Parses `bytes` once with the caller's parser (already set to a grammar) and
// scores the tree. An unparsable array scores {1, size, 0}. When `candidates` is
// given it receives this parse's lists (left untouched when nothing was parsed).
AstErrorScore scoreAstSource(TSParser* parser, const QByteArray& bytes,
                             AstRepairCandidates* candidates = nullptr);

// The score and candidate lists of a tree already built. Without
// `withDeclarations` the walk skips every error-free subtree and
// `declarations` stays 0.
AstErrorScore scoreAstTree(const TSTree* tree, AstRepairCandidates* candidates = nullptr,
                           bool withDeclarations = true);

// Declaration nodes of the whole tree.
int treeDeclarationCount(const TSTree* tree);

// Declaration nodes of trees that share subtrees, as a repair's trial trees
// share most of the text they were made from: what one tree's count walked
// is looked up by the next. The same number as treeDeclarationCount.
class SharedDeclarationCount {
public:
    explicit SharedDeclarationCount(const TSLanguage* grammar);
    ~SharedDeclarationCount();
    SharedDeclarationCount(const SharedDeclarationCount&) = delete;
    SharedDeclarationCount& operator=(const SharedDeclarationCount&) = delete;

    // 0 for a null tree.
    int of(const TSTree* tree);
    // Drops the counts kept so far, and with them the subtrees they hold:
    // once the trees counted are gone, those would hold their memory.
    void forget();

private:
    std::vector<uint8_t> m_flags;
    struct CorvaltCountMemo* m_memo = nullptr;
};

// Adds the damage of one subtree to the score and the candidate lists.
void collectAstErrors(TSNode node, AstErrorScore& score, AstRepairCandidates& candidates);

// Declaration nodes in the subtree (nested ones included).
int countDeclarationNodes(TSNode node, const std::vector<bool>& table);

// Which grammar symbols count as declarations, built once per grammar and kept
// for the life of the process.
const std::vector<bool>& declarationSymbolTable(const TSLanguage* grammar);

// 0 followed by the offset after every line feed: one entry per row.
std::vector<int> lineStartOffsets(const QByteArray& bytes);

// Byte range [first, second) of a row: its line feed excluded, a carriage
// return kept; the last row runs to the end of the text.
QPair<int, int> rowSpan(const std::vector<int>& lineOffsets, int size, int row);

// Indentation width of the bytes from `begin`: a tab advances to the next
// multiple of 8, a space adds 1, a carriage return is passed over.
int indentationWidth(const char* begin, const char* end);

// True when the bytes hold only spaces, tabs and carriage returns.
bool isBlankSpan(const char* begin, const char* end);
