#include "relations/CallLinkWalk.h"

#include <cstring>
#include <utility>

#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/NodeTypeMemo.h"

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
    return textOf(childByFieldName(node, field), text).trimmed();
}

void walkCallLinks(TSNode root, const QString& callerKey, RelationLinkPass& pass,
                   const CallLinkRules& rules)
{
    if (ts_node_is_null(root))
        return;
    // The caller in force at `node`, with its call linked.
    const auto visit = [&](TSNode node, const QString& inherited,
                           const CallLinkAncestors& ancestors) {
        QString caller = rules.callerAt(node, inherited, ancestors);
        if (!caller.isEmpty()) {
            const CallName callee = rules.calleeOf(node);
            if (!callee.name.isEmpty())
                linkCall(pass, caller, callee, rules.callableTargetsOnly);
        }
        return caller;
    };
    if (!rules.readsAncestors) {
        const CallLinkAncestors none;
        walkNamedPreOrder(root, callerKey, [&](TSNode node, const QString& inherited) {
            return visit(node, inherited, none);
        });
        return;
    }
    // The root's own ancestors, found once; the walk's path follows them.
    CallLinkAncestors ancestors;
    for (TSNode above = ts_tree_root_node(root.tree);
         !ts_node_is_null(above) && !ts_node_eq(above, root);
         above = ts_node_child_with_descendant(above, root))
        ancestors.push_back(above);
    const size_t base = ancestors.size();
    struct Handed {
        QString caller;
        size_t depth; // of the node receiving it
    };
    walkNamedPreOrder(root, Handed{callerKey, 0}, [&](TSNode node, const Handed& handed) {
        ancestors.resize(base + handed.depth);
        QString caller = visit(node, handed.caller, ancestors);
        ancestors.push_back(node);
        return Handed{std::move(caller), handed.depth + 1};
    });
}
