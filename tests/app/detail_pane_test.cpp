// The detail pane against a real workspace: which cards show for which
// selection, the rows of each card and what their buttons do, the signature and
// package lines, the confidence badge, and a card of many rows.

#include "PaneTestSupport.h"

#include "bridge/EnginePayloadAdapter.h"
#include "services/WorkspaceSupport.h"
#include "ui/Cards.h"
#include "ui/DetailPane.h"
#include "ui/LazyRowStack.h"
#include "ui/OverviewPane.h"

#include <QLayout>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// A workspace showing the analysis, with a pane drawing it.
struct DetailFixture {
    // Declared before the pane, which refers to it, so the model is built first and destroyed
    // last.
    WorkspaceViewModel model;
    DetailPane pane{model};

    // Puts the analysis straight into the model, with no engine or file on disk needed. The reset
    // then returns the selection to the file, so a symbol inspected earlier does not decide which
    // cards appear.
    void show(const FileAnalysis& analysis)
    {
        WorkspaceViewModelTestAccess::show(model, analysis, {});
        model.resetToFileContext();
    }
};

} // namespace

TEST(DetailPane, CallCardsShowForSymbolsOnlyWithTheirNotices)
{
    DetailFixture f;
    EXPECT_EQ(f.pane.objectName(), "detail-pane");
    FileAnalysis analysis = FileAnalysis::skeleton("/p/main.js", "main.js", "script");
    DependencyItem dependency;
    dependency.type = "import";
    dependency.label = "./util";
    dependency.line = 3;
    analysis.dependencies = {dependency};
    // The two symbols differ in one point: "lonely" has no relations at all, while "busy" has one
    // caller and still no outgoing calls.
    SymbolItem lonely = symbolNamed("function", "lonely", 4);
    SymbolItem busy = symbolNamed("function", "busy", 9);
    SymbolRelationItem caller;
    caller.kind = "function";
    caller.name = "start";
    caller.line = 20;
    busy.calledBy = {caller};
    analysis.symbols = {lonely, busy};
    f.show(analysis);
    // With the file itself selected, the cards for calls are left out altogether and not shown
    // empty.
    EXPECT_EQ(cardTitles(&f.pane), QStringList{"Dependencies"});
    EXPECT_EQ(textOf(&f.pane, "card-title"), "main.js");
    // rowsOf() gives each row as its title, its second line and its button, parted by bars. The
    // second line joins the type and the line number with a bullet.
    EXPECT_EQ(rowsOf(cardTitled(&f.pane, "Dependencies")),
              QStringList{"./util | import \u2022 line 3 | Inspect"});

    // Once a symbol is selected both call cards appear even though they have no rows, and a notice
    // in each says so.
    f.model.inspectSymbol(lonely);
    EXPECT_EQ(cardTitles(&f.pane), (QStringList{"Calls", "Called By", "Dependencies"}));
    EXPECT_EQ(shownTexts(cardTitled(&f.pane, "Calls"), "empty-notice"),
              QStringList{"No outgoing calls found for this symbol."});
    EXPECT_EQ(shownTexts(cardTitled(&f.pane, "Called By"), "empty-notice"),
              QStringList{"No incoming callers found for this symbol."});

    f.model.inspectSymbol(busy);
    QWidget* calledBy = cardTitled(&f.pane, "Called By");
    EXPECT_EQ(rowsOf(calledBy), QStringList{"start | function \u2022 line 20 | Inspect"});
    EXPECT_TRUE(shownTexts(calledBy, "empty-notice").isEmpty());
    // Inspecting a caller makes the selection a relation, which still counts as symbol context:
    // the call cards stay. The dependency clicked next does not, and they go.
    rowButton(calledBy, 0)->click();
    EXPECT_EQ(f.model.inspectionSelection().kind, InspectionSelection::Case::Relation);
    EXPECT_EQ(cardTitles(&f.pane), (QStringList{"Calls", "Called By", "Dependencies"}));

    // The card is looked up again and not kept from before, because a change of selection may
    // redraw the pane.
    rowButton(cardTitled(&f.pane, "Dependencies"), 0)->click();
    EXPECT_EQ(f.model.inspectionSelection().kind, InspectionSelection::Case::Dependency);
    EXPECT_EQ(cardTitles(&f.pane), QStringList{"Dependencies"});
}

TEST(DetailPane, FileCardsListTheirRowsAndButtons)
{
    TempDir dir;
    // A real file with an absolute path, so that the link to it can be opened further down.
    const QString page = dir.write("x.html", "<p>\n");
    DetailFixture f;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/server.js", "server.js", "script");
    RouteItem bare;
    bare.method = "GET";
    bare.path = "/users";
    bare.line = 12;
    // Copies the route and adds a label and a detail. The label takes the place of "GET /users" in
    // the row, and the detail follows the line number.
    RouteItem labelled = bare;
    labelled.label = "list users";
    labelled.detail = "express";
    analysis.routes = {bare, labelled};
    RelatedFileItem missing;
    missing.type = "test";
    missing.label = "server.test.js";
    missing.path = "/p/server.test.js";
    // Differs from the copied item only in existing, which turns the disabled "Missing" button
    // into "Open".
    RelatedFileItem present = missing;
    present.exists = true;
    analysis.relatedFiles = {missing, present};
    QuickLinkItem opens;
    opens.label = "page";
    opens.target = page;
    opens.exists = true;
    // Keeps exists set to true from the copy, so it is the relative target that makes the button
    // "Inspect" and not "Open". Its detail replaces the target on the second line.
    QuickLinkItem relative = opens;
    relative.label = "styles";
    relative.target = "css/site.css";
    relative.detail = "stylesheet";
    analysis.quickLinks = {opens, relative};
    analysis.packageSummary.name = "demo";
    analysis.packageSummary.version = "1.0.0";
    analysis.packageSummary.main = "index.js";
    analysis.packageSummary.dependencies = {"a", "b", "c"};
    f.show(analysis);

    EXPECT_EQ(cardTitles(&f.pane),
              (QStringList{"Routes", "Related Files", "Quick Links", "Package"}));
    EXPECT_EQ(rowsOf(cardTitled(&f.pane, "Routes")),
              (QStringList{"GET /users | line 12 | Inspect",
                           "list users | line 12 \u2022 express | Inspect"}));
    EXPECT_EQ(rowsOf(cardTitled(&f.pane, "Related Files")),
              (QStringList{"server.test.js | test | Missing (disabled)",
                           "server.test.js | test | Open"}));
    EXPECT_EQ(rowsOf(cardTitled(&f.pane, "Quick Links")),
              (QStringList{"page | " + page + " | Open", "styles | stylesheet | Inspect"}));
    // The name and version are joined by an at sign, and the three dependencies appear as a count,
    // not by name.
    EXPECT_EQ(shownTexts(cardTitled(&f.pane, "Package"), "package-line"),
              (QStringList{"demo@1.0.0", "Main: index.js", "Dependencies: 3"}));

    rowButton(cardTitled(&f.pane, "Routes"), 0)->click();
    EXPECT_EQ(f.model.detailTitle(), "GET /users");
    // The link that is merely inspected is clicked first, because opening the other one moves the
    // selection to a different file.
    rowButton(cardTitled(&f.pane, "Quick Links"), 1)->click();
    EXPECT_EQ(f.model.inspectionSelection().kind, InspectionSelection::Case::QuickLink);
    rowButton(cardTitled(&f.pane, "Quick Links"), 0)->click();
    EXPECT_EQ(f.model.selectedEntryID().value_or(QString()), page);

    // Dependencies alone, no name: the package card without its first line.
    FileAnalysis unnamed = FileAnalysis::skeleton("/p/package.json", "package.json", "json");
    unnamed.packageSummary.dependencies = {"a"};
    // Showing a second analysis replaces the first, so the package lines read below can come only
    // from the unnamed package.
    f.show(unnamed);
    EXPECT_EQ(shownTexts(cardTitled(&f.pane, "Package"), "package-line"),
              QStringList{"Dependencies: 1"});
}

TEST(DetailPane, SignatureLinesAndTheirAbsence)
{
    DetailFixture f;
    // The file is shown once for the whole table; each case below only inspects another version of
    // the symbol.
    f.show(FileAnalysis::skeleton("/p/a.swift", "a.swift", "swift"));
    ParameterInfo count;
    count.name = "count";
    count.type = "Int";
    count.defaultValue = "0";
    ParameterInfo plain;
    plain.name = "rest";
    struct Case {
        std::optional<SignatureInfo> signature;
        QStringList lines; // empty: no card
    };
    SignatureInfo full;
    full.parameters = {count, plain};
    // An empty return type is not the same as none: it is set, so the line "Returns: " appears
    // with nothing after it. The signature without a return type or parameters gives no lines.
    full.returnType = "";
    SignatureInfo returnsOnly;
    returnsOnly.returnType = "Bool";
    // The last two cases, an empty signature and no signature at all, must look alike: neither may
    // leave an empty card behind.
    const Case cases[] = {
        {full, {"count: Int = 0", "rest", "Returns: "}},
        {returnsOnly, {"Returns: Bool"}},
        {SignatureInfo(), {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // The symbol is made afresh for each case, so no signature is carried over from the one
        // before.
        SymbolItem item = symbolNamed("function", "make", 3);
        item.signature = c.signature;
        f.model.inspectSymbol(item);
        QWidget* card = cardTitled(&f.pane, "Signature");
        EXPECT_EQ(card != nullptr, !c.lines.isEmpty()) << c.lines.join(',').toStdString();
        if (card != nullptr) {
            EXPECT_EQ(shownTexts(card, "signature-line"), c.lines);
        }
    }
}

TEST(DetailPane, ConfidenceBadgeWords)
{
    // The words are matched exactly, including case, and anything else falls back to "low". "High"
    // with a capital therefore does not earn the high badge, and an unknown word never overstates
    // the confidence.
    const std::pair<QString, QString> cases[] = {
        {"high", "high"}, {"medium", "medium"}, {"low", "low"},
        {"High", "low"},  {"", "low"},          {"certain", "low"},
    };
    for (const auto& [word, label] : cases) {
        // The badge is made without a parent to delete it, so the test takes ownership.
        std::unique_ptr<QLabel> badge(ContentView::confidenceBadge(word));
        EXPECT_EQ(badge->text(), label) << word.toStdString();
    }
}

TEST(DetailPane, CrossFileRowsNavigateToTheOtherEnd)
{
    DetailFixture f;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/main.js", "main.js", "script");
    // The first edge leads into main from other.js and the second leads out of main to lib.js, so
    // one belongs under "Called By" and the other under "Calls". Their confidence words differ in
    // case on purpose, for the badge checks below.
    analysis.callEdges = {
        CallEdge("/p/other.js", "/p/main.js", "caller", "main", "High", "name", 9),
        CallEdge("/p/main.js", "/p/lib.js", "main", "helper", "high", "import", 4)};
    const SymbolItem main = symbolNamed("function", "main", 2);
    analysis.symbols = {main};
    f.show(analysis);
    f.model.inspectSymbol(main);

    QWidget* calls = cardTitled(&f.pane, "Calls");
    QWidget* calledBy = cardTitled(&f.pane, "Called By");
    ASSERT_NE(calls, nullptr);
    ASSERT_NE(calledBy, nullptr);
    // The expected path goes through the same kind of helper call with an empty root, so the test
    // does not fix how a path outside a root is written.
    EXPECT_EQ(rowsOf(calls, "cross-file-row"),
              QStringList{"helper | in " + WorkspaceSupport::relativePath("/p/lib.js", "")
                          + " | Navigate"});
    EXPECT_EQ(rowsOf(calledBy, "cross-file-row"),
              QStringList{"caller | in " + WorkspaceSupport::relativePath("/p/other.js", "")
                          + " | Navigate"});
    // The incoming edge says "High", which is not one of the exact words, and so shows as "low".
    EXPECT_EQ(shownTexts(calledBy, "confidence-badge"), QStringList{"low"});
    EXPECT_EQ(shownTexts(calls, "confidence-badge"), QStringList{"high"});

    // The incoming edge is turned around: it leads to the caller's file.
    rowButton(calledBy, 0, "cross-file-row")->click();
    EXPECT_EQ(f.model.selectedEntryID().value_or(QString()), "/p/other.js");
    // The click above moved the selection to the other file, so the analysis and the symbol are
    // set up again before the outgoing row is tried.
    f.show(analysis);
    f.model.inspectSymbol(main);
    rowButton(cardTitled(&f.pane, "Calls"), 0, "cross-file-row")->click();
    EXPECT_EQ(f.model.selectedEntryID().value_or(QString()), "/p/lib.js");
}

TEST(DetailPane, ACardOfTwoHundredRowsHoldsThemAll)
{
    DetailFixture f;
    FileAnalysis analysis = FileAnalysis::skeleton("/p/big.js", "big.js", "script");
    for (int i = 0; i < 200; ++i) {
        DependencyItem item;
        item.type = "import";
        item.label = QString("m%1").arg(i);
        item.detail = "module";
        analysis.dependencies.append(item);
    }
    f.show(analysis);
    const QStringList rows = rowsOf(cardTitled(&f.pane, "Dependencies"));
    // The size is asserted first because last() needs a list that is not empty.
    ASSERT_EQ(rows.size(), 200);
    // Numbering starts at 0, so the 200th row is m199. Finding it last shows that the order is
    // kept and the end is not cut off.
    EXPECT_EQ(rows.last(), "m199 | module | Inspect");
}

TEST(DetailPane, ASymbolWithMoreCallersThanListedSaysHowManyAndWhereTheListStops)
{
    // The engine lists the first 400 callers from other files and gives the total.
    QByteArray callers;
    // Puts a comma before each caller but the first, as JSON allows none at the end. The number
    // fills both places in the text, so caller c0 is in /p/f0.js and c399 in /p/f399.js.
    for (int i = 0; i < 400; ++i) {
        callers += (i > 0 ? "," : "")
                   + QString(R"({"kind":"function","name":"c%1","line":3,"path":"/p/f%1.js"})")
                         .arg(i)
                         .toUtf8();
    }
    // Goes through the real decoder, so the total is tested from the JSON to the card. "hub" lists
    // 400 callers of 5,000, while the total for "few" equals its list of one.
    const FileAnalysis analysis = EnginePayloadAdapter::decode(
        R"({"path":"/p/hub.js","fileName":"hub.js","language":"script","summary":"ok",)"
        R"("analysisSourceMode":"ast","symbols":[)"
        R"({"kind":"function","name":"hub","line":1,"calledByTotal":5000,"calledBy":[)"
        + callers
        + R"(]},{"kind":"function","name":"few","line":9,"calledByTotal":1,)"
          R"("calledBy":[{"kind":"function","name":"hub","line":1}]}]})");
    ASSERT_EQ(analysis.symbols.size(), 2);
    // Both names refer into the analysis, which must therefore stay alive and unchanged until the
    // test ends.
    const SymbolItem& hub = analysis.symbols.at(0);
    const SymbolItem& few = analysis.symbols.at(1);

    // The symbol's row in the overview and in a Members card.
    EXPECT_EQ(ContentView::symbolSubtitle(hub),
              "function \u2022 line 1 \u2022 400 of 5,000 callers");
    // When the total equals the number listed, the "of" part is dropped, and a count of one takes
    // the singular.
    EXPECT_EQ(ContentView::symbolSubtitle(few), "function \u2022 line 9 \u2022 1 caller");

    DetailFixture f;
    f.show(analysis);
    f.model.inspectSymbol(hub);
    QWidget* card = cardTitled(&f.pane, "Called By");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shownTexts(card, "caller-count"), QStringList{"400 of 5,000 callers"});
    const QList<QLabel*> end = shown<QLabel>(card, "list-end-notice");
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(end.first()->text(), "The list shows the first 400 of 5,000 callers.");
    EXPECT_TRUE(shownTexts(card, "empty-notice").isEmpty());
    // The count heads the card, the notice ends it below the listed rows.
    auto* rows = card->findChild<LazyRowStack*>();
    ASSERT_NE(rows, nullptr);
    // The stack holds the 400 listed callers, not the 5,000 of the total.
    EXPECT_EQ(rows->rowCount(), 400);
    const QLayout* stack = card->layout();
    EXPECT_LT(stack->indexOf(shown<QLabel>(card, "caller-count").first()), stack->indexOf(rows));
    EXPECT_GT(stack->indexOf(end.first()), stack->indexOf(rows));

    // A total no larger than the list says nothing more.
    f.model.inspectSymbol(few);
    // The old pointer belongs to the card for "hub", so the card is looked up again after the
    // selection changes.
    card = cardTitled(&f.pane, "Called By");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(rowsOf(card).size(), 1);
    EXPECT_TRUE(shownTexts(card, "caller-count").isEmpty());
    EXPECT_TRUE(shownTexts(card, "list-end-notice").isEmpty());
}
