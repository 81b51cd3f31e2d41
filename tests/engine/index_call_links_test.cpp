/*
 * Runs small projects, written as string literals in many languages, through projectCalls and
 * compares the call edges it reports with a hand-written list. A ProjectCallCase carries a label,
 * the project's files as path and source pairs, and the expected lines, one for each caller that
 * has at least one link. Three parameterized fixtures share this pattern and differ in how much
 * detail they request about an edge. The fixtures have no members, so nothing passes from one case
 * to the next through them. Inside a case the order of the files matters, because the calls under
 * test stand in the first one and the others supply targets and decoys.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// Call links a reader would draw across the files of a project: a call
// stays within its language family; a call through a type or module of the
// language or of a library never reaches the project; a member call reaches
// the caller's own type and its base classes, nothing else; and an edge
// chosen by name alone says so. Each case writes a small project, indexes it
// and asks for its first file.

namespace {

// Cases that can be judged from projectCalls' default output belong here. gtest runs each TEST_P
// of a fixture against each suite instantiated for it, so a second TEST_P added to CallLinks would
// run over all its suites, from LanguageFamilies to ThroughImports; a check that needs another
// output format therefore takes a fixture of its own. A suite name must be unique for the fixture,
// while a label need be unique only inside its suite: "java" is used in both InheritedMembers and
// StaticImports. Labels end up in test names, so keep them to letters, digits and underscores.
class CallLinks : public ::testing::TestWithParam<ProjectCallCase> {};

// Decoys carry much of the proof. In rubyNeverReachesTypeScript, sweep_all calls last and
// tally_totals; util.ts defines both, tally.rb only the second. The one expected edge goes to
// tally.rb and reads "unique-name" although the project holds two functions of that name, because
// the TypeScript one is no candidate for a Ruby caller. In cHeadersIncludingHeaders, by contrast,
// stray is defined in two C files that main.c does not include, so neither is unique and no edge
// is expected. Adding or removing a namesake can thus change the evidence or drop the edge, even
// when the calling code stays the same.
TEST_P(CallLinks, ReachWhatAReaderWouldDraw)
{
    // Paths in c.files are part of the case, not mere labels. './money' must lead from src/app.js
    // to src/money.js, and the module line in go.mod is what ties "example.com/app/auth" to the
    // auth directory, so renaming or moving a file can break an expectation without touching any
    // source text. New decoys go after the first entry, or the test would ask about the wrong
    // file. The reference avoids copying the sources and stays valid for the whole test, since
    // gtest owns the parameter.
    const ProjectCallCase& c = GetParam();
    // The whole list is compared, so an extra edge fails just as a missing one does, and that is
    // how the refused calls are tested: they are simply absent from c.calls. In this format a
    // target in the caller's own file is a bare name, and one in another file adds "@", the file
    // name without its directory, and the evidence in parentheses. Callers stand in source order,
    // but the targets of one caller are sorted by name: Run in Child.vb calls PersistAll first,
    // yet FormatEverything is listed first. Repeated calls to one target give one entry, as with
    // this.persistAll() and persistAll() in C.java.
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// A call never crosses into another language family; scripts of every
// dialect are one family, C and C++ another.
INSTANTIATE_TEST_SUITE_P(
    LanguageFamilies, CallLinks,
    ::testing::Values(
        ProjectCallCase{"rubyNeverReachesTypeScript",
                        {{"app/models/cart.rb", "class Cart\n  def sweep_all\n"
                                                "    Cart.abandoned.last\n    tally_totals\n"
                                                "  end\nend\n"},
                         {"app/javascript/util.ts",
                          "export function last(items: number[]) {\n  return items[0];\n}\n\n"
                          "export function tally_totals() {\n  return 1;\n}\n"},
                         {"lib/tally.rb", "def tally_totals\n  1\nend\n"}},
                        {"sweep_all: tally_totals@tally.rb (unique-name)"}},
        ProjectCallCase{
            "pythonNeverReachesGo",
            {{"tools/report.py", "def build_report():\n    return summarize_rows([])\n"},
             {"cmd/report.go", "package main\n\nfunc summarize_rows(rows []int) int {\n"
                               "\treturn 0\n}\n"}},
            {}},
        ProjectCallCase{"typeScriptReachesJavaScript",
                        {{"src/app.ts", "import { formatPrice } from './money';\n\n"
                                        "export function show() {\n  return formatPrice(2);\n}\n"},
                         {"src/money.js", "export function formatPrice(n) {\n  return n;\n}\n"}},
                        {"show: formatPrice@money.js (import)"}},
        ProjectCallCase{"cppReachesC",
                        {{"src/main.cpp", "#include \"crc.h\"\n\nint runAll()\n{\n"
                                          "    return computeChecksum(1);\n}\n"},
                         {"src/crc.h", "int computeChecksum(int seed);\n"},
                         {"src/crc.c", "#include \"crc.h\"\n\nint computeChecksum(int seed)\n{\n"
                                       "    return seed;\n}\n"}},
                        {"runAll: computeChecksum@crc.c (import)"}}),
    NamedBy<&ProjectCallCase::label>());

// A call through a type of the language, a standard crate or a type the
// project does not define belongs to a library; through a project type or an
// instance it still reaches the project.
INSTANTIATE_TEST_SUITE_P(
    LibraryCalls, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "csharpLanguageAndLibraryTypes",
            {{"Web/HomeController.cs", "namespace Web {\npublic class HomeController {\n"
                                       "    public bool Check(string name) {\n"
                                       "        if (string.IsNullOrEmpty(name)) return false;\n"
                                       "        var joined = String.JoinWords(name);\n"
                                       "        var id = Guid.NewSerialGuid();\n"
                                       "        return true;\n    }\n\n"
                                       "    public bool Other(string name) {\n"
                                       "        return name.IsNullOrEmpty();\n    }\n}\n}\n"},
             {"Util/StringExtensions.cs",
              "namespace Util {\npublic static class StringExtensions {\n"
              "    public static bool IsNullOrEmpty(this string s) { return s == null; }\n"
              "    public static string JoinWords(this string s) { return s; }\n"
              "    public static string NewSerialGuid() { return \"\"; }\n}\n}\n"}},
            {"Other: IsNullOrEmpty@StringExtensions.cs (unique-name)"}},
        ProjectCallCase{"rustStandardCrates",
                        {{"src/main.rs", "use std::io;\n\npub fn run_all() {\n"
                                         "    std::io::stdout();\n"
                                         "    std::fs::read_to_string(\"p\");\n"
                                         "    io::stdout();\n    ::core::mem::swap_values();\n"
                                         "    str::from_utf8_lossy(b\"x\");\n"
                                         "    helpers::read_to_string(\"q\");\n}\n"},
                         {"src/helpers.rs", "pub fn stdout() -> u32 {\n    1\n}\n\n"
                                            "pub fn read_to_string(p: &str) -> u32 {\n    2\n}\n\n"
                                            "pub fn swap_values() {}\n\n"
                                            "pub fn from_utf8_lossy(b: &[u8]) {}\n"}},
                        {"run_all: read_to_string@helpers.rs (unique-name)"}},
        ProjectCallCase{"rubyLibraryConstantAndProjectClass",
                        {{"app/jobs/import_job.rb", "class ImportJob\n  def perform_now\n"
                                                    "    Oj.load_file(path)\n"
                                                    "    Cart.find_abandoned\n  end\nend\n"},
                         {"lib/loader.rb", "def load_file(path)\n  path\nend\n"},
                         {"app/models/cart.rb", "class Cart\n  def self.find_abandoned\n"
                                                "    []\n  end\nend\n"}},
                        {"perform_now: find_abandoned@cart.rb (qualifier)"}},
        ProjectCallCase{
            "goPackagesSharingALastName",
            {{"api/handler.go",
              "package api\n\nimport (\n\t\"example.com/app/auth\"\n"
              "\tiauth \"example.com/app/internal/auth\"\n)\n\n"
              "func HandleLogin(token string) string {\n\tiauth.CheckToken(token)\n"
              "\treturn auth.CheckToken(token)\n}\n"},
             {"go.mod", "module example.com/app\n\ngo 1.21\n"},
             {"auth/auth.go", "package auth\n\nfunc CheckToken(token string) string {\n"
                              "\treturn token\n}\n"},
             {"internal/auth/tokens.go", "package auth\n\nfunc CheckToken(token string) string {\n"
                                         "\treturn token\n}\n"}},
            {"HandleLogin: CheckToken@auth.go (import), CheckToken@tokens.go (import)"}},
        // The host's globals and the language's built-in objects, alone or
        // through window, lead outside; a property the project sets on window
        // and a built-in name the project defines itself stay the project's.
        ProjectCallCase{
            "scriptHostGlobalsAndBuiltIns",
            {{"src/app.js", "export function render() {\n"
                            "  const el = document.createElement('div');\n"
                            "  window.document.querySelector('#x');\n"
                            "  console.log(el);\n  Math.max(1, 2);\n"
                            "  window.localStorage.getItem('k');\n"
                            "  window.$components.firstOnElement(el, 'x');\n"
                            "  URL.parse('x');\n  return el;\n}\n"},
             {"tests/helpers/ui.js", "export class UI {\n  static createElement() {}\n"
                                     "  static querySelector() {}\n  static log() {}\n"
                                     "  static max() {}\n  static getItem() {}\n}\n"},
             {"src/components.js", "export class ComponentStore {\n"
                                   "  firstOnElement(el, name) {\n    return null;\n  }\n}\n"
                                   "window.$components = new ComponentStore();\n"},
             {"src/url.js", "export class URL {\n  static parse(s) {\n    return s;\n  }\n}\n"}},
            {"render: firstOnElement@components.js (unique-name), parse@url.js (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// A call on the caller's own object, or (where self is implicit) without
// receiver, reaches the caller's own member or a base's; on self never a free
// function, and never another class's member. The own member that is there
// stays linked.
INSTANTIATE_TEST_SUITE_P(
    MemberCalls, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "scriptThis",
            {{"src/widget.ts", "function refreshAll() {\n  return 1;\n}\n\n"
                               "export class Widget {\n  resetAll() {\n    return 2;\n  }\n\n"
                               "  run() {\n    this.refreshAll();\n    return this.resetAll();\n"
                               "  }\n}\n"},
             {"src/store.ts", "export class Store {\n  refreshAll() {\n    return 3;\n  }\n}\n"}},
            {"run: resetAll"}},
        ProjectCallCase{
            "pythonSelf",
            {{"app/widget.py", "def refresh_all():\n    return 1\n\n\nclass Widget:\n"
                               "    def reset_all(self):\n        return 2\n\n"
                               "    def run(self):\n        self.refresh_all()\n"
                               "        return self.reset_all()\n"},
             {"app/store.py", "class Store:\n    def refresh_all(self):\n        return 3\n"}},
            {"run: reset_all"}},
        ProjectCallCase{
            "javaThisAndBare",
            {{"src/app/Widget.java",
              "package app;\n\nclass Widget {\n    void resetAll() {}\n\n"
              "    void run() {\n        this.refreshAll();\n        refreshCache();\n"
              "        resetAll();\n    }\n}\n"},
             {"src/app/Store.java", "package app;\n\nclass Store {\n"
                                    "    void refreshAll() {}\n    void refreshCache() {}\n}\n"}},
            {"run: resetAll"}},
        ProjectCallCase{
            "csharpThisAndBare",
            {{"App/Widget.cs", "namespace App {\npublic class Store {\n"
                               "    public void RefreshCache() {}\n}\n\npublic class Widget {\n"
                               "    public void ResetAll() {}\n    public void Run() {\n"
                               "        this.RefreshCache();\n        RefreshCache();\n"
                               "        ResetAll();\n    }\n}\n}\n"},
             {"App/Cache.cs", "namespace App {\npublic class Cache {\n"
                              "    public void RefreshAll() {}\n}\n}\n"}},
            {"Run: ResetAll"}},
        ProjectCallCase{
            "phpThis",
            {{"src/Widget.php", "<?php\nfunction refreshAll() {}\n\nclass Store {\n"
                                "    public function refreshCache() {}\n}\n\nclass Widget {\n"
                                "    public function resetAll() {}\n\n"
                                "    public function run() {\n        $this->refreshAll();\n"
                                "        $this->refreshCache();\n        $this->resetAll();\n"
                                "    }\n}\n"}},
            {"run: resetAll"}},
        ProjectCallCase{
            "goReceiver",
            {{"store/store.go", "package store\n\nfunc resetCache() {}\n\n"
                                "type Store struct{}\n\nfunc (s *Store) Flush() {}\n\n"
                                "func (s *Store) Run() {\n\ts.resetCache()\n\ts.Flush()\n}\n"},
             {"store/cache.go", "package store\n\ntype Cache struct{}\n\n"
                                "func (c *Cache) resetCache() {}\n"}},
            {"Run: Flush"}},
        ProjectCallCase{
            "rubySelf",
            {{"app/models/widget.rb", "def refresh_all\n  1\nend\n\nclass Store\n"
                                      "  def refresh_cache\n    3\n  end\nend\n\n"
                                      "class Widget\n  def reset_all\n    2\n  end\n\n"
                                      "  def run\n    self.refresh_all\n    refresh_cache\n"
                                      "    reset_all\n  end\nend\n"}},
            {"run: reset_all"}},
        ProjectCallCase{
            "swiftSelfAndBare",
            {{"Sources/Widget.swift", "func refreshAll() {}\n\nclass Store {\n"
                                      "    func refreshCache() {}\n}\n\nclass Widget {\n"
                                      "    func resetAll() {}\n\n    func run() {\n"
                                      "        self.refreshAll()\n        refreshCache()\n"
                                      "        resetAll()\n    }\n}\n"}},
            {"run: resetAll"}},
        ProjectCallCase{
            "kotlinThisAndBare",
            {{"src/main/kotlin/app/Widget.kt",
              "package app\n\nfun refreshAll() {}\n\nclass Store {\n"
              "    fun refreshCache() {}\n}\n\nclass Widget {\n    fun resetAll() {}\n\n"
              "    fun run() {\n        this.refreshAll()\n        refreshCache()\n"
              "        resetAll()\n    }\n}\n"}},
            {"run: resetAll"}},
        ProjectCallCase{"cppThroughTheOwnOrAMemberlessType",
                        {{"src/empty.cpp",
                          "class Empty {\npublic:\n    void run();\n    void clearAll();\n};\n\n"
                          "class Store {\npublic:\n    void resetAll();\n};\n\n"
                          "class Blank {\n};\n\nvoid resetAll();\n\n"
                          "void Empty::run()\n{\n    Empty::resetAll();\n"
                          "    Blank::resetAll();\n    this->clearAll();\n}\n"}},
                        {"run: clearAll"}}),
    NamedBy<&ProjectCallCase::label>());

// A fixture apart from CallLinks, because the default output could not tell right from wrong here.
// The free function and the method share both name and file, so either target would print as "run:
// refreshAll". Asking for line numbers separates them. Use this fixture when two candidates of the
// same name sit in the caller's own file; when they sit in different files, the "@file" part of
// the default output already shows which one was chosen.
class OwnTypeFirst : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(OwnTypeFirst, ReachTheOwnMemberBeforeAFreeFunction)
{
    // The source text and the line numbers that depend on it sit in the same case and must be
    // edited together. One more line above the free function in the Kotlin source, for instance an
    // import, would turn the expected 6 into 7 and the 3 into 4, with no change in what the engine
    // resolves.
    const ProjectCallCase& c = GetParam();
    // InFileLines adds ":" and the line of the target's definition. The comparison guards both
    // directions: a free function that wins inside the class would show as "run: refreshAll:3",
    // and a method that leaks out of it as "outside: refreshAll:6". The two refreshAll definitions
    // make no calls themselves, so they have no entry as callers; giving one of them a body with a
    // call that links would add a line to the result.
    EXPECT_EQ(projectCalls(c.files, CallDetail::InFileLines), c.calls);
}

// Where a free function and the caller's own type share a name, a call on
// self or without receiver inside the type reaches the type's own member; a
// call outside the type still reaches the free function.
INSTANTIATE_TEST_SUITE_P(
    OwnType, OwnTypeFirst,
    ::testing::Values(
        ProjectCallCase{"kotlin",
                        {{"src/main/kotlin/app/Widget.kt",
                          "package app\n\nfun refreshAll() {}\n\nclass Widget {\n"
                          "    fun refreshAll() {}\n\n    fun run() {\n        this.refreshAll()\n"
                          "    }\n\n    fun again() {\n        refreshAll()\n    }\n}\n\n"
                          "fun outside() {\n    refreshAll()\n}\n"}},
                        {"run: refreshAll:6", "again: refreshAll:6", "outside: refreshAll:3"}},
        ProjectCallCase{"ruby",
                        {{"app/models/widget.rb",
                          "def refresh_all\n  1\nend\n\nclass Widget\n  def refresh_all\n    2\n"
                          "  end\n\n  def run\n    self.refresh_all\n  end\n\n  def again\n"
                          "    refresh_all\n  end\nend\n"}},
                        {"run: refresh_all:6", "again: refresh_all:6"}},
        ProjectCallCase{"swift",
                        {{"Sources/Widget.swift",
                          "func refreshAll() {}\n\nclass Widget {\n    func refreshAll() {}\n\n"
                          "    func run() {\n        refreshAll()\n    }\n\n"
                          "    func again() {\n        self.refreshAll()\n    }\n}\n\n"
                          "func outside() {\n    refreshAll()\n}\n"}},
                        {"run: refreshAll:4", "again: refreshAll:4", "outside: refreshAll:1"}}),
    NamedBy<&ProjectCallCase::label>());

// A call on self reaches a method two levels up, through imported bases in
// other files; a free function or another class of that name is not it.
INSTANTIATE_TEST_SUITE_P(
    InheritedMembers, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "typeScript",
            {{"src/c.ts", "import { B } from './b';\n\nexport class C extends B {\n"
                          "  run() {\n    return this.persistAll();\n  }\n}\n"},
             {"src/b.ts", "import { A as Base } from './a';\n\n"
                          "export class B extends Base {\n  other() {\n    return 1;\n  }\n}\n"},
             {"src/a.ts", "export class A {\n  persistAll() {\n    return 2;\n  }\n}\n"},
             {"src/util.ts", "export function persistAll() {\n  return 3;\n}\n"}},
            {"run: persistAll@a.ts (qualifier)"}},
        ProjectCallCase{
            "java",
            {{"src/app/C.java", "package app;\n\nclass C extends B {\n    void run() {\n"
                                "        this.persistAll();\n        persistAll();\n    }\n}\n"},
             {"src/app/B.java", "package app;\n\nclass B extends A {\n    void other() {}\n}\n"},
             {"src/app/A.java", "package app;\n\nclass A {\n    void persistAll() {}\n}\n"},
             {"src/app/D.java", "package app;\n\nclass D {\n    void persistAll() {}\n}\n"}},
            {"run: persistAll@A.java (qualifier)"}},
        ProjectCallCase{
            "csharp",
            {{"App/C.cs", "namespace App {\npublic class C : B {\n    public void Run() {\n"
                          "        PersistAll();\n        this.PersistAll();\n    }\n}\n}\n"},
             {"App/B.cs",
              "namespace App {\npublic class B : A {\n    public void Other() {}\n}\n}\n"},
             {"App/A.cs",
              "namespace App {\npublic class A {\n    public void PersistAll() {}\n}\n}\n"},
             {"App/D.cs",
              "namespace App {\npublic class D {\n    public void PersistAll() {}\n}\n}\n"}},
            {"Run: PersistAll@A.cs (qualifier)"}},
        ProjectCallCase{"python",
                        {{"app/c.py", "from app.b import B\n\n\nclass C(B):\n    def run(self):\n"
                                      "        return self.persist_all()\n"},
                         {"app/b.py", "from app.a import A\n\n\nclass B(A):\n    def other(self):\n"
                                      "        return 1\n"},
                         {"app/a.py", "class A:\n    def persist_all(self):\n        return 2\n"},
                         {"app/d.py", "class D:\n    def persist_all(self):\n        return 3\n"}},
                        {"run: persist_all@a.py (qualifier)"}},
        ProjectCallCase{
            "php",
            {{"src/C.php", "<?php\nclass C extends B {\n    public function run() {\n"
                           "        return $this->persistAll();\n    }\n}\n"},
             {"src/B.php", "<?php\nclass B extends A {\n    public function other() {}\n}\n"},
             {"src/A.php", "<?php\nclass A {\n    public function persistAll() {}\n}\n"},
             {"src/D.php", "<?php\nclass D {\n    public function persistAll() {}\n}\n"}},
            {"run: persistAll@A.php (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// Separates edges that the default output prints alike. For targets in the caller's own file that
// output shows neither evidence nor confidence, so a guess by name and a call resolved through its
// type would both be a bare name. These cases also mark the border with MemberCalls: a call on the
// own object to a method that only an unrelated class has gives no edge at all, while the same
// call on a receiver of unknown type does give one, marked "low".
class Confidence : public ::testing::TestWithParam<ProjectCallCase> {};

// In the script case, run gets store as a plain parameter, so store.refreshAll() can be matched by
// name alone and expects "low", while this.resetAll() is found through Widget and expects "high".
// In again, new Store() names the type on the spot: the construction is an edge to Store itself,
// and the refreshAll called on the result is "high" as well. The Java case declares its parameter
// as Store and still expects "low", so an engine that began to use declared parameter types would
// need that expected string changed.
TEST_P(Confidence, SaysWhatChoseTheTarget)
{
    // Each project in ByNameAlone is a single file, which is why the expected entries have no
    // "@file" part and hold just the confidence in parentheses. Splitting Store into a second file
    // would turn its methods into targets in another file, and the expected strings would have to
    // change with it.
    const ProjectCallCase& c = GetParam();
    // Confidence belongs to the edge and not to the target: the same refreshAll is "low" when
    // reached from run and "high" when reached from again in the script case. Comparing the full
    // strings catches a wrong level in either direction, a guess reported as certain as well as a
    // call on the own object reported as a guess. Sorting puts Store before refreshAll because
    // capital letters come before small ones, so a renamed method may need its entry moved.
    EXPECT_EQ(projectCalls(c.files, CallDetail::EvidenceAndConfidence), c.calls);
}

// A call through a receiver whose type is unknown reaches another type's
// member by its name alone: "low". Through the own object, or an object
// built right there, the type chose it.
INSTANTIATE_TEST_SUITE_P(
    ByNameAlone, Confidence,
    ::testing::Values(
        ProjectCallCase{
            "script",
            {{"src/widget.js",
              "class Store {\n  refreshAll() {\n    return 1;\n  }\n}\n\n"
              "class Widget {\n  resetAll() {\n    return 2;\n  }\n\n"
              "  run(store) {\n    store.refreshAll();\n    return this.resetAll();\n"
              "  }\n\n  again() {\n    return new Store().refreshAll();\n  }\n}\n"}},
            {"run: refreshAll (low), resetAll (high)", "again: Store (high), refreshAll (high)"}},
        ProjectCallCase{
            "python",
            {{"app/widget.py", "class Store:\n    def refresh_all(self):\n        return 1\n\n\n"
                               "class Widget:\n    def reset_all(self):\n        return 2\n\n"
                               "    def run(self, store):\n        store.refresh_all()\n"
                               "        return self.reset_all()\n"}},
            {"run: refresh_all (low), reset_all (high)"}},
        ProjectCallCase{"java",
                        {{"src/app/Widget.java",
                          "package app;\n\nclass Store {\n    void refreshAll() {}\n}\n\n"
                          "class Widget {\n    void resetAll() {}\n\n"
                          "    void run(Store store) {\n        store.refreshAll();\n"
                          "        this.resetAll();\n    }\n}\n"}},
                        {"run: refreshAll (low), resetAll (high)"}}),
    NamedBy<&ProjectCallCase::label>());

// Visual Basic names a base on an Inherits line, and a module's members are
// called from anywhere without its name; another class's member still is
// not reached.
INSTANTIATE_TEST_SUITE_P(
    VisualBasic, CallLinks,
    ::testing::Values(ProjectCallCase{
        "inheritsAndModules",
        {{"App/Child.vb",
          "Public Class Child\n    Inherits Parent\n\n"
          "    Public Sub Run()\n        PersistAll()\n"
          "        FormatEverything()\n        RefreshCache()\n    End Sub\nEnd Class\n"},
         {"App/Parent.vb", "Public Class Parent\n    Public Sub PersistAll()\n"
                           "    End Sub\nEnd Class\n"},
         {"App/Other.vb", "Public Class Other\n    Public Sub PersistAll()\n    End Sub\n\n"
                          "    Public Sub RefreshCache()\n    End Sub\nEnd Class\n"},
         {"Lib/Helpers.vb", "Public Module Helpers\n"
                            "    Public Sub FormatEverything()\n    End Sub\nEnd Module\n"}},
        {"Run: FormatEverything@Helpers.vb (unique-name), PersistAll@Parent.vb (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// An Objective-C class names its base on its @interface line, in the
// implementation file or in the header it imports; a category's methods are
// members of the class it extends. A call on self reaches a base's method
// through them, never another class's; the own method stays in the file.
INSTANTIATE_TEST_SUITE_P(
    ObjectiveCBases, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "interfaceInTheImplementationFile",
            {{"Tests/CacheTests.m",
              "#import \"BaseTestCase.h\"\n\n@interface CacheTests : BaseTestCase "
              "<NSCacheDelegate>\n@end\n\n@interface CacheTests (Private)\n@end\n\n"
              "@implementation CacheTests\n- (void)testStore {\n"
              "    [self waitForCommonTimeout];\n    [self resetFixtureState];\n"
              "    [self storeSample];\n}\n\n- (void)storeSample {\n}\n@end\n"},
             {"Tests/BaseTestCase.h",
              "#import <XCTest/XCTest.h>\n\n@interface BaseTestCase : XCTestCase\n"
              "- (void)waitForCommonTimeout;\n@end\n"},
             {"Tests/BaseTestCase.m", "#import \"BaseTestCase.h\"\n\n@implementation BaseTestCase\n"
                                      "- (void)waitForCommonTimeout {\n}\n@end\n"},
             {"Tests/FixtureHelper.m", "@implementation FixtureHelper\n"
                                       "- (void)resetFixtureState {\n}\n@end\n"}},
            {"testStore: storeSample, waitForCommonTimeout@BaseTestCase.m (qualifier)"}},
        ProjectCallCase{
            "interfaceInTheImportedHeader",
            {{"Sources/SessionManager.m",
              "#import \"SessionManager.h\"\n\n@implementation SessionManager\n"
              "- (void)fetchAll {\n    [self dataTaskWithRequest:nil];\n"
              "    [self uploadEverything];\n}\n@end\n"},
             {"Sources/SessionManager.h",
              "#import \"URLSessionManager.h\"\n\n/* @interface SessionManager : Uploader */\n"
              "@interface SessionManager : URLSessionManager <NSSecureCoding, NSCopying>\n"
              "- (void)fetchAll;\n@end\n"},
             {"Sources/URLSessionManager.h", "@interface URLSessionManager : NSObject\n@end\n"},
             {"Sources/URLSessionManager.m",
              "#import \"URLSessionManager.h\"\n\n@implementation URLSessionManager\n"
              "- (void)dataTaskWithRequest:(id)request {\n}\n@end\n"},
             {"Sources/Uploader.m",
              "@implementation Uploader\n- (void)uploadEverything {\n}\n@end\n"}},
            {"fetchAll: dataTaskWithRequest:@URLSessionManager.m (qualifier)"}},
        ProjectCallCase{
            "categoryOfAProjectClass",
            {{"Sources/ImageView+Loading.m",
              "#import \"ImageView.h\"\n\n@implementation ImageView (Loading)\n"
              "- (void)loadRemoteImage {\n    [self setNeedsRedraw];\n"
              "    [self prepareCanvas];\n    [self decodeInBackground];\n}\n@end\n"},
             {"Sources/ImageView.h", "@interface ImageView : CanvasView\n@end\n"},
             {"Sources/ImageView.m", "#import \"ImageView.h\"\n\n@implementation ImageView\n"
                                     "- (void)setNeedsRedraw {\n}\n@end\n"},
             {"Sources/CanvasView.m",
              "@implementation CanvasView\n- (void)prepareCanvas {\n}\n@end\n"},
             {"Sources/Decoder.m",
              "@implementation Decoder\n- (void)decodeInBackground {\n}\n@end\n"}},
            {"loadRemoteImage: prepareCanvas@CanvasView.m (qualifier), "
             "setNeedsRedraw@ImageView.m (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// A static import names a class's members, one or all: a bare call reaches
// the member it names, in Java and (for an object's members) Kotlin. A bare
// call that no import names still never reaches another class; the file's
// own method stays its own.
INSTANTIATE_TEST_SUITE_P(
    StaticImports, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "java",
            {{"src/test/java/app/domain/LabelTest.java",
              "package app.domain;\n\nimport static app.domain.LabelSamples.*;\n"
              "import static app.util.Asserts.assertSameLabel;\nimport app.util.Other;\n\n"
              "class LabelTest {\n    void equalsVerifier() {\n"
              "        Object a = makeSampleLabel();\n        assertSameLabel(a, a);\n"
              "        assertOtherLabel(a);\n        helperElsewhere();\n"
              "        compareLabels();\n    }\n\n    void compareLabels() {}\n}\n"},
             {"src/test/java/app/domain/LabelSamples.java",
              "package app.domain;\n\npublic class LabelSamples {\n"
              "    public static Object makeSampleLabel() { return null; }\n}\n"},
             {"src/test/java/app/util/Asserts.java",
              "package app.util;\n\npublic class Asserts {\n"
              "    public static void assertSameLabel(Object a, Object b) {}\n"
              "    public static void assertOtherLabel(Object a) {}\n}\n"},
             {"src/test/java/app/util/Other.java",
              "package app.util;\n\npublic class Other {\n"
              "    public static void helperElsewhere() {}\n}\n"}},
            {"equalsVerifier: assertSameLabel@Asserts.java (import), compareLabels, "
             "makeSampleLabel@LabelSamples.java (import)"}},
        ProjectCallCase{
            "kotlin",
            {{"src/main/kotlin/app/web/Page.kt",
              "package app.web\n\nimport app.util.Samples.sampleLabel\nimport app.util.Fixtures.*\n"
              "import app.util.*\n\nclass Page {\n    fun render() {\n        sampleLabel()\n"
              "        fixtureLabel()\n        helperElsewhere()\n        otherSample()\n"
              "    }\n}\n"},
             {"src/main/kotlin/app/util/Samples.kt",
              "package app.util\n\nobject Samples {\n    fun sampleLabel(): String = \"x\"\n"
              "    fun otherSample(): String = \"z\"\n}\n"},
             {"src/main/kotlin/app/util/Fixtures.kt",
              "package app.util\n\nobject Fixtures {\n    fun fixtureLabel(): String = \"y\"\n}\n"},
             {"src/main/kotlin/app/util/Other.kt",
              "package app.util\n\nclass Other {\n    fun helperElsewhere() {}\n}\n"}},
            {"render: fixtureLabel@Fixtures.kt (import), sampleLabel@Samples.kt (import)"}}),
    NamedBy<&ProjectCallCase::label>());

// Go: a call through a field of the method's own object is made on the
// field's declared type. A type from another module leads outside, even when
// the project has a type of the field's name; a project type, imported or of
// the package, gives its own method and no other type's.
INSTANTIATE_TEST_SUITE_P(
    GoFieldTypes, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "importedAndOutsideTypes",
            {{"global/state.go",
              "package global\n\nimport (\n\t\"github.com/sirupsen/logrus\"\n"
              "\t\"example.com/app/audit\"\n)\n\ntype State struct {\n\tLogger *logrus.Logger\n"
              "\tAudit  []*audit.Logger\n\tCount  int\n}\n\nfunc (gs *State) Warn() {\n"
              "\tgs.Logger.Warnf(\"x\")\n\tgs.Audit.Recordf(\"y\")\n\tgs.Reset()\n}\n"},
             {"go.mod", "module example.com/app\n\ngo 1.21\n"},
             {"global/reset.go", "package global\n\nfunc (gs *State) Reset() {}\n"},
             {"logger/logger.go", "package logger\n\ntype Logger struct{}\n\n"
                                  "func (l *Logger) Warnf(format string) {}\n\n"
                                  "func (l *Logger) Recordf(format string) {}\n"},
             {"audit/records.go", "package audit\n\ntype Logger struct{}\n\n"
                                  "func (l *Logger) Recordf(format string) {}\n"}},
            {"Warn: Recordf@records.go (qualifier), Reset@reset.go (qualifier)"}},
        ProjectCallCase{
            "typeOfTheOwnPackage",
            {{"store/service.go",
              "package store\n\ntype Service struct {\n\tcache *Cache\n\tnames map[string]Cache\n}\n\n"
              "func (s *Service) Run() {\n\ts.cache.Evictall()\n\ts.cache.Compactall()\n"
              "\ts.names.Evictall()\n}\n"},
             {"store/cache.go", "package store\n\ntype Cache struct{}\n\n"
                                "func (c *Cache) Evictall() {}\n"},
             {"store/index.go", "package store\n\ntype Index struct{}\n\n"
                                "func (i *Index) Compactall() {}\n"}},
            {"Run: Evictall@cache.go (qualifier)"}},
        ProjectCallCase{
            "embeddedTypeOfTheOwnPackage",
            {{"ast/module_enter.go",
              "package ast\n\ntype ModuleEnter struct {\n\tBase\n\tPath string\n}\n\n"
              "func (a *ModuleEnter) Parse(name string) {\n\ta.Base.ParseFile(name)\n}\n\n"
              "func (a *ModuleEnter) Again(name string) {\n\ta.ParseFile(name)\n"
              "\ta.Rollback()\n}\n"},
             {"ast/base.go", "package ast\n\ntype Base struct{}\n\n"
                             "func (b *Base) ParseFile(name string) {}\n"},
             {"other/module_enter.go", "package other\n\ntype ModuleEnter struct{}\n\n"
                                       "func (m *ModuleEnter) Rollback() {}\n"}},
            {"Parse: ParseFile@base.go (qualifier)", "Again: ParseFile@base.go (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// An extension anywhere in the project adds members to its type, and what
// its header adds (Swift protocols, `where Self:` requirements, a Rust impl's
// trait) is reached from its members; a type elsewhere that merely has a
// method of the name is not.
INSTANTIATE_TEST_SUITE_P(
    ExtensionBlocks, CallLinks,
    ::testing::Values(
        ProjectCallCase{
            "swiftExtensionOfASubclass",
            {{"Sources/DataRequest+Validation.swift",
              "extension DataRequest {\n    public func validateAll() -> Self {\n"
              "        validateStatus()\n        serializeEverything()\n"
              "        uploadEverything()\n        return self.validateContent()\n    }\n}\n"},
             {"Sources/Request.swift",
              "public class Request {\n    public func validateStatus() {}\n"
              "    public func validateContent() -> Self { return self }\n}\n\n"
              "public class DataRequest: Request, Serializing, @unchecked Sendable {\n"
              "    public func response() {}\n}\n"},
             {"Sources/Serializing.swift", "protocol Serializing {\n    func serialize()\n}\n\n"
                                           "extension Serializing {\n"
                                           "    func serializeEverything() {}\n}\n"},
             {"Sources/Uploader.swift",
              "class Uploader {\n    func uploadEverything() {}\n    func validateStatus() {}\n}\n"}},
            {"validateAll: serializeEverything@Serializing.swift (qualifier), "
             "validateContent@Request.swift (qualifier), validateStatus@Request.swift (qualifier)"}},
        ProjectCallCase{
            "swiftConformanceAndSelfRequirement",
            {{"Sources/Download.swift",
              "extension DownloadSerializing where Self: DataSerializing {\n"
              "    public func serializeDownload() {\n        serializeData()\n"
              "        emitMetrics()\n    }\n}\n\nextension Request: Retrying {\n"
              "    func retryLater() {\n        retryNow()\n        emitMetrics()\n    }\n}\n"},
             {"Sources/Protocols.swift",
              "protocol DataSerializing {\n    func serializeData()\n}\n\n"
              "protocol DownloadSerializing {\n    func serializeDownload()\n}\n\n"
              "protocol Retrying {}\n\nextension Retrying {\n    func retryNow() {}\n}\n\n"
              "class Request {}\n"},
             {"Sources/Metrics.swift", "class Metrics {\n    func emitMetrics() {}\n"
                                       "    func serializeData() {}\n}\n"}},
            {"serializeDownload: serializeData@Protocols.swift (qualifier)",
             "retryLater: retryNow@Protocols.swift (qualifier)"}},
        ProjectCallCase{
            "rustTraitImpl",
            {{"src/person.rs",
              "use crate::greeter::Greeter;\n\npub struct Person;\n\n"
              "impl Greeter for Person {\n    fn greet(&self) {\n        self.hello_default();\n"
              "        self.wave_hands();\n    }\n}\n"},
             {"src/greeter.rs",
              "pub trait Greeter {\n    fn greet(&self);\n\n    fn hello_default(&self) {}\n}\n"},
             {"src/robot.rs",
              "pub struct Robot;\n\nimpl Robot {\n    pub fn wave_hands(&self) {}\n}\n"}},
            {"greet: hello_default@greeter.rs (qualifier)"}}),
    NamedBy<&ProjectCallCase::label>());

// An import reaches what the imported file defines under the name it binds:
// in C through headers that include headers, in a script under an alias. A
// namesake in a file the caller does not import is never the import's.
INSTANTIATE_TEST_SUITE_P(
    ThroughImports, CallLinks,
    ::testing::Values(
        ProjectCallCase{"cHeadersIncludingHeaders",
                        {{"src/main.c", "#include \"a.h\"\n\nint run(void)\n{\n"
                                        "    return deep_work(1) + shallow() + stray();\n}\n"},
                         {"src/a.h", "#include \"b.h\"\nint shallow(void);\n"},
                         {"src/b.h", "int deep_work(int n);\n"},
                         {"src/a.c", "#include \"a.h\"\n\nint shallow(void) { return 0; }\n"},
                         {"src/b.c", "#include \"b.h\"\n\nint deep_work(int n) { return n; }\n"},
                         {"lib/x.c", "int stray(void) { return 1; }\n"},
                         {"lib/y.c", "int stray(void) { return 2; }\n"}},
                        {"run: deep_work@b.c (import), shallow@a.c (import)"}},
        ProjectCallCase{"javaScriptAliasedImport",
                        {{"src/app.js", "import { formatPrice as price } from './money';\n\n"
                                        "export function show() {\n  return price(2);\n}\n"},
                         {"src/money.js", "export function formatPrice(n) {\n  return n;\n}\n"},
                         {"src/other.js", "export function price(n) {\n  return 0;\n}\n"}},
                        {"show: formatPrice@money.js (import)"}},
        ProjectCallCase{"javaScriptReExport",
                        {{"src/app.js", "import { formatPrice } from './index';\n\n"
                                        "export function show() {\n  return formatPrice(2);\n}\n"},
                         {"src/index.js", "export { formatPrice } from './money';\n"},
                         {"src/money.js", "export function formatPrice(n) {\n  return n;\n}\n"},
                         {"src/other.js", "export function formatPrice(n) {\n  return 0;\n}\n"}},
                        {"show: formatPrice@money.js (import)"}},
        ProjectCallCase{"pythonAliasedImport",
                        {{"app/shop.py", "from app.money import format_price as price\n\n\n"
                                         "def show():\n    return price(2)\n"},
                         {"app/money.py", "def format_price(n):\n    return n\n"},
                         {"app/other.py", "def price(n):\n    return 0\n"}},
                        {"show: format_price@money.py (import)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
