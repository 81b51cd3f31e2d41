// The project scanner: which rows it keeps, their order and type words, the main
// entry point, and hostile trees (FIFOs, link loops, deep and wide folders).

#include "AppTestSupport.h"

#include "services/ProjectScanner.h"
#include "services/WorkspaceSupport.h"
#include "support/HangGuard.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvalt::app;

namespace {

// The rows keep the order of the scan, which lets the tests check sorting as well as presence.
QStringList relativeRows(const ProjectScanResult& result, const QString& root)
{
    QStringList rows;
    for (const FileTreeEntry& entry : result.entries) {
        rows.append(WorkspaceSupport::relativePath(entry.path, root));
    }
    return rows;
}

// Gives the first row with that name in scan order, so a name looked up here should occur once in
// the tree. The pointer leads into the result's own list and holds only while that result lives
// unchanged; it is null when no row matches.
const FileTreeEntry* rowNamed(const ProjectScanResult& result, const QString& name)
{
    for (const FileTreeEntry& entry : result.entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// The scanner reports resolved paths, and a temporary folder may itself be reached through a link.
// Expected paths are built on this root so that they compare equal.
QString resolvedRoot(const TempDir& dir)
{
    return WorkspaceSupport::resolvePath(dir.path(), QDir::currentPath());
}

} // namespace

TEST(ProjectScanner, KeepsSortsAndTypesRows)
{
    TempDir dir;
    for (const char* file : {"b.ts", "A.ts", "z/inner.go", "app.py", "tests/main.ts",
                             "node_modules/x.js", "Build/y.js", ".hidden/h.js", "README.md",
                             "GEMFILE", "Gemfile", "Main.PHP", "x.mjs", "q.scss", "vendor.js"}) {
        dir.write(file, "x\n");
    }
    QDir(dir.path()).mkdir("empty");
    // The link's target is relative to the folder that holds the link, so it leads to the z beside
    // it.
    ASSERT_EQ(::symlink("z", QFile::encodeName(dir.filePath("link-to-z")).constData()), 0);
    const QString root = resolvedRoot(dir);

    const ProjectScanResult result = ProjectScanner().scan(dir.path());
    const QStringList rows = relativeRows(result, root);
    EXPECT_EQ(rows.mid(0, 6),
              (QStringList{"empty", "tests", "tests/main.ts", "z", "z/inner.go", "A.ts"}));
    EXPECT_LT(rows.indexOf("A.ts"), rows.indexOf("b.ts"));
    // Build is dropped in spite of its capital letter, while GEMFILE is dropped although Gemfile
    // is kept. The link gets no row even though the folder it leads to has one.
    for (const char* absent :
         {"README.md", "GEMFILE", "node_modules", "Build", ".hidden", "link-to-z"}) {
        EXPECT_FALSE(rows.contains(absent)) << absent;
    }
    const struct {
        const char* name;
        const char* type;
    } types[] = {{"Gemfile", "ruby"},   {"Main.PHP", "php"}, {"x.mjs", "code"},  {"q.scss", "scss"},
                 {"vendor.js", "code"}, {"inner.go", "go"},  {"empty", "folder"}};
    for (const auto& t : types) {
        const FileTreeEntry* row = rowNamed(result, t.name);
        // Stops the test on a missing row, so the lookups of "empty" and "inner.go" below can be
        // used without a null check.
        ASSERT_NE(row, nullptr) << t.name;
        EXPECT_EQ(row->fileType, QString(t.type)) << t.name;
    }
    const FileTreeEntry* empty = rowNamed(result, "empty");
    // hasChildren is true even for a folder with nothing in it, so it does not promise that rows
    // follow.
    EXPECT_TRUE(empty->hasChildren && empty->isDirectory && !empty->expanded);
    EXPECT_EQ(empty->id, root + "/empty");
    // Depth counts from 0 for what lies directly in the root, so z/inner.go has depth 1.
    EXPECT_EQ(empty->depth, 0);
    EXPECT_EQ(rowNamed(result, "inner.go")->depth, 1);

    // Every file holds just an x, so names and places alone decide. With no path asked for, the
    // selection follows the main entry point.
    EXPECT_EQ(result.projectSummary.mainEntryPoint, root + "/app.py");
    EXPECT_EQ(result.selectedPath, root + "/app.py");
    // The three folders are empty, tests and z; folders that are left out are not counted, nor are
    // the files inside them.
    EXPECT_EQ(result.projectSummary.totalDirectories, 3);
    EXPECT_EQ(result.projectSummary.totalFiles, 10);
    // The five are b.ts, A.ts, tests/main.ts, x.mjs and vendor.js.
    EXPECT_EQ(result.projectSummary.fileTypeCounts.value("code"), 5);
}

TEST(ProjectScanner, ChoosesTheMainEntryPoint)
{
    struct Case {
        const char* name;
        QList<QPair<const char*, QByteArray>> files;
        const char* expected; // relative to the root; "" for none
    };
    // Most cases hold a rival that would win if the rule under test were missing. In the browser
    // map case, for instance, browser is an object and names no single file, so it is passed over,
    // and module is then taken ahead of main although both files exist.
    const Case cases[] = {
        {"package main beats src/main.ts",
         {{"package.json", R"({"main":"./lib/index.js"})"},
          {"lib/index.js", "x"},
          {"src/main.ts", "x"}},
         "lib/index.js"},
        {"browser map passed over, module in dist",
         {{"package.json", R"({"browser":{"a":"b"},"module":"dist/esm.js","main":"lib/x.js"})"},
          {"dist/esm.js", "x"},
          {"lib/x.js", "x"}},
         "dist/esm.js"},
        {"main outside the root passed over",
         {{"package.json", R"({"main":"../outside.js"})"}, {"index.js", "x"}},
         "index.js"},
        {"well-known name regardless of case",
         {{"SRC/Main.ts", "x"}, {"other.ts", "x"}},
         "SRC/Main.ts"},
        {"score: tests lose", {{"tests/main.ts", "x"}, {"lib/util.ts", "x"}}, "lib/util.ts"},
        {"package bin map",
         {{"package.json", R"({"bin":{"tool":"./cli/run.js"}})"},
          {"cli/run.js", "x"},
          {"src/index.ts", "x"}},
         "cli/run.js"},
        // A way into the program, read from the file's start, beats any score.
        {"python __main__ beats a store index.js",
         {{"frontend/store/index.js", "export const store = {};\n"},
          {"app/main.py", "def run():\n    pass\n\nif __name__ == \"__main__\":\n    run()\n"},
          {"app/models.py", "class Model:\n    pass\n"}},
         "app/main.py"},
        {"go program beats a docs script",
         {{"docs/gen/main.go", "package main\n\nfunc main() {}\n"},
          {"cmd/server/main.go", "package main\n\nfunc main() {\n}\n"},
          {"internal/x.go", "package internal\n"}},
         "cmd/server/main.go"},
        {"rust program in src/bin",
         {{"src/bin/tool.rs", "fn main() {}\n"}, {"src/lib.rs", "pub fn f() {}\n"}},
         "src/bin/tool.rs"},
        {"csharp Main",
         {{"Shop/Startup.cs", "class S {\n  static async Task Main(string[] a) {}\n}\n"},
          {"Shop/Models/Cart.cs", "class Cart {}\n"}},
         "Shop/Startup.cs"},
        {"app factory",
         {{"web/__init__.py", "def create_app():\n    pass\n"},
          {"web/models.py", "class M:\n    pass\n"}},
         "web/__init__.py"},
        {"product factory before a test's main",
         {{"tests/run_all.py", "if __name__ == '__main__':\n    pass\n"},
          {"tests_e2e/e2e_main.py", "if __name__ == '__main__':\n    pass\n"},
          {"service/api.py", "def create_app():\n    return 1\n"}},
         "service/api.py"},
        // Near misses: no way in, so the score chooses.
        {"go main outside package main",
         {{"tools/x.go", "package tools\n\nfunc main() {}\n"}, {"src/lib.ts", "x"}},
         "src/lib.ts"},
        {"a commented __main__ test",
         {{"lib/a.py", "# if __name__ == '__main__':\n"}, {"src/util.ts", "x"}},
         "src/util.ts"},
        {"no files", {}, ""},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so no file of an earlier one can compete.
        TempDir dir;
        for (const auto& file : c.files) {
            dir.write(file.first, file.second);
        }
        const QString root = resolvedRoot(dir);
        const ProjectScanResult result = ProjectScanner().scan(dir.path());
        // With no files the expected path is empty; joining it to the root would give the root and
        // a slash.
        const QString expected =
            QString(c.expected).isEmpty() ? QString() : root + "/" + c.expected;
        EXPECT_EQ(result.projectSummary.mainEntryPoint, expected) << c.name;
        EXPECT_EQ(result.selectedPath, expected) << c.name;
    }
    // The same file name in three places: in src it scores 55 more than in the root, and in tests
    // it falls 225 below the root's 135, under zero. The second argument is the root the path is
    // judged against.
    EXPECT_EQ(ProjectScanner::score("/r/src/main.ts", "/r"), 190);
    EXPECT_EQ(ProjectScanner::score("/r/main.ts", "/r"), 135);
    EXPECT_EQ(ProjectScanner::score("/r/tests/main.ts", "/r"), -90);
}

// The path's text is what is judged here; no files are made for these cases.
TEST(ProjectScanner, TellsTestsFromProduct)
{
    struct Case {
        const char* path;
        bool test;
    };
    // The letters "test" inside a longer word do not count, as contest, attest and latest show. A
    // folder named testing is not enough by itself either: it counts under internal but not under
    // examples.
    const Case cases[] = {
        {"src/tests.rs", true},
        {"app/tests.py", true},
        {"tests_e2e/e2e_test_x.py", true},
        {"pkg/foo_tests.py", true},
        {"src/test_helpers/fixtures.rs", true},
        {"Foo.Tests/Bar.cs", true},
        {"Foo.UnitTests/Baz.cs", true},
        {"web/e2e-tests/flow.js", true},
        {"internal/testing/fake.go", true},
        {"web/cart.test.ts", true},
        // Near misses stay product code.
        {"examples/testing/src/main.rs", false},
        {"src/contest.py", false},
        {"src/attest.rs", false},
        {"src/testing_notes.py", false},
        {"Foo.Testing/Qux.cs", false},
        {"latest/build.js", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectScanner::isTestPath(c.path), c.test) << c.path;
    }
}

TEST(ProjectScanner, HostileTreesScanQuicklyWithinTheLimits)
{
    TempDir dir;
    // A FIFO with a source file's name: opening it to read, as one would a normal file, blocks
    // until something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.js")).constData(), 0644), 0);
    // The link points to its own folder, so following it would give loop/loop/loop and so on.
    ASSERT_EQ(::symlink(".", QFile::encodeName(dir.filePath("loop")).constData()), 0);
    // The loop adds 69 folders to the first, which makes a chain of 70, with bottom.ts below the
    // last.
    QString deep = "deep";
    for (int i = 1; i < 70; ++i) {
        deep += "/d";
    }
    QDir(dir.path()).mkpath(deep);
    dir.write(deep + "/bottom.ts", "x");
    for (int i = 0; i < 2500; ++i) {
        dir.write(QString("wide/f%1.ts").arg(i), "");
    }
    // Started only now, so that writing the 2500 files is not counted as scanning time.
    QElapsedTimer timer;
    timer.start();
    const ProjectScanResult result = ProjectScanner().scan(dir.path());
    EXPECT_LT(timer.elapsed(), kHangGuardMs);

    qint64 deepest = 0;
    int wide = 0;
    for (const FileTreeEntry& entry : result.entries) {
        deepest = qMax(deepest, entry.depth);
        // The slash after "wide" leaves out the folder's own row, so only its files are counted.
        wide += entry.path.contains("/wide/") ? 1 : 0;
        EXPECT_FALSE(entry.path.contains("/loop/")) << entry.path.toStdString();
    }
    // Depth starts at 0, so 63 means 64 levels are kept of the chain of 70, and bottom.ts gets no
    // row.
    EXPECT_EQ(deepest, 63);
    // The other 500 files are cut off. The limit is not one on the whole tree, since the rows of
    // the deep chain and of pipe.js are kept besides these 2000.
    EXPECT_EQ(wide, 2000);
    // The FIFO still gets its row; it is only its content that must not be waited for.
    ASSERT_NE(rowNamed(result, "pipe.js"), nullptr);

    // The FIFO gives no preview; a read of it would wait for a writer forever.
    timer.restart();
    EXPECT_FALSE(WorkspaceSupport::filePreviewPayload(dir.filePath("pipe.js"), "pipe.js", "script")
                     .has_value());
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
}

// A root that cannot be opened gives a normal return value, with no rows and the empty summary.
// The path asked for as selection comes back as it was given, although the scan found no such
// entry.
TEST(ProjectScanner, UnopenableRootGivesTheEmptyResult)
{
    const ProjectScanResult result =
        ProjectScanner().scan("/nonexistent/corvalt-root", QString("/given"));
    EXPECT_TRUE(result.entries.isEmpty());
    EXPECT_EQ(result.projectSummary, ProjectSummary::empty());
    EXPECT_EQ(result.selectedPath, "/given");
}
