/*
 * Resolves one client HTTP call at a time against a hand-made Snapshot of route declarations and
 * checks which route edges come back, and how sure they are said to be. The parameterized cases go
 * one way: routes and mounts become a Snapshot, method and URL become a call record, and the edges
 * from resolveHttpCall are compared as sorted "path name" strings. The last test looks at the
 * trace instead, through a global list filled by a Qt message handler. It changes the environment
 * and the handler of the whole process, so it puts the handler back before it compares.
 */
#include "index/ProjectIndex.h"
#include "support/CaseNames.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace ProjectIndex;

namespace {

// One route as a file declares it, before a mount prefix is put in front. The method may be in
// either case and the path may lack its leading slash; the cases use both forms.
struct Route {
    QString file;
    QString method;
    QString path;
    // Comes back as the last part of the target's key, so two routes with the same method and path
    // in one file still have different keys.
    int line;
};

// Groups the flat route list by file: routes that name the same file end up in one FileFacts, in
// the order given. In "moreLiteralsWin" both routes go into the one entry for kServer, while
// "callingFileWins" makes two entries of one route each.
Snapshot snapshotWith(const QVector<Route>& routes, const QHash<QString, QStringList>& mounts = {})
{
    Snapshot snapshot;
    for (const Route& route : routes) {
        // The first route of a file creates the entry and later ones find it again. The reference
        // is taken anew for each route and not kept, since adding another file may move the
        // entries.
        FileFacts& facts = snapshot.files[route.file];
        facts.path = route.file;
        // Files named .php or .ts in the cases get the same language too, so no case rests on a
        // difference in language.
        facts.language = QStringLiteral("script");
        facts.routes.append(
            QVariantMap{{"method", route.method}, {"path", route.path}, {"line", route.line}});
    }
    // Keyed by the same file path as the routes, with a list of prefixes for each file. A file
    // without an entry has no known mount, which is not the same as being mounted at the root:
    // several cases turn on that.
    snapshot.mounts = mounts;
    return snapshot;
}

QVariantMap fetchCall(const QString& method, const QString& url)
{
    return {{"method", method},
            {"url", url},
            {"line", 12},
            {"fromName", "load"},
            {"fromKind", "function"},
            {"fromLine", 10},
            {"fromKey", "function|load|10"}};
}

// One call with the routes it may reach. Where no edge is expected, expectedTargets is empty and
// confidence is not read, because the loop that compares it has nothing to run over.
struct HttpCase {
    const char* title;
    QVector<Route> routes;
    QHash<QString, QStringList> mounts;
    const char* method;
    const char* url;
    // The name is the method in upper case and the path as declared, without the mount prefix: a
    // "get" route "/users" mounted at "/api/" is expected as "GET /users".
    QStringList expectedTargets; // "path name" per edge, in any order
    // Holds for all edges of the case; a case cannot expect a mix of levels.
    const char* confidence;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HttpCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const HttpCase& c, std::ostream* os)
{
    *os << c.title << " (" << c.method << " " << c.url << ")";
}

class HttpResolution : public ::testing::TestWithParam<HttpCase> {};

// The call always comes from /p/client.js, which matters to the case that declares a route in that
// same file. Checks inside the loop cover each edge by itself; the comparison after it covers
// which edges there are and how many.
TEST_P(HttpResolution, CandidatesNarrowedToFewEdges)
{
    const HttpCase& c = GetParam();
    const Snapshot snapshot = snapshotWith(c.routes, c.mounts);
    const QVector<Edge> edges =
        resolveHttpCall(snapshot, QStringLiteral("/p/client.js"), fetchCall(c.method, c.url));
    QStringList targets;
    for (const Edge& edge : edges) {
        targets << edge.target.path + QLatin1Char(' ') + edge.target.name;
        EXPECT_EQ(edge.confidence, QString::fromUtf8(c.confidence));
        // Evidence quotes the call as it was written, with its own method and URL, not the route
        // that was matched.
        EXPECT_EQ(edge.evidence, QStringLiteral("http %1 %2").arg(c.method, c.url));
        EXPECT_EQ(edge.target.kind, "route");
        // For the route of "mountedPrefix" this is "route|GET /users|4".
        EXPECT_EQ(edge.target.key,
                  QStringLiteral("route|%1|%2").arg(edge.target.name).arg(edge.target.line));
        EXPECT_EQ(edge.fromKey, "function|load|10");
        EXPECT_EQ(edge.line, 12);
    }
    // Both lists are sorted because the order of edges is not part of what is tested. Duplicates
    // are kept, so an edge returned twice still fails.
    targets.sort();
    QStringList expected = c.expectedTargets;
    expected.sort();
    EXPECT_EQ(targets, expected);
}

// A file other than the calling one, so its routes win by their match and not by being close to
// the call.
const QString kServer = QStringLiteral("/p/server.js");

INSTANTIATE_TEST_SUITE_P(
    RouteMatchRules, HttpResolution,
    ::testing::Values(
        HttpCase{"otherHost",
                 {{kServer, "GET", "/users", 1}},
                 {},
                 "GET",
                 "https://example.com/users",
                 {},
                 ""},
        HttpCase{"mountedPrefix",
                 {{"/p/routes/users.js", "get", "/users", 4}},
                 {{"/p/routes/users.js", {"/api/"}}},
                 "GET",
                 "/api/users",
                 {"/p/routes/users.js GET /users"},
                 "medium"},
        HttpCase{"mountedRelativeRoute",
                 {{"/p/routes/users.js", "GET", "users", 4}},
                 {{"/p/routes/users.js", {"/api"}}},
                 "GET",
                 "/api/users",
                 {"/p/routes/users.js GET users"},
                 "medium"},
        HttpCase{"useAndOtherMethodsSkipped",
                 {{kServer, "USE", "/users", 1},
                  {kServer, "POST", "/users", 2},
                  {"/p/any.js", "ANY", "/users", 3}},
                 {},
                 "GET",
                 "/users",
                 {"/p/any.js ANY /users"},
                 "medium"},
        HttpCase{"moreLiteralsWin",
                 {{kServer, "GET", "/users/:id", 1}, {kServer, "GET", "/users/me", 2}},
                 {},
                 "GET",
                 "/users/me",
                 {"/p/server.js GET /users/me"},
                 "medium"},
        HttpCase{"callingFileWins",
                 {{kServer, "GET", "/users", 1}, {"/p/client.js", "GET", "/users", 2}},
                 {},
                 "GET",
                 "/users",
                 {"/p/client.js GET /users"},
                 "medium"},
        HttpCase{"testPathsLose",
                 {{"/p/src/routes/users.js", "GET", "/users", 1},
                  {"/p/src/tests/users.js", "GET", "/users", 1},
                  {"/p/src/users.test.js", "GET", "/users", 1}},
                 {},
                 "GET",
                 "/users",
                 {"/p/src/routes/users.js GET /users"},
                 "medium"},
        HttpCase{"onlyTestPathsStay",
                 {{"/p/spec/a.js", "GET", "/users", 1}, {"/p/b.spec.js", "GET", "/users", 1}},
                 {},
                 "GET",
                 "/users",
                 {"/p/spec/a.js GET /users", "/p/b.spec.js GET /users"},
                 "medium"},
        HttpCase{"threeEqualAtLevelTwo",
                 {{"/p/a.js", "GET", "/users", 1},
                  {"/p/b.js", "GET", "/users", 1},
                  {"/p/c.js", "GET", "/users", 1}},
                 {},
                 "GET",
                 "/users",
                 {"/p/a.js GET /users", "/p/b.js GET /users", "/p/c.js GET /users"},
                 "medium"},
        HttpCase{"fourEqualAtLevelTwo",
                 {{"/p/a.js", "GET", "/users", 1},
                  {"/p/b.js", "GET", "/users", 1},
                  {"/p/c.js", "GET", "/users", 1},
                  {"/p/d.js", "GET", "/users", 1}},
                 {},
                 "GET",
                 "/users",
                 {},
                 ""},
        HttpCase{"levelOneIsLow",
                 {{kServer, "GET", "/store/users", 1}},
                 {},
                 "GET",
                 "/app/store/users",
                 {"/p/server.js GET /store/users"},
                 "low"},
        HttpCase{"twoAtLevelOne",
                 {{"/p/a.js", "GET", "/store/users", 1}, {"/p/b.js", "GET", "/store/users", 1}},
                 {},
                 "GET",
                 "/app/store/users",
                 {"/p/a.js GET /store/users", "/p/b.js GET /store/users"},
                 "low"},
        HttpCase{"threeAtLevelOne",
                 {{"/p/a.js", "GET", "/store/users", 1},
                  {"/p/b.js", "GET", "/store/users", 1},
                  {"/p/c.js", "GET", "/store/users", 1}},
                 {},
                 "GET",
                 "/app/store/users",
                 {},
                 ""},
        HttpCase{"higherLevelWithoutLiteralsEmptiesCandidates",
                 {{"/p/a.js", "GET", "/store/items", 1}, {"/p/b.js", "GET", "/:p/shop/:q", 1}},
                 {},
                 "GET",
                 "/app/*/items",
                 {},
                 ""},
        HttpCase{"openEndedUrlMatchesLongerRoute",
                 {{kServer, "GET", "/api/users/:id/posts", 1}},
                 {},
                 "GET",
                 "/api/users/*",
                 {"/p/server.js GET /api/users/:id/posts"},
                 "medium"},
        HttpCase{"trailingSlashIsNotOpenEnded",
                 {{kServer, "GET", "/api/users/:id/posts", 1}},
                 {},
                 "GET",
                 "/api/users/",
                 {},
                 ""},
        HttpCase{"dynamicQueryLeavesThePathClosed",
                 {{"/p/products.js", "GET", "/", 1},
                  {"/p/products.js", "GET", "/top", 2},
                  {"/p/products.js", "GET", "/:id", 3}},
                 {{"/p/products.js", {"/api/products"}}},
                 "GET",
                 "/api/products?keyword=*&pageNumber=*",
                 {"/p/products.js GET /"},
                 "medium"},
        HttpCase{"dynamicFragmentLeavesThePathClosed",
                 {{kServer, "GET", "/docs", 1}, {kServer, "GET", "/docs/:page", 2}},
                 {},
                 "GET",
                 "/docs#*",
                 {"/p/server.js GET /docs"},
                 "medium"},
        HttpCase{"dynamicMiddleSegmentStandsForOne",
                 {{kServer, "GET", "/user/:name", 1},
                  {kServer, "GET", "/user/:name/popup", 2},
                  {kServer, "GET", "/user/:name/profile", 3}},
                 {},
                 "GET",
                 "/user/*/popup",
                 {"/p/server.js GET /user/:name/popup"},
                 "medium"},
        HttpCase{
            "dynamicSegmentPrefersAParameterToALiteral",
            {{kServer, "GET", "/api/products/top", 1}, {kServer, "GET", "/api/products/:id", 2}},
            {},
            "GET",
            "/api/products/*",
            {"/p/server.js GET /api/products/:id"},
            "medium"},
        HttpCase{"rootRoute",
                 {{kServer, "post", "/", 3}},
                 {},
                 "POST",
                 "/",
                 {"/p/server.js POST /"},
                 "medium"}),
    NamedBy<&HttpCase::title>());

const QString kSongsApi = QStringLiteral("/p/routes/api.base.php");
// Mounted at "/settings" in its cases, so "/main" becomes "/settings/main" and fits the end of
// "/api/v1/settings/main", with "/api/v1" unexplained. That gives a "low" edge, unless an
// unmounted "/main" sits in a file or folder named "settings".
const QString kUserSettings = QStringLiteral("/p/src/routes/user/usersettings.ts");

// A match is a guess where the call's URL leaves a part open: a prefix the
// route does not show, or a dynamic part. Guesses that another reading
// contradicts give no edge.
INSTANTIATE_TEST_SUITE_P(
    GuessesWeighed, HttpResolution,
    ::testing::Values(
        HttpCase{"relativeUrlEndNotLinedUpAgainstItsDynamicPart",
                 {{kSongsApi, "GET", "search/songs", 272}, {kSongsApi, "GET", "browse/songs", 296}},
                 {},
                 "GET",
                 "albums/*/songs",
                 {},
                 ""},
        HttpCase{"endMatchOverLiteralsStaysLow",
                 {{kSongsApi, "GET", "stations/{radioStation}/now-playing", 301}},
                 {},
                 "GET",
                 "radio/stations/*/now-playing",
                 {"/p/routes/api.base.php GET stations/{radioStation}/now-playing"},
                 "low"},
        HttpCase{
            "dynamicPartGluedToAWordMatchesThatWordOnly",
            {{kSongsApi, "GET", "browse/folders", 295}, {kSongsApi, "GET", "browse/songs", 296}},
            {},
            "GET",
            "browse/folders*",
            {"/p/routes/api.base.php GET browse/folders"},
            "medium"},
        HttpCase{"gluedDynamicPartFitsAParameter",
                 {{kServer, "GET", "/users/:name", 1}, {kServer, "GET", "/users/top", 2}},
                 {},
                 "GET",
                 "/users/user-*",
                 {"/p/server.js GET /users/:name"},
                 "medium"},
        HttpCase{"openEndedUrlPrefersTheRouteOfItsOwnLength",
                 {{"/p/subscribers.ts", "GET", "/top", 1},
                  {"/p/subscribers.ts", "GET", "/:id", 2},
                  {"/p/subscribers.ts", "GET", "/:id/lists", 3},
                  {"/p/subscribers.ts", "GET", "/:id/events", 4},
                  {"/p/subscribers.ts", "GET", "/:id/bounces", 5}},
                 {{"/p/subscribers.ts", {"/api/subscribers"}}},
                 "GET",
                 "/api/subscribers/*",
                 {"/p/subscribers.ts GET /:id"},
                 "medium"},
        HttpCase{"closerRouteOfUnknownMountContradictsEndMatch",
                 {{kUserSettings, "POST", "/main", 5},
                  {"/p/src/routes/settings/index.ts", "POST", "/main", 5}},
                 {{kUserSettings, {"/settings"}}},
                 "POST",
                 "/api/v1/settings/main",
                 {},
                 ""},
        HttpCase{"routeOfFileNamedLikeThePrefixContradictsToo",
                 {{kUserSettings, "POST", "/main", 5},
                  {"/p/src/routes/settings.ts", "POST", "/main", 5}},
                 {{kUserSettings, {"/settings"}}},
                 "POST",
                 "/api/v1/settings/main",
                 {},
                 ""},
        HttpCase{
            "endMatchWithoutCloserRouteStays",
            {{kUserSettings, "POST", "/main", 5}, {"/p/src/routes/site.ts", "POST", "/main", 5}},
            {{kUserSettings, {"/settings"}}},
            "POST",
            "/api/v1/settings/main",
            {"/p/src/routes/user/usersettings.ts POST /main"},
            "low"}),
    NamedBy<&HttpCase::title>());

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList g_trace;

void collectTrace(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The expected trace line must therefore arrive as a warning without a source file. Other
    // messages are dropped while this handler is installed, as nothing is passed on to the
    // previous one.
    if (type == QtWarningMsg && !context.file)
        g_trace << message;
}

// Makes three calls: one with the variable unset, then two with it set. Only the second may add a
// line, since the third goes to another host and has no candidate.
TEST(HttpResolutionTrace, OneLinePerCandidateOnlyWhenAsked)
{
    // Both files declare "/users", but only the mounted one makes up "/api/users"; other.js is
    // expected to give no trace line.
    const Snapshot snapshot = snapshotWith({{"/src/shop/routes/users.js", "GET", "/users", 4},
                                            {"/src/shop/routes/other.js", "GET", "/users", 9}},
                                           {{"/src/shop/routes/users.js", {"/api"}}});
    g_trace.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTrace);
    // The variable may already be set where the tests are run, which would make the first call
    // write a trace.
    qunsetenv("CORVALT_DEBUG_HTTP");
    resolveHttpCall(snapshot, QStringLiteral("/p/client.js"), fetchCall("GET", "/api/users"));
    // A check that does not end the test, so the handler is put back even when it fails.
    EXPECT_TRUE(g_trace.isEmpty());
    // Set after a call has already been made in this process, so the resolver must not keep the
    // answer from its first look at the variable.
    qputenv("CORVALT_DEBUG_HTTP", "");
    resolveHttpCall(snapshot, QStringLiteral("/p/client.js"), fetchCall("GET", "/api/users"));
    resolveHttpCall(snapshot, QStringLiteral("/p/client.js"),
                    fetchCall("GET", "https://example.com/api/users"));
    qunsetenv("CORVALT_DEBUG_HTTP");
    qInstallMessageHandler(previous);
    // Compares everything gathered over the three calls. Score 2 goes with a match of the whole
    // path, and the two literals are "api" from the mount and "users" from the route.
    EXPECT_EQ(
        g_trace,
        QStringList{
            "http GET /api/users -> GET /users (/src/shop/routes/users.js) score 2 literals 2"});
}

} // namespace
