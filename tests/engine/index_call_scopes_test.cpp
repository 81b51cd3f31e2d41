#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// Which of several namesakes a call reaches: the binding of its scope, the
// module an object came from, the type a call constructs. Each case writes a
// small project, indexes it and asks for its first file; in-file callees
// carry their line.

namespace {

class ScopedCalls : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ScopedCalls, ReachTheNamesakeTheScopeBinds)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::InFileLines), c.calls);
}

// A bare script call reaches what the innermost scope declaring its name
// binds: a nested function or const before a property method of the same
// name (which no bare name reaches), the nearer of two nested namesakes, and
// nothing of the file when a parameter or an import binds the name. A call
// whose name no scope binds still reaches the file's namesake.
INSTANTIATE_TEST_SUITE_P(
    ScriptScopes, ScopedCalls,
    ::testing::Values(
        ProjectCallCase{
            "javaScriptNestedFunction",
            {{"src/database/sets.js",
              "module.exports = function (module) {\n"
              "  module.addBulk = async function (key, values) {\n"
              "    return addBulk(key, values);\n  };\n\n"
              "  async function addBulk(key, values) {\n    return values;\n  }\n};\n"}},
            // The function around them holds the call in its
            // text and names the same target.
            {"module.exports: addBulk:6", "module: addBulk:6", "addBulk: addBulk:6"}},
        ProjectCallCase{
            "typeScriptConstInScope",
            {{"src/store.ts", "const refreshAll = async (keys: string[]) => keys.length;\n\n"
                              "export const store = {\n  refreshAll(keys: string[]) {\n"
                              "    return keys.length + 1;\n  },\n};\n\n"
                              "export function install(keys: string[]) {\n"
                              "  return refreshAll(keys);\n}\n\n"
                              "export function local(keys: string[]) {\n"
                              "  const refreshAll = (all: string[]) => all.length + 2;\n"
                              "  return refreshAll(keys);\n}\n"}},
            {"install: refreshAll:1"}},
        ProjectCallCase{
            "javaScriptInnermostOfTwo",
            {{"src/jobs.js", "function first() {\n  function step() {\n    return 1;\n  }\n"
                             "  return step();\n}\n\n"
                             "function second() {\n  function step() {\n    return 2;\n  }\n"
                             "  return step();\n}\n"}},
            {"first: step:2", "second: step:9"}},
        ProjectCallCase{
            "jsxParameterShadows",
            {{"src/List.jsx", "function render(items) {\n  return items.length;\n}\n\n"
                              "export function List({ render, items }) {\n"
                              "  return <ul>{render(items)}</ul>;\n}\n\n"
                              "export function Page(items) {\n  return render(items);\n}\n"}},
            {"Page: render:1"}},
        ProjectCallCase{"javaScriptDestructuredHelperStays",
                        {{"src/cli/user.js",
                          "function helpers() {\n  function adminUid() {\n    return 1;\n  }\n"
                          "  return { adminUid };\n}\n\n"
                          "function remove() {\n  const { adminUid } = helpers();\n"
                          "  return adminUid();\n}\n"}},
                        {"remove: adminUid:2, helpers:1"}},
        ProjectCallCase{
            "tsxImportShadows",
            {{"src/Panel.tsx",
              "import { format } from './text';\n\n"
              "const labels = {\n  format(value: string) {\n    return value;\n  },\n};\n\n"
              "export function Panel(props: { title: string }) {\n"
              "  return <h1>{format(props.title)}</h1>;\n}\n"},
             {"src/text.ts", "export function format(value: string) {\n"
                             "  return value.trim();\n}\n"}},
            {"Panel: format@text.ts (import)"}}),
    NamedBy<&ProjectCallCase::label>());

// A bare call inside a function reaches the function nested in it (or its
// local function value or import) before the module's or another
// type's namesake; the nested one is never reached from outside. In each case
// `outer` holds a nested `helper`, `other` calls the module's, and `lonely`
// calls a name only another function nests. Where the file lists no symbol
// for the nested function, its call reaches nothing of the file.
INSTANTIATE_TEST_SUITE_P(
    InnerFunctions, ScopedCalls,
    ::testing::Values(
        ProjectCallCase{
            "python",
            {{"app/jobs.py", "def helper():\n    return 1\n\n\n"
                             "def outer():\n    count: int\n    def helper():\n        return 2\n\n"
                             "    return helper()\n\n\n"
                             "def other():\n    return helper()\n\n\n"
                             "def local_value():\n    helper = lambda: 3\n    return helper()\n\n\n"
                             "def named_global():\n    global helper\n    return helper()\n\n\n"
                             "def with_fixture(helper):\n    return helper()\n\n\n"
                             "class Store:\n    def helper(self):\n        return 4\n\n"
                             "    def run(self):\n        def helper():\n            return 5\n\n"
                             "        return helper()\n\n\n"
                             "def maker():\n    def tidy():\n        return 6\n\n"
                             "    return tidy\n\n\n"
                             "def lonely():\n    return tidy()\n"}},
            // A fixture parameter is the fixture's value, not its function.
            {"other: helper:1", "named_global: helper:1"}},
        ProjectCallCase{
            "php",
            {{"src/jobs.php", "<?php\nfunction helper() { return 1; }\n\n"
                              "function outer() {\n    $helper = function () { return 2; };\n"
                              "    return $helper();\n}\n\n"
                              "function other() { return helper(); }\n"}},
            {"other: helper:2"}}),
    NamedBy<&ProjectCallCase::label>());

// In the statically scoped languages a bare call reaches the innermost
// function scope that binds its name: a nested function, a local closure
// value, a parameter. The file lists no symbol for such a local, so its call
// reaches nothing, neither the file's namesake nor another file's. In each
// case `outer` calls its nested `helper`, `deep` calls a local two levels
// up, `param` its parameter, and `maker` a local `tidy` while another file
// defines one; `other` and the call after the block in `after` still reach
// the file's `helper`, and `lonely` the other file's `tidy`; a member call
// (self.helper(), this.helper()) or a path (tools::tidy()) is no bare call.
INSTANTIATE_TEST_SUITE_P(
    BlockScopes, ScopedCalls,
    ::testing::Values(
        ProjectCallCase{
            "go",
            {{"app/jobs.go",
              "package app\n\nfunc helper() int { return 1 }\n\n"
              "func outer() int {\n\thelper := func() int { return 2 }\n\treturn helper()\n}\n\n"
              "func deep() int {\n\tvar helper = func() int { return 3 }\n"
              "\trun := func() int {\n\t\treturn helper()\n\t}\n\treturn run()\n}\n\n"
              "func other() int { return helper() }\n\n"
              "func param(helper func() int) int { return helper() }\n\n"
              "func after() int {\n\tif true {\n\t\thelper := func() int { return 4 }\n"
              "\t\t_ = helper()\n\t}\n\treturn helper()\n}\n\n"
              "func lonely() int { return tidy() }\n\n"
              "func maker() int {\n\ttidy := func() int { return 6 }\n\treturn tidy()\n}\n"},
             {"app/tools.go",
              "package app\n\nfunc tidy() int { return 7 }\n\nfunc run() int { return 8 }\n"}},
            {"other: helper:3", "after: helper:3", "lonely: tidy@tools.go (package)"}},
        ProjectCallCase{
            "rust",
            {{"src/lib.rs",
              "mod tools;\n\nfn helper() -> i32 {\n    1\n}\n\n"
              "fn outer() -> i32 {\n    fn helper() -> i32 {\n        2\n    }\n    helper()\n}\n\n"
              "fn deep() -> i32 {\n    let helper = || 3;\n    let run = || {\n"
              "        helper()\n    };\n    run()\n}\n\n"
              "fn other() -> i32 {\n    helper()\n}\n\n"
              "fn param(helper: fn() -> i32) -> i32 {\n    helper()\n}\n\n"
              "fn after() -> i32 {\n    {\n        let helper = || 4;\n        helper();\n"
              "    }\n    helper()\n}\n\n"
              "fn lonely() -> i32 {\n    tools::tidy()\n}\n\n"
              "fn maker() -> i32 {\n    fn tidy() -> i32 {\n        6\n    }\n"
              "    tidy() + tools::tidy()\n}\n"},
             {"src/tools.rs",
              "pub fn tidy() -> i32 {\n    7\n}\n\npub fn run() -> i32 {\n    8\n}\n"}},
            {"other: helper:3", "after: helper:3", "lonely: tidy@tools.rs (import)",
             "maker: tidy@tools.rs (import)"}},
        ProjectCallCase{
            "swift",
            {{"Sources/App/Jobs.swift",
              "func helper() -> Int { 1 }\n\n"
              "func outer() -> Int {\n    func helper() -> Int { 2 }\n    return helper()\n}\n\n"
              "func deep() -> Int {\n    let helper = { 3 }\n    func run() -> Int {\n"
              "        return helper()\n    }\n    return run()\n}\n\n"
              "func other() -> Int { helper() }\n\n"
              "func param(helper: () -> Int) -> Int { helper() }\n\n"
              "func after() -> Int {\n    if true {\n        let helper = { 4 }\n"
              "        _ = helper()\n    }\n    return helper()\n}\n\n"
              "func lonely() -> Int { tidy() }\n\n"
              "func maker() -> Int {\n    let tidy = { 6 }\n    return tidy()\n}\n\n"
              "class Store {\n    func helper() -> Int { 5 }\n\n"
              "    func run() -> Int {\n        func helper() -> Int { 6 }\n"
              "        let own = self.helper()\n        return helper() + own\n    }\n\n"
              "    func own() -> Int { helper() }\n}\n"},
             {"Sources/App/Tools.swift", "func tidy() -> Int { 7 }\n"}},
            {"other: helper:1", "after: helper:1", "lonely: tidy@Tools.swift (package)",
             "run: helper:36", "own: helper:36"}},
        ProjectCallCase{
            "kotlin",
            {{"src/main/kotlin/app/Jobs.kt",
              "package app\n\nfun helper(): Int = 1\n\n"
              "fun outer(): Int {\n    fun helper(): Int = 2\n    return helper()\n}\n\n"
              "fun deep(): Int {\n    val helper = { 3 }\n    fun run(): Int {\n"
              "        return helper()\n    }\n    return run()\n}\n\n"
              "fun other(): Int = helper()\n\n"
              "fun param(helper: () -> Int): Int = helper()\n\n"
              "fun after(): Int {\n    if (true) {\n        val helper = { 4 }\n"
              "        helper()\n    }\n    return helper()\n}\n\n"
              "fun lonely(): Int = tidy()\n\n"
              "fun maker(): Int {\n    val tidy = { 6 }\n    return tidy()\n}\n\n"
              "class Store {\n    fun helper(): Int = 5\n\n"
              "    fun run(): Int {\n        fun helper(): Int = 6\n"
              "        return helper() + this.helper()\n    }\n\n"
              "    fun own(): Int = helper()\n}\n\n"
              "fun lambdas(xs: List<() -> Int>): Int =\n"
              "    xs.sumOf { helper -> helper() } + xs.sumOf { tidy: () -> Int -> 1 }\n\n"
              "fun typed(xs: List<Pair<() -> Int, Int>>): Int =\n"
              "    xs.sumOf { (helper, n): Pair<() -> Int, Int> -> helper() + n }\n\n"
              "fun held(): Int {\n    val run = { helper: () -> Int, n: Int -> helper() + n }\n"
              "    return run({ 1 }, 2)\n}\n\n"
              "fun outside(xs: List<Int>): Int =\n"
              "    xs.sumOf { it -> it + 1 } + helper() + listOf(1).map { tidy -> tidy }.size\n"},
             {"src/main/kotlin/app/Tools.kt", "package app\n\nfun tidy(): Int = 7\n"}},
            {"other: helper:3", "after: helper:3", "lonely: tidy@Tools.kt (package)",
             "run: helper:38", "own: helper:38", "outside: helper:3"}}),
    NamedBy<&ProjectCallCase::label>());

class MacroBodies : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(MacroBodies, StringsNeitherHideNorMakeCalls)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

// A call written inside a macro's arguments stays a call when a string of
// the same function spells its name with a parenthesis; a name that only a
// string spells so is no call.
INSTANTIATE_TEST_SUITE_P(
    StringLiterals, MacroBodies,
    ::testing::Values(
        ProjectCallCase{
            "rustAssertAndAString",
            {{"src/lib.rs", "pub struct Match;\n\nimpl Match {\n"
                            "    pub fn is_ignore(&self) -> bool {\n        true\n    }\n\n"
                            "    pub fn fresh() -> Match {\n        Match\n    }\n}\n\n"
                            "fn check(m: &Match) {\n"
                            "    assert!(m.is_ignore(), \"is_ignore() failed\");\n"
                            "    let label = \"is_ignore()\";\n}\n\n"
                            "fn build() -> Vec<Match> {\n"
                            "    println!(\"fresh() made\");\n    vec![Match::fresh()]\n}\n\n"
                            "fn report() {\n    println!(\"is_ignore() is {}\", 1);\n}\n"}},
            {"check: is_ignore (low)", "build: fresh (high)"}},
        ProjectCallCase{
            "swiftExpectAndAString",
            {{"Sources/Match.swift", "struct Match {\n    func isIgnore() -> Bool { true }\n"
                                     "    func isWhitelist() -> Bool { false }\n}\n\n"
                                     "func check(m: Match) {\n"
                                     "    #expect(m.isIgnore(), \"isIgnore() failed\")\n"
                                     "    let label = \"isIgnore()\"\n}\n\n"
                                     "func report() {\n    print(\"isWhitelist() is\")\n}\n"}},
            {"check: isIgnore (low)"}},
        ProjectCallCase{
            "cppAssertAndAString",
            {{"src/match.cpp", "#include <cassert>\n\nclass Match {\npublic:\n"
                               "    bool isIgnore() const { return true; }\n"
                               "    bool isWhitelist() const { return false; }\n};\n\n"
                               "void check(const Match& m)\n{\n"
                               "    assert(m.isIgnore() && \"isIgnore() failed\");\n"
                               "    const char* label = \"isIgnore()\";\n}\n\n"
                               "void report()\n{\n    printf(\"isWhitelist() is %d\", 1);\n}\n"}},
            {"check: isIgnore (low)"}}),
    NamedBy<&ProjectCallCase::label>());

class ConstructedReceivers : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ConstructedReceivers, ReachTheConstructedTypesMember)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// A method called on an object built right there belongs to the type built,
// even when the caller's own class has a method of that name; on a value
// some function returns the type is unknown, and the own class's namesake
// makes the name ambiguous. On the own object the own method stays.
INSTANTIATE_TEST_SUITE_P(
    NewObjects, ConstructedReceivers,
    ::testing::Values(
        ProjectCallCase{
            "typeScript",
            {{"src/widget.ts", "import { Item } from './item';\n\nexport class Widget {\n"
                               "  label() {\n    return 'b';\n  }\n\n"
                               "  run() {\n    return new Item().label();\n  }\n\n"
                               "  other() {\n    return make().label();\n  }\n\n"
                               "  again() {\n    return this.label();\n  }\n}\n"},
             {"src/item.ts", "export class Item {\n  label() {\n    return 'a';\n  }\n}\n"}},
            {"run: Item@item.ts (import), label@item.ts (qualifier)", "again: label"}},
        ProjectCallCase{
            "java",
            {{"src/app/Widget.java",
              "package app;\n\nclass Widget {\n    String label() { return \"b\"; }\n\n"
              "    String run() {\n        return new Item().label();\n    }\n\n"
              "    String other() {\n        return make().label();\n    }\n\n"
              "    String again() {\n        return this.label();\n    }\n}\n"},
             {"src/app/Item.java",
              "package app;\n\nclass Item {\n    String label() { return \"a\"; }\n}\n"}},
            {"run: Item@Item.java (package), label@Item.java (qualifier)", "again: label"}},
        ProjectCallCase{
            "csharp",
            {{"App/Widget.cs",
              "namespace App {\nclass Widget {\n"
              "    public string Label() { return \"b\"; }\n\n"
              "    public string Run() {\n        return new Item().Label();\n    }\n\n"
              "    public string Other() {\n        return Make().Label();\n    }\n\n"
              "    public string Again() {\n        return this.Label();\n    }\n}\n}\n"},
             {"App/Item.cs", "namespace App {\nclass Item {\n"
                             "    public string Label() { return \"a\"; }\n}\n}\n"}},
            {"Run: Item@Item.cs (package), Label@Item.cs (qualifier)", "Again: Label"}},
        ProjectCallCase{"kotlin",
                        {{"src/main/kotlin/app/Widget.kt",
                          "package app\n\nclass Widget {\n    fun label() = \"b\"\n\n"
                          "    fun run(): String {\n        return Item().label()\n    }\n\n"
                          "    fun other(): String {\n        return make().label()\n    }\n\n"
                          "    fun again(): String {\n        return this.label()\n    }\n}\n"},
                         {"src/main/kotlin/app/Item.kt",
                          "package app\n\nclass Item {\n    fun label() = \"a\"\n}\n"}},
                        {"run: Item@Item.kt (package), label@Item.kt (qualifier)", "again: label"}},
        ProjectCallCase{
            "swift",
            {{"Sources/App/Widget.swift",
              "class Widget {\n    func label() -> String { \"b\" }\n\n"
              "    func run() -> String {\n        return Item().label()\n    }\n\n"
              "    func other() -> String {\n        return make().label()\n    }\n\n"
              "    func again() -> String {\n        return self.label()\n    }\n}\n"},
             {"Sources/App/Item.swift", "class Item {\n    func label() -> String { \"a\" }\n}\n"}},
            {"run: Item@Item.swift (package), label@Item.swift (qualifier)", "again: label"}},
        ProjectCallCase{
            "php",
            {{"src/Widget.php",
              "<?php\nclass Widget {\n    public function label() { return 'b'; }\n\n"
              "    public function run() {\n        return (new Item())->label();\n"
              "    }\n\n    public function other() {\n"
              "        return make()->label();\n    }\n\n"
              "    public function again() {\n        return $this->label();\n"
              "    }\n}\n"},
             {"src/Item.php",
              "<?php\nclass Item {\n    public function label() { return 'a'; }\n}\n"}},
            {"run: Item@Item.php (package), label@Item.php (qualifier)", "again: label"}},
        ProjectCallCase{
            "python",
            {{"app/widget.py",
              "from app.item import Item\n\n\nclass Widget:\n    def label(self):\n"
              "        return 'b'\n\n    def run(self):\n"
              "        return Item().label()\n\n    def other(self):\n"
              "        return make().label()\n\n    def again(self):\n"
              "        return self.label()\n"},
             {"app/item.py", "class Item:\n    def label(self):\n        return 'a'\n"}},
            {"run: Item@item.py (import), label@item.py (import)", "again: label"}}),
    NamedBy<&ProjectCallCase::label>());

class ArgumentLabels : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ArgumentLabels, RuleOutWhatTheLabelsCannotFill)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::InFileLines), c.calls);
}

// A Swift call reaches only an overload whose parameters its argument labels
// can fill, in order, leaving out only those with a default: an unlabelled
// argument is no `fragment:`; the overload that fits stays linked; where
// two overloads fit, the name alone chose, and where none fits nothing does.
INSTANTIATE_TEST_SUITE_P(
    Swift, ArgumentLabels,
    ::testing::Values(
        ProjectCallCase{
            "initialisersOfOneType",
            {{"Sources/App/Fragment.swift",
              "struct Fragment {\n    var value: String\n\n"
              "    init?(fragment: String) {\n        self.init(fragment)\n    }\n\n"
              "    init(_ value: String) {\n        self.value = value\n    }\n\n"
              "    init(string: String, count: Int = 1) {\n        self.init(string)\n    }\n\n"
              "    static func make() -> Fragment? {\n"
              "        return Self.init(fragment: \"x\")\n    }\n\n"
              "    static func other() -> Fragment {\n"
              "        return Self.init(string: \"y\", count: 2)\n    }\n\n"
              "    static func none() -> Fragment? {\n"
              "        return Self.init(text: \"z\")\n    }\n}\n"}},
            {"init: init:8", "init: init:8", "make: init:4", "other: init:12"}},
        ProjectCallCase{"methodsWithDefaultsAndClosures",
                        {{"Sources/App/Store.swift",
                          "final class Store {\n"
                          "    func load(_ key: String, into values: inout [String]) {}\n\n"
                          "    func load(path: String, retries: Int = 3, done: () -> Void) {}\n\n"
                          "    func run() {\n        var values: [String] = []\n"
                          "        load(\"k\", into: &values)\n"
                          "        load(path: \"p\") {\n        }\n    }\n}\n"}},
                        {"run: load:2, load:4"}},
        // The own initialiser's object (Self.init()) reaches the own type's
        // overload the labels fill; a receiver of unknown type reaches the
        // one the labels fill in whichever type declares it. One nothing
        // fills reaches nothing.
        ProjectCallCase{
            "overloadsOfSeveralTypes",
            {{"Sources/App/OTP.swift",
              "protocol OTP {}\n\n"
              "extension OTP {\n    func generate(_ h: Int, counter: UInt64) -> String { \"\" }\n}\n\n"
              "struct HOTP: OTP {\n    func generate(counter: UInt64) -> String { \"\" }\n\n"
              "    static func generate(key: Int, counter: UInt64) -> String {\n"
              "        Self.init().generate(counter: counter)\n    }\n}\n\n"
              "struct TOTP: OTP {\n    func generate(time: Double) -> String { \"\" }\n\n"
              "    func generate(time: Double, range: Int) -> [String] { [] }\n\n"
              "    static func generate(key: Int, time: Double) -> String {\n"
              "        Self.init().generate(time: time)\n    }\n\n"
              "    static func other(key: Int, time: Double) -> String {\n"
              "        Self.init().generate(date: time)\n    }\n}\n\n"
              "func use(time: Double) -> String {\n    make().generate(time: time)\n}\n\n"
              "func miss(time: Double) -> String {\n    make().generate(at: time)\n}\n"}},
            {"generate: generate:8", "generate: generate:16", "use: generate:16"}}),
    NamedBy<&ProjectCallCase::label>());

class LabelConfidence : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(LabelConfidence, SaysWhenTheNameAloneChose)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Swift, LabelConfidence,
    ::testing::Values(ProjectCallCase{
        "twoOverloadsFit",
        {{"Sources/App/Point.swift",
          "struct Point {\n    init(x: Int, y: Int = 0) {}\n\n    init(x: Double) {}\n\n"
          "    init(label: String) {\n        self.init(x: 1)\n    }\n\n"
          "    init(pair: Int) {\n        self.init(x: pair, y: pair)\n    }\n}\n"}},
        {"init: init (low)", "init: init (high)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
