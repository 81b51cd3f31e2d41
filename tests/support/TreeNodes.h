#pragma once

#include <tree_sitter/api.h>

// Visits every visible node below and including `root` in pre-order with a
// plain tree cursor, independently of the engine's own walks, so tests can
// compare trees node by node.
template <typename Visit>
void forEachNodeByCursor(TSNode root, Visit&& visit)
{
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    for (bool more = true; more;) {
        visit(ts_tree_cursor_current_node(&cursor));
        if (ts_tree_cursor_goto_first_child(&cursor))
            continue;
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                more = false;
                break;
            }
        }
    }
    ts_tree_cursor_delete(&cursor);
}
