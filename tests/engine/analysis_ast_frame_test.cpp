#include "analysis/LanguageGrammars.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/ParseScoring.h"

#include <gtest/gtest.h>

namespace {

// The ancestor search as the plain climb through ts_node_parent.
TSNode climbingAncestor(TSNode node, const QList<QByteArray>& types)
{
    for (; !ts_node_is_null(node); node = ts_node_parent(node)) {
        if (types.contains(QByteArray(ts_node_type(node))))
            return node;
    }
    return node;
}

TEST(FirstAncestorOfType, NearestListedNodeFromTheNodeItselfUpwards)
{
    const QByteArray source = "@media screen {\n  .a { color: red; }\n}\n";
    const AstDocument document(languageForName(QStringLiteral("css")), source);
    ASSERT_TRUE(document.ok());
    TSNode selector{};
    walkTreePreorder(document.root(), [&](TSNode node, int) {
        if (typeOf(node) == QLatin1String("class_selector"))
            selector = node;
        return true;
    });
    ASSERT_FALSE(ts_node_is_null(selector));

    EXPECT_TRUE(
        ts_node_eq(firstAncestorOfType(selector, {"class_selector", "rule_set"}), selector));
    EXPECT_EQ(typeOf(firstAncestorOfType(selector, {"block", "rule_set"})),
              QStringLiteral("rule_set"));
    EXPECT_EQ(typeOf(firstAncestorOfType(selector, {"media_statement"})),
              QStringLiteral("media_statement"));
    EXPECT_EQ(typeOf(firstAncestorOfType(selector, {"stylesheet"})), QStringLiteral("stylesheet"));
    EXPECT_TRUE(ts_node_is_null(firstAncestorOfType(selector, {"import_statement"})));
    EXPECT_TRUE(ts_node_is_null(firstAncestorOfType(TSNode{}, {"stylesheet"})));
}

// Every node of a tree with nesting, decorators and an error gives the node
// that climbing parent by parent gives.
TEST(FirstAncestorOfType, AgreesWithClimbingThroughParents)
{
    const QByteArray source = "class A:\n"
                              "    @decorate\n"
                              "    def f(self, x):\n"
                              "        def g():\n"
                              "            return [x for x in (1, 2)]\n"
                              "        return g(\n"
                              "    def h(self): pass\n";
    const AstDocument document(languageForName(QStringLiteral("python")), source);
    ASSERT_TRUE(document.ok());
    ASSERT_TRUE(document.hasError());
    const QList<QList<QByteArray>> typeLists = {{"function_definition"},
                                                {"class_definition", "decorated_definition"},
                                                {"module"},
                                                {"ERROR"},
                                                {"lambda"}};
    int compared = 0;
    walkTreePreorder(document.root(), [&](TSNode node, int) {
        for (const QList<QByteArray>& types : typeLists) {
            EXPECT_TRUE(ts_node_eq(firstAncestorOfType(node, types), climbingAncestor(node, types)))
                << typeOf(node).toStdString() << " at byte " << ts_node_start_byte(node);
            ++compared;
        }
        return true;
    });
    EXPECT_GT(compared, 100);
}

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
