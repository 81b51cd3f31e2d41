/*
 * Runs the engine's --dump-file mode on one fixture per language and compares the reported route
 * labels with the expected one. Each parameter names a fixture and its label; the test reads the
 * routes array of the engine's JSON and joins the labels in the order given. A fixture passes when
 * its real route is listed and nothing quoted beside it is.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Route declarations written inside comments, documentation blocks and string
// literals declare nothing, whatever the language's route scan.

namespace {

struct QuotedRouteCase {
    const char* file;
    const char* labels; // the labels of the file's routes, joined by " | "
};

void PrintTo(const QuotedRouteCase& value, std::ostream* out)
{
    *out << value.file;
}

class QuotedRoutes : public ::testing::TestWithParam<QuotedRouteCase> {};

TEST_P(QuotedRoutes, OnlyTheDeclaredRouteIsListed)
{
    const QString path = QDir(fixturePath(QStringLiteral("links/quoted-routes"))).absolutePath()
                         + QLatin1Char('/') + QString::fromUtf8(GetParam().file);
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    // A failed run stops here, before its output could show up as a misleading label mismatch.
    ASSERT_EQ(run.exitCode, 0);
    QStringList labels;
    for (const QVariant& route : run.json().value(QStringLiteral("routes")).toList())
        labels << route.toMap().value(QStringLiteral("label")).toString();
    // Joining first makes the check cover count and order too: a second route would turn GET
    // /items into GET /items | GET /other.
    EXPECT_EQ(labels.join(QStringLiteral(" | ")).toStdString(), GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(
    QuotedRoutesPerLanguage, QuotedRoutes,
    ::testing::Values(
        QuotedRouteCase{"VisitController.java", "GET /visits/new"},
        QuotedRouteCase{"Program.cs", "GET /items"}, QuotedRouteCase{"routes.php", "GET /users"},
        QuotedRouteCase{"app.py", "GET /users"}, QuotedRouteCase{"server.js", "GET /items"},
        QuotedRouteCase{"routes.rb", "GET /items"}, QuotedRouteCase{"Routes.kt", "GET /items"},
        QuotedRouteCase{"ShopController.vb", "GET api/shop/items"},
        QuotedRouteCase{"main.go", "GET /items"}),
    NamedBy<&QuotedRouteCase::file>());

} // namespace
