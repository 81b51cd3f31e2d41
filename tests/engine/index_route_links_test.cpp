#include "support/EngineRunner.h"
#include "support/FixtureProject.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// A small Express project whose client calls, test requests and router
// mounts look like those of real projects: middleware between a mount's path
// and its router, a router mounted inside another mounted router, an axios instance held in a member, a URL that ends in an
// id with several longer routes below it, a settings router mounted where
// the project does not show, and test code that sends requests with a
// client named api.

namespace {

class RouteLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_project = new FixtureProject(QStringLiteral("links/routelinks"));
        runProject({QStringLiteral("--build-index")});
    }
    static void TearDownTestSuite()
    {
        delete s_project;
        s_project = nullptr;
    }

    static QString root() { return s_project->root(); }
    static QString file(const char* relative) { return s_project->file(relative); }
    static QVariantMap runProject(const QStringList& mode) { return s_project->run(mode); }

    static QStringList routesOf(const char* relative)
    {
        QStringList routes;
        const QVariantMap analysis = runProject({QStringLiteral("--path"), file(relative)});
        for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList()) {
            const QVariantMap route = entry.toMap();
            routes << QStringLiteral("%1 %2").arg(route.value(QStringLiteral("method")).toString(),
                                                  route.value(QStringLiteral("path")).toString());
        }
        return routes;
    }

    static FixtureProject* s_project;
};

FixtureProject* RouteLinks::s_project = nullptr;

TEST_F(RouteLinks, ClientCallsLinkToTheRouteThatServesThemOrToNone)
{
    const QVariantMap api = runProject({QStringLiteral("--path"), file("client/src/api.ts")});
    QStringList links;
    for (const QVariant& entry : api.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = entry.toMap();
        QStringList routes;
        for (const QVariant& value : call.value(QStringLiteral("routes")).toList()) {
            const QVariantMap route = value.toMap();
            routes << QStringLiteral("%1 @%2:%3")
                          .arg(route.value(QStringLiteral("name")).toString(),
                               QDir(root()).relativeFilePath(
                                   route.value(QStringLiteral("path")).toString()))
                          .arg(route.value(QStringLiteral("line")).toInt());
        }
        links << QStringLiteral("%1 %2 (%3) -> %4")
                     .arg(call.value(QStringLiteral("method")).toString(),
                          call.value(QStringLiteral("url")).toString(),
                          call.value(QStringLiteral("fromName")).toString(),
                          routes.join(QStringLiteral(", ")));
    }
    links.sort();
    EXPECT_EQ(links,
              (QStringList{
                  // The router is mounted with middleware between path and router.
                  "GET /api/request/list (requests) -> GET /list @server/routes/request.ts:5",
                  // The route of the URL's own length, not the four it could begin.
                  "GET /api/subscribers/* (subscriber) -> GET /:id @server/routes/subscribers.ts:6",
                  // A router mounted inside a mounted router: /api/v2, then /members.
                  "GET /api/v2/members/* (member) -> GET /:id @server/routes/members.ts:5",
                  // Not at /members alone: the router that mounts it there is mounted too.
                  "GET /members/* (memberOutsideItsMount) -> ",
                  // The user settings router matches the URL's end only, and the
                  // settings router, whose mount is unknown, contradicts that guess.
                  "POST /api/v1/settings/main (saveSettings) -> ",
              }));
}

TEST_F(RouteLinks, RequestsAreNoRoutes)
{
    // this.axios.get(...) asks a server; it declares no route of its own.
    EXPECT_EQ(routesOf("client/src/api.ts"), QStringList());
    // Awaited and chained requests of a test are no routes either.
    EXPECT_EQ(routesOf("server/__tests__/subscribers.spec.ts"), QStringList());
    EXPECT_EQ(routesOf("server/routes/request.ts"), (QStringList{"GET /list", "POST /approve"}));
}

} // namespace
