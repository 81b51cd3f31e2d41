#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A bare call of a name that the caller's own scope binds (a parameter, a
// loop or catch variable, a pattern of a match arm or an if-let, a
// comprehension variable, a local) calls that binding, never a file-level
// function or another file's of the same name. In every case `f` calls such
// a bound `x` and the function `real`, and `later` calls `x` where nothing
// binds it: both of those calls must keep their link. Each case runs twice:
// with `x` and `real` in another file of the project, and declared at the
// end of the caller's own file.

namespace {

// How one language writes the two cases.
struct BindingLanguage {
    const char* name;
    const char* callerPath;
    const char* crossHeader;  // starts the caller's file when `x` lives elsewhere
    const char* inFileHeader; // starts it when the file declares `x` itself
    const char* libPath;
    const char* libText;  // another file declaring `x` and `real`
    const char* declared; // the same two, ending the caller's own file
    const char* evidence; // how a link into the other file is told
};

const BindingLanguage kScript{"typeScript",
                              "src/app.ts",
                              "import { x, real } from './lib';\n",
                              "",
                              "src/lib.ts",
                              "export function x() { return 1; }\n"
                              "export function real() { return 2; }\n",
                              "function x() { return 1; }\nfunction real() { return 2; }\n",
                              "import"};
const BindingLanguage kPython{"python",
                              "app/jobs.py",
                              "from .lib import x, real\n\n\n",
                              "",
                              "app/lib.py",
                              "def x():\n    return 1\n\n\ndef real():\n    return 2\n",
                              "\n\ndef x():\n    return 1\n\n\ndef real():\n    return 2\n",
                              "import"};
const BindingLanguage kGo{
    "go",
    "app/jobs.go",
    "package app\n\n",
    "package app\n\n",
    "app/lib.go",
    "package app\n\nfunc x() int { return 1 }\n\nfunc real() int { return 2 }\n",
    "\nfunc x() int { return 1 }\n\nfunc real() int { return 2 }\n",
    "package"};
const BindingLanguage kRust{"rust",
                            "src/lib.rs",
                            "mod tools;\nuse tools::{real, x};\n\n",
                            "",
                            "src/tools.rs",
                            "pub fn x() -> i32 {\n    1\n}\n\npub fn real() -> i32 {\n    2\n}\n",
                            "\nfn x() -> i32 {\n    1\n}\n\nfn real() -> i32 {\n    2\n}\n",
                            "import"};
const BindingLanguage kSwift{"swift",
                             "Sources/App/Jobs.swift",
                             "",
                             "",
                             "Sources/App/Lib.swift",
                             "func x() -> Int { 1 }\n\nfunc real() -> Int { 2 }\n",
                             "\nfunc x() -> Int { 1 }\n\nfunc real() -> Int { 2 }\n",
                             "package"};
const BindingLanguage kC{"c",
                         "src/app.c",
                         "#include \"lib.h\"\n\n",
                         "",
                         "src/lib.h",
                         "int x(void);\nint real(void);\n",
                         "\nint x(void) { return 1; }\n\nint real(void) { return 2; }\n",
                         "import"};

const BindingLanguage kKotlin{"kotlin",
                              "src/main/kotlin/app/Jobs.kt",
                              "package app\n\n",
                              "package app\n\n",
                              "src/main/kotlin/app/Lib.kt",
                              "package app\n\nfun x(): Int = 1\n\nfun real(): Int = 2\n",
                              "\nfun x(): Int = 1\n\nfun real(): Int = 2\n",
                              "package"};

struct BindingForm {
    const BindingLanguage* language;
    const char* form;
    const char* code; // declares `f` and `later`
    // Whether the case also runs with `x` declared in the caller's file. A
    // script local destructured from another value may still reach a
    // function nested elsewhere in its file, which the file's linker keeps.
    bool ownFileToo = true;
};

const BindingForm kForms[] = {
    {&kScript, "typedParameter",
     "export function f(x: () => void) { x(); real(); }\n"
     "export function later() { x(); }\n"},
    {&kScript, "destructuredParameter",
     "export function f({ x }: { x: () => void }) { x(); real(); }\n"
     "export function later() { x(); }\n"},
    {&kScript, "forOf",
     "export function f(list: Array<() => void>) {\n  for (const x of list) {\n    x();\n  }\n"
     "  real();\n}\nexport function later() { x(); }\n"},
    {&kScript, "forIn",
     "export function f(o: any) {\n  for (const x in o) x();\n  real();\n}\n"
     "export function later() { x(); }\n"},
    {&kScript, "catchClause",
     "export function f() {\n  try {\n    real();\n  } catch (x) {\n    x();\n  }\n}\n"
     "export function later() { x(); }\n"},
    {&kScript, "arrowParameter",
     "export function f() { real(); return [1].map((x: any) => x()); }\n"
     "export function later() { x(); }\n"},
    {&kScript, "arrayDestructuring",
     "export function f(a: any) { const [, x] = a; x(); real(); }\n"
     "export function later() { x(); }\n",
     false},
    {&kScript, "localArrowValue",
     "export function f() { const x = () => 3; real(); return x(); }\n"
     "export function later() { x(); }\n"},
    {&kScript, "blockAfterLoop",
     "export function f(list: any[]) {\n  for (let x = list[0]; x; x = null) x();\n  real();\n}\n"
     "export function later() { x(); }\n"},
    {&kPython, "comprehension",
     "def f(items):\n    real()\n    return [x() for x in items]\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "forLoop",
     "def f(items):\n    for _, x in items:\n        x()\n    real()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "withAs",
     "def f(m):\n    with m as x:\n        x()\n    real()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "exceptAs",
     "def f():\n    try:\n        real()\n    except ValueError as x:\n        x()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "walrus",
     "def f(g):\n    if (x := g):\n        x()\n    real()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "assignedBeforeOrAfter",
     "def f(g):\n    real()\n    x = g\n    return x()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "fixtureParameter",
     "def f(x):\n    real()\n    return x()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "lambdaParameter",
     "def f():\n    real()\n    return lambda x: x()\n\n\n"
     "def later():\n    return x()\n"},
    {&kPython, "matchCapture",
     "def f(v):\n    match v:\n        case [x]:\n            x()\n    real()\n\n\n"
     "def later():\n    return x()\n"},
    {&kGo, "rangeLoop",
     "func f(fs []func() int) int {\n\tfor _, x := range fs {\n\t\tx()\n\t}\n\treturn real()\n}\n\n"
     "func later() int { return x() }\n"},
    {&kGo, "shortVariablesTwo",
     "func f(g func() int) int {\n\tn, x := 1, g\n\treturn x() + n + real()\n}\n\n"
     "func later() int { return x() }\n"},
    {&kGo, "typeSwitch",
     "func f(i interface{}) int {\n\tswitch x := i.(type) {\n\tcase func() int:\n"
     "\t\treturn x()\n\t}\n\treturn real()\n}\n\nfunc later() int { return x() }\n"},
    {&kGo, "ifInitializer",
     "func f(g func() int) int {\n\tif x := g; x != nil {\n\t\treturn x()\n\t}\n"
     "\treturn real()\n}\n\nfunc later() int { return x() }\n"},
    {&kGo, "selectReceive",
     "func f(ch chan func() int) int {\n\tselect {\n\tcase x := <-ch:\n\t\treturn x()\n\t}\n"
     "\treturn real()\n}\n\nfunc later() int { return x() }\n"},
    {&kGo, "plainParameter",
     "func f(x func() int) int { return x() + real() }\n\nfunc later() int { return x() }\n"},
    {&kRust, "matchArm",
     "fn f(o: Option<fn() -> i32>) -> i32 {\n    match o {\n        Some(x) => x(),\n"
     "        None => real(),\n    }\n}\n\nfn later() -> i32 {\n    x()\n}\n"},
    {&kRust, "ifLet",
     "fn f(o: Option<fn() -> i32>) -> i32 {\n    if let Some(x) = o {\n        return x();\n"
     "    }\n    real()\n}\n\nfn later() -> i32 {\n    x()\n}\n"},
    {&kRust, "ifLetNotInElse",
     "fn f(o: Option<fn() -> i32>) -> i32 {\n    if let Some(x) = o {\n        x()\n    } else {\n"
     "        real()\n    }\n}\n\nfn later(o: Option<i32>) -> i32 {\n"
     "    if let Some(x) = o {\n        x\n    } else {\n        x()\n    }\n}\n"},
    {&kRust, "whileLet",
     "fn f(mut v: Vec<fn() -> i32>) -> i32 {\n    while let Some(x) = v.pop() {\n"
     "        x();\n    }\n    real()\n}\n\nfn later() -> i32 {\n    x()\n}\n"},
    {&kRust, "forLoop",
     "fn f(v: Vec<fn() -> i32>) -> i32 {\n    for x in v {\n        x();\n    }\n"
     "    real()\n}\n\nfn later() -> i32 {\n    x()\n}\n"},
    {&kRust, "letTuple",
     "fn f(p: (fn() -> i32, i32)) -> i32 {\n    let (x, _) = p;\n    x() + real()\n}\n\n"
     "fn later() -> i32 {\n    x()\n}\n"},
    {&kRust, "structPattern",
     "struct S {\n    x: fn() -> i32,\n}\n\nfn f(s: S) -> i32 {\n    let S { x } = s;\n"
     "    x() + real()\n}\n\nfn later() -> i32 {\n    x()\n}\n"},
    {&kSwift, "forIn",
     "func f(fs: [() -> Int]) -> Int {\n    for x in fs { _ = x() }\n    return real()\n}\n\n"
     "func later() -> Int { x() }\n"},
    {&kSwift, "ifLet",
     "func f(g: (() -> Int)?) -> Int {\n    if let x = g { return x() }\n    return real()\n}\n\n"
     "func later() -> Int { x() }\n"},
    {&kSwift, "ifLetNotInElse",
     "func f(g: (() -> Int)?) -> Int {\n    if let x = g {\n        return x()\n    } else {\n"
     "        return real()\n    }\n}\n\nfunc later() -> Int {\n    if let y = Optional(1) {\n"
     "        return y\n    } else {\n        return x()\n    }\n}\n"},
    {&kSwift, "guardLet",
     "func f(g: (() -> Int)?) -> Int {\n    guard let x = g else { return real() }\n"
     "    return x()\n}\n\nfunc later() -> Int { x() }\n"},
    {&kSwift, "localConstant",
     "func f(g: @escaping () -> Int) -> Int {\n    let x = g\n    _ = real()\n    return x()\n}\n\n"
     "func later() -> Int { x() }\n"},
    {&kC, "functionPointerParameter",
     "int f(int (*x)(void))\n{\n    return x() + real();\n}\n\nint later(void)\n{\n"
     "    return x();\n}\n"},
    {&kC, "localFunctionPointer",
     "int f(void)\n{\n    int (*x)(void) = real;\n    return x() + real();\n}\n\n"
     "int later(void)\n{\n    return x();\n}\n"},
    {&kC, "rangeForAndLambda",
     "int f(void)\n{\n    auto g = [](int (*x)(void)) { return x(); };\n"
     "    for (auto x : table()) {\n        x();\n    }\n    return real();\n}\n\n"
     "int later(void)\n{\n    return x();\n}\n"},
    {&kKotlin, "forLoop",
     "fun f(fs: List<() -> Int>): Int {\n    for (x in fs) {\n        x()\n    }\n"
     "    return real()\n}\n\nfun later(): Int = x()\n"},
    {&kKotlin, "forDestructured",
     "fun f(fs: Map<Int, () -> Int>): Int {\n    for ((n, x) in fs) {\n        x()\n    }\n"
     "    return real()\n}\n\nfun later(): Int = x()\n"},
    {&kKotlin, "catchClause",
     "fun f(): Int {\n    try {\n        return real()\n    } catch (x: Exception) {\n"
     "        x()\n    }\n    return 0\n}\n\nfun later(): Int = x()\n"},
    {&kKotlin, "destructuredValue",
     "fun f(p: Pair<() -> Int, Int>): Int {\n    val (x, n) = p\n    return x() + n + real()\n}\n\n"
     "fun later(): Int = x()\n"},
    {&kKotlin, "whenSubject",
     "fun f(g: Any): Int {\n    when (val x = g) {\n        is Function0<*> -> x()\n    }\n"
     "    return real()\n}\n\nfun later(): Int = x()\n"},
};

// Both cases of every form: the other file's `x` first, then the own file's.
std::vector<ProjectCallCase> boundNameCases()
{
    // The labels and texts the cases point into, kept for the whole run.
    static std::vector<std::string> texts;
    texts.reserve(std::size(kForms) * 6);
    std::vector<ProjectCallCase> cases;
    for (const BindingForm& form : kForms) {
        const BindingLanguage& language = *form.language;
        const std::string base = std::string(language.name) + "_" + form.form;
        texts.push_back(base + "_otherFile");
        const char* crossLabel = texts.back().c_str();
        texts.push_back(std::string(language.crossHeader) + form.code);
        const char* crossText = texts.back().c_str();
        texts.push_back(base + "_ownFile");
        const char* ownLabel = texts.back().c_str();
        texts.push_back(std::string(language.inFileHeader) + form.code + language.declared);
        const char* ownText = texts.back().c_str();
        const std::string lib = std::string("@") + (std::strrchr(language.libPath, '/') + 1) + " ("
                                + language.evidence + ")";
        cases.push_back(ProjectCallCase{
            crossLabel,
            {{language.callerPath, crossText}, {language.libPath, language.libText}},
            {QStringLiteral("f: real%1").arg(QString::fromStdString(lib)),
             QStringLiteral("later: x%1").arg(QString::fromStdString(lib))}});
        if (form.ownFileToo)
            cases.push_back(ProjectCallCase{
                ownLabel, {{language.callerPath, ownText}}, {"f: real", "later: x"}});
    }
    return cases;
}

class BoundNames : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(BoundNames, ReachNoNamesakeOutsideTheScope)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, BoundNames, ::testing::ValuesIn(boundNameCases()),
                         NamedBy<&ProjectCallCase::label>());

// C# binds in each statement form: a foreach, a lambda, an is-pattern, an
// out variable, a catch. Its methods are called by bare names, so a bound
// name hides one of its own class.
INSTANTIATE_TEST_SUITE_P(
    CSharpForms, BoundNames,
    ::testing::Values(ProjectCallCase{
        "cSharpEveryForm",
        {{"src/App.cs",
          "using System;\n\nclass App {\n    static int x() => 1;\n    static int real() => 2;\n"
          "    static void Get(out Func<int> f) { f = null; }\n\n"
          "    int Fe(Func<int>[] fs) { foreach (var x in fs) { x(); } return real(); }\n"
          "    int Lam() { Func<Func<int>, int> run = x => x(); return real(); }\n"
          "    int Pat(object o) { if (o is Func<int> x) return x(); return real(); }\n"
          "    int Out() { Get(out var x); return x() + real(); }\n"
          "    int Catch() { try { return real(); } catch (Exception x) { x(); } return 0; }\n"
          "    int Local() { Func<int> x = () => 3; return x() + real(); }\n"
          "    int Later() { return x(); }\n}\n"}},
        {"Fe: real", "Lam: real", "Pat: real", "Out: Get, real", "Catch: real", "Local: real",
         "Later: x"}}),
    NamedBy<&ProjectCallCase::label>());

// A PHP call through a variable is never a call of the function of its name.
INSTANTIATE_TEST_SUITE_P(
    PhpVariables, BoundNames,
    ::testing::Values(ProjectCallCase{
        "phpVariableCall",
        {{"src/app.php", "<?php\nrequire 'lib.php';\n\n"
                         "function f($x) {\n    $x();\n    return real();\n}\n\n"
                         "function later() {\n    return x();\n}\n"},
         {"src/lib.php", "<?php\nfunction x() { return 1; }\n\nfunction real() { return 2; }\n"}},
        {"f: real@lib.php (import)", "later: x@lib.php (import)"}}),
    NamedBy<&ProjectCallCase::label>());

// An import written inside a function binds its name there alone: another
// function that calls the name without importing it reaches nothing through
// it, while a name the module imports stays reachable everywhere.
INSTANTIATE_TEST_SUITE_P(
    ImportsInFunctions, BoundNames,
    ::testing::Values(
        ProjectCallCase{
            "pythonImportInOneFunction",
            {{"app/jobs.py", "from .lib import real\n\n\n"
                             "def f():\n    from .lib import x\n    return x()\n\n\n"
                             "def g():\n    import app.lib as x\n    return x.x()\n\n\n"
                             "def later():\n    return x() + real()\n"},
             {"app/lib.py", "def x():\n    return 1\n\n\ndef real():\n    return 2\n"}},
            {"f: x@lib.py (import)", "g: x@lib.py (import)", "later: real@lib.py (import)"}},
        ProjectCallCase{"rustUseInOneFunction",
                        {{"src/lib.rs", "mod tools;\nuse tools::real;\n\n"
                                        "fn f() -> i32 {\n    use crate::tools::x;\n    x()\n}\n\n"
                                        "fn later() -> i32 {\n    x() + real()\n}\n"},
                         {"src/tools.rs",
                          "pub fn x() -> i32 {\n    1\n}\n\npub fn real() -> i32 {\n    2\n}\n"}},
                        {"f: x@tools.rs (import)", "later: real@tools.rs (import)"}}),
    NamedBy<&ProjectCallCase::label>());

// Near misses: a name that looks bound but is not, whose call keeps its
// link. A Java local or a Kotlin value that is no function hides no method;
// a C prototype in a block names the file's function; a C# loop variable or
// a Python comprehension variable ends with its loop; a C# local function
// and a PHP function called by name are the functions they are.
INSTANTIATE_TEST_SUITE_P(
    NearMisses, BoundNames,
    ::testing::Values(
        ProjectCallCase{
            "javaLocalVariable",
            {{"src/main/java/app/App.java",
              "package app;\n\nclass App {\n    int x() { return 1; }\n\n"
              "    int f() {\n        int x = 2;\n        return x() + x;\n    }\n}\n"}},
            {"f: x"}},
        ProjectCallCase{"kotlinPlainValue",
                        {{"src/main/kotlin/app/Jobs.kt",
                          "package app\n\nfun x(): Int = 1\n\n"
                          "fun f(): Int {\n    val x = 2\n    return x() + x\n}\n"}},
                        {"f: x"}},
        ProjectCallCase{"cPrototypeInBlock",
                        {{"src/app.c", "int f(void)\n{\n    int x(void);\n    return x();\n}\n\n"
                                       "int x(void) { return 1; }\n"}},
                        {"f: x"}},
        ProjectCallCase{"cSharpAfterTheLoop",
                        {{"src/App.cs",
                          "using System;\n\nclass App {\n    static int x() => 1;\n\n"
                          "    int f(Func<int>[] fs) {\n"
                          "        foreach (var x in fs) { x(); }\n"
                          "        if (fs[0] is Func<int> g) g();\n"
                          "        return x();\n    }\n\n"
                          "    int h() { Func<Func<int>, int> run = x => x(); return x(); }\n}\n"}},
                        {"f: x", "h: x"}},
        ProjectCallCase{"pythonComprehensionEnds",
                        {{"app/jobs.py", "def x():\n    return 1\n\n\n"
                                         "def f(items):\n    ys = [x for x in items]\n"
                                         "    return x()\n"}},
                        {"f: x"}},
        ProjectCallCase{"phpFunctionByName",
                        {{"src/app.php", "<?php\nfunction x() { return 1; }\n\n"
                                         "function f($x) {\n    $x();\n    return x();\n}\n"}},
                        {"f: x"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
