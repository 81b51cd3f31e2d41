#include "route_labels_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

// Routes with the method their registration restricts them to and the
// handler it names (through any wrapper), empty paths as the router's own,
// redirects and URL rules, the class mapping of each class for its own
// routes, and one rule for paths built by concatenation or interpolation: no
// route. Requests are never routes, whatever their language; client URLs
// built on a base, through $axios, and Thymeleaf form actions are calls.

namespace {

using route_labels_support::callLabels;

QStringList routeLabels(const QVariantMap& analysis)
{
    return route_labels_support::routeLabels(analysis, route_labels_support::Handlers::Shown);
}

struct FormCase {
    const char* name;
    const char* fixture; // below tests/fixtures/links/forms
    QStringList routes;  // "METHOD path [handler]" in file order
    QStringList calls;   // "METHOD url @line" in file order
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.fixture << ")";
}

class RouteForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(RouteForms, RoutesAndCallsAsTheFrameworkJoinsThem)
{
    const FormCase& c = GetParam();
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("links/forms/") + QString::fromUtf8(c.fixture)));
    EXPECT_EQ(routeLabels(analysis), c.routes);
    EXPECT_EQ(callLabels(analysis), c.calls);
}

INSTANTIATE_TEST_SUITE_P(MethodsAndHandlers, RouteForms,
                         ::testing::Values(
                             // .Methods(...) in any place of the chain, string or http constant;
                             // a method list that is not written out leaves ANY. The handler
                             // inside a wrapper call, the last one after middleware; none for a
                             // function literal. Gin's Any("") and Handle("PUT", "items", h) are
                             // the group's own and a relative route; cache.Handle("key", v) none.
                             FormCase{"goMuxChainsWrappersAndGinForms",
                                      "go/mux.go",
                                      {"PATCH /boards/{id} [handlePatchBoard]",
                                       "DELETE /boards/{id} [handleDeleteBoard]",
                                       "POST, PUT /boards/{id}/undelete [handleUndelete]",
                                       "ANY /ping [handlePing]", "ANY /files [fileHandler]",
                                       "GET /inline", "ANY / [h]", "PUT items [h]", "GET / [List]"},
                                      {}},
                             // After middleware, through a member or a wrapper; none for an arrow
                             // function. Concatenated and interpolated paths give no route.
                             FormCase{"expressHandlersAndBuiltPaths",
                                      "js/server.js",
                                      {"GET /users [list]", "POST /users [createUser]",
                                       "DELETE /users/:id", "GET /c [show]"},
                                      {}},
                             // The router's own path, add_url_rule with its methods and view; a
                             // URL with a scheme and a concatenated path give none.
                             FormCase{"pythonEmptyPathsUrlRulesAndUrls",
                                      "python/views.py",
                                      {"GET /", "POST /f [f]", "GET /g [ItemView]"},
                                      {}}),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                             return caseName(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    ClassPrefixes, RouteForms,
    ::testing::Values(
        // A class mapping holds inside its own class: after another class,
        // for a nested controller its own, and none for a later controller.
        FormCase{"springControllerAfterAnotherClass",
                 "java/demo/Dto.java",
                 {"GET /api/items", "GET /inner/x", "POST /api/after", "GET /health"},
                 {}},
        FormCase{"springControllerAfterAFeignClient",
                 "java/demo/Remote.java",
                 {"GET /api/items"},
                 {}},
        FormCase{"kotlinControllerWithoutMappingAfterOneWith",
                 "kotlin/Controllers.kt",
                 {"GET /api/items", "GET /health"},
                 {}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return caseName(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    RequestsAndBuiltPaths, RouteForms,
    ::testing::Values(
        // Ktor client calls and URLs with a scheme are requests; a routing
        // block's own literal route stays, its built paths give none.
        FormCase{"ktorClientCallsAreNoRoutes", "kotlin/Client.kt", {"GET /health"}, {}},
        // Redirects answer every method; a concatenated path and a URL with
        // a scheme give none, nor does a controller's own redirect.
        FormCase{"laravelRedirectsAndBuiltPaths",
                 "php/routes.php",
                 {"ANY /here", "ANY /old", "GET /users"},
                 {}},
        FormCase{"aspNetConcatenatedPath", "csharp/Program.cs", {"GET /items"}, {}},
        FormCase{"sinatraConcatenatedAndInterpolatedPaths", "ruby/app.rb", {"GET /items"}, {}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return caseName(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ClientUrls, RouteForms,
    ::testing::Values(
        // A base then literals is a call on * and the literal text; the base
        // alone none. $axios and this.$axios are clients.
        FormCase{"baseThenLiteralsAndAxiosPlugin",
                 "web/client.ts",
                 {},
                 {"GET *api/files/* @2", "POST */upload @3", "GET /api/app/about @4",
                  "GET /api/app/version @5"}},
        // A Thymeleaf link is the path it holds, its variables dynamic and
        // its parameters left out; a plain action stays as written.
        FormCase{"thymeleafFormActions",
                 "web/owners.html",
                 {},
                 {"GET /owners @2", "POST /owners/*/edit @3", "POST /plain @4"}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return caseName(info.param.name); });

} // namespace
