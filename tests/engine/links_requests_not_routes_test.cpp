#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <ostream>

// Calls that send a request look like route registrations: a verb method with
// a path first. A registration passes a handler after the path; a request
// passes a body or nothing, is awaited or chained on, or goes through a
// client object, and test code sends requests to its own server.

namespace {

struct RoutesCase {
    const char* name;
    const char* fixture; // below tests/fixtures/links/requests
    QStringList routes;  // "METHOD path" in file order
};

void PrintTo(const RoutesCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.fixture << ")";
}

class RequestsAreNoRoutes : public ::testing::TestWithParam<RoutesCase> {};

TEST_P(RequestsAreNoRoutes, OnlyRegistrationsStay)
{
    const RoutesCase& c = GetParam();
    const QVariantMap analysis =
        dumpFileJson(fixturePath(QStringLiteral("links/requests/") + QString::fromUtf8(c.fixture)));
    QStringList routes;
    for (const QVariant& entry : analysis.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        routes << QStringLiteral("%1 %2").arg(route.value(QStringLiteral("method")).toString(),
                                              route.value(QStringLiteral("path")).toString());
    }
    EXPECT_EQ(routes, c.routes);
}

// Whatever the file: a client object, an awaited or chained call, a call
// without a handler, or a decorator that names no URL path.
INSTANTIATE_TEST_SUITE_P(ClientsAndReads, RequestsAreNoRoutes,
                         ::testing::Values(RoutesCase{"clientObjectsAwaitedAndChainedCalls",
                                                      "script/src/client.js",
                                                      {"GET /users"}},
                                           RoutesCase{"goReadWithThePathAlone",
                                                      "go/web.go",
                                                      {"GET /users", "ANY /health", "POST /users"}},
                                           RoutesCase{"pythonMockPatchIsNoRoute",
                                                      "python/test_mail.py",
                                                      {"GET /items", "PATCH /items/{item_id}"}},
                                           RoutesCase{"phpCallOnThisWithoutHandler",
                                                      "php/routes/groups.php",
                                                      {"GET /users", "POST /users",
                                                       "PUT /users/{id}", "GET /items/{id}"}}),
                         NamedBy<&RoutesCase::name>());

// Test code: its requests pass a body or nothing; its own registrations
// pass a handler.
INSTANTIATE_TEST_SUITE_P(TestCode, RequestsAreNoRoutes,
                         ::testing::Values(RoutesCase{"specFileRequestsThroughApi",
                                                      "script/__tests__/regions.spec.ts",
                                                      {"GET /probe"}},
                                           RoutesCase{"testFolderRequestsAndNamedHandlers",
                                                      "script/test/api/users.js",
                                                      {"POST /api/users"}},
                                           RoutesCase{"laravelFeatureTestRequests",
                                                      "php/tests/Feature/Subsonic/PingTest.php",
                                                      {"GET /fake-callback"}}),
                         NamedBy<&RoutesCase::name>());

} // namespace
