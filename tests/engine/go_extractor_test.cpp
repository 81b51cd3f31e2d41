/*
 * Checks what SymbolParser's parseGoTreeSitter reports for Go: declarations with their members,
 * signatures, calls, imports and HTTP routes. One test runs the engine on a fixture file and
 * follows a single result through all of these. The others pass short sources to the parser
 * through extractGo and compare text built by outline, routeList or signatureOf. Line numbers in
 * the expected text count from 1 and include the package clause.
 */
#include "analysis/SymbolParser.h"
#include "script_test_outline.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using script_test::outline;
using script_test::routeList;

// Parses text alone: the path names no real file, and a new parser for each call keeps one test
// from affecting the next.
QVariantMap extractGo(const QString& text)
{
    SymbolParser parser;
    return parser.parseGoTreeSitter(QStringLiteral("/nonexistent/sample.go"), text);
}

// "name: type, name: type -> result" of a callable symbol.
std::string signatureOf(const QVariantMap& symbol)
{
    QStringList parameters;
    for (const QVariant& entry : symbol.value(QStringLiteral("parameters")).toList()) {
        const QVariantMap parameter = entry.toMap();
        parameters << parameter.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                          + parameter.value(QStringLiteral("type")).toString();
    }
    // Only the first entry is read, because several Go results arrive as one text such as "(int,
    // error)". An empty list would leave nothing after the arrow, which differs from the "none"
    // that the parser writes for a function without a result.
    const QVariantList returns = symbol.value(QStringLiteral("returns")).toList();
    return (parameters.join(QStringLiteral(", ")) + QStringLiteral(" -> ")
            + (returns.isEmpty()
                   ? QString()
                   : returns.first().toMap().value(QStringLiteral("text")).toString()))
        .toStdString();
}

// Keeps the order of the relations, so a comparison also checks the order of calls.
QStringList names(const QVariantList& relations)
{
    QStringList out;
    for (const QVariant& entry : relations)
        out << entry.toMap().value(QStringLiteral("name")).toString();
    return out;
}

TEST(GoExtractorTest, ServerFileEndToEnd)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), fixturePath(QStringLiteral("go/server.go"))});
    // The engine's error output is added to the message, as nothing after this line means much if
    // the run failed.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("package svc: 3 top-level symbols"));
    EXPECT_EQ(outline(result), "struct Server @14\n"
                               "  field Base @15 (embedded)\n"
                               "  field Name @16 (string)\n"
                               "  field Host @16 (string)\n"
                               "  method Start @8 ((s *Server))\n"
                               "  method routes @19 ((s *Server))\n"
                               "constant A @26\n"
                               "constant B @27");
    const QVariantList members =
        result.value("symbols").toList().first().toMap().value("members").toList();
    // Three fields come first, so index 3 is Start and index 4 is routes, as in the outline above.
    const QVariantMap start = members.at(3).toMap();
    EXPECT_EQ(signatureOf(start), "addr: string, opts: ...string -> error");
    EXPECT_EQ(start.value("endLine").toInt(), 12);
    // Start calls routes through its receiver; the link must show in the calls of one and the
    // calledBy of the other.
    EXPECT_EQ(names(start.value("calls").toList()), QStringList{QStringLiteral("routes")});
    EXPECT_EQ(names(members.at(4).toMap().value("calledBy").toList()),
              QStringList{QStringLiteral("Start")});
    EXPECT_EQ(result.value("symbols").toList().first().toMap().value("endLine").toInt(), 17);

    QStringList labels;
    for (const QVariant& entry : result.value("dependencies").toList()) {
        const QVariantMap dependency = entry.toMap();
        labels << dependency.value("label").toString();
        // An import is reported as existing although no path is given for it, so an empty path
        // must not be read as a missing dependency.
        EXPECT_EQ(dependency.value("path").toString(), QString());
        EXPECT_TRUE(dependency.value("exists").toBool());
        EXPECT_EQ(dependency.value("detail").toString(), QStringLiteral("import dependency"));
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("f fmt"), QStringLiteral("net/http")}));
    // Each entry reads verb, path, receiver@line. A registration that names no verb is shown as
    // ANY.
    EXPECT_EQ(routeList(result), "ANY /health http@20, POST /items mux@21");
}

// A Go source and the outline expected for it; the name identifies the row in test names and
// failure messages.
struct GoCase {
    const char* name;
    const char* text;
    const char* outline;
};

// Prints the name only, so a failure message isn't filled with the bytes of the struct.
void PrintTo(const GoCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoOutlineTest : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoOutlineTest, Symbols)
{
    EXPECT_EQ(outline(extractGo(QString::fromUtf8(GetParam().text))), GetParam().outline);
}

INSTANTIATE_TEST_SUITE_P(
    GoDeclarations, GoOutlineTest,
    ::testing::Values(
        GoCase{
            "MethodsOfTypeDeclaredElsewhere",
            "package p\nfunc (l *List[T]) Push(v T) {}\nfunc (l List[T]) Len() int { return 0 }\n",
            "type List @2 (methods; type declared in another file)\n"
            "  method Push @2 ((l *List[T]))\n"
            "  method Len @3 ((l List[T]))"},
        GoCase{"StructBeforeItsMethods", "package p\ntype T struct { a int }\nfunc (t T) M() {}\n",
               "struct T @2\n  field a @2 (int)\n  method M @3 ((t T))"},
        GoCase{
            "ValueSpecs",
            "package p\nconst a, b = 1, 2\nvar x, y int\nconst (\n  A = iota\n  B\n)\nvar (\n  z string\n)\n",
            "constant a @2\nconstant b @2\nvariable x @3 (int)\nvariable y @3 (int)\n"
            "constant A @5\nconstant B @6\nvariable z @9 (string)"},
        GoCase{"TypesAndAliases",
               "package p\ntype Celsius float64\ntype ID = string\ntype P = struct{ X int }\n",
               "type Celsius @2 (float64)\ntype ID @3 (alias of string)\n"
               "struct P @4 (alias of struct{ X int })\n  field X @4 (int)"},
        GoCase{"InterfaceMembers",
               "package p\ntype R interface {\n  // reads\n  Read(p []byte) (n int, err error)\n"
               "  io.Reader\n}\n",
               "interface R @2\n  method Read @4 (interface method)\n  embedded io.Reader @5"},
        GoCase{"DeclarationsInsideFunctionsAreNotListed",
               "package p\nfunc f() {\n  type inner struct{}\n  const c = 1\n}\n",
               "function f @2"}),
    NamedBy<&GoCase::name>());

TEST(GoExtractorTest, Signatures)
{
    // A type shared by several names is given to each, so "a, b int" becomes two parameters.
    // Unnamed parameters keep their types and get "_" as a name, which is how h(int, string)
    // reads.
    const QVariantList symbols =
        extractGo(QStringLiteral("package p\nfunc f(a, b int, opts ...string) (int, error) {}\n"
                                 "func g() {}\nfunc h(int, string) {}\n"))
            .value("symbols")
            .toList();
    ASSERT_EQ(symbols.size(), 3);
    EXPECT_EQ(signatureOf(symbols.at(0).toMap()),
              "a: int, b: int, opts: ...string -> (int, error)");
    EXPECT_EQ(signatureOf(symbols.at(1).toMap()), " -> none");
    EXPECT_EQ(signatureOf(symbols.at(2).toMap()), "_: int, _: string -> none");
    EXPECT_EQ(symbols.at(0).toMap().value("signatureSource").toString(), QStringLiteral("ast"));
}

// A path from the root, or a relative one on a capitalised verb (a Gin or
// Echo group's route).
TEST(GoExtractorTest, RoutesNeedALiteralPath)
{
    const QVariantMap result = extractGo(QStringLiteral("package p\nfunc main() {\n"
                                                        "  router.HandleFunc(\"/health\", h)\n"
                                                        "  r.Head(\"/x\", h)\n"
                                                        "  r.GET(path, h)\n"
                                                        "  r.GET(\"users\", h)\n"
                                                        "  r.Get(`/raw`, h)\n"
                                                        "  e.Any(\"/any\", h)\n"
                                                        "  mux.Handle(\"DELETE /items/{id}\", h)\n"
                                                        "}\n"));
    EXPECT_EQ(routeList(result), "ANY /health router@3, GET users r@6, GET /raw r@7, ANY /any e@8, "
                                 "DELETE /items/{id} mux@9");
}

TEST(GoExtractorTest, RoutesOutsideFunctionsAndInsideCallsKeepTheirOrder)
{
    const QVariantMap result =
        extractGo(QStringLiteral("package p\n"
                                 "var _ = r.Get(\"/top\", h)\n"
                                 "func main() {\n"
                                 "  r.Route(x, func() { r.Get(\"/inner\", h) })\n"
                                 "  r.Get(\"/after\", h)\n"
                                 "}\n"));
    EXPECT_EQ(routeList(result), "GET /top r@2, GET /inner r@4, GET /after r@5");
}

TEST(GoExtractorTest, EveryRouteIsListed)
{
    QString text = QStringLiteral("package p\nfunc main() {\n");
    // Paths run from /r0 to /r200, so the count and the last path together show that the list is
    // not cut short at 200 or any smaller number.
    for (int i = 0; i < 201; ++i)
        text += QStringLiteral("  r.Get(\"/r%1\", h)\n").arg(i);
    text += QStringLiteral("}\n");
    const QVariantList routes = extractGo(text).value("routes").toList();
    ASSERT_EQ(routes.size(), 201);
    EXPECT_EQ(routes.last().toMap().value("path").toString(), QStringLiteral("/r200"));
}

TEST(GoExtractorTest, FileWithoutPackageClause)
{
    const QVariantMap result = extractGo(QStringLiteral("func f() {}\n"));
    // Without a package clause the name is empty, which leaves "package : 1"; the function is
    // still counted.
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("package : 1 top-level symbols"));
    EXPECT_TRUE(result.value("dependencies").toList().isEmpty());
    // The source registers no route, but the key has to be present all the same.
    EXPECT_TRUE(result.contains(QStringLiteral("routes")));
}

} // namespace
