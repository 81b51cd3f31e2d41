/*
 * Tests how applyHttpClientCalls finds HTTP requests in source text and records them under
 * httpCalls in the analysis map it returns. Table cases check script syntax one form at a time,
 * and separate tests cover enclosing callables, pages with forms and inline scripts, the limit on
 * the list, and input that must come back unchanged. Symbols are built by hand and the text is
 * passed in directly, so no engine process is needed. Most results are flattened to strings, which
 * makes the order of the calls part of what is checked.
 */
#include "weblinks/HttpClients.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

using HttpClients::applyHttpClientCalls;

namespace {

// "METHOD url line via" and, when the call has an enclosing callable, " in kind name:line".
std::vector<std::string> describeCalls(const QVariantMap& analysis)
{
    std::vector<std::string> described;
    for (const QVariant& value : analysis.value(QStringLiteral("httpCalls")).toList()) {
        const QVariantMap call = value.toMap();
        // This arg() overload fills its markers in one pass, so a percent sign followed by a digit
        // inside a URL is not taken for a marker, as it could be with chained arg() calls.
        QString text = QStringLiteral("%1 %2 %3 %4")
                           .arg(call.value(QStringLiteral("method")).toString(),
                                call.value(QStringLiteral("url")).toString(),
                                call.value(QStringLiteral("line")).toString(),
                                call.value(QStringLiteral("via")).toString());
        if (call.contains(QStringLiteral("fromName")))
            text += QStringLiteral(" in %1 %2:%3")
                        .arg(call.value(QStringLiteral("fromKind")).toString(),
                             call.value(QStringLiteral("fromName")).toString(),
                             call.value(QStringLiteral("fromLine")).toString());
        described.push_back(text.toStdString());
    }
    return described;
}

// Builds one entry for the symbols list. An endLine of 0 leaves the key out, so the code under
// test has to find the end of the span from the text; members nest further symbols, such as the
// methods of a class.
QVariantMap symbol(const QString& kind, const QString& name, int line, int endLine = 0,
                   const QVariantList& members = {})
{
    QVariantMap map{{QStringLiteral("kind"), kind},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("line"), line},
                    {QStringLiteral("members"), members}};
    if (endLine > 0)
        map.insert(QStringLiteral("endLine"), endLine);
    return map;
}

struct ScriptCase {
    // Becomes the last part of the test's name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique in the table and use only characters valid in
    // an identifier.
    const char* name;
    const char* text;
    // Compared element by element, so calls are listed in the order they are reported, which is
    // not always the order of their lines.
    std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument lookup, so it must stay in the namespace of
// ScriptCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptCalls : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptCalls, MethodUrlLineAndVia)
{
    const ScriptCase& c = GetParam();
    // No symbols are given, so the expected strings carry no enclosing callable.
    const QVariantMap analysis =
        applyHttpClientCalls(QVariantMap{{QStringLiteral("language"), QStringLiteral("script")}},
                             QString::fromUtf8(c.text), QStringLiteral("script"));
    EXPECT_EQ(describeCalls(analysis), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HttpClients, ScriptCalls,
    ::testing::Values(
        ScriptCase{"fetchLiteral", "fetch('/api/items');", {"GET /api/items 1 fetch"}},
        ScriptCase{"fetchWithMethod",
                   "fetch(\"/api/items\", {\n  method: 'post',\n  body: data,\n});",
                   {"POST /api/items 1 fetch"}},
        ScriptCase{"fetchWithoutLiteral",
                   "fetch(url);\nfetch('data:text/plain,hi');\nfetch('blob:http://x/1');\n"
                   "window.fetch2('/api/x'); obj.fetch('/api/y');",
                   {}},
        ScriptCase{"templateAndConcatenation",
                   "fetch(`/api/users/${user.id}/posts`);\nfetch('/api/users/' + id + '/posts');\n"
                   "fetch(`/api/${ {a: 1}.a }/x`);",
                   {"GET /api/users/*/posts 1 fetch", "GET /api/users/*/posts 2 fetch",
                    "GET /api/*/x 3 fetch"}},
        ScriptCase{"concatenationKeepsLiteralParts",
                   "fetch('/user/' + username + '/popup');\n"
                   "axios.get('/a/' + x.y(1, '+') + \"/b/\" + (n + 1) + m);\n"
                   "$.ajax({ url: '/api/' + id + '/c', type: 'POST' });\n"
                   "xhr.open('GET', '/x/' + id + '/y'); send('/z');",
                   {"GET /user/*/popup 1 fetch", "GET /a/*/b/* 2 http client",
                    "POST /api/*/c 3 jquery", "GET /x/*/y 4 XMLHttpRequest"}},
        ScriptCase{"axiosVerbs",
                   "axios.get(`/api/products/${id}`);\naxios.post('/api/products', body);\n"
                   "axios.delete('/api/products/' + id);",
                   {"GET /api/products/* 1 http client", "POST /api/products 2 http client",
                    "DELETE /api/products/* 3 http client"}},
        ScriptCase{"jquery",
                   "$.get('/api/a');\njQuery.getJSON('/api/b', cb);\n$.post('/api/c', data);",
                   {"GET /api/a 1 jquery", "GET /api/b 2 jquery", "POST /api/c 3 jquery"}},
        ScriptCase{"configurationCalls",
                   "$.ajax({ url: '/api/a', type: 'POST' });\n"
                   "axios({ method: 'put', url: '/api/c' });\njQuery.ajax('/api/d');",
                   {"POST /api/a 1 jquery", "PUT /api/c 2 axios", "GET /api/d 3 jquery"}},
        ScriptCase{"clientObjects",
                   "api.get('users');\napi.get('/users');\nthis.api.post('items');\n"
                   "this.http.get<User[]>('/api/users');\nclient.patch('/api/p/1', x);\n"
                   "httpClient.put('api/q');\n$http.head('/api/h');",
                   {"GET /users 2 http client", "GET /api/users 4 http client",
                    "PATCH /api/p/1 5 http client", "PUT api/q 6 http client",
                    "HEAD /api/h 7 http client"}},
        ScriptCase{
            "receiversWithSpaceBeforeTheDot",
            "const u = `${base}/x`;\n$http\n  .get('/api/one');\nhttpClient \t. post('/api/two');"
            "\n$ .get('/api/three');",
            {"GET /api/one 2 http client", "POST /api/two 4 http client",
             "GET /api/three 5 jquery"}},
        ScriptCase{"xmlHttpRequest",
                   "const xhr = new XMLHttpRequest();\nxhr.open('post', '/api/save');",
                   {"POST /api/save 2 XMLHttpRequest"}},
        ScriptCase{"xmlHttpRequestOpenInAnyCase",
                   "req.OPEN('Get', '/api/shout');",
                   {"GET /api/shout 1 XMLHttpRequest"}},
        ScriptCase{"duplicatesOnOneLineOnly",
                   "fetch('/api/a'); fetch('/api/a');\nfetch('/api/a');",
                   {"GET /api/a 1 fetch", "GET /api/a 2 fetch"}},
        ScriptCase{"otherHostsAndAssetsDropped",
                   "fetch('https://example.com/api/a');\nfetch('/img/logo.png');\n"
                   "fetch('http://localhost:3000/api/b?x=1');\nfetch('?page=2');",
                   {"GET http://localhost:3000/api/b?x=1 3 fetch"}},
        ScriptCase{"groupedByForm",
                   "axios.get('/api/first');\nfetch('/api/second');",
                   {"GET /api/second 2 fetch", "GET /api/first 1 http client"}},
        ScriptCase{"noCalls", "const x = 1;\nconsole.log(x);", {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(HttpClientCalls, EnclosingCallableIsTheInnermostSpan)
{
    const QString text =
        QStringLiteral("class Store {\n"                                            // 1
                       "  load() {\n"                                               // 2
                       "    return fetch('/api/store');\n"                          // 3
                       "  }\n"                                                      // 4
                       "}\n"                                                        // 5
                       "function save(item) {\n"                                    // 6
                       "  const body = JSON.stringify({ label: '}' });\n"           // 7
                       "  return axios.post('/api/items', body);\n"                 // 8
                       "}\n"                                                        // 9
                       "const remove = (id) => axios.delete(`/api/items/${id}`);\n" // 10
                       "fetch('/api/ping');\n"                                      // 11
                       "const f = useFetch(() =>\n"                                 // 12
                       "  fetch('/api/hook'));\n");                                 // 13
    const QVariantList symbols{
        symbol(QStringLiteral("class"), QStringLiteral("Store"), 1, 5,
               {symbol(QStringLiteral("method"), QStringLiteral("load"), 2, 4)}),
        symbol(QStringLiteral("function"), QStringLiteral("save"), 6),
        symbol(QStringLiteral("function"), QStringLiteral("remove"), 10),
        symbol(QStringLiteral("hook"), QStringLiteral("f"), 12),
    };
    const QVariantMap analysis = applyHttpClientCalls(
        QVariantMap{{QStringLiteral("symbols"), symbols}}, text, QStringLiteral("ts"));
    EXPECT_EQ(
        describeCalls(analysis),
        (std::vector<std::string>{"GET /api/store 3 fetch in method load:2",
                                  "GET /api/ping 11 fetch", "GET /api/hook 13 fetch in hook f:12",
                                  "POST /api/items 8 http client in function save:6",
                                  "DELETE /api/items/* 10 http client in function remove:10"}));
}

// Pins the tie rule: a later candidate with an equally long span must not replace the earlier one,
// or the call would be reported in hook inner:1.
TEST(HttpClientCalls, EqualSpansKeepTheFirstCallableInWalkOrder)
{
    // A hook and the function it wraps share lines 1 to 3; the owner comes
    // first in the walk, so it keeps the call.
    const QString text = QStringLiteral("function outer() {\n  fetch('/api/a');\n}\n");
    const QVariantList symbols{
        symbol(QStringLiteral("function"), QStringLiteral("outer"), 1, 3,
               {symbol(QStringLiteral("hook"), QStringLiteral("inner"), 1, 3)}),
    };
    EXPECT_EQ(describeCalls(applyHttpClientCalls(QVariantMap{{QStringLiteral("symbols"), symbols}},
                                                 text, QStringLiteral("script"))),
              std::vector<std::string>{"GET /api/a 2 fetch in function outer:1"});
}

TEST(HttpClientCalls, FormsAndInlineScriptsOfPages)
{
    const QString page =
        QStringLiteral("<html>\n"                                                           // 1
                       "<body>\n"                                                           // 2
                       "<form action=\"/login\" method=\"post\">\n"                         // 3
                       "</form>\n"                                                          // 4
                       "<FORM class=\"search\" action='/search'>\n"                         // 5
                       "</FORM>\n"                                                          // 6
                       "<form action=\"<?= $target ?>\" method=\"post\"></form>\n"          // 7
                       "<form action=\"/orders/{{ order.id }}/items\" method=put></form>\n" // 8
                       "<form method=\"post\"></form><form action='{% url %}'>\n"           // 9
                       "<script type=\"module\">\n"                                         // 10
                       "  const a = 1;\n"                                                   // 11
                       "  const b = 2;\n"                                                   // 12
                       "  fetch('/api/page', { method: 'DELETE' });\n"                      // 13
                       "</script>\n"                                                        // 14
                       "<script src=\"/app.js\"></script>\n"                                // 15
                       "</body>\n"
                       "</html>\n");
    // Forms come first, then the calls of inline scripts, whose lines are those of the page.
    const std::vector<std::string> expected{"POST /login 3 form", "GET /search 5 form",
                                            "PUT /orders/*/items 8 form",
                                            "DELETE /api/page 13 fetch"};
    // The same page must give the same calls under both languages; the trace names the one that
    // failed.
    for (const QString language : {QStringLiteral("html"), QStringLiteral("php")}) {
        SCOPED_TRACE(qPrintable(language));
        EXPECT_EQ(describeCalls(applyHttpClientCalls(QVariantMap(), page, language)), expected);
    }
}

TEST(HttpClientCalls, InlineScriptLinesCountFromThePage)
{
    QString page;
    for (int line = 1; line < 10; ++line)
        page += QStringLiteral("<p>%1</p>\n").arg(line);
    page += QStringLiteral("<script>first();\nsecond();\n$.post('/api/x');\n</script>\n");
    EXPECT_EQ(describeCalls(applyHttpClientCalls(QVariantMap(), page, QStringLiteral("html"))),
              std::vector<std::string>{"POST /api/x 12 jquery"});
}

// The limit keeps the earliest calls and drops the rest. With one call per line, entries 0 to 199
// stay, so the first URL ends in 0 and the last line is 200; keeping the latest ones instead would
// start at item 50.
TEST(HttpClientCalls, AtMostTwoHundredCallsInDetectionOrder)
{
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("fetch('/api/item/%1');\n").arg(i);
    const QVariantList calls = applyHttpClientCalls(QVariantMap(), text, QStringLiteral("jsx"))
                                   .value(QStringLiteral("httpCalls"))
                                   .toList();
    // Fatal on purpose, because first() and last() below must not be called on an empty list.
    ASSERT_EQ(calls.size(), 200);
    EXPECT_EQ(calls.first().toMap().value(QStringLiteral("url")).toString(),
              QStringLiteral("/api/item/0"));
    EXPECT_EQ(calls.last().toMap().value(QStringLiteral("line")).toInt(), 200);
}

// Compares whole maps, so even an empty httpCalls list added to the result would fail. The string
// form used in the table cannot see that difference, since a missing key and an empty list both
// give no lines.
TEST(HttpClientCalls, OtherLanguagesAndCallFreeFilesAreUnchanged)
{
    const QVariantMap analysis{{QStringLiteral("summary"), QStringLiteral("x")}};
    EXPECT_EQ(
        applyHttpClientCalls(analysis, QStringLiteral("fetch('/api/a')"), QStringLiteral("python")),
        analysis);
    // A scanned language this time, but fetcher only begins with the name fetch and must not
    // match.
    EXPECT_EQ(applyHttpClientCalls(analysis, QStringLiteral("let a = fetcher('/api/a');"),
                                   QStringLiteral("tsx")),
              analysis);
}

} // namespace
