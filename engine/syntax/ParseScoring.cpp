/*
 * Measures how damaged a tree-sitter parse is and supplies the row arithmetic used when text is
 * repaired. A source is parsed, its tree walked in pre-order to total the errors and collect the
 * rows they touch, and its declarations counted through a table of flags per grammar. That count
 * has two routes, a plain walk and a memoised one for trees sharing subtrees, and both must keep
 * to the same rule. The tables live in a process-wide cache behind a mutex. The row helpers work
 * on offsets from lineStartOffsets, which must match the line breaks of the text they are used
 * with.
 */
#include "syntax/ParseScoring.h"

#include "syntax/AstFrame.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <unordered_map>

// From the tree-sitter core unit (cmake/TreeSitterCore.c).
extern "C" {
CorvaltCountMemo* corvalt_count_memo_new(void);
void corvalt_count_memo_delete(CorvaltCountMemo* memo);
// Counts strictly below `node`, so the caller adds the node itself; `flags` holds one byte per
// grammar symbol.
uint32_t corvalt_ts_count_flagged_below(TSNode node, const uint8_t* flags, uint32_t flag_count,
                                        CorvaltCountMemo* memo);
}

namespace {

int startRow(TSNode node)
{
    return int(ts_node_start_point(node).row);
}

// A child of an ERROR node that is worth blanking on its own.
bool isCandidateChild(TSNode child)
{
    // A named child with children of its own parsed as a construct, so it is left out unless it is
    // an error itself.
    return ts_node_is_error(child) || ts_node_is_missing(child) || !ts_node_is_named(child)
           || ts_node_child_count(child) == 0;
}

bool isDeclarationSymbol(const std::vector<bool>& table, TSSymbol symbol)
{
    // The bounds check matters: the symbol of an ERROR node is the largest TSSymbol value, far
    // past the end of the table.
    return symbol < table.size() && table[symbol];
}

} // namespace

AstErrorScore scoreAstSource(TSParser* parser, const QByteArray& bytes,
                             AstRepairCandidates* candidates)
{
    TSTree* tree = parseWithBudget(parser, bytes);
    if (!tree)
        return AstErrorScore{1, qint64(bytes.size()), 0};
    const AstErrorScore score = scoreAstTree(tree, candidates);
    // The score and the lists hold plain numbers, no nodes, so they outlive the tree.
    ts_tree_delete(tree);
    return score;
}

AstErrorScore scoreAstTree(const TSTree* tree, AstRepairCandidates* candidates,
                           bool withDeclarations)
{
    AstErrorScore score;
    AstRepairCandidates found;
    const TSNode root = ts_tree_root_node(tree);
    collectAstErrors(root, score, found);
    if (withDeclarations)
        score.declarations = treeDeclarationCount(tree);
    // Replaces whatever the caller's lists held, whereas collectAstErrors appends to the lists it
    // is given.
    if (candidates)
        *candidates = found;
    return score;
}

void collectAstErrors(TSNode node, AstErrorScore& score, AstRepairCandidates& candidates)
{
    walkTreePreorder(node, [&](TSNode current, int) {
        // The flag is set on each ancestor of an ERROR or MISSING node too, so a clear one rules
        // out the whole subtree.
        if (!ts_node_has_error(current))
            return false;
        if (ts_node_is_missing(current)) {
            const int row = startRow(current);
            ++score.errors;
            ++score.errorBytes;
            candidates.candidateRows.append(row);
            // The token may have been lost at the end of the row above, so that row is offered as
            // well: a node missing on row 5 adds 5, then 4.
            if (row > 0)
                candidates.candidateRows.append(row - 1);
            return false;
        }
        if (ts_node_is_error(current)) {
            const uint32_t start = ts_node_start_byte(current);
            const uint32_t end = ts_node_end_byte(current);
            ++score.errors;
            // Nested errors count again: an ERROR over bytes 10 to 30 holding one over 12 to 15
            // scores 2 errors and 23 bytes. An empty range still weighs 1, so no error is free.
            score.errorBytes += end > start ? qint64(end - start) : 1;
            const int row = startRow(current);
            candidates.errorStartRows.append(row);
            candidates.errorRanges.append(qMakePair(row, int(ts_node_end_point(current).row)));
            // A cursor steps to each child in constant time; indexing with
            // ts_node_child rescans from the first child, which made wide
            // error nodes quadratic.
            TSTreeCursor cursor = ts_tree_cursor_new(current);
            if (ts_tree_cursor_goto_first_child(&cursor)) {
                do {
                    const TSNode child = ts_tree_cursor_current_node(&cursor);
                    if (isCandidateChild(child))
                        candidates.candidateRows.append(startRow(child));
                } while (ts_tree_cursor_goto_next_sibling(&cursor));
            }
            ts_tree_cursor_delete(&cursor);
        }
        return true;
    });
}

int treeDeclarationCount(const TSTree* tree)
{
    return countDeclarationNodes(ts_tree_root_node(tree),
                                 declarationSymbolTable(ts_tree_language(tree)));
}

SharedDeclarationCount::SharedDeclarationCount(const TSLanguage* grammar)
    : m_memo(corvalt_count_memo_new())
{
    const std::vector<bool>& table = declarationSymbolTable(grammar);
    // std::vector<bool> packs its bits and has no data(), so the flags are copied into bytes the C
    // function can read.
    m_flags.assign(table.cbegin(), table.cend());
}

SharedDeclarationCount::~SharedDeclarationCount()
{
    corvalt_count_memo_delete(m_memo);
}

void SharedDeclarationCount::forget()
{
    corvalt_count_memo_delete(m_memo);
    // A new memo takes over at once, so `of` and the destructor find a valid one afterwards.
    m_memo = corvalt_count_memo_new();
}

int SharedDeclarationCount::of(const TSTree* tree)
{
    if (!tree)
        return 0;
    const TSNode root = ts_tree_root_node(tree);
    // The walk counts the node it starts from when it is a named declaration
    // and always enters it.
    const TSSymbol symbol = ts_node_symbol(root);
    const int own = ts_node_is_named(root) && symbol < m_flags.size() && m_flags[symbol] ? 1 : 0;
    return own
           + int(corvalt_ts_count_flagged_below(root, m_flags.data(), uint32_t(m_flags.size()),
                                                m_memo));
}

int countDeclarationNodes(TSNode node, const std::vector<bool>& table)
{
    int count = 0;
    walkTreePreorder(node, [&](TSNode current, int depth) {
        const bool named = ts_node_is_named(current);
        // The named test is needed beside the table: a keyword token such as "class" has a
        // matching symbol name but is no declaration.
        if (named && isDeclarationSymbol(table, ts_node_symbol(current)))
            ++count;
        // Below the starting node only named children are counted and entered.
        return depth == 0 || named;
    });
    return count;
}

const std::vector<bool>& declarationSymbolTable(const TSLanguage* grammar)
{
    static QMutex mutex;
    // Node-based map: references to stored tables stay valid when others are added.
    static std::unordered_map<const TSLanguage*, std::vector<bool>> tables;

    // Held while a table is built, so two threads cannot build the same one. Callers read the
    // returned reference without the lock, which works because a stored table is not changed
    // again.
    QMutexLocker locker(&mutex);
    auto found = tables.find(grammar);
    if (found != tables.end())
        return found->second;

    static const char* const markers[] = {"declaration", "definition", "_item",
                                          "method",      "function",   "class"};
    // A null grammar gets an empty table, under which nothing counts as a declaration.
    const uint32_t symbolCount = grammar ? ts_language_symbol_count(grammar) : 0;
    std::vector<bool> table(symbolCount, false);
    for (uint32_t symbol = 0; symbol < symbolCount; ++symbol) {
        const char* name = ts_language_symbol_name(grammar, TSSymbol(symbol));
        if (!name)
            continue;
        // Matching by substring is broad: "function_definition" is flagged, but so is
        // "method_invocation". The count therefore serves to compare trees of one grammar.
        for (const char* marker : markers) {
            if (std::strstr(name, marker)) {
                table[symbol] = true;
                break;
            }
        }
    }
    return tables.emplace(grammar, std::move(table)).first->second;
}

std::vector<int> lineStartOffsets(const QByteArray& bytes)
{
    // "a\nb\n" gives 0, 2, 4: a final line feed opens one more, empty row.
    std::vector<int> offsets{0};
    const char* data = bytes.constData();
    const char* const end = data + bytes.size();
    // Line feeds found a run of bytes at a time.
    for (const char* at = data; at < end;) {
        const void* found = std::memchr(at, '\n', size_t(end - at));
        if (!found)
            break;
        at = static_cast<const char*>(found) + 1;
        offsets.push_back(int(at - data));
    }
    return offsets;
}

QPair<int, int> rowSpan(const std::vector<int>& lineOffsets, int size, int row)
{
    const int start = lineOffsets[size_t(row)];
    // With offsets 0, 2, 4 and size 4, row 0 is [0, 1) and the last row is the empty [4, 4). `row`
    // must be an index into `lineOffsets`.
    const int end = size_t(row) + 1 < lineOffsets.size() ? lineOffsets[size_t(row) + 1] - 1 : size;
    return qMakePair(start, end);
}

int indentationWidth(const char* begin, const char* end)
{
    int width = 0;
    for (const char* p = begin; p < end; ++p) {
        // From width 3 a tab leads to 8, and from 8 to 16.
        if (*p == '\t')
            width = (width / 8) * 8 + 8;
        else if (*p == ' ')
            ++width;
        else if (*p != '\r')
            break;
    }
    return width;
}

bool isBlankSpan(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        // A line feed counts as content here, so spans should end before it, as those of rowSpan
        // do. An empty span is blank.
        if (*p != ' ' && *p != '\t' && *p != '\r')
            return false;
    }
    return true;
}
