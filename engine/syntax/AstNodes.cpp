#include "syntax/AstNodes.h"

#include "syntax/AstFrame.h"
#include "syntax/NodeTypeMemo.h"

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

// A cursor kept by each thread and moved to every node whose children are
// listed: a new cursor allocates its stack, and the walks list the children
// of every node of trees of hundreds of thousands of nodes.
class ThreadChildCursor {
public:
    ThreadChildCursor() = default;
    ~ThreadChildCursor()
    {
        if (m_ready)
            ts_tree_cursor_delete(&m_cursor);
    }
    ThreadChildCursor(const ThreadChildCursor&) = delete;
    ThreadChildCursor& operator=(const ThreadChildCursor&) = delete;

    // The cursor on `node`, or null while it is in use further up the stack.
    TSTreeCursor* acquire(TSNode node)
    {
        if (m_busy)
            return nullptr;
        if (m_ready) {
            ts_tree_cursor_reset(&m_cursor, node);
        } else {
            m_cursor = ts_tree_cursor_new(node);
            m_ready = true;
        }
        m_busy = true;
        return &m_cursor;
    }
    void release() { m_busy = false; }

private:
    TSTreeCursor m_cursor{};
    bool m_ready = false;
    bool m_busy = false;
};

// Calls `visit` with a cursor on each child of the node, in order.
template <typename Visit>
void forEachChild(TSNode node, Visit visit)
{
    if (ts_node_is_null(node))
        return;
    thread_local ThreadChildCursor shared;
    TSTreeCursor* cursor = shared.acquire(node);
    if (!cursor) {
        // A visit that lists children itself gets a cursor of its own.
        TSTreeCursor own = ts_tree_cursor_new(node);
        if (ts_tree_cursor_goto_first_child(&own)) {
            do {
                visit(own);
            } while (ts_tree_cursor_goto_next_sibling(&own));
        }
        ts_tree_cursor_delete(&own);
        return;
    }
    struct Release {
        ThreadChildCursor& owner;
        ~Release() { owner.release(); }
    } release{shared};
    if (ts_tree_cursor_goto_first_child(cursor)) {
        do {
            visit(*cursor);
        } while (ts_tree_cursor_goto_next_sibling(cursor));
    }
}

// A tree walk kept by each thread and started again at every node whose
// children are listed, so that listing them allocates nothing.
class ThreadChildWalk {
public:
    ThreadChildWalk() = default;
    ~ThreadChildWalk() { corvalt_ts_walk_delete(m_walk); }
    ThreadChildWalk(const ThreadChildWalk&) = delete;
    ThreadChildWalk& operator=(const ThreadChildWalk&) = delete;

    // The walk started at `node` (not null), or null while it is in use
    // further up the stack.
    CorvaltTreeWalk* acquire(TSNode node)
    {
        if (m_busy)
            return nullptr;
        if (m_walk)
            corvalt_ts_walk_reset(m_walk, node);
        else
            m_walk = corvalt_ts_walk_new(node);
        m_busy = true;
        return m_walk;
    }
    void release() { m_busy = false; }

private:
    CorvaltTreeWalk* m_walk = nullptr;
    bool m_busy = false;
};

// Calls `visit` with each child of the node, in order: the walk enters the
// node and goes no deeper.
template <typename Visit>
void forEachChildNode(TSNode node, Visit visit)
{
    if (ts_node_is_null(node))
        return;
    thread_local ThreadChildWalk shared;
    CorvaltTreeWalk* walk = shared.acquire(node);
    // A visit that lists children itself gets a walk of its own.
    CorvaltTreeWalk* const own = walk ? nullptr : corvalt_ts_walk_new(node);
    struct Release {
        ThreadChildWalk& shared;
        CorvaltTreeWalk* own;
        ~Release()
        {
            if (own)
                corvalt_ts_walk_delete(own);
            else
                shared.release();
        }
    } release{shared, own};
    if (own)
        walk = own;
    TSNode child;
    uint32_t depth = 0;
    for (bool enter = true; corvalt_ts_walk_next(walk, enter, &child, &depth); enter = false)
        visit(child);
}

} // namespace

void forEachAstChild(TSNode node, bool namedOnly, const std::function<void(TSNode)>& visit)
{
    forEachChildNode(node, [&](TSNode child) {
        if (!namedOnly || ts_node_is_named(child))
            visit(child);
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
