#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

// Null-safe node queries every extractor needs. Children are always listed
// by walking them in order: asking for the i-th child re-walks the siblings.

// The trimmed text of a node.
QString trimmedTextOf(TSNode node, const QByteArray& utf8);
// The node's text with runs of white space made one space.
QString simplifiedTextOf(TSNode node, const QByteArray& utf8);
// True when the node is not null and has the given grammar type.
bool isNodeType(TSNode node, const char* type);
// Null-safe forms of the child queries: a null node has no children.
uint32_t namedChildCount(TSNode node);
TSNode firstNamedChild(TSNode node);
// A named field of a node (null when absent).
TSNode fieldOf(TSNode node, const char* field);
// The children of a node in order, named ones only when asked.
QVector<TSNode> astChildren(TSNode node, bool namedOnly);
// The named children of a node with those of conditional-compilation branches
// (#if, #ifdef, #elif, #elifdef, #else) in their place, in source order: C,
// C++ and C# trees nest the declarations a branch holds inside it.
QVector<TSNode> astChildrenThroughBranches(TSNode node);
// The callable a route's handler argument names: a name, or the last part of
// a member access (`memberType`, its name in `memberField`), read through
// wrapper calls passed in its place (auth(handle), a.session(a.handle)) whose
// first name-like argument stands for it, at most `maxWrapping` calls deep.
// Empty for a function written in place and anything else.
QString handlerNameThroughWrappers(TSNode argument, const QByteArray& utf8, const char* memberType,
                                   const char* memberField, int maxWrapping);
// Calls `visit` for each child of a node in order, named ones only when asked.
void forEachAstChild(TSNode node, bool namedOnly, const std::function<void(TSNode)>& visit);
// forEachAstChild through a plain function, for loops run at most nodes of a
// tree: `visit(context, child)` returns true to stop the listing there.
void visitAstChildrenUntil(TSNode node, bool namedOnly, bool (*visit)(void* context, TSNode child),
                           void* context);
// visitAstChildrenUntil with any callable `visit(child)` that returns whether
// to stop.
template <typename Visit>
void visitAstChildrenUntil(TSNode node, bool namedOnly, Visit&& visit)
{
    using Callable = std::remove_reference_t<Visit>;
    visitAstChildrenUntil(
        node, namedOnly,
        [](void* context, TSNode child) -> bool {
            return (*static_cast<Callable*>(context))(child);
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
}
// The children that fill a field, named or not, in order (a declaration may
// name several "declarator"s).
QVector<TSNode> fieldChildren(TSNode node, const char* field);

// How many type parameters a type declaration lists (class Box<T, U> and
// template <typename T> class Box both count); 0 when it lists none.
int typeParameterCount(TSNode declaration);
// How many type arguments a name, type or call writes on its last segment
// (List<string>, System.Collections.Generic.Dictionary<K, V>, std::vector<int>,
// ArrayList<> with none); -1 when it writes no argument list.
int typeArgumentCount(TSNode node);

// A pre-order walk over the visible nodes below a node, in the order a tree
// cursor takes, that reads the tree's children directly (built with the
// tree-sitter core). The caller visits the root itself.
extern "C" {
struct CorvaltTreeWalk;
CorvaltTreeWalk* corvalt_ts_walk_new(TSNode root);
void corvalt_ts_walk_reset(CorvaltTreeWalk* walk, TSNode root);
void corvalt_ts_walk_delete(CorvaltTreeWalk* walk);
bool corvalt_ts_walk_next(CorvaltTreeWalk* walk, bool descend, TSNode* node, uint32_t* depth);
bool corvalt_ts_walk_next_named(CorvaltTreeWalk* walk, bool descend, TSNode* node, uint32_t* depth);
}

namespace detail {
using WalkStep = bool (*)(CorvaltTreeWalk*, bool, TSNode*, uint32_t*);

template <WalkStep Step, typename Visit>
void walkPreorderWith(TSNode root, Visit& visit)
{
    const std::unique_ptr<CorvaltTreeWalk, void (*)(CorvaltTreeWalk*)> walk(
        corvalt_ts_walk_new(root), corvalt_ts_walk_delete);
    if (!walk)
        return;
    bool descend = visit(root, 0);
    TSNode node;
    uint32_t depth = 0;
    while (Step(walk.get(), descend, &node, &depth))
        descend = visit(node, int(depth));
}
} // namespace detail

// Visits `root` and its descendants in pre-order without recursion, so deep
// nesting cannot exhaust the stack. `visit(node, depth)` returns whether to
// descend into the node's children; the root has depth 0.
template <typename Visit>
void walkTreePreorder(TSNode root, Visit&& visit)
{
    detail::walkPreorderWith<corvalt_ts_walk_next>(root, visit);
}

// walkTreePreorder over `root` and the named nodes below it: an unnamed node
// and what lies below it are passed over inside the walk, without a visit.
template <typename Visit>
void walkNamedTreePreorder(TSNode root, Visit&& visit)
{
    detail::walkPreorderWith<corvalt_ts_walk_next_named>(root, visit);
}

// Visits `root` and every named node below it in pre-order with one
// walkNamedTreePreorder, so that a walk over a large tree allocates nothing per
// node; the children of unnamed nodes are not visited, as a walk over named
// children would not reach them. `visit(node, parentState)` returns the state
// the node's own children receive; the root receives `rootState`.
template <typename State, typename Visit>
void walkNamedPreOrder(TSNode root, const State& rootState, Visit visit)
{
    // states[d]: what the children of the node at depth d of the path receive.
    std::vector<State> states;
    walkNamedTreePreorder(root, [&](TSNode node, int depth) {
        states.resize(size_t(depth));
        // The parent's state is read where it is: nothing is added to the
        // path until the visit has returned.
        State next = visit(node, depth == 0 ? rootState : states.back());
        states.push_back(std::move(next));
        return true;
    });
}

// walkNamedPreOrder whose `visit(node, parentState, descend)` may also clear
// `descend` (set on entry) to pass over the node's children.
template <typename State, typename Visit>
void walkNamedPreOrderPruning(TSNode root, const State& rootState, Visit visit)
{
    std::vector<State> states;
    walkNamedTreePreorder(root, [&](TSNode node, int depth) {
        states.resize(size_t(depth));
        const State parentState = depth == 0 ? rootState : states.back();
        bool descend = true;
        states.push_back(visit(node, parentState, descend));
        return descend;
    });
}
