/*
 * Checks which definitions in other files a call gets linked to when its receiver, package or path
 * narrows the choice. Every case is plain data: a label, a set of in-memory sources as path and
 * text pairs, and the call lines expected back. One parameterised test body hands the sources to
 * `projectCalls` and compares the result with the expectation, so the instantiations below differ
 * only in their data. Most of the sources exist as rivals: a second definition of the called name
 * sits where a lookup by name alone could pick it. A new rule therefore needs a new case, not new
 * test code.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// What a call's qualifier lets it reach in another file: a package or a path
// names what it holds and is no object; a name the caller's own type defines
// too is no unique name; a call on the caller's own type reaches that type,
// its base class included. Each case writes a small project, indexes it and
// asks for one file with its project relations.

namespace {

// An empty fixture: it adds no set-up or state and serves to tie `ProjectCallCase` to a suite name
// that `TEST_P` and the instantiations share. Since nothing is kept here between cases, each one
// depends on its own sources alone. GoogleTest identifies suites by name across the whole test
// binary, and the unnamed namespace does not change that, so a different fixture class with this
// name in another linked file would clash when the tests run. It differs only by its capital
// letter from the function `projectCalls`, which does the work.
class ProjectCalls : public ::testing::TestWithParam<ProjectCallCase> {};

// The body runs once per `ProjectCallCase` in each instantiation, and the prefix
// (`PackagesAndPaths`, `Ambiguity` and so on) becomes part of the test's full name. The last
// argument of an instantiation builds the name's suffix from the case's label, so labels must be
// unique within one instantiation and hold only letters, digits and underscores, as GoogleTest
// demands. Wherever a case expects calls, the callers are in the first source listed, so keep the
// calling file first when adding one; the files after it supply targets and rivals.
TEST_P(ProjectCalls, ReachWhatTheQualifierNames)
{
    // `GetParam()` returns a reference to a parameter that GoogleTest keeps alive for the whole
    // test, so binding by reference avoids copying the sources and cannot dangle here. It may only
    // be called while a parameterised test is running.
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// A package name or a path is no object: it qualifies what it holds.
INSTANTIATE_TEST_SUITE_P(
    PackagesAndPaths, ProjectCalls,
    ::testing::Values(
        ProjectCallCase{
            "goImportedPackageAndAlias",
            {{"api/handler.go",
              "package api\n\nimport (\n\t\"example.com/app/auth\"\n\tau \"example.com/app/auth\"\n"
              ")\n\nfunc HandleLogin(token string) string {\n\tau.GetUser(token)\n"
              "\treturn auth.GetUser(token)\n}\n"},
             {"go.mod", "module example.com/app\n\ngo 1.21\n"},
             {"auth/auth.go", "package auth\n\nfunc GetUser(token string) string {\n"
                              "\treturn token\n}\n"},
             {"core/core.go",
              "package core\n\ntype Core struct{}\n\n"
              "func (c *Core) GetUser(token string) string {\n\treturn token\n}\n"}},
            {"HandleLogin: GetUser@auth.go (import)"}},
        ProjectCallCase{
            "goPackageOutsideTheProject",
            {{"api/handler.go", "package api\n\nimport \"github.com/other/render\"\n\n"
                                "func Show(page string) {\n\trender.WritePage(page)\n}\n"},
             {"core/core.go", "package core\n\ntype Core struct{}\n\n"
                              "func (c *Core) WritePage(page string) {}\n"}},
            {}},
        ProjectCallCase{"rustMethodOnAPathCallsResult",
                        {{"src/main.rs", "use std::path::Path;\n\npub fn run_all() {\n"
                                         "    Path::new(\"x\").far_helper();\n"
                                         "    termcolor::StandardStream::stdout_stream();\n}\n"},
                         {"src/other.rs", "pub fn far_helper() -> u32 {\n    2\n}\n\n"
                                          "pub fn stdout_stream() -> u32 {\n    3\n}\n"}},
                        {}},
        ProjectCallCase{
            "rustOwnFileTypeStaysInTheFile",
            {{"src/main.rs", "pub struct Caps {\n    n: u32,\n}\n\nimpl Caps {\n"
                             "    pub fn new() -> Caps {\n        Caps { n: 0 }\n    }\n}\n\n"
                             "pub fn run_all() {\n    let c = Caps::new();\n}\n"},
             {"src/other.rs", "pub struct Caps {\n    n: u32,\n}\n\nimpl Caps {\n"
                              "    pub fn new() -> Caps {\n        Caps { n: 1 }\n    }\n}\n"}},
            {"run_all: new"}},
        ProjectCallCase{
            "phpMethodOnAStaticCallsResult",
            {{"src/Report.php", "<?php\nclass Report {\n    public function build() {\n"
                                "        return Other::make()->formatTotals();\n    }\n}\n"},
             {"src/helpers.php", "<?php\nfunction formatTotals() {\n    return 1;\n}\n"}},
            {}},
        ProjectCallCase{
            "cppMethodOnAStaticCallsResult",
            {{"src/main.cpp", "#include \"helpers.h\"\n\nvoid runAll()\n{\n"
                              "    Config::load().applySettings();\n}\n"},
             {"src/helpers.h", "void applySettings();\n"},
             {"src/helpers.cpp", "#include \"helpers.h\"\n\nvoid applySettings()\n{\n}\n"}},
            {}}),
    NamedBy<&ProjectCallCase::label>());

// Through another object, a name the caller's own type defines too is no
// unique name.
INSTANTIATE_TEST_SUITE_P(
    Ambiguity, ProjectCalls,
    ::testing::Values(
        ProjectCallCase{"csharpParameterOfTheOwnType",
                        {{"Billing/Invoice.cs",
                          "namespace Billing {\npublic class Invoice {\n"
                          "    public void RecalcTotals() {}\n"
                          "    public void Merge(Invoice other) { other.RecalcTotals(); }\n}\n}\n"},
                         {"Books/Ledger.cs", "namespace Books {\npublic class Ledger {\n"
                                             "    public void RecalcTotals() {}\n}\n}\n"}},
                        {}},
        ProjectCallCase{
            "rustChainFromSelf",
            {{"src/walk.rs",
              "pub struct WalkBuilder {\n    on: bool,\n}\n\nimpl WalkBuilder {\n"
              "    pub fn git_exclude(&mut self) -> bool {\n        self.on\n    }\n\n"
              "    pub fn build(&mut self) -> bool {\n"
              "        self.hidden().git_exclude()\n    }\n}\n"},
             {"src/dir.rs",
              "pub struct Builder {\n    on: bool,\n}\n\nimpl Builder {\n"
              "    pub fn git_exclude(&mut self) -> bool {\n        self.on\n    }\n}\n"}},
            {}}),
    NamedBy<&ProjectCallCase::label>());

// A call on the caller's own object or type reaches that type's member, or
// its base class's.
INSTANTIATE_TEST_SUITE_P(
    OwnType, ProjectCalls,
    ::testing::Values(
        ProjectCallCase{
            "cppBareCallInAMemberBeforeAFreeFunction",
            {{"src/widget.cpp", "#include \"widget.h\"\n#include \"util.h\"\n\n"
                                "void Widget::run()\n{\n    resetAll();\n}\n"},
             {"src/widget.h",
              "class Widget {\npublic:\n    void run();\n    void resetAll();\n};\n"},
             {"src/widget_extra.cpp", "#include \"widget.h\"\n\nvoid Widget::resetAll()\n{\n}\n"},
             {"src/util.h", "void resetAll();\n"},
             {"src/util.cpp", "#include \"util.h\"\n\nvoid resetAll()\n{\n}\n"}},
            {"run: resetAll@widget_extra.cpp (qualifier)"}},
        ProjectCallCase{
            "csharpBaseCallReachesTheBaseClass",
            {{"Zoo/Dog.cs", "namespace Zoo {\npublic class Dog : Animal {\n"
                            "    public override void Speak() { base.Speak(); }\n}\n}\n"},
             {"Zoo/Animal.cs", "namespace Zoo {\npublic class Animal {\n"
                               "    public virtual void Speak() {}\n}\n}\n"},
             {"Zoo/Cat.cs", "namespace Zoo {\npublic class Cat : Animal {\n"
                            "    public override void Speak() {}\n}\n}\n"}},
            {"Speak: Speak@Animal.cs (qualifier)"}},
        ProjectCallCase{
            "scriptInheritedMethodThroughExtends",
            {{"src/child.js",
              "import { Base } from './base';\n\nexport class Child extends Base {\n"
              "  run() {\n    return this.inheritedWork();\n  }\n}\n"},
             {"src/base.js", "export class Base {\n  inheritedWork() {\n    return 1;\n  }\n}\n"}},
            {"run: inheritedWork@base.js (import)"}},
        ProjectCallCase{
            "pythonSelfCallOfAnOwnMethod",
            {{"app/views.py",
              "class ArticleView:\n    def get_queryset(self):\n        return []\n\n"
              "    def get(self):\n        return self.get_queryset()\n"},
             {"app/feeds.py", "class FeedView:\n    def get_queryset(self):\n        return []\n"}},
            {"get: get_queryset"}}),
    NamedBy<&ProjectCallCase::label>());

// A Java test is no call target from another file, however its annotations
// are laid out; the test class's other methods still are.
INSTANTIATE_TEST_SUITE_P(
    Tests, ProjectCalls,
    ::testing::Values(ProjectCallCase{
        "javaTestMarksSharingALineOrAfterAMultiLineAnnotation",
        {{"src/shop/Checkout.java",
          "package shop;\n\nclass Checkout {\n    void settle(RepoTest rows) {\n"
          "        rows.savesTwiceOver();\n        rows.loadsAllRows(\"a\", 1);\n"
          "        rows.fillSampleRows();\n    }\n}\n"},
         {"src/shop/RepoTest.java",
          "package shop;\n\nclass RepoTest {\n    @DisplayName(\"saves twice\") @Test\n"
          "    void savesTwiceOver() {}\n\n    @CsvSource({\n        \"a, 1\",\n"
          "        \"b, 2\"\n    })\n    @ParameterizedTest\n"
          "    void loadsAllRows(String key, int n) {}\n\n    void fillSampleRows() {}\n}\n"}},
        {"settle: fillSampleRows@RepoTest.java (unique-name)"}}),
    NamedBy<&ProjectCallCase::label>());

// An out-of-line destructor's calls are call sites like any member's.
INSTANTIATE_TEST_SUITE_P(Destructors, ProjectCalls,
                         ::testing::Values(ProjectCallCase{
                             "cppOutOfLineDestructor",
                             {{"src/pool.cpp", "#include \"pool.h\"\n#include \"release.h\"\n\n"
                                               "Pool::~Pool()\n{\n    releaseBuffers();\n}\n"},
                              {"src/pool.h", "class Pool {\npublic:\n    ~Pool();\n};\n"},
                              {"src/release.h", "void releaseBuffers();\n"},
                              {"src/release.cpp",
                               "#include \"release.h\"\n\nvoid releaseBuffers()\n{\n}\n"}},
                             {"~Pool: releaseBuffers@release.cpp (import)"}}),
                         NamedBy<&ProjectCallCase::label>());

} // namespace
