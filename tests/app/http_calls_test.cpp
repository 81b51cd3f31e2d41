// A file's HTTP requests and the routes they reach: a fetch at the top of a
// script, a page's <script> block and its form show in the file's overview, a
// form's Inspect lists the route it posts to, and a request leads to its route.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "bridge/EnginePayloadAdapter.h"
#include "ui/DetailPane.h"
#include "ui/MainWindow.h"
#include "ui/OverviewPane.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// Checks HTTP requests at two levels: one test drives a main window over a copied fixture project,
// and a parameterised one feeds small JSON payloads straight to the decoder. The window test
// selects one file after another through selectAndWait and reads the cards of the overview and
// detail panes, so its steps build on each other and their order matters. The shared wait
// condition asks for a ready index as well as a settled model. The decoder test needs neither
// window nor engine: a case gives one symbol and one request and states which relations must join
// them.
bool idle(const WorkspaceViewModel& model)
{
    return model.indexReady() && settled(model);
}

// An entry's id is the root path, a slash and the relative name. The wait checks the file name and
// the Finished status besides idle, because idle alone could still hold for the file selected
// before. A failed ASSERT returns from this helper and not from the calling test, which then goes
// on.
void selectAndWait(WorkspaceViewModel& model, const QString& name)
{
    model.setSelectedEntryID(model.rootPath() + '/' + name);
    ASSERT_TRUE(waitFor([&] {
        return idle(model) && model.selectedAnalysis().fileName == name
               && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
    }));
}

} // namespace

TEST(HttpCalls, TopLevelRequestsShowInTheFileAndTheFormListsItsRoute)
{
    // Locals are destroyed in reverse order, so the window goes before the model it was made with,
    // and both go before the folder and the engine scope declared here.
    const ScopedEngine builtEngine{QString()};
    TempDir dir;
    // A copy, so that parallel runs share no index cache.
    const QString root = copyFixture(dir, QStringLiteral("app/toplevel-calls"));
    WorkspaceViewModel model;
    const std::unique_ptr<MainWindow> window =
        createMainWindow(model, {QStringLiteral("corvalt"), root});
    window->show();
    // This wait has an explicit limit of 30000, since it covers opening the project and indexing
    // it, not just one file.
    ASSERT_TRUE(waitFor([&] { return idle(model); }, 30000));
    auto* overview = window->findChild<OverviewPane*>();
    auto* detail = window->findChild<DetailPane*>();
    ASSERT_TRUE(overview != nullptr && detail != nullptr);

    // A script of one top-level fetch: its request, not "No Symbols".
    selectAndWait(model, QStringLiteral("top.js"));
    // The model has finished by now, but widgets may still have events pending, so these run
    // before the cards are read.
    pumpFor(50);
    QWidget* calls = cardTitled(overview, QStringLiteral("HTTP Calls"));
    ASSERT_NE(calls, nullptr) << cardTitles(overview).join(", ").toStdString();
    EXPECT_EQ(rowsOf(calls),
              QStringList{"GET /top | fetch \u2022 line 1 \u2022 \u2192 GET /top in server.js:3 | "
                          "Inspect"});
    EXPECT_FALSE(cardTitles(overview).contains("No Symbols"));

    // Beside the symbols: the top-level request and the one inside a function.
    selectAndWait(model, QStringLiteral("client.js"));
    pumpFor(50);
    // The card is looked up again after each change of file, since the one found for the previous
    // file may be gone.
    calls = cardTitled(overview, QStringLiteral("HTTP Calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(rowsOf(calls),
              (QStringList{"GET /top | fetch \u2022 line 1 \u2022 \u2192 GET /top in server.js:3 | "
                           "Inspect",
                           "GET /api/items | fetch \u2022 line 3 \u2022 in loadItems \u2022 "
                           "\u2192 GET /api/items in server.js:5 | Inspect"}));
    // Exactly one symbol card remains, so showing the requests neither replaces the symbols nor
    // adds a card of that kind.
    EXPECT_EQ(shown(overview, QStringLiteral("symbol-card")).size(), 1);

    // A request inspected lists the route it reaches, and leads there.
    rowButton(calls, 0)->click();
    pumpFor(50);
    EXPECT_EQ(model.detailTitle(), "HTTP Call: GET /top");
    // This card belongs to the detail pane, where the reached route is a row of its own, not a
    // part of the subtitle as in the overview.
    QWidget* reached = cardTitled(detail, QStringLiteral("Calls"));
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(shownTexts(reached, QStringLiteral("row-title")), QStringList{"GET /top"});
    EXPECT_GT(model.snippetFocusLine(), 0) << "the request's line is marked";

    // The page: its form and its <script> block's fetch.
    selectAndWait(model, QStringLiteral("index.html"));
    pumpFor(50);
    calls = cardTitled(overview, QStringLiteral("HTTP Calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(rowsOf(calls),
              (QStringList{"POST /api/login | form \u2022 line 3 \u2022 \u2192 POST /api/login in "
                           "server.js:4 | Inspect",
                           "GET /api/items | fetch \u2022 line 5 \u2022 \u2192 GET /api/items in "
                           "server.js:5 | Inspect"}));
    // The iterators come from separate calls to selectedAnalysis, so the selection must stay as it
    // is until the form has been inspected.
    const auto form = std::find_if(model.selectedAnalysis().symbols.begin(),
                                   model.selectedAnalysis().symbols.end(),
                                   [](const SymbolItem& symbol) { return symbol.kind == "form"; });
    ASSERT_NE(form, model.selectedAnalysis().symbols.end());
    model.inspectSymbol(*form);
    pumpFor(50);
    QWidget* formCalls = cardTitled(detail, QStringLiteral("Calls"));
    ASSERT_NE(formCalls, nullptr);
    EXPECT_EQ(shownTexts(formCalls, QStringLiteral("row-title")), QStringList{"POST /api/login"});
    savePicture(*window, QStringLiteral("toplevel-calls"));

    // Its Inspect leads to the route in server.js.
    rowButton(formCalls, 0)->click();
    // The click changes both the selected file and the inspection. The wait asks for both, since
    // server.js alone would not show that the route was opened.
    ASSERT_TRUE(waitFor([&] {
        return idle(model) && model.selectedAnalysis().fileName == "server.js"
               && model.inspectionSelection().kind == InspectionSelection::Case::Route;
    }));
    EXPECT_EQ(model.detailTitle(), "POST /api/login");
}

namespace {

// One payload for the decoder. An empty list of calls means that the request must stay unattached,
// and the label also becomes part of the test's name.
struct AttachCase {
    const char* label;
    const char* symbol; // one symbol of the file
    const char* call;   // one entry of httpCalls
    QStringList calls;  // the symbol's calls afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AttachCase. Without it a failure would print the parameter less readably.
void PrintTo(const AttachCase& c, std::ostream* out)
{
    *out << c.label;
}

class TopLevelRequests : public ::testing::TestWithParam<AttachCase> {};

} // namespace

TEST_P(TopLevelRequests, JoinTheDeclarationOnTheirLine)
{
    const AttachCase& c = GetParam();
    // The symbol and the request are spliced in as the only elements of their arrays, so each must
    // be one complete JSON object with no comma after it.
    const FileAnalysis analysis = EnginePayloadAdapter::decode(
        R"({"path":"/p/page.html","fileName":"page.html","language":"html","summary":"",)"
        R"("analysisSourceMode":"ast","symbols":[)"
        + QByteArray(c.symbol) + R"(],"httpCalls":[)" + c.call + "]}");
    QStringList calls;
    // The type is spelled out as std::function because the lambda calls itself by name, which an
    // auto variable would not allow in its own initializer.
    std::function<void(const QVector<SymbolItem>&)> collect = [&](const QVector<SymbolItem>& list) {
        for (const SymbolItem& symbol : list) {
            for (const SymbolRelationItem& call : symbol.calls) {
                calls.append(symbol.name + " -> " + call.name);
            }
            // Members are searched too: in the nested case the section adds nothing, then its form
            // gives "save -> POST /save".
            collect(symbol.members);
        }
    };
    collect(analysis.symbols);
    EXPECT_EQ(calls, c.calls);
    // The request stays in the file's own list in the joined cases and in the near misses alike.
    // The ASSERT comes first because the next line dereferences the optional.
    ASSERT_TRUE(analysis.httpCalls.has_value());
    ASSERT_EQ(analysis.httpCalls->size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TopLevelRequests,
    ::testing::Values(
        AttachCase{"html form",
                   R"({"kind":"form","name":"/api/login","line":3})",
                   R"({"method":"POST","url":"/api/login","line":3,"via":"form","routes":[)"
                   R"({"name":"POST /api/login","path":"/p/server.js","line":4}]})",
                   {"/api/login -> POST /api/login"}},
        AttachCase{"php form nested in a section",
                   R"({"kind":"section","name":"main","line":1,"members":[)"
                   R"({"kind":"form","name":"save","line":9}]})",
                   R"({"method":"POST","url":"/save","line":9,"via":"form","routes":[)"
                   R"({"name":"POST /save","path":"/p/routes.php","line":2}]})",
                   {"save -> POST /save"}},
        AttachCase{"script variable",
                   R"({"kind":"variable","name":"ready","line":1})",
                   R"({"method":"GET","url":"/top","line":1,"via":"fetch","routes":[)"
                   R"({"name":"GET /top","path":"/p/server.js","line":3}]})",
                   {"ready -> GET /top"}},
        // Near misses: a declaration whose body the engine would have named, a call
        // inside a callable, a declaration on another line, a call that reaches no
        // route.
        AttachCase{"function on the same line",
                   R"({"kind":"function","name":"later","line":1})",
                   R"({"method":"GET","url":"/top","line":1,"via":"fetch","routes":[)"
                   R"({"name":"GET /top","path":"/p/server.js","line":3}]})",
                   {}},
        AttachCase{"call with a caller",
                   R"({"kind":"variable","name":"x","line":4})",
                   R"({"method":"GET","url":"/top","line":4,"via":"fetch","fromName":"load",)"
                   R"("fromKind":"function","fromLine":2,"routes":[)"
                   R"({"name":"GET /top","path":"/p/server.js","line":3}]})",
                   {}},
        AttachCase{"another line",
                   R"({"kind":"form","name":"/api/login","line":3})",
                   R"({"method":"GET","url":"/api/items","line":5,"via":"fetch","routes":[)"
                   R"({"name":"GET /api/items","path":"/p/server.js","line":5}]})",
                   {}},
        AttachCase{"no route",
                   R"({"kind":"form","name":"/nowhere","line":3})",
                   R"({"method":"POST","url":"/nowhere","line":3,"via":"form"})",
                   {}}),
    [](const ::testing::TestParamInfo<AttachCase>& info) {
        // Test names may not hold spaces, so "html form" becomes "html_form". Labels must still
        // differ after this change, as names within a suite have to be unique.
        QString name = QString::fromLatin1(info.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });
