// Declarations nested in other declarations keep their own members: types
// inside types (Java, C#), members written under conditional compilation
// (Swift, C, C++) and the items of inline modules (Rust). Each fixture holds
// a near miss too: a local class, an anonymous class, a local function or an
// item inside a function body is no member, and a declaration after the
// nested one stays where it stands.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

using NestedCase = outline_support::OutlineCase;

const NestedCase kNested[] = {
    {"java inner static nested and types in interfaces and enums", "Outer.java",
     "class Outer @1 \"\"\n"
     "  class Inner @2 \"\"\n"
     "    method inInner @3 \"\"\n"
     "  class Nested @5 \"static\"\n"
     "    method inNested @6 \"\"\n"
     "    class Deeper @7 \"\"\n"
     "      method inDeeper @8 \"\"\n"
     "  interface Shape @11 \"\"\n"
     "    method area @12 \"\"\n"
     "    class Unit @13 \"\"\n"
     "      method one @14 \"\"\n"
     "  enum Level @17 \"\"\n"
     "    variant LOW @18 \"\"\n"
     "    variant HIGH @18 \"\"\n"
     "    method weight @19 \"\"\n"
     "    class Scale @20 \"static\"\n"
     "      method factor @21 \"\"\n"
     "  method helper @24 \"\""},
    {"csharp nested classes structs and interfaces at any depth", "Outer.cs",
     "class Outer @2 \"\"\n"
     "  class Inner @3 \"\"\n"
     "    method InInner @4 \"\"\n"
     "  class Nested @6 \"static\"\n"
     "    method InNested @7 \"static\"\n"
     "    class Deeper @8 \"\"\n"
     "      method InDeeper @9 \"\"\n"
     "  interface IShape @12 \"\"\n"
     "    method Area @13 \"\"\n"
     "  struct Point @15 \"\"\n"
     "    method Sum @16 \"\"\n"
     "  method Helper @18 \"\""},
    {"swift conditional blocks in type extension protocol and nested bodies", "Image.swift",
     "struct Image @2 \"\"\n"
     "  property width @3 \"\"\n"
     "  function uiImage @5 \"\"\n"
     "  function nsImage @7 \"\"\n"
     "  function raw @9 \"\"\n"
     "extension Image @12 \"\"\n"
     "  property scale @14 \"\"\n"
     "  function describe @16 \"\"\n"
     "protocol Loading @18 \"\"\n"
     "  function trace @20 \"\"\n"
     "  function load @22 \"\"\n"
     "enum Format @24 \"\"\n"
     "  case png @25 \"\"\n"
     "  class Coder @26 \"\"\n"
     "    function encode @28 \"\"\n"
     "function render @32 \"\"\n"
     "class DataLoader @38 \"\"\n"
     "  function start @39 \"\""},
    {"cpp conditional blocks in class struct union and enum bodies", "widget.cpp",
     "class Widget @1 \"\"\n"
     "  method show @3 \"public\"\n"
     "  method touch @5 \"public\"\n"
     "  field width @8 \"private int\"\n"
     "struct Config @10 \"\"\n"
     "  field level @11 \"public int\"\n"
     "  field color @13 \"public int\"\n"
     "  field mono @15 \"public int\"\n"
     "union Value @18 \"\"\n"
     "  field i @19 \"public int\"\n"
     "  field l @21 \"public long\"\n"
     "  field d @23 \"public double\"\n"
     "enum Mode @26 \"\"\n"
     "  enum member Off @27 \"\"\n"
     "  enum member Turbo @29 \"\"\n"
     "  enum member On @31 \"\"\n"
     "function extra @34 \"\""},
    {"c conditional block in a struct body", "panel.c",
     "struct panel @1 \"\"\n"
     "  field x @2 \"public int\"\n"
     "  field title @4 \"public char*\"\n"
     "function draw @8 \"\""},
    {"rust inline modules at any depth and a test module", "lib.rs",
     "module inner @1 \"\"\n"
     "  struct Thing @2 \"public\"\n"
     "  enum Kind @3 \"public\"\n"
     "    variant A @3 \"\"\n"
     "    variant B @3 \"\"\n"
     "  trait Shape @4 \"public\"\n"
     "    method area @4 \"\"\n"
     "  impl Thing @5 \"\"\n"
     "    method value @5 \"public\"\n"
     "  function make @6 \"public\"\n"
     "  module deeper @7 \"public\"\n"
     "    function deepest @8 \"public\"\n"
     "function outside @11 \"public\"\n"
     "module tests @16 \"\"\n"
     "  function makes_a_thing @19 \"\""},
};

class NestedDeclarations : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedDeclarations, KeepTheirMembers)
{
    // expectOutline does the outline comparison for the row and hands back the parsed result, so
    // further checks need no second run.
    const QVariantMap result = outline_support::expectOutline(QStringLiteral("nested"), GetParam());
    // The outline alone doesn't tell how it was made; this pins it to the syntax tree.
    EXPECT_EQ(result.value(QStringLiteral("analysisSourceMode")).toString(), QStringLiteral("ast"));
}

INSTANTIATE_TEST_SUITE_P(Languages, NestedDeclarations, ::testing::ValuesIn(kNested),
                         NamedBy<&NestedCase::label>());

// The calls of a nested member are its own, not the file's.
struct NestedCallCase {
    const char* label;
    const char* fixture;
    // Must be a name that occurs once in the fixture, since the lookup goes by name alone.
    const char* symbol;
    const char* callSites; // name@line of each call site
    const char* calls;     // the file's symbols it calls
};

void PrintTo(const NestedCallCase& call, std::ostream* out)
{
    *out << call.label;
}

// A call site keeps the qualifier as written, while the linked call is the bare name: the Rust row
// has make@19:inner:: on one side and make on the other. The targets stand outside the calling
// declaration, as inNested does in the class around Deeper, so each row also shows that linking
// reaches across nesting levels.
const NestedCallCase kNestedCalls[] = {
    {"java method of a class in a static nested class", "Outer.java", "inDeeper", "inNested@8",
     "inNested"},
    {"java method of an inner class", "Outer.java", "inInner", "helper@3", "helper"},
    {"csharp method of a class in a static nested class", "Outer.cs", "InDeeper", "InNested@9",
     "InNested"},
    {"rust function of a test module", "lib.rs", "makes_a_thing", "make@19:inner::", "make"},
};

class NestedCalls : public ::testing::TestWithParam<NestedCallCase> {};

TEST_P(NestedCalls, BelongToTheNestedMember)
{
    const NestedCallCase& call = GetParam();
    const QVariantMap result =
        dumpFileJson(fixturePath(QStringLiteral("nested/%1").arg(call.fixture)));
    // The top-level list is passed in, though inDeeper lies three levels below Outer; the lookup
    // descends into members.
    const QVariantMap symbol = outline_support::symbolNamed(
        result.value(QStringLiteral("symbols")).toList(), QLatin1String(call.symbol));
    // Every row expects at least one call, so a result that lost the call can't pass as an empty
    // match.
    EXPECT_EQ(outline_support::callSites(symbol), call.callSites);
    EXPECT_EQ(outline_support::names(symbol, "calls"), call.calls);
    // With the call credited to the member, nothing may remain at file level; a call recorded in
    // both places would pass the two checks above and fail here.
    EXPECT_TRUE(result.value(QStringLiteral("moduleCallSites")).toList().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, NestedCalls, ::testing::ValuesIn(kNestedCalls),
                         NamedBy<&NestedCallCase::label>());

// A project search finds nested members by name; a local declaration is not
// found.
struct NestedSearchCase {
    const char* label;
    // Used twice: as the search text given to the engine and as the exact last part a hit's name
    // must have to be compared.
    const char* query;
    // Empty when the declaration must not be found at all.
    const char* expected; // "qualified name, kind, file" of each hit of that last name
};

void PrintTo(const NestedSearchCase& search, std::ostream* out)
{
    *out << search.label;
}

// The qualified name holds just the nearest container, not the full chain: inDeeper is reported as
// Deeper.inDeeper, without Nested or Outer. The two near misses are names declared inside function
// bodies, which the index must leave out.
const NestedSearchCase kNestedSearches[] = {
    {"java method two types deep", "inDeeper", "Deeper.inDeeper method Outer.java"},
    {"java method of a class in an enum", "factor", "Scale.factor method Outer.java"},
    {"csharp method of a nested struct", "Sum", "Point.Sum method Outer.cs"},
    {"swift function under #if in a nested class", "encode", "Coder.encode function Image.swift"},
    {"cpp method under #ifdef", "touch", "Widget.touch method widget.cpp"},
    {"rust function of a nested module", "deepest", "deeper.deepest function lib.rs"},
    {"rust struct of an inline module", "Thing", "inner.Thing struct lib.rs"},
    {"near miss: java local class", "notAMember", ""},
    {"near miss: rust function inside a function", "local_helper", ""},
};

class NestedSearch : public ::testing::TestWithParam<NestedSearchCase> {};

TEST_P(NestedSearch, FindsNestedMembers)
{
    const NestedSearchCase& search = GetParam();
    // The index file goes into a directory of its own, apart from the searched root, and both
    // directories are new for each row, so no row can read an index left by another.
    TempDir project;
    TempDir cache;
    // The whole folder is copied, so each query runs against the fixtures of all the languages at
    // once and the expected file name has to single out the right one.
    copyFixture(project, QStringLiteral("nested"));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                   cache.filePath(QStringLiteral("index.cache")), QStringLiteral("--search"),
                   QLatin1String(search.query)});
    // Stops the test here on failure, since the output parsed below would mean nothing, and shows
    // the engine's error text.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList found;
    for (const QVariant& hit : run.json().value(QStringLiteral("results")).toList()) {
        const QVariantMap entry = hit.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // The part after the last dot is compared, so Point.Sum counts as a hit for Sum. A name
        // without a dot is compared whole, which means a near miss is caught whether or not it is
        // qualified. Other results the search returns are passed over.
        if (name.section(QLatin1Char('.'), -1) != QLatin1String(search.query))
            continue;
        found << QStringLiteral("%1 %2 %3")
                     .arg(name, entry.value(QStringLiteral("kind")).toString(),
                          entry.value(QStringLiteral("path")).toString());
    }
    // Each row names one hit or none, so a declaration indexed twice shows up as a second entry
    // after the separator and fails.
    EXPECT_EQ(found.join(QStringLiteral(" | ")).toStdString(), search.expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, NestedSearch, ::testing::ValuesIn(kNestedSearches),
                         NamedBy<&NestedSearchCase::label>());

// A nested controller's class mapping prefixes its own methods' routes and
// is no route itself; a method after it, in the outer class, takes no prefix.
TEST(NestedControllers, MapTheirOwnMethods)
{
    // Routes are read from the file's own list rather than from the symbols, and they are joined
    // in the order the engine gives them.
    const QVariantMap result = dumpFileJson(fixturePath(QStringLiteral("nested/Api.java")));
    QStringList routes;
    for (const QVariant& entry : result.value(QStringLiteral("routes")).toList()) {
        const QVariantMap route = entry.toMap();
        routes << QStringLiteral("%1 %2 @%3")
                      .arg(route.value(QStringLiteral("method")).toString(),
                           route.value(QStringLiteral("path")).toString())
                      .arg(route.value(QStringLiteral("line")).toInt());
    }
    EXPECT_EQ(routes.join(QStringLiteral(" | ")).toStdString(),
              "GET /orders/{id} @7 | POST /orders @10 | DELETE /admin/cache @17 | GET /health @21");
}

} // namespace
