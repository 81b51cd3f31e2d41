// The overview pane against a real workspace: the project summary card, the
// folder and empty sections, the symbol rows with their buttons, a symbol list
// far longer than the screen, and the inspected symbol marked and in view.

#include "PaneTestSupport.h"

#include "ui/DetailPane.h"
#include "ui/LazyRowStack.h"
#include "ui/OverviewPane.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// Tests the overview pane by giving a view model an analysis and reading back the widgets that
// result. Where scrolling matters, ScrolledOverview puts the pane into a scroll area and hands it
// a ready-made analysis without running an engine; its settle method must run after a change,
// because rows are made lazily. Helpers turn the visible rows into lists of strings, so a check
// covers order and number as well as text. Relations made here are blank, as subtitles need only
// their count.
QVector<SymbolRelationItem> relations(int count)
{
    return QVector<SymbolRelationItem>(count);
}

QStringList summaryRows(const QWidget* pane)
{
    // A label and its value become one string, such as "Files 2". The order on screen is kept,
    // which lets a test read the selection as the last entry.
    QStringList rows;
    for (const QWidget* row : shown(pane, "summary-row")) {
        rows.append(textOf(row, "summary-label") + " " + textOf(row, "summary-value"));
    }
    return rows;
}

// An overview pane in a scrolling container, shown.
struct ScrolledOverview {
    // The model is declared first because the pane is built from it, and it is destroyed last,
    // after the scroll area and the pane inside.
    WorkspaceViewModel model;
    QScrollArea scroller;
    OverviewPane* pane = new OverviewPane(model);

    ScrolledOverview()
    {
        // Makes the pane follow the width of the view instead of keeping its own preferred size.
        scroller.setWidgetResizable(true);
        // The scroll area takes ownership of the pane here, so the raw pointer must not be
        // deleted.
        scroller.setWidget(pane);
        scroller.resize(500, 700);
        scroller.show();
    }

    void show(const FileAnalysis& analysis)
    {
        // The analysis is placed in the model directly, along with a tree holding just its one
        // file. Nothing on disk is read, so paths such as "/p/big.js" need not exist.
        WorkspaceViewModelTestAccess::show(model, analysis, {treeEntry(analysis.path, 0, false)});
        model.resetToFileContext();
        settle();
    }

    // Lets the lazy list make its rows: until the shown rows stop changing for
    // a while, so that a loaded machine is given the time it needs.
    void settle()
    {
        QStringList last = shownTexts(pane, "row-title");
        int quietRounds = 0;
        waitFor(
            [&] {
                pumpFor(20);
                const QStringList now = shownTexts(pane, "row-title");
                // Three rounds in a row must show the same titles. A change in the third round
                // sets the count back to 0, and an empty list never counts as quiet, so a list
                // that has not begun to fill is not taken for a finished one.
                quietRounds = now == last && !now.isEmpty() ? quietRounds + 1 : 0;
                last = now;
                // When the limit is reached the result is dropped and the test goes on; its own
                // checks then decide.
                return quietRounds >= 3;
            },
            5000);
    }
};

// The titles of the shown symbol rows marked as inspected.
QStringList markedRows(const QWidget* pane)
{
    // A list is returned and not a single title, so that two rows marked at once, or none, make a
    // comparison fail.
    QStringList titles;
    for (const QWidget* row : shown(pane, "symbol-row")) {
        if (row->property("marked").toBool()) {
            titles.append(textOf(row, "row-title"));
        }
    }
    return titles;
}

} // namespace

TEST(OverviewPane, SymbolSubtitlesJoinTheirParts)
{
    SymbolItem method = symbolNamed("method", "render", 42);
    method.detail = "(props)";
    method.calls = relations(1);
    method.calledBy = relations(3);
    // Swaps the numbers of the first symbol, so that both words are seen in singular and plural: 1
    // call and 3 callers there, 2 calls and 1 caller here. The symbol "main" has neither, and its
    // subtitle leaves those parts out instead of showing zeros.
    SymbolItem plural = symbolNamed("function", "f", 9);
    plural.calls = relations(2);
    plural.calledBy = relations(1);
    struct Case {
        SymbolItem item;
        QString subtitle;
    };
    const Case cases[] = {
        {method, "method \u2022 line 42 \u2022 (props) \u2022 1 call \u2022 3 callers"},
        {symbolNamed("function", "main", 7), "function \u2022 line 7"},
        {plural, "function \u2022 line 9 \u2022 2 calls \u2022 1 caller"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentView::symbolSubtitle(c.item), c.subtitle);
    }
}

TEST(OverviewPane, TheSkeletonShowsZeroCountsAndNoFolderOpen)
{
    WorkspaceViewModel model;
    OverviewPane pane(model);
    EXPECT_EQ(pane.objectName(), "overview-pane");
    EXPECT_EQ(cardTitles(&pane), QStringList{"Overview"});
    EXPECT_EQ(summaryRows(&pane), (QStringList{"Files 0", "Folders 0"}));
    // This title is read by its object name, since cardTitles lists just "Overview" here although
    // the message is on the pane too.
    EXPECT_EQ(shownTexts(&pane, "card-title").last(), "No folder open");
    EXPECT_EQ(shownTexts(&pane, "card-subtitle"),
              QStringList{"Open a folder to see its files and symbols."});
}

TEST(OverviewPane, AClassWithThreeMembersGivesFourRowsWhoseButtonsInspect)
{
    const SymbolItem widget =
        symbolNamed("class", "Widget", 1,
                    {symbolNamed("method", "draw", 2), symbolNamed("method", "size", 5),
                     symbolNamed("property", "name", 8)});
    const QVector<ContentView::SymbolRow> rows =
        ContentView::overviewRows({widget, symbolNamed("function", "main", 20)});
    // The members follow their class, so the rows are Widget, draw, size, name and then main.
    // Index 2 is therefore size, the class's second member.
    ASSERT_EQ(rows.size(), 5);
    const QString parentId = widget.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(rows.at(0).id, parentId);
    EXPECT_FALSE(rows.at(0).isMember);
    // A member's row id is the id of its class followed by its own, without separators, so the
    // same member id under another class would still give a different row.
    EXPECT_EQ(rows.at(2).id,
              parentId + widget.members.at(1).id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(rows.at(2).isMember);
    EXPECT_FALSE(rows.at(4).isMember);

    ScrolledOverview overview;
    WorkspaceViewModel& model = overview.model;
    const OverviewPane& pane = *overview.pane;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/widget.js", "widget.js", "script");
    // The pane gets the class without the function, hence four rows below and not five.
    analysis.symbols = {widget};
    overview.show(analysis);

    EXPECT_EQ(summaryRows(&pane), (QStringList{"Files 0", "Folders 0", "Selection widget.js"}));
    EXPECT_EQ(shownTexts(&pane, "row-title"), (QStringList{"Widget", "draw", "size", "name"}));
    EXPECT_EQ(shown(&pane, "member-bar").size(), 3);
    const QList<QWidget*> symbolRows = shown(&pane, "symbol-row");
    ASSERT_EQ(symbolRows.size(), 4);
    // The ids can be compared because the rows above were computed from the very symbol that the
    // pane shows.
    EXPECT_EQ(symbolRows.at(1)->property("rowId").toString(), rows.at(1).id);

    // Another announcement that leaves the pane's inputs alone rebuilds nothing.
    QPointer<QWidget> firstRow = symbolRows.first();
    model.setSearchFocusRequested(!model.searchFocusRequested());
    pumpFor(50);
    EXPECT_FALSE(firstRow.isNull());

    // Row 2 belongs to member 1, because the class itself takes row 0.
    rowButton(symbolRows.at(2), 0)->click();
    EXPECT_EQ(model.inspectionSelection(), InspectionSelection::member(widget.members.at(1)));
    // This uses the row list read before the first click, so it relies on an inspection leaving
    // the row widgets in place.
    rowButton(symbolRows.at(0), 0)->click();
    EXPECT_EQ(model.inspectionSelection(), InspectionSelection::symbol(widget));
}

TEST(OverviewPane, AFolderShowsItsSummaryAndTheEntryIsRelative)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    // The manifest's "main" supplies the entry point, which is shown relative to the project's
    // root. The counts follow from these two writes: two files and the one folder "lib".
    dir.write("p/package.json", R"({"main":"lib/index.js"})");
    dir.write("p/lib/index.js", "x\n");
    WorkspaceViewModel model;
    OverviewPane pane(model);
    model.loadProject(dir.filePath("p"));
    // No file is selected by the test: index.js is expected to be selected once the project is
    // loaded.
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));
    pumpFor(50);
    EXPECT_EQ(summaryRows(&pane),
              (QStringList{"Files 2", "Folders 1", "Entry lib/index.js", "Selection index.js"}));

    // A folder is selected by its path in the same way as a file.
    model.setSelectedEntryID(model.rootPath() + "/lib");
    pumpFor(50);
    const QStringList titles = shownTexts(&pane, "card-title");
    EXPECT_EQ(titles.last(), "Folder Summary");
    EXPECT_EQ(shownTexts(&pane, "card-subtitle"), QStringList{model.selectedAnalysis().summary});
}

TEST(OverviewPane, FiveThousandSymbolsShowWithFewRowWidgets)
{
    FileAnalysis analysis = FileAnalysis::skeleton("/p/big.js", "big.js", "script");
    for (int i = 0; i < 5000; ++i) {
        analysis.symbols.append(symbolNamed("function", QString("f%1").arg(i), i + 1));
    }
    ScrolledOverview overview;
    const OverviewPane& pane = *overview.pane;
    overview.show(analysis);

    auto* stack = pane.findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->rowCount(), 5000);
    // Counts the row widgets that exist, visible or not, so that rows kept but hidden would also
    // exceed the limit.
    const auto rowWidgets = [&] { return pane.findChildren<QWidget*>("selection-row").size(); };
    EXPECT_GT(rowWidgets(), 0);
    EXPECT_LT(rowWidgets(), 200);
    EXPECT_EQ(shownTexts(&pane, "row-title").first(), "f0");

    // At the end, the last rows are made and the rows far above go, all but one
    // holding the focus, whose going would scroll the list back up.
    QScrollBar* bar = overview.scroller.verticalScrollBar();
    bar->setValue(bar->maximum());
    overview.settle();
    // Making the last rows must not shift the list: if their real heights changed the range, the
    // bar would no longer stand at its end.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LT(rowWidgets(), 200);
    EXPECT_TRUE(shownTexts(&pane, "row-title").contains("f4999"));
    // f100 is tested and not f0, because the first row may be the one kept for its focus.
    EXPECT_FALSE(shownTexts(&pane, "row-title").contains("f100"));
}

TEST(OverviewPane, FortyThousandSymbolsAreDrawnDeepInTheList)
{
    // Far down a list this long, a row placed where it stands in one tall
    // widget exists but is never drawn: the list shows its rows in a window.
    FileAnalysis analysis = FileAnalysis::skeleton("/p/huge.js", "huge.js", "script");
    for (int i = 0; i < 40000; ++i) {
        analysis.symbols.append(symbolNamed("function", QString("f%1").arg(i), i + 1));
    }
    ScrolledOverview overview;
    const OverviewPane& pane = *overview.pane;
    overview.show(analysis);
    auto* stack = pane.findChild<LazyRowStack*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->rowCount(), 40000);
    // The limit is 262144. Divided among 40000 rows that is about 6.5 pixels each, too little for
    // a row of text, so a stack as tall as its whole list would fail here.
    EXPECT_LT(stack->height(), 1 << 18);

    // Two places deep in the list and its very last row, index 39999.
    for (const int index : {10500, 30000, 39999}) {
        SCOPED_TRACE(index);
        overview.model.inspectSymbol(analysis.symbols.at(index));
        overview.settle();
        const QString name = QString("f%1").arg(index);
        // Exactly one row may be marked, so the mark of the index before must have been removed.
        ASSERT_EQ(markedRows(&pane), QStringList{name});
        const QWidget* row = nullptr;
        for (const QWidget* candidate : shown(&pane, "symbol-row")) {
            if (candidate->property("marked").toBool()) {
                row = candidate;
            }
        }
        ASSERT_NE(row, nullptr);
        // The row stands inside the scroller's view and its pixels are not blank.
        QWidget* view = overview.scroller.viewport();
        // The row's position is translated to the coordinates of the view, which is where both the
        // containment check and the picture below need it.
        const QRect place(row->mapTo(view, QPoint(0, 0)), row->size());
        // Stops the test at this point, since a picture of a row partly outside the view would
        // prove nothing.
        ASSERT_TRUE(view->rect().contains(place)) << place.y();
        const QImage picture = view->grab(place).toImage();
        QSet<QRgb> colours;
        // Reading every second pixel in both directions takes about a quarter of them. An undrawn
        // row would show a single background colour, whereas drawn text brings in more than two.
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                colours.insert(picture.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2);
    }
}

TEST(OverviewPane, ASymbolOpenedElsewhereIsMarkedScrolledToAndNamed)
{
    // Three hundred functions, then a class with two members; f150 is called by
    // f290 in the same file.
    FileAnalysis analysis = FileAnalysis::skeleton("/p/big.js", "big.js", "script");
    for (int i = 0; i < 300; ++i) {
        analysis.symbols.append(symbolNamed("function", QString("f%1").arg(i), i + 1));
    }
    SymbolRelationItem caller;
    caller.kind = "function";
    caller.name = "f290";
    caller.line = 291;
    analysis.symbols[150].calledBy = {caller};
    analysis.symbols.append(
        symbolNamed("class", "Widget", 400,
                    {symbolNamed("method", "draw", 401), symbolNamed("method", "size", 405)}));
    ScrolledOverview overview;
    WorkspaceViewModel& model = overview.model;
    const OverviewPane& pane = *overview.pane;
    // The detail pane is joined to the overview by the shared model alone, so a click in one
    // reaches the other through the model's selection.
    DetailPane detail(model);
    overview.show(analysis);
    QScrollBar* bar = overview.scroller.verticalScrollBar();

    SymbolSearchResult hit;
    hit.name = "f250";
    hit.kind = "function";
    hit.path = "/p/big.js";
    hit.line = 251;
    struct Case {
        const char* label;
        std::function<void()> open;
        QString marked; // empty: none
        QString selection;
    };
    const Case cases[] = {
        {"a search result", [&] { model.openSearchResult(hit); }, "f250", "f250 in big.js"},
        {"a member in the detail pane",
         [&] {
             // The card is looked up directly after the symbol is inspected, with no events run in
             // between, so the detail pane must update within that call. Button 1 belongs to size,
             // the second member.
             model.inspectSymbol(analysis.symbols.last());
             rowButton(cardTitled(&detail, "Members"), 1)->click();
         },
         "size", "size in big.js"},
        {"a caller in the detail pane",
         [&] {
             model.inspectSymbol(analysis.symbols.at(150));
             rowButton(cardTitled(&detail, "Called By"), 0)->click();
         },
         "f290", "f290 in big.js"},
        {"the file itself", [&] { model.resetToFileContext(); }, QString(), "big.js"},
    };
    for (const Case& c : cases) {
        // Each case starts from the top with the rows settled, so a position above 0 afterwards is
        // due to the opening itself and not left over from the case before. The targets lie far
        // enough down to need scrolling.
        bar->setValue(0);
        overview.settle();
        c.open();
        overview.settle();
        EXPECT_EQ(markedRows(&pane), c.marked.isEmpty() ? QStringList() : QStringList{c.marked})
            << c.label;
        EXPECT_EQ(summaryRows(&pane).last(), "Selection " + c.selection) << c.label;
        // Returning to the file leaves no row marked, so there is no position to check.
        if (c.marked.isEmpty()) {
            continue;
        }
        EXPECT_GT(bar->value(), 0) << c.label;
        for (const QWidget* row : shown(&pane, "symbol-row")) {
            if (row->property("marked").toBool()) {
                // The whole row must be inside the view, not just its top: in a view 700 high, a
                // row of 40 may start at 660 at the latest.
                const int top = row->mapTo(overview.scroller.viewport(), QPoint(0, 0)).y();
                EXPECT_GE(top, 0) << c.label;
                EXPECT_LE(top + row->height(), overview.scroller.viewport()->height()) << c.label;
            }
        }
    }
}
