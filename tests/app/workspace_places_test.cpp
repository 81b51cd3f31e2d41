// Moving to another file keeps the place that was asked for: quick links and
// routes open at their line, files the tree does not list still show, a folder
// cut by the listing limit says so, and the small things a user expects of a
// workspace (scope reset, a chooser that starts beside the folder, binary files,
// a search that waits for the index).

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "services/ProjectScanner.h"
#include "services/WorkspaceSupport.h"
#include "ui/CodePane.h"
#include "ui/CodeSnippetView.h"
#include "ui/OverviewPane.h"
#include "ui/SearchResultsPane.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// Forty numbered lines, "line 1" … "line 40".
QByteArray numberedLines(int count = 40)
{
    // Each line carries its own number, so the text on show proves which line of the file it is.
    // The last line ends in a newline too, so splitting forty lines at the newlines gives 41
    // parts, the last one empty.
    QByteArray text;
    for (int line = 1; line <= count; ++line) {
        text += "line " + QByteArray::number(line) + "\n";
    }
    return text;
}

// A project of a script and a page, the engine answering every file with the
// analysis written for it (by file name) or with no symbols.
struct PlacesProject {
    // Members are destroyed in reverse order: the model goes first, then the engine, and the
    // directory that holds their files last. Keep this order when adding members.
    TempDir dir;
    QString root;
    std::unique_ptr<ScopedEngine> engine;
    WorkspaceViewModel model;

    // The prelude is shell code that runs at the start of the index build, before it answers. A
    // test passes "sleep 1" to hold the build open; when empty, the build answers at once.
    explicit PlacesProject(const QByteArray& buildPrelude = QByteArray())
    {
        dir.write("p/app.js", "fetch('/api/users');\n");
        dir.write("p/index.html", numberedLines());
        dir.write("p/server/routes.js", numberedLines());
        dir.write("p/Shop.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\">\n</Project>\n");
        // Expected paths are made from this resolved root and compared with the model's as plain
        // strings, so both sides have to use the same spelling of the folder.
        root = WorkspaceSupport::resolvePath(dir.filePath("p"), "/");
        // Index builds and searches are told by the third argument and exit early. What remains is
        // a request for one file, whose path is the second argument after --dump-file and
        // otherwise the fourth. The answer has no symbols, so a place on show cannot come from
        // one.
        engine = std::make_unique<ScopedEngine>(writeFakeEngine(
            dir,
            "if [ \"$3\" = --build-index ]; then " + buildPrelude
                + "\necho '{\"files\":1}'; exit 0; fi\n"
                  "if [ \"$3\" = --search ]; then echo '{\"results\":[]}'; exit 0; fi\n"
                  "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
                  "printf '{\"path\":\"%s\",\"fileName\":\"%s\",\"language\":\"script\","
                  "\"summary\":\"ok\",\"analysisSourceMode\":\"ast\",\"symbols\":[]}\\n' \"$p\" \"$(basename \"$p\")\"\n"));
    }

    // A failed ASSERT_TRUE returns from this method only; the calling test runs on with the
    // failure recorded. The same holds for waitShown.
    void open()
    {
        model.loadProject(root);
        ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
    }

    // The path alone is not enough, since it may be right while the analysis is still running.
    // When the same file is analysed again, the old state meets all three conditions, so the
    // caller must first see the new analysis start.
    void waitShown(const QString& path)
    {
        ASSERT_TRUE(waitFor([&] {
            return settled(model) && model.selectedAnalysis().path == path
                   && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
        })) << path.toStdString()
            << " error: " << model.errorMessage().toStdString()
            << " summary: " << model.selectedAnalysis().summary.toStdString();
    }
};

// One way of reaching a place in another file.
struct PlaceCase {
    const char* label;
    QString file;                                 // relative to the root
    qint64 line;                                  // the place asked for
    std::function<void(PlacesProject&)> navigate; // how the user gets there
};

void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << c.label;
}

class WorkspacePlaces : public ::testing::TestWithParam<PlaceCase> {};

} // namespace

// Checks the place twice, after the navigation and after a refresh, with the same lambda. The
// file's numbered lines let it compare the text on show with the line that was asked for.
TEST_P(WorkspacePlaces, OpenAtTheirLineScrolledAndMarked)
{
    const PlaceCase& c = GetParam();
    PlacesProject project;
    project.open();
    CodePane pane(project.model);
    // The viewport check below tells something only while the excerpt is taller than the pane, so
    // the height is kept small.
    pane.resize(700, 300);
    pane.show();
    const QString target = project.root + '/' + c.file;

    // Reads the model and the pane afresh on each call. Its ASSERTs leave the lambda only, so the
    // test goes on after them.
    const auto expectAtTheLine = [&] {
        const SnippetPayload& snippet = project.model.selectedSnippet();
        EXPECT_EQ(snippet.path, target);
        EXPECT_EQ(snippet.line, c.line);
        const qint64 focus = project.model.snippetFocusLine();
        ASSERT_GT(focus, 0);
        const QStringList lines = snippet.displaySnippet.split('\n');
        // Has to come before at(), which may not be called with an index past the end.
        ASSERT_LE(focus, lines.size());
        EXPECT_EQ(lines.at(int(focus - 1)), QString("line %1").arg(c.line));
        // The excerpt marks that line and shows it.
        CodeSnippetView* view = pane.snippetView();
        EXPECT_EQ(view->markedLine(), focus);
        EXPECT_EQ(view->extraSelections().size(), 1);
        // The rectangle is in viewport coordinates, so it can be compared with the viewport
        // directly. It belongs to the text cursor, so the check also needs the cursor to be on the
        // marked line.
        const QRect shownLine = view->cursorRect(view->textCursor());
        EXPECT_TRUE(view->viewport()->rect().contains(shownLine.center()));
    };

    c.navigate(project);
    project.waitShown(target);
    // The model has settled by now; this lets the pane handle its pending events before it is
    // measured.
    pumpFor(50);
    expectAtTheLine();

    // Refresh File analyses the file again and keeps the line on show.
    project.model.refreshCurrentFile();
    // The file on show is already the target and finished, so without seeing the analysis start,
    // waitShown would return at once on the old state.
    ASSERT_TRUE(waitFor([&] { return project.model.isAnalyzingFile(); }));
    project.waitShown(target);
    pumpFor(50);
    SCOPED_TRACE("after Refresh File");
    expectAtTheLine();
}

// A refresh replaces the symbols with newly decoded ones, so the inspected symbol has to be found
// again in the new analysis.
TEST(WorkspacePlacesRefresh, KeepsTheInspectedSymbol)
{
    TempDir dir;
    dir.write("p/app.js", "// app\nfunction main() {}\nfunction other() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"main","line":2},)"
             R"({"kind":"function","name":"other","line":3}]})"));
    WorkspaceViewModel model;
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
    // A search hit names its file relative to the project, unlike the links and relations further
    // down, which carry full paths.
    SymbolSearchResult hit;
    hit.name = "other";
    hit.kind = "function";
    hit.path = "app.js";
    hit.line = 3;
    model.openSearchResult(hit);
    // Fixes the starting point: only if the symbol is inspected now does the same title after the
    // refresh prove that it was kept.
    ASSERT_EQ(model.detailTitle(), "Function: other");
    model.refreshCurrentFile();
    ASSERT_TRUE(waitFor([&] { return model.isAnalyzingFile(); }));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(model.detailTitle(), "Function: other");
    EXPECT_EQ(model.selectedSnippet().line, 3);
}

// The line stands twice in each case, as the expected place and in the item that is activated, and
// the two must agree: 17, 31 and 3. Full paths are built inside the lambdas because the root
// exists only once the project does.
INSTANTIATE_TEST_SUITE_P(Navigation, WorkspacePlaces,
                         ::testing::Values(PlaceCase{"QuickLinkToAPageElement", "index.html", 17,
                                                     [](PlacesProject& p) {
                                                         QuickLinkItem link;
                                                         link.type = "dom";
                                                         link.label = "#boxes";
                                                         link.target = p.root + "/index.html";
                                                         link.exists = true;
                                                         link.line = 17;
                                                         link.sourcePath = link.target;
                                                         p.model.activateQuickLink(link);
                                                     }},
                                           PlaceCase{"HttpCallToItsRoute", "server/routes.js", 31,
                                                     [](PlacesProject& p) {
                                                         SymbolRelationItem route;
                                                         route.kind = "route";
                                                         route.name = "GET /api/users";
                                                         route.line = 31;
                                                         route.path = p.root + "/server/routes.js";
                                                         p.model.inspectRelation(route);
                                                     }},
                                           PlaceCase{"QuickLinkIntoTheFileOnShow", "index.html", 3,
                                                     [](PlacesProject& p) {
                                                         // Puts the page on show first, so the link changes
                                                         // the line but not the file. A model that acted only
                                                         // on a change of file would fail here.
                                                         p.model.setSelectedEntryID(
                                                             p.root + "/index.html");
                                                         p.waitShown(p.root + "/index.html");
                                                         QuickLinkItem link;
                                                         link.label = "#top";
                                                         link.target = p.root + "/index.html";
                                                         link.exists = true;
                                                         link.line = 3;
                                                         link.sourcePath = link.target;
                                                         p.model.activateQuickLink(link);
                                                     }}),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(WorkspacePlaces, FilesTheTreeDoesNotListStillShow)
{
    PlacesProject project;
    project.open();
    const QString csproj = project.root + "/Shop.csproj";
    // The precondition of the first part: if the scanner came to list this type, the test would no
    // longer show anything about unlisted files.
    ASSERT_FALSE(ProjectScanner::fileTypeOf("Shop.csproj"));

    // A related file of a type the tree leaves out.
    RelatedFileItem related;
    related.path = csproj;
    related.label = "Shop.csproj";
    related.type = "project";
    related.exists = true;
    project.model.openRelatedFile(related);
    project.waitShown(csproj);
    EXPECT_EQ(project.model.selectedSnippet().path, csproj);
    EXPECT_TRUE(project.model.selectedSnippet().displaySnippet.contains("Microsoft.NET.Sdk"));
    EXPECT_TRUE(project.model.errorMessage().isEmpty());

    // A search hit in a file past the listing limit opens all the same.
    project.dir.write("p/late/zz.js", "function late() {}\n");
    // The file was written after open(), so the scan made there cannot have listed it. The hit has
    // no line and a path relative to the root.
    SymbolSearchResult hit;
    hit.name = "zz.js";
    hit.kind = "file";
    hit.path = "late/zz.js";
    project.model.openSearchResult(hit);
    project.waitShown(project.root + "/late/zz.js");

    // A file that is gone says why nothing shows.
    project.model.setSelectedEntryID(project.root + "/gone.js");
    // Checked without waiting, so the message has to be set within the call itself.
    EXPECT_EQ(project.model.errorMessage(), "Cannot show gone.js: the file does not exist.");
}

TEST(WorkspacePlaces, AFolderCutByTheListingLimitSaysSo)
{
    TempDir dir;
    for (int i = 0; i < 12; ++i) {
        // Pads the number to two digits, giving f00.js to f11.js.
        dir.write(QString("p/many/f%1.js").arg(i, 2, 10, QChar('0')), "x\n");
    }
    dir.write("p/a.js", "x\n");
    ProjectScanner scanner;
    // Twelve files against a limit of ten leave two out, without having to write as many files as
    // the default limit allows.
    scanner.maxEntriesPerDirectory = 10;
    const ProjectScanResult result = scanner.scan(dir.filePath("p"));
    const QString many = WorkspaceSupport::resolvePath(dir.filePath("p/many"), "/");
    // Stops the test if the key is missing, as value() below would then quietly return a default
    // entry. The keys are resolved paths, so the folder is resolved in the same way.
    ASSERT_TRUE(result.cutFolders.contains(many));
    EXPECT_EQ(result.cutFolders.value(many).note(), "10 of 12 files shown");
    // The root holds only the folder and a.js, well under the limit, so it must not be reported as
    // cut.
    EXPECT_EQ(result.cutFolders.size(), 1);
    // The first number is what is shown and the second the total; both get thousands separators.
    EXPECT_EQ((ListingCut{2000, 2500}.note()), "2,000 of 2,500 files shown");
}

TEST(WorkspacePlaces, AnotherFolderStartsWithTheDefaultScopeAndTheChooserBesideIt)
{
    PlacesProject project;
    const QString home = QDir::homePath();
    EXPECT_EQ(project.model.folderChooserStart(), home);
    {
        // With no project open the chooser starts at home, and moving the working directory must
        // not change that. The braces end the change before the project is opened.
        const ChangeDirectory elsewhere(project.dir.path());
        EXPECT_EQ(project.model.folderChooserStart(), home);
    }
    project.open();
    // The start is the folder that holds the project, so its neighbours are in view.
    EXPECT_EQ(project.model.folderChooserStart(), QFileInfo(project.root).absolutePath());

    project.model.setSearchKinds("file");
    project.model.loadProject(project.dir.filePath("p/server"));
    // Read straight after loadProject, so the scope has to be cleared at once and not when the new
    // index is ready.
    EXPECT_EQ(project.model.searchKinds(), QString());
    // Lets the second load finish before the project is torn down; the result is deliberately not
    // asserted.
    waitFor([&] { return project.model.indexReady() && settled(project.model); });
}

TEST(WorkspacePlaces, TheFolderChooserWritesNoSettings)
{
    // The test process's own configuration folder, where the dialog's history went.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty name would make QDir list the current directory, and the comparison would look in
    // the wrong place.
    ASSERT_FALSE(config.isEmpty());
    const auto written = [&] {
        return QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList before = written();
    WorkspaceViewModel model;
    // Chosen, then closed as a user would once the dialog stands.
    QTimer closer;
    // folderChooser() does not return until its dialog closes, so the closing has to come from a
    // timer that fires inside the dialog's own event loop. Ticks before the dialog is up find no
    // modal widget and do nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
                // Moves the dialog to another folder first, so that it has a visit it could have
                // remembered.
                chooser->setDirectory(QDir::tempPath());
                chooser->reject();
            }
        }
    });
    // Must be started before the chooser opens; afterwards nothing would close the dialog and the
    // test would hang. A rejected dialog gives an empty path.
    closer.start(20);
    EXPECT_TRUE(model.folderChooser().isEmpty());
    closer.stop();
    EXPECT_EQ(written(), before);
}

TEST(WorkspacePlaces, ABinaryFileSaysSoInsteadOfShowingItsBytes)
{
    TempDir dir;
    // The length is given because the bytes contain zeros, at which a constructor taking only the
    // pointer would stop. It adds up as 6 for GIF89a, 2 zeros, 1 for \x01 and 7 for the rest, 16
    // in all.
    const QString path = dir.write("blob.dat", QByteArray("GIF89a\0\0\x01garbage", 16));
    // The type passed is "text" here and for the notes below, so it is not the type that tells the
    // two files apart.
    const std::optional<SnippetPayload> preview =
        WorkspaceSupport::filePreviewPayload(path, "blob.dat", "text");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->displaySnippet, "blob.dat is a binary file; it has no text to preview.");
    EXPECT_FALSE(preview->displaySnippet.contains("GIF"));
    // Text keeps its preview.
    const QString text = dir.write("notes.txt", "hello\n");
    EXPECT_EQ(WorkspaceSupport::filePreviewPayload(text, "notes.txt", "text")->displaySnippet,
              "hello\n");
}

TEST(WorkspacePlaces, ASearchTypedDuringTheIndexBuildWaitsForIt)
{
    // Holds the index build open for about a second, which leaves time to type a query while it
    // runs.
    PlacesProject project("sleep 1");
    project.model.loadProject(project.root);
    ASSERT_TRUE(waitFor([&] { return project.model.isIndexing(); }));
    SearchResultsPane pane(project.model);
    project.model.setSearchQuery("users");
    // Long enough for the query to be taken up, yet well within the second that the build sleeps.
    // Change the two times together.
    pumpFor(300);
    // A waiting search counts as searching too, so the pane shows the waiting text and not an
    // empty result.
    EXPECT_TRUE(project.model.searchWaitsForIndex());
    EXPECT_TRUE(project.model.isSearching());
    EXPECT_EQ(textOf(&pane, "searching-text"), "Waiting for the project index\u2026");
    // The build ends; the search runs and ends.
    ASSERT_TRUE(
        waitFor([&] { return project.model.indexReady() && !project.model.isSearching(); }));
    EXPECT_FALSE(project.model.searchWaitsForIndex());
}
