#include "support/EngineRunner.h"
#include "support/FixtureProject.h"

#include <QDir>

#include <gtest/gtest.h>

// A gorilla/mux server whose routes share a path and differ in method, with
// handlers wrapped in middleware and declared below the registrations (one
// of them, handleGetBlocks, right below a route it does not handle), an
// Express router mounted through an inline require, routers mounted in the
// file that declares them (one inside another, one imported and mounted on a
// mounted one), routers mounted without a path, and a browser script that
// calls them all.

namespace {

class RouteHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_project = new FixtureProject(QStringLiteral("links/formlinks"));
        runProject({QStringLiteral("--build-index")});
    }
    static void TearDownTestSuite()
    {
        delete s_project;
        s_project = nullptr;
    }

    static QString root() { return s_project->root(); }
    static QVariantMap runProject(const QStringList& mode) { return s_project->run(mode); }

    static QVariantMap analysisOf(const char* relative)
    {
        return runProject(
            {QStringLiteral("--path"), root() + QLatin1Char('/') + QString::fromUtf8(relative)});
    }

    static FixtureProject* s_project;
};

FixtureProject* RouteHandlers::s_project = nullptr;

TEST_F(RouteHandlers, CallsReachTheRouteOfTheirMethodAndPathAndItsNamedHandler)
{
    const QVariantMap client = analysisOf("web/app.js");
    QStringList links;
    for (const QVariant& entry : client.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = entry.toMap();
        QStringList routes;
        for (const QVariant& value : call.value(QStringLiteral("routes")).toList())
            routes << value.toMap().value(QStringLiteral("name")).toString();
        links << QStringLiteral("%1 %2 -> %3")
                     .arg(call.value(QStringLiteral("method")).toString(),
                          call.value(QStringLiteral("url")).toString(),
                          routes.join(QStringLiteral(", ")));
    }
    EXPECT_EQ(links, (QStringList{
                         // The PATCH route only, not the DELETE route of the same path.
                         "PATCH /boards/* -> PATCH /boards/{id}",
                         "POST /boards/*/undelete -> POST /boards/{id}/undelete",
                         // Mounted through require('./routes/users') at /api.
                         "GET /api/me -> GET /me",
                         // Reached only at /api/posts.
                         "GET /posts -> ",
                         // A router mounted where it is declared, at /shop.
                         "GET /shop/cart -> GET /cart",
                         "GET /cart -> ",
                         // Mounted on that router: /shop, then /admin.
                         "GET /shop/admin/stats -> GET /stats",
                         "GET /admin/stats -> ",
                         // Imported and mounted on it: /shop/orders only.
                         "GET /shop/orders/recent -> GET /recent",
                         "GET /orders/recent -> ",
                         // The app's own route keeps its path.
                         "GET /health -> GET /health",
                         // A Koa router mounted through its routes().
                         "GET /books/shelf -> GET /shelf",
                         "GET /shelf -> ",
                         // An import mounted on a router of the importing file.
                         "GET /store/v2/reviews/top -> GET /top",
                         "GET /reviews/top -> ",
                         // Mounted behind a list of middleware.
                         "GET /legacy/old -> GET /old",
                         "GET /old -> ",
                         // Mounted without a path, through a required module and
                         // on a router made and mounted in place: /gw only.
                         "GET /gw/accounts/* -> GET /accounts/:id",
                         "GET /accounts/* -> ",
                         "POST /gw/invoices -> POST /invoices",
                         "POST /invoices -> ",
                     }));

    QStringList handled;
    for (const QVariant& entry : client.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = entry.toMap();
        for (const QVariant& value : symbol.value(QStringLiteral("calls")).toList()) {
            const QString detail = value.toMap().value(QStringLiteral("detail")).toString();
            if (detail.startsWith(QLatin1String("handles ")))
                handled << QStringLiteral("%1 -> %2")
                               .arg(symbol.value(QStringLiteral("name")).toString(),
                                    value.toMap().value(QStringLiteral("name")).toString());
        }
    }
    EXPECT_EQ(handled,
              (QStringList{"patchBoard -> handlePatchBoard", "undelete -> handleUndelete"}));
}

TEST_F(RouteHandlers, TheNamedHandlerListsTheCallersAndTheCallableNearbyNone)
{
    QStringList callers;
    for (const QVariant& entry :
         analysisOf("server/api.go").value(QStringLiteral("symbols")).toList()) {
        for (const QVariant& member : entry.toMap().value(QStringLiteral("members")).toList()) {
            const QVariantMap method = member.toMap();
            QStringList names;
            for (const QVariant& caller : method.value(QStringLiteral("calledBy")).toList())
                names << caller.toMap().value(QStringLiteral("name")).toString();
            callers << QStringLiteral("%1 <- %2")
                           .arg(method.value(QStringLiteral("name")).toString(),
                                names.join(QStringLiteral(", ")));
        }
    }
    EXPECT_EQ(callers, (QStringList{"registerRoutes <- ", "handleGetBlocks <- ",
                                    "handlePatchBoard <- patchBoard", "handleDeleteBoard <- ",
                                    "handleUndelete <- undelete"}));
}

} // namespace
