/*
 * Feeds short Java sources, held as string literals, to enrichJavaRoutes and checks the "routes"
 * list it leaves in the analysis map. The table cases go through routesOf, which flattens one
 * field of that list into a single string, so an expected value fixes both the routes and their
 * order. Two further tests look at what the table can't show: the other fields of an entry, and
 * how the list grows with a huge number of annotations or with entries already in place.
 */
#include "outline_support.h"

#include "links/JavaPostPasses.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace outline_support;

namespace {

// Starts from an empty map on each call, so routes of one case can't leak into the next. With the
// default key the result reads like "GET /api/users | POST /api".
std::string routesOf(const QString& text, const char* key = "label")
{
    QVariantMap analysis;
    enrichJavaRoutes(analysis, QStringLiteral("/p/Shop.java"), text);
    return column(analysis, "routes", key);
}

struct RouteCase {
    const char* name;
    const char* source;
    const char* labels;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its row name;
// without it the struct would be dumped as raw bytes.
void PrintTo(const RouteCase& routeCase, std::ostream* out)
{
    *out << routeCase.name;
}

// The class prefix and the method path are joined with one slash: "/api" and "users" give
// "/api/users", and so do "/api/" and "/users". A mapping without a path stands for the prefix
// itself, or "/" if there is none. An array gives one route per path, in source order.
// @RequestMapping without a method becomes ANY, and of the list {PATCH, GET} the first verb is
// taken. Strings given to produces, consumes or a parameter's name must not be read as paths.
constexpr RouteCase kRouteCases[] = {
    {"SpringPrefixAndVerbs",
     "@RestController\n@RequestMapping(\"/api\")\nclass ShopController {\n"
     "  @GetMapping(\"users\") List<User> users() {}\n"
     "  @PostMapping void create() {}\n"
     "  @RequestMapping(value = \"/x\", method = RequestMethod.PUT) void x() {}\n"
     "  @GetMapping(\"/{id}\") User one(@PathVariable long id, @RequestParam String q) {}\n}\n",
     "GET /api/users | POST /api | PUT /api/x | GET /api/{id}"},
    {"NoPrefixBarePostIsRoot", "class A {\n  @PostMapping\n  void save() {}\n}\n", "POST /"},
    {"SlashesJoinOnce",
     "@RequestMapping(\"/api/\")\nclass A {\n  @GetMapping(\"/users\") void u() {}\n}\n",
     "GET /api/users"},
    {"NamedStringsAreNoPath",
     "@RequestMapping(\"/api\")\nclass A {\n"
     "  @GetMapping(produces = \"text/plain\", value = \"/list\") void a() {}\n"
     "  @PostMapping(consumes = \"application/json\") void b() {}\n"
     "  @PutMapping(path = {\"/p\", \"/q\"}, produces = \"x\") void c() {}\n"
     "  @DeleteMapping(\"/d\") void d() {}\n}\n",
     "GET /api/list | POST /api | PUT /api/p | PUT /api/q | DELETE /api/d"},
    {"ArrayOfPathsGivesEveryPath",
     "@RestController\n@RequestMapping(\"/api/admin\")\nclass UserResource {\n"
     "  @PutMapping({ \"/users\", \"/users/{login}\" })\n"
     "  public ResponseEntity<AdminUserDTO> updateUser(@PathVariable(name = \"login\", required = "
     "false) String login) {}\n"
     "  @GetMapping(value = {\"/a\", \"/b/{id}\"}, produces = \"x\") void b() {}\n}\n",
     "PUT /api/admin/users | PUT /api/admin/users/{login} | GET /api/admin/a | GET /api/admin/b/{id}"},
    {"RequestMappingMethods",
     "class A {\n  @RequestMapping(\"/any\") void a() {}\n"
     "  @RequestMapping(path = \"/two\", method = {RequestMethod.PATCH, RequestMethod.GET}) void b() {}\n}\n",
     "ANY /any | PATCH /two"},
    {"DocCommentMentioningClassChangesNothing",
     "/**\n * This class Foo handles the shop.\n */\n@RequestMapping(\"/api\")\n"
     "// the class Bar below\nclass ShopController {\n  @GetMapping(\"users\") void u() {}\n}\n",
     "GET /api/users"},
    {"JaxRs",
     "@Path(\"/items\")\npublic class ItemResource {\n"
     "  @Path(\"{id}\")\n  @GET\n  public Item get() {}\n\n\n\n\n"
     "  @DELETE\n  public void remove() {}\n}\n",
     "GET /items/{id} | DELETE /items"},
    {"NoMappingWordsLeaveRoutesAlone", "class A { void run() {} }\n", ""},
};

class JavaRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(JavaRouteTable, GivesTheRoutes)
{
    EXPECT_EQ(routesOf(QString::fromUtf8(GetParam().source)), GetParam().labels);
}

// The row names end up in the test names, so they must be unique in this table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(JavaRouteAnnotations, JavaRouteTable, ::testing::ValuesIn(kRouteCases),
                         NamedBy<&RouteCase::name>());

TEST(JavaRoutes, EntriesCarryTheAnnotationLineAndNoOwner)
{
    const QString text = QStringLiteral(
        "@RequestMapping(\"/api\")\nclass ShopController {\n\n  @GetMapping(\"users\")\n  void u() {}\n}\n");
    QVariantMap analysis;
    enrichJavaRoutes(analysis, QStringLiteral("/p/ShopController.java"), text);
    const QVariantMap route = analysis.value(QStringLiteral("routes")).toList().value(0).toMap();
    EXPECT_EQ(route.value(QStringLiteral("line")).toInt(), 4);
    EXPECT_FALSE(route.contains(QStringLiteral("owner")));
    EXPECT_EQ(str(route.value(QStringLiteral("snippet"))),
              "class ShopController {\n\n  @GetMapping(\"users\")\n  void u() {}\n}");
    EXPECT_EQ(str(route.value(QStringLiteral("snippetKind"))), "block_excerpt");
    EXPECT_EQ(str(route.value(QStringLiteral("sourcePath"))), "/p/ShopController.java");
    EXPECT_EQ(str(route.value(QStringLiteral("detail"))), "route");
}

TEST(JavaRoutes, EveryMappingIsListedAndUnclosedAnnotationsStayLinear)
{
    // None of the 40000 parentheses is ever closed. Searching to the end of the text for each one
    // would take quadratic time. No time limit is asserted, so such a change would show as a very
    // slow test and not as a failed check.
    QString text = QStringLiteral("class A {\n");
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("@GetMapping(\n");
    const QVariantList routes = [&] {
        QVariantMap analysis;
        enrichJavaRoutes(analysis, QStringLiteral("/p/A.java"), text);
        return analysis.value(QStringLiteral("routes")).toList();
    }();
    EXPECT_EQ(routes.size(), 40000);

    QVariantMap full;
    QVariantList existing;
    // Starting with 200 entries and adding one must give 201: the new route is appended, and the
    // list is neither replaced nor cut at 200.
    for (int i = 0; i < 200; ++i)
        existing << QVariantMap{{QStringLiteral("path"), QStringLiteral("/x")}};
    full.insert(QStringLiteral("routes"), existing);
    enrichJavaRoutes(full, QStringLiteral("/p/A.java"),
                     QStringLiteral("class A { @GetMapping(\"/y\") void y() {} }"));
    EXPECT_EQ(full.value(QStringLiteral("routes")).toList().size(), 201);
}

} // namespace
