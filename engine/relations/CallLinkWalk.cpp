#include "relations/CallLinkWalk.h"

#include <cstring>
#include <utility>

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

std::vector<TSNode> namedChildrenOf(TSNode node)
{
    std::vector<TSNode> children;
    if (ts_node_is_null(node) || ts_node_named_child_count(node) == 0)
        return children;
    forEachAstChild(node, true, [&children](TSNode child) { children.push_back(child); });
    return children;
}

QString fieldText(TSNode node, const char* field, const QByteArray& text)
{
    return textOf(ts_node_child_by_field_name(node, field, uint32_t(std::strlen(field))), text)
        .trimmed();
}

void walkCallLinks(TSNode root, const QString& callerKey, RelationLinkPass& pass,
                   const CallLinkRules& rules)
{
    if (ts_node_is_null(root))
        return;
    const auto visit = [&](TSNode node, const QString& inherited) {
        QString caller = rules.callerAt(node, inherited);
        if (!caller.isEmpty()) {
            const QString callee = rules.calleeOf(node);
            if (!callee.isEmpty())
                linkCallByName(pass, caller, callee, rules.callableTargetsOnly);
        }
        return caller;
    };
    // One cursor walks the whole tree in pre-order. callers[d] is the key in
    // force below the named node at depth d of the cursor's path; unnamed
    // nodes are neither visited nor entered.
    std::vector<QString> callers{visit(root, callerKey)};
    struct Cursor {
        TSTreeCursor at;
        ~Cursor() { ts_tree_cursor_delete(&at); }
    } walk{ts_tree_cursor_new(root)};
    TSTreeCursor& cursor = walk.at;
    int depth = 0;
    bool enter = true;
    while (true) {
        if (enter && ts_tree_cursor_goto_first_child(&cursor)) {
            ++depth;
        } else {
            while (depth > 0 && !ts_tree_cursor_goto_next_sibling(&cursor)) {
                ts_tree_cursor_goto_parent(&cursor);
                --depth;
            }
            if (depth == 0)
                break;
        }
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        enter = ts_node_is_named(node);
        if (!enter)
            continue;
        callers.resize(size_t(depth));
        const QString inherited = callers.back();
        callers.push_back(visit(node, inherited));
    }
}
