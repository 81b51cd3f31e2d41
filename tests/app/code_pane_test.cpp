// The code pane and its excerpt view: header, badges, buttons, damage warnings,
// notices, and when the excerpt renders again.

#include "WindowTestSupport.h"

#include "support/CaseNames.h"
#include "ui/CodePane.h"
#include "ui/CodeSnippetView.h"
#include "ui/WorkspaceViewModel.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// A label that cannot be found gives the text "<missing>", so a renamed or removed label fails the
// comparison with readable output and not with a null pointer. The text is read whether or not the
// label is visible, which is why tests that care about visibility also call shown().
QString labelText(const QWidget& pane, const char* name)
{
    const auto* label = pane.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

// isVisibleTo() asks whether the widget would be visible if the pane were, so a test can use this
// without putting the pane on screen. A widget that does not exist counts as not shown.
bool shown(const QWidget& pane, const char* name)
{
    const auto* widget = pane.findChild<QWidget*>(QString::fromLatin1(name));
    return widget != nullptr && widget->isVisibleTo(&pane);
}

// True only when both buttons are enabled. The lookups are dereferenced directly, so the pane must
// contain both.
bool buttonsEnabled(const QWidget& pane)
{
    return pane.findChild<QToolButton*>(QStringLiteral("open-in-editor"))->isEnabled()
           && pane.findChild<QToolButton*>(QStringLiteral("show-in-folder"))->isEnabled();
}

// Builds the engine's answer by joining text. The notices go in as raw JSON, so the caller must
// pass a complete array. The marks @PATH@ and @NAME@ have to be replaced before the answer is
// decoded, since OpenedProject waits for the name app.js, which does not stand here.
QByteArray analysisJson(bool astErrors, bool partial, const QByteArray& notices = "[]")
{
    return R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
           R"("analysisSourceMode":"recovered","analysisConfidence":"medium",)"
           R"("analysisHasAstErrors":)"
           + QByteArray(astErrors ? "true" : "false") + R"(,"analysisPartial":)"
           + (partial ? "true" : "false") + R"(,"analysisNotices":)" + notices
           + R"j(,"symbols":[{"kind":"function","name":"main","line":2,"snippet":"function main() {}","detail":"main()"}]})j";
}

// Opens a one-file project with the engine answering `analysis`, and waits for it.
struct OpenedProject {
    // Declared first, so the folder exists before the members that use its files and is destroyed
    // after them.
    TempDir dir;
    QString root;
    WorkspaceViewModel model;

    // The source file and the fake engine have to be in place before loadProject(), because
    // loading starts the index and the analysis that the engine answers.
    explicit OpenedProject(const QByteArray& analysis)
    {
        root = dir.filePath("project");
        dir.write("project/app.js", "// app\nfunction main() {}\n");
        engine = std::make_unique<ScopedEngine>(writeAnsweringEngine(dir, analysis));
        model.loadProject(root);
        // Being idle is not enough, as that can also hold before an analysis has begun; the file
        // name proves that the answer reached the model. The result of the wait is not passed on,
        // so a test that depends on it asserts the name itself.
        waitFor([this] {
            return model.indexReady() && !model.isAnalyzingFile()
                   && model.selectedAnalysis().fileName == "app.js";
        });
    }

    // Held by pointer because it is made in the constructor body, from the script written there
    // for the given analysis.
    std::unique_ptr<ScopedEngine> engine;
};

} // namespace

TEST(CodePane, StartsWithThePromptAndNothingToOpen)
{
    WorkspaceViewModel model;
    CodePane pane(model);
    EXPECT_EQ(pane.objectName(), "code-pane");
    EXPECT_EQ(labelText(pane, "code-title"), "Source");
    for (const char* hidden :
         {"code-subtitle", "line-badge", "truncated-badge", "damage-warning", "code-notices"}) {
        EXPECT_FALSE(shown(pane, hidden)) << hidden;
    }
    // Each button is checked alone here, because buttonsEnabled() would already be false with just
    // one of them disabled.
    EXPECT_FALSE(pane.findChild<QToolButton*>(QStringLiteral("open-in-editor"))->isEnabled());
    EXPECT_FALSE(pane.findChild<QToolButton*>(QStringLiteral("show-in-folder"))->isEnabled());
    EXPECT_EQ(pane.findChild<QToolButton*>(QStringLiteral("open-in-editor"))->toolTip(),
              "Open in Default Editor");
    EXPECT_EQ(pane.findChild<QToolButton*>(QStringLiteral("show-in-folder"))->toolTip(),
              "Show in Folder");
    // Compared with the model's own snippet and not with a literal, so the wording of the prompt
    // can change without touching this test.
    EXPECT_EQ(pane.snippetView()->toPlainText(), model.selectedSnippet().displaySnippet);
}

TEST(CodePane, ShowsTheFileThenTheInspectedSymbol)
{
    OpenedProject project(analysisJson(false, false));
    CodePane pane(project.model);
    // Stops the test if the fixture's wait ran out, since the checks below would then describe an
    // empty pane.
    ASSERT_EQ(project.model.selectedAnalysis().fileName, "app.js");
    EXPECT_EQ(labelText(pane, "code-title"), "app.js");
    EXPECT_EQ(labelText(pane, "language-badge"), "script");
    EXPECT_TRUE(buttonsEnabled(pane));
    EXPECT_FALSE(shown(pane, "damage-warning"));
    EXPECT_TRUE(pane.snippetView()->toPlainText().startsWith("// app"));

    // The buttons hand the file, and then its folder, to the desktop.
    QList<QUrl> opened;
    // Replaces the call to the desktop with a recorder, so no application starts. Returning true
    // reports success, which keeps an error message out of the model.
    project.model.urlOpener = [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    };
    pane.findChild<QToolButton*>(QStringLiteral("open-in-editor"))->click();
    pane.findChild<QToolButton*>(QStringLiteral("show-in-folder"))->click();
    // The expected addresses are built from the canonical path, because a temporary folder may be
    // reached through a symbolic link and its plain path would then differ from the one handed
    // over.
    const QString file = QFileInfo(project.root + "/app.js").canonicalFilePath();
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(file),
                                   QUrl::fromLocalFile(QFileInfo(file).path())}));

    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.at(0));
    EXPECT_EQ(labelText(pane, "code-subtitle"), "function: main");
    EXPECT_TRUE(shown(pane, "code-subtitle"));
    EXPECT_EQ(labelText(pane, "line-badge"), "L2");
    EXPECT_TRUE(shown(pane, "line-badge"));
    EXPECT_EQ(labelText(pane, "code-detail"), "main()");
    EXPECT_EQ(pane.snippetView()->toPlainText(), "function main() {}");

    // The file gone: nothing to hand to the desktop.
    QFile::remove(project.root + "/app.js");
    // Deleting the file does not go through the model. This call changes the model so that the
    // pane updates its buttons; the kind chosen has no bearing on the result.
    project.model.setSearchKinds("function");
    EXPECT_FALSE(buttonsEnabled(pane));
}

// One row of the damage test. The two flags go into the engine's answer, and warned is true when
// either of them is set.
struct DamageCase {
    const char* label;
    bool astErrors;
    bool partial;
    bool warned;
};

// GoogleTest finds this by the namespace of its argument, so it must stay beside DamageCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.label;
}

class CodePaneDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CodePaneDamage, WarnsOfADamagedOrPartialAnalysis)
{
    const DamageCase& c = GetParam();
    // Notices are sent only with a partial analysis, so the syntax error case shows that the
    // warning does not depend on having any.
    OpenedProject project(analysisJson(
        c.astErrors, c.partial,
        c.partial
            ? R"([{"severity":"warning","message":"Unclosed <b>block</b>"},{"severity":"warning","message":"Second"}])"
            : "[]"));
    CodePane pane(project.model);
    EXPECT_EQ(shown(pane, "damage-warning"), c.warned);
    // The text is expected in the clean case too, where the label is filled but hidden. Its last
    // two parts come from the mode "recovered" and the confidence "medium" in the JSON.
    EXPECT_EQ(labelText(pane, "damage-warning"),
              "Syntax damage detected · recovered · medium confidence");
    QStringList notices;
    for (const QLabel* label : pane.findChildren<QLabel*>(QStringLiteral("notice"))) {
        notices.append(label->text());
        // Messages are data: markup in them is shown as written.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(notices,
              c.partial ? QStringList({"Unclosed <b>block</b>", "Second"}) : QStringList());
}

// NamedBy takes the test names from the labels, so these must be unique and hold only characters
// that GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(AnalysisDamage, CodePaneDamage,
                         ::testing::Values(DamageCase{"syntaxErrors", true, false, true},
                                           DamageCase{"partialAnalysis", false, true, true},
                                           DamageCase{"cleanAnalysis", false, false, false}),
                         NamedBy<&DamageCase::label>());

// The scroll position serves as the probe: rendering again sends the view back to the top, so a
// position that stays put means that the call changed nothing.
TEST(CodePane, ExcerptRendersAgainOnlyWhenTextOrLanguageChange)
{
    CodeSnippetView view;
    view.resize(400, 200);
    // The view is shown so that it is laid out and its scroll bar gets a range.
    view.show();
    QString text;
    for (int line = 0; line < 200; ++line) {
        text += QStringLiteral("let value%1 = %1;\n").arg(line);
    }
    view.setExcerpt(text, QStringLiteral("script"));
    QScrollBar* scroll = view.verticalScrollBar();
    // With no range every position would be 0, and the comparisons below would prove nothing.
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum() / 2);
    const int middle = scroll->value();
    view.setExcerpt(text, QStringLiteral("script"));
    EXPECT_EQ(scroll->value(), middle);
    view.setExcerpt(text, QStringLiteral("swift"));
    EXPECT_EQ(scroll->value(), 0);
    // Scrolled away from the top again, or the next check would find the 0 left by the language
    // change. The language then stays "swift", so the added letter is the sole difference.
    scroll->setValue(middle);
    view.setExcerpt(text + QStringLiteral("x"), QStringLiteral("swift"));
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_TRUE(view.isReadOnly());
}

TEST(CodePane, FindBarFromTheContextMenuSelectsMatchesInTurn)
{
    WorkspaceViewModel model;
    CodePane pane(model);
    // The pane is really shown here because isVisible(), unlike shown(), is false while a parent
    // is hidden.
    pane.show();
    CodeSnippetView* view = pane.snippetView();
    view->setExcerpt(QStringLiteral("alpha beta\nbeta gamma\n"), QStringLiteral("script"));
    auto* field = pane.findChild<QLineEdit*>(QStringLiteral("snippet-find-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible());
    // Emits the signal directly in place of opening the context menu; returnPressed below is
    // emitted for the same reason, so neither needs real mouse or keyboard input.
    emit view->findRequested();
    EXPECT_TRUE(field->isVisible());
    field->setText(QStringLiteral("beta"));
    QList<int> found;
    for (int round = 0; round < 3; ++round) {
        emit field->returnPressed();
        EXPECT_EQ(view->textCursor().selectedText(), "beta");
        found.append(view->textCursor().selectionStart());
    }
    // The third search wraps around to the first match.
    EXPECT_EQ(found, QList<int>({6, 11, 6}));
    EXPECT_TRUE(view->isReadOnly());
}

TEST(CodePane, ExcerptColoursEveryLineOfABlockComment)
{
    CodeSnippetView view;
    view.setExcerpt(QStringLiteral("int a;\n/* one\ntwo\nthree */ int b;"), QStringLiteral("cpp"));
    // Highlighter colours live in the block's layout and not in the document's own formats, so
    // they are read from there. A range covers its start but not its end. A position that no range
    // covers gives an invalid colour, which fails the comparison.
    auto colorAt = [&view](int blockNumber, int position) {
        const QTextBlock block = view.document()->findBlockByNumber(blockNumber);
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (position >= range.start && position < range.start + range.length) {
                return range.format.foreground().color();
            }
        }
        return QColor();
    };
    // Block 2 is "two", which neither opens nor closes the comment, so its colour depends on state
    // carried over from the line before.
    EXPECT_EQ(colorAt(2, 0), SyntaxHighlighter::commentColor());
    EXPECT_EQ(colorAt(3, 0), SyntaxHighlighter::commentColor());
    EXPECT_EQ(colorAt(3, 9), SyntaxHighlighter::baseColor());
    EXPECT_EQ(colorAt(0, 0), SyntaxHighlighter::baseColor());
}

namespace {

// An engine that answers as the real one does for a file it cannot read.
QString writeReadingEngine(const TempDir& dir)
{
    return writeFakeEngine(
        dir, "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
             "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
             "if [ -r \"$p\" ]; then s=ok; else s='Unable to read file'; fi\n"
             "printf '{\"path\":\"%s\",\"fileName\":\"%s\",\"language\":\"script\","
             "\"summary\":\"%s\",\"analysisSourceMode\":\"heuristic\",\"symbols\":[]}\\n' "
             "\"$p\" \"$(basename \"$p\")\" \"$s\"\n");
}

// Members are built in this order: the root and the engine script need the folder, the engine is
// set before the model exists, and the pane refers to the model.
struct GoneFileProject {
    TempDir dir;
    QString root = dir.filePath("p");
    ScopedEngine engine{writeReadingEngine(dir)};
    WorkspaceViewModel model;
    CodePane pane{model};
    QString gone;

    GoneFileProject()
    {
        dir.write("p/a.js", "// a\n");
        dir.write("p/zz_gone.js", "// soon gone\n");
        model.loadProject(root);
        waitFor([this] { return model.indexReady() && settled(model); });
        // Built from the model's root path, so that it is spelled as the model spells its entries
        // and can be compared with them.
        gone = model.rootPath() + "/zz_gone.js";
        model.setSelectedEntryID(gone);
        // Waits for a finished analysis so that the file has been read successfully once; deleting
        // it sooner would race with the engine.
        waitFor([this] {
            return settled(model)
                   && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
        });
        QFile::remove(gone);
    }

    // Requires the model to be at rest, so a failure is not taken from a moment in between. The
    // summary tells one cause of failure from another.
    bool failedOn(const QString& summary) const
    {
        return settled(model) && model.selectedAnalysis().summary == summary
               && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Failed;
    }

    // What the code pane shows: the failure in its own line, no excerpt box.
    void expectFailureShown(const QString& summary) const
    {
        EXPECT_TRUE(shown(pane, "code-failure"));
        EXPECT_EQ(labelText(pane, "code-failure-text"), summary);
        EXPECT_FALSE(shown(pane, "excerpt-box"));
        EXPECT_FALSE(model.statusMessage().startsWith("Analyzed"));
    }
};

bool treeHas(const WorkspaceViewModel& model, const QString& path)
{
    for (const FileTreeEntry& entry : model.entries()) {
        if (entry.path == path) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(CodePane, AFileDeletedAfterOpeningShowsAsAFailureNotAsCode)
{
    GoneFileProject project;
    // Shown again from the tree, which still lists it: the engine cannot read it.
    project.model.setSelectedEntryID(project.model.rootPath() + "/a.js");
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "a.js";
    }));
    project.model.setSelectedEntryID(project.gone);
    // Both lines give the cause.
    const QString failure = "Analysis failed: Unable to read file: No such file or directory";
    ASSERT_TRUE(waitFor([&] { return project.failedOn(failure); }));
    EXPECT_EQ(project.model.statusMessage(),
              "Cannot read file zz_gone.js: No such file or directory.");
    EXPECT_EQ(project.model.errorMessage(),
              "Cannot read file zz_gone.js: No such file or directory.");
    project.expectFailureShown(failure);

    // A file that is fine shows its excerpt and no failure.
    project.model.setSelectedEntryID(project.model.rootPath() + "/a.js");
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model)
               && project.model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
    }));
    EXPECT_FALSE(shown(project.pane, "code-failure"));
    EXPECT_TRUE(shown(project.pane, "excerpt-box"));
    EXPECT_TRUE(project.pane.snippetView()->toPlainText().startsWith("// a"));
}

TEST(CodePane, RefreshOnAFileThatIsGoneReadsTheFolderAgain)
{
    GoneFileProject project;
    // Makes sure the tree still lists the deleted file, as its absence after the refresh would
    // otherwise prove nothing.
    ASSERT_TRUE(treeHas(project.model, project.gone));
    project.model.refreshCurrentFile();
    const QString missing = "Cannot show zz_gone.js: the file does not exist.";
    ASSERT_TRUE(waitFor([&] { return project.failedOn(missing); }));
    EXPECT_FALSE(treeHas(project.model, project.gone));
    // The neighbour must still be there, which tells a folder read again from a tree that was
    // merely emptied.
    EXPECT_TRUE(treeHas(project.model, project.model.rootPath() + "/a.js"));
    EXPECT_EQ(project.model.errorMessage(), missing);
    project.expectFailureShown(missing);
}

TEST(CodePane, TheFileButtonsSayWhenTheDesktopOpensNothing)
{
    struct Case {
        const char* label;
        const char* button;
        const char* error;
    };
    const Case cases[] = {
        {"editor", "open-in-editor",
         "Cannot open app.js: the desktop found no application for it."},
        {"folder", "show-in-folder",
         "Cannot show the folder of app.js: the desktop found no application for it."},
    };
    OpenedProject project(analysisJson(false, false));
    CodePane pane(project.model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The opener captures this by reference, so changing it below changes the desktop's reply
        // without installing another opener.
        bool answer = true;
        project.model.urlOpener = [&answer](const QUrl&) { return answer; };
        // Clears the error left by the case before, so that the empty message after the first
        // click belongs to this case.
        project.model.dismissError();
        pane.findChild<QToolButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_TRUE(project.model.errorMessage().isEmpty());
        answer = false;
        pane.findChild<QToolButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(project.model.errorMessage(), QString::fromLatin1(c.error));
    }
}
