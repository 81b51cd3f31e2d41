/*
 * Feeds script text straight to SymbolParser::extractExpressRoutes, without running the engine,
 * and compares the route maps it returns. describe() folds a result into one line per route, so a
 * single comparison covers count, order, line numbers and names. It leaves out the snippet and the
 * mounted router, which have checks of their own. Two cases read the shop fixtures; the others
 * carry their scripts inline, with the lexical edge cases gathered in a parameterised table.
 */
#include "analysis/SymbolParser.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, so a missing fixture shows up as missing
// routes and not as an error of its own.
QString readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Keys come out in sorted order, which makes the compact text stable enough to compare with a
// literal.
std::string json(const QVariant& value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact).toStdString();
}

// "line owner method path label" per route, one a line.
std::string describe(const QVariantList& routes)
{
    QStringList lines;
    for (const QVariant& entry : routes) {
        const QVariantMap route = entry.toMap();
        // The number is filled in first and the four strings together in one call, so a percent
        // sign in a route's path cannot be mistaken for a place.
        lines << QStringLiteral("%1 %2 %3 %4 | %5")
                     .arg(route.value(QStringLiteral("line")).toInt())
                     .arg(route.value(QStringLiteral("owner")).toString(),
                          route.value(QStringLiteral("method")).toString(),
                          route.value(QStringLiteral("path")).toString(),
                          route.value(QStringLiteral("label")).toString());
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST(ExpressRoutesTest, AppMountsRouterFromItsOwnRegistration)
{
    const QVariantList routes =
        SymbolParser::extractExpressRoutes(readFixture(QStringLiteral("links/shop/app.js")));
    // ASSERT, because the checks below index into the list and need both mounts to be there.
    ASSERT_EQ(describe(routes), "8 app USE /static | USE /static\n"
                                "9 app USE /api/products | USE /api/products\n"
                                "11 app GET /health | GET /health");
    // The static mount's snippet shows the next line's router; only the
    // registration itself names what is mounted.
    EXPECT_FALSE(routes.at(0).toMap().contains(QStringLiteral("mounts")));
    EXPECT_EQ(json(routes.at(1)),
              R"({"detail":"route","label":"USE /api/products","line":9,"method":"USE",)"
              R"("mounts":"productRoutes","owner":"app","path":"/api/products",)"
              R"("snippet":"app.use('/static', express.static('public'));\n)"
              R"(app.use('/api/products', productRoutes);"})");
}

TEST(ExpressRoutesTest, RouterRoutesOfMountedFile)
{
    const QVariantList routes = SymbolParser::extractExpressRoutes(
        readFixture(QStringLiteral("links/shop/routes/products.js")));
    ASSERT_EQ(describe(routes), "4 router GET /:id | GET /:id");
    EXPECT_EQ(routes.at(0).toMap().value(QStringLiteral("snippet")).toString().toStdString(),
              "router.get('/:id', (req, res) => {\n  res.json({ id: req.params.id });");
}

// Middleware may stand between a mount's path and its router; the router is
// the last plain name of the registration.
TEST(ExpressRoutesTest, MountedRouterBehindMiddleware)
{
    // Each line registers one mount, so the position in the result is the position in the expected
    // list.
    const QVariantList routes = SymbolParser::extractExpressRoutes(QStringLiteral(
        "router.use('/request', isAuthenticated(), requestRoutes);\n"
        "app.use('/api', auth, limiter({ max: 5 }), apiRouter);\n"
        "app.use('/static', express.static('public'));\n"
        "app.use('/v1', passport.authenticate('jwt', { session: false }), v1Routes);\n"
        // A Koa router mounts the routes() of another, before or after middleware.
        "router.use('/books', books.routes(), books.allowedMethods());\n"
        "router.use('/shelves', auth, shelves.routes());\n"
        "router.use('/tables', table.routesFor());\n"
        "router.use('/maps', maps.routes);\n"
        // A list of middleware stands before the router too; a list alone mounts none.
        "app.use('/v3', [auth, limiter({ max: 5 })], v3Routes);\n"
        "app.use('/v4', [auth, limiter]);\n"));
    // A route without the key adds an empty string and keeps its slot in the list.
    QStringList mounts;
    for (const QVariant& entry : routes)
        mounts << entry.toMap().value(QStringLiteral("mounts")).toString();
    // Only a call named exactly routes() yields its receiver: books.routes() gives "books" even
    // with allowedMethods() after it, while table.routesFor() and the uncalled maps.routes give
    // nothing. Commas and braces inside a middleware call, as in limiter({ max: 5 }), do not
    // disturb the search for the last name.
    EXPECT_EQ(mounts, (QStringList{"requestRoutes", "apiRouter", "", "v1Routes", "books", "shelves",
                                   "", "", "v3Routes", ""}));
}

struct RouteTextCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    const char* text;
    const char* expected;
};

// GoogleTest finds this overload through the type's namespace; without it, a failing case would be
// printed as raw bytes.
void PrintTo(const RouteTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExpressRouteTextTest : public ::testing::TestWithParam<RouteTextCase> {};

TEST_P(ExpressRouteTextTest, Routes)
{
    const RouteTextCase& c = GetParam();
    EXPECT_EQ(describe(SymbolParser::extractExpressRoutes(QString::fromUtf8(c.text))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExpressRouteTexts, ExpressRouteTextTest,
    ::testing::Values(
        RouteTextCase{"commentsHideRoutes",
                      "/* app.get('/a', h);\n*/ app.post('/b', h); // router.put('/c', h)\n"
                      "app.delete('/d', h);",
                      "2 app POST /b | POST /b\n3 app DELETE /d | DELETE /d"},
        RouteTextCase{"stringsHideRoutesButStartNoComment",
                      "const s = \"app.get('/in-string')\";\n"
                      "fetch('http://x//y'); app.head('/after-url', h);",
                      "2 app HEAD /after-url | HEAD /after-url"},
        RouteTextCase{"receiverNeedsWordBoundary", "myapp.get('/x', h); subrouter.use('/y', r);",
                      ""},
        RouteTextCase{"unterminatedBlockComment",
                      "app.get('/a', h);\n/* app.get('/b', h);\napp.get('/c')",
                      "1 app GET /a | GET /a"},
        RouteTextCase{"caseKeptForOwnerOnly", "App.Get('/x', h);\nROUTER.Use('/y', r);",
                      "1 App GET /x | GET /x\n2 ROUTER USE /y | USE /y"},
        RouteTextCase{"literalPathsOnly",
                      "app.get(`/t/${id}`, h);\napp.get(path, h);\napp.all('/z', h);", ""},
        RouteTextCase{"lineOfReceiverAndDuplicatesKept",
                      "\napp.patch(\n    '/p', h);\nrouter.options('/o');\nrouter.options('/o');",
                      "2 app PATCH /p | PATCH /p\n4 router OPTIONS /o | OPTIONS /o\n"
                      "5 router OPTIONS /o | OPTIONS /o"}),
    NamedBy<&RouteTextCase::name>());

} // namespace
