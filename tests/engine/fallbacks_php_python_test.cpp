/*
 * Feeds short PHP and Python sources to SymbolParser's parsePhp and parsePython and checks which
 * symbols come back, at which lines and under which owner. The tables hold source text beside the
 * expected list, which briefSymbols flattens into one string so that kind, name, line, nesting and
 * order are compared at once. Separate tests look at what that string leaves out: snippets, calls,
 * routes, imports and the summary. The last test runs the whole engine on the broken Python source
 * that a direct test also uses, and expects the same list from both.
 */
#include "analysis/SymbolParser.h"
#include "fallbacks_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <ostream>

using fallbacks_support::briefSymbols;
using fallbacks_support::relationNames;
using fallbacks_support::topLevel;

namespace {

// A row of either table. The name feeds the test name generator, so within one table it has to be
// unique and made of characters GoogleTest accepts in a test name.
struct TextCase {
    const char* name;
    const char* text;
    const char* expected;
};

// GoogleTest finds this by argument lookup when it describes a parameter; without it a failing row
// would be shown as raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr TextCase kPhpCases[] = {
    {"classLineSkipsBlankLinesAbove", "<?php\n\nclass A {}\n", "class A @3"},
    {"kindsByKeyword", "<?php\nabstract class A {}\nfinal class B {}\ntrait T {}\ninterface I {}\n",
     "class A @2; class B @3; trait T @4; interface I @5"},
    {"freeFunctionIsFoundButNotASameLineClass", "<?php class A {}\nfunction f() {}\n",
     "function f @2"},
    {"functionsInAClassBodyAreItsMethods",
     "<?php\nclass A {\n  function m() {}\n}\nfunction &f() {}\n",
     "class A @2 [method m @3]; function f @5"},
    {"unclosedClassEndsAtTheNextClass",
     "<?php\nclass A {\n  public function a() {\nclass B {\n  public function b() {}\n}\n",
     "class A @2 [method a @3]; class B @4 [method b @5]"},
    {"classConstantWithoutVisibilityIsAlsoTopLevel",
     "<?php\nclass A {\n  const X = 1;\n  public const Y = 2;\n  const lower = 3;\n}\n",
     "class A @2 [constant X @3; constant Y @4]; constant X @3"},
    {"namespacedClassIsFound",
     "<?php\nnamespace App {\n    class Service {\n        public function run() {}\n    }\n}\n",
     "class Service @3 [method run @4]"},
};

class PhpFallbackTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PhpFallbackTest, ClassesThenConstants)
{
    SymbolParser parser;
    // The path names no real file; the source under test is the second argument.
    const QVariantMap result =
        parser.parsePhp(QStringLiteral("/nowhere/a.php"), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(briefSymbols(result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PhpFallbackTexts, PhpFallbackTest, ::testing::ValuesIn(kPhpCases),
                         NamedBy<&TextCase::name>());

TEST(PhpFallbackResult, SevenKeysAndNoSnippetsOrRelations)
{
    SymbolParser parser;
    const QVariantMap result = parser.parsePhp(
        QStringLiteral("/nowhere/a.php"),
        QStringLiteral(
            "<?php\nclass A {\n  public function a() { $this->b(); }\n  public function b() {}\n}\n"
            "class B {}\n"));
    // QMap returns its keys in ascending order, so the expected list is alphabetical, and an added
    // or dropped key fails the comparison.
    EXPECT_EQ(result.keys(), (QStringList{"cssSummary", "fileName", "language", "path",
                                          "quickLinks", "summary", "symbols"}));
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("2 top-level symbols"));
    const QVariantMap a = topLevel(result, QStringLiteral("A"));
    // Method a does call b, so the empty lists show that PHP methods carry no relations here,
    // unlike the free functions in the next test.
    for (const QVariant& entry : a.value("members").toList()) {
        const QVariantMap member = entry.toMap();
        EXPECT_TRUE(member.value("snippet").toString().isEmpty());
        EXPECT_TRUE(member.value("calls").toList().isEmpty());
        EXPECT_TRUE(member.value("calledBy").toList().isEmpty());
    }
}

// A function whose body never closes ends at the next declaration: its
// snippet, and so its calls, are its own.
TEST(PhpFallbackResult, UnclosedFunctionEndsAtTheNextDeclaration)
{
    SymbolParser parser;
    const QVariantMap result =
        parser.parsePhp(QStringLiteral("/nowhere/a.php"),
                        QStringLiteral("<?php\nfunction a() {\n  b();\nfunction b() {\n  c();\n}\n"
                                       "function c() {}\n"));
    EXPECT_EQ(briefSymbols(result), "function a @2; function b @4; function c @7");
    const QVariantMap a = topLevel(result, QStringLiteral("a"));
    EXPECT_EQ(a.value("snippet").toString(), QStringLiteral("function a() {\n  b();"));
    EXPECT_EQ(relationNames(a, "calls"), QStringList{QStringLiteral("b")});
    EXPECT_EQ(relationNames(topLevel(result, QStringLiteral("b")), "calls"),
              QStringList{QStringLiteral("c")});
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("3 top-level symbols"));
}

// Indentation decides what a class owns. Under a tab-indented class, a tab plus four spaces is
// deeper and counts, while eight spaces do not. A comment at column zero leaves the body open, but
// a def there ends it. The method of a nested class is listed under both classes, and a name
// already taken by a class hides a later function or class of that name.
constexpr TextCase kPythonCases[] = {
    {"methodOnTheLineAfterTheClass", "class A:\n    def run(self):\n        pass\n",
     "class A @1 [method run @2]"},
    {"eachClassKeepsItsOwnMethods",
     "class A:\n    def a(self): pass\n\nclass B:\n    def b(self): pass\n",
     "class A @1 [method a @2]; class B @4 [method b @5]"},
    {"nestedClassLendsItsMethodsOutward",
     "class A:\n    class B:\n        def inner(self): pass\n    def outer(self): pass\n",
     "class A @1 [method inner @3; method outer @4]; class B @2 [method inner @3]"},
    {"commentsAndBlankLinesKeepTheBodyOpen",
     "class A:\n    def a(self): pass\n# note\n\n    def b(self): pass\ndef free(): pass\n",
     "class A @1 [method a @2; method b @5]; function free @6"},
    {"defOnTheClassLine", "class A: def f(self): pass\n", "class A @1 [method f @1]"},
    {"tabIndentedClassNeedsTabs",
     "\tclass A:\n\t    def a(self): pass\n        def b(self): pass\n",
     "class A @1 [method a @2]"},
    {"nestedFunctionsAreMethodsNeverFunctions",
     "class A:\n    def a(self):\n        def helper(): pass\n",
     "class A @1 [method a @2; method helper @3]"},
    {"coroutinesAreNotFound", "async def fetch(): pass\n", ""},
    {"classNameWinsOverFunction", "class run:\n    pass\ndef run(): pass\nclass run:\n    pass\n",
     "class run @1"},
    {"blankLinesAboveDoNotCount", "\n\n\nclass A:\n    pass\n", "class A @4"},
};

class PythonFallbackTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PythonFallbackTest, ClassesWithTheirMethodsThenFunctions)
{
    SymbolParser parser;
    const QVariantMap result =
        parser.parsePython(QStringLiteral("/nowhere/a.py"), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(briefSymbols(result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PythonFallbackTexts, PythonFallbackTest, ::testing::ValuesIn(kPythonCases),
                         NamedBy<&TextCase::name>());

// Shared by the direct and the end-to-end test, whose expected lines depend on this layout: A at
// 3, B at 7, the decorator at 11, helper at 12 and bad at 15. The last def never closes its
// parameter list, which makes the source invalid Python.
const char kShapes[] =
    "import os\n\nclass A:\n    def run(self):\n        return helper()\n\nclass B:\n    def go(self):\n"
    "        pass\n\n@app.route(\"/ping\", methods=[\"POST\"])\ndef helper():\n    return 1\n\n"
    "def bad(a, b:\n";

TEST(PythonFallbackResult, CallsRoutesAndImportsComplete)
{
    SymbolParser parser;
    const QVariantMap result =
        parser.parsePython(QStringLiteral("/nowhere/shapes.py"), QString::fromUtf8(kShapes));
    EXPECT_EQ(
        briefSymbols(result),
        "class A @3 [method run @4]; class B @7 [method go @8]; function helper @12; function bad @15");
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("4 top-level symbols"));
    // Calls are attached to the method rather than its class, so the member has to be taken out
    // first.
    const QVariantMap run =
        topLevel(result, QStringLiteral("A")).value("members").toList().first().toMap();
    EXPECT_EQ(relationNames(run, "calls"), QStringList{"helper"});
    const QVariantList routes = result.value("routes").toList();
    // A fatal check, because calling first() on an empty list is not allowed.
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().toMap().value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(routes.first().toMap().value("path").toString(), QStringLiteral("/ping"));
    const QVariantList dependencies = result.value("dependencies").toList();
    ASSERT_EQ(dependencies.size(), 1);
    EXPECT_EQ(dependencies.first().toMap().value("target").toString(), QStringLiteral("os"));
    // A direct call of the parser reports no source mode for the file; an absent key would also
    // read as an empty string.
    EXPECT_TRUE(result.value("analysisSourceMode").toString().isEmpty());
}

TEST(PythonFallbackEndToEnd, BrokenLastFunctionIsListedBesideTheTree)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("shapes.py"), kShapes);
    // The engine needs a real file, so the same text is written to a temporary directory first.
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(
        briefSymbols(result),
        "class A @3 [method run @4]; class B @7 [method go @8]; function helper @12; function bad @15");
    // The mode is set per symbol: bad, whose header is broken, has to be marked as found
    // heuristically.
    EXPECT_EQ(topLevel(result, QStringLiteral("bad")).value("sourceMode").toString(),
              QStringLiteral("heuristic"));
}

} // namespace
