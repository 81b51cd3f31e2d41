// Declarations written the way real projects write them: decorated exports,
// anonymous default exports and classes, operators, enums, namespaces, nested
// classes and definitions under module-level conditions. Each was once lost
// while the answer still claimed high confidence.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

using ShapeCase = outline_support::OutlineCase;

const ShapeCase kShapes[] = {
    {"angular service", "activate.service.ts",
     "class ActivateService @5 \"exported, @Injectable({ providedIn: 'root' })\"\n"
     "  property http @6 \"\"\n"
     "  method get @8 \"\""},
    {"angular component with decorated members", "home.component.ts",
     "class HomeComponent @7 \"exported, @Component({ selector: 'jhi-home', templateUrl: "
     "'./home.component.html', })\"\n"
     "  property account @8 \"\"\n"
     "  method ngOnInit @10 \"\"\n"
     "  method load @15 \"\""},
    {"nest controller with decorated methods", "cats.controller.ts",
     "class CatsController @4 \"exported, @Controller('cats')\"\n"
     "  method constructor @5 \"\"\n"
     "  method create @8 \"\"\n"
     "  method findOne @13 \"\""},
    {"typeorm entity", "user.entity.ts",
     "class User @4 \"exported, @Entity()\"\n"
     "  property id @5 \"\"\n"
     "  property firstName @8 \"\""},
    {"default export after a decorated class", "navbar.component.ts",
     "class NavbarComponent @4 \"exported, @Component({ selector: 'app-navbar' })\"\n"
     "  method collapse @5 \"\""},
    {"anonymous default class", "hello_controller.js",
     "class default @3 \"default export\"\n"
     "  property targets @4 \"\"\n"
     "  method connect @6 \"\"\n"
     "  method greet @10 \"\""},
    {"anonymous default function", "route_handler.js",
     "function default @1 \"default export\"\n"
     "  function check @2 \"inner\""},
    {"default arrow function", "reducer.js", "function default @1 \"default export\""},
    {"typescript enum abstract method namespace and global block", "shapes.ts",
     "enum Direction @1 \"exported\"\n"
     "  enum member Up @2 \"\"\n"
     "  enum member Down @3 \"\"\n"
     "class Shape @6 \"exported\"\n"
     "  method area @7 \"\"\n"
     "  method describe @8 \"\"\n"
     "function distance @14 \"exported\"\n"
     "interface Point @19 \"exported\"\n"
     "namespace global @23 \"\"\n"
     "  interface Window @24 \"\""},
    {"typescript ambient declarations", "ambient.ts",
     "class Widget @1 \"\"\n"
     "  method render @2 \"\"\n"
     "  property size @3 \"\"\n"
     "function boot @5 \"\"\n"
     "interface Options @6 \"\"\n"
     "namespace Charts @9 \"\"\n"
     "  function draw @10 \"\"\n"
     "  class Axis @11 \"\"\n"
     "    method scale @12 \"\"\n"
     "  variable version @14 \"\"\n"
     "variable buildId @16 \"\"\n"
     "module legacy-lib @17 \"\"\n"
     "  function fromLegacy @18 \"exported\"\n"
     "function exportedBoot @20 \"exported\"\n"
     "namespace global @21 \"\"\n"
     "  interface Window @22 \"\"\n"
     "  function globalHelper @25 \"\"\n"
     "function overloaded @28 \"\""},
    {"typescript declaration file without declare", "vendor.d.ts",
     "function parseMarkup @1 \"exported\"\n"
     "class Node @3 \"exported\"\n"
     "  method walk @4 \"\"\n"
     "interface Visitor @6 \"exported\"\n"
     "variable VERSION @9 \"exported\""},
    {"typescript ambient modules with and without a body", "assets.d.ts",
     "module untyped-lib @1 \"\"\n"
     "module *.svg @2 \"\"\n"
     "  variable content @3 \"exported\""},
    {"php enum cases constants and anonymous classes", "Cards.php",
     "constant Wild @2 \"\"\n"
     "constant MAX_HAND @2 \"\"\n"
     "enum Suit @4 \"\"\n"
     "  case Hearts @6 \"\"\n"
     "  case Spades @7 \"\"\n"
     "  constant Wild @8 \"\"\n"
     "  method color @10 \"\"\n"
     "class Deck @16 \"\"\n"
     "  constant size @18 \"\"\n"
     "class class@anonymous @21 \"extends BaseJob\"\n"
     "  method handle @22 \"\"\n"
     "class class@anonymous @25 \"\"\n"
     "  method run @26 \"\"\n"
     "class class@anonymous @29 \"implements Listener\"\n"
     "  method listen @30 \"\""},
    {"swift macros", "Macros.swift",
     "macro stringify @1 \"\"\n"
     "macro AddInit @4 \"\"\n"
     "struct Sample @7 \"\"\n"
     "  function run @8 \"\""},
    {"python definitions under with for and while", "tasks.py",
     "function load_fast @4 \"\"\n"
     "function generated @8 \"\"\n"
     "class Done @11 \"\"\n"
     "function never @15 \"\"\n"
     "function plain @18 \"\""},
    {"function inside a ready callback listed once", "ready.js",
     "handler $(document) · ready @1 \"event handler\"\n"
     "function setup @2 \"\""},
    {"csharp declarations under #if branches", "DebugTools.cs",
     "class DebugProbe @4 \"public\"\n"
     "  method Dump @6 \"public\"\n"
     "class Catalog @10 \"public\"\n"
     "  method Count @13 \"public\"\n"
     "  method Legacy @15 \"public\"\n"
     "  method Fallback @17 \"public\"\n"
     "  method Add @19 \"public\""},
    {"php anonymous migration class", "2024_01_01_create_users_table.php",
     "class class@anonymous @5 \"extends Migration\"\n"
     "  method up @6 \"\"\n"
     "  method down @11 \"\""},
    {"php enum", "Suit.php",
     "enum Suit @3 \"\"\n"
     "  case Hearts @5 \"\"\n"
     "  constant DEFAULT_SUIT @7 \"\"\n"
     "  method color @9 \"\""},
    {"swift operator", "Version.swift",
     "struct Version @1 \"\"\n"
     "  property major @3 \"\"\n"
     "  function == @5 \"\""},
    {"python nested class and guarded functions", "models.py",
     "class Entry @4 \"\"\n"
     "  class Meta @7 \"\"\n"
     "  method save @10 \"\"\n"
     "function home @15 \"\"\n"
     "function home @18 \"\"\n"
     "function parse @24 \"\""},
};

// The fixture needs no set-up of its own. Having its own type keeps this suite apart from
// DeclarationSearch, which is instantiated under the same RealProjects prefix.
class DeclarationShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DeclarationShapes, AreListedWithTheirMembers)
{
    // The search test below copies the same "declarations" fixtures and searches them all at once.
    // A new fixture added for an outline row can therefore add hits there: a second file that
    // declares `setup`, for instance, could break the row expecting only ready.js.
    outline_support::expectOutline(QStringLiteral("declarations"), GetParam());
}

// The labels become test names through NamedBy, and GoogleTest refuses two parameters with the
// same name in one suite, so labels must stay distinct from each other.
INSTANTIATE_TEST_SUITE_P(RealProjects, DeclarationShapes, ::testing::ValuesIn(kShapes),
                         NamedBy<&ShapeCase::label>());

// What the outline shows, a project search finds, each declaration once.
struct SearchCase {
    // Names the test and is what PrintTo shows when the case fails.
    const char* label;
    // The bare name, without the type around it: `Hearts` also accepts a hit called `Suit.Hearts`.
    const char* query;
    // Empty means no filter. It must not be null, because the test reads its first character.
    const char* kind;     // --kind, or empty
    // Several hits are joined with "; " and compared as one string, so both their order and any
    // repeated hit count.
    const char* expected; // "name kind path" per hit named exactly as the query, best first
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SearchCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SearchCase& search, std::ostream* out)
{
    *out << search.label;
}

class DeclarationSearch : public ::testing::TestWithParam<SearchCase> {};

// Runs the engine as a project search over a copy of the fixtures, keeps the hits named as the
// query and compares them in the order they came. A declaration indexed twice would show up twice
// in the joined string and fail the case.
TEST_P(DeclarationSearch, FindsWhatTheOutlineShows)
{
    const SearchCase& search = GetParam();
    TempDir project;
    // The index goes into a directory of its own, so it does not lie under the root being
    // searched.
    TempDir cache;
    copyFixture(project, QStringLiteral("declarations"));
    QStringList arguments{QStringLiteral("--root"),   project.path(),
                          QStringLiteral("--cache"),  cache.filePath(QStringLiteral("index.json")),
                          QStringLiteral("--search"), QLatin1String(search.query)};
    // Tests the first character, not the pointer. The `Point` case adds `--kind interface`; a row
    // with "" searches without the option.
    if (*search.kind)
        arguments << QStringLiteral("--kind") << QLatin1String(search.kind);
    const EngineRun run = runEngine(arguments);
    // Stops here on failure, showing the engine's error output, since comparing hits after a
    // failed run would only hide the cause.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList found;
    // If "results" is absent the list is empty, `found` stays empty, and the comparison fails
    // because each row expects at least one hit.
    for (const QVariant& hit : run.json().value(QStringLiteral("results")).toList()) {
        const QVariantMap entry = hit.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        // Hits with other names are dropped, so a row need not list them. The dot matters: for
        // `Wild`, both `Wild` and `Suit.Wild` pass, while a name such as `NotWild` would not.
        if (name != QLatin1String(search.query)
            && !name.endsWith(QLatin1Char('.') + QLatin1String(search.query)))
            continue;
        // Keeps the full name as reported, which lets a row tell a member from a top-level
        // declaration of the same name.
        found << name + QLatin1Char(' ') + entry.value(QStringLiteral("kind")).toString()
                     + QLatin1Char(' ') + entry.value(QStringLiteral("path")).toString();
    }
    EXPECT_EQ(found.join(QStringLiteral("; ")), QLatin1String(search.expected));
}

// `Wild` is declared twice in Cards.php, at file level and inside the enum, and both must be found
// with the file-level one first. `Hearts` is a case of a `Suit` enum in two files, so only the
// path tells its hits apart. The single-hit rows also prove that no second entry is made, as for a
// function inside a ready callback.
const SearchCase kSearches[] = {
    {"typescript interface by its kind", "Point", "interface", "Point interface shapes.ts"},
    {"ambient class", "Widget", "", "Widget class ambient.ts"},
    {"ambient namespace function", "draw", "", "draw function ambient.ts"},
    {"declaration file function once", "parseMarkup", "", "parseMarkup function vendor.d.ts"},
    {"php enum cases", "Hearts", "", "Suit.Hearts case Cards.php; Suit.Hearts case Suit.php"},
    {"php constants by their own names", "Wild", "",
     "Wild constant Cards.php; Suit.Wild constant Cards.php"},
    {"swift macro", "stringify", "", "stringify macro Macros.swift"},
    {"python function under with", "load_fast", "", "load_fast function tasks.py"},
    {"ready callback function once", "setup", "", "setup function ready.js"},
};

// The table stands after the test body but must come before this line, which reads it.
INSTANTIATE_TEST_SUITE_P(RealProjects, DeclarationSearch, ::testing::ValuesIn(kSearches),
                         NamedBy<&SearchCase::label>());

} // namespace
