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
    const auto visit = [&](TSNode node, const QString& inherited) {
        QString caller = rules.callerAt(node, inherited);
        if (!caller.isEmpty()) {
            const QString callee = rules.calleeOf(node);
            if (!callee.isEmpty())
                linkCallByName(pass, caller, callee, rules.callableTargetsOnly);
        }
        return caller;
    };
    walkNamedPreOrder(root, callerKey, visit);
}
