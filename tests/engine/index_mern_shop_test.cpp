/*
 * Checks how the index links a small client and server shop: which route serves each client call,
 * which callers each route lists, and which hit a search puts first. One project is created and
 * indexed before the first test, and the tests then only send requests to it, so they can run in
 * any order. Each answer arrives as nested variant maps, and the two linking tests flatten theirs
 * into short strings so that one list comparison covers the whole answer.
 */
#include "support/EngineRunner.h"
#include "support/FixtureProject.h"

#include <QDir>

#include <gtest/gtest.h>

// A small shop laid out like a MERN project: controllers wrapped in
// asyncHandler, routers mounted under prefixes with chained route() verbs,
// and Redux actions that call the API through axios with query strings and
// concatenated URLs.

namespace {

class MernShop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_project = new FixtureProject(QStringLiteral("mern"));
        runProject({QStringLiteral("--build-index")});
    }
    // Clearing the pointer after the delete lets a repeated run of the suite start again from
    // SetUpTestSuite without a stale project.
    static void TearDownTestSuite()
    {
        delete s_project;
        s_project = nullptr;
    }

    static QString root() { return s_project->root(); }
    static QString file(const char* relative) { return s_project->file(relative); }
    static QVariantMap runProject(const QStringList& mode) { return s_project->run(mode); }

    // Owned by the suite. The static helpers above dereference it unchecked, so they may be called
    // only between SetUpTestSuite and TearDownTestSuite.
    static FixtureProject* s_project;
};

FixtureProject* MernShop::s_project = nullptr;

// Each client call names exactly the route that serves it.
TEST_F(MernShop, EveryActionCallLinksToExactlyItsRoute)
{
    const QString products = file("backend/routes/productRoutes.js");
    const QString users = file("backend/routes/userRoutes.js");
    const QVariantMap actions =
        runProject({QStringLiteral("--path"), file("frontend/src/actions/productActions.js")});
    QStringList links;
    for (const QVariant& entry : actions.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = entry.toMap();
        QStringList routes;
        for (const QVariant& value : call.value(QStringLiteral("routes")).toList()) {
            const QVariantMap route = value.toMap();
            const QString routeFile = route.value(QStringLiteral("path")).toString();
            // A known route file is shortened to a label, while any other path stays whole, so a
            // link into the wrong file is readable in the failure message.
            routes << QStringLiteral("%1 @%2:%3")
                          .arg(route.value(QStringLiteral("name")).toString(),
                               routeFile == products ? QStringLiteral("products")
                               : routeFile == users  ? QStringLiteral("users")
                                                     : routeFile)
                          .arg(route.value(QStringLiteral("line")).toInt());
        }
        // A call without a route ends in a bare arrow and a call with two routes lists both, so
        // either one breaks the comparison below.
        links << QStringLiteral("%1 %2 (%3) -> %4")
                     .arg(call.value(QStringLiteral("method")).toString(),
                          call.value(QStringLiteral("url")).toString(),
                          call.value(QStringLiteral("fromName")).toString(),
                          routes.join(QStringLiteral(", ")));
    }
    // Route names are relative to their router, so `/api/products/top` has to pick `/top` and not
    // `/:id`, though both have one segment. The order of the calls counts as well.
    EXPECT_EQ(links,
              (QStringList{
                  "GET /api/products?keyword=*&pageNumber=* (listProducts) -> GET / @products:14",
                  "GET /api/products/top (listTopProducts) -> GET /top @products:15",
                  "GET /api/products/* (listProductDetails) -> GET /:id @products:16",
                  "POST /api/products (createProduct) -> POST / @products:14",
                  "PUT /api/products/* (updateProduct) -> PUT /:id @products:16",
                  "DELETE /api/products/* (deleteProduct) -> DELETE /:id @products:16",
                  "POST /api/users/login (login) -> POST /login @users:12",
                  "GET /api/users/*/orders (listUserOrders) -> GET /:id/orders @users:14",
              }));
}

// The verbs of one route() chain share a line and keep their own callers.
TEST_F(MernShop, ChainedVerbsListOnlyTheirOwnCallers)
{
    const QVariantMap routes =
        runProject({QStringLiteral("--path"), file("backend/routes/productRoutes.js")});
    QStringList callers;
    for (const QVariant& entry : routes.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        QStringList names;
        for (const QVariant& caller : route.value(QStringLiteral("calledFrom")).toList())
            names << caller.toMap().value(QStringLiteral("name")).toString();
        // A stray second caller would show after a comma, as in `GET /: listProducts,other`, and
        // fail the test.
        callers << route.value(QStringLiteral("label")).toString() + QStringLiteral(": ")
                       + names.join(QLatin1Char(','));
    }
    // Sorting keeps the order in which the routes are answered out of the check.
    callers.sort();
    EXPECT_EQ(callers, (QStringList{"DELETE /:id: deleteProduct", "GET /: listProducts",
                                    "GET /:id: listProductDetails", "GET /top: listTopProducts",
                                    "POST /: createProduct", "PUT /:id: updateProduct"}));
}

// The wrapped handler is a function of its controller and the first hit.
TEST_F(MernShop, SearchFindsTheWrappedHandlerFirst)
{
    const QVariantList results =
        runProject({QStringLiteral("--search"), QStringLiteral("getProducts")})
            .value(QStringLiteral("results"))
            .toList();
    // Stops the test here on an empty result, because first() needs at least one element.
    ASSERT_FALSE(results.isEmpty());
    const QVariantMap first = results.first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), "getProducts");
    EXPECT_EQ(first.value(QStringLiteral("path")).toString(),
              "backend/controllers/productController.js");
    EXPECT_EQ(first.value(QStringLiteral("line")).toInt(), 7);
    EXPECT_EQ(first.value(QStringLiteral("kind")).toString(), "function");
}

} // namespace
