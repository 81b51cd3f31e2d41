// A route's callers: the HTTP calls the engine found for it show when the route
// is inspected, and following such a call from its caller selects the route.

#include "PaneTestSupport.h"
#include "RefreshTestSupport.h"

#include "ui/DetailPane.h"

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// routes.js declares GET /top at line 3, called from listTopProducts in client.js.
void writeRouteProject(RefreshProject& project)
{
    project.dir.write("p/routes.js", "// routes\n\nrouter.get('/top', top);\n");
    project.dir.write("p/client.js", "// client\n\n\nfunction listTopProducts() {}\n");
    // The links between the two files carry absolute paths, and the temporary folder's path is
    // known only at run time, so it is spliced into the answers.
    const QByteArray root = project.dir.filePath("p").toUtf8();
    project.dir.write(
        "answers/routes.js.json",
        R"({"path":"@PATH@","fileName":"routes.js","language":"script","summary":"1 route",)"
        R"("analysisSourceMode":"ast","symbols":[],"routes":[{"method":"GET","path":"/top",)"
        R"("label":"GET /top","line":3,"snippet":"router.get('/top', top);","detail":"route",)"
        R"("calledFrom":[{"name":"listTopProducts","path":")"
            + root + R"(/client.js","line":4,"detail":"fetch GET /top","confidence":"high"}]}]})");
    // The same call seen from the other end. Its kind is "route", and its name and line repeat the
    // label and line of the route in the first answer, so the two ends describe one link.
    project.dir.write(
        "answers/client.js.json",
        R"({"path":"@PATH@","fileName":"client.js","language":"script","summary":"1 function",)"
        R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"listTopProducts",)"
        R"("line":4,"calls":[{"kind":"route","name":"GET /top","path":")"
            + root + R"(/routes.js","line":3,"detail":"fetch -> route in routes.js"}]}]})");
}

} // namespace

// The callers are checked first in the model and then in the pane built on it, so a failure tells
// which of the two lost them.
TEST(WorkspaceRoutes, AnInspectedRouteListsTheCallsThatReachIt)
{
    RefreshProject project;
    writeRouteProject(project);
    project.open();
    project.model.setSelectedEntryID(project.path("routes.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().routes.size() == 1;
    }));
    project.model.inspectRoute(project.model.selectedAnalysis().routes.first());
    ASSERT_EQ(project.model.detailCalledBy().size(), 1);
    EXPECT_EQ(project.model.detailCalledBy().first().name, "listTopProducts");

    DetailPane pane(project.model);
    QWidget* card = cardTitled(&pane, QStringLiteral("Called By"));
    ASSERT_NE(card, nullptr);
    // The whole list is compared, so a second row or a repeated caller would fail too.
    EXPECT_EQ(shownTexts(card, QStringLiteral("row-title")), QStringList{"listTopProducts"});

    // Its Inspect button leads to the caller.
    rowButton(card, 0)->click();
    // The click leads to another file, so the caller can be inspected only when the analysis of
    // client.js is there.
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.detailTitle() == "Function: listTopProducts";
    }));
    // With nothing selected, value_or gives an empty string and the check fails plainly, where
    // value() would throw.
    EXPECT_EQ(project.model.selectedEntryID().value_or(QString()), project.path("client.js"));
}

TEST(WorkspaceRoutes, FollowingAnHttpCallSelectsTheRoute)
{
    RefreshProject project;
    writeRouteProject(project);
    project.open();
    project.model.setSelectedEntryID(project.path("client.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "client.js";
    }));
    // The only symbol of client.js is listTopProducts, and its only call is the route.
    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.first());
    project.model.inspectRelation(project.model.detailCalls().first());
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "routes.js";
    }));
    // The answer for routes.js has no symbols, so the link can be resolved only among the file's
    // routes.
    EXPECT_EQ(project.model.inspectionSelection().kind, InspectionSelection::Case::Route);
    EXPECT_EQ(project.model.detailTitle(), "GET /top");
    // The route reached this way also lists its caller, so the link can be followed back.
    EXPECT_EQ(project.model.detailCalledBy().size(), 1);
}
