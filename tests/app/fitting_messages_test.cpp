// Each message says what happened: an unreadable, empty or unsupported folder, a
// skipped file with its size, a binary file, an unreadable file with its cause,
// an unreadable folder as a folder, and an error that lasts until the next action.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/CodePane.h"
#include "ui/FileTreeView.h"
#include "ui/MainWindow.h"
#include "ui/OverviewPane.h"
#include "ui/Sidebar.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace corvalt::app;

namespace {

// Runs the model and its widgets against scripted engines and compares the exact wording that
// reaches the reader. Each test writes a small folder, puts an engine in place through
// ScopedEngine, loads the folder and waits with idle() before it checks what is said. Two tests
// replace the scanner's openFolder so that a chosen folder fails with a chosen errno. Widgets can
// lag behind the model, so several checks also pump events or wait for the shown text itself. The
// card helpers return the last text on show, or an empty string when there is none.
QString lastCardTitle(const QWidget* pane)
{
    const QStringList titles = shownTexts(pane, QStringLiteral("card-title"));
    return titles.isEmpty() ? QString() : titles.last();
}

QString lastCardSubtitle(const QWidget* pane)
{
    const QStringList texts = shownTexts(pane, QStringLiteral("card-subtitle"));
    return texts.isEmpty() ? QString() : texts.last();
}

// The summary is pasted into a JSON string without escaping, so it must hold no double quote or
// backslash. The symbol list is empty in each answer, which leaves the summary as the only thing a
// test varies.
QString noSymbolsEngine(const TempDir& dir, const QByteArray& summary = "ok")
{
    return writeAnsweringEngine(dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script",)"
                                     R"("summary":")"
                                         + summary
                                         + R"(","analysisSourceMode":"ast","symbols":[]})");
}

// A search can still be running when the selection has settled, so both must be over before texts
// are compared.
bool idle(const WorkspaceViewModel& model)
{
    return settled(model) && !model.isSearching();
}

} // namespace

TEST(FittingMessages, TheOverviewSaysWhatTheFolderOrFileIs)
{
    TempDir dir;
    // The folder is made directly, as writing a file into it would make it no longer empty.
    QDir().mkpath(dir.filePath("empty"));
    dir.write("locked/app.js", "function main() {}\n");
    dir.write("widgets/Button.svelte", "<button/>\n");
    dir.write("widgets/Card.svelte", "<div/>\n");
    dir.write("big/huge.js", "var a = 1;\n");
    // The sizes come from this answer alone: huge.js is only a few bytes long, so the "File Too
    // Large" card must follow from the engine's summary.
    const ScopedEngine engine(
        noSymbolsEngine(dir, "Analysis skipped: file is too large (3.1 MB, limit 2.0 MB)"));
    WorkspaceViewModel model;
    // Stands in for a folder without read permission, and works even for root, whom permission
    // bits would not stop. errno is set right before the null return because the expected text
    // "Permission denied" is the system's wording for EACCES.
    model.scanner.openFolder = [](const char* path) -> DIR* {
        if (QByteArray(path).endsWith("/locked")) {
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
    // Both widgets live through all the cases, so each load must also replace the texts left by
    // the folder before it.
    OverviewPane pane(model);
    Sidebar sidebar(model);

    struct Case {
        const char* folder;
        QString title;
        QString text;
    };
    const Case cases[] = {
        {"locked", "Folder Not Readable", "Cannot read folder locked: Permission denied."},
        {"empty", "Empty Folder", "empty holds no files."},
        {"widgets", "No Supported Files",
         "No supported files were found in this folder. It holds 2 files of unsupported types: "
         ".svelte."},
        {"big", "File Too Large", "Analysis skipped: file is too large (3.1 MB, limit 2.0 MB)"},
    };
    for (const Case& c : cases) {
        model.loadProject(dir.filePath(c.folder));
        ASSERT_TRUE(waitFor([&] { return idle(model); })) << c.folder;
        // The wait above covers the model only; this gives the cards and the sidebar time to take
        // over its state.
        pumpFor(30);
        EXPECT_EQ(lastCardTitle(&pane), c.title) << c.folder;
        EXPECT_EQ(lastCardSubtitle(&pane), c.text) << c.folder;
        EXPECT_FALSE(shownTexts(&pane, "card-title").contains("No Symbols")) << c.folder;
        // A folder with no file on show reads the same in the sidebar.
        if (model.scanResult().projectSummary.totalFiles == 0) {
            EXPECT_EQ(textOf(&sidebar, "placeholder-title"), c.title) << c.folder;
            EXPECT_EQ(textOf(&sidebar, "placeholder-text"), c.text) << c.folder;
        }
    }

    // A file that was analysed and has none still says "No Symbols".
    const ScopedEngine plain(noSymbolsEngine(dir));
    // The folder and file are those of the last case and only the engine's summary differs, now
    // "ok", so the change of title comes from the answer and not from the file.
    model.loadProject(dir.filePath("big"));
    ASSERT_TRUE(waitFor([&] { return idle(model); }));
    pumpFor(30);
    EXPECT_EQ(lastCardTitle(&pane), "No Symbols");
}

TEST(FittingMessages, AFolderOfUnsupportedFilesSaysWhyItIsEmpty)
{
    TempDir dir;
    dir.write("p/app.js", "function main() {}\n");
    dir.write("p/widgets/Button.svelte", "<button/>\n");
    dir.write("p/widgets/Card.svelte", "<div/>\n");
    dir.write("p/mixed/util.js", "function util() {}\n");
    dir.write("p/mixed/View.svelte", "<div/>\n");
    const ScopedEngine engine(noSymbolsEngine(dir));
    WorkspaceViewModel model;
    FileTreeView tree(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); }));

    // The subtitle is read without pumping events, so it must be right as soon as the selection is
    // set. Both files in the folder are .svelte, which gives 0 child items and a count of 2.
    model.setSelectedEntryID(model.rootPath() + "/widgets");
    EXPECT_EQ(model.detailSubtitle(),
              "0 direct child items (2 files of unsupported types: .svelte)");
    // The tree row says it too, as it has nothing to show when opened.
    pumpFor(30);
    QString widgetsNote;
    QString mixedNote;
    // Rows are found by name, so the check does not depend on their order. The note starts out
    // empty, so a missing "widgets" row fails the comparison below.
    for (int row = 0; row < tree.model()->rowCount(); ++row) {
        const QModelIndex index = tree.model()->index(row, 0);
        if (index.data(Qt::DisplayRole) == "widgets") {
            widgetsNote = index.data(FileTreeModel::NoteRole).toString();
        }
        if (index.data(Qt::DisplayRole) == "mixed") {
            mixedNote = index.data(FileTreeModel::NoteRole).toString();
        }
    }
    EXPECT_EQ(widgetsNote, "2 files of unsupported types: .svelte");
    // A folder that shows rows of its own needs no note; its summary still counts.
    EXPECT_TRUE(mixedNote.isEmpty()) << mixedNote.toStdString();
    // One file of each sort: util.js is the single child item and View.svelte the single
    // unsupported file, which also tests the singular wording of both parts.
    model.setSelectedEntryID(model.rootPath() + "/mixed");
    EXPECT_EQ(model.detailSubtitle(),
              "1 direct child item (1 file of an unsupported type: .svelte)");
}

TEST(FittingMessages, ABinaryFileShowsOnlyItsNotice)
{
    TempDir dir;
    dir.write("bin/app.js", "function main() {}\n");
    // The length of 8 is needed because the bytes contain NULs, at which a plain C string would
    // end. The literal is split after \x7f because E is a hex digit and would be read as part of
    // the escape. Repeated 64 times, it makes 512 bytes.
    dir.write("bin/blob.js", QByteArray("\x7f"
                                        "ELF\0\0\x01\x02",
                                        8)
                                 .repeated(64));
    // The engine found syntax damage in the bytes.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"recovered","analysisConfidence":"high",)"
             R"("analysisHasAstErrors":true,"analysisPartial":true,"symbols":[]})"));
    // The model is declared before the window that uses it, so it is destroyed after it.
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("bin")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); }));
    auto* pane = window->findChild<CodePane*>();
    ASSERT_NE(pane, nullptr);
    // A text file with the same damage keeps its warning.
    model.setSelectedEntryID(model.rootPath() + "/app.js");
    // idle() may still be true for the previous selection, so the file name is checked too, to
    // make sure the analysis is that of app.js.
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && model.selectedAnalysis().fileName == "app.js"; }));
    auto* overview = window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    ASSERT_NE(overview, nullptr);
    // The result of this wait is not asserted; after a timeout the separate checks below show
    // which of the values is wrong.
    waitFor([&] {
        return shown<QWidget>(pane, QStringLiteral("damage-warning")).size() == 1
               && lastCardTitle(overview) == "No Symbols";
    });
    EXPECT_EQ(shown<QWidget>(pane, QStringLiteral("damage-warning")).size(), 1);
    // A text file without symbols still says it has none.
    EXPECT_EQ(lastCardTitle(overview), "No Symbols");

    // The engine gives this file the same damage flags as app.js, so only the file's own bytes can
    // make the warning go away.
    model.setSelectedEntryID(model.rootPath() + "/blob.js");
    ASSERT_TRUE(
        waitFor([&] { return idle(model) && model.selectedAnalysis().fileName == "blob.js"; }));
    // The preview and the cards follow the analysis by a few events; on a busy
    // machine that takes longer than any fixed pause.
    const QString binaryNotice =
        QStringLiteral("blob.js is a binary file; it has no text to preview.");
    waitFor([&] {
        return model.selectedSnippet().displaySnippet == binaryNotice
               && shown<QWidget>(pane, QStringLiteral("damage-warning")).isEmpty()
               && lastCardTitle(overview) == "Binary File";
    });
    EXPECT_EQ(model.selectedSnippet().displaySnippet, binaryNotice);
    EXPECT_TRUE(shown<QWidget>(pane, QStringLiteral("damage-warning")).isEmpty());
    // The overview says the same, not that no declarations were found.
    EXPECT_EQ(lastCardTitle(overview), "Binary File");
    EXPECT_EQ(lastCardSubtitle(overview), "blob.js is a binary file; it has no text to preview.");
    QTest::qWait(50);
    const QString folder = QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts");
    // The folder must exist before the picture is saved, as QPixmap::save does not create
    // directories.
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/binary-file.png"));
}

TEST(FittingMessages, ABinaryFileWithTextBeforeItsFirstNulIsStillBinary)
{
    TempDir dir;
    dir.write("bin/app.js", "function main() {}\n");
    // The two lines of text are 19 and 14 bytes long, so the first NUL stands at offset 33. The
    // explicit length of 4 keeps the second part from being empty, since its first byte is the
    // NUL.
    dir.write("bin/blob.js", QByteArray("function main() {}\nclass Blob {}\n")
                                 + QByteArray("\0\x01\x02\xff", 4).repeated(64));
    // The engine read symbols from the text before the NUL, and says how.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"recovered","analysisNotices":[{"message":)"
             R"("Heuristic recovery supplemented AST-uncovered ranges only."}],)"
             R"("symbols":[{"kind":"function","name":"main","line":1}]})"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("bin")});
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); }));
    auto* pane = window->findChild<CodePane*>();
    auto* overview = window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(overview, nullptr);
    // Reads the pane anew on each call, so the wait below sees the notices change.
    const auto notices = [&] { return shownTexts(pane, QStringLiteral("notice")); };

    struct Case {
        const char* file;
        bool binary;
        QStringList notices;
    };
    // The binary file comes first, so the second case also shows that the notice appears once a
    // text file is selected. The engine's answer has the same symbols and notice for both.
    const Case cases[] = {
        {"blob.js", true, {}},
        // A text file with the same answer keeps its symbols and its notice.
        {"app.js", false, {"Heuristic recovery supplemented AST-uncovered ranges only."}},
    };
    for (const Case& c : cases) {
        model.setSelectedEntryID(model.rootPath() + '/' + c.file);
        // Comparing with c.binary works both ways: the "Binary File" card must be there for
        // blob.js and must be absent for app.js.
        const auto shownRight = [&] {
            return (lastCardTitle(overview) == "Binary File") == c.binary && notices() == c.notices;
        };
        waitFor([&] {
            // The snippet's path must match the analysis as well, or the pane could still be
            // showing the file selected before.
            return idle(model) && model.selectedAnalysis().fileName == c.file
                   && model.selectedSnippet().path == model.selectedAnalysis().path && shownRight();
        });
        EXPECT_EQ(lastCardTitle(overview) == "Binary File", c.binary) << c.file;
        EXPECT_EQ(notices(), c.notices) << c.file;
    }
}

namespace {

// An engine that cannot read files whose name starts with "locked": it says
// so with the given summary and notice.
QString refusingEngine(const TempDir& dir, const QByteArray& summary, const QByteArray& notices)
{
    // The script answers an index build, recognised by its third argument, with a count of one
    // file. For a file, the path is the second argument after --dump-file and the fourth
    // otherwise. Both texts are pasted between single quotes in the shell, so they must not
    // contain one. The summary lands inside a JSON string and the notices inside the array
    // brackets, so notices must be empty or complete JSON objects.
    return writeFakeEngine(
        dir, "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
             "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
             "case \"$(basename \"$p\")\" in locked*) s='"
                 + summary + "'; n='" + notices
                 + "';; *) s=ok; n='';; esac\n"
                   "printf '{\"path\":\"%s\",\"fileName\":\"%s\",\"language\":\"script\","
                   "\"summary\":\"%s\",\"analysisSourceMode\":\"heuristic\",\"symbols\":[],"
                   "\"analysisNotices\":[%s]}\\n' \"$p\" \"$(basename \"$p\")\" \"$s\" \"$n\"\n");
}

} // namespace

TEST(FittingMessages, AnUnreadableFileGivesItsCause)
{
    struct Case {
        const char* label;
        QByteArray summary;
        QByteArray notices;
        bool fifo; // else the file is deleted before it is shown
        QString cause;
    };
    // In the last two cases the file is deleted as in the first, yet "Permission denied" is
    // expected: a reason given by the engine wins over what the file itself would show. The j
    // delimiter is needed because the notice contains a closing parenthesis followed by a quote,
    // which would end a plain raw string.
    const Case cases[] = {
        {"deleted, the engine gives no reason", "Unable to read file", "", false,
         "No such file or directory"},
        {"a FIFO, the engine gives no reason", "Unable to read file", "", true,
         "not a regular file"},
        {"the engine's reason in its summary", "Unable to read file: Permission denied", "", false,
         "Permission denied"},
        {"the engine's reason in a notice", "Unable to read file",
         R"j({"severity":"warning","message":"Unable to read file (Permission denied)"})j", false,
         "Permission denied"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("p/app.js", "function main() {}\n");
        const QString locked = dir.write("p/locked.js", "function hidden() {}\n");
        const ScopedEngine engine(refusingEngine(dir, c.summary, c.notices));
        WorkspaceViewModel model;
        model.loadProject(dir.filePath("p"));
        ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); })) << c.label;
        // The file goes only after the scan and the index are done, so it is still listed and can
        // be selected. It must go in the FIFO case too, as mkfifo fails on a path that exists.
        QFile::remove(locked);
        if (c.fifo) {
            // Opening a FIFO for reading blocks until a writer comes, and none does here, so the
            // cause has to be found without such an open.
            ASSERT_EQ(::mkfifo(QFile::encodeName(locked).constData(), 0644), 0) << c.label;
        }
        model.setSelectedEntryID(model.rootPath() + "/locked.js");
        ASSERT_TRUE(waitFor([&] {
            return idle(model)
                   && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Failed;
        })) << c.label;
        // The cause follows a colon whichever way the engine put it: the notice's "Unable to read
        // file (Permission denied)" also ends up as "Unable to read file: Permission denied".
        EXPECT_EQ(model.selectedAnalysis().summary,
                  "Analysis failed: Unable to read file: " + c.cause)
            << c.label;
        EXPECT_EQ(model.errorMessage(), "Cannot read file locked.js: " + c.cause + ".") << c.label;
    }
}

TEST(FittingMessages, AnUnreadableFolderIsAFolderInTheCodePane)
{
    TempDir dir;
    dir.write("shop/app.js", "function main() {}\n");
    dir.write("shop/locked/keys.js", "function key() {}\n");
    const ScopedEngine engine(noSymbolsEngine(dir));
    WorkspaceViewModel model;
    // Only the subfolder is refused. The project's own folder opens normally, so the scan
    // completes and "locked" can be selected inside it.
    model.scanner.openFolder = [](const char* path) -> DIR* {
        if (QByteArray(path).endsWith("/locked")) {
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
    CodePane pane(model);
    model.loadProject(dir.filePath("shop"));
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); }));
    model.setSelectedEntryID(model.rootPath() + "/locked");
    // Read straight after the selection, with no events pumped, so the pane must have updated
    // within that call.
    EXPECT_EQ(textOf(&pane, QStringLiteral("code-subtitle")), "folder: locked");
    EXPECT_EQ(textOf(&pane, QStringLiteral("code-failure-text")),
              "Cannot read folder locked: Permission denied.");
}

TEST(FittingMessages, TheErrorBannerLastsUntilTheNextAction)
{
    TempDir dir;
    dir.write("shop/app.js", "function main() {}\n");
    const ScopedEngine engine(noSymbolsEngine(dir));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), dir.filePath("shop")});
    // isVisible() is true only when all parents are visible too, so the banner checks need the
    // window on show.
    window->show();
    ASSERT_TRUE(waitFor([&] { return idle(model) && model.indexReady(); }));
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    ASSERT_NE(banner, nullptr);

    // A new search.
    WorkspaceViewModelTestAccess::setError(model, "Search unavailable: the engine failed.");
    ASSERT_TRUE(banner->isVisible());
    model.setSearchQuery("main");
    // The error must be gone when setSearchQuery returns, not only once the search has answered.
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_FALSE(banner->isVisible());
    // Lets the search finish, so that it is no longer running when the next error is set.
    ASSERT_TRUE(waitFor([&] { return idle(model); }));

    // A find in the excerpt.
    WorkspaceViewModelTestAccess::setError(model, "Failed to analyze app.js.");
    ASSERT_TRUE(banner->isVisible());
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("snippet-find-field"));
    ASSERT_NE(field, nullptr);
    field->setText("main");
    // keyClick delivers the key before it returns, so the find has been asked for by the time the
    // banner is checked.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_FALSE(banner->isVisible());

    // Looking at it again is no new action: it stays.
    WorkspaceViewModelTestAccess::setError(model, "Failed to analyze app.js.");
    // update() only schedules a repaint; the pause after it lets the repaint happen before the
    // banner is checked.
    window->findChild<CodePane*>()->update();
    pumpFor(30);
    EXPECT_TRUE(banner->isVisible());
}
