#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include <tree_sitter/api.h>

#include "relations/Relations.h"

// The nodes above a visited one, outermost first and its parent last, as
// ts_node_parent would give them one by one: the walk keeps them, so that a
// rule asking about a node's ancestors does not descend from the root again.
using CallLinkAncestors = std::vector<TSNode>;

// The walk shared by the syntax-tree call linkers: pre-order over named nodes,
// the caller key handed down from parent to children, one relation per
// resolved call. Iterative, so deep trees cannot exhaust the call stack.
struct CallLinkRules {
    // The caller key in force at `node`: its own key when it declares a known
    // symbol, else `inherited`.
    std::function<QString(TSNode node, const QString& inherited,
                          const CallLinkAncestors& ancestors)>
        callerAt;
    // The callee of `node` when it is a call (with its receiver, if any),
    // else an empty name.
    std::function<CallName(TSNode node)> calleeOf;
    // Link only to functions, methods, constructors and hooks.
    bool callableTargetsOnly = false;
    // Whether callerAt reads its ancestors; when not, they are not kept and
    // it receives an empty list.
    bool readsAncestors = false;
    // The file's bytes, when the walk is to note the call-like names that
    // stand in comments and strings (see RelationLinkPass::treeNoise).
    const QByteArray* text = nullptr;
};

// Whether a node is a comment or a whole string literal.
bool isCommentOrStringNode(TSNode node);
// The same test on a node type's name.
bool isCommentOrStringTypeName(const char* type);
// Notes under `callerKey` each name followed by "(" in a comment or string
// node's bytes.
void noteNoiseCallNames(TSNode node, const QByteArray& text, const QString& callerKey,
                        RelationLinkPass& pass);

// Each call a macro's token tree writes (a name right before a
// parenthesised tree, through the receiver or path written before it): the
// tree parses no call there.
void forEachTokenTreeCall(TSNode tokenTree, const QByteArray& text,
                          const std::function<void(const CallName&)>& visit);
// Whether a node is a macro's token tree.
bool isTokenTreeNode(TSNode node);

void walkCallLinks(TSNode root, const QString& callerKey, RelationLinkPass& pass,
                   const CallLinkRules& rules);

// The named children of a node, in order.
std::vector<TSNode> namedChildrenOf(TSNode node);

// The trimmed text of a node's field, empty when the field is absent.
QString fieldText(TSNode node, const char* field, const QByteArray& text);
