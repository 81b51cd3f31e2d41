// The window from the keyboard: a plain mark on the focused Inspect and file
// buttons, the arrows choosing rows in the Symbols list, Escape clearing the
// search field, Tab going down each column in turn.

#include "PaneTestSupport.h"
#include "RefreshTestSupport.h"

#include "services/WorkspaceSupport.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvalt::app;

namespace {

// How many pixels differ between the widget drawn with and without the focus.
int focusMarkPixels(QWidget& window, QWidget& widget)
{
    // Taking the focus away first gives a plain picture even when the widget held the focus on
    // entry. The events are processed before each grab so that the change of focus has taken
    // effect.
    window.setFocus();
    QCoreApplication::processEvents();
    const QImage plain = widget.grab().toImage();
    // The reason is passed on to the widget, which may treat focus from the Tab key differently
    // from focus by a click.
    widget.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // A failed expectation does not leave the function, so the caller still gets a count, though
    // the second picture then lacks the focus.
    EXPECT_TRUE(widget.hasFocus());
    const QImage focused = widget.grab().toImage();
    int differing = 0;
    // Bounded by both pictures, so a widget that changes size with the focus is compared only
    // where the two overlap.
    for (int y = 0; y < plain.height() && y < focused.height(); ++y) {
        for (int x = 0; x < plain.width() && x < focused.width(); ++x) {
            const QColor a = plain.pixelColor(x, y);
            const QColor b = focused.pixelColor(x, y);
            // The three channel differences are added up, out of at most 765. A shift of 30 in
            // each gives 90 and is not counted; 31 in each gives 93 and is. Faint changes of shade
            // therefore do not pass for a mark.
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue())
                > 90) {
                ++differing;
            }
        }
    }
    return differing;
}

// A shown, active window on a project with three one-line functions, ready for key presses once
// constructed. The window is declared last and so destroyed first, while the project's model it
// was created with still exists.
struct KeyboardWindow {
    RefreshProject project;
    std::unique_ptr<MainWindow> window;

    KeyboardWindow()
    {
        project.writeFile("app.js", "function a() {}\nfunction b() {}\nfunction c() {}\n",
                          {{"a", 1}, {"b", 2}, {"c", 3}});
        window =
            createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
        window->show();
        window->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // tests send their keys to that widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The symbol count is part of the condition because the rows the tests look for come from
        // this file's analysis.
        EXPECT_TRUE(waitFor([&] {
            return project.model.indexReady() && settled(project.model)
                   && project.model.selectedAnalysis().symbols.size() == 3;
        }));
        // The tests look up row buttons straight after construction, so the panes get some turns
        // of the event loop to build and lay them out.
        pumpFor(100);
    }
};

} // namespace

TEST(AppKeyboard, FocusedInspectAndFileButtonsShowAPlainMark)
{
    KeyboardWindow f;
    auto* overview = f.window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    const QList<QPushButton*> inspect = shown<QPushButton>(overview, QStringLiteral("row-action"));
    ASSERT_FALSE(inspect.isEmpty());
    // A ring two points wide round the button's edge.
    const int perimeter = 2 * (inspect.first()->width() + inspect.first()->height());
    // A button of 60 by 24 has a perimeter of 168, and a ring two wide covers about twice that.
    // Asking for a single perimeter leaves room for rounded corners and blended edges, while a few
    // changed pixels still fail.
    EXPECT_GE(focusMarkPixels(*f.window, *inspect.first()), perimeter);
    auto* open = f.window->findChild<QToolButton*>(QStringLiteral("open-in-editor"));
    ASSERT_NE(open, nullptr);
    EXPECT_GE(focusMarkPixels(*f.window, *open), 2 * (open->width() + open->height()));
}

TEST(AppKeyboard, ArrowsChooseRowsInTheSymbolsList)
{
    KeyboardWindow f;
    auto* overview = f.window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    const QList<QPushButton*> inspect = shown<QPushButton>(overview, QStringLiteral("row-action"));
    ASSERT_EQ(inspect.size(), 3);
    // Down moves on from the row whose button has the focus.
    inspect.first()->setFocus(Qt::TabFocusReason);
    // The focus widget is asked for again before each key, since choosing a row can move the focus
    // to another button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: b");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: c");
    // Down on the last row stays there and does not wrap round to a.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: c");
    // One Up reaches b, so the extra Down at the end was not stored up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: b");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: a");
}

TEST(AppKeyboard, DownMovesFromTheFocusedButtonNotTheChosenRow)
{
    KeyboardWindow f;
    auto* overview = f.window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    // Chooses a through the model, so that the chosen row and the focused button can be set apart
    // below.
    f.project.model.inspectSymbol(f.project.model.selectedAnalysis().symbols.at(0));
    pumpFor(50);
    ASSERT_EQ(f.project.model.detailTitle(), "Function: a");
    // Tab took the focus on to the last row's button; the first stays chosen.
    QList<QPushButton*> inspect = shown<QPushButton>(overview, QStringLiteral("row-action"));
    ASSERT_EQ(inspect.size(), 3);
    inspect.last()->setFocus(Qt::TabFocusReason);
    // The focus is on c. Counted from the chosen row a, Up would have nowhere to go and the title
    // would stay at a.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: b") << "one above the focused row";
    // And on the middle row's button while the first is chosen: Down goes to c.
    f.project.model.inspectSymbol(f.project.model.selectedAnalysis().symbols.at(0));
    pumpFor(50);
    // Inspecting a symbol can rebuild the rows, so the buttons are looked up again; the pointers
    // from the earlier list might no longer be valid.
    inspect = shown<QPushButton>(overview, QStringLiteral("row-action"));
    inspect.at(1)->setFocus(Qt::TabFocusReason);
    // Counted from the chosen row a, Down would give b; from the focused row b it gives c.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(f.project.model.detailTitle(), "Function: c");
}

TEST(AppKeyboard, EveryTabStopAfterTheSymbolsShowsAMark)
{
    KeyboardWindow f;
    f.project.model.inspectSymbol(f.project.model.selectedAnalysis().symbols.at(1));
    pumpFor(100);
    auto* overview = f.window->findChild<QWidget*>(QStringLiteral("overview-scroll"));
    const QList<QPushButton*> inspect = shown<QPushButton>(overview, QStringLiteral("row-action"));
    ASSERT_FALSE(inspect.isEmpty());
    // Starting from the last Inspect button, one Tab leaves the symbol rows and lands on the stop
    // that follows them.
    inspect.last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    // Width plus height is half the perimeter, a lower bar than for the buttons because the widget
    // found here may be of another kind. For 200 by 100 that is 300 pixels.
    EXPECT_GE(focusMarkPixels(*f.window, *next), next->width() + next->height())
        << next->objectName().toStdString();
    // Each pane that is a stop of its own shows the mark too.
    for (const char* name : {"overview-scroll", "detail-scroll"}) {
        auto* pane = f.window->findChild<QScrollArea*>(QString::fromLatin1(name));
        ASSERT_NE(pane, nullptr);
        // Here the scroll area itself takes the focus, not a widget inside it, so the mark has to
        // be drawn by the pane.
        EXPECT_GE(focusMarkPixels(*f.window, *pane), pane->width() + pane->height()) << name;
    }
}

TEST(AppKeyboard, EscapeClearsTheSearchField)
{
    KeyboardWindow f;
    auto* field = f.window->findChild<QLineEdit*>(QStringLiteral("search-field"));
    field->setFocus();
    QTest::keyClicks(field, "app");
    // Makes sure that the typed text reached the model; otherwise the empty query checked below
    // would prove nothing.
    ASSERT_EQ(f.project.model.searchQuery(), "app");
    QTest::keyClick(field, Qt::Key_Escape);
    // Field and model are checked separately, as clearing the text alone could leave the old query
    // filtering.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(f.project.model.searchQuery().isEmpty());
}

TEST(AppKeyboard, TabVisitsEachColumnOnceARound)
{
    // A symbol inspected, then another file's symbols shown: both panes built
    // their content anew, in either order.
    KeyboardWindow f;
    f.project.model.inspectSymbol(f.project.model.selectedAnalysis().symbols.at(1));
    pumpFor(100);
    f.project.model.inspectSymbol(f.project.model.selectedAnalysis().symbols.at(2));
    pumpFor(100);
    // Listed in the order in which Tab is expected to reach them; the expected runs are built from
    // this list.
    const QStringList columns{"sidebar-panel", "overview-panel", "detail-panel", "code-panel"};
    // A stop outside the four panels is reported as "window". That name is not in columns, so such
    // a stop makes the final comparison fail.
    const auto columnOf = [&](const QWidget* widget) {
        for (const QString& name : columns) {
            const auto* column = f.window->findChild<QWidget*>(name);
            if (column != nullptr && column->isAncestorOf(widget)) {
                return name;
            }
        }
        return QStringLiteral("window");
    };
    auto* field = f.window->findChild<QLineEdit*>(QStringLiteral("search-field"));
    field->setFocus(Qt::TabFocusReason);
    // Records a column only when it differs from the last one. Stops in sidebar, sidebar,
    // overview, detail and code give four runs; coming back to a column later adds it a second
    // time.
    QStringList runs{columnOf(field)};
    // The limit ends the test when Tab never comes back to the search field, for instance when it
    // circles among other widgets.
    for (int press = 0; press < 200; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // Leaves before recording, so that closing the round does not count as a second visit to
        // the field's column. A stop of that column reached just ahead of the field would still
        // add a run.
        if (focused == field) {
            break;
        }
        if (columnOf(focused) != runs.last()) {
            runs.append(columnOf(focused));
        }
    }
    // Each column is one run of presses, in order from the sidebar.
    QStringList expected;
    // A column without any stop is left out of the expectation and does not fail the comparison.
    // The check on the overview and detail panels below keeps that leniency from hiding an empty
    // one of those two.
    for (const QString& column : columns) {
        if (runs.contains(column)) {
            expected.append(column);
        }
    }
    // Each column appears once at most in expected, so a column visited twice, or out of order,
    // makes the lists differ.
    EXPECT_EQ(runs, expected);
    EXPECT_TRUE(runs.contains("overview-panel") && runs.contains("detail-panel"))
        << runs.join(' ').toStdString();
}

namespace {

// The Inspect buttons of a pane's card with that title.
QList<QAbstractButton*> inspectButtonsOf(const QWidget* pane, const QString& title)
{
    // An unknown title gives an empty list, which the caller's check on the count then reports.
    // Hidden buttons are skipped, since a user could not reach them.
    QList<QAbstractButton*> buttons;
    if (QWidget* card = cardTitled(pane, title)) {
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
            if (button->text() == "Inspect" && button->isVisible()) {
                buttons.append(button);
            }
        }
    }
    return buttons;
}

} // namespace

TEST(AppKeyboard, InspectingACallIntoAnotherFileFocusesItsRow)
{
    // The Calls row of a and the Called By row of helper each lead to the other file.
    RefreshProject project;
    // helper comes second in lib.js, so focus that merely lands on the first row is told apart
    // from focus on the right one.
    project.dir.write("p/app.js", "function a() { return helper(); }\n");
    project.dir.write("p/lib.js", "function unused() {}\nfunction helper() {}\n");
    // The answers below name the other file by its absolute path, which has to agree with the
    // paths of the project the window opens.
    const QString root = WorkspaceSupport::resolvePath(project.dir.filePath("p"), "/");
    const QByteArray app = (root + "/app.js").toUtf8();
    const QByteArray lib = (root + "/lib.js").toUtf8();
    project.dir.write("answers/app.js.json",
                      R"({"path":"@PATH@","fileName":"app.js","language":"script","summary":"ok",)"
                      R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"a",)"
                      R"("line":1,"calls":[{"kind":"function","name":"helper","line":2,"path":")"
                          + lib + R"(","detail":"calls into lib.js"}]}]})");
    project.dir.write("answers/lib.js.json",
                      R"({"path":"@PATH@","fileName":"lib.js","language":"script","summary":"ok",)"
                      R"("analysisSourceMode":"ast","symbols":[)"
                      R"({"kind":"function","name":"unused","line":1},)"
                      R"({"kind":"function","name":"helper","line":2,"calledBy":[{"kind":)"
                      R"("function","name":"a","line":1,"path":")"
                          + app + R"(","detail":"called from app.js"}]}]})");
    const std::unique_ptr<MainWindow> window =
        createMainWindow(project.model, {QStringLiteral("corvalt"), project.dir.filePath("p")});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The first step starts from a symbol of app.js, so that file must be the one on show.
    ASSERT_TRUE(waitFor([&] {
        return project.model.indexReady() && settled(project.model)
               && project.model.selectedAnalysis().fileName == "app.js";
    }));
    auto* detail = window->findChild<QWidget*>(QStringLiteral("detail-scroll"));
    ASSERT_NE(detail, nullptr);

    struct Step {
        const char* from; // the symbol inspected first, in the file on show
        const char* card; // the card whose row leads away
        const char* file; // where it leads
        const char* to;   // the symbol inspected there
    };
    // The steps form a chain: the first ends in lib.js on helper, which is where the second
    // begins, and the second returns to a. They cannot be reordered.
    const Step steps[] = {{"a", "Calls", "lib.js", "helper"},
                          {"helper", "Called By", "app.js", "a"}};
    for (const Step& step : steps) {
        // A copy, so the iterator found in it stays valid when the model moves on to another
        // file's analysis.
        const QVector<SymbolItem> symbols = project.model.selectedAnalysis().symbols;
        const auto from = std::find_if(symbols.begin(), symbols.end(),
                                       [&](const SymbolItem& s) { return s.name == step.from; });
        ASSERT_NE(from, symbols.end()) << step.from;
        project.model.inspectSymbol(*from);
        pumpFor(50);
        const QList<QAbstractButton*> buttons = inspectButtonsOf(detail, step.card);
        // Exactly one button, so that the press below can only follow the one relation in the
        // answer.
        ASSERT_EQ(buttons.size(), 1) << step.card;
        buttons.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buttons.first(), Qt::Key_Space);
        // Walks up from the focused widget to the enclosing row. The row must be marked and carry
        // the expected title, and the focus must be on a button in it, not on some other part. No
        // focus, or focus outside a row, gives false.
        const auto onTheRow = [&] {
            QWidget* focused = QApplication::focusWidget();
            QWidget* row = focused ? focused->parentWidget() : nullptr;
            while (row && row->objectName() != "symbol-row") {
                row = row->parentWidget();
            }
            return row && row->property("marked").toBool()
                   && qobject_cast<QAbstractButton*>(focused) != nullptr
                   && shownTexts(row, "row-title").contains(step.to);
        };
        // Following a relation loads another file, so all parts are awaited together. A title
        // ending in "a" is a weak test by itself; the whole row title compared in onTheRow settles
        // which symbol it is.
        const bool followed = waitFor([&] {
            return settled(project.model) && project.model.selectedAnalysis().fileName == step.file
                   && project.model.detailTitle().endsWith(step.to) && onTheRow();
        });
        // Read again after the wait, so that a failure names the widget that ended up with the
        // focus.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(followed) << step.card << ": focus on "
                              << (focused ? focused->objectName().toStdString() : "nothing");
    }
    pumpFor(100);
    const QString folder = QStringLiteral(CORVALT_BUILD_DIR "/test-artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/keyboard-after-follow.png"));
}
