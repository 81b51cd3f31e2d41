// Declarations a tags tool finds that the outline once left out: C# and
// VB.NET delegates at file or namespace level and in types, C++ `using Name =
// Type;` at any level and typedefs in class bodies, PHP constants a file-level
// `define` declares (under a file-level `if` too), Python module names given a
// lambda, and Ruby upper-case constants at the top of a file (a capitalised
// `Point = Struct.new` is not one). Each fixture holds near misses that must stay out: a field
// of a delegate type, a lambda in a method, a using-directive and a
// using-declaration, a `define` in a function, one with a computed name and a
// call of another function, a lambda in a function, a name given a call's
// result, a comparison, a match, a scoped assignment and a constant assigned in
// a method.
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

using UnlistedCase = outline_support::OutlineCase;

const UnlistedCase kUnlisted[] = {
    {"csharp delegates in a namespace and a class", "Handlers.cs",
     "delegate OrderPlaced @5 \"public\"\n"
     "class Checkout @7 \"public\"\n"
     "  delegate Rule @9 \"private\"\n"
     "  property Placed @11 \"public\"\n"
     "  method Run @13 \"public\""},
    {"vbnet delegates in a file and a class", "Events.vb",
     "delegate PaymentTaken @3 \"\"\n"
     "class Checkout @5 \"\"\n"
     "  delegate Check @6 \"\"\n"
     "  field Placed @8 \"PaymentTaken\"\n"
     "  method Run @10 \"\"\n"
     "  method IsValid @14 \"\""},
    {"cpp aliases and member typedefs", "table.h",
     "typedef Clock @5 \"std::chrono::steady_clock, in namespace store\"\n"
     "class Table @9 \"in namespace store\"\n"
     "  typedef Key @11 \"public K\"\n"
     "  typedef Ref @12 \"public const Key*\"\n"
     "  method First @15 \"public declaration\"\n"
     "  typedef Compare @18 \"private int\"\n"
     "  field count_ @19 \"private int\""},
    {"php constants a file-level define declares", "config.php",
     "constant APP_START @2 \"\"\n"
     "constant VERSION @3 \"\"\n"
     "function f @4 \"\"\n"
     "constant APP_ROOT @7 \"\"\n"
     "constant LOG @9 \"\""},
    {"python module names given a lambda", "tables.py",
     "function mask @1 \"lambda\"\n"
     "function KEY @2 \"lambda\"\n"
     "function table @6 \"\"\n"
     "class K @10 \"\""},
    {"ruby constants at the top of a file", "settings.rb",
     "constant TIMEOUT @1 \"\"\n"
     "module Settings @7 \"\"\n"
     "  constant RETRIES @8 \"\"\n"
     "  method load @10 \"class method\""},
};

class UnlistedDeclarations : public ::testing::TestWithParam<UnlistedCase> {};

TEST_P(UnlistedDeclarations, AreListedWhereTheyStand)
{
    outline_support::expectOutline(QStringLiteral("unlisted"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Languages, UnlistedDeclarations, ::testing::ValuesIn(kUnlisted),
                         NamedBy<&UnlistedCase::label>());

// A project search finds them by their own names.
struct UnlistedSearchCase {
    const char* label;
    const char* query;
    const char* expected; // "name kind path" per hit named as the query, best first
};

void PrintTo(const UnlistedSearchCase& search, std::ostream* out)
{
    *out << search.label;
}

class UnlistedSearch : public ::testing::TestWithParam<UnlistedSearchCase> {};

TEST_P(UnlistedSearch, FindsThem)
{
    const UnlistedSearchCase& search = GetParam();
    TempDir project;
    TempDir cache;
    copyFixture(project, QStringLiteral("unlisted"));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                   cache.filePath(QStringLiteral("index.json")), QStringLiteral("--search"),
                   QLatin1String(search.query)});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList found;
    for (const QVariant& hit : run.json().value(QStringLiteral("results")).toList()) {
        const QVariantMap entry = hit.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (name != QLatin1String(search.query)
            && !name.endsWith(QLatin1Char('.') + QLatin1String(search.query)))
            continue;
        found << name + QLatin1Char(' ') + entry.value(QStringLiteral("kind")).toString()
                     + QLatin1Char(' ') + entry.value(QStringLiteral("path")).toString();
    }
    EXPECT_EQ(found.join(QStringLiteral("; ")), QLatin1String(search.expected));
}

const UnlistedSearchCase kSearches[] = {
    {"csharp delegate in a namespace", "OrderPlaced", "OrderPlaced delegate Handlers.cs"},
    {"csharp delegate in a class", "Rule", "Checkout.Rule delegate Handlers.cs"},
    {"vbnet delegate in a file", "PaymentTaken", "PaymentTaken delegate Events.vb"},
    {"vbnet delegate in a class", "Check", "Checkout.Check delegate Events.vb"},
    {"cpp alias in a namespace", "Clock", "Clock typedef table.h"},
    {"cpp typedef in a class", "Key", "Table.Key typedef table.h"},
    {"php constant a define declares", "APP_ROOT", "APP_ROOT constant config.php"},
    {"python lambda by its name", "mask", "mask function tables.py"},
    {"ruby constant at the top", "TIMEOUT", "TIMEOUT constant settings.rb"},
};

INSTANTIATE_TEST_SUITE_P(Languages, UnlistedSearch, ::testing::ValuesIn(kSearches),
                         NamedBy<&UnlistedSearchCase::label>());

} // namespace
