/*
 * Checks how the arguments of a call decide which definitions it can reach, at three levels: the
 * edges found in whole small projects, the range of counts read from a callable's parameter text,
 * and the count read from the text of a call. Each level has its own parameterized suite: a struct
 * holds the input and the expected result, one short body runs it, and a table lists the cases by
 * language. The suites share no state and need no order. A count that cannot be told is written as
 * -1 in the two lower tables, while in the project cases it shows as an edge that stays although
 * the written count does not match.
 */
#include "index/CallArity.h"
#include "relations/TextArguments.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// A call reaches a callable in another file only if its arguments can be
// what the callable takes: their number (defaults may be left out, a
// variadic takes more, a spread or a trailing closure counts as the language
// counts it) and, in Swift, their labels. Each case writes a small project
// and asks for its first file: `misfit` passes a count no namesake takes (no
// edge), `nearMiss` one that only a default, variadic, closure or spread
// lets fit (the edge stays), `overload` reaches the one overload that fits.
// Chosen by name alone, an edge is low, and arguments never make one of
// several namesakes the only one (`ambiguous`).

namespace {

// The fixture is empty because a case brings everything it needs: its label, its files as pairs of
// path and text, and the expected lines. The first pair is the file whose calls are listed, so the
// order of the pairs matters, and a new case must put the calling file first.
class ArgumentCounts : public ::testing::TestWithParam<ProjectCallCase> {};

// The expected list is complete, so a caller without an edge is simply absent from it. In the
// `cpp` case `misfit` passes 3 arguments to `scale(int a, int b)` and has no line; should an edge
// appear for it, the comparison fails just as it would for a missing one. Leaving a caller out of
// the expectation is therefore a claim of its own.
TEST_P(ArgumentCounts, RuleOutWhatTheCallCannotFill)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::LinesAndConfidence), c.calls);
}

// Some edges are absent or present for less obvious reasons. In `cppOwnMemberHidesFreeFunction`,
// `run` passes 2 arguments, which neither `Store::reset` (1) nor the free `reset` (0) takes. In
// `java`, `renderRow(1)` fits only Ledger's method, yet gets no edge because Sheet has the name
// too; `twoCounts` keeps its edge since one of its two calls fits. In `swift`,
// `typeMismatch(Int.self, context)` has the right count but lacks the label `at`. In `cpp`,
// `scale(PAIR)` stays, as a macro may expand to several arguments.
INSTANTIATE_TEST_SUITE_P(
    AcrossFiles, ArgumentCounts,
    ::testing::Values(
        ProjectCallCase{
            "cpp",
            {{"src/main.cpp",
              "#include \"util.h\"\n\n"
              "int misfit() { return Util::scale(1, 2, 3); }\n"
              "int nearMiss() { return Util::total(1) + Util::format(\"%d\", 1, 2); }\n"
              "int overload() { return Util::pick(1, 2, 3); }\n"
              "int unknown() { return Util::scale(PAIR); }\n"
              "int freeFunction() { return twice(1, 2); }\n"},
             {"src/util.h", "struct Util {\n"
                            "  static int scale(int a, int b);\n"
                            "  static int total(int a, int b = 0, int c = 0);\n"
                            "  static int format(const char* f, ...);\n"
                            "  static int pick(int a);\n"
                            "  static int pick(int a, int b, int c);\n};\n"
                            "int twice(int a);\n"
                            "int twice(int a, int b);\n"},
             {"src/util.cpp", "#include \"util.h\"\n\n"
                              "int Util::scale(int a, int b) { return a * b; }\n"
                              "int Util::total(int a, int b, int c) { return a + b + c; }\n"
                              "int Util::format(const char* f, ...) { return 0; }\n"
                              "int Util::pick(int a) { return a; }\n"
                              "int Util::pick(int a, int b, int c) { return a + b + c; }\n"
                              "int twice(int a) { return 2 * a; }\n"
                              "int twice(int a, int b) { return 2 * a + b; }\n"}},
            {"nearMiss: format@util.cpp:5 (import, high), total@util.cpp:4 (import, high)",
             "overload: pick@util.h:6 (import, high)", "unknown: scale@util.cpp:3 (import, high)",
             "freeFunction: twice@util.cpp:8 (import, high)"}},
        ProjectCallCase{
            "cFunctionsDeclaredInAHeader",
            {{"src/main.c", "#include \"util.h\"\n\n"
                            "int misfit(void) { return scale(1, 2, 3); }\n"
                            "int nearMiss(void) { return scale(1, 2) + logf(\"%d\", 1, 2); }\n"
                            "int openList(void) { return anything(1, 2); }\n"
                            "int conditional(void) { return pack(1, 2); }\n"},
             {"src/util.h", "int scale(int a, int b);\nint logf(const char* f, ...);\n"
                            "int anything();\nint pack(int a, int b);\n"},
             {"src/util.c",
              "#include \"util.h\"\n\n"
              "int scale(int a, int b) { return a * b; }\n"
              "int logf(const char* f, ...) { return 0; }\n"
              "int anything() { return 0; }\n"
              "int pack(int a, int b\n#if EXTRA\n, int c\n#endif\n) { return a; }\n"}},
            {"nearMiss: logf@util.c:4 (import, high), scale@util.c:3 (import, high)",
             "openList: anything@util.c:5 (import, high)",
             "conditional: pack@util.c:6 (import, high)"}},
        ProjectCallCase{"cppOwnMemberHidesFreeFunction",
                        {{"src/store.cpp", "#include \"store.h\"\n#include \"util.h\"\n\n"
                                           "void Store::run() { reset(1, 2); }\n"
                                           "void Store::again() { reset(2); }\n"},
                         {"src/store.h", "struct Store {\n  void reset(int a);\n  void run();\n"
                                         "  void again();\n};\n"},
                         {"src/store_reset.cpp", "#include \"store.h\"\n\n"
                                                 "void Store::reset(int a) {}\n"},
                         {"src/util.h", "void reset();\n"},
                         {"src/util.cpp", "#include \"util.h\"\n\nvoid reset() {}\n"}},
                        {"again: reset@store_reset.cpp:3 (qualifier, medium)"}},
        ProjectCallCase{"java",
                        {{"src/main/java/app/Main.java",
                          "package app;\n\nclass Main {\n"
                          "    int misfit() { return Util.scale(1, 2, 3); }\n"
                          "    int nearMiss() { return Util.total(1) + Util.total(1, 2, 3); }\n"
                          "    int overload() { return Util.pick(1, 2, 3); }\n"
                          "    int byName(Book book) { return book.computeTotal(1, 2); }\n"
                          "    int byNameMisfit(Book book) { return book.computeTotal(1); }\n"
                          "    int twoCounts() { return Util.scale(1, 2) + Util.scale(1, 2, 3); }\n"
                          "    int ambiguous(Row row) { return row.renderRow(1); }\n}\n"},
                         {"src/main/java/app/Ledger.java",
                          "package app;\n\nclass Ledger {\n"
                          "    int computeTotal(int a, int b) { return a + b; }\n"
                          "    int renderRow(int a) { return a; }\n}\n"},
                         {"src/main/java/app/Sheet.java",
                          "package app;\n\nclass Sheet {\n"
                          "    int renderRow(int a, int b) { return a + b; }\n}\n"},
                         {"src/main/java/app/Util.java",
                          "package app;\n\nclass Util {\n"
                          "    static int scale(int a, int b) { return a * b; }\n"
                          "    static int total(int a, int... rest) { return a; }\n"
                          "    static int pick(int a) { return a; }\n"
                          "    static int pick(int a, int b, int c) { return a + b + c; }\n}\n"}},
                        {"nearMiss: total@Util.java:5 (qualifier, medium)",
                         "overload: pick@Util.java:7 (qualifier, medium)",
                         "byName: computeTotal@Ledger.java:4 (unique-name, low)",
                         "twoCounts: scale@Util.java:4 (qualifier, medium)"}},
        ProjectCallCase{
            "csharp",
            {{"src/App/Main.cs", "namespace App;\n\nclass Main {\n"
                                 "    int Misfit() { return Util.Scale(1, 2, 3); }\n"
                                 "    int NearMiss() { return Util.Total(1)\n"
                                 "        + Util.Sum(1, 2, 3, 4); }\n"
                                 "    int Overload() { return Util.Pick(1, 2, 3); }\n}\n"},
             {"src/App/Util.cs",
              "namespace App;\n\nstatic class Util {\n"
              "    public static int Scale(int a, int b) { return a * b; }\n"
              "    public static int Total(int a, int b = 0) { return a + b; }\n"
              "    public static int Twice(this Store s, int x) { return x * 2; }\n"
              "    public static int Sum(int a, params int[] rest) { return a; }\n"
              "    public static int Pick(int a) { return a; }\n"
              "    public static int Pick(int a, int b, int c) { return a + b + c; }\n}\n"},
             {"src/App/Store.cs", "namespace App;\n\nclass Store {\n}\n"}},
            {"NearMiss: Sum@Util.cs:7 (qualifier, medium), Total@Util.cs:5 (qualifier, medium)",
             "Overload: Pick@Util.cs:9 (qualifier, medium)"}},
        ProjectCallCase{
            "kotlin",
            {{"src/main/kotlin/app/Main.kt",
              "package app\n\nclass Main {\n"
              "    fun misfit() = Util.scale(1, 2, 3)\n"
              "    fun nearMiss() = Util.total(1) + Util.repeat(2) { it }\n"
              "    fun overload() = Util.pick(1, 2, 3)\n"
              "    fun spread(xs: IntArray) = Util.scale(*xs)\n}\n"},
             {"src/main/kotlin/app/Util.kt",
              "package app\n\nobject Util {\n"
              "    fun scale(a: Int, b: Int): Int = a * b\n"
              "    fun total(a: Int, b: Int = 0): Int = a + b\n"
              "    fun repeat(times: Int, block: (Int) -> Int): Int = block(times)\n"
              "    fun pick(a: Int): Int = a\n"
              "    fun pick(a: Int, b: Int, c: Int): Int = a + b + c\n}\n"}},
            {"nearMiss: repeat@Util.kt:6 (qualifier, medium), total@Util.kt:5 (qualifier, medium)",
             "overload: pick@Util.kt:8 (qualifier, medium)",
             "spread: scale@Util.kt:4 (qualifier, medium)"}},
        ProjectCallCase{
            "swift",
            {{"Sources/App/Main.swift",
              "struct Main {\n"
              "    func misfit() -> Int { Util.scale(1, 2, 3) }\n"
              "    func nearMiss() -> Int { Util.total(1) }\n"
              "    func closure() -> Int { return Util.times(2) { $0 } }\n"
              "    func overload() -> Int { Util.pick(first: 1) }\n"
              "    func labels() -> Error { DecodingError.typeMismatch(Int.self, context) }\n"
              "}\n"},
             {"Sources/App/Util.swift",
              "enum Util {\n"
              "    static func scale(_ a: Int, _ b: Int) -> Int { a * b }\n"
              "    static func total(_ a: Int, _ b: Int = 0) -> Int { a + b }\n"
              "    static func times(_ count: Int, body: (Int) -> Int) -> Int { body(count) }\n"
              "    static func pick(first: Int) -> Int { first }\n"
              "    static func pick(_ a: Int) -> Int { a }\n}\n"},
             {"Sources/App/Errors.swift",
              "extension DecodingError {\n"
              "    static func typeMismatch(_ type: Any.Type, at path: [CodingKey]) -> Self {\n"
              "        fatalError()\n    }\n}\n"}},
            {"nearMiss: total@Util.swift:3 (qualifier, medium)",
             "closure: times@Util.swift:4 (qualifier, medium)",
             "overload: pick@Util.swift:5 (qualifier, medium)"}},
        ProjectCallCase{
            "go",
            {{"app/main.go", "package app\n\nimport \"example.com/m/util\"\n\n"
                             "func Misfit() int { return util.Scale(1, 2, 3) }\n\n"
                             "func NearMiss() int { return util.Total(1) + util.Scale(pair()) }\n\n"
                             "func pair() (int, int) { return 1, 2 }\n"},
             {"util/util.go", "package util\n\n"
                              "func Scale(a, b int) int { return a * b }\n\n"
                              "func Total(a int, rest ...int) int { return a }\n"},
             {"go.mod", "module example.com/m\n"}},
            {"NearMiss: Scale@util.go:3 (import, high), Total@util.go:5 (import, high), pair:9 (high)"}},
        ProjectCallCase{
            "python",
            {{"app/main.py",
              "from app.util import scale, total, fetch, Helper\n\n\n"
              "def misfit():\n    return scale(1, 2, 3)\n\n\n"
              "def near_miss(h, xs):\n"
              "    return total(1) + fetch(1, 2) + Helper.run(h, 1) + scale(*xs)\n\n\n"
              "def receiver_named_this(h: Helper):\n    return h.summarize_row(1)\n"},
             {"app/util.py", "def scale(a, b):\n    return a * b\n\n\n"
                             "def total(a, *rest):\n    return a\n\n\n"
                             "@cached\ndef fetch(a):\n    return a\n\n\n"
                             "class Helper:\n    def run(self, x):\n        return x\n\n"
                             "    def summarize_row(this, x):\n        return x\n"}},
            {"near_miss: fetch@util.py:10 (import, high), run@util.py:15 (import, high), scale@util.py:1 (import, high), total@util.py:5 (import, high)",
             "receiver_named_this: summarize_row@util.py:18 (unique-name, low)"}},
        ProjectCallCase{
            "typeScript",
            {{"src/main.ts", "import { scale, total } from './util';\n\n"
                             "export function misfit() {\n  return scale(1, 2, 3);\n}\n\n"
                             "export function nearMiss(xs: number[]) {\n"
                             "  return total(1) + scale(...xs);\n}\n"},
             {"src/util.ts", "export function scale(a: number, b: number) {\n  return a * b;\n}\n\n"
                             "export function total(a: number, b?: number, c = 2) {\n"
                             "  return a;\n}\n"}},
            {"nearMiss: scale@util.ts:1 (import, high), total@util.ts:5 (import, high)"}},
        // A value made by a call takes what the call returns: its count is open,
        // while a function written directly keeps its own.
        ProjectCallCase{
            "typeScriptValueMadeByACall",
            {{"src/page.ts", "import useStyles, { scale } from './styles';\n\n"
                             "export function Page() {\n  return useStyles() + scale();\n}\n"},
             {"src/styles.ts",
              "export const scale = (a: number) => a * 2;\n"
              "const useStyles = createStyles(({ token }) => ({ color: token }));\n"
              "export default useStyles;\n"}},
            {"Page: useStyles@styles.ts:2 (import, high)"}},
        ProjectCallCase{
            "javaScriptChecksNoCounts",
            {{"src/main.js", "import { scale } from './util';\n\n"
                             "export function anyCount() {\n  return scale(1, 2, 3);\n}\n"},
             {"src/util.js", "export function scale(a, b) {\n  return a * b;\n}\n"}},
            {"anyCount: scale@util.js:1 (import, high)"}},
        ProjectCallCase{
            "php",
            {{"src/main.php",
              "<?php\nrequire_once 'util.php';\n\n"
              "function misfit() { return scale(1); }\n"
              "function nearMiss($xs) { return scale(1, 2, 3) + total(...$xs); }\n"},
             {"src/util.php", "<?php\nfunction scale($a, $b) { return $a * $b; }\n"
                              "function total($a, $b = 1) { return $a + $b; }\n"}},
            {"nearMiss: scale@util.php:2 (import, high), total@util.php:3 (import, high)"}},
        ProjectCallCase{
            "ruby",
            {{"lib/main.rb", "require_relative 'util'\n\n"
                             "class Main\n"
                             "  def misfit\n    Util.scale(1, 2, 3)\n  end\n\n"
                             "  def near_miss(xs)\n"
                             "    Util.total(1) + Util.scale(*xs) + Util.each_item(1) { |x| x }\n"
                             "  end\nend\n"},
             {"lib/util.rb", "class Util\n"
                             "  def self.scale(a, b)\n    a * b\n  end\n\n"
                             "  def self.total(a, b = 0)\n    a + b\n  end\n\n"
                             "  def self.each_item(a, &block)\n    block.call(a)\n  end\n"
                             "end\n"}},
            {"near_miss: each_item@util.rb:10 (import, high), scale@util.rb:2 (import, high), total@util.rb:6 (import, high)"}}),
    NamedBy<&ProjectCallCase::label>());

// One parameter text and the span of argument counts it must yield. The same kind of list can give
// different spans depending on where it stands: two plain parameters give 2 to 2 for a free
// function in `a.c`, but 0 to 2 for a member of `A` in `a.cpp`. That is why language, path and
// owner belong to the input and not only the signature.
struct RangeCase {
    // The label is used for the test's name as well as for failure messages. GoogleTest needs the
    // names in one instantiation to be unique and not empty, so use letters and digits only and do
    // not reuse a label within a table.
    const char* label;
    // Selects the counting rules. C has no value of its own: its cases use `cpp` with a path
    // ending in `.c`. JavaScript is `script`, for which `(a, b)` still gives 0 to -1, while `ts`
    // and `tsx` do check counts.
    const char* language;
    // Only the text of the path is passed on; the test creates no such file. The extension matters
    // for C and C++: `(a: int, b: int = 0)` in `a.hpp` keeps its minimum of 1, whereas a member's
    // list in `a.cpp` gets a minimum of 0.
    const char* path;
    // The type the callable belongs to, or an empty string for a free function. It changes the
    // result: `()` in `a.cpp` means exactly 0 for a member of `A`, and `(a: int)` without an owner
    // there is left open. In Python an owner makes the first parameter a receiver, so `(this, a)`
    // takes 1 argument through an object or 2 through the class.
    const char* owner;
    // The list with its parentheses, written as name, colon, type and default in the typed
    // languages, whatever order their own syntax uses. Commas inside brackets do not separate
    // parameters: in Go, `f: func(a, b int) int` is one, so with the variadic `xs` the minimum is
    // 1.
    const char* signature;
    // How many arguments a call has to pass. Defaults and variadics add nothing, wherever they
    // stand: of the four Kotlin parameters `k`, `v = 1`, `vararg w` and `done`, only `k` and
    // `done` are required, which gives 2. Python's `/` and `*` are separators and not parameters,
    // so `(a, /, b, *, c, d = 1)` needs 3.
    int min;
    // Parameters with a default count here, those that take no argument do not: TypeScript's
    // `this` is skipped, so `this`, `a`, `b?` and a defaulted `cb` give 1 to 3, and Ruby's `(k,
    // &blk)` gives 1 to 1. A 0 is a real limit and differs from -1.
    int max; // -1: no limit
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be shown as the raw bytes of the struct and not
// by its label.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.label;
}

// The range is worked out from four strings alone, so these cases need no project, folder or
// engine run. When a project case above fails, this suite shows whether the parameter text was
// already read differently.
class ArgumentRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ArgumentRanges, ReadTheParameterText)
{
    const RangeCase& c = GetParam();
    // All four arguments are of type QString, so a mixed-up order would still compile: language,
    // path, owner, signature. An empty owner literal becomes an empty string here, which is how
    // the free functions are passed.
    const ProjectIndex::detail::ArgumentRange range = ProjectIndex::detail::argumentRangeOf(
        QString::fromUtf8(c.language), QString::fromUtf8(c.path), QString::fromUtf8(c.owner),
        QString::fromUtf8(c.signature));
    // The bounds are compared exactly, so a wider range that would still admit the right calls
    // fails too. EXPECT and not ASSERT lets one run report both bounds when both differ.
    EXPECT_EQ(range.min, c.min);
    EXPECT_EQ(range.max, c.max);
}

// What each language lets a call leave out or add; where the text does not
// tell, or the language checks no counts, any count fits (0, -1).
INSTANTIATE_TEST_SUITE_P(
    Languages, ArgumentRanges,
    ::testing::Values(
        // In a source file the defaults may stand on the class's declaration
        // alone (flameshot's grabEntireDesktop(ok) of (bool& ok, int monitor)).
        RangeCase{"cppMemberDefaultsAndEllipsis", "cpp", "a.cpp", "A",
                  "(a: int, b: std::map<int, int> = {}, ...)", 0, -1},
        RangeCase{"cppOutOfClassDefinitionTakesTheDeclarationsDefaults", "cpp", "a.cpp", "A",
                  "(ok: bool&, monitor: int)", 0, 2},
        RangeCase{"cppHeaderDeclarationKeepsItsMinimum", "cpp", "a.hpp", "A",
                  "(a: int, b: int = 0)", 1, 2},
        RangeCase{"cppParameterPack", "cpp", "a.h", "A", "(f: F, args: Args&&...)", 1, -1},
        RangeCase{"cppNoParameters", "cpp", "a.cpp", "A", "()", 0, 0},
        RangeCase{"cppFreeFunctionFoldsOverloads", "cpp", "a.cpp", "", "(a: int)", 0, -1},
        RangeCase{"cFreeFunction", "cpp", "a.c", "", "(a: int, b: int)", 2, 2},
        RangeCase{"cEmptyListTakesAnything", "cpp", "a.c", "", "()", 0, -1},
        RangeCase{"cShiftInADefaultLeavesItOpen", "cpp", "a.cpp", "A", "(a: int = 1 << 2, b: int)",
                  0, -1},
        RangeCase{"javaVarargs", "java", "A.java", "A", "(a: int, rest: String...)", 1, -1},
        RangeCase{"csharpParamsAndDefault", "csharp", "A.cs", "A",
                  "(a: int, b: int = 2, c: params int[])", 1, -1},
        RangeCase{"csharpExtensionReceiver", "csharp", "A.cs", "A", "(s: this Store, x: int)", 1,
                  2},
        RangeCase{"goVariadic", "go", "a.go", "", "(f: func(a, b int) int, xs: ...string)", 1, -1},
        RangeCase{"kotlinVarargAndLambda", "kotlin", "A.kt", "A",
                  "(k: String, v: Int = 1, w: vararg Int, done: () -> Unit)", 2, -1},
        RangeCase{"swiftDefaultAndVariadic", "swift", "A.swift", "A",
                  "(_ k: String, into v: Int = 1, items: Int...)", 1, -1},
        RangeCase{"pythonStarsAndSeparators", "python", "a.py", "", "(a, /, b, *, c, d = 1)", 3, 4},
        RangeCase{"pythonArgsAndKwargs", "python", "a.py", "", "(a, *args, **kw)", 1, -1},
        RangeCase{"pythonMethodReceiverOfAnyName", "python", "a.py", "A", "(this, a)", 1, 2},
        RangeCase{"typeScriptThisOptionalAndRest", "ts", "a.ts", "",
                  "(this: C, a: number, b?: string, cb: (x: number) => void = () => {})", 1, 3},
        RangeCase{"typeScriptRest", "tsx", "a.tsx", "", "(a: number, ...rest: number[])", 1, -1},
        RangeCase{"phpTakesMoreThanDeclared", "php", "a.php", "", "($a, $b = 1)", 1, -1},
        RangeCase{"rubyBlockSplatAndKeywords", "ruby", "a.rb", "A",
                  "(k, v = 1, *rest, key:, opt = 2, **o, &blk)", 1, -1},
        RangeCase{"rubyBlockIsNoArgument", "ruby", "a.rb", "A", "(k, &blk)", 1, 1},
        RangeCase{"javaScriptChecksNoCounts", "script", "a.js", "", "(a, b)", 0, -1},
        RangeCase{"unclosedTextTellsNothing", "java", "A.java", "A", "(a: int, b: List<int)", 0,
                  -1}),
    NamedBy<&RangeCase::label>());

// The calling side of the comparison: a piece of source with one outer call and the number of
// arguments to be read from it. Here the count is a single number, since a call passes a fixed
// number of arguments or one that cannot be told.
struct TextCountCase {
    const char* label;
    // The style decides what a block after the list means. For Kotlin, `f(1) { it }` counts 2,
    // because the trailing lambda is an argument. For Ruby, `f(1, &blk) { |x| x }` counts 1:
    // neither the block nor `&blk` is one.
    TextArgumentStyle style;
    // The text must contain a parenthesis, and none may come before that of the call under test,
    // since the position is found by searching. Nested calls after it do no harm.
    const char* text; // the call's "(" is the first in the text
    // Here -1 means that the count is open, and 0 that the list is empty, as in `f( )`. A Kotlin
    // lambda on the line after the call gives -1, where one on the same line adds 1.
    int count;
};

void PrintTo(const TextCountCase& c, std::ostream* os)
{
    *os << c.label;
}

// Only the two styles in the table below are exercised, and each case builds its own table from
// its own text, so cases cannot affect one another.
class TextArgumentCounts : public ::testing::TestWithParam<TextCountCase> {};

TEST_P(TextArgumentCounts, CountTheArgumentsOfTheFirstList)
{
    const TextCountCase& c = GetParam();
    // Positions below are indexes into this decoded string, in UTF-16 units and not in bytes of
    // the literal. The table and the search must therefore both use it.
    const QString text = QString::fromUtf8(c.text);
    // The range spans the whole text and not just the list, because what follows the closing
    // parenthesis can count. In `f(1) { it }` the list closes at index 3; a range that ended there
    // would leave out the lambda that makes the count 2.
    const TextArgumentTable table(text, 0, text.size(), c.style);
    // The count is asked for by the position of the opening parenthesis. In `f(g(1, 2), listOf(3),
    // { a, b -> a })` that is index 1, which gives 3 for the outer call; index 3 would be the list
    // of `g`.
    EXPECT_EQ(table.countAt(text.indexOf(QLatin1Char('('))), c.count);
}

// Kotlin and Ruby calls read from blanked text: nested lists and lambdas are
// one argument each; a spread, a keyword or a list that does not close
// leaves the count open.
INSTANTIATE_TEST_SUITE_P(
    Scanners, TextArgumentCounts,
    ::testing::Values(
        TextCountCase{"kotlinNested", TextArgumentStyle::Kotlin,
                      "f(g(1, 2), listOf(3), { a, b -> a })", 3},
        TextCountCase{"kotlinEmpty", TextArgumentStyle::Kotlin, "f( )", 0},
        TextCountCase{"kotlinTrailingLambda", TextArgumentStyle::Kotlin, "f(1) { it }", 2},
        TextCountCase{"kotlinLambdaOnTheNextLine", TextArgumentStyle::Kotlin, "f(1)\n{ it }", -1},
        TextCountCase{"kotlinSpread", TextArgumentStyle::Kotlin, "f(1, *xs)", -1},
        TextCountCase{"kotlinUnclosed", TextArgumentStyle::Kotlin, "f(1, 2", -1},
        TextCountCase{"rubyBlockArgument", TextArgumentStyle::Ruby, "f(1, &blk) { |x| x }", 1},
        TextCountCase{"rubyHashLiteral", TextArgumentStyle::Ruby, "f(1, { a: 2 })", 2},
        TextCountCase{"rubyKeyword", TextArgumentStyle::Ruby, "f(1, key: 2)", -1},
        TextCountCase{"rubyConstantPath", TextArgumentStyle::Ruby, "f(A::B, 2)", 2},
        TextCountCase{"rubyDoubleSplat", TextArgumentStyle::Ruby, "f(1, **opts)", -1}),
    NamedBy<&TextCountCase::label>());

} // namespace
