// Declarations written the way real projects write them: decorated exports,
// anonymous default exports and classes, operators, enums, namespaces, nested
// classes and definitions under module-level conditions. Each was once lost
// while the answer still claimed high confidence.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

struct ShapeCase {
    const char* label;
    const char* fixture; // under tests/fixtures/declarations/
    const char* outline; // kind name @line "detail", members indented
};

void PrintTo(const ShapeCase& shape, std::ostream* out)
{
    *out << shape.label;
}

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
     "class Shape @6 \"exported\"\n"
     "  method area @7 \"\"\n"
     "  method describe @8 \"\"\n"
     "function distance @14 \"exported\"\n"
     "props Point @19 \"exported\"\n"
     "props Window @24 \"\""},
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
     "  constant DEFAULT_SUIT @7 \"\"\n"
     "  constant H @7 \"\"\n"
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

class DeclarationShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DeclarationShapes, AreListedWithTheirMembers)
{
    const ShapeCase& shape = GetParam();
    const QVariantMap result =
        dumpFileJson(fixturePath(QStringLiteral("declarations/%1").arg(shape.fixture)));
    EXPECT_EQ(outline_support::outline(result), shape.outline);
    EXPECT_EQ(result.value(QStringLiteral("analysisConfidence")).toString(),
              QStringLiteral("high"));
}

INSTANTIATE_TEST_SUITE_P(RealProjects, DeclarationShapes, ::testing::ValuesIn(kShapes),
                         NamedBy<&ShapeCase::label>());

// An interface is found by a project search, like the classes beside it.
TEST(DeclarationShapes, SearchFindsAnInterface)
{
    TempDir project;
    TempDir cache;
    copyFixture(project, QStringLiteral("declarations"));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                   cache.filePath(QStringLiteral("index.json")), QStringLiteral("--search"),
                   QStringLiteral("Point")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList found;
    for (const QVariant& hit : run.json().value(QStringLiteral("results")).toList()) {
        const QVariantMap entry = hit.toMap();
        found << entry.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                     + entry.value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                     + entry.value(QStringLiteral("path")).toString();
    }
    EXPECT_TRUE(found.contains(QStringLiteral("Point props shapes.ts")))
        << qPrintable(found.join(QStringLiteral(", ")));
}

} // namespace
