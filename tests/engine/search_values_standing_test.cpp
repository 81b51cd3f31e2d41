// What a newcomer searches for in a component library: the exported values the
// outline lists, ranked after the functions and types of the same name and never
// linked as call targets; TypeScript interfaces by their own kind; and, among equal
// scores, the shared code many files import before private helpers and tests.
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace {

QVariantList searchLibrary(const TempDir& cache, const QString& query,
                           const QString& kind = QString())
{
    QStringList arguments{QStringLiteral("--root"),   fixturePath(QStringLiteral("search/library")),
                          QStringLiteral("--cache"),  cache.filePath(QStringLiteral("index.json")),
                          QStringLiteral("--search"), query};
    if (!kind.isNull())
        arguments << QStringLiteral("--kind") << kind;
    const EngineRun run = runEngine(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.json().value(QStringLiteral("results")).toList();
}

// "name kind path" per hit whose name is exactly `name`, best first.
QStringList hitsNamed(const QVariantList& results, const QString& name)
{
    QStringList hits;
    for (const QVariant& value : results) {
        const QVariantMap hit = value.toMap();
        if (hit.value(QStringLiteral("name")).toString() != name)
            continue;
        hits << QStringLiteral("%1 %2 %3")
                    .arg(name, hit.value(QStringLiteral("kind")).toString(),
                         hit.value(QStringLiteral("path")).toString());
    }
    return hits;
}

struct ValueCase {
    const char* label;
    const char* query;
    const char* kind; // --kind, or null
    QStringList expected;
};

void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << c.label;
}

class SearchValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SearchValues, FindsWhatTheOutlineShows)
{
    const ValueCase& c = GetParam();
    TempDir cache;
    const QVariantList results =
        searchLibrary(cache, QLatin1String(c.query), c.kind ? QLatin1String(c.kind) : QString());
    EXPECT_EQ(hitsNamed(results, QLatin1String(c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Library, SearchValues,
    ::testing::Values(
        // The function of the same name comes first, the exported value after it.
        ValueCase{"exportedComponentValueAfterFunction",
                  "Button",
                  nullptr,
                  {QStringLiteral("Button function legacy/button.js"),
                   QStringLiteral("Button variable src/components/Button.tsx")}},
        ValueCase{"exportedConstantArray",
                  "BUTTON_SIZES",
                  nullptr,
                  {QStringLiteral("BUTTON_SIZES variable src/components/Button.tsx")}},
        ValueCase{"commonJsModuleAlias",
                  "Topics",
                  nullptr,
                  {QStringLiteral("Topics variable server/topics.js")}},
        ValueCase{"goVar",
                  "DefaultStore",
                  nullptr,
                  {QStringLiteral("DefaultStore variable go/store/store.go")}},
        ValueCase{"goConst",
                  "MaxItems",
                  nullptr,
                  {QStringLiteral("MaxItems constant go/store/store.go")}},
        // A kind filter still sees values by their own kind, and only them.
        ValueCase{"kindVariableOnly",
                  "Button",
                  "variable",
                  {QStringLiteral("Button variable src/components/Button.tsx")}},
        // Shared code imported by three files, then a private helper, then a test's.
        ValueCase{"sharedCodeBeforePrivateHelperAndTest",
                  "formatDate",
                  nullptr,
                  {QStringLiteral("formatDate function src/utils/format.ts"),
                   QStringLiteral("formatDate function src/pages/Report.ts"),
                   QStringLiteral("formatDate function tests/format.test.ts")}}),
    NamedBy<&ValueCase::label>());

// A value shares its name with what a call names, but no call resolves to it.
TEST(SearchValues, ValueIsNeverACallTarget)
{
    TempDir cache;
    const EngineRun run =
        runEngine({QStringLiteral("--root"), fixturePath(QStringLiteral("search/library")),
                   QStringLiteral("--cache"), cache.filePath(QStringLiteral("index.json")),
                   QStringLiteral("--path"),
                   fixturePath(QStringLiteral("search/library/src/pages/Home.tsx"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList targets;
    for (const QVariant& value : run.json().value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = value.toMap();
        if (symbol.value(QStringLiteral("name")).toString() != QLatin1String("Home"))
            continue;
        for (const QVariant& call : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap entry = call.toMap();
            targets << entry.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                           + entry.value(QStringLiteral("kind")).toString();
        }
    }
    // formatDate resolves through its import; the call to Button reaches no variable.
    EXPECT_TRUE(targets.contains(QStringLiteral("formatDate function")))
        << qPrintable(targets.join(QStringLiteral(", ")));
    EXPECT_FALSE(targets.contains(QStringLiteral("Button variable")))
        << qPrintable(targets.join(QStringLiteral(", ")));
}

} // namespace
