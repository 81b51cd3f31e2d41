#include "route_labels_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

// Route registrations in the shapes real applications write them: methods
// as tuples and sets, group routes with an empty or relative path, Feign
// clients (calls, not routes), paths built from constants, and script calls
// that only a server receiver or a request handler makes a registration.
// Client URLs: schemes that are no HTTP, and a dynamic base before the path.

namespace {

using route_labels_support::callLabels;

QStringList routeLabels(const QVariantMap& analysis)
{
    return route_labels_support::routeLabels(analysis, route_labels_support::Handlers::Left);
}

struct ShapeCase {
    const char* name;
    const char* fixture; // below tests/fixtures/links/shapes
    QStringList routes;  // "METHOD path" in file order
    QStringList calls;   // "METHOD url @line" in file order
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.fixture << ")";
}

class RouteShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RouteShapes, RoutesAndCallsAsWritten)
{
    const ShapeCase& c = GetParam();
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("links/shapes/") + QString::fromUtf8(c.fixture)));
    EXPECT_EQ(routeLabels(analysis), c.routes);
    EXPECT_EQ(callLabels(analysis), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    ServerDeclarations, RouteShapes,
    ::testing::Values(
        ShapeCase{"flaskMethodsAsTupleSetListOrName",
                  "python/tuple_methods.py",
                  {"POST /a", "GET, POST /b", "PUT, DELETE /c", "GET /d", "METHODS /e"},
                  {}},
        ShapeCase{"ginGroupEmptyAndRelativePaths",
                  "go/groups.go",
                  {"GET /", "POST /", "GET version", "GET apps/:id", "GET /health"},
                  {}},
        ShapeCase{"javaFeignClientIsNoRoute", "java/demo/client/UserClient.java", {}, {}},
        ShapeCase{"kotlinFeignClientIsNoRouteBesideAController",
                  "kotlin/UserClient.kt",
                  {"GET /api/health"},
                  {}},
        ShapeCase{"springPathsFromConstantsResolveOrGiveNoRoute",
                  "java/demo/web/UserController.java",
                  {"GET /api/users/c", "GET /api/d", "GET /api/users/{id}", "POST /api/admin/x",
                   "DELETE /api/z", "GET /api/v1/imported", "GET /api"},
                  {}}),
    NamedBy<&ShapeCase::name>());

INSTANTIATE_TEST_SUITE_P(
    ScriptReceivers, RouteShapes,
    ::testing::Values(
        ShapeCase{"browserFolderApiCallsAreRequests",
                  "script/public/src/client/topic.js",
                  {},
                  {"GET /api/users @7", "POST /api/topics @10"}},
        ShapeCase{"serverRouterInClientNamedFolder",
                  "script/server/client/routes.js",
                  {"GET /api/users", "POST /api/users"},
                  {}},
        ShapeCase{"windowScriptNeedsRequestHandler",
                  "script/src/widgets/search.js",
                  {"GET /api/handled"},
                  {"GET /api/search @4"}},
        ShapeCase{"callsWithoutAHandlerAreRequests",
                  "script/src/agent.js",
                  {"GET /health", "POST /items"},
                  {}},
        ShapeCase{"awaitedAndChainedCallsAreRequests",
                  "script/src/server/flows.js",
                  {"GET /kept", "POST /kept2"},
                  {}},
        ShapeCase{"clientNamedReceiversNeedAServer",
                  "script/src/server/api.js",
                  {"GET /users", "GET /users/:id"},
                  {"GET /users/* @9", "GET /remote/users @8"}},
        ShapeCase{"expressRouterInTestFixtures",
                  "script/test/fixtures/stub-server.js",
                  {"GET /stub/items", "POST /stub/items"},
                  {"POST /stub/other @6"}},
        ShapeCase{"testThatBuildsARealServer", "script/test/server.test.js", {"GET /ping"}, {}},
        // Middleware and packages mounted without a path are no mounts (of a
        // module's named exports, only a router by its name); project routers are.
        ShapeCase{"mountsWithoutAPath",
                  "script/src/server/mounts.js",
                  {"GET /local", "USE /", "USE /", "USE /", "USE /", "USE /", "USE /", "USE /",
                   "USE /v1"},
                  {}}),
    NamedBy<&ShapeCase::name>());

INSTANTIATE_TEST_SUITE_P(ClientUrls, RouteShapes,
                         ::testing::Values(ShapeCase{"formActionsOfOtherSchemes",
                                                     "urls/public/page.html",
                                                     {},
                                                     {"GET /message @7"}}),
                         NamedBy<&ShapeCase::name>());

// A client of the project's own server: each call links to the route that
// serves it, or to none.
class ClientUrlLinks : public ::testing::Test {
protected:
    static QString root()
    {
        return QDir(fixturePath(QStringLiteral("links/shapes/urls"))).absolutePath();
    }
    QVariantMap run(const QStringList& mode) const
    {
        const EngineRun result =
            runEngine(QStringList{QStringLiteral("--root"), root(), QStringLiteral("--cache"),
                                  m_cache.filePath(QStringLiteral("index.bin"))}
                      + mode);
        EXPECT_EQ(result.exitCode, 0);
        return result.json();
    }
    // "line -> METHOD path@line" per linked call, "line -> none" otherwise.
    QStringList linksOf(const char* relative) const
    {
        run({QStringLiteral("--build-index")});
        const QVariantMap analysis = run(
            {QStringLiteral("--path"), root() + QLatin1Char('/') + QString::fromUtf8(relative)});
        QStringList links;
        for (const QVariant& entry : analysis.value(QStringLiteral("httpCalls")).toList()) {
            const QVariantMap call = entry.toMap();
            QStringList routes;
            for (const QVariant& value : call.value(QStringLiteral("routes")).toList()) {
                const QVariantMap route = value.toMap();
                routes << QStringLiteral("%1@%2")
                              .arg(route.value(QStringLiteral("name")).toString())
                              .arg(route.value(QStringLiteral("line")).toInt());
            }
            links << QStringLiteral("%1 -> %2")
                         .arg(call.value(QStringLiteral("line")).toInt())
                         .arg(routes.isEmpty() ? QStringLiteral("none")
                                               : routes.join(QLatin1Char(',')));
        }
        return links;
    }

    TempDir m_cache;
};

TEST_F(ClientUrlLinks, DynamicBaseStandsForAnOriginNeverForARouteSegment)
{
    EXPECT_EQ(linksOf("public/js/main.js"),
              (QStringList{"4 -> GET /message@4", "5 -> GET /application/:id/security@5",
                           "6 -> none", "7 -> GET /api/ping@6"}));
}

TEST_F(ClientUrlLinks, NoCallLinksToTheRouteOnItsOwnLine)
{
    EXPECT_EQ(linksOf("server.js"), (QStringList{"7 -> none"}));
}

} // namespace

namespace {

// Constants built from constants, thirty uses a level: each is worked out
// once, however often it is used.
TEST(SpringConstantPaths, NestedConstantsAreWorkedOutOnce)
{
    TempDir dir;
    QByteArray text = "package p;\n\n@RestController\npublic class Paths {\n"
                      "    static final String C0 = \"\";\n";
    for (int level = 1; level < 7; ++level) {
        QByteArrayList uses;
        for (int k = 0; k < 30; ++k)
            uses << "C" + QByteArray::number(level - 1);
        text += "    static final String C" + QByteArray::number(level) + " = " + uses.join(" + ")
                + ";\n";
    }
    text += "    @GetMapping(C6 + \"/x\")\n    public void x() {}\n}\n";
    const QVariantMap analysis = dumpFileJson(dir.write(QStringLiteral("Paths.java"), text));
    EXPECT_EQ(routeLabels(analysis), QStringList{QStringLiteral("GET /x")});
}

} // namespace
