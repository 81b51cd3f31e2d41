// The whole window at its default size, as a user first sees it: the sample
// project with the built engine, and the states a user meets most (a Windows
// line-ended file, a missing engine, an analysis under way, a symbol with
// thousands of callers, search hits with long paths, a symbol with more callers
// than the engine lists). Each test saves a picture under test-artifacts to look at.

#include "PaneTestSupport.h"
#include "RefreshTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/Cards.h"
#include "ui/CodeSnippetView.h"
#include "ui/FileTreeView.h"
#include "ui/LazyRowStack.h"
#include "ui/MainWindow.h"
#include "ui/WorkspaceViewModel.h"

#include <QAction>
#include <QDir>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>

using namespace corvalt::app;

namespace {

// Drives the real main window through its view model and, in places, through key presses and
// actions, then checks the laid-out widgets and saves pictures. A test first prepares a project
// folder and an engine, often a script with canned JSON answers, because opening the window starts
// the scan, the index build and the first analysis. That work runs asynchronously, so the tests
// wait on model conditions and then pump events to let the widgets catch up before measuring. The
// model outlives the window in these tests, as the window works on it by reference.
QString samplePath()
{
    // canonicalPath resolves the ".." parts and any links, and gives an empty string when the
    // folder does not exist.
    return QDir(QStringLiteral(CORVALT_FIXTURES_DIR "/../../examples/sample")).canonicalPath();
}

// Both halves are needed: a settled model may still be waiting for its index. The test with a
// missing engine waits on settled alone, since its index build fails.
bool idle(const WorkspaceViewModel& model)
{
    return model.indexReady() && settled(model);
}

// Rows of the given pitch that fit below `top` in a viewport of that height.
int rowsThatFit(int viewportHeight, int top, int pitch)
{
    // The integer division drops a row that fits only in part: 300 pixels at a pitch of 28 hold 10
    // rows, not 10.7. A pitch of zero gives 0, so a view without laid-out rows fails the caller's
    // lower bound instead of dividing by zero.
    return pitch > 0 ? (viewportHeight - top) / pitch : 0;
}

} // namespace

// The minimum counts are worked out from measured geometry, the height of a viewport divided by
// the pitch of one row, so the sample need not hold enough rows to fill a pane.
TEST(AppScreenshots, TheSampleProjectAtTheDefaultSizeLeavesRoomForEachPane)
{
    // Declared before the model and the window, so the engine choice is in place when the folder
    // opens and is undone only after both are destroyed.
    const ScopedEngine builtEngine{QString()};
    WorkspaceViewModel model;
    // The arguments have the shape of a command line: the program name comes first and the folder
    // to open second. The window is declared after the model, so it is destroyed first.
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), samplePath()});
    window->show();
    // Stops the test at any other size, since the row and line counts below are claims about this
    // one.
    ASSERT_EQ(window->size(), QSize(1240, 680));
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    // An idle model does not mean that the widgets are laid out and painted, so the event loop
    // runs a little longer before anything is measured.
    pumpFor(200);
    savePicture(*window, "app-main-window-sample");

    // The tree shows at least ten rows.
    auto* tree = window->findChild<FileTreeView*>(QStringLiteral("project-file-tree"));
    ASSERT_NE(tree, nullptr);
    // The first row stands for all the others here, so the pitch is right as long as the rows
    // share one height.
    const QRect firstRow = tree->visualRect(tree->model()->index(0, 0));
    // The spacing counts once above and once below a row: a row 24 high with a spacing of 1 takes
    // 26 pixels.
    const int treePitch = firstRow.height() + 2 * tree->spacing();
    EXPECT_GE(rowsThatFit(tree->viewport()->height(), 0, treePitch), 10)
        << "viewport " << tree->viewport()->height() << " pitch " << treePitch;

    // The symbol list has room for at least four rows below the overview card.
    auto* overview = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    auto* stack = overview->findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr) << "the selected file has symbols";
    const QList<QWidget*> rows = shown(stack, QStringLiteral("symbol-row"));
    ASSERT_FALSE(rows.isEmpty());
    // Measured in viewport coordinates, so everything above the first row, the overview card
    // included, is taken off the room for rows.
    const int rowTop = rows.first()->mapTo(overview->viewport(), QPoint(0, 0)).y();
    // The 12 is the gap between two rows and has to follow the spacing of the symbol list.
    const int rowPitch = rows.first()->height() + 12;
    // The last row needs no gap below it, so one gap is added to the height. With rows 63 high,
    // the first at 112 and a viewport of 400, four rows take 4 * 63 + 3 * 12 = 288 pixels, just
    // what is left; (412 - 112) / 75 gives 4, where 288 / 75 would give 3.
    EXPECT_GE(rowsThatFit(overview->viewport()->height() + 12, rowTop, rowPitch), 4)
        << "viewport " << overview->viewport()->height() << " first row at " << rowTop << " pitch "
        << rowPitch;

    // The code pane shows at least ten whole lines with the find bar closed: the
    // lines the viewport holds below the document's top margin, at the height the
    // excerpt's lines are laid out at.
    auto* code = window->findChild<CodeSnippetView*>();
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("snippet-find-field"))->isVisible());
    // The height is read from the text layout rather than from font metrics, so any line spacing
    // set on the excerpt is counted.
    const QTextLayout* firstLine = code->document()->firstBlock().layout();
    // A block that has not been laid out has no lines, and lineAt(0) would then have nothing to
    // measure.
    ASSERT_TRUE(firstLine != nullptr && firstLine->lineCount() > 0);
    const qreal lineHeight = firstLine->lineAt(0).height();
    // The cast drops a line that is cut off: a viewport of 204 with a margin of 4 and lines of
    // 17.5 gives 11.4, counted as 11.
    const int codeLines =
        int((code->viewport()->height() - code->document()->documentMargin()) / lineHeight);
    // Printed on a passing run too, unlike the messages attached to the checks, so the margin left
    // over can be read from the log.
    std::cout << "tree " << tree->viewport()->height() << " pitch " << treePitch << " code "
              << code->viewport()->height() << " line " << lineHeight << " symbols top " << rowTop
              << " of " << overview->viewport()->height() << std::endl;
    EXPECT_GE(codeLines, 10) << "viewport " << code->viewport()->height() << " line " << lineHeight;

    // The index line does not move the tree.
    auto* indexing = window->findChild<QWidget*>(QStringLiteral("indexing"));
    ASSERT_NE(indexing, nullptr);
    EXPECT_FALSE(indexing->isVisible());
    // Taken while the index line is hidden, as the position to compare with once it is shown.
    const int treeTop = tree->mapTo(window.get(), QPoint(0, 0)).y();
    indexing->show();
    // Showing a widget only posts a layout request; without this the tree would be compared before
    // the layout had a chance to move it.
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->mapTo(window.get(), QPoint(0, 0)).y(), treeTop);
    indexing->hide();
}

// One run gives both pictures: the first is taken while the engine still sleeps, the second after
// its answer has arrived.
TEST(AppScreenshots, AWindowsLineEndedFileAndAFileUnderAnalysis)
{
    TempDir dir;
    // The line ends are written out as \r\n, so the file is the same on every platform.
    dir.write("shop/Program.cs",
              "using System;\r\nusing Microsoft.AspNetCore.Builder;\r\n\r\nnamespace Shop\r\n{\r\n"
              "    public static class Program\r\n    {\r\n        // Starts the web host.\r\n"
              "        public static void Main(string[] args)\r\n        {\r\n"
              "            var app = WebApplication.Create(args);\r\n"
              "            app.MapGet(\"/\", () => \"Hello 42\");\r\n            app.Run();\r\n"
              "        }\r\n    }\r\n}\r\n");
    // Slow enough to be seen at work.
    const ScopedEngine engine(writeAnsweringEngine(
        dir,
        R"({"path":"@PATH@","fileName":"@NAME@","language":"csharp","summary":"1 class",)"
        R"("analysisSourceMode":"ast","symbols":[{"kind":"class","name":"Program","line":6}]})",
        "sleep 2"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("shop")});
    window->show();
    // Has to catch the analysis while it runs; the two seconds of sleep leave room for this wait
    // and for the 300 milliseconds of pumping before the picture.
    ASSERT_TRUE(waitFor([&] { return model.isAnalyzingFile(); }));
    pumpFor(300);
    // A carriage return left in the text would stand between the semicolon and the line feed and
    // fail this comparison.
    EXPECT_TRUE(window->findChild<CodeSnippetView*>()->toPlainText().startsWith("using System;\n"));
    savePicture(*window, "app-file-being-analysed");
    // The longer limit makes room for the engine's sleep on top of the usual work.
    ASSERT_TRUE(waitFor([&] { return idle(model); }, 20000));
    savePicture(*window, "app-crlf-csharp-preview");
}

// The engine path points into a folder that is never created, so starting the engine fails
// whatever is installed on the machine.
TEST(AppScreenshots, TheErrorBannerWithAMissingEngine)
{
    TempDir dir;
    const ScopedEngine engine(dir.filePath("missing/corvalt-engine"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), samplePath()});
    window->show();
    // Waits on settled and not on idle, because no index can be built here. The message has to be
    // there as well, since the banner is what the test looks at.
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.errorMessage().isEmpty(); }));
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    EXPECT_TRUE(waitFor([&] { return banner->isVisible(); }));
    pumpFor(200);
    // The index build and the analysis both fail, in either order, and the later
    // message stays: each is as wide as it needs on one line.
    EXPECT_TRUE(bannerFitsItsText(*banner, *window->centralWidget()))
        << banner->text().toStdString();
    savePicture(*window, "app-error-banner-missing-engine");
}

// The engine's answer alone makes the load: the file on disk has a single line, while its analysis
// lists 5,001 symbols, the hub and its callers.
TEST(AppScreenshots, ASymbolWithFiveThousandCallers)
{
    TempDir dir;
    QByteArray callers;
    QByteArray symbols = R"({"kind":"function","name":"hub","line":1,"calledBy":[)";
    for (int i = 0; i < 5000; ++i) {
        callers += (i > 0 ? "," : "") + QByteArray(R"({"kind":"function","name":"caller)")
                   + QByteArray::number(i) + R"(","line":)" + QByteArray::number(i + 3) + "}";
    }
    symbols += callers + "]}";
    // Each entry starts with a comma because the hub already stands first in the array. That order
    // matters: the test later inspects the first symbol.
    for (int i = 0; i < 5000; i += 1) {
        symbols += R"(,{"kind":"function","name":"caller)" + QByteArray::number(i) + R"(","line":)"
                   + QByteArray::number(i + 3)
                   + R"(,"calls":[{"kind":"function","name":"hub","line":1}]})";
    }
    dir.write("big/hub.js", "function hub() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[)"
                 + symbols + "]}"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("big")});
    window->show();
    // More than one symbol means that the large answer has been taken in. The limit is raised
    // because thousands of entries have to be produced, read and shown.
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && model.selectedAnalysis().symbols.size() > 1; }, 30000));
    model.inspectSymbol(model.selectedAnalysis().symbols.first());
    pumpFor(300);
    auto* stack = window->findChild<QScrollArea*>(QStringLiteral("detail-scroll"))
                      ->findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    // Counts the rows the list stands for, so a list cut short for speed would fail here.
    EXPECT_EQ(stack->rowCount(), 5000);
    savePicture(*window, "app-symbol-with-5000-callers");
}

TEST(AppScreenshots, ManySymbols)
{
    // Forty thousand generated functions, one deep in the list inspected: its row
    // is drawn, marked and in view.
    TempDir dir;
    QByteArray symbols;
    for (int i = 0; i < 40000; ++i) {
        symbols += (i > 0 ? "," : "") + QByteArray(R"({"kind":"function","name":"generated)")
                   + QByteArray::number(i) + R"(","line":)" + QByteArray::number(i + 1) + "}";
    }
    dir.write("big/generated.js", "function generated0() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[)"
                 + symbols + "]}"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("big")});
    window->show();
    ASSERT_TRUE(waitFor(
        [&] { return idle(model) && model.selectedAnalysis().symbols.size() == 40000; }, 30000));
    // An entry this far down is well outside the first screenful, so its row can only be in view
    // if the list has moved to it.
    model.inspectSymbol(model.selectedAnalysis().symbols.at(30000));
    pumpFor(400);
    auto* stack = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"))
                      ->findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->rowCount(), 40000);
    // The titles are collected and compared as a whole list, which fails when the row is not among
    // those shown and also when a second row is marked.
    QStringList marked;
    for (const QWidget* row : shown(stack, QStringLiteral("symbol-row"))) {
        if (row->property("marked").toBool()) {
            marked.append(textOf(row, "row-title"));
        }
    }
    EXPECT_EQ(marked, QStringList{"generated30000"});
    savePicture(*window, "many-symbols");
}

// Goes from typed text to an opened method with key presses alone. The fake engine returns the
// same five hits for any query, so the typed text only has to start a search.
TEST(AppScreenshots, SearchHitsWithLongPathsAndTheOneOpenedFromTheKeyboard)
{
    TempDir dir;
    const QString controller = "app/controllers/admin/stories_controller.rb";
    // These paths are repeated in search.json below, relative to the project folder; a hit can be
    // opened only if its path names a file written here.
    const QStringList files{controller, "app/helpers/stories_helper.rb",
                            "app/views/admin/stories/_story_with_comments_and_tags.html.erb",
                            "lib/tasks/stories/import_stories_from_the_legacy_database.rake"};
    for (const QString& file : files) {
        dir.write("shop/" + file, "# story\n");
    }
    QByteArray symbols = R"({"kind":"class","name":"StoriesController","line":1})";
    for (int i = 0; i < 60; ++i) {
        symbols += R"(,{"kind":"method","name":"action_)" + QByteArray::number(i) + R"(","line":)"
                   + QByteArray::number(i + 2) + "}";
    }
    symbols += R"(,{"kind":"method","name":"index","line":94})";
    dir.write(
        "search.json",
        R"({"results":[)"
        R"({"name":"StoriesController","kind":"class","path":"app/controllers/admin/stories_controller.rb","line":1,"language":"ruby","score":9},)"
        R"({"name":"StoriesController.index","kind":"method","path":"app/controllers/admin/stories_controller.rb","line":94,"language":"ruby","score":8},)"
        R"({"name":"stories_helper.rb","kind":"file","path":"app/helpers/stories_helper.rb","line":1,"language":"ruby","score":7},)"
        R"({"name":"render_story_with_comments_and_tags_for_the_admin_dashboard","kind":"function","path":"app/views/admin/stories/_story_with_comments_and_tags.html.erb","line":12,"language":"ruby","score":6},)"
        R"({"name":"import_stories","kind":"function","path":"lib/tasks/stories/import_stories_from_the_legacy_database.rake","line":3,"language":"ruby","score":5}]})");
    const QString answer =
        dir.write("engine-answer.json", R"({"path":"@PATH@","fileName":"@NAME@","language":"ruby",)"
                                        R"("summary":"ok","analysisSourceMode":"ast","symbols":[)"
                                            + symbols + "]}");
    // The script answers three kinds of call. Index builds and searches are told by the third
    // argument and must exit before the last line, which prints a file's analysis. There the path
    // is the second argument after --dump-file and the fourth otherwise, and sed puts it and its
    // base name into the template. The sed commands use | as delimiter because paths contain
    // slashes.
    const ScopedEngine engine(writeFakeEngine(
        dir, "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
             "if [ \"$3\" = --search ]; then cat '"
                 + dir.filePath("search.json").toUtf8()
                 + "'; exit 0; fi\n"
                   "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
                   "sed -e \"s|@PATH@|$p|g\" -e \"s|@NAME@|$(basename \"$p\")|g\" '"
                 + answer.toUtf8() + "'\n"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("shop")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("search-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "stor");
    // Five is the number of hits in search.json, so the list is complete before its rows are
    // measured.
    ASSERT_TRUE(waitFor([&] { return model.searchResults().size() == 5; }));
    pumpFor(300);
    auto* list = window->findChild<QListView*>(QStringLiteral("search-results"));
    ASSERT_NE(list, nullptr);
    // Rows must not overlap, however tall a long path makes them. QRect::bottom is the last pixel
    // inside the row, so touching rows pass: one at 0 with a height of 50 ends at 49 and the next
    // starts at 50.
    for (int row = 0; row + 1 < list->model()->rowCount(); ++row) {
        EXPECT_LT(list->visualRect(list->model()->index(row, 0)).bottom(),
                  list->visualRect(list->model()->index(row + 1, 0)).top());
    }
    savePicture(*window, "app-search-results-long-paths");

    // Down into the hits, Down to the method, Return: its file opens with the
    // method marked and in view in the symbol list.
    QTest::keyClick(field, Qt::Key_Down);
    // The first Down went to the search field and moved into the list; from here the list takes
    // the keys, and this step goes from the class to the method below it.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    // The title is part of the condition because the model may still be idle from before the hit
    // was opened.
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.detailTitle() == "Method: index"; }));
    pumpFor(300);
    // The selection is optional; with nothing selected the empty fallback differs from the path,
    // and the check fails instead of reading an absent value.
    EXPECT_EQ(model.selectedEntryID().value_or(QString()), model.rootPath() + "/" + controller);
    auto* overview = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    QList<QWidget*> marked;
    for (QWidget* row : shown(overview, QStringLiteral("symbol-row"))) {
        if (row->property("marked").toBool()) {
            marked.append(row);
        }
    }
    // Exactly one marked row is required, both as a check and because first() needs an element.
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(textOf(marked.first(), QStringLiteral("row-title")), "index");
    // The row's top and bottom are both held against the viewport, so a row scrolled only partly
    // into view fails.
    const int top = marked.first()->mapTo(overview->viewport(), QPoint(0, 0)).y();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + marked.first()->height(), overview->viewport()->height());
    EXPECT_TRUE(shownTexts(overview, QStringLiteral("summary-value"))
                    .contains("index in stories_controller.rb"));
    savePicture(*window, "app-search-result-opened-from-the-keyboard");
}

// The answer lists 400 callers but gives a total of 5,000, and the test follows that pair of
// numbers through the symbol row, the caller count and the notice at the end of the list.
TEST(AppScreenshots, ASymbolWithMoreCallersThanTheEngineListsShowsTheTotal)
{
    TempDir dir;
    QByteArray callers;
    for (int i = 0; i < 400; ++i) {
        callers += (i > 0 ? "," : "") + QByteArray(R"({"kind":"function","name":"render)")
                   + QByteArray::number(i) + R"(","line":)" + QByteArray::number(i % 90 + 3)
                   + R"(,"path":"/elsewhere/widgets/w)" + QByteArray::number(i)
                   + R"(.js","detail":"called by (cross-file) in w)" + QByteArray::number(i)
                   + R"(.js"})";
    }
    dir.write("ui/chart.js", "export function draw() {}\n");
    // Only draw has a calledByTotal. The second symbol, axis, leaves it out and lists its one
    // caller, so the answer holds both forms.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"draw","line":1,)"
             R"("calledByTotal":5000,"calledBy":[)"
                 + callers
                 + R"(]},{"kind":"function","name":"axis","line":9,"calledBy":[)"
                   R"({"kind":"function","name":"draw","line":1}]}]})"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("ui")});
    window->show();
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && model.selectedAnalysis().symbols.size() == 2; }));
    model.inspectSymbol(model.selectedAnalysis().symbols.first());
    pumpFor(300);
    auto* overview = window->findChild<QScrollArea*>(QStringLiteral("overview-scroll"));
    // value(0) gives an empty string when no subtitle is shown, so that case is a failed
    // comparison and not an access past the end.
    EXPECT_EQ(shownTexts(overview, QStringLiteral("row-subtitle")).value(0),
              "function \u2022 line 1 \u2022 400 of 5,000 callers");
    auto* detail = window->findChild<QScrollArea*>(QStringLiteral("detail-scroll"));
    EXPECT_EQ(shownTexts(detail, QStringLiteral("caller-count")),
              QStringList{"400 of 5,000 callers"});
    savePicture(*window, "app-symbol-callers-total");

    // The list's end says that it shows the first 400.
    detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
    // Scrolling to the end can bring in rows that were not drawn before, so events are pumped
    // before the notice is looked up.
    pumpFor(300);
    const QList<QLabel*> end = shown<QLabel>(detail, QStringLiteral("list-end-notice"));
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(end.first()->text(), "The list shows the first 400 of 5,000 callers.");
    // A label scrolled out of sight still counts as visible to isVisible; its visible region is
    // empty then, which is what this rules out.
    EXPECT_FALSE(end.first()->visibleRegion().isEmpty());
    savePicture(*window, "app-symbol-callers-total-list-end");
}

// Checks the pane widths in two states, with the file selected and then with a route inspected,
// since the detail pane shows different long texts in each.
TEST(AppScreenshots, AFolderWithVeryLongNames)
{
    LongNamesProject project;
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), project.root});
    window->show();
    // Waits for the long-named file by name, so that the picture shows its analysis and the route
    // taken from it below exists.
    ASSERT_TRUE(waitFor([&] {
        return idle(model) && model.selectedAnalysis().fileName == LongNamesProject::longFile();
    }));
    pumpFor(200);
    EXPECT_TRUE(panesFit(*window));
    savePicture(*window, "app-long-names-file");
    model.inspectRoute(model.selectedAnalysis().routes.first());
    pumpFor(200);
    EXPECT_TRUE(panesFit(*window));
    savePicture(*window, "app-long-names-route");
}

// The order is what makes the case: the file is analysed while it exists, removed from disk, left
// for another file and then selected again while the tree still lists it.
TEST(AppScreenshots, AFileDeletedAfterOpeningWithTheBuiltEngine)
{
    const ScopedEngine builtEngine{QString()};
    TempDir dir;
    dir.write("shop/app.js", "function main() { return 1; }\n");
    const QString gone = dir.write("shop/zz_gone.js", "function soonGone() {}\n");
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("shop")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    // Built from the model's root and not from the path that was written, because selections and
    // tree entries are compared in the model's own spelling, which can differ where the temporary
    // folder is reached through a link.
    const QString path = model.rootPath() + "/zz_gone.js";
    model.setSelectedEntryID(path);
    // The first analysis has to succeed, so that the later failure can only come from the removal.
    ASSERT_TRUE(waitFor([&] {
        return idle(model)
               && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
    }));
    QFile::remove(gone);
    // Shown again from the tree, which still lists it.
    model.setSelectedEntryID(model.rootPath() + "/app.js");
    // Waiting for the other file's analysis makes the next selection a real change, with a result
    // on show that the failure has to replace.
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && model.selectedAnalysis().fileName == "app.js"; }));
    model.setSelectedEntryID(path);
    ASSERT_TRUE(waitFor([&] {
        return idle(model) && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Failed;
    }));
    pumpFor(200);
    // The failure is told in two wordings: the summary takes the place of the analysis, while the
    // status message names the file.
    EXPECT_EQ(model.selectedAnalysis().summary,
              "Analysis failed: Unable to read file: No such file or directory");
    EXPECT_EQ(model.statusMessage(), "Cannot read file zz_gone.js: No such file or directory.");
    savePicture(*window, "app-deleted-file-failure");

    // Refresh File reads the folder again: the file leaves the tree.
    window->findChild<QAction*>(QStringLiteral("refresh-file"))->trigger();
    // This message comes from the refresh and differs from the read failure above, so it cannot be
    // satisfied by the earlier text.
    ASSERT_TRUE(waitFor([&] {
        return model.errorMessage() == "Cannot show zz_gone.js: the file does not exist.";
    }));
    pumpFor(200);
    // Looks through the whole entry list, since the entry must be gone and not merely deselected.
    for (const FileTreeEntry& entry : model.entries()) {
        EXPECT_NE(entry.path, path);
    }
    savePicture(*window, "app-deleted-file-after-refresh");
}

// Resizes after showing the window and then inspects a symbol, so that the detail pane is filled
// when the narrow layout is checked.
TEST(AppScreenshots, TheSampleProjectInANarrowWindow)
{
    const ScopedEngine builtEngine{QString()};
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), samplePath()});
    window->show();
    window->resize(940, 540);
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && !model.selectedAnalysis().symbols.isEmpty(); }));
    model.inspectSymbol(model.selectedAnalysis().symbols.first());
    pumpFor(200);
    // A window cannot become smaller than its contents' minimum size. If a pane asked for more
    // room, the size would differ here, even with every pane fitting.
    EXPECT_EQ(window->size(), QSize(940, 540));
    EXPECT_TRUE(panesFit(*window));
    savePicture(*window, "app-narrow-940x540");
}

// Permission bits would not stop a privileged user, so the refusal is made in the scanner's own
// hook for opening folders.
TEST(AppScreenshots, Unreadable)
{
    // A subfolder the system will not list, refused whoever runs the test.
    TempDir dir;
    dir.write("shop/app.js", "function main() { return 1; }\n");
    dir.write("shop/secret/keys.js", "function key() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir,
        R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"1 function",)"
        R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"main","line":1}]})"));
    WorkspaceViewModel model;
    // Has to be set before the window is created, because creating the window with a folder starts
    // the scan.
    model.scanner.openFolder = [](const char* path) -> DIR* {
        // Matches the end of the path, so only the folder secret is refused; the root and anything
        // else go to the system's opendir.
        if (QByteArray(path).endsWith("/secret")) {
            // The reason in the message is taken from errno, so it must be set along with the null
            // result to read "Permission denied".
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("shop")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    // Selecting the refused folder brings its own error to the banner; the file beside it stays
    // usable, as the wait above has shown.
    model.setSelectedEntryID(model.rootPath() + "/secret");
    pumpFor(200);
    EXPECT_EQ(model.errorMessage(), "Cannot read folder secret: Permission denied.");
    savePicture(*window, "unreadable");
}

TEST(AppScreenshots, Refresh)
{
    // A search hit opened, five lines added above it, Refresh: the hit's line, the
    // inspector and the code pane all say line 7.
    RefreshProject project;
    project.writeFile("reviews.js", reviewFile(0),
                      {{"listTopProducts", 1}, {"createProductReview", 2}});
    project.dir.write("search.json",
                      R"({"results":[{"name":"createProductReview","kind":"function",)"
                      R"("path":"reviews.js","line":2,"language":"script","score":9}]})");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    project.model.setSearchQuery("createProductReview");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));
    project.model.openSearchResult(project.model.searchResults().first());
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    project.writeFile("reviews.js", reviewFile(5),
                      {{"listTopProducts", 6}, {"createProductReview", 7}});
    window->findChild<QAction*>(QStringLiteral("refresh-file"))->trigger();
    // Sees the refresh start before waiting for it to end. Without this step the next wait could
    // pass at once on the idle state left from before.
    ASSERT_TRUE(waitFor([&] { return project.model.isAnalyzingFile(); }));
    // The open search is asked again as well.
    ASSERT_TRUE(waitFor([&] { return idle(project.model) && !project.model.isSearching(); }));
    pumpFor(200);
    // first() below needs an element, so the test stops here if the repeated search came back
    // empty.
    ASSERT_EQ(project.model.searchResults().size(), 1);
    EXPECT_EQ(project.model.searchResults().first().line, 7);
    EXPECT_EQ(project.model.detailSubtitle(), "Line 7");
    savePicture(*window, "refresh");
}

TEST(AppScreenshots, RefreshRenamed)
{
    // A search hit opened, the function renamed with three lines added above it,
    // Refresh: no line of another function is marked, a line says the function is
    // gone, and the search, asked again, no longer lists it.
    RefreshProject project;
    const auto file = [](int above, const QByteArray& name) {
        return QByteArray("// added\n").repeated(above)
               + "function double(n) {\n  return n * 2;\n}\nfunction " + name
               + "() {\n  return 0;\n}\n";
    };
    project.writeFile("app.js", file(0, "unrelated"), {{"double", 1}, {"unrelated", 4}});
    project.dir.write("search.json",
                      R"({"results":[{"name":"unrelated","kind":"function","path":"app.js",)"
                      R"("line":4,"language":"script","score":9}]})");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    project.model.setSearchQuery("unrelated");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));
    project.model.openSearchResult(project.model.searchResults().first());
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    project.writeFile("app.js", file(3, "renamed"), {{"double", 4}, {"renamed", 7}});
    // Emptied before the refresh is triggered, because the refresh asks the search again and would
    // otherwise get the old hit.
    project.dir.write("search.json", R"({"results":[]})");
    window->findChild<QAction*>(QStringLiteral("refresh-file"))->trigger();
    ASSERT_TRUE(waitFor([&] { return project.model.isAnalyzingFile(); }));
    ASSERT_TRUE(waitFor([&] { return idle(project.model) && !project.model.isSearching(); }));
    pumpFor(200);
    // Zero stands for no marked line; real lines count from 1.
    EXPECT_EQ(project.model.snippetFocusLine(), 0);
    EXPECT_EQ(textOf(window.get(), QStringLiteral("code-detail")),
              "The function unrelated is no longer in app.js (it was at line 4).");
    EXPECT_TRUE(project.model.searchResults().isEmpty());
    savePicture(*window, "refresh-renamed");
}

// The opened folder is p. The engine's answers lie beside it and not inside, so they add nothing
// to the counts.
TEST(AppScreenshots, Added)
{
    // A file added after the folder was opened shows in the tree after Refresh,
    // and the Files count follows.
    RefreshProject project;
    project.writeFile("app.js", "function main() {}\n", {{"main", 1}});
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    project.writeFile("added.js", "function added() {}\n", {{"added", 1}});
    window->findChild<QAction*>(QStringLiteral("refresh-file"))->trigger();
    // The start of the analysis is awaited first here too, so that the counts are read after the
    // refresh and not before it.
    ASSERT_TRUE(waitFor([&] { return project.model.isAnalyzingFile(); }));
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    pumpFor(200);
    auto* tree = window->findChild<FileTreeView*>(QStringLiteral("project-file-tree"));
    // Both the tree's rows and the scan's total are checked, because the tree could follow the
    // disk while the summary kept its old count.
    ASSERT_EQ(tree->model()->rowCount(), 2);
    EXPECT_EQ(project.model.scanResult().projectSummary.totalFiles, 2);
    savePicture(*window, "added");
}

TEST(AppScreenshots, RouteCallers)
{
    // GET /top inspected: the call from listTopProducts shows under Called By.
    RefreshProject project;
    project.dir.write("p/routes.js", "// routes\n\nrouter.get('/top', top);\n");
    project.dir.write("p/client.js", "// client\n\n\nfunction listTopProducts() {}\n");
    // The answer is written by hand because writeFile takes only symbol names with their lines,
    // while this case needs a route with its callers. The caller's path is absolute, built from
    // the project's folder.
    project.dir.write(
        "answers/routes.js.json",
        R"({"path":"@PATH@","fileName":"routes.js","language":"script","summary":"1 route",)"
        R"("analysisSourceMode":"ast","symbols":[],"routes":[{"method":"GET","path":"/top",)"
        R"("label":"GET /top","line":3,"snippet":"router.get('/top', top);","detail":"route",)"
        R"("calledFrom":[{"name":"listTopProducts","path":")"
            + project.dir.filePath("p").toUtf8()
            + R"(/client.js","line":4,"detail":"fetch GET /top","confidence":"high"}]}]})");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    // Selected by name, since the folder holds two files and the window may open with the other
    // one.
    project.model.setSelectedEntryID(project.path("routes.js"));
    ASSERT_TRUE(waitFor([&] {
        return idle(project.model) && project.model.selectedAnalysis().routes.size() == 1;
    }));
    project.model.inspectRoute(project.model.selectedAnalysis().routes.first());
    pumpFor(200);
    auto* detail = window->findChild<QScrollArea*>(QStringLiteral("detail-scroll"));
    // The search is limited to the card titled Called By, so a row with the same name in another
    // card would not satisfy the check.
    EXPECT_EQ(
        shownTexts(cardTitled(detail, QStringLiteral("Called By")), QStringLiteral("row-title")),
        QStringList{"listTopProducts"});
    savePicture(*window, "route-callers");
}

TEST(AppScreenshots, LongSignature)
{
    // A TypeScript function with a long name, long parameter types and a long
    // return type, inspected at the default size: the detail pane keeps to its
    // view, the title and the signature end in "…" with the whole text in their
    // tooltips, and each row's Inspect button stays in sight.
    RefreshProject project;
    project.dir.write("p/reviews.ts", "export function createProductReview() {}\n");
    const QByteArray name = "createProductReviewWithModerationAndNotificationsForEveryStorefront";
    // The long texts hold no quotes or backslashes and can therefore be placed in the JSON as they
    // are.
    const QByteArray type =
        "Partial<Record<keyof ProductReviewInput, ValidationRule<ProductReviewInput>[]>>"
        " & { moderation: ModerationPolicy; notifications: NotificationPreferences }";
    const QByteArray returns =
        "Promise<Result<ProductReviewWithAuthorAndModerationState, ReviewValidationError[]>>";
    // Used for the calls as well as the callers, which gives both cards exactly one row and so one
    // Inspect button.
    const QByteArray relation =
        R"({"kind":"function","name":"notifyEveryStorefrontSubscriberAboutTheNewReviewOfTheProduct",)"
        R"("line":1})";
    project.dir.write(
        "answers/reviews.ts.json",
        R"({"path":"@PATH@","fileName":"reviews.ts","language":"typescript","summary":"ok",)"
        R"("analysisSourceMode":"ast","dependencies":[{"type":"import","label":")"
            + type
            + R"(","target":"./moderation-and-notification-policies","line":1}],)"
              R"("symbols":[{"kind":"function","name":")"
            + name + R"(","line":1,"parameters":[{"name":"rules","type":")" + type
            + R"("}],"returns":[{"text":")" + returns + R"("}],"calls":[)" + relation
            + R"(],"calledBy":[)" + relation + "]}]}");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_EQ(window->size(), QSize(1240, 680));
    ASSERT_TRUE(waitFor([&] {
        return idle(project.model) && project.model.selectedAnalysis().symbols.size() == 1;
    }));
    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.first());
    pumpFor(300);

    auto* detail = window->findChild<QScrollArea*>(QStringLiteral("detail-scroll"));
    QWidget* view = detail->viewport();
    // Contents wider than the viewport would be cut off at the right, as the pane does not scroll
    // sideways.
    EXPECT_LE(detail->widget()->width(), view->width());
    const QList<QWidget*> headers = shown(detail, QStringLiteral("header-card"));
    ASSERT_FALSE(headers.isEmpty());
    auto* title = headers.first()->findChild<ElidedLabel*>(QStringLiteral("card-title"));
    ASSERT_NE(title, nullptr);
    // text() still holds the whole title; the shortening happens in what is drawn. That is why the
    // end of the name can be checked here while isElided is true, and why the tooltip must equal
    // the text.
    EXPECT_TRUE(title->text().endsWith(name)) << title->text().toStdString();
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->toolTip(), title->text());
    QStringList signature;
    for (QLabel* line : shown<QLabel>(detail, QStringLiteral("signature-line"))) {
        // The cast gives null for a plain QLabel, which would cut a long line without an ellipsis.
        auto* elided = qobject_cast<ElidedLabel*>(line);
        ASSERT_NE(elided, nullptr) << line->text().toStdString();
        EXPECT_TRUE(elided->isElided()) << line->text().toStdString();
        signature.append(elided->toolTip());
    }
    // Parameters come first and the return type last. The tooltips carry the full types, so
    // nothing of the signature is lost to the shortening.
    EXPECT_EQ(signature, QStringList({"rules: " + type, "Returns: " + returns}));
    for (const QString& card : {"Calls", "Called By", "Dependencies"}) {
        // Names the card in any failure message inside the loop, where the checks themselves look
        // alike.
        SCOPED_TRACE(card.toStdString());
        QWidget* holder = cardTitled(detail, card);
        ASSERT_NE(holder, nullptr);
        const QList<QPushButton*> buttons = shown<QPushButton>(holder, "row-action");
        ASSERT_EQ(buttons.size(), 1);
        // Across: the pane scrolls only up and down.
        const int left = buttons.first()->mapTo(view, QPoint(0, 0)).x();
        // Both edges must lie inside the viewport: a long title pushing the button to the right
        // would break the second half.
        EXPECT_TRUE(left >= 0 && left + buttons.first()->width() <= view->width())
            << left << "+" << buttons.first()->width() << " of " << view->width();
    }
    savePicture(*window, "long-signature");
}

TEST(AppScreenshots, LongSearchRows)
{
    // Hits with a 150-character name, a long file name deep in folders and one
    // at the root: each location stays on one line ending in ":2", and the long
    // name takes two lines, so every row is at most one name line taller than a
    // short hit's.
    RefreshProject project;
    // The phrase has 58 characters; three copies make 174, which are cut to 150.
    const QString longName =
        QString("notify every subscriber of the store about the new review ").repeated(3).left(150);
    const QString longFile = "import_stories_and_their_comments_from_the_legacy_database.rake";
    const QStringList paths{"lib/a.rb", "lib/tasks/stories/legacy/" + longFile, longFile,
                            "app/models/review.rb"};
    // Runs parallel to paths, one name for each file. The long name has to stay last, because the
    // loop over the row heights treats the last row as the tall one.
    const QStringList names{"a", "import_stories", "import", longName};
    QStringList hits;
    for (int i = 0; i < paths.size(); ++i) {
        project.writeFile(paths.at(i), "# story\n", {});
        hits.append(QString(R"({"name":"%1","kind":"function","path":"%2","line":2,)"
                            R"("language":"ruby","score":1})")
                        .arg(names.at(i), paths.at(i)));
    }
    project.dir.write("search.json", "{\"results\":[" + hits.join(',').toUtf8() + "]}");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("search-field"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "stor");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == paths.size(); }));
    pumpFor(300);
    auto* list = window->findChild<QListView*>(QStringLiteral("search-results"));
    ASSERT_NE(list, nullptr);
    // The first hit, named a in lib/a.rb, is short in name and path and sets the normal height for
    // the others.
    const int shortRow = list->visualRect(list->model()->index(0, 0)).height();
    // One extra line of the name is measured in the text style BodyMedium on the list's font, so
    // the expected height follows the font in use.
    const qreal nameLine = QFontMetricsF(textFont(TextStyle::BodyMedium, list->font())).height();
    for (int row = 1; row < paths.size(); ++row) {
        const int height = list->visualRect(list->model()->index(row, 0)).height();
        if (row == paths.size() - 1) {
            // A row is a whole number of pixels while the font height may be a fraction, hence the
            // tolerance of 1: a short row of 52 and a line of 17.4 make 69.4, and both 69 and 70
            // pass.
            EXPECT_NEAR(height, shortRow + nameLine, 1) << "the long name";
        } else {
            EXPECT_EQ(height, shortRow) << paths.at(row).toStdString();
        }
    }
    savePicture(*window, "long-search-rows");
}

TEST(AppScreenshots, Messages)
{
    // Texts about the selection are plain text, not code; a broken search says it
    // is unavailable, not that nothing matched; the banner leaves the code be.
    RefreshProject project;
    project.writeFile("empty.js", "", {});
    project.dir.write(
        "answers/empty.js.json",
        R"({"path":"@PATH@","fileName":"empty.js","language":"script",)"
        R"("summary":"0 top-level symbols","analysisSourceMode":"ast","symbols":[]})");
    // One line of 2,008 characters, like the output of a minifier. The message expected for it
    // below is the summary from the engine's answer.
    project.dir.write("p/bundle.min.js", "var a=1;" + QByteArray(2000, ';') + "\n");
    project.dir.write("answers/bundle.min.js.json",
                      R"({"path":"@PATH@","fileName":"bundle.min.js","language":"script",)"
                      R"("summary":"Analysis skipped: minified file","analysisSourceMode":"ast",)"
                      R"("symbols":[]})");
    project.writeFile("lib/util.js", "function util() {}\n", {{"util", 1}});
    // Not JSON, so the search fails instead of finding nothing; the two must not read alike.
    project.dir.write("search.json", "not an answer");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(project.model); }));
    auto* message = window->findChild<QLabel*>(QStringLiteral("code-message"));
    auto* excerpt = window->findChild<QWidget*>(QStringLiteral("excerpt-box"));
    ASSERT_NE(message, nullptr);
    // Selects a path, waits until the analysis on show is for that name, and expects the message
    // in place of the code excerpt. The name is the part after the last slash, which also works
    // for a folder such as lib.
    const auto showsMessage = [&](const QString& path, const QString& text) {
        project.model.setSelectedEntryID(project.path(path));
        EXPECT_TRUE(waitFor([&] {
            return idle(project.model)
                   && project.model.selectedAnalysis().fileName == path.section('/', -1);
        })) << path.toStdString();
        pumpFor(50);
        EXPECT_TRUE(message->isVisible()) << path.toStdString();
        EXPECT_EQ(message->text(), text) << path.toStdString();
        EXPECT_FALSE(excerpt->isVisible()) << path.toStdString();
    };
    // The engine's summary for this file is "0 top-level symbols", so the text expected here
    // cannot be a copy of it.
    showsMessage("empty.js", "The file is empty.");
    showsMessage("bundle.min.js", "Analysis skipped: minified file");
    // The folder lib holds one file, util.js, hence the count of 1.
    showsMessage("lib", "1 direct child item");
    project.model.setSelectedEntryID(project.path("lib/util.js"));
    ASSERT_TRUE(waitFor([&] {
        return idle(project.model) && project.model.selectedAnalysis().fileName == "util.js";
    }));
    pumpFor(50);
    // After three messages in a row, an ordinary file must hide the message and bring the excerpt
    // back.
    EXPECT_FALSE(message->isVisible());
    EXPECT_TRUE(excerpt->isVisible());

    project.model.setSearchQuery("util");
    // Compares only the start, as the reason that follows depends on how the answer failed to
    // parse.
    ASSERT_TRUE(
        waitFor([&] { return project.model.errorMessage().startsWith("Search unavailable: "); }));
    pumpFor(200);
    EXPECT_EQ(textOf(window.get(), QStringLiteral("no-matches")), "Search unavailable");
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    ASSERT_TRUE(banner->isVisible());
    auto* code = window->findChild<QWidget*>(QStringLiteral("code-panel"));
    // Both rectangles are brought into the window's coordinates, since widgets with different
    // parents cannot be compared by their own positions.
    const QRect codeRect(code->mapTo(window.get(), QPoint(0, 0)), code->size());
    const QRect bannerRect(banner->mapTo(window.get(), QPoint(0, 0)), banner->size());
    EXPECT_FALSE(codeRect.intersects(bannerRect));
    // Without a total there is no "of" part, only the count with its thousands separator.
    EXPECT_EQ(callerCount(5000, std::nullopt), "5,000 callers");
    savePicture(*window, "messages");

    // Closing the banner gives the room back.
    project.model.dismissError();
    pumpFor(100);
    // The code panel's lower edge must now lie below the place where the banner began, so the
    // panel has taken over that room. The banner's rectangle was measured before it was dismissed.
    EXPECT_GT(code->mapTo(window.get(), QPoint(0, code->height())).y(), bannerRect.top());
}

// Several files compete for the first view: the store's index.js, a test named after the main
// module and the models file. The test uses the built engine and reads the choice from the scan
// and from the selection.
TEST(AppScreenshots, TheFirstViewOpensWhereTheProgramStarts)
{
    // A Python service with a Vue front end: the module that tests __main__ is
    // shown first, not the front end's store.
    TempDir dir;
    dir.write("recipes/frontend/store/index.js", "export const store = {};\n");
    dir.write("recipes/frontend/api.js", "export function load() { return fetch('/api'); }\n");
    dir.write("recipes/app/models.py", "class Recipe:\n    pass\n");
    dir.write("recipes/app/main.py", "from app.models import Recipe\n\n\ndef run():\n"
                                     "    return Recipe()\n\n\nif __name__ == \"__main__\":\n"
                                     "    run()\n");
    dir.write("recipes/tests/test_main.py", "def test_run():\n    pass\n");
    const ScopedEngine builtEngine{QString()};
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("recipes")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    const QString main = model.rootPath() + "/app/main.py";
    // Checks the scan's choice and the selection separately, because the entry point could be
    // found and another file still be opened.
    EXPECT_EQ(model.scanResult().projectSummary.mainEntryPoint, main);
    EXPECT_EQ(model.selectedEntryID(), main);
    // The selection can change before its analysis is in, so the picture waits for the analysis of
    // this very path.
    ASSERT_TRUE(waitFor([&] { return model.selectedAnalysis().path == main; }));
    pumpFor(200);
    savePicture(*window, "entry-main");
}
