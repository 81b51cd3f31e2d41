/*
 * Parses small pieces of JavaScript, inline or from fixture files, and compares the symbols or
 * routes found with text written out by hand. Table rows go through extractText, then outline or
 * routeList flattens the result into one string, so a single comparison covers names, order,
 * nesting and line numbers. An empty expected string therefore claims that nothing was reported. A
 * new parser is made for each source, so no row depends on another and line numbers start again at
 * 1.
 */
#include "script_test_outline.h"

#include <gtest/gtest.h>

using namespace script_test;

namespace {

TEST(ScriptServer, ListsServerRoutesButNotClientCallsOrMiddleware)
{
    const QVariantMap result = extract(fixturePath(QStringLiteral("script/server/server.js")));
    EXPECT_EQ(routeList(result), "GET /users app@6, DELETE /item/:id router@8, POST /items r@7");
    // value(0) on an empty list gives an invalid variant and then an empty map, so with no routes
    // the checks below fail on empty strings instead of reading out of range.
    const QVariantMap route = result.value(QStringLiteral("routes")).toList().value(0).toMap();
    EXPECT_EQ(str(route.value(QStringLiteral("method"))), "GET");
    EXPECT_EQ(str(route.value(QStringLiteral("path"))), "/users");
    EXPECT_EQ(str(route.value(QStringLiteral("detail"))), "route");
    EXPECT_EQ(str(route.value(QStringLiteral("sourceLanguage"))), "script");
}

TEST(ScriptServer, TestFileGivesSuiteWithHookAndTest)
{
    // The hook line ends without brackets because outline leaves out an empty detail. With no
    // title to use, the hook is named after its function, beforeEach.
    EXPECT_EQ(outline(extract(fixturePath(QStringLiteral("script/server/cart.test.js")))),
              "test suite Cart @1 (describe)\n"
              "  test hook beforeEach @2\n"
              "  test adds @5 (it)");
}

TEST(ScriptServer, HandlersPrototypesAndCommonJsExports)
{
    EXPECT_EQ(outline(extract(fixturePath(QStringLiteral("script/server/dom.js")))),
              "handler document.getElementById('btn') · click @1 (event handler)\n"
              "function inner @2\n"
              "class Foo @5 (prototype)\n"
              "  method bar @5 (prototype)\n"
              "function mount @7\n"
              "module module.exports @8 (CommonJS export object)\n"
              "  property mount @8\n"
              "property mount @8 (exported via module.exports)");
}

// Adds no state of its own. It gives both tables below one suite name, so they share a single test
// body.
class ScriptExpressionForms : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ScriptExpressionForms, GiveTheirSymbols)
{
    const SourceCase& c = GetParam();
    EXPECT_EQ(outline(extractText(QString::fromUtf8(c.source))), c.expected) << c.name;
}

// The spelling of the property decides the kind. Lower-case onclick gives a handler for click,
// with the "on" taken off, while onClick is an ordinary method of btn. A prototype method goes
// under a function already declared with that name, and only without one is a class Foo made up. A
// named export object gives its method twice, once as a member and once at top level. An
// assignment to this outside a function, or a path with an empty part such as a..b, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Assignments, ScriptExpressionForms,
    ::testing::Values(SourceCase{"InlineHandler", "btn.onclick = function () {};",
                                 "handler btn · click @1 (event handler)"},
                      SourceCase{"CamelCaseIsAMember", "btn.onClick = function () {};",
                                 "variable btn @1 (object)\n  method onClick @1 (assigned)"},
                      SourceCase{"ThisPropertyMakesNothing", "this.run = function () {};", ""},
                      SourceCase{"GlobalFunction", "window.start = function () {};",
                                 "function start @1 (global)"},
                      SourceCase{"PrototypeOfDeclaredFunction",
                                 "function Foo() {}\nFoo.prototype.bar = function () {};",
                                 "function Foo @1\n  method bar @2 (prototype)"},
                      SourceCase{"PrototypeObject", "Foo.prototype = { a: function () {}, b: 1 };",
                                 "class Foo @1 (prototype)\n  method a @1\n  property b @1"},
                      SourceCase{"EmptyPartIsIgnored", "a..b = function () {};", ""},
                      SourceCase{"ExportedFunctionBodyIsWalked",
                                 "module.exports = function start() {\n  function inner() {}\n};",
                                 "function start @1 (CommonJS export)\nfunction inner @2"},
                      SourceCase{"AnonymousExportedFunction", "module.exports = () => {};",
                                 "function module.exports @1 (CommonJS export)"},
                      SourceCase{"ExportedRequire", "module.exports = require('./x');",
                                 "re-export module.exports @1 (require('./x'))"},
                      SourceCase{"ExportedFactoryCall", "module.exports = factory({ a: 1 });",
                                 "module module.exports @1 (factory(...))\n  property a @1"},
                      SourceCase{"NamedExportObject", "exports.api = { go() {} };",
                                 "module api @1 (CommonJS export object)\n  method go @1\n"
                                 "method go @1 (exported via exports.api)"},
                      SourceCase{"NamedExportValue", "module.exports.x = 5;",
                                 "variable x @1 (CommonJS export)"}),
    sourceCaseName);

// A callback can be a symbol itself or just a body to walk. ready with one argument gives a
// handler and the functions inside it; with two arguments only the inner function is listed. A
// handler passed by name gives nothing, nor does a test without a callback or without a literal
// title. Long receivers are cut to 37 characters plus three dots, 40 in all. A block name wins
// over the event rule, so describe.on('x', ...) is a suite called x.
INSTANTIATE_TEST_SUITE_P(
    Calls, ScriptExpressionForms,
    ::testing::Values(
        SourceCase{"ExtendOnJQueryFn", "jQuery.fn.extend({ plug: function () {} });",
                   "variable jQuery.fn @1 (extended object)\n  method plug @1"},
        SourceCase{"ObjectAssign", "Object.assign(Cart, { add() {} });",
                   "variable Cart @1 (extended object)\n  method add @1"},
        SourceCase{"NegatedIife", "!function () { function a() {} }();", "function a @1"},
        SourceCase{"ParenthesizedIife", "(function () { function a() {} })();", "function a @1"},
        SourceCase{"LoaderFactory", "define(['x'], function (x) { function b() {} });",
                   "function b @1"},
        SourceCase{"ReadyHandler", "$(document).ready(function () { function c() {} });",
                   "handler $(document) · ready @1 (event handler)\nfunction c @1"},
        SourceCase{"ReadyWithTwoArgumentsIsAWrapper",
                   "$(document).ready(opts, function () { function d() {} });", "function d @1"},
        SourceCase{"DelegatedOn", "$('#list').on('click', 'li', function () {});",
                   "handler $('#list') · click @1 (event handler)"},
        SourceCase{"NamedHandlerRecordsNothing",
                   "el.on('click', handleClick);\nwindow.addEventListener('load', init);", ""},
        SourceCase{
            "LongReceiverIsCut",
            "document.querySelector('#a-very-long-selector-name').addEventListener(`change`, () => {});",
            "handler document.querySelector('#a-very-long-... · change @1 (event handler)"},
        SourceCase{"FocusedAndSkippedBlocks",
                   "describe.only('S', () => {\n  it.skip('t', () => {});\n});",
                   "test suite S @1 (describe)\n  test t @2 (it)"},
        SourceCase{"TableDrivenTest", "test.each(table)('adds %i', (a) => {});",
                   "test adds %i @1 (test)"},
        SourceCase{"PlaceholderAndUntitledTests",
                   "it('later');\nit(() => {});\ndescribe(name, () => {});", ""},
        SourceCase{"TitledHook", "before('setup', () => {});", "test hook setup @1"},
        SourceCase{"DescribeOnReceiver", "describe.on('x', function () {});",
                   "test suite x @1 (describe)"}),
    sourceCaseName);

TEST(ScriptTestBlocks, SuitesReadNestedBlocksToAFixedDepth)
{
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("describe('s%1', () => {\n").arg(i);
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("});\n");
    EXPECT_EQ(outline(extractText(text)), "test suite s0 @1 (describe)\n"
                                          "  test suite s1 @2 (describe)\n"
                                          "    test suite s2 @3 (describe)\n"
                                          "      test suite s3 @4 (describe)\n"
                                          "        test suite s4 @5 (describe)\n"
                                          "          test suite s5 @6 (describe)\n"
                                          "            test suite s6 @7 (describe)");
}

class ScriptRouteForms : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ScriptRouteForms, GiveTheirRoutes)
{
    const SourceCase& c = GetParam();
    // Only the routes are compared here. Symbols found in the same source, such as class S in the
    // RouterOnThis row, do not affect the result.
    EXPECT_EQ(routeList(extractText(QString::fromUtf8(c.source))), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, ScriptRouteForms,
    ::testing::Values(
        SourceCase{"DelIsDelete", "router.del('/item/:id', h);", "DELETE /item/:id router@1"},
        SourceCase{"ChainedRoute", "app.route('/book').get(a).post(b);",
                   "POST /book app@1, GET /book app@1"},
        SourceCase{
            "EveryVerbOfAChain",
            "router.route('/').get(getProducts).post(protect, admin, createProduct)\n"
            "router\n  .route('/:id')\n  .get(getProductById)\n"
            "  .delete(protect, admin, deleteProduct)\n  .put(protect, admin, updateProduct)\n",
            "POST / router@1, GET / router@1, PUT /:id router@2, DELETE /:id router@2, "
            "GET /:id router@2"},
        SourceCase{"ChainsOnClientsCachesOrWithoutRoute",
                   "cache.route('/x').get(a).post(b);\naxios.route('/x').get(a);\n"
                   "router.get('/a').post(b);\nrouter.route('/b').use(m).all(h);\n"
                   "router.route(path).get(a).post(b);\n",
                   // router.get('/a') passes no handler: a request, whatever follows.
                   "ALL /b router@4, USE /b router@4"},
        SourceCase{
            "ClientsMapsAndCaches",
            "axios.get('/u');\nthis.http.post('/u', b);\n$http.get('/u');\nuserMap.get('/x');\n"
            "cache.get('/y');\nthis.get('/z');\nreq.headers.get('/h');\nmake().get('/m');",
            ""},
        SourceCase{"RouterOnThis", "class S {\n  init() { this.router.get('/r', h); }\n}",
                   "GET /r this.router@2"},
        SourceCase{
            "PathShapes",
            "server.get('*', h);\nserver.get('rel', h);\nserver.get(`/t`, h);\nserver.get(`/t/${id}`, h);",
            "GET * server@1, GET /t server@3"},
        SourceCase{"MiddlewareIsNoRoute", "app.use(express.json());\napp.use('/api', api);",
                   "USE /api app@2"},
        SourceCase{"InsideAFunction", "module.exports = function (app) {\n  app.get('/in', h);\n};",
                   "GET /in app@2"},
        SourceCase{"CapitalMethod", "server.GET('/u', h);", "GET /u server@1"},
        SourceCase{"SameLineOnce",
                   "server.get('/a', h); server.get('/a', h);\nserver.get('/a', h);",
                   "GET /a server@1, GET /a server@2"}),
    sourceCaseName);

TEST(ScriptServer, MultiLineRegistrationKeepsTwoLinesOfSnippet)
{
    // The registration covers three lines, one more than the snippet keeps.
    const QVariantMap result =
        extractText(QStringLiteral("server.get('/a',\n  auth,\n  (req, res) => {});\n"));
    const QVariantMap route = result.value(QStringLiteral("routes")).toList().value(0).toMap();
    // The first two lines stay as written, with their indent, and the third gives way to a line of
    // three dots. The kind checked next tells a reader of the snippet that it is not the full
    // text.
    EXPECT_EQ(str(route.value(QStringLiteral("snippet"))), "server.get('/a',\n  auth,\n...");
    EXPECT_EQ(str(route.value(QStringLiteral("snippetKind"))), "block_excerpt");
}

} // namespace
