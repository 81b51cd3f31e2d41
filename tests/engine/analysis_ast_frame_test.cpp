#include "analysis/LanguageGrammars.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/ParseScoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A node of ten lines stays whole; a longer one keeps ten lines and "\n...",
// also when its eleventh piece is the empty one after a final newline.
TEST(NodeSnippet, CutsAfterTenLines)
{
    const auto snippetOfWholeSheet = [](const QByteArray& source) {
        const AstDocument document(languageForName(QStringLiteral("css")), source);
        EXPECT_TRUE(document.ok());
        return nodeSnippet(document.root(), source, 10);
    };
    QByteArray tenLines;
    for (int i = 0; i < 10; ++i)
        tenLines += ".c" + QByteArray::number(i) + " {}" + (i < 9 ? "\n" : "");
    EXPECT_EQ(snippetOfWholeSheet(tenLines), QString::fromUtf8(tenLines));
    EXPECT_EQ(snippetOfWholeSheet(tenLines + "\n"),
              QString::fromUtf8(tenLines) + QStringLiteral("\n..."));
    EXPECT_EQ(snippetOfWholeSheet(tenLines + "\n.last {}"),
              QString::fromUtf8(tenLines) + QStringLiteral("\n..."));
    EXPECT_EQ(nodeSnippet(TSNode{}, tenLines, 10), QString());
}

} // namespace

TEST(CallableNodeTest, RememberedAnswerIsTheTypeNamesInEveryGrammar)
{
    // Grammars number their node types independently, so one symbol is a
    // callable in one grammar and something else in the next.
    const std::pair<const char*, QByteArray> sources[] = {
        {"script", "function f(a) { return () => g(a); }\nclass C { m() {} }\n"},
        {"python", "def f(a):\n    return lambda: g(a)\nclass C:\n    def m(self): pass\n"},
        {"go", "package p\nfunc f(a int) int { return g(func() int { return a }()) }\n"},
        {"ts", "const h = function (): number { return 1; };\n"},
    };
    int callables = 0;
    for (const auto& [language, source] : sources) {
        const AstDocument document(languageForName(QLatin1String(language)), source);
        ASSERT_TRUE(document.ok()) << language;
        walkTreePreorder(document.root(), [&](TSNode node, int) {
            const bool byName = isAstCallableNode(ts_node_type(node));
            EXPECT_EQ(isAstCallableNode(node), byName) << language << " " << ts_node_type(node);
            callables += byName ? 1 : 0;
            return true;
        });
    }
    EXPECT_GE(callables, 8);
    EXPECT_FALSE(isAstCallableNode(TSNode{}));
}

namespace {

struct VisitedNode {
    TSNode node;
    int depth;
    bool operator==(const VisitedNode& other) const
    {
        return ts_node_eq(node, other.node) && depth == other.depth
               && ts_node_start_byte(node) == ts_node_start_byte(other.node)
               && ts_node_symbol(node) == ts_node_symbol(other.node)
               && ts_node_start_point(node).row == ts_node_start_point(other.node).row
               && ts_node_start_point(node).column == ts_node_start_point(other.node).column
               && ts_node_end_byte(node) == ts_node_end_byte(other.node);
    }
};

// The pre-order walk as a tree cursor takes it, one step at a time.
template <typename Descend>
std::vector<VisitedNode> cursorWalk(TSNode root, Descend descend)
{
    std::vector<VisitedNode> visited;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    int depth = 0;
    visited.push_back({root, 0});
    bool enter = descend(root);
    for (;;) {
        if (enter && ts_tree_cursor_goto_first_child(&cursor)) {
            ++depth;
        } else {
            for (;;) {
                if (depth > 0 && ts_tree_cursor_goto_next_sibling(&cursor))
                    break;
                if (depth == 0 || !ts_tree_cursor_goto_parent(&cursor)) {
                    ts_tree_cursor_delete(&cursor);
                    return visited;
                }
                --depth;
            }
        }
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        visited.push_back({node, depth});
        enter = descend(node);
    }
}

// The children of a node as a tree cursor lists them.
QVector<TSNode> cursorChildren(TSNode node, bool namedOnly)
{
    QVector<TSNode> children;
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (!namedOnly || ts_node_is_named(child))
                children.append(child);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    return children;
}

bool sameNodes(const QVector<TSNode>& a, const QVector<TSNode>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](TSNode x, TSNode y) {
        return VisitedNode{x, 0} == VisitedNode{y, 0};
    });
}

template <typename Descend>
std::vector<VisitedNode> preorderWalk(TSNode root, Descend descend)
{
    std::vector<VisitedNode> visited;
    walkTreePreorder(root, [&](TSNode node, int depth) {
        visited.push_back({node, depth});
        return descend(node);
    });
    return visited;
}

} // namespace

// The walk visits the nodes a tree cursor visits, in its order and at its
// depths, with the same node values (aliases, extras such as comments, hidden
// rules, errors), from the root or from a node inside the tree, and enters
// only the nodes it is told to; a node's children are listed as a cursor
// lists them.
TEST(WalkTreePreorder, VisitsWhatATreeCursorVisits)
{
    const std::pair<const char*, QByteArray> sources[] = {
        {"script", "// c\nconst o = { a: 1, 'b': f(x), [k]: () => y?.z };\nclass C { #p = 1; "
                   "get v() { return this.#p; } }\nlabel: for (;;) { break label; }\n"},
        {"jsx", "const e = <div a=\"1\" {...p}>{x}<br/></div>;\n"},
        {"ts", "type T<A> = { [K in keyof A]?: A[K] };\n/* c */ enum E { A = 1 }\n"
               "abstract class B<T> implements I { private x: T; m(): void {} }\n"},
        {"tsx", "const f = (p: P) => <F.G a={p} />;\n"},
        {"python", "@d\nclass A(B):\n    x: int = 1  # c\n    def f(self, *a, **k):\n"
                   "        return [i for i in a if i] or {k: v for k, v in k.items()}\n"},
        {"go", "package p\n// c\nfunc (r *R) M(a, b int) (int, error) { return a, nil }\n"
               "type S struct { A int `tag`; B }\n"},
        {"rust", "#[derive(D)]\nstruct S<'a> { a: &'a str }\nimpl S<'_> { fn f(&self) -> i32 "
                 "{ match 1 { 1 => 2, _ => 3 } } }\nmacro_rules! m { () => {} }\n"},
        {"java", "@A class C<T> extends D { /** c */ int f(int... a) { return a.length; } }\n"},
        {"csharp", "namespace N { class C { int P { get; set; } void M() => F(x); } }\n"},
        {"cpp", "template <class T> struct S : B { S() : x(0) {} int x; };\n"
                "#define M(a) a\nint main() { return M(1); }\n"},
        {"php",
         "<?php\nclass C { public function f($a) { return $a?->b; } }\n?>\n<p><?= $x ?></p>\n"},
        {"swift", "class C: P { var x: Int { get { 1 } } func f(_ a: Int) -> Int { a } }\n"},
        {"css", "@media (a) { .b > c::after { color: red !important; } }\n"},
        // Damaged text: ERROR and MISSING nodes.
        {"script", "function f( { if (a { g(; }\nclass {\n"},
        {"python", "def f(:\n    return (1,\nclass\n"},
        {"java", "class C { void m( { int x = ; }\n"},
    };
    const auto enterAll = [](TSNode) { return true; };
    // Skips the children of about a third of the nodes.
    const auto enterSome = [](TSNode node) { return ts_node_start_byte(node) % 3 != 1; };
    for (const auto& [language, source] : sources) {
        const AstDocument document(languageForName(QLatin1String(language)), source);
        ASSERT_TRUE(document.ok()) << language;
        const TSNode root = document.root();
        const auto all = cursorWalk(root, enterAll);
        EXPECT_GT(all.size(), size_t(10)) << language;
        EXPECT_TRUE(preorderWalk(root, enterAll) == all) << language;
        EXPECT_TRUE(preorderWalk(root, enterSome) == cursorWalk(root, enterSome)) << language;
        // From every node inside the tree too, and every node's children.
        for (const VisitedNode& inner : all) {
            ASSERT_TRUE(preorderWalk(inner.node, enterAll) == cursorWalk(inner.node, enterAll))
                << language << " " << ts_node_type(inner.node) << " at byte "
                << ts_node_start_byte(inner.node);
            for (const bool namedOnly : {false, true})
                ASSERT_TRUE(sameNodes(astChildren(inner.node, namedOnly),
                                      cursorChildren(inner.node, namedOnly)))
                    << language << " " << ts_node_type(inner.node) << " at byte "
                    << ts_node_start_byte(inner.node);
        }
    }
    EXPECT_TRUE(preorderWalk(TSNode{}, enterAll).empty());
}
