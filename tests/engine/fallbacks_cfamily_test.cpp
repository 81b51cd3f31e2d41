/*
 * Feeds short C++, Java, C# and Rust texts straight to SymbolParser and checks what its text-based
 * parsers find. A table of cases goes through runFallback, which picks the parser by language, and
 * briefSymbols, which turns the result into one line to compare. Separate tests then look at what
 * that line leaves out: calls, dependencies, routes, summaries and snippets. The last test runs
 * the whole engine on a broken C++ file to show that these results reach its output.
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

// One source text and the symbols it must give. The rows record what the parsers miss as well as
// what they find, so a parser change that finds more also needs its rows updated.
struct FallbackCase {
    // Becomes the test name through NamedBy, so no two rows may share it.
    const char* name;
    const char* language; // cpp, java, csharp or rust
    const char* text;
    // Symbols as `kind name @line`, joined with "; ", with the members of a type in square
    // brackets after it. Empty when nothing may be found.
    const char* expected;
};

// Lets GoogleTest show the case by name instead of dumping the bytes of the struct.
void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

// Picks the parser for a language and returns its result map. The text is passed in directly and
// the path is made up, so no file has to exist.
QVariantMap runFallback(const QString& language, const QString& text)
{
    // A new parser for each call, so no case can depend on what an earlier one left in it.
    SymbolParser parser;
    // The only parser here that also takes the language name.
    if (language == QLatin1String("cpp"))
        return parser.parseCppLike(QStringLiteral("/nowhere/a.cpp"), text, language);
    if (language == QLatin1String("java"))
        return parser.parseJava(QStringLiteral("/nowhere/A.java"), text);
    if (language == QLatin1String("csharp"))
        return parser.parseCSharp(QStringLiteral("/nowhere/A.cs"), text);
    // Rust is what remains after the three tests above, so a row with any other language name is
    // parsed as Rust as well.
    return parser.parseRust(QStringLiteral("/nowhere/a.rs"), text);
}

// The order is that of the parser's passes, not of the lines: in Rust, `function new @3` comes
// before `struct Point @1`, and impls come last. The line is where the head starts, so `static`,
// `int` and `main(void) {` on three lines give `main @1`. Languages differ on repeats: Java keeps
// both overloads, `f @2` and `f @3`, while C# keeps one `Put @4`. Java methods sit inside their
// type and also in the types around it, so `inner` is listed under both Outer and Inner; C#
// methods stand beside their class.
constexpr FallbackCase kCases[] = {
    // C and C++
    {"cppPrototypesAreNoFunctionsBraceOnNextLineIs", "cpp",
     "int declared(int a);\nint defined(int a)\n{\n  return a;\n}\n", "function defined @2"},
    {"cppQualifiedDefinitionsAndBareConstructorsAreNotFound", "cpp",
     "class Box {\n  Box() {}\n  virtual ~Box() {}\n  int size() const { return 0; }\n};\n"
     "int Box::area() { return 1; }\n",
     "class Box @1; function ~Box @3; function size @4"},
    {"cppElseIfIsNoFunction", "cpp", "void run() {\n  if (a) {\n  } else if (b) {\n  }\n}\n",
     "function run @1"},
    {"cppForwardDeclarationKeepsTheFirstLine", "cpp",
     "struct Node;\n\nstruct Node {\n  int v;\n};\n", "struct Node @1"},
    {"cppTemplateHeadsAndLineEnds", "cpp",
     "template <typename T, typename U>\nT pick(T a, U b)\n{\n  return a;\n}\nstatic int tail(int a)\n",
     "function pick @1; function tail @6"},
    {"cppNameAfterWordsOnEarlierLines", "cpp", "static\nint\nmain(void) {\n}\n",
     "function main @1"},
    {"cppKeywordsNameNoDeclaration", "cpp",
     "/*\n * a simple\n * sizeof(struct x) reports more\n * than the payload { size }.\n */\n"
     "typedef int (*cb)\n  (int a) {\n}\nstatic void __attribute__((unused)) quiet(void) {\n}\n"
     "  else (x) {\n}\ncase(1) {\n}\nstruct public {\n};\nint sizes(void)\n{\n}\n",
     "function sizes @17"},
    // Prose in comments is no head; the function after it stays.
    {"cppCommentProseNamesNothing", "cpp",
     "/* Returns:\n * FORMADD_INCOMPLETE     if the some FormInfo is not complete (or error)\n"
     " *   ex_summarize(node) {\n */\n// call it later (now)\nint\nreal_function (int a)\n{\n}\n",
     "function real_function @6"},
    // A macro alone on its line ends what stands before it: the head after
    // it starts on its own line (a one-word head such as `TEST_BEGIN(x) {`
    // is none), and a macro before the head on its line stays part of it.
    {"cppBareMacroLineStartsNoHead", "cpp",
     "TEST_END\n\nTEST_BEGIN(test_one) {\n}\nTEST_END\nMY_API int\nexported(void) {\n}\n",
     "function exported @6"},
    // Java
    {"javaEachTypeTakesTheMethodsOfItsBody", "java",
     "class A {\n  A() {}\n  void a() {}\n}\nclass B {\n  public B() {\n  }\n  void b() {}\n}\n",
     "class A @1 [method a @3]; class B @5 [method b @8]"},
    {"javaNestedTypesLendMethodsOutward", "java",
     "public class Outer {\n  static class Inner {\n    void inner() {}\n  }\n  void outer() {}\n}\n",
     "class Outer @1 [method inner @3; method outer @5]"},
    {"javaInnerTypeWithOneModifierIsFound", "java",
     "public class Outer {\n  private class Inner {\n    void inner() {}\n  }\n}\n",
     "class Outer @1 [method inner @3]; class Inner @2 [method inner @3]"},
    {"javaBodilessMethodsAndStatementsAreNot", "java",
     "interface Shape {\n  double area();\n  public void draw() throws Exception {\n    if (x) {\n    } else if (y) {\n"
     "    }\n  }\n}\n",
     "interface Shape @1 [method draw @3]"},
    {"javaColumnZeroMethodNeedsABlankLineAbove", "java",
     "enum Kind {\nvoid a() {}\n\nvoid b() {}\n}\n", "enum Kind @1 [method b @4]"},
    {"javaNoTypeNoSymbols", "java", "  void lonely() {}\n", ""},
    {"javaOverloadsAndTwinTypesStay", "java",
     "class A {\n  void f() {}\n  void f(int x) {}\n}\nclass A {}\n",
     "class A @1 [method f @2; method f @3]; class A @5"},
    // C#
    {"csharpKindsFollowTheKeyword", "csharp",
     "public static partial class Tools {}\nrecord Point(int X);\nstruct Pair {}\n",
     "class Tools @1; record Point @2; struct Pair @3"},
    {"csharpConstructorsDropAndOverloadsMerge", "csharp",
     "class Box {\n  public Box() {\n  }\n  void Put(int a) {\n  }\n  void Put(string a)\n  {\n  }\n}\n",
     "class Box @1; method Put @4"},
    {"csharpArrowBodiesStatementsAndTypedLocalsAreNot", "csharp",
     "class C {\n  int Size() => 1;\n  void Run() {\n    if (x) {\n    } else if (y) {\n    }\n    int n = 1;\n"
     "    var total = 2;\n  }\n}\n",
     "class C @1; method Run @3; variable total @8"},
    // Rust
    {"rustPublicDetailAndTypes", "rust",
     "fn publish() {}\npub fn open<T: Clone>(x: T) {}\npub(crate) fn hidden() {}\nasync fn later() {}\n"
     "pub struct Point;\n",
     "function publish @1; function open @2; struct Point @5"},
    {"rustImplsOnlyForTypesNotDeclared", "rust",
     "struct Point;\nimpl Point {\n    fn new() -> Self { Point }\n}\nimpl<T> fmt::Display for Wrapper<T> {\n}\n"
     "impl Later where T: Copy {\n}\n",
     "function new @3; struct Point @1; impl Wrapper<T> @5"},
};

// Carries no state; each case brings its text with it.
class CFamilyFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

// The whole list is compared as one string, so a symbol that is extra, missing, moved to another
// line or out of order fails the case.
TEST_P(CFamilyFallbackTest, SymbolsComePassByPass)
{
    const FallbackCase& c = GetParam();
    EXPECT_EQ(briefSymbols(runFallback(QString::fromUtf8(c.language), QString::fromUtf8(c.text))),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(CFamilyFallbackTexts, CFamilyFallbackTest, ::testing::ValuesIn(kCases),
                         NamedBy<&FallbackCase::name>());

// Uses one small text per language in which `a` calls `b`, except for C#, where the text registers
// a route instead. The languages differ in where the call is recorded, if at all.
TEST(CFamilyFallbackResult, RelationsDependenciesAndRoutesPerLanguage)
{
    const QVariantMap cpp =
        runFallback(QStringLiteral("cpp"),
                    QStringLiteral("#include <vector>\nvoid a() {\n  b();\n}\nvoid b() {\n}\n"));
    // `a` plainly calls `b` here, yet the C++ fallback records no calls.
    EXPECT_TRUE(relationNames(topLevel(cpp, QStringLiteral("a")), "calls").isEmpty());
    EXPECT_EQ(cpp.value("dependencies").toList().size(), 1);
    // Only top-level symbols are counted: `a` and `b` here, but one for the Java text below, whose
    // two methods are members of `A`.
    EXPECT_EQ(cpp.value("summary").toString(), QStringLiteral("2 top-level symbols"));

    const QVariantMap java = runFallback(
        QStringLiteral("java"),
        QStringLiteral(
            "import java.util.List;\nclass A {\n  void a() {\n    b();\n  }\n  void b() {\n  }\n}\n"));
    const QVariantList javaMembers = topLevel(java, QStringLiteral("A")).value("members").toList();
    // Checked before first() is used, which needs a list that is not empty.
    ASSERT_EQ(javaMembers.size(), 2);
    // Java records the call on the member `a` inside the class, not on a top-level symbol.
    EXPECT_EQ(relationNames(javaMembers.first().toMap(), "calls"), QStringList{"b"});
    EXPECT_EQ(java.value("dependencies").toList().size(), 1);
    EXPECT_EQ(java.value("summary").toString(), QStringLiteral("1 top-level symbols"));

    const QVariantMap csharp = runFallback(
        QStringLiteral("csharp"),
        QStringLiteral(
            "using System;\nvar app = builder.Build();\napp.MapGet(\"/items\", () => 1);\n"));
    EXPECT_EQ(csharp.value("dependencies").toList().size(), 1);
    // The route is read with first() next, so there must be exactly one before going on.
    ASSERT_EQ(csharp.value("routes").toList().size(), 1);
    EXPECT_EQ(csharp.value("routes").toList().first().toMap().value("path").toString(),
              QStringLiteral("/items"));

    const QVariantMap rust =
        runFallback(QStringLiteral("rust"),
                    QStringLiteral("use std::fmt;\npub fn a() {\n    b();\n}\nfn b() {}\n"));
    // The `pub` of Rust comes out as the detail "public".
    EXPECT_EQ(topLevel(rust, QStringLiteral("a")).value("detail").toString(),
              QStringLiteral("public"));
    // The link is read from the called side: `b` names `a`, although only the body of `a` mentions
    // the call.
    EXPECT_EQ(relationNames(topLevel(rust, QStringLiteral("b")), "calledBy"), QStringList{"a"});
    EXPECT_EQ(rust.value("dependencies").toList().size(), 1);
    // The parsers themselves set no source mode and no notices. A missing key reads as empty too,
    // so this holds whether the keys are absent or blank.
    for (const QVariantMap& result : {cpp, java, csharp, rust}) {
        EXPECT_TRUE(result.value("analysisSourceMode").toString().isEmpty());
        EXPECT_TRUE(result.value("analysisNotices").toList().isEmpty());
    }
}

// A snippet runs from the head to its closing brace, without the blank lines before it or the line
// end after it. If the brace is missing, a fixed window of lines is used instead.
TEST(CFamilyFallbackResult, SnippetsAreTheDeclarationsBlocks)
{
    const QVariantMap cpp = runFallback(
        QStringLiteral("cpp"), QStringLiteral("\n\nint add(int a, int b) {\n  return a + b;\n}\n"));
    EXPECT_EQ(topLevel(cpp, QStringLiteral("add")).value("snippet").toString(),
              QStringLiteral("int add(int a, int b) {\n  return a + b;\n}"));
    // No closing brace: the line with two lines around it.
    const QVariantMap open =
        runFallback(QStringLiteral("rust"), QStringLiteral("a\nb\nfn f() {\nc\nd\ne\n"));
    EXPECT_EQ(topLevel(open, QStringLiteral("f")).value("snippet").toString(),
              QStringLiteral("a\nb\nfn f() {\nc\nd"));
}

// A C++ file whose tree yields no symbols answers the fallback's.
TEST(CFamilyFallbackEndToEnd, CppWithoutTreeSymbolsAnswersTheFallback)
{
    TempDir dir;
    // The stray macros and unbalanced braces are deliberate: the text must stay broken enough that
    // the syntax tree gives no symbols. Tidying it would send the file down the other path and the
    // checks below would no longer test the fallback.
    const QString path = dir.write(QStringLiteral("macros.cpp"),
                                   "#include \"local.h\"\nMAGIC struct Shape {\nint run(int a) {\n"
                                   "  return helper(a);\nEND\nvoid helper(int b) {\n}}}}\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    const QVariantList symbols = result.value("symbols").toList();
    // Without this an empty list would pass, since the loop below would check nothing.
    ASSERT_FALSE(symbols.isEmpty()) << run.out.constData();
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        // The mark that tells the symbols came from the fallback and not from the tree.
        EXPECT_EQ(symbol.value("sourceMode").toString(), QStringLiteral("heuristic"));
        // `run` calls `helper`, but as in the direct C++ test no calls are kept.
        EXPECT_TRUE(symbol.value("calls").toList().isEmpty());
    }
}

} // namespace
