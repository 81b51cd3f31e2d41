/*
 * Checks in table form how client URLs and server route patterns are cut into segments and then
 * compared. urlSegments and routeSegments turn text into string lists in which "*" stands for a
 * dynamic part, and matchRoute grades a pair of lists with a level from 0 to 2. The early tests
 * pin each step alone, and ClientUrlsAgainstRoutePatterns chains both cutters into the matcher.
 * Rows run in loops with EXPECT checks and a scoped trace, so a failing row names itself and the
 * rows after it still run.
 */
#include "weblinks/UrlRouteMatching.h"

#include <gtest/gtest.h>

using namespace HttpClients;

namespace {

struct SegmentsCase {
    const char* text;
    QStringList expected;
};

// The path "/" gives a list holding one empty string, which is not the same as the empty list
// given for text without a usable path. The matcher relies on the difference: root against root is
// level 2, while the rows with an empty list expect 0.
const QStringList root{QString()};

TEST(UrlSegments, HostsPathsAndDynamicParts)
{
    const SegmentsCase cases[] = {
        {"http://localhost:3000/api/users?page=2", {"api", "users"}},
        {"https://example.com/api/users", {}},
        {"http://[::1]:8080/api/users", {"api", "users"}},
        {"//127.0.0.1/x", {"x"}},
        {"http://0.0.0.0/x#top", {"x"}},
        {"//*/api/items", {"api", "items"}},
        {"http://localhost:3000", {}},
        {"?page=1", {}},
        {"#section", {}},
        {"/", root},
        {"*", {}},
        {"/*/*", {}},
        {"/api/*", {"api", "*"}},
        {"/users/user-*", {"users", "user-*"}},
        {"/api/browse/folders*?path=*", {"api", "browse", "folders*"}},
        {"/api/**/x", {"api", "*", "x"}},
        {"*api/*", {}},
        {"*api/songs", {"*", "songs"}},
        {"./api/save", {"api", "save"}},
        {"../api", {}},
        {"/api/a b", {}},
        {"/api/<id>", {}},
        {"/bundle.JS", {}},
        {"/img/logo.svg", {}},
        {"/data/config.json?v=2", {}},
        {"/api/users/", {"api", "users"}},
        {"api/users", {"api", "users"}},
        {"  /api/Users  ", {"api", "Users"}},
        {"/api/'+id", {}},
        {"/api/\"x\"", {}},
        {"/api/\".$id", {}},
        {"/api/.$id", {}},
    };
    for (const SegmentsCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(urlSegments(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(RouteSegments, ParameterStylesAndPatternForms)
{
    // Each parameter style ends as a bare "*", so the name and type are lost: "/users/<int:id>"
    // and "/users/:id?" both give users, "*". The anchors "^" and "$" are cut off, but a regex
    // group or a space inside the text empties the whole list.
    const SegmentsCase cases[] = {
        {"^api/users/$", {"api", "users"}},
        {"/users/:id", {"users", "*"}},
        {"/users/:id?", {"users", "*"}},
        {"/users/{id}", {"users", "*"}},
        {"/users/<int:id>", {"users", "*"}},
        {"/users/[id]", {"users", "*"}},
        {"/files/*path", {"files", "*"}},
        {"/files/*", {"files", "*"}},
        {"users/{id}/posts", {"users", "*", "posts"}},
        {"/:a/:b", {"*", "*"}},
        {"/api/users?x", {"api", "users?x"}}, // not cut at a question mark
        {"", {}},
        {"   ", {}},
        {"/", root},
        {"api/(?P<id>\\d+)", {}},
        {"some route", {}},
    };
    for (const SegmentsCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(routeSegments(QString::fromUtf8(c.text)), c.expected);
    }
}

struct MatchCase {
    QStringList call;
    QStringList route;
    // When true, the call may be just the beginning of the route, so {"api"} fits {"api",
    // "users"}; a call longer than the route still gives 0.
    bool prefix;
    int level;
};

TEST(MatchRoute, Levels)
{
    // Level 2 is a fit over the full length, and level 1 a route that fits the tail of a longer
    // call, as {"app", "api", "users"} does with {"api", "users"}. A tail of one segment is too
    // little, so {"app", "users"} against {"users"} gives 0, and so does {"x"} against a lone "*".
    const MatchCase cases[] = {
        {{"api", "users", "*"}, {"api", "users", "*"}, false, 2},
        {{"api", "*"}, {"api", "users"}, false, 2},
        {{"app", "api", "users"}, {"api", "users"}, false, 1},
        {{"v1", "api", "users", "7"}, {"api", "users", "*"}, false, 1},
        {{"app", "users"}, {"users"}, false, 0},
        {{"x"}, {"*"}, false, 0},
        {root, root, false, 2},
        {{"api"}, root, false, 0},
        {{"api"}, {"api", "users"}, false, 0},
        {{"api"}, {"api", "users"}, true, 2},
        {{"api", "users", "7"}, {"api", "users"}, true, 0},
        {{"api", "Users"}, {"api", "users"}, false, 0},
        {{"api", "users"}, {"api", "orders"}, false, 0},
        {{}, {"api"}, false, 0},
        {{"api"}, {}, true, 0},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(qPrintable(c.call.join(QLatin1Char('/')) + QStringLiteral(" ~ ")
                                + c.route.join(QLatin1Char('/'))));
        EXPECT_EQ(matchRoute(c.call, c.route, c.prefix), c.level);
    }
}

TEST(MatchRoute, ClientUrlsAgainstRoutePatterns)
{
    struct Case {
        const char* url;
        const char* route;
        int level;
    };
    // The orders row shows the whole path: the host goes, leaving the five segments v2, api,
    // orders, "*", items, and the four of the route fit the last four, hence level 1.
    const Case cases[] = {
        {"/api/products/*", "/api/products/:id", 2},
        {"/api/products/*", "/api/products/{id}", 2},
        {"/api/products/*", "/api/products/<int:id>", 2},
        {"/api/products/*?expand=1", "/api/products/:id", 2},
        {"/api/products/", "/api/products", 2},
        {"http://localhost:8080/v2/api/orders/*/items", "/api/orders/{orderId}/items", 1},
        {"/api/products", "/api/products/:id", 0},
        {"/api/products/*/reviews", "/api/products/:id", 0},
        // A dynamic part glued to a word fits that word, with or without more.
        {"/api/browse/folders*", "/api/browse/folders", 2},
        {"/api/browse/folders*", "/api/browse/folders-tree", 2},
        {"/api/browse/folders*", "/api/browse/songs", 0},
        {"/api/browse/folders*", "/api/browse/{kind}", 2},
        {"/files/*.mp3", "/files/{name}", 2},
        {"/files/*-cover", "/files/front-cover", 2},
        {"/files/*-cover", "/files/front-back", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " ~ " + c.route);
        EXPECT_EQ(matchRoute(urlSegments(QString::fromUtf8(c.url)),
                             routeSegments(QString::fromUtf8(c.route)), false),
                  c.level);
    }
}

TEST(MethodsCompatible, MethodTexts)
{
    struct Case {
        const char* call;
        const char* route;
        bool compatible;
    };
    // Method lists may be split by a bar, comma or slash and are compared without regard to case,
    // but by whole words, so GET does not fit GETTER. A call without a method fits ANY but not a
    // route that names GET.
    const Case cases[] = {
        {"post", "GET|POST", true},
        {"DELETE", "get, post", false},
        {"PUT", "GET,PUT", true},
        {"PATCH", "GET/PATCH", true},
        {"PATCH", "", true},
        {"GET", "any", true},
        {"DELETE", "ALL", true},
        {"GET", "*", true},
        {"POST", "ROUTE", true},
        {"GET", "MAP", true},
        {"PUT", "MATCH", true},
        // A registration with its own method list (MapMethods) is written as METHODS.
        {"PUT", "METHODS", true},
        {"GET", "POST", false},
        {"GET", "GETTER", false},
        {"", "GET", false},
        {"", "ANY", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " vs " + c.route);
        EXPECT_EQ(methodsCompatible(QString::fromUtf8(c.call), QString::fromUtf8(c.route)),
                  c.compatible);
    }
}

} // namespace
