/*
 * Walks a syntax tree in pre-order and turns each call it finds into a relation, with a caller key
 * flowing from parent to children and the language differences supplied as callbacks in the rules.
 * At a node the caller is settled first, then call-like names in comments and strings are noted,
 * then the node's own callee is noted and linked. All results land in the shared pass, so its
 * symbol indexes must be filled before the walk starts. The remaining functions help those
 * callbacks cut names from nodes and read calls out of macro token trees.
 */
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

namespace {

// ASCII only: a byte of a multi-byte UTF-8 character ends a name.
bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

// Substring tests cover the many grammar spellings, such as line_comment or template_string. The
// parts are ruled out first because string_content also contains "string" and would have its names
// noted a second time.
bool isCommentOrStringTypeName(const char* type)
{
    // Parts of a string (its content, escapes, fragments) are scanned with it.
    if (std::strstr(type, "content") || std::strstr(type, "fragment")
        || std::strstr(type, "escape"))
        return false;
    return std::strstr(type, "comment") || std::strstr(type, "string")
           || std::strcmp(type, "heredoc") == 0;
}

bool isCommentOrStringNode(TSNode node)
{
    return memoizedNodeTypeTest<isCommentOrStringTypeName>(node);
}

void noteNoiseCallNames(TSNode node, const QByteArray& text, const QString& callerKey,
                        RelationLinkPass& pass)
{
    // Capped at the text's size, so a node reaching past the buffer is never read beyond it.
    const uint32_t end = qMin(ts_node_end_byte(node), uint32_t(text.size()));
    uint32_t i = ts_node_start_byte(node);
    while (i < end) {
        // A digit cannot start a name but is skipped alone, so "2foo(" still yields foo.
        if (!isNameByte(text[int(i)]) || (text[int(i)] >= '0' && text[int(i)] <= '9')) {
            ++i;
            continue;
        }
        const uint32_t start = i;
        while (i < end && isNameByte(text[int(i)]))
            ++i;
        // Looks ahead without moving i; "load (" counts as a call, while a line break before the
        // parenthesis does not.
        uint32_t next = i;
        while (next < end && (text[int(next)] == ' ' || text[int(next)] == '\t'))
            ++next;
        if (next < end && text[int(next)] == '(')
            pass.noteTreeNoise(callerKey,
                               QString::fromLatin1(text.constData() + start, int(i - start)));
    }
}

namespace {

bool isTokenTreeTypeName(const char* type)
{
    return std::strcmp(type, "token_tree") == 0;
}

} // namespace

bool isTokenTreeNode(TSNode node)
{
    return memoizedNodeTypeTest<isTokenTreeTypeName>(node);
}

void forEachTokenTreeCall(TSNode tokenTree, const QByteArray& text,
                          const std::function<void(const CallName&)>& visit)
{
    std::vector<TSNode> children;
    // Unnamed children are included because the "." and "::" separators are tested below. Only
    // direct children are read, so a nested tree needs its own call.
    forEachAstChild(tokenTree, false, [&](TSNode child) { children.push_back(child); });
    const auto isType = [](TSNode node, const char* type) {
        return std::strcmp(ts_node_type(node), type) == 0;
    };
    for (size_t i = 1; i < children.size(); ++i) {
        const TSNode name = children[i - 1];
        const TSNode arguments = children[i];
        // A token tree may also be bracketed or braced, so its first byte decides whether it is an
        // argument list.
        if (!isTokenTreeNode(arguments) || !isType(name, "identifier")
            || ts_node_start_byte(arguments) >= uint32_t(text.size())
            || text.at(int(ts_node_start_byte(arguments))) != '(')
            continue;
        const QString called = textOf(name, text);
        if (i < 2) {
            visit(bareCallName(called));
            continue;
        }
        // For the tokens a . b (x), i is 3 at the tree: the name is b, the separator is at 1 and
        // the receiver a at 0. In f(x).g(y) a tree stands before the dot, so g gets
        // "(expression)".
        const TSNode separator = children[i - 2];
        if (isType(separator, ".")) {
            // The receiver's last word, or an expression (a call's result).
            const bool word =
                i >= 3
                && (isType(children[i - 3], "identifier") || isType(children[i - 3], "self"));
            visit(callNameThrough(called, word ? textOf(children[i - 3], text)
                                               : QStringLiteral("(expression)")));
        } else if (isType(separator, "::") && i >= 3 && isType(children[i - 3], "identifier")) {
            // Rejoined so that the shared path rule decides: Type::make keeps Type as receiver,
            // util::load becomes a bare call.
            visit(callNameFromCalleeText(textOf(children[i - 3], text) + QStringLiteral("::")
                                         + called));
        } else {
            visit(bareCallName(called));
        }
    }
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
        // An empty caller means no known symbol encloses the node, so nothing is noted or linked,
        // but the walk still goes on to its children.
        if (!caller.isEmpty()) {
            // A changed key marks a declaration. Its key is resolved before it is stored and
            // returned, so the pass and the whole subtree use the same one.
            if (caller != inherited) {
                caller = pass.declaredKeyAt(caller, ts_node_start_byte(node), inherited);
                pass.treeCallers.insert(caller);
            }
            if (rules.text && isCommentOrStringNode(node))
                noteNoiseCallNames(node, *rules.text, caller, pass);
            const CallName callee = rules.calleeOf(node);
            if (!callee.name.isEmpty()) {
                // Noted before linking, so the name is recorded whatever linkCall makes of it.
                pass.noteTreeCall(caller, callee.name);
                linkCall(pass, caller, callee, rules.callableTargetsOnly);
            }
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
    // Descends from the tree's root towards the start node; when the two are the same, the list
    // stays empty.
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
        // Cuts the path back to this node's parent. After a child at depth 1 and a grandchild at
        // depth 2, the next child at depth 1 keeps base + 1 entries, dropping the finished branch.
        ancestors.resize(base + handed.depth);
        QString caller = visit(node, handed.caller, ancestors);
        // Added only after the visit, so a rule never sees the node among its own ancestors.
        ancestors.push_back(node);
        return Handed{std::move(caller), handed.depth + 1};
    });
}
