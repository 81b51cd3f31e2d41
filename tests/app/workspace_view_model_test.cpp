// The workspace view model with fake engines: folder loading, the index and
// analysis jobs with their cache, search, failures, inspection, navigation, tree
// rows and the file actions.

#include "AppTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "services/WorkspaceSupport.h"
#include "ui/WorkspaceViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

using namespace corvalt::app;

namespace {

// A fake engine: logs its arguments ("|"-joined) and its pid, runs the prelude
// (a sleep, an exit), answers a build with statistics, a search with no hits and a
// file with one function "main" at line 1.
QString writeWorkspaceEngine(const TempDir& dir, const QByteArray& prelude = QByteArray(),
                             const QByteArray& buildPrelude = QByteArray())
{
    // The log line and the pid are written before either prelude runs, so a test can see an engine
    // that is still asleep or about to fail. The build branch exits before `prelude`, so builds
    // can be delayed or failed apart from analyses and searches. The file is the second argument
    // after --dump-file but the fourth in "--root R --path P".
    return writeFakeEngine(
        dir,
        // One write per line in append mode: engines that run at once must not
        // interleave their lines.
        "line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> '" + dir.filePath("log").toUtf8()
            + "'\necho $$ >> '" + dir.filePath("pids").toUtf8() + "'\n"
            + "if [ \"$3\" = --build-index ]; then\n" + buildPrelude
            + "\necho '{\"files\":1}'; exit 0; fi\n" + prelude + "\n"
            + "if [ \"$3\" = --search ]; then echo '{\"results\":[]}'; exit 0; fi\n"
              "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
              "printf '{\"path\":\"%s\",\"fileName\":\"%s\",\"language\":\"script\",\"summary\":\"ok\","
              "\"analysisSourceMode\":\"ast\",\"symbols\":[{\"kind\":\"function\",\"name\":\"main\",\"line\":1}]}\\n'"
              " \"$p\" \"$(basename \"$p\")\"\n");
}

QStringList engineLog(const TempDir& dir)
{
    // One entry stands for one engine run, so the size of the list counts the runs since the log
    // was last removed.
    return readLines(dir.filePath("log"));
}

} // namespace

TEST(WorkspaceViewModelFolders, LoadsIndexesAnalysesAndCaches)
{
    TempDir dir;
    // The half-second build keeps the index unfinished while the first analysis runs, which fixes
    // the analysis with relations as the third run.
    const ScopedEngine engine(writeWorkspaceEngine(dir, QByteArray(), "sleep 0.5"));
    // "main" points to lib/index.js, and that is the file the model is expected to select by
    // itself after the scan.
    dir.write("fx/package.json", R"({"main":"lib/index.js"})");
    dir.write("fx/lib/index.js", "function main() {}\n");
    dir.write("fx/src/a.ts", "a\n");
    dir.write("fx/src/b.ts", "b\n");
    dir.write("fx/src/sub/c.ts", "c\n");
    // loadProject gets the relative path "fx" below, which resolves against the current directory.
    const ChangeDirectory here(dir.path());

    WorkspaceViewModel model;
    EXPECT_EQ(model.detailTitle(), "Inspector");
    EXPECT_EQ(model.statusMessage(), "Open a project folder to inspect its structure.");
    EXPECT_FALSE(model.isInspectingSymbolContext());
    model.loadProject("fx");
    const QString root = WorkspaceSupport::resolvePath(dir.filePath("fx"), "/");
    EXPECT_EQ(model.rootPath(), root);
    // Checked without pumping events: loadProject returns while the scan is still under way.
    EXPECT_EQ(model.statusMessage(), QString("Scanning fx") + QChar(0x2026));

    const QString index = root + "/lib/index.js";
    ASSERT_TRUE(waitFor([&] { return settled(model) && engineLog(dir).size() == 3; }));
    // A second wait is needed because an engine logs its line when it starts, before its answer
    // has been read.
    ASSERT_TRUE(waitFor([&] { return model.statusMessage() == "Analyzed index.js"; }));
    // The first analysis and the index build start together; the analysis with
    // project relations follows the build.
    const QStringList log = engineLog(dir);
    // The first two runs may log in either order, so they are compared as a set. The third is
    // checked by position.
    EXPECT_EQ(QSet<QString>(log.begin(), log.begin() + 2),
              (QSet<QString>{"--dump-file|" + index + "|",
                             "--root|" + root + "|--build-index|--progress|"}));
    EXPECT_EQ(log.at(2), "--root|" + root + "|--path|" + index + "|");
    EXPECT_EQ(model.selectedEntryID(), index);
    EXPECT_TRUE(model.indexReady());
    // Selecting a file deep in the tree also opens its parent folder, or its row would stay
    // hidden.
    EXPECT_TRUE(model.expandedFolders().contains(root + "/lib"));

    // Another file, then back: the cached analysis shows without an engine run.
    model.setSelectedEntryID(root + "/src/a.ts");
    ASSERT_TRUE(waitFor([&] { return model.statusMessage() == "Analyzed a.ts"; }));
    model.setSelectedEntryID(index);
    // Checked straight after the selection with no wait, since a cached result is shown
    // synchronously. The fourth run was the one for a.ts.
    EXPECT_EQ(model.statusMessage(), "Analyzed index.js");
    EXPECT_FALSE(model.isAnalyzingFile());
    EXPECT_EQ(engineLog(dir).size(), 4);

    // A changed file, and Refresh File, each run the engine again.
    const struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(index).constData(), later), 0);
    // The model has to leave the file and come back for the stale entry to be noticed. a.ts comes
    // from the cache, so the count rises by one, from 4 to 5.
    model.setSelectedEntryID(root + "/src/a.ts");
    model.setSelectedEntryID(index);
    ASSERT_TRUE(waitFor([&] { return !model.isAnalyzingFile() && engineLog(dir).size() == 5; }));
    // The file has not changed since the fifth run, so the sixth shows that a refresh passes over
    // the cache.
    model.refreshCurrentFile();
    ASSERT_TRUE(waitFor([&] { return !model.isAnalyzingFile() && engineLog(dir).size() == 6; }));

    model.setSelectedEntryID(root + "/src");
    // a.ts, b.ts and the folder sub are counted. sub/c.ts is not a direct child.
    EXPECT_EQ(model.detailSubtitle(), "3 direct child items");
    EXPECT_EQ(model.statusMessage(), "Browsing folder src");
    EXPECT_EQ(model.selectedAnalysis().language, "folder");
    EXPECT_EQ(model.selectedSnippet().snippetKind, "context_excerpt");
    // Pumping gives an unwanted engine run time to reach the log before the count is checked
    // again.
    pumpFor(100);
    EXPECT_EQ(engineLog(dir).size(), 6);
}

TEST(WorkspaceViewModelFailures, EngineFailuresReachTheirLines)
{
    TempDir dir;
    // The build fails half a second later than the analysis, so its message is the one left at the
    // end.
    const ScopedEngine engine(writeWorkspaceEngine(dir, "exit 3", "sleep 0.5; exit 3"));
    dir.write("p/a.js", "x\n");
    WorkspaceViewModel model;
    QStringList errors;
    // A later error replaces an earlier one, so the messages are gathered as they appear, with
    // repeats in a row dropped. Looking only at the end would miss "Failed to analyze a.js."
    QObject::connect(&model, &WorkspaceViewModel::changed, [&] {
        if (errors.isEmpty() || errors.last() != model.errorMessage()) {
            errors.append(model.errorMessage());
        }
    });
    model.loadProject(dir.filePath("p"));
    // Two runs are the total here: after a failed build, no analysis with relations follows.
    ASSERT_TRUE(waitFor([&] { return settled(model) && engineLog(dir).size() == 2; }));
    EXPECT_EQ(model.selectedAnalysis().summary,
              "Analysis failed: Analysis engine exited with status 3.");
    EXPECT_EQ(model.detailSubtitle(), "Analysis failed: Analysis engine exited with status 3.");
    EXPECT_TRUE(errors.contains("Failed to analyze a.js."));
    EXPECT_EQ(model.errorMessage(),
              "Project relationships unavailable: Analysis engine exited with status 3.");
    EXPECT_FALSE(model.indexReady());

    // A search still goes to the engine without a ready index, and its own failure then takes over
    // the error line.
    model.setSearchQuery("main");
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    EXPECT_EQ(model.errorMessage(), "Search unavailable: Analysis engine exited with status 3.");
    EXPECT_TRUE(model.searchResults().isEmpty());

    // With the log gone, any line found later must come from loading the docs folder.
    QFile::remove(dir.filePath("log"));
    dir.write("docs/README.md", "x");
    dir.write("docs/notes.txt", "x");
    model.loadProject(dir.filePath("docs"));
    ASSERT_TRUE(waitFor([&] { return !model.isScanning(); }));
    EXPECT_EQ(model.statusMessage(), "No supported files were found in this folder. It holds 2 "
                                     "files of unsupported types: .md, .txt.");
    EXPECT_EQ(model.detailSubtitle(), "Open a folder with supported source files.");
    EXPECT_FALSE(model.isIndexing());
    pumpFor(200);
    EXPECT_TRUE(engineLog(dir).isEmpty());
}

TEST(WorkspaceViewModelJobs, LateResultsAreDroppedAndEnginesStopped)
{
    TempDir dir;
    // The engines sleep long enough to be still running when the test replaces their jobs: 2 s for
    // an analysis, 5 s for the build.
    const ScopedEngine engine(writeWorkspaceEngine(dir, "sleep 2", "sleep 5"));
    dir.write("a/first.js", "x\n");
    dir.write("b/one.js", "x\n");
    dir.write("b/two.js", "x\n");
    WorkspaceViewModel model;
    QStringList shown;
    // Every state announced by the model is recorded, so even a brief showing of the first
    // folder's file would be caught.
    QObject::connect(&model, &WorkspaceViewModel::changed, [&] {
        shown.append(model.selectedEntryID().value_or(QString()) + " " + model.statusMessage());
    });
    model.loadProject(dir.filePath("a"));
    // The second load comes before the event loop has run again, so the first scan can only report
    // after it has been replaced.
    model.loadProject(dir.filePath("b"));
    ASSERT_TRUE(waitFor([&] { return !model.isScanning() && model.isAnalyzingFile(); }));
    for (const QString& line : shown) {
        EXPECT_FALSE(line.contains("first.js")) << line.toStdString();
    }
    // Both entries come from folder b. Folder a would have given one, and a merge of the two would
    // have given three.
    EXPECT_EQ(model.scanResult().entries.size(), 2);

    // A second selection stops the first file's engine at once.
    ASSERT_TRUE(waitFor([&] { return readLines(dir.filePath("pids")).size() >= 2; }));
    const QString two = WorkspaceSupport::resolvePath(dir.filePath("b/two.js"), "/");
    const QString one = WorkspaceSupport::resolvePath(dir.filePath("b/one.js"), "/");
    // Either file may have been selected first, so the test reads which one it was and picks the
    // other.
    const QString firstSelected = model.selectedEntryID().value_or(QString());
    // Taken before the new selection, so the engine started for the second file is not counted
    // among those that should end.
    QStringList pidsBefore = readLines(dir.filePath("pids"));
    model.setSelectedEntryID(firstSelected == one ? two : one);
    QElapsedTimer timer;
    timer.start();
    // The analysis engine of the first selection is one of the pids logged so far.
    ASSERT_TRUE(waitFor(
        [&] {
            int alive = 0;
            for (const QString& pid : pidsBefore) {
                // Signal 0 sends nothing and only tells whether the process exists. A child that
                // has ended but has not been waited for still exists in this sense, so the stopped
                // engine must be reaped as well.
                alive += ::kill(pid.toInt(), 0) == 0 ? 1 : 0;
            }
            return alive <= 1; // only the index build may still run
        },
        2000));
    // Before the engine's own two seconds would have ended it.
    EXPECT_LT(timer.elapsed(), 1900);
}

TEST(WorkspaceViewModelJobs, SearchWaitsForTheLastKeystroke)
{
    TempDir dir;
    const ScopedEngine engine(writeWorkspaceEngine(dir));
    dir.write("p/a.js", "x\n");
    WorkspaceViewModel model;
    // The query set here must not start a search when a folder is loaded later either; the log is
    // removed before the typing begins.
    model.setSearchQuery("early"); // no folder: nothing runs
    EXPECT_FALSE(model.isSearching());
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return settled(model) && model.indexReady(); }));
    QFile::remove(dir.filePath("log"));

    // The 40 ms between keystrokes is shorter than the search delay, so each new query replaces
    // the waiting one and only "parse" reaches the engine.
    for (const char* typed : {"p", "pa", "par", "pars", "parse"}) {
        model.setSearchQuery(typed);
        pumpFor(40);
    }
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    // The extra time lets a search left over from an earlier keystroke show up in the log.
    pumpFor(300);
    // The final "||" is the empty value after --kind: the argument is passed even when no kind is
    // chosen.
    EXPECT_EQ(engineLog(dir),
              (QStringList{"--root|" + model.rootPath() + "|--search|parse|--kind||"}));

    QFile::remove(dir.filePath("log"));
    // A query of spaces counts as no query, so neither a search nor its waiting time begins.
    model.setSearchQuery("   ");
    EXPECT_FALSE(model.isSearching());
    pumpFor(300);
    EXPECT_TRUE(engineLog(dir).isEmpty());
}

TEST(WorkspaceViewModelInspection, TitlesSubtitlesAndCrossFileLists)
{
    WorkspaceViewModel model;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/a.js", "a.js", "script");
    // The three edges leave a.js, enter it, and stay inside it.
    analysis.callEdges = {CallEdge("/p/a.js", "/p/b.js", "A", "B", "high", "x", 1),
                          CallEdge("/p/b.js", "/p/a.js", "B", "A", "high", "x", 2),
                          CallEdge("/p/a.js", "/p/a.js", "A", "A", "high", "x", 3)};
    // The analysis is put straight into the model, so no file, scan or engine is needed.
    WorkspaceViewModelTestAccess::show(model, analysis, {});

    struct Case {
        QString kind;
        QString detail;
        QString title;
        QString subtitle;
    };
    // Each word of the kind gets a capital and the rest goes to lower case, so "enumMember"
    // becomes "Enummember". A detail text serves as the subtitle when there is one, and the line
    // number stands in when it is empty.
    for (const Case& c : {Case{"function", "", "Function: main", "Line 7"},
                          Case{"enumMember", "a member", "Enummember: main", "a member"},
                          Case{"static method", "", "Static Method: main", "Line 7"}}) {
        SymbolItem symbol = symbolNamed(c.kind, "main", 7);
        symbol.detail = c.detail;
        model.inspectSymbol(symbol);
        EXPECT_EQ(model.detailTitle(), c.title);
        EXPECT_EQ(model.detailSubtitle(), c.subtitle);
        EXPECT_TRUE(model.isInspectingSymbolContext());
    }

    model.inspectMember(symbolNamed("function", "A", 1));
    QStringList calls;
    for (const CallEdge& edge : model.detailCrossFileCalls()) {
        calls.append(edge.fromName + ">" + edge.toName);
    }
    QStringList callers;
    for (const CallEdge& edge : model.detailCrossFileCalledBy()) {
        callers.append(edge.fromName + ">" + edge.toName);
    }
    // An edge is a call if it starts at A in this file and a caller if it ends there. A>A does
    // both and belongs in both lists.
    EXPECT_EQ(calls, (QStringList{"A>B", "A>A"}));
    EXPECT_EQ(callers, (QStringList{"B>A", "A>A"}));
    EXPECT_EQ(model.inspectionSelection().kind, InspectionSelection::Case::Member);

    RouteItem route;
    route.method = "POST";
    route.path = "/login";
    model.inspectRoute(route);
    EXPECT_EQ(model.detailTitle(), "POST /login");
    EXPECT_EQ(model.detailSubtitle(), "Route");
    EXPECT_FALSE(model.detailSignature().has_value());
    // A route is not a symbol, so inspecting one ends the symbol context even though the call
    // lists stay.
    EXPECT_FALSE(model.isInspectingSymbolContext());
    EXPECT_EQ(model.detailCrossFileCalls().size(), 2); // kept by item inspection

    DependencyItem dependency;
    dependency.label = "lodash";
    dependency.target = "lodash";
    model.inspectDependency(dependency);
    EXPECT_EQ(model.detailTitle(), "Dependency: lodash");
    EXPECT_EQ(model.detailSubtitle(), "lodash");

    QuickLinkItem link;
    link.label = "page";
    link.target = "page.html";
    link.exists = true;
    model.activateQuickLink(link); // not absolute: inspected in place
    EXPECT_EQ(model.detailTitle(), "Quick Link: page");
    EXPECT_EQ(model.inspectionSelection(), InspectionSelection::quickLink(link));

    SymbolRelationItem relation;
    relation.kind = "function";
    relation.name = "helper";
    relation.line = 4;
    relation.path = QString("/elsewhere/x.js"); // not in the tree: inspected in place
    model.inspectRelation(relation);
    EXPECT_EQ(model.detailTitle(), "Function: helper");
    // A relation names a symbol, so unlike a route, dependency or quick link it counts as symbol
    // context.
    EXPECT_TRUE(model.isInspectingSymbolContext());

    model.resetToFileContext();
    EXPECT_EQ(model.detailTitle(), "a.js");
    EXPECT_EQ(model.detailSubtitle(), "Select a symbol to inspect it.");
    // Going back to the file is what clears the call lists that item inspection had kept.
    EXPECT_TRUE(model.detailCrossFileCalls().isEmpty());
}

TEST(WorkspaceViewModelInspection, PendingSymbolsByNameAndLine)
{
    WorkspaceViewModel model;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/a.js", "a.js", "script");
    analysis.symbols = {symbolNamed("class", "Parser", 1, {symbolNamed("method", "parse", 12)}),
                        symbolNamed("function", "render", 12),
                        symbolNamed("function", "parse", 40)};
    WorkspaceViewModelTestAccess::show(model, analysis, {treeEntry("/p/a.js", 0, false)});

    SymbolSearchResult hit;
    hit.path = "/p/a.js";
    hit.kind = "method";
    hit.name = "Parser.parse";
    hit.line = 12;
    model.openSearchResult(hit);
    EXPECT_EQ(model.detailTitle(), "Method: parse");
    EXPECT_EQ(model.inspectionSelection().kind, InspectionSelection::Case::Symbol);

    hit.name = "render";
    hit.line = 30; // render is at line 12 only
    // Without this reset the method found above would stay selected, and a failed match could not
    // be seen in the title.
    model.resetToFileContext();
    model.openSearchResult(hit);
    EXPECT_EQ(model.detailTitle(), "a.js");

    // A call edge names the symbol alone: any line; a leftover line does not narrow it.
    model.navigateToCallEdge(CallEdge("/p/b.js", "/p/a.js", "x", "parse", "high", "x", 99));
    EXPECT_EQ(model.detailTitle(), "Method: parse");

    // A hit on a file leads to the file itself, so the name and line still set from before are not
    // looked up.
    hit.kind = "file";
    model.openSearchResult(hit);
    EXPECT_EQ(model.detailTitle(), "a.js");
    EXPECT_EQ(model.inspectionSelection(), InspectionSelection::file());
}

TEST(WorkspaceViewModelNavigation, VisibleRowsFollowTheExpandedFolders)
{
    WorkspaceViewModel model;
    // The tree is a flat list in which each folder comes before its contents, with the depth as
    // the second value.
    const QVector<FileTreeEntry> entries{
        treeEntry("/r/src", 0, true), treeEntry("/r/src/lib", 1, true),
        treeEntry("/r/src/lib/util.js", 2, false), treeEntry("/r/src/app.js", 1, false),
        treeEntry("/r/index.html", 0, false)};
    WorkspaceViewModelTestAccess::show(model, FileAnalysis::skeleton("", "", ""), entries);
    const auto rows = [&] {
        QStringList names;
        for (const FileTreeEntry& entry : model.visibleEntries()) {
            names.append(entry.name);
        }
        return names.join(' ');
    };
    struct Case {
        QStringList expanded;
        QString rows;
    };
    // In the last case lib is expanded but src is not, so nothing below src shows: a row needs all
    // the folders above it to be open.
    const Case cases[] = {
        {{}, "src index.html"},
        {{"/r/src"}, "src lib app.js index.html"},
        {{"/r/src", "/r/src/lib"}, "src lib util.js app.js index.html"},
        {{"/r/src/lib"}, "src index.html"},
    };
    for (const Case& c : cases) {
        for (const FileTreeEntry& entry : entries) {
            // The model keeps its state from one case to the next, so only the folders whose state
            // differs are toggled.
            if (model.expandedFolders().contains(entry.id) != c.expanded.contains(entry.id)) {
                model.toggleFolder(entry);
            }
        }
        EXPECT_EQ(rows(), c.rows) << c.expanded.join(',').toStdString();
    }
    // lib stayed expanded while src hid it, so opening src brings back util.js without another
    // toggle.
    model.toggleFolder(entries.at(0));
    EXPECT_EQ(rows(), "src lib util.js app.js index.html");
}

TEST(WorkspaceViewModelHostile, TheGuiThreadNeverWaitsForTheEngine)
{
    TempDir dir;
    const ScopedEngine engine(writeWorkspaceEngine(dir, "sleep 3", "sleep 3"));
    for (int i = 0; i < 5; ++i) {
        dir.write(QString("p/f%1.js").arg(i), "x\n");
    }
    // Held by pointer so that the test can destroy the model while its jobs are running.
    auto model = std::make_unique<WorkspaceViewModel>();
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    // The ticker fires from the GUI thread's own event loop. If that thread blocks, the next tick
    // comes late and restart() returns the length of the stall.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
    ticker.start(50);

    model->loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return !model->isScanning(); }));
    const QString root = model->rootPath();
    // Each step comes 120 ms after the last, far sooner than a 3 s engine could finish, so new
    // jobs keep meeting running ones.
    for (int i = 0; i < 5; ++i) {
        model->setSelectedEntryID(root + QString("/f%1.js").arg(i));
        model->setSearchQuery(QString("q%1").arg(i));
        pumpFor(120);
    }
    // A stall is only measured at the next tick, so the loop has to run on after the last step.
    pumpFor(500);
    // A GUI thread that waited for an engine would stall for its 3 s.
    EXPECT_LT(longestGap, 2500);

    // Destroyed mid-job: no engine process is left behind.
    ASSERT_TRUE(model->isAnalyzingFile() || model->isIndexing());
    model.reset();
    EXPECT_TRUE(waitFor([] { return childProcessCount() == 0; }, 5000));
}

TEST(WorkspaceViewModelHostile, OnlyPlainFilesAndFoldersReachTheOpener)
{
    TempDir dir;
    const QString plain = dir.write("notes.js", "x\n");
    const QString program = dir.write("tool.js", "#!/bin/sh\n");
    // The owner's execute bit is what makes this script a program to the model. Its .js name alone
    // would let it open like notes.js.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // A desktop entry can start a command through its Exec line, so it is kept from the opener
    // even without an execute bit.
    const QString desktop = dir.write("x.desktop", "[Desktop Entry]\nExec=evil\n");
    const QString folder = WorkspaceSupport::resolvePath(dir.path(), "/");

    WorkspaceViewModel model;
    QList<QUrl> opened;
    // The replaced opener records each URL and reports success, so nothing is launched on the
    // machine running the test.
    model.urlOpener = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    model.openSelectedItemInDefaultEditor(); // nothing on show
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(model.selectedItemExists());

    // Each path adds two URLs in a fixed order, first from opening and then from revealing.
    for (const QString& path : {plain, program, desktop, folder}) {
        WorkspaceViewModelTestAccess::show(model, FileAnalysis::skeleton(path, "x", "script"), {});
        model.openSelectedItemInDefaultEditor();
        model.revealSelectedItemInFolder();
    }
    const QString resolvedPlain = WorkspaceSupport::resolvePath(plain, "/");
    // The plain file opens itself, while the program and the desktop entry open their folder
    // instead. Revealing gives the folder that holds the item, so the folder case ends with its
    // parent: section('/', 0, -2) drops the last component.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(resolvedPlain),
                                   QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(folder),
                                   QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(folder),
                                   QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(folder),
                                   QUrl::fromLocalFile(folder.section('/', 0, -2))}));
}
