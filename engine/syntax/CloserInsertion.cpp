/*
 * Finds rows where a bracket left open earlier seems to need its closer, judging by indentation
 * alone, and builds same-length copies of the source with that closer written in. The row scan
 * keeps a stack of rows with open brackets; a row indented no deeper than the top entry pops it
 * and becomes a candidate. A candidate with a usable offset can then be turned into texts to
 * parse. The misnesting counters measure a parse tree by how many declarations sit inside another
 * without being indented beneath it.
 */
#include "syntax/CloserInsertion.h"

#include "syntax/AstFrame.h"
#include "syntax/ParseScoring.h"

#include <array>
#include <climits>

namespace {

constexpr int kMaxInsertions = 16;

// A row that left brackets open.
struct Open {
    int row;
    int indent;
    // Unmatched openers, outermost first; the entry leaves the stack once this is empty.
    QByteArray openers;
};

// Walks the openers backwards so the innermost closes first: "({" gives "});", while "{(" gives
// ")}" with no semicolon.
QByteArray closerFor(const QByteArray& openers)
{
    QByteArray closer;
    for (int i = openers.size() - 1; i >= 0; --i) {
        const char opener = openers.at(i);
        closer.append(opener == '(' ? ')' : opener == '[' ? ']' : '}');
    }
    if (closer.endsWith(')') || closer.endsWith(']'))
        closer.append(';');
    return closer;
}

// Tracks the brackets of one row from its first non-blank byte, ignoring
// quoted text and comments; closers without a local opener close the stack.
void scanRowBrackets(const char* p, const char* end, QByteArray& localOpeners, QList<Open>& stack)
{
    // The bytes the scan acts on outside quoted text; most bytes are none of them.
    static const auto acted = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'"', '\'', '`', '(', '[', '{', ')', ']', '}', '/'})
            table[c] = true;
        return table;
    }();
    char quote = 0;
    for (; p < end; ++p) {
        const char c = *p;
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        if (!quote && !acted[static_cast<unsigned char>(c)])
            continue;
        if (quote) {
            // Steps over the escaped byte, so \" does not end the literal.
            if (c == '\\')
                ++p;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            localOpeners.append(c);
        } else if (c == ')' || c == ']' || c == '}') {
            // Closers are matched by count, not by kind. The row's own openers go first, so in "}
            // else {" the first brace closes an earlier row and the last one stays open for this
            // row.
            if (!localOpeners.isEmpty()) {
                localOpeners.chop(1);
            } else if (!stack.isEmpty()) {
                stack.last().openers.chop(1);
                if (stack.last().openers.isEmpty())
                    stack.removeLast();
            }
        } else if (c == '/' && p + 1 < end && (p[1] == '*' || p[1] == '/')) {
            return;
        }
    }
}

} // namespace

QList<AstInsertion> closerInsertionCandidates(const QByteArray& bytes,
                                              const std::vector<int>& lineOffsets)
{
    QList<AstInsertion> insertions;
    QList<Open> stack;
    const char* data = bytes.constData();
    const int rowCount = int(lineOffsets.size());
    for (int row = 0; row < rowCount && insertions.size() < kMaxInsertions; ++row) {
        const QPair<int, int> span = rowSpan(lineOffsets, bytes.size(), row);
        const char* begin = data + span.first;
        const char* end = data + span.second;
        if (begin >= end || isBlankSpan(begin, end))
            continue;
        const int width = indentationWidth(begin, end);
        const char* first = begin;
        while (first < end && (*first == ' ' || *first == '\t'))
            ++first;
        // Such rows neither open, close nor become candidates, so a directive at column 0 does not
        // look like the end of a block.
        if (*first == '#')
            continue;
        const bool startsWithCloser = *first == ')' || *first == ']' || *first == '}';
        // Equal indentation counts too: after "foo({" at indent 4, a row "bar();" at indent 4
        // yields the closer "});". Only the top entry is popped per row, so outer entries wait for
        // later rows.
        if (!startsWithCloser && !stack.isEmpty() && width <= stack.last().indent
            && stack.last().row < row) {
            const Open top = stack.takeLast();
            AstInsertion insertion;
            insertion.row = row;
            insertion.closer = closerFor(top.openers);
            insertion.openerRow = top.row;
            const int firstOffset = int(first - data);
            const QByteArray indentation = bytes.mid(span.first, firstOffset - span.first);
            // The closer must end right before the first non-blank byte: with 8 spaces, "});"
            // starts at column 5. A candidate whose indentation is too short or holds a tab is
            // still returned, but with -1.
            insertion.offset =
                indentation.size() < insertion.closer.size() || indentation.contains('\t')
                    ? -1
                    : firstOffset - insertion.closer.size();
            insertions.append(insertion);
        }
        QByteArray localOpeners;
        // Runs after the indentation test, so this row's brackets act on the stack as the test
        // left it.
        scanRowBrackets(first, end, localOpeners, stack);
        if (!localOpeners.isEmpty())
            stack.append(Open{row, width, localOpeners});
    }
    return insertions;
}

QList<QByteArray> closerWriteVariants(const QByteArray& bytes, const AstInsertion& insertion)
{
    QList<QByteArray> variants;
    if (insertion.offset < 0)
        return variants;
    QList<QByteArray> writes{insertion.closer};
    if (!insertion.closer.endsWith(';'))
        writes.append(insertion.closer + ';');
    // Both writes end at the same byte, so the one with the added ";" starts one byte earlier and
    // needs one more space.
    const int endPosition = insertion.offset + insertion.closer.size();
    const int lastLineFeed = bytes.lastIndexOf('\n', insertion.offset);
    for (const QByteArray& write : writes) {
        const int start = endPosition - write.size();
        // Rejects a write that would reach the preceding line feed; with a single space of
        // indentation, "}" fits but "};" does not.
        if (start < 0 || endPosition > bytes.size() || lastLineFeed >= start)
            continue;
        QByteArray copy = bytes;
        bool fits = true;
        for (int i = 0; i < write.size(); ++i) {
            if (copy.at(start + i) != ' ') {
                fits = false;
                break;
            }
            copy[start + i] = write.at(i);
        }
        if (fits)
            variants.append(copy);
    }
    return variants;
}

int misnestedDeclarations(TSParser* parser, const QByteArray& bytes, bool& ok)
{
    TSTree* tree = parseWithBudget(parser, bytes);
    const int count = misnestedDeclarationsOf(tree, ok);
    // Nodes point into their tree, so it is freed only after counting; the parser remains the
    // caller's.
    if (tree)
        ts_tree_delete(tree);
    return count;
}

int misnestedDeclarationsOf(const TSTree* tree, bool& ok)
{
    if (!tree) {
        ok = false;
        return INT_MAX;
    }
    const TSNode root = ts_tree_root_node(tree);
    // A tree with syntax errors is still counted; only ok tells it apart.
    ok = !ts_node_has_error(root);
    return countMisnestedDeclarations(root, declarationSymbolTable(ts_tree_language(tree)), -1, -1);
}

int countMisnestedDeclarations(TSNode node, const std::vector<bool>& table, int enclosingColumn,
                               int enclosingRow)
{
    struct Enclosing {
        int column;
        int row;
    };
    // enclosing[d] is what the node at depth d hands down to its children.
    std::vector<Enclosing> enclosing;
    int count = 0;
    walkTreePreorder(node, [&](TSNode current, int depth) {
        const bool named = ts_node_is_named(current);
        // The starting node is examined even when unnamed.
        if (depth > 0 && !named)
            return false;
        const Enclosing received =
            depth == 0 ? Enclosing{enclosingColumn, enclosingRow} : enclosing[size_t(depth) - 1];
        Enclosing handed = received;
        const TSSymbol symbol = ts_node_symbol(current);
        // The size check matters because tree-sitter's error symbol is the highest id and can lie
        // beyond the table.
        if (named && symbol < table.size() && table[symbol]) {
            const TSPoint start = ts_node_start_point(current);
            // Under a declaration at row 1, column 0, one at row 3, column 0 counts and one at
            // column 4 does not. On a shared row the column says nothing about nesting.
            if (received.column >= 0 && int(start.row) != received.row
                && int(start.column) <= received.column)
                ++count;
            handed = Enclosing{int(start.column), int(start.row)};
        }
        // Cuts off entries left by a deeper, earlier branch before storing this node's own.
        enclosing.resize(size_t(depth) + 1);
        enclosing[size_t(depth)] = handed;
        return true;
    });
    return count;
}
