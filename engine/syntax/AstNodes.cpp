#include "syntax/AstNodes.h"

#include "syntax/AstFrame.h"
#include "syntax/NodeTypeMemo.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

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
    return childByFieldName(node, field);
}

namespace {

// A walker of one kind kept by each thread and moved to every node whose
// children are listed: a new one allocates its stack, and the walks list the
// children of most nodes of trees of hundreds of thousands of nodes. A
// listing inside a listing gets a walker of its own for as long as it runs.
template <typename Kind>
class LeasedWalker {
public:
    using Walker = typename Kind::Walker;

    explicit LeasedWalker(TSNode node)
    {
        Shared& shared = sharedOnThread();
        if (shared.busy) {
            m_own = Kind::make(node);
            m_walker = &m_own;
            return;
        }
        if (shared.ready) {
            Kind::reset(shared.walker, node);
        } else {
            shared.walker = Kind::make(node);
            shared.ready = true;
        }
        shared.busy = true;
        m_shared = &shared;
        m_walker = &shared.walker;
    }
    ~LeasedWalker()
    {
        if (m_shared)
            m_shared->busy = false;
        else
            Kind::destroy(m_own);
    }
    LeasedWalker(const LeasedWalker&) = delete;
    LeasedWalker& operator=(const LeasedWalker&) = delete;

    Walker& get() { return *m_walker; }

private:
    struct Shared {
        Walker walker{};
        bool ready = false;
        bool busy = false;
        ~Shared()
        {
            if (ready)
                Kind::destroy(walker);
        }
    };
    static Shared& sharedOnThread()
    {
        thread_local Shared shared;
        return shared;
    }

    Shared* m_shared = nullptr;
    Walker m_own{};
    Walker* m_walker = nullptr;
};

// A tree cursor: it tells each child's field.
struct CursorKind {
    using Walker = TSTreeCursor;
    static Walker make(TSNode node) { return ts_tree_cursor_new(node); }
    static void reset(Walker& cursor, TSNode node) { ts_tree_cursor_reset(&cursor, node); }
    static void destroy(Walker& cursor) { ts_tree_cursor_delete(&cursor); }
};

// The engine's tree walk: it steps from child to child more cheaply.
struct WalkKind {
    using Walker = CorvaltTreeWalk*;
    static Walker make(TSNode node) { return corvalt_ts_walk_new(node); }
    static void reset(Walker& walk, TSNode node) { corvalt_ts_walk_reset(walk, node); }
    static void destroy(Walker& walk) { corvalt_ts_walk_delete(walk); }
};

// Calls `visit` with a cursor on each child of the node, in order.
template <typename Visit>
void forEachChild(TSNode node, Visit visit)
{
    if (ts_node_is_null(node))
        return;
    LeasedWalker<CursorKind> lease(node);
    TSTreeCursor& cursor = lease.get();
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            visit(cursor);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
}

// Calls `visit` with each child of the node, in order, until it returns true.
template <typename Visit>
void visitChildNodesUntil(TSNode node, Visit visit)
{
    if (ts_node_is_null(node))
        return;
    LeasedWalker<WalkKind> lease(node);
    TSNode child;
    uint32_t depth = 0;
    for (bool enter = true; corvalt_ts_walk_next(lease.get(), enter, &child, &depth);
         enter = false) {
        if (visit(child))
            return;
    }
}

// Calls `visit` with each child of the node, in order: the walk enters the
// node and goes no deeper.
template <typename Visit>
void forEachChildNode(TSNode node, Visit visit)
{
    visitChildNodesUntil(node, [&visit](TSNode child) {
        visit(child);
        return false;
    });
}

} // namespace

void forEachAstChild(TSNode node, bool namedOnly, const std::function<void(TSNode)>& visit)
{
    forEachChildNode(node, [&](TSNode child) {
        if (!namedOnly || ts_node_is_named(child))
            visit(child);
    });
}

void visitAstChildrenUntil(TSNode node, bool namedOnly, bool (*visit)(void* context, TSNode child),
                           void* context)
{
    visitChildNodesUntil(node, [&](TSNode child) {
        return (!namedOnly || ts_node_is_named(child)) && visit(context, child);
    });
}

QVector<TSNode> astChildren(TSNode node, bool namedOnly)
{
    QVector<TSNode> children;
    forEachChildNode(node, [&](TSNode child) {
        if (!namedOnly || ts_node_is_named(child))
            children.append(child);
    });
    return children;
}

QString handlerNameThroughWrappers(TSNode argument, const QByteArray& utf8, const char* memberType,
                                   const char* memberField, int maxWrapping)
{
    for (int depth = 0; depth < maxWrapping; ++depth) {
        if (isNodeType(argument, "identifier"))
            return trimmedTextOf(argument, utf8);
        if (isNodeType(argument, memberType))
            return trimmedTextOf(fieldOf(argument, memberField), utf8);
        if (!isNodeType(argument, "call_expression"))
            return QString();
        TSNode wrapped = {};
        for (const TSNode inner : astChildren(fieldOf(argument, "arguments"), true)) {
            if (isNodeType(inner, "identifier") || isNodeType(inner, memberType)
                || isNodeType(inner, "call_expression")) {
                wrapped = inner;
                break;
            }
        }
        if (ts_node_is_null(wrapped))
            return QString();
        argument = wrapped;
    }
    return QString();
}

QVector<TSNode> astChildrenThroughBranches(TSNode node)
{
    static const char* const branchTypes[] = {"preproc_if", "preproc_ifdef", "preproc_elif",
                                              "preproc_elifdef", "preproc_else"};
    const auto isBranch = [](TSNode child) {
        const char* type = ts_node_type(child);
        return std::any_of(std::begin(branchTypes), std::end(branchTypes),
                           [type](const char* branch) { return qstrcmp(type, branch) == 0; });
    };
    QVector<TSNode> out;
    // An explicit stack keeps deeply nested branches off the call stack.
    QVector<TSNode> pending;
    const auto pushChildren = [&pending](TSNode container) {
        const QVector<TSNode> children = astChildren(container, true);
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(*child);
    };
    pushChildren(node);
    while (!pending.isEmpty()) {
        const TSNode child = pending.takeLast();
        if (isBranch(child))
            pushChildren(child);
        else
            out.append(child);
    }
    return out;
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

namespace {

// The entries of a type parameter or argument list; comments are none.
int listedEntries(TSNode list)
{
    int count = 0;
    forEachChildNode(list, [&count](TSNode entry) {
        if (ts_node_is_named(entry) && !isNodeType(entry, "comment"))
            ++count;
    });
    return count;
}

// The child of a node that is one of `types`; null when none is.
TSNode childOfType(TSNode node, std::initializer_list<const char*> types)
{
    TSNode found{};
    forEachAstChild(node, true, [&](TSNode child) {
        if (!ts_node_is_null(found))
            return;
        for (const char* type : types) {
            if (isNodeType(child, type)) {
                found = child;
                return;
            }
        }
    });
    return found;
}

bool isTypeArgumentListTypeName(const char* type)
{
    return qstrcmp(type, "type_argument_list") == 0 || qstrcmp(type, "type_arguments") == 0;
}

bool isTemplateTypeName(const char* type)
{
    return qstrcmp(type, "template_type") == 0 || qstrcmp(type, "template_function") == 0
           || qstrcmp(type, "template_method") == 0;
}

// The first named child that is a type argument list, null when none is:
// asked of every call and name, so each type's answer is remembered.
TSNode typeArgumentListChild(TSNode node)
{
    TSNode found{};
    if (ts_node_named_child_count(node) == 0)
        return found;
    visitChildNodesUntil(node, [&](TSNode child) {
        if (!ts_node_is_named(child) || !memoizedNodeTypeTest<isTypeArgumentListTypeName>(child))
            return false;
        found = child;
        return true;
    });
    return found;
}

// Qualified names put their arguments on the last segment; no grammar nests
// that segment deeper than this.
constexpr int kMaxNameNesting = 4;

} // namespace

int typeParameterCount(TSNode declaration)
{
    if (ts_node_is_null(declaration))
        return 0;
    TSNode list = fieldOf(declaration, "type_parameters");
    if (ts_node_is_null(list))
        list = childOfType(declaration, {"type_parameter_list", "type_parameters"});
    if (ts_node_is_null(list)) {
        // A C++ class template: the parameters belong to the template around it.
        const TSNode parent = ts_node_parent(declaration);
        if (isNodeType(parent, "template_declaration"))
            list = fieldOf(parent, "parameters");
    }
    return ts_node_is_null(list) ? 0 : listedEntries(list);
}

int typeArgumentCount(TSNode node)
{
    for (int depth = 0; depth < kMaxNameNesting && !ts_node_is_null(node); ++depth) {
        // A token (most names) has no fields and no children to ask.
        if (ts_node_child_count(node) == 0)
            return -1;
        TSNode list = fieldOf(node, "type_arguments");
        if (ts_node_is_null(list) && memoizedNodeTypeTest<isTemplateTypeName>(node))
            list = fieldOf(node, "arguments");
        if (ts_node_is_null(list))
            list = typeArgumentListChild(node);
        if (!ts_node_is_null(list))
            return listedEntries(list);
        node = fieldOf(node, "name");
    }
    return -1;
}
