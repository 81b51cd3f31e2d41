/*
 * Writes small projects out as pairs of path and source text, has them indexed and compares the
 * call links found with an expected list. One parameterised body serves the includes, modules,
 * re-exports and later language groups. A second body asks for line numbers as well, for headers
 * that share a file name. The last test leaves call links aside: it builds an index with one
 * engine run, then queries a single file with a second run over the same cache, so the order of
 * those two runs matters.
 */
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// An import or include that names a file of the project leads to that file,
// however the project's build finds it: a header included with angle
// brackets through an include folder, a class of another Gradle module, a
// name handed on by a re-export, a call that writes type arguments. A
// same-named header or class elsewhere is the near miss that must not be
// chosen, and a name no project file has stays outside.

namespace {

// Holds no state of its own; it exists so that several instantiations can feed the same test body.
// Each instantiation of this suite needs its own prefix, such as Includes or Modules, because the
// prefix is part of the full test name.
class ProjectImports : public ::testing::TestWithParam<ProjectCallCase> {};

// Runs once for each case of every instantiation that names ProjectImports, so a new group of
// cases needs no new body as long as the default call format is enough to tell its outcomes apart.
TEST_P(ProjectImports, LeadToTheProjectFile)
{
    const ProjectCallCase& c = GetParam();
    // The whole result is compared, so an extra link fails a case just as a missing one does. An
    // expected line reads "caller: callee@file (how it was linked)", with several callees of one
    // caller joined by commas. An expected value of {} means that no call in the project was
    // linked at all, which is how the cases about names that must stay outside are written. The
    // file appears by its base name without folders: src/core/log.c is shown as log.c.
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// In the first case core.h only declares log_line, so the expected link passes through the header
// to the definition in log.c; the include of stdio.h adds nothing. In the second, util.h is
// neither beside src/main.c nor beside src/lib/util.c, and both reach it in the include folder.
// The third differs by one letter, widgets.h against widget.h: draw_widget has a single definition
// in the project, yet the call must stay unlinked. The label becomes the test name, so it must be
// unique in its group and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Includes, ProjectImports,
    ::testing::Values(
        ProjectCallCase{"angleIncludeFoundInAnotherFolder",
                        {{"src/http/server.c", "#include <core.h>\n#include <stdio.h>\n\n"
                                               "void serve(void) { log_line(1); }\n"},
                         {"src/core/core.h", "void log_line(int level);\n"},
                         {"src/core/log.c",
                          "#include <core.h>\n\nvoid log_line(int level) { (void)level; }\n"}},
                        {"serve: log_line@log.c (import)"}},
        ProjectCallCase{"quotedIncludeFoundInAnIncludeFolder",
                        {{"src/main.c", "#include \"util.h\"\n\nvoid go(void) { trim_text(); }\n"},
                         {"include/util.h", "void trim_text(void);\n"},
                         {"src/lib/util.c", "#include \"util.h\"\n\nvoid trim_text(void) {}\n"}},
                        {"go: trim_text@util.c (import)"}},
        ProjectCallCase{
            "systemHeaderNotInTheProjectReachesNothing",
            {{"src/main.c", "#include <widgets.h>\n\nvoid go(void) { draw_widget(); }\n"},
             {"src/ui/widget.h", "void draw_widget(void);\n"},
             {"src/ui/widget.c", "#include \"widget.h\"\n\nvoid draw_widget(void) {}\n"}},
            {}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// Of same-named headers, the one whose path ends in the included name, else
// the nearest: told apart by the line of the function each defines.
class SameNamedHeaders : public ::testing::TestWithParam<ProjectCallCase> {};

// Needs a body of its own because the default format would print config.h or core.h for either
// candidate, and a wrong choice would then look the same as the right one.
TEST_P(SameNamedHeaders, IncludeTheRightOne)
{
    const ProjectCallCase& c = GetParam();
    EXPECT_EQ(projectCalls(c.files, CallDetail::LinesAndConfidence), c.calls);
}

// The first case includes app/config.h: include/app/config.h ends in that whole path, while
// other/config.h shares only the last part. In the second, both headers match core.h equally well,
// so distance decides: from src/a/app, the one in src/a is a single folder up, while lib/b has no
// folder in common with the caller. In the third, src/a and src/b each lie one folder below
// src/main.c, so there is a tie, and the expected result is no link rather than an arbitrary pick.
INSTANTIATE_TEST_SUITE_P(
    Includes, SameNamedHeaders,
    ::testing::Values(
        ProjectCallCase{
            "byItsPathBelowAFolder",
            {{"src/main.cpp", "#include <app/config.h>\n\nint run() { return load_config(); }\n"},
             {"include/app/config.h", "\n\ninline int load_config() { return 1; }\n"},
             {"other/config.h", "inline int load_config() { return 2; }\n"}},
            {"run: load_config@config.h:3 (import, high)"}},
        ProjectCallCase{
            "nearestToTheIncludingFile",
            {{"src/a/app/main.c", "#include <core.h>\n\nvoid go(void) { core_start(); }\n"},
             {"src/a/core.h", "\nvoid core_start(void) {}\n"},
             {"lib/b/core.h", "void core_start(void) {}\n"}},
            {"go: core_start@core.h:2 (import, high)"}},
        ProjectCallCase{"twoAsNearAreNeither",
                        {{"src/main.c", "#include <core.h>\n\nvoid go(void) { core_start(); }\n"},
                         {"src/a/core.h", "\nvoid core_start(void) {}\n"},
                         {"src/b/core.h", "void core_start(void) {}\n"}},
                        {}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// The package in the import picks the module: com.ex.core.Repo leads to the file under core whose
// folders follow that package, not to the Repo of com.ex.other. The Kotlin case places its target
// under commonMain, so the source folder need not be main, and the third case crosses from a Java
// caller to a Kotlin file. The last case has no import; the two files share the package
// com.ex.app, and its link is marked qualifier instead of import. Where both candidates have the
// same base name, the mark is what the expected text shows about the route taken.
INSTANTIATE_TEST_SUITE_P(
    Modules, ProjectImports,
    ::testing::Values(
        ProjectCallCase{
            "javaClassOfAnotherModule",
            {{"app/src/main/java/com/ex/app/Main.java",
              "package com.ex.app;\n\nimport com.ex.core.Repo;\n\n"
              "public class Main {\n    void start() {\n        Repo.loadAll();\n    }\n}\n"},
             {"settings.gradle", "include 'app', 'core', 'other'\n"},
             {"core/src/main/java/com/ex/core/Repo.java",
              "package com.ex.core;\n\npublic class Repo {\n"
              "    public static void loadAll() {}\n}\n"},
             {"other/src/main/java/com/ex/other/Repo.java",
              "package com.ex.other;\n\npublic class Repo {\n"
              "    public static void loadAll() {}\n}\n"}},
            {"start: loadAll@Repo.java (import)"}},
        ProjectCallCase{
            "kotlinClassOfAnotherModule",
            {{"app/src/main/kotlin/com/ex/app/Main.kt",
              "package com.ex.app\n\nimport com.ex.core.Store\n\n"
              "fun start() {\n    Store.loadEverything()\n}\n"},
             {"settings.gradle.kts", "include(\":app\", \":core\", \":other\")\n"},
             {"core/src/commonMain/kotlin/com/ex/core/Store.kt",
              "package com.ex.core\n\nobject Store {\n    fun loadEverything() {}\n}\n"},
             {"other/src/main/kotlin/com/ex/other/Store.kt",
              "package com.ex.other\n\nobject Store {\n    fun loadEverything() {}\n}\n"}},
            {"start: loadEverything@Store.kt (import)"}},
        ProjectCallCase{
            "javaImportsAKotlinClass",
            {{"app/src/main/java/com/ex/app/Main.java",
              "package com.ex.app;\n\nimport com.ex.core.Formatter;\n\n"
              "public class Main {\n    void start() {\n        Formatter.formatAll();\n    }\n}\n"},
             {"pom.xml", "<project/>\n"},
             {"core/src/main/kotlin/com/ex/core/Formatter.kt",
              "package com.ex.core\n\nobject Formatter {\n    fun formatAll() {}\n}\n"},
             {"other/src/main/java/com/ex/other/Formatter.java",
              "package com.ex.other;\n\npublic class Formatter {\n"
              "    public static void formatAll() {}\n}\n"}},
            {"start: formatAll@Formatter.kt (import)"}},
        ProjectCallCase{"kotlinCallsAJavaClassOfItsPackage",
                        {{"app/src/main/kotlin/com/ex/app/Screen.kt",
                          "package com.ex.app\n\nfun show() {\n    Helper.assistUser()\n}\n"},
                         {"app/src/main/java/com/ex/app/Helper.java",
                          "package com.ex.app;\n\npublic class Helper {\n"
                          "    public static void assistUser() {}\n}\n"}},
                        {"show: assistUser@Helper.java (qualifier)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    ReExportsAndTypeArguments, ProjectImports,
    ::testing::Values(
        ProjectCallCase{"typescriptRenamingReExportOfABase",
                        {{"src/c.ts", "import { Mid } from './mid';\n\n"
                                      "export class C extends Mid {\n"
                                      "    go() { return this.persist(); }\n}\n"},
                         {"src/mid.ts", "export { B as Mid } from './b';\n"},
                         {"src/b.ts", "export class B {\n    persist() { return 1; }\n}\n"},
                         {"src/other.ts", "export class D {\n    persist() { return 2; }\n}\n"}},
                        {"go: persist@b.ts (qualifier)"}},
        ProjectCallCase{
            "typescriptRenamingReExportOfAFunction",
            {{"src/page.ts", "import { fmt } from './lib';\n\n"
                             "export function show() { return fmt(1); }\n"},
             {"src/lib.ts", "export { formatPrice as fmt } from './format';\n"},
             {"src/format.ts", "export function formatPrice(n: number) { return n; }\n"},
             {"src/other.ts", "export function formatPrice(n: number) { return n; }\n"}},
            {"show: formatPrice@format.ts (import)"}},
        ProjectCallCase{
            "rustTurbofishCalls",
            {{"src/main.rs", "mod router;\n\nfn main() {\n"
                             "    let r = Router::<()>::new();\n"
                             "    let v: u16 = try_cast::<u16, _>(3);\n}\n"},
             {"src/router.rs", "pub struct Router<S> { s: S }\n\n"
                               "impl<S> Router<S> {\n    pub fn new() -> Self { todo!() }\n}\n\n"
                               "pub fn try_cast<T, U>(x: U) -> T { todo!() }\n"}},
            {"main: new@router.rs (import), try_cast@router.rs (import)"}},
        ProjectCallCase{
            "rustModulePathThroughModRs",
            {{"src/main.rs", "mod flags;\n\nfn main() {\n    flags::parse();\n"
                             "    flags::parse::parse();\n}\n"},
             {"src/flags/mod.rs", "mod parse;\n\npub(crate) use crate::flags::parse::{parse};\n"},
             {"src/flags/parse.rs", "pub(crate) fn parse() -> u32 { 1 }\n"},
             {"src/cli.rs", "pub fn parse() -> u32 { 2 }\n"}},
            {"main: parse@parse.rs (import)"}},
        ProjectCallCase{"pythonPackageInitReExports",
                        {{"app/main.py", "from app.services import send_mail\n\n"
                                         "def run():\n    send_mail()\n"},
                         {"app/__init__.py", ""},
                         {"app/services/__init__.py", "from .mailer import send_mail\n"},
                         {"app/services/mailer.py", "def send_mail():\n    pass\n"},
                         {"app/other.py", "def send_mail():\n    pass\n"}},
                        {"run: send_mail@mailer.py (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// PHP's `use` of a class in a PSR-4 folder that composer.json maps, and a
// Ruby file that a required file requires in turn.
INSTANTIATE_TEST_SUITE_P(
    PhpAndRuby, ProjectImports,
    ::testing::Values(
        ProjectCallCase{
            "phpUseOfAPsr4Class",
            {{"app/notify.php", "<?php\nuse App\\Services\\Mailer;\n\n"
                                "function notify() {\n    Mailer::sendAll();\n}\n"},
             {"composer.json", "{\"autoload\": {\"psr-4\": {\"App\\\\\": \"src/\"}}}\n"},
             {"src/Services/Mailer.php", "<?php\nnamespace App\\Services;\n\nclass Mailer {\n"
                                         "    public static function sendAll() {}\n}\n"},
             {"other/Mailer.php", "<?php\nnamespace Other;\n\nclass Mailer {\n"
                                  "    public static function sendAll() {}\n}\n"}},
            {"notify: sendAll@Mailer.php (import)"}},
        ProjectCallCase{"rubyRequireRelativeChain",
                        {{"main.rb", "require_relative \"lib/all\"\n\n"
                                     "def run_job\n  format_label(1)\nend\n"},
                         {"lib/all.rb", "require_relative \"util/format\"\n"},
                         {"lib/util/format.rb", "def format_label(x)\n  x\nend\n"},
                         {"other/format.rb", "def format_label(x)\n  x\nend\n"}},
                        {"run_job: format_label@format.rb (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// A monorepo's packages share the aliases of a config at the workspace root,
// which their own configs extend; a folder imports its own index as ".".
INSTANTIATE_TEST_SUITE_P(
    Workspaces, ProjectImports,
    ::testing::Values(
        ProjectCallCase{
            "packageConfigExtendsTheWorkspaceBase",
            {{"packages/app/src/main.ts", "import { clampValue } from '@acme/common';\n\n"
                                          "export function start() { return clampValue(1); }\n"},
             {"package.json", "{ \"private\": true, \"workspaces\": [\"packages/*\"] }\n"},
             {"packages/tsconfig.base.json",
              "{ \"compilerOptions\": { \"paths\": "
              "{ \"@acme/common\": [\"./common/src/index.ts\"] } } }\n"},
             {"packages/app/tsconfig.json", "{ \"extends\": \"../tsconfig.base.json\" }\n"},
             {"packages/common/src/index.ts", "export { clampValue } from './math';\n"},
             {"packages/common/src/math.ts",
              "export function clampValue(n: number) { return n; }\n"},
             {"packages/other/src/math.ts",
              "export function clampValue(n: number) { return n; }\n"}},
            {"start: clampValue@math.ts (import)"}},
        ProjectCallCase{
            "baseOutsideAnyWorkspaceIsNotRead",
            {{"packages/app/src/main.ts", "import { clampValue } from '@acme/common';\n\n"
                                          "export function start() { return clampValue(1); }\n"},
             {"packages/tsconfig.base.json",
              "{ \"compilerOptions\": { \"paths\": "
              "{ \"@acme/common\": [\"./common/src/index.ts\"] } } }\n"},
             {"packages/app/tsconfig.json", "{ \"extends\": \"../tsconfig.base.json\" }\n"},
             {"packages/common/src/index.ts",
              "export function clampValue(n: number) { return n; }\n"}},
            {}},
        ProjectCallCase{
            "dotImportsTheFolderIndex",
            {{"src/data/sync.ts", "import { syncableItems } from '.';\n\n"
                                  "export function push() { return syncableItems(); }\n"},
             {"src/data/index.ts", "export function syncableItems() { return 1; }\n"},
             {"src/index.ts", "export function syncableItems() { return 2; }\n"}},
            {"push: syncableItems@index.ts (import)"}},
        ProjectCallCase{
            "dotDotImportsTheParentIndex",
            {{"src/data/sync.ts", "import { syncableItems } from '..';\n\n"
                                  "export function push() { return syncableItems(); }\n"},
             {"src/index.ts", "export function syncableItems() { return 2; }\n"},
             {"lib/index.ts", "export function syncableItems() { return 3; }\n"}},
            {"push: syncableItems@index.ts (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// A class field that holds a function is called like a method, through the
// class's name or an instance; a field that holds data is no call target.
INSTANTIATE_TEST_SUITE_P(
    FunctionFields, ProjectImports,
    ::testing::Values(
        ProjectCallCase{
            "staticArrowFieldThroughTheImportedClass",
            {{"src/use.ts", "import { Editor } from './editor';\n\n"
                            "export function layoutAll() {\n"
                            "  Editor.cacheLabel();\n"
                            "  return Editor.measureCoords(3);\n}\n"},
             {"src/editor.ts",
              "export class Editor {\n"
              "  static measureCoords = (element: number, scale: number = 2): number => {\n"
              "    return element * scale;\n  };\n"
              "  static cacheLabel = 'x';\n}\n"},
             {"src/other.ts", "export function cacheLabel() { return 1; }\n"}},
            {"layoutAll: measureCoords@editor.ts (import)"}},
        ProjectCallCase{
            "genericAndAsyncFieldsAreMethods",
            {{"src/use.ts", "import { Store } from './store';\n\n"
                            "export function readAll() {\n"
                            "  Store.fetchShape(1);\n"
                            "  return Store.reloadAll();\n}\n"},
             {"src/store.ts", "export class Store {\n"
                              "  public static fetchShape = <T extends number>(n: T) => n;\n"
                              "  static reloadAll = async function () { return 1; };\n}\n"}},
            {"readAll: fetchShape@store.ts (import), reloadAll@store.ts (import)"}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// A C header may write a declared name in parentheses, which keeps a macro of
// that name from expanding: the declaration is still the function's and pairs
// with its definition. A pointer in the parentheses declares no function.
INSTANTIATE_TEST_SUITE_P(
    ParenthesisedNames, ProjectImports,
    ::testing::Values(
        ProjectCallCase{"cHeaderNameInParentheses",
                        {{"src/aux.c", "#include \"api.h\"\n\n"
                                       "int aux_top(struct state *s) { return api_size(s, 1); }\n"},
                         {"src/api.h", "struct state;\n"
                                       "int (api_gettop) (struct state *s, int i);\n"
                                       "int (api_size) (struct state *s, int i);\n"},
                         {"src/api.c", "#include \"api.h\"\n\n"
                                       "int api_gettop(struct state *s, int i) { return i; }\n"
                                       "int api_size(struct state *s, int i) { return i; }\n"}},
                        {"aux_top: api_size@api.c (import)"}},
        ProjectCallCase{"functionPointerInParenthesesIsNoFunction",
                        {{"src/aux.c", "#include \"api.h\"\n\n"
                                       "int aux_top(void) { return api_hook(1); }\n"},
                         {"src/api.h", "extern int (*api_hook) (int level);\n"},
                         {"src/other.c", "int api_hook(int level) { return level; }\n"}},
                        {}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// A file's answer shows each include with the project header the index
// links through, as it shows a header beside the file; a system header the
// project does not hold keeps no path.
TEST(ProjectIncludes, PathAnswerShowsTheHeaderTheIndexFound)
{
    // Two separate folders keep the index file out of the tree that is being indexed. Both stay in
    // scope for the whole test, since each engine run uses paths in them.
    TempDir project;
    TempDir cache;
    // The three includes cover three outcomes: a header in a sibling folder, a system header with
    // no file in the project, and a quoted header that is not beside the including file. Their
    // order here is the order expected in the answer.
    project.write(QStringLiteral("src/http/server.c"),
                  "#include <core.h>\n#include <stdio.h>\n#include \"util.h\"\n\n"
                  "void serve(void) { log_line(1); }\n");
    // The returned paths are kept because the final comparison needs the full location of each
    // header, not just its name.
    const QString core = project.write(QStringLiteral("src/core/core.h"), "void log_line(int);\n");
    const QString util = project.write(QStringLiteral("include/util.h"), "void trim_text(void);\n");
    // Both runs share these arguments. The second must name the same root and cache file as the
    // first, or it would not be asking about the index that was just built.
    const QStringList base{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                           cache.filePath(QStringLiteral("index.bin"))};
    // A fatal assertion, because the query below depends on this index; if the build fails, the
    // test stops here instead of reporting a misleading list of dependencies.
    ASSERT_EQ(runEngine(base + QStringList{QStringLiteral("--build-index")}).exitCode, 0);
    // The second run does not ask for a build; it asks about one file, and its JSON answer is what
    // the rest of the test reads.
    const EngineRun run =
        runEngine(base
                  + QStringList{QStringLiteral("--path"),
                                project.filePath(QStringLiteral("src/http/server.c"))});
    ASSERT_EQ(run.exitCode, 0);
    QStringList shown;
    // Flattens each entry into one line of text so that a mismatch prints readably. If the
    // dependencies key were absent, value() would give an invalid variant and toList() an empty
    // list, so the comparison at the end would fail without a crash here.
    for (const QVariant& entry : run.json().value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap dependency = entry.toMap();
        // An absent path turns into an empty string, which gives "stdio.h -> " with nothing after
        // the arrow. An entry whose exists flag is false or absent gets " (missing)" appended. The
        // expected text for stdio.h has no such ending, so a system header must be reported with
        // an empty path and still count as existing.
        shown << dependency.value(QStringLiteral("target")).toString() + QStringLiteral(" -> ")
                     + dependency.value(QStringLiteral("path")).toString()
                     + (dependency.value(QStringLiteral("exists")).toBool()
                            ? QString()
                            : QStringLiteral(" (missing)"));
    }
    // Compares content, length and order together, so a dropped, repeated or reordered include
    // fails. The header paths are compared as plain text: the engine has to spell them exactly as
    // write() returned them, and another spelling of the same file would not match.
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("core.h -> ") + core, QStringLiteral("stdio.h -> "),
                           QStringLiteral("util.h -> ") + util}));
}

} // namespace
