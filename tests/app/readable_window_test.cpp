// What a user reads in the window: the error banner and the failure texts, the
// state the overview names before, during and after an analysis, text cut with
// an ellipsis, long relation lists, the icons, the title and the panel shadows.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "bridge/NativeBridgeError.h"
#include "services/WorkspaceSupport.h"
#include "support/CaseNames.h"
#include "support/HangGuard.h"
#include "ui/BuiltinIcons.h"
#include "ui/Cards.h"
#include "ui/CodeSnippetView.h"
#include "ui/CodePane.h"
#include "ui/DetailPane.h"
#include "ui/FileTreeView.h"
#include "ui/LazyRowStack.h"
#include "ui/MainWindow.h"
#include "ui/OverviewPane.h"
#include "ui/Panel.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// The smallest answer with something to see: one function, main, whose name the overview test
// later expects as the one row title. The symbols array has to be there, because the adapter
// refuses an answer without it.
const QByteArray kOneSymbol =
    R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
    R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"main","line":1}]})";

// Takes the last card title shown, since the pane can show others above it. With no card at all it
// returns an empty text, so a test fails on the comparison and not on last() of an empty list.
QString overviewSection(const OverviewPane& pane)
{
    const QStringList titles = shownTexts(&pane, "card-title");
    return titles.isEmpty() ? QString() : titles.last();
}

// The share of a pixmap's pixels that differ clearly from a colour.
double visibleShare(const QPixmap& pixmap, const QColor& against)
{
    // The straight, not premultiplied, format keeps the colours of half-transparent edge pixels
    // comparable with the opaque colour.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            // Pixels less than half opaque do not count as visible, though they still count in the
            // total below.
            if (pixel.alpha() < 128) {
                continue;
            }
            // The sum of the three channel differences, from 0 to 765. Against black, a grey of 40
            // gives exactly 120 and does not count; a grey of 41 gives 123 and does.
            const int distance = qAbs(pixel.red() - against.red())
                                 + qAbs(pixel.green() - against.green())
                                 + qAbs(pixel.blue() - against.blue());
            visible += distance > 120 ? 1 : 0;
        }
    }
    // The share is of the whole picture, transparent parts included. For a 16 by 16 icon, 39
    // visible pixels of 256 give 0.152. An empty pixmap gives 0/0, which is not a number and fails
    // a greater-than check.
    return double(visible) / (image.width() * image.height());
}

} // namespace

TEST(ReadableWindow, TheBannerIsAsWideAsItsTextAndCanBeClosed)
{
    TempDir dir;
    const ScopedEngine engine(writeAnsweringEngine(dir, kOneSymbol));
    WorkspaceViewModel model;
    // The window works on the model by reference, so the model is declared first and outlives it.
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    window->show();
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    const QWidget* area = window->centralWidget();

    // One line, never a narrow column; a long text wraps at two thirds.
    for (const QString& message : {QString("Failed to analyze index.js."),
                                   QString("Project relationships unavailable: ")
                                       + QString("very long reason ").repeated(20)}) {
        // Sets the error directly, so no engine has to fail first. The events that follow let the
        // banner take its new text and size before it is measured.
        WorkspaceViewModelTestAccess::setError(model, message);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bannerFitsItsText(*banner, *area)) << message.toStdString();
        // The banner lies in the lower half of the central area, whatever the length of its text.
        EXPECT_GT(banner->geometry().top(), area->height() / 2);
        // Lets the user select the message with the mouse and copy it.
        EXPECT_TRUE(banner->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    auto* close = banner->findChild<QToolButton*>(QStringLiteral("error-banner-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    // Closing goes through the model: the message is cleared there, and the banner hides as a
    // result. Hiding the widget alone would leave the old error in the model.
    close->click();
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_FALSE(banner->isVisible());
}

TEST(ReadableWindow, TheBannerLooksLikeAnErrorNotLikeANotice)
{
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    window->show();
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    WorkspaceViewModelTestAccess::setError(model, "Failed to analyze index.js.");
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isVisible());

    // Its fill, sampled below the text, is red rather than the grey of a notice.
    const QImage picture = banner->grab().toImage();
    // Four rows above the lower edge is padding, so no letter is hit by the sample.
    const QColor fill = picture.pixelColor(picture.width() / 2, picture.height() - 4);
    // A grey has equal channels and fails at once. The margin is strict: red 240 over green 200 is
    // not enough, red 241 is.
    EXPECT_GT(fill.red(), fill.green() + 40) << fill.name().toStdString();
    EXPECT_GT(fill.red(), fill.blue() + 40) << fill.name().toStdString();

    // An error mark stands before the text, inside the banner.
    auto* icon = banner->findChild<QLabel*>(QStringLiteral("error-banner-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    // The label could be visible with no picture set, so the pixmap is checked as well.
    EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(banner->rect().contains(icon->geometry()));
}

TEST(ReadableWindow, TheBannerFitsItsTextBeforeTheWindowsFirstResizeAndAfterAResize)
{
    const QString oneLine = QStringLiteral(
        "Project relationships unavailable: Analysis engine is missing. Run scripts/build.sh and"
        " keep corvalt-engine beside the app.");
    // Adds 12 sentences of 21 characters, 252 in all, so the text needs several lines.
    const QString wrapping = oneLine + QString(" And a longer reason.").repeated(12);
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    auto* banner = window->findChild<QLabel*>(QStringLiteral("error-banner"));
    const QWidget* area = window->centralWidget();

    // The error comes before the window has been shown or laid out.
    WorkspaceViewModelTestAccess::setError(model, oneLine);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bannerFitsItsText(*banner, *area));

    // Shown again after the window changed its size while the banner was away.
    for (const QSize size : {QSize(1600, 900), QSize(1080, 560), QSize(1240, 680)}) {
        // Hidden first, then resized: the banner must not reuse the size it had when it was last
        // seen.
        model.dismissError();
        window->resize(size);
        QCoreApplication::processEvents();
        // The second message replaces the first without a dismissal between them, so the banner
        // also has to grow while it is visible.
        for (const QString& message : {oneLine, wrapping}) {
            WorkspaceViewModelTestAccess::setError(model, message);
            QCoreApplication::processEvents();
            EXPECT_TRUE(bannerFitsItsText(*banner, *area))
                << size.width() << "x" << size.height() << " " << message.size();
        }
    }
    // Resized while it shows: it follows the window.
    window->resize(1600, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bannerFitsItsText(*banner, *area));
}

TEST(ReadableWindow, AFailedAnalysisSaysWhyAndEndsTheStatus)
{
    TempDir dir;
    dir.write("p/index.js", "x\n");
    // Points at a file that does not exist, so starting the engine fails.
    const ScopedEngine engine(dir.filePath("no-such-engine"));
    WorkspaceViewModel model;
    // Made before the project loads, so that it follows the changes of the model rather than
    // reading a finished state.
    OverviewPane overview(model);
    model.loadProject(dir.filePath("p"));
    // The error message and the failed status are waited for separately, as nothing here promises
    // that they arrive together.
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.errorMessage().isEmpty(); }));
    ASSERT_TRUE(waitFor(
        [&] { return model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Failed; }));
    // The expected text comes from the same factory the app uses, so rewording the error does not
    // break the test.
    const QString message =
        NativeBridgeError::helperMissingAt(dir.filePath("no-such-engine"), false).message();
    // The reason goes into the summary, while the status line only names the file. The overview
    // then has to repeat the summary in full.
    EXPECT_EQ(model.selectedAnalysis().summary, "Analysis failed: " + message);
    EXPECT_EQ(model.statusMessage(), "Failed to analyze index.js.");
    EXPECT_EQ(overviewSection(overview), "Analysis Failed");
    EXPECT_EQ(shownTexts(&overview, "card-subtitle").last(), "Analysis failed: " + message);
}

TEST(ReadableWindow, TheOverviewSaysWhatIsKnownAndKeepsItWhileAnalysingAgain)
{
    TempDir dir;
    dir.write("p/index.js", "function main() {}\n");
    // Files take a while; the index build longer.
    const ScopedEngine engine(writeAnsweringEngine(
        dir, kOneSymbol, "if [ \"$3\" = --build-index ]; then sleep 1.5; else sleep 0.6; fi"));
    WorkspaceViewModel model;
    OverviewPane overview(model);
    CodePane code(model);
    EXPECT_EQ(overviewSection(overview), "No folder open");

    model.loadProject(dir.filePath("p"));
    // Catches the first analysis while it runs, when there is no earlier result to show.
    ASSERT_TRUE(waitFor([&] { return model.isAnalyzingFile(); }));
    EXPECT_EQ(overviewSection(overview), "Analyzing\u2026");
    // The preview shows already.
    EXPECT_TRUE(code.snippetView()->toPlainText().startsWith("function main"));

    ASSERT_TRUE(waitFor(
        [&] { return model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished; }));
    EXPECT_EQ(shownTexts(&overview, "row-title"), QStringList{"main"});
    // The index build ends and the file is analysed again: what is shown stays
    // until the new answer replaces it.
    int blankMoments = 0;
    // Connected after the first result, so the empty start is not counted. It looks at each change
    // signal and so catches a short blank that the waits, which look only now and then, could
    // miss.
    QObject::connect(&model, &WorkspaceViewModel::changed,
                     [&] { blankMoments += model.selectedAnalysis().symbols.isEmpty() ? 1 : 0; });
    // An index that is ready together with a running analysis can only be the second pass.
    ASSERT_TRUE(waitFor([&] { return model.indexReady() && model.isAnalyzingFile(); }));
    EXPECT_EQ(shownTexts(&overview, "row-title"), QStringList{"main"});
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(blankMoments, 0);
    EXPECT_EQ(shownTexts(&overview, "row-title"), QStringList{"main"});
}

TEST(ReadableWindow, CutTextEndsInAnEllipsisAndShowsWholeInItsTooltip)
{
    const QString subtitle =
        QStringLiteral("method \u2022 line 42 \u2022 (request, response, next) \u2022 1 call");
    // The card is made without a parent, so the test owns it and deletes it at the end.
    auto* card = ContentView::sectionCard(
        "Members", {ContentView::selectionRow("handleIncomingRequestWithLongName", subtitle,
                                              "Inspect", nullptr)});
    // 240 pixels are too few for either text, while the height is what the card asks for, so
    // cutting happens in width alone.
    card->resize(240, card->sizeHint().height());
    card->show();
    QCoreApplication::processEvents();
    for (const char* name : {"row-title", "row-subtitle"}) {
        auto* label = card->findChild<ElidedLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->isElided()) << name;
        EXPECT_EQ(label->toolTip(), label->text()) << name;
        // What is drawn ends in the ellipsis and fits.
        const QString drawn =
            label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->width());
        EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << name;
    }
    // Cutting is a matter of drawing and must not change the stored text, which the tooltip needs.
    EXPECT_EQ(card->findChild<QLabel*>("row-subtitle")->text(), subtitle);
    delete card;
}

TEST(ReadableWindow, FiveThousandCallersShowAndGoWithoutHoldingTheWindow)
{
    WorkspaceViewModel model;
    QScrollArea scroller;
    // The scroll area takes ownership of the pane. It is declared after the model, so pane and
    // scroll area are gone before the model is.
    auto* pane = new DetailPane(model);
    scroller.setWidgetResizable(true);
    scroller.setWidget(pane);
    scroller.resize(420, 600);
    scroller.show();
    FileAnalysis analysis = FileAnalysis::skeleton("/p/hub.js", "hub.js", "script");
    SymbolItem hub = symbolNamed("function", "hub", 1);
    for (int i = 0; i < 5000; ++i) {
        SymbolRelationItem caller;
        caller.kind = "function";
        caller.name = QString("caller%1").arg(i);
        // Lines run from 10 to 5009, and the names differ too, so no two callers are the same.
        caller.line = i + 10;
        hub.calledBy.append(caller);
    }
    analysis.symbols = {hub};
    WorkspaceViewModelTestAccess::show(model, analysis, {treeEntry("/p/hub.js", 0, false)});
    model.resetToFileContext();

    QElapsedTimer clock;
    clock.start();
    // The symbol is handed over with its callers already filled in, so the time measured is that
    // of building the card.
    model.inspectSymbol(hub);
    QCoreApplication::processEvents();
    // restart returns the time so far and starts again from zero, so the second figure also covers
    // the checks and the 50 ms pause before the reset.
    const qint64 showing = clock.restart();
    QWidget* calledBy = cardTitled(pane, "Called By");
    ASSERT_NE(calledBy, nullptr);
    auto* stack = calledBy->findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    // The stack knows of 5000 rows although few widgets exist; the count below is what shows that
    // rows are built on demand.
    EXPECT_EQ(stack->rowCount(), 5000);
    // Gives rows that are built late the time to appear, so the count is not taken too early.
    pumpFor(50);
    EXPECT_LT(pane->findChildren<QWidget*>("selection-row").size(), 200);
    EXPECT_EQ(shownTexts(calledBy, "row-title").first(), "caller0");

    model.resetToFileContext();
    QCoreApplication::processEvents();
    const qint64 leaving = clock.elapsed();
    EXPECT_EQ(cardTitled(pane, "Called By"), nullptr);
    // The rows built are counted above; time only stops a runaway.
    EXPECT_LT(showing, kHangGuardMs);
    EXPECT_LT(leaving, kHangGuardMs);
}

// The label becomes part of the test's name; fileType is what the icon lookup receives.
struct IconCase {
    const char* label;
    QString fileType;
};

// GoogleTest finds this by argument lookup and prints the label for a failing case; without it the
// parameter would appear as raw bytes.
void PrintTo(const IconCase& c, std::ostream* out)
{
    *out << c.label;
}

class BuiltinFileIcons : public ::testing::TestWithParam<IconCase> {};

TEST_P(BuiltinFileIcons, EachFamilyHasItsOwnIconVisibleOnTheSelection)
{
    const QColor selection = QApplication::palette().color(QPalette::Highlight);
    const QIcon icon = BuiltinIcons::file(GetParam().fileType);
    // A type the lookup does not know gives the fallback icon. A family that lost its own icon
    // would look the same as this one and fail.
    const QIcon plain = BuiltinIcons::file(QStringLiteral("unknown-type"));
    const QImage normal = icon.pixmap(16, 16).toImage();
    EXPECT_NE(normal, plain.pixmap(16, 16).toImage());
    EXPECT_NE(normal, BuiltinIcons::folder(false).pixmap(16, 16).toImage());
    // Tests the selected variant against the highlight colour it is drawn on. Above 0.15 means at
    // least 39 of 256 pixels at 16 by 16.
    EXPECT_GT(visibleShare(icon.pixmap(16, 16, QIcon::Selected), selection), 0.15);
}

// GoogleTest allows only letters, digits and underscores in these names, hence CSharp and Cpp as
// labels.
INSTANTIATE_TEST_SUITE_P(FileTypeIcons, BuiltinFileIcons,
                         ::testing::Values(IconCase{"Script", "code"}, IconCase{"Python", "python"},
                                           IconCase{"CSharp", "csharp"}, IconCase{"Cpp", "cpp"},
                                           IconCase{"Html", "html"}, IconCase{"Css", "css"},
                                           IconCase{"Json", "json"}, IconCase{"Java", "java"},
                                           IconCase{"Rust", "rust"}, IconCase{"Go", "go"},
                                           IconCase{"Ruby", "ruby"}, IconCase{"Shell", "shell"},
                                           IconCase{"Swift", "swift"}, IconCase{"Php", "php"}),
                         NamedBy<&IconCase::label>());

TEST(BuiltinIcons, FoldersStayVisibleOnTheSelectionAndTheEditorButtonIsNoFolder)
{
    const QColor selection = QApplication::palette().color(QPalette::Highlight);
    for (const bool open : {false, true}) {
        const QIcon folder = BuiltinIcons::folder(open);
        // A folder is a larger shape, so the bar is higher than for file icons: at least 77 of 256
        // pixels.
        EXPECT_GT(visibleShare(folder.pixmap(16, 16, QIcon::Selected), selection), 0.3);
    }
    EXPECT_NE(BuiltinIcons::folder(true).pixmap(16, 16).toImage(),
              BuiltinIcons::folder(false).pixmap(16, 16).toImage());

    WorkspaceViewModel model;
    CodePane pane(model);
    const QIcon editor = pane.findChild<QToolButton*>("open-in-editor")->icon();
    const QIcon reveal = pane.findChild<QToolButton*>("show-in-folder")->icon();
    EXPECT_NE(editor.pixmap(16, 16).toImage(), reveal.pixmap(16, 16).toImage());
    // With a desktop theme that has this icon the button may show the theme's picture, so the
    // comparison with the built-in one applies only without it.
    if (!QIcon::hasThemeIcon("document-edit")) {
        EXPECT_EQ(editor.pixmap(16, 16).toImage(), BuiltinIcons::editor().pixmap(16, 16).toImage());
    }
}

TEST(ReadableWindow, TheTitleNamesTheOpenFolder)
{
    TempDir dir;
    dir.write("proshop_mern/server.js", "x\n");
    const ScopedEngine engine(writeAnsweringEngine(dir, kOneSymbol));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window = createMainWindow(model, {});
    EXPECT_EQ(window->windowTitle(), "Corvalt");
    model.loadProject(dir.filePath("proshop_mern"));
    // No events are processed in between, so the title has to change within loadProject itself.
    EXPECT_EQ(window->windowTitle(), "proshop_mern \u2014 Corvalt");
    // The result is not checked. The wait lets the background work end before the window, the
    // model and the folder are destroyed.
    waitFor([&] { return model.indexReady() && settled(model); });
}

// Opacity runs from 0 to 1; radius and offset are in pixels, the offset downwards.
struct ShadowCase {
    const char* label;
    Panel::Kind kind;
    double opacity;
    int radius;
    int offset;
};

void PrintTo(const ShadowCase& c, std::ostream* out)
{
    *out << c.label;
}

class PanelShadows : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(PanelShadows, FallStraightDownBelowTheFace)
{
    const ShadowCase& c = GetParam();
    QWidget window;
    // A plain white ground has lightness 255, so whatever is darker around the face comes from the
    // shadow.
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    // The parent given here owns the panel, and the panel then fills the whole window.
    auto* panel = new Panel(c.kind, new QWidget, 0, &window);
    panel->setGeometry(0, 0, 300, 200);
    window.resize(300, 200);
    EXPECT_NEAR(panel->shadowColor().alphaF(), c.opacity, 0.001);
    // The mask removes the alpha byte, which the line above has checked, leaving pure black.
    EXPECT_EQ(panel->shadowColor().rgb() & 0xFFFFFF, 0u);
    EXPECT_EQ(panel->shadowRadius(), c.radius);
    EXPECT_EQ(panel->shadowOffset(), QPoint(0, c.offset));
    const QImage image = window.grab().toImage();
    const QRect face = panel->faceRect();
    // The panel paints the shadow itself: darker just below the face than beside
    // it at the top, where a shadow cast straight down does not reach.
    EXPECT_EQ(panel->graphicsEffect(), nullptr);
    // Three rows under the face, in its middle, where the shadow is not weakened by a corner.
    const QColor below = image.pixelColor(face.center().x(), face.bottom() + 3);
    const QColor beside = image.pixelColor(0, 2);
    // At least 21 steps darker than white, so a barely visible shadow does not pass.
    EXPECT_LT(below.lightness(), 235);
    EXPECT_GT(beside.lightness(), below.lightness());
    EXPECT_EQ(image.pixelColor(face.center()).rgb(), panel->fill().rgb());
    // The margin below must hold at least the offset, or the shadow would be cut at the panel's
    // edge.
    EXPECT_GE(panel->shadowMargins().bottom(), c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    PanelKinds, PanelShadows,
    ::testing::Values(ShadowCase{"ShellPanel", Panel::Kind::Shell, 0.25, 16, 8},
                      ShadowCase{"ContentPanel", Panel::Kind::Content, 0.18, 12, 6}),
    NamedBy<&ShadowCase::label>());
