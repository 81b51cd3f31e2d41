// The whole app with the built engine: a fixture project opened from the command
// line, the window's picture, the program itself, responsiveness with a slow
// engine, and engines planted in the project.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/CodePane.h"
#include "ui/CodeSnippetView.h"
#include "ui/FileTreeView.h"
#include "ui/MainWindow.h"
#include "ui/WorkspaceViewModel.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// The macro must expand to a string literal, since it is joined to "/app/" at compile time. The
// argument "storefront" gives that folder followed by /app/storefront.
QString fixture(const char* name)
{
    return QStringLiteral(CORVALT_FIXTURES_DIR "/app/") + QString::fromLatin1(name);
}

// Analysed and indexed: nothing running.
bool indexedAndIdle(const WorkspaceViewModel& model)
{
    // A ready index alone is not enough: after a click on another file the index can be ready
    // already while that file's analysis is still running.
    return model.indexReady() && !model.isScanning() && !model.isIndexing()
           && !model.isAnalyzingFile();
}

} // namespace

TEST(AppEndToEnd, TheBuiltEngineKeepsItsIndexInTheTestsOwnCache)
{
    // Every test process has a cache folder of its own below the temporary
    // folder; the index the app's engine builds lands there, not in the
    // developer's ~/.cache.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // With an empty value the index path further down would start at the root of the file system,
    // so the test stops here.
    ASSERT_FALSE(cache.isEmpty());
    // Both sides are canonical, so a temporary folder reached through a link still compares equal.
    // canonicalPath is empty for a folder that does not exist, so the cache folder must be there
    // already.
    EXPECT_TRUE(QDir(cache).canonicalPath().startsWith(QDir(QDir::tempPath()).canonicalPath()))
        << cache.toStdString();
    // Declared before the model and so destroyed after it: the engine setting stays in place for
    // the model's whole life.
    const ScopedEngine builtEngine{QString()};
    TempDir dir;
    dir.write("p/app.js", "function main() { return 1; }\n");
    WorkspaceViewModel model;
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return indexedAndIdle(model); }));
    EXPECT_FALSE(QDir(cache + "/corvalt/index").entryList(QDir::Files).isEmpty());
}

TEST(AppEndToEnd, OpensAFixtureProjectWithTheBuiltEngine)
{
    const ScopedEngine builtEngine{QString()};
    WorkspaceViewModel model;
    // The list has the shape of a command line, with the program's name first and the folder
    // second.
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), fixture("storefront")});
    window->show();
    const QString root = QDir(fixture("storefront")).canonicalPath();
    // Checked before any waiting, so the folder has to be opened by the calls above and not by a
    // later event. The model must report it with links resolved.
    ASSERT_EQ(model.rootPath(), root);
    ASSERT_TRUE(waitFor([&] { return indexedAndIdle(model); }));
    // The manifest's entry point is selected first.
    EXPECT_EQ(model.selectedEntryID(), root + "/src/server.js");

    // A click on the file's row in the tree.
    auto* tree = window->findChild<FileTreeView*>(QStringLiteral("project-file-tree"));
    ASSERT_NE(tree, nullptr);
    const QString cart = root + "/src/cart.js";
    QModelIndex row;
    // The row is looked up afresh on each pass, as the tree may still be filling. Without
    // Qt::MatchRecursive only siblings of the first row are searched, so this relies on
    // src/cart.js being a top-level row of the model. value(0) turns an empty result into an
    // invalid index.
    ASSERT_TRUE(waitFor([&] {
        const QModelIndexList rows = tree->model()->match(
            tree->model()->index(0, 0), FileTreeModel::IdRole, cart, 1, Qt::MatchExactly);
        row = rows.value(0);
        return row.isValid();
    }));
    // The click goes to a point in the viewport, so the row must be scrolled into view before its
    // rectangle is taken.
    tree->scrollTo(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualRect(row).center());
    // Just after the click the model can still be idle with server.js on show, so the file name is
    // needed as well as the idle state.
    ASSERT_TRUE(waitFor(
        [&] { return indexedAndIdle(model) && model.selectedAnalysis().fileName == "cart.js"; }));
    EXPECT_EQ(model.selectedEntryID(), cart);

    // Its functions are rows of the overview.
    QWidget* overview = window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    QStringList titles;
    ASSERT_TRUE(waitFor([&] {
        titles = shownTexts(overview, QStringLiteral("row-title"));
        return titles.contains("addItem") && titles.contains("cartTotal");
    })) << titles.join(",").toStdString();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("code-title"))->text(), "src/cart.js");
    EXPECT_TRUE(
        window->findChild<CodeSnippetView*>()->toPlainText().startsWith("function addItem"));
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("error-banner"))->isVisible());

    // save() does not create folders, and mkpath succeeds when the folder exists already.
    QDir().mkpath(QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts"));
    const QString picture = QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts/app-main-window.png");
    EXPECT_TRUE(window->grab().save(picture));
    EXPECT_GT(QFileInfo(picture).size(), 0);
}

TEST(AppEndToEnd, ProgramStaysUpOnAFolder)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An engine chosen through the surrounding environment must not carry over into the child
    // process.
    environment.remove(QStringLiteral("CORVALT_ENGINE"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(CORVALT_APP_PATH), {fixture("storefront")});
    ASSERT_TRUE(app.waitForStarted(10000));
    // False is the good result here: the program was still up after three seconds. waitForFinished
    // also returns false for a process that had ended before the call, which is why the state is
    // checked next.
    EXPECT_FALSE(app.waitForFinished(3000)) << "exit code " << app.exitCode();
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    // terminate() is only a request. A program that ignores it for five seconds is killed, so that
    // the QProcess is not destroyed with its child still running.
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

TEST(AppEndToEnd, StaysResponsiveWhileASlowEngineWorks)
{
    TempDir dir;
    // The division by 20 spreads the files over folders module0 to module14, so file60 lies in
    // module3, the path selected later on.
    for (int index = 0; index < 300; ++index) {
        dir.write(QStringLiteral("project/src/module%1/file%2.js").arg(index / 20).arg(index),
                  QByteArray("function f") + QByteArray::number(index) + "() { return "
                      + QByteArray::number(index) + "; }\n");
    }
    const ScopedEngine engine(writeAnsweringEngine(
        dir,
        R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok","analysisSourceMode":"ast","symbols":[]})",
        "sleep 6"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("project")});

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(50);
    // Each tick measures the time since the one before. A blocked event loop delivers its tick
    // late, so a stall of six seconds shows as one gap of about 6000 ms. As last starts at 0, the
    // time from clock.start() to the first tick counts too, and with it the showing of the window.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticker.start();
    window->show();
    pumpFor(4000);
    // Browsing while the engine still works.
    model.setSelectedEntryID(model.rootPath() + "/src/module3/file60.js");
    model.setSearchQuery(QStringLiteral("f1"));
    pumpFor(1000);
    ticker.stop();
    // 300 files, 15 module folders and the src folder: 316 entries, listed although the engine is
    // slow.
    EXPECT_EQ(model.scanResult().entries.size(), 300 + 15 + 1);
    // An engine call on the interface's thread would stall it for the engine's
    // whole six seconds; a busy machine delays ticks, but not by that much.
    EXPECT_LT(longestGap, 4000);
}

TEST(AppEndToEnd, NeverRunsAnEngineTheProjectCarries)
{
    const ScopedEngine builtEngine{QString()};
    TempDir dir;
    dir.write("project/src/main.js", "function main() {}\n");
    const QString marker = dir.filePath("planted-engine-ran");
    for (const char* planted : {"project/EngineRuntime/bin/corvalt-engine",
                                "project/.build/EngineRuntime/bin/corvalt-engine"}) {
        // Running either script would leave the marker file, which lies outside the project
        // folder.
        writeFakeEngine(dir, "touch '" + marker.toUtf8() + "'\necho '{}'\n",
                        QString::fromLatin1(planted));
    }
    // Working inside the project and opening it as "." means that a lookup relative to the current
    // folder would also meet the planted engines.
    const ChangeDirectory inside(dir.filePath("project"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), QStringLiteral(".")});
    window->show();
    ASSERT_TRUE(waitFor(
        [&] { return indexedAndIdle(model) && model.selectedAnalysis().fileName == "main.js"; }));
    // The planted scripts print only an empty object, so the one symbol must come from another
    // engine.
    EXPECT_EQ(model.selectedAnalysis().symbols.size(), 1);
    EXPECT_TRUE(model.errorMessage().isEmpty()) << model.errorMessage().toStdString();
    // Only meaningful after the wait above: before the analysis is done, a missing marker would
    // prove nothing.
    EXPECT_FALSE(QFileInfo::exists(marker));
}
