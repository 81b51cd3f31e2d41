/*
 * Checks how script imports resolve through configured path aliases, once by the calls they link
 * and once by the dependency they report. The first suite hands a small set of project files to
 * projectCalls and compares the links from show to formatPrice, including how each was found. The
 * second writes one fixed project into a temporary folder, changes only the specifier imported by
 * src/app/page.ts, and reads the single dependency entry from the dump of that page. Cases that
 * expect no alias link pin when a name may still link without one.
 */
#include "support/EngineRunner.h"
#include "support/ProjectCalls.h"

#include <QDir>

#include <gtest/gtest.h>

// A bare specifier that the nearest tsconfig.json or jsconfig.json maps
// through `paths` or `baseUrl` names the project file the compiler would
// load: calls through it link as through a relative import. A namesake in
// another file is what the alias must win against; a package, a pattern
// that maps to nothing and a config outside the project are the near misses.

namespace {

// Two files define formatPrice: without the import's file, neither is chosen.
const SourceFile kNamesake{"src/other/pricing.ts",
                           "export function formatPrice(n: number) { return n; }\n"};
const SourceFile kFormat{"src/lib/format.ts",
                         "export function formatPrice(n: number) { return n; }\n"};
// Shared by cases that differ in their config and target files. The specifier is no relative path,
// so it says nothing about its target until a config maps it.
const char* const kShowPage = "import { formatPrice } from '@/lib/format';\n"
                              "export function show() { return formatPrice(1); }\n";

// The label of each case goes to GoogleTest unchanged as the test name, so it must be unique in
// the suite and hold only letters, digits and underscores.
class ScriptAliasCalls : public ::testing::TestWithParam<ProjectCallCase> {};

TEST_P(ScriptAliasCalls, LinkThroughTheConfiguredFile)
{
    const ProjectCallCase& c = GetParam();
    // A link reads caller: callee@file (reason), so a case that expects (import) fails when the
    // same file is reached by unique-name. An empty list means that formatPrice stays unlinked.
    EXPECT_EQ(projectCalls(c.files), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, ScriptAliasCalls,
    ::testing::Values(
        ProjectCallCase{"atAliasWithCommentsAndTrailingCommas",
                        {{"src/app/page.ts", kShowPage},
                         {"tsconfig.json", "{\n  // the app's aliases\n  \"compilerOptions\": {\n"
                                           "    \"baseUrl\": \".\", /* the root */\n"
                                           "    \"paths\": { \"@/*\": [\"src/*\"], },\n  },\n}\n"},
                         kFormat,
                         kNamesake},
                        {"show: formatPrice@format.ts (import)"}},
        ProjectCallCase{
            "tildeAliasOfJsconfigWithoutBaseUrl",
            {{"web/pages/index.js", "import { formatPrice } from '~/lib/format';\n"
                                    "export function show() { return formatPrice(1); }\n"},
             {"web/jsconfig.json", "{\"compilerOptions\": {\"paths\": {\"~/*\": [\"./*\"]}}}\n"},
             {"web/lib/format.js", "export function formatPrice(n) { return n; }\n"},
             {"web/other/pricing.js", "export function formatPrice(n) { return n; }\n"}},
            {"show: formatPrice@format.js (import)"}},
        ProjectCallCase{"bareBaseUrl",
                        {{"src/app/page.ts", "import { formatPrice } from 'lib/format';\n"
                                             "export function show() { return formatPrice(1); }\n"},
                         {"tsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \"src\"}}\n"},
                         kFormat,
                         kNamesake},
                        {"show: formatPrice@format.ts (import)"}},
        ProjectCallCase{
            "extendsReadsTheBaseRelativeToItsOwnFolder",
            {{"src/app/page.ts", "import { formatPrice } from '@lib/format';\n"
                                 "export function show() { return formatPrice(1); }\n"},
             {"tsconfig.json", "{\"extends\": \"./config/tsconfig.base\"}\n"},
             {"config/tsconfig.base.json", "{\"compilerOptions\": {\"baseUrl\": \"..\","
                                           " \"paths\": {\"@lib/*\": [\"src/lib/*\"]}}}\n"},
             kFormat,
             kNamesake},
            {"show: formatPrice@format.ts (import)"}},
        ProjectCallCase{"secondSubstitutionWhenTheFirstNamesNothing",
                        {{"src/app/page.ts", kShowPage},
                         {"tsconfig.json", "{\"compilerOptions\": {\"paths\": "
                                           "{\"@/*\": [\"generated/*\", \"src/*\"]}}}\n"},
                         {"generated/lib/other.ts", "export const x = 1;\n"},
                         kFormat,
                         kNamesake},
                        {"show: formatPrice@format.ts (import)"}},
        ProjectCallCase{
            "longestPatternWins",
            {{"src/app/page.ts", kShowPage},
             {"tsconfig.json", "{\"compilerOptions\": {\"paths\": "
                               "{\"@/*\": [\"src/*\"], \"@/lib/*\": [\"packages/lib/*\"]}}}\n"},
             {"packages/lib/format.tsx", "export function formatPrice(n: number) { return n; }\n"},
             kFormat},
            {"show: formatPrice@format.tsx (import)"}},
        ProjectCallCase{
            "folderAliasReachesItsIndexFile",
            {{"src/app/page.ts", "import { formatPrice } from '@/lib';\n"
                                 "export function show() { return formatPrice(1); }\n"},
             {"tsconfig.json", "{\"compilerOptions\": {\"paths\": {\"@/*\": [\"src/*\"]}}}\n"},
             {"src/lib/index.ts", "export function formatPrice(n: number) { return n; }\n"},
             kNamesake},
            {"show: formatPrice@index.ts (import)"}},
        ProjectCallCase{"extendsCycleEnds",
                        {{"src/app/page.ts", kShowPage},
                         {"tsconfig.json", "{\"extends\": \"./base.json\"}\n"},
                         {"base.json", "{\"extends\": \"./tsconfig.json\", \"compilerOptions\": "
                                       "{\"paths\": {\"@/*\": [\"src/*\"]}}}\n"},
                         kFormat,
                         kNamesake},
                        {"show: formatPrice@format.ts (import)"}},
        // Near misses.
        ProjectCallCase{"brokenConfigMapsNothing",
                        {{"src/app/page.ts", kShowPage},
                         {"tsconfig.json", "{ \"compilerOptions\": { \"paths\": [ /* cut"},
                         kFormat},
                        {}},
        ProjectCallCase{
            "packageBesideAnAliasStaysOutside",
            {{"src/app/page.ts", "import { formatPrice } from 'price-kit';\n"
                                 "export function show() { return formatPrice(1); }\n"},
             {"tsconfig.json",
              "{\"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {\"@/*\": [\"src/*\"]}}}\n"},
             kFormat},
            {}},
        ProjectCallCase{
            "aliasToNothingTakesNothingAway",
            {{"src/app/page.ts", "import { formatPrice } from '@/lib/nothere';\n"
                                 "export function show() { return formatPrice(1); }\n"},
             {"tsconfig.json", "{\"compilerOptions\": {\"paths\": {\"@/*\": [\"src/*\"]}}}\n"},
             kFormat},
            {"show: formatPrice@format.ts (unique-name)"}},
        ProjectCallCase{"relativeImportOfNothingTakesNothingAway",
                        {{"src/app/page.ts", "import { formatPrice } from './nothere';\n"
                                             "export function show() { return formatPrice(1); }\n"},
                         kFormat},
                        {"show: formatPrice@format.ts (unique-name)"}},
        ProjectCallCase{
            "extendsOutsideTheProjectIsNotRead",
            {{"app/src/page.ts", "import { formatPrice } from '@lib/format';\n"
                                 "export function show() { return formatPrice(1); }\n"},
             {"app/.git/HEAD", "ref: refs/heads/main\n"},
             {"app/tsconfig.json", "{\"extends\": \"../base.json\"}\n"},
             {"base.json", "{\"compilerOptions\": {\"paths\": {\"@lib/*\": [\"app/lib/*\"]}}}\n"},
             {"app/lib/format.ts", "export function formatPrice(n: number) { return n; }\n"},
             {"app/other/pricing.ts", "export function formatPrice(n: number) { return n; }\n"}},
            {}}),
    [](const ::testing::TestParamInfo<ProjectCallCase>& info) { return info.param.label; });

// What the dependency list says of each specifier: the file it names below
// the project (empty for a package) and whether it exists.
struct AliasDependencyCase {
    const char* label;
    // Written between single quotes into the import of src/app/page.ts.
    const char* specifier;
    // A mapped specifier that finds no file keeps its mapped place without an extension:
    // @/lib/nothere gives src/lib/nothere.
    const char* path;
    // False for a mapped place that holds no file. A package counts as existing whether
    // node_modules holds it, as for react, or not, as for left-pad.
    bool exists;
};

// Names the case in failure output, where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const AliasDependencyCase& c, std::ostream* os)
{
    *os << c.label;
}

class ScriptAliasDependencies : public ::testing::TestWithParam<AliasDependencyCase> {};

TEST_P(ScriptAliasDependencies, NameTheConfiguredFile)
{
    const AliasDependencyCase& c = GetParam();
    TempDir project;
    project.write(
        QStringLiteral("tsconfig.json"),
        "{\"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {"
        "\"@/*\": [\"src/*\"], \"exact\": [\"src/lib/format.ts\"], \"*\": [\"types/*\"]}}}\n");
    project.write(QStringLiteral("src/lib/format.ts"), "export const a = 1;\n");
    project.write(QStringLiteral("types/shim.ts"), "export const b = 1;\n");
    // Present on disk, yet the expected path of react is empty: a package is reported without its
    // folder in node_modules.
    project.write(QStringLiteral("node_modules/react/index.js"), "module.exports = {};\n");
    // The page lies two folders below the config, so the config must be found by walking up, and
    // mapped targets count from the config's folder and not from the page's.
    const QString page = project.write(
        QStringLiteral("src/app/page.ts"),
        QStringLiteral("import { x } from '%1';\nx();\n").arg(QLatin1String(c.specifier)).toUtf8());
    const QVariantList dependencies =
        dumpFileJson(page).value(QStringLiteral("dependencies")).toList();
    // The call to first() below needs an entry, and a second one would mean that the specifier was
    // reported twice.
    ASSERT_EQ(dependencies.size(), 1);
    const QVariantMap dependency = dependencies.first().toMap();
    // An empty path stays empty, since joining it to the project folder would turn a package into
    // a path.
    const QString expected = QString::fromUtf8(c.path).isEmpty()
                                 ? QString()
                                 : project.filePath(QString::fromUtf8(c.path));
    // Both sides are normalised, so a leftover ./ or a doubled slash makes no difference.
    EXPECT_EQ(QDir::cleanPath(dependency.value(QStringLiteral("path")).toString()),
              QDir::cleanPath(expected));
    EXPECT_EQ(dependency.value(QStringLiteral("exists")).toBool(), c.exists);
}

// The first, third and fourth cases reach the same src/lib/format.ts in three ways: by a star that
// stands for lib/format, by a match of the whole specifier, and by baseUrl.
INSTANTIATE_TEST_SUITE_P(
    Specifiers, ScriptAliasDependencies,
    ::testing::Values(
        AliasDependencyCase{"aliasToFile", "@/lib/format", "src/lib/format.ts", true},
        AliasDependencyCase{"aliasToNothing", "@/lib/nothere", "src/lib/nothere", false},
        AliasDependencyCase{"exactPattern", "exact", "src/lib/format.ts", true},
        AliasDependencyCase{"baseUrlFile", "src/lib/format", "src/lib/format.ts", true},
        AliasDependencyCase{"catchAllPatternFile", "shim", "types/shim.ts", true},
        AliasDependencyCase{"packageThroughCatchAll", "react", "", true},
        AliasDependencyCase{"unknownPackage", "left-pad", "", true}),
    [](const ::testing::TestParamInfo<AliasDependencyCase>& info) { return info.param.label; });

} // namespace
