#include "syntax/AstNodes.h"

#include "syntax/AstFrame.h"

QString trimmedTextOf(TSNode node, const QByteArray& utf8)
{
    return textOf(node, utf8).trimmed();
}

QString simplifiedTextOf(TSNode node, const QByteArray& utf8)
{
    return textOf(node, utf8).simplified();
}

bool isNodeType(TSNode node, const char* type)
{
    return !ts_node_is_null(node) && qstrcmp(ts_node_type(node), type) == 0;
}

uint32_t namedChildCount(TSNode node)
{
    return ts_node_is_null(node) ? 0 : ts_node_named_child_count(node);
}

TSNode firstNamedChild(TSNode node)
{
    return namedChildCount(node) > 0 ? ts_node_named_child(node, 0) : TSNode{};
}

TSNode fieldOf(TSNode node, const char* field)
{
    if (ts_node_is_null(node))
        return node;
    return ts_node_child_by_field_name(node, field, uint32_t(qstrlen(field)));
}

namespace {

// Calls `visit` with a cursor on each child of the node, in order.
template <typename Visit>
void forEachChild(TSNode node, Visit visit)
{
    if (ts_node_is_null(node))
        return;
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            visit(cursor);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
}

} // namespace

QVector<TSNode> astChildren(TSNode node, bool namedOnly)
{
    QVector<TSNode> children;
    forEachChild(node, [&](const TSTreeCursor& cursor) {
        const TSNode child = ts_tree_cursor_current_node(&cursor);
        if (!namedOnly || ts_node_is_named(child))
            children.append(child);
    });
    return children;
}

QVector<TSNode> fieldChildren(TSNode node, const char* field)
{
    QVector<TSNode> children;
    forEachChild(node, [&](const TSTreeCursor& cursor) {
        const char* name = ts_tree_cursor_current_field_name(&cursor);
        if (name && qstrcmp(name, field) == 0)
            children.append(ts_tree_cursor_current_node(&cursor));
    });
    return children;
}
