/*
 * Checks from two sides that file-local declarations gain no callers in other files. The
 * parameterised test passes each project to projectCalls and compares the outgoing calls of its
 * first file with expected lines. The header test writes two folders with a table.h each, runs the
 * engine on one path at a time and gathers the calledBy names from its JSON, so it looks at
 * incoming calls instead. In both, a link that must exist stands beside one that must not, so a
 * result with no links at all would fail.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <gtest/gtest.h>

// A declaration its language lets only its own file call (Swift private and
// fileprivate, a private extension's members, Kotlin/Java/TypeScript/PHP/C#
// private members, a static or anonymous-namespace C/C++ function in a
// source file) is never the target of a call from another file. Each case
// writes a small project and asks for the calling file: its own private
// helper stays linked in the file, a namesake private elsewhere is not
// linked, and a near miss that other files may call still is.

namespace {

class FilePrivate : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(FilePrivate, IsCalledFromItsOwnFileOnly)
{
    const ProjectCallCase& c = GetParam();
    // The lists must be equal, so a private helper of another file fails the case by turning up
    // and the near miss fails it by being absent. A caller with no links gets no line: decode in
    // the Swift case calls only a private extension's member and is not listed.
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

// A static declaration in a header stands for the static definition of the
// file that includes it, never for a namesake of the same base name in
// another folder: that one's callers are not listed as its callers.
TEST(FilePrivateHeaders, AStaticDeclarationStandsForNoDefinitionElsewhere)
{
    // The index file goes to a directory of its own, so writing it adds nothing to the tree under
    // --root.
    TempDir project;
    TempDir cache;
    // This header declares table_next as static, so each source file that includes it has a
    // table_next of its own, with internal linkage.
    project.write(QStringLiteral("deps/lib/table.h"), "static int table_next(int x);\n");
    project.write(QStringLiteral("deps/lib/table.c"),
                  "#include \"table.h\"\n"
                  "static int table_next(int x) { return x; }\n"
                  "int lib_walk(int x) { return table_next(x); }\n");
    // The same file name and the same function name, but without static: here table_next has
    // external linkage, and its one definition is in src/table.c. Only the folder and that keyword
    // separate the two pairs.
    project.write(QStringLiteral("src/table.h"), "int table_next(int x);\n");
    project.write(QStringLiteral("src/table.c"),
                  "#include \"table.h\"\nint table_next(int x) { return x + 1; }\n");
    // A quoted include is looked up first in the including file's folder, so this means
    // src/table.h. acl_walk is therefore a caller of the plain function, and listing it under
    // deps/lib/table.h would be the mix-up tested for.
    project.write(QStringLiteral("src/acl.c"),
                  "#include \"table.h\"\nint acl_walk(int x) { return table_next(x); }\n");
    // Both queries share these arguments, so they ask about the same root and name the same index
    // file; only --path differs.
    const QStringList base{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                           cache.filePath(QStringLiteral("index.bin"))};
    // Runs the engine for one file and returns the names of all callers of all its symbols in one
    // flat list. The list does not say which symbol a caller belongs to, which is enough here as
    // each header declares a single function.
    const auto callersOf = [&](const QString& path) {
        const EngineRun run =
            runEngine(base + QStringList{QStringLiteral("--path"), project.filePath(path)});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a list. After a failed run the test is marked as failed and the reading below
        // still goes on.
        EXPECT_EQ(run.exitCode, 0);
        QStringList callers;
        // A missing symbols or calledBy entry reads as an empty list. An empty result alone thus
        // cannot tell a symbol without callers from output without symbols; the exit code and the
        // second expectation below cover that.
        for (const QVariant& symbol : run.json().value(QStringLiteral("symbols")).toList()) {
            for (const QVariant& caller : symbol.toMap().value(QStringLiteral("calledBy")).toList())
                callers.append(caller.toMap().value(QStringLiteral("name")).toString());
        }
        return callers;
    };
    // Not even lib_walk is expected, though it calls the static table_next in the table.c beside
    // this header. acl_walk would appear here if the declaration were matched to src/table.c by
    // name alone.
    EXPECT_EQ(callersOf(QStringLiteral("deps/lib/table.h")), QStringList());
    // The near miss: the plain header still stands for its own folder's definition.
    EXPECT_EQ(callersOf(QStringLiteral("src/table.h")), QStringList{QStringLiteral("acl_walk")});
}

// Several cases turn on words that look like privacy but are not. Swift's private(set) and
// Kotlin's private set restrict a setter, TypeScript's 'private' is a string, and static on a C++
// class member does not tie it to a file. Others cross files despite being private: Redraw belongs
// to a partial class, and part_one comes in with the included parts.c. A PHP trait's private
// method can end up in any class using it, so flushCache links, while warmCache, also declared in
// Store, has two candidates and gets no edge. The static trim_cache in store.c is passed over for
// cache.c.
INSTANTIATE_TEST_SUITE_P(
    Languages, FilePrivate,
    ::testing::Values(
        ProjectCallCase{
            "swiftPrivateExtensionAndFileprivate",
            {{"Sources/App/Plain.swift",
              "struct Plain {\n"
              "    func decode() -> DecodingError { DecodingError.typeMismatch(1) }\n"
              "    func encode() -> EncodingError { EncodingError.invalidValue(1) }\n"
              "    func adjust(limits: Limits) {\n"
              "        limits.widenLimits()\n        limits.narrowLimits()\n"
              "        quietHelper()\n        tidyPlain()\n    }\n"
              "    private func tidyPlain() {}\n}\n"},
             {"Sources/App/Decoding.swift",
              "private extension DecodingError {\n"
              "    static func typeMismatch(_ value: Int) -> DecodingError { fatalError() }\n"
              "}\n\n"
              "extension EncodingError {\n"
              "    static func invalidValue(_ value: Int) -> EncodingError { fatalError() }\n"
              "}\n\n"
              "fileprivate func quietHelper() -> Int { 1 }\n\n"
              "public struct Limits {\n    private(set) var count = 0\n"
              "    public func widenLimits() {}\n"
              "    @discardableResult private func narrowLimits() -> Int { 1 }\n}\n"}},
            {"encode: invalidValue@Decoding.swift (qualifier)",
             "adjust: tidyPlain, widenLimits@Decoding.swift (unique-name)"}},
        ProjectCallCase{
            "kotlinPrivateTopLevelAndMember",
            {{"src/main/kotlin/app/Screen.kt",
              "package app\n\nclass Screen {\n    fun show(store: Store) {\n"
              "        loadSettings()\n        saveSettings()\n"
              "        store.purgeCache()\n        store.warmCache()\n        redraw()\n    }\n"
              "    private fun redraw() {}\n}\n"},
             {"src/main/kotlin/app/Store.kt", "package app\n\nprivate fun loadSettings(): Int = 1\n"
                                              "fun saveSettings(): Int = 2\n\n"
                                              "class Store {\n    private fun purgeCache() {}\n"
                                              "    internal fun warmCache() {}\n"
                                              "    var size: Int = 0\n        private set\n}\n"}},
            {"show: redraw, saveSettings@Store.kt (package), warmCache@Store.kt (unique-name)"}},
        ProjectCallCase{"javaPrivateMembers",
                        {{"src/main/java/app/Screen.java",
                          "package app;\n\npublic class Screen {\n    void show(Store store) {\n"
                          "        store.purgeCache();\n        store.warmCache();\n"
                          "        store.touchCache();\n        redraw();\n    }\n"
                          "    private void redraw() {}\n}\n"},
                         {"src/main/java/app/Store.java",
                          "package app;\n\npublic class Store {\n"
                          "    @SuppressWarnings(\"unused\") private void purgeCache() {}\n"
                          "    void warmCache() {}\n    protected void touchCache() {}\n}\n"}},
                        {"show: redraw, touchCache@Store.java (unique-name), warmCache@Store.java "
                         "(unique-name)"}},
        ProjectCallCase{
            "typeScriptPrivateAndHashMembers",
            {{"src/screen.ts", "import { Store } from './store';\n\n"
                               "export class Screen {\n  show(store: Store) {\n"
                               "    store.purgeCache();\n    store.touchCache();\n"
                               "    store.warmCache('private');\n    this.redraw();\n  }\n"
                               "  private redraw() {}\n}\n"},
             {"src/store.ts",
              "export class Store {\n  constructor(private readonly cacheName: string) {}\n"
              "  private purgeCache() {}\n  protected touchCache() {}\n"
              "  warmCache(mode: 'private' | 'public') {}\n}\n"}},
            {"show: redraw, touchCache@store.ts (unique-name), warmCache@store.ts (unique-name)"}},
        ProjectCallCase{
            "phpPrivateButNotFromATrait",
            {{"app/Screen.php",
              "<?php\nclass Screen extends Panel {\n    public function show(Store $store) {\n"
              "        $store->purgeCache();\n        $store->warmCache();\n"
              "        $this->flushPanel();\n        $this->redraw();\n    }\n"
              "    private function redraw() {}\n}\n"},
             {"app/Store.php", "<?php\nclass Store {\n    private function purgeCache() {}\n"
                               "    protected function warmCache() {}\n}\n\n"
                               "class Panel {\n    protected function flushPanel() {}\n}\n"},
             {"app/Caching.php",
              "<?php\ntrait Caching {\n    private function warmCache() {}\n}\n"}},
            {"show: flushPanel@Store.php (qualifier), redraw"}},
        ProjectCallCase{
            "phpTraitPrivateReachesItsUser",
            {{"app/Screen.php",
              "<?php\nclass Screen {\n    public function show($cache) {\n"
              "        $cache->flushCache();\n        $cache->purgeCache();\n    }\n}\n"},
             {"app/Caching.php",
              "<?php\ntrait Caching {\n    private function flushCache() {}\n}\n"},
             {"app/Store.php", "<?php\nclass Store {\n    private function purgeCache() {}\n}\n"}},
            {"show: flushCache@Caching.php (unique-name)"}},
        ProjectCallCase{
            "csharpPrivateUnlessPartial",
            {{"App/Screen.cs",
              "namespace App {\npublic partial class Screen {\n"
              "    public void Show(Store store) {\n"
              "        store.PurgeCache();\n        store.WarmCache();\n"
              "        store.ShareCache();\n        Redraw();\n        Tidy();\n    }\n"
              "    private void Tidy() {}\n}\n}\n"},
             {"App/Store.cs",
              "namespace App {\npublic class Store {\n    private void PurgeCache() {}\n"
              "    internal void WarmCache() {}\n"
              "    private protected void ShareCache() {}\n}\n\n"
              "public partial class Screen {\n    private void Redraw() {}\n}\n}\n"}},
            {"Show: Redraw@Store.cs (qualifier), ShareCache@Store.cs (unique-name), Tidy, "
             "WarmCache@Store.cs (unique-name)"}},
        ProjectCallCase{
            "cStaticInASourceFile",
            {{"src/screen.c", "#include \"store.h\"\n#include \"util.h\"\n\n"
                              "static int tidy_screen(int x) { return x; }\n\n"
                              "int show_screen(int x) {\n"
                              "    return trim_cache(x) + clamp_value(x) + tidy_screen(x);\n}\n"},
             {"src/store.h", "int trim_cache(int x);\n"},
             {"src/store.c", "#include \"store.h\"\n\n"
                             "static int trim_cache(int x) { return x; }\n"},
             {"src/cache.c", "int trim_cache(int x) { return x + 1; }\n"},
             {"src/util.h", "static inline int clamp_value(int x) { return x; }\n"}},
            {"show_screen: clamp_value@util.h (import), tidy_screen, trim_cache@cache.c "
             "(import)"}},
        ProjectCallCase{"cIncludedSourceSeesItsStatics",
                        {{"src/all.c", "#include \"parts.c\"\n\n"
                                       "int run_all(void) { return part_one(); }\n"},
                         {"src/parts.c", "static int part_one(void) { return 1; }\n"}},
                        {"run_all: part_one@parts.c (import)"}},
        ProjectCallCase{
            "cppAnonymousNamespaceAndClassStatic",
            {{"src/screen.cpp",
              "#include \"store.h\"\n\n"
              "int showScreen() { return purgeCache(1) + Store::warmCache(); }\n"},
             {"src/store.h", "int purgeCache(int x);\n\n"
                             "class Store {\npublic:\n    static int warmCache();\n};\n"},
             {"src/store.cpp", "#include \"store.h\"\n\n"
                               "namespace {\nint purgeCache(int x) { return x; }\n}\n\n"
                               "int Store::warmCache() { return purgeCache(2); }\n"},
             {"src/purge.cpp", "int purgeCache(int x) { return x + 1; }\n"}},
            {"showScreen: purgeCache@purge.cpp (import), warmCache@store.cpp (import)"}}),
    NamedBy<&ProjectCallCase::label>());

} // namespace
