// The main window: the start-up folder, the File commands and toolbar, the search
// focus request, the error banner and the window's size limits.

#include "WindowTestSupport.h"

#include "services/WorkspaceSupport.h"
#include "support/CaseNames.h"
#include "ui/Cards.h"
#include "ui/MainWindow.h"
#include "ui/WorkspaceViewModel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace corvalt::app;

namespace {

// Exercises the main window through its actions, key presses and named child widgets, and compares
// the outcome with the state of the view model behind it. Tests that need analyses build a
// Workspace, whose engine script returns a canned answer and logs its runs; this text is the
// default answer, with marks in place of a fixed path and name so that it serves different files.
// Work runs in the background, so the tests wait on the model's flags before they read results,
// and check at once where a change must be immediate. The size tests use a project of long names
// instead.
const QByteArray kAnalysis =
    R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok","analysisSourceMode":"ast","symbols":[]})";

// A folder "one" with a file, a folder "two", a plain file, and an engine that
// answers every request.
struct Workspace {
    // The folder is declared before the engine, so it is destroyed after it: the engine's script
    // and log lie inside this folder.
    TempDir dir;
    std::unique_ptr<ScopedEngine> engine;

    // The engine logs its arguments to "log", one run a line.
    explicit Workspace(const QByteArray& analysis = kAnalysis)
    {
        dir.write("one/a.js", "function a() {}\n");
        dir.write("two/b.js", "function b() {}\n");
        dir.write("plain.txt", "text\n");
        // The third argument is a shell line run by the script. It appends, so that the number of
        // lines in the log equals the number of runs, and the quotes keep a folder path with
        // spaces in one piece.
        engine = std::make_unique<ScopedEngine>(writeAnsweringEngine(
            dir, analysis, "echo \"$@\" >> '" + dir.filePath("log").toUtf8() + "'"));
    }

    // The model reports its root in resolved form, so expected paths go through the same function.
    // The plain path of the temporary folder could be spelled differently and fail the comparison.
    QString resolved(const QString& name) const
    {
        return WorkspaceSupport::resolvePath(dir.filePath(name), "/");
    }
};

QString rootLabel(const MainWindow& window)
{
    return window.findChild<QLabel*>(QStringLiteral("root-path-label"))->text();
}

struct StartupCase {
    const char* label;
    QStringList arguments; // after the program's path; "@" stands for the temporary folder
    QString opened;        // the folder opened, relative to it, or empty for none
};

void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.label << " (opens "
        << (c.opened.isEmpty() ? std::string("nothing") : c.opened.toStdString()) << ")";
}

class MainWindowStartup : public ::testing::TestWithParam<StartupCase> {};

// The relative arguments "one" and "two/../one" can be found only because the current folder is
// the temporary one while the window is created and shown.
TEST_P(MainWindowStartup, OpensTheFirstExistingFolderArgument)
{
    Workspace workspace;
    const ChangeDirectory here(workspace.dir.path());
    // The first argument is the program's own path and must not be taken for a folder, so the
    // cases list only what follows it.
    QStringList arguments{QStringLiteral("/usr/bin/corvalt")};
    for (const QString& argument : GetParam().arguments) {
        arguments.append(QString(argument).replace(QLatin1Char('@'), workspace.dir.path()));
    }
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, arguments);
    // Creating the window opens nothing yet. The folder is opened by the first show, which is why
    // the label is checked on both sides of it.
    EXPECT_EQ(rootLabel(*window), "No folder open");
    window->show();
    const QString& opened = GetParam().opened;
    if (opened.isEmpty()) {
        EXPECT_EQ(model.rootPath(), "");
        EXPECT_EQ(model.statusMessage(), "Open a project folder to inspect its structure.");
        EXPECT_EQ(rootLabel(*window), "No folder open");
        // With no folder open there is nothing that a second show could load again, so the rest
        // does not apply.
        return;
    }
    EXPECT_EQ(model.rootPath(), workspace.resolved(opened));
    EXPECT_EQ(rootLabel(*window), workspace.resolved(opened));
    // Shown again with a folder open: nothing is loaded again.
    model.loadProject(workspace.dir.filePath("two"));
    window->hide();
    window->show();
    EXPECT_EQ(model.rootPath(), workspace.resolved("two"));
    // The result is not checked. The wait lets indexing come to its end before the model and the
    // temporary folder are destroyed.
    waitFor([&model] { return model.indexReady(); });
}

// Arguments that are no existing folder are passed over, not treated as errors: "@/missing",
// "@/one" opens "one". Once a folder is found the later ones are ignored, so "@/one", "@/two" also
// opens "one".
INSTANTIATE_TEST_SUITE_P(
    StartupArguments, MainWindowStartup,
    ::testing::Values(StartupCase{"noArguments", {}, ""},
                      StartupCase{"plainFileIsNoFolder", {"@/plain.txt"}, ""},
                      StartupCase{"missingFolder", {"@/missing"}, ""},
                      StartupCase{"missingThenExisting", {"@/missing", "@/one"}, "one"},
                      StartupCase{"plainFileThenFolder", {"@/plain.txt", "@/two"}, "two"},
                      StartupCase{"firstOfTwoFolders", {"@/one", "@/two"}, "one"},
                      StartupCase{"emptyArgumentThenRelative", {"", "one"}, "one"},
                      StartupCase{"relativeThroughDotDot", {"two/../one"}, "one"}),
    NamedBy<&StartupCase::label>());

TEST(MainWindow, FileMenuHoldsTheThreeCommandsWithTheirKeys)
{
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    // The ampersand marks the menu's keyboard mnemonic in Qt and is part of the text, so it is
    // removed before comparing.
    EXPECT_EQ(menus.at(0)->text().remove(QLatin1Char('&')), "File");
    const QList<QAction*> items = menus.at(0)->menu()->actions();
    // The three commands must come first and in this order; further entries may follow them.
    ASSERT_GE(items.size(), 3);
    const QStringList titles{items.at(0)->text(), items.at(1)->text(), items.at(2)->text()};
    // The title ends in the single ellipsis character, given here by its code point, and not in
    // three dots.
    EXPECT_EQ(titles, QStringList({QStringLiteral("Open Folder") + QChar(0x2026), "Refresh File",
                                   "Find in Project"}));
    EXPECT_EQ(items.at(0)->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(items.at(1)->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(items.at(2)->shortcut(), QKeySequence("Ctrl+F"));
    const QToolBar* toolbar = window->findChild<QToolBar*>(QStringLiteral("main-toolbar"));
    ASSERT_NE(toolbar, nullptr);
    // The toolbar must hold the window's own action object, so that both places share one state
    // and one handler; a second action with the same title would fail.
    EXPECT_TRUE(toolbar->actions().contains(window->openFolderAction()));
}

TEST(MainWindow, CommandsOpenAFolderAndAnalyseTheFileAgain)
{
    Workspace workspace;
    const QString log = workspace.dir.filePath("log");
    WorkspaceViewModel model;
    int asked = 0;
    // The chooser stands in for the folder dialog, which would block the test. Counting its calls
    // shows that one key press asks exactly once.
    model.folderChooser = [&] {
        ++asked;
        return workspace.dir.filePath("one");
    };
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    window->show();
    // Qt delivers window shortcuts only to the active window, so the key presses below depend on
    // this.
    QApplication::setActiveWindow(window.get());

    // Refresh with nothing selected analyses nothing.
    window->refreshFileAction()->trigger();
    EXPECT_FALSE(model.isAnalyzingFile());

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model.rootPath(), workspace.resolved("one"));
    // The test selects no file itself: opening the folder is expected to select and analyse a.js
    // on its own.
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && !model.isAnalyzingFile()
               && model.statusMessage() == "Analyzed a.js";
    }));
    // The count so far is a baseline, since opening the folder may run the engine more than once.
    // With 2 runs before, the log must show 3 after the refresh.
    const int runs = readLines(log).size();

    // The cached analysis is still current, yet Refresh File runs the engine again.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // The flag alone would not do, as it can be false before the new run has begun. The extra log
    // line proves that the engine was really started.
    ASSERT_TRUE(
        waitFor([&] { return !model.isAnalyzingFile() && readLines(log).size() == runs + 1; }));
    EXPECT_TRUE(readLines(log).last().contains("--path"));
}

TEST(MainWindow, FindInProjectFocusesTheSearchFieldEveryTime)
{
    Workspace workspace;
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), workspace.dir.filePath("one")});
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitFor([&] { return model.indexReady() && !model.isAnalyzingFile(); }));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("search-field"));
    ASSERT_NE(search, nullptr);
    auto* elsewhere = window->findChild<QWidget*>(QStringLiteral("code-snippet"));
    // The request is a value that flips, not one that is set and cleared: it is true after round 0
    // and false after round 1. The second round shows that the focus follows the change and not
    // the value true.
    for (int round = 0; round < 2; ++round) {
        // Focus is moved away first, or the second key press would prove nothing about a field
        // that already had it.
        elsewhere->setFocus();
        ASSERT_FALSE(search->hasFocus());
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(search->hasFocus()) << "round " << round;
        EXPECT_EQ(model.searchFocusRequested(), round == 0);
    }
}

TEST(MainWindow, BannerShowsExactlyWhileThereIsAnError)
{
    // The engine answers with text that is no JSON, so the analysis fails and the model gets an
    // error message.
    Workspace workspace("not an analysis");
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    // The window is shown before the banner is checked, because a child of a hidden window is
    // never visible and the check below would pass for the wrong reason.
    window->show();
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    model.loadProject(workspace.dir.filePath("one"));
    ASSERT_TRUE(waitFor([&] { return !model.errorMessage().isEmpty(); }));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), model.errorMessage());
    // The banner sits in the bottom-left corner, inside the window.
    const QRect area = window->centralWidget()->rect();
    EXPECT_TRUE(area.contains(banner->geometry()));
    // The top edge must lie in the lower half: in an area 600 high, below 300.
    EXPECT_GT(banner->geometry().top(), area.height() / 2);
    model.loadProject(workspace.dir.filePath("two"));
    // There is no wait here. The old error must vanish as the new folder is opened, before the
    // engine has answered for it.
    EXPECT_FALSE(banner->isVisible());
    waitFor([&model] { return model.indexReady(); });
}

TEST(MainWindow, OverviewStartsAtTheTopForEachSelection)
{
    QByteArray symbols;
    for (int index = 0; index < 60; ++index) {
        symbols += (index > 0 ? "," : "") + QByteArray(R"({"kind":"function","name":"f)")
                   + QByteArray::number(index) + R"(","line":)" + QByteArray::number(index + 1)
                   + "}";
    }
    // Both files get the same 60 symbols, so the second one's list is no shorter than the first.
    Workspace workspace(
        R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
        R"("analysisSourceMode":"ast","symbols":[)"
        + symbols + "]}");
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    window->show();
    model.loadProject(workspace.dir.path());
    const QString first = workspace.resolved("one/a.js");
    // The entries must be there before one is selected by its id.
    ASSERT_TRUE(
        waitFor([&] { return model.indexReady() && !model.scanResult().entries.isEmpty(); }));
    model.setSelectedEntryID(first);
    ASSERT_TRUE(waitFor(
        [&] { return !model.isAnalyzingFile() && model.selectedAnalysis().symbols.size() == 60; }));
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    // The range stays 0 until the rows are laid out. Scrolling to the maximum before that would
    // leave the bar at 0, and the check at the end would pass without a reset.
    ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    model.setSelectedEntryID(workspace.resolved("two/b.js"));
    // Read at once, so the reset must come with the selection itself and not with a later
    // analysis.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST(MainWindow, SizesAndPanelLimits)
{
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    // Half a 1920-point screen and a little more than half a 1080-point one.
    EXPECT_EQ(window->minimumSize(), QSize(900, 500));
    EXPECT_EQ(window->size(), QSize(1240, 680));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("sidebar-panel"))->maximumWidth(), 420);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("sidebar-panel"))->minimumWidth(), 260);
    // The code pane's least height: its header above a few lines of code.
    EXPECT_GE(window->findChild<QWidget*>(QStringLiteral("code-panel"))->minimumSizeHint().height(),
              96);
    window->show();
    auto* columns = window->findChild<QSplitter*>(QStringLiteral("column-splitter"));
    // The first column asks for 900 but its panel allows at most 420, so the splitter must stop at
    // 420 and give the rest to the others.
    columns->setSizes({900, 300, 300});
    QCoreApplication::processEvents();
    EXPECT_EQ(columns->widget(0)->width(), 420);
}

struct SizeCase {
    const char* label;
    QSize size;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.label;
}

class MainWindowSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MainWindowSizes, LongNamesStayInsideTheirPanesWhichNeverOverlap)
{
    LongNamesProject project;
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), project.root});
    window->show();
    window->resize(GetParam().size);
    ASSERT_TRUE(waitFor([&] {
        return model.indexReady() && settled(model)
               && model.selectedAnalysis().fileName == LongNamesProject::longFile();
    }));
    pumpFor(100);
    // Long names must not force the window to grow: a label that demanded its full width would
    // raise the window's minimum and change this size.
    EXPECT_EQ(window->size(), GetParam().size);
    EXPECT_TRUE(panesFit(*window)) << "the file";

    // Each one-line text that is cut ends in the ellipsis and has the whole text
    // as its tooltip.
    const auto expectCut = [&](const char* pane, const char* name, const QString& whole,
                               bool cut = true) {
        const ElidedLabel* label = nullptr;
        for (const ElidedLabel* candidate :
             window->findChild<QWidget*>(QString::fromLatin1(pane))
                 ->findChildren<ElidedLabel*>(QString::fromLatin1(name))) {
            if (label == nullptr && candidate->isVisible()) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr) << pane << " " << name;
        EXPECT_EQ(label->text(), whole) << name;
        EXPECT_EQ(label->isElided(), cut) << name;
        EXPECT_EQ(label->toolTip(), whole) << name;
    };
    const QString relative = LongNamesProject::longFolder() + '/' + LongNamesProject::longFile();
    // The code pane's path fits on one line only in the wide window.
    expectCut("code-panel", "code-title", relative, GetParam().size.width() < 1000);
    // This must come before a symbol or route is inspected, because the detail pane's title then
    // changes from the file's name.
    expectCut("detail-panel", "card-title", LongNamesProject::longFile());
    expectCut("sidebar-panel", "card-subtitle", "Analyzed " + LongNamesProject::longFile());

    model.inspectSymbol(model.selectedAnalysis().symbols.first());
    pumpFor(50);
    EXPECT_TRUE(panesFit(*window)) << "a symbol";
    model.inspectRoute(model.selectedAnalysis().routes.first());
    pumpFor(50);
    EXPECT_TRUE(panesFit(*window)) << "a route";
    // The same title label is read again, now holding the route's label, which is long enough to
    // be cut at each of the sizes.
    expectCut("detail-panel", "card-title", model.selectedAnalysis().routes.first().label);
}

INSTANTIATE_TEST_SUITE_P(Windows, MainWindowSizes,
                         ::testing::Values(SizeCase{"Default", QSize(1240, 680)},
                                           SizeCase{"HalfAScreen", QSize(940, 540)},
                                           SizeCase{"Smallest", QSize(900, 500)}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
