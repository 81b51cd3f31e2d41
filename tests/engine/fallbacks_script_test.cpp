/*
 * Checks what SymbolParser's parseScriptLike finds in JavaScript and TypeScript text, and how the
 * engine joins such findings with those of the syntax tree. Table rows compare the flattened
 * symbol list, and the result tests cover the keys, language, snippets and relations of a direct
 * call. The end-to-end tests write a source with one broken function to a temporary directory, run
 * the engine on it and read its JSON output. They look at where the broken function lands, which
 * relations it keeps and whether the output repeats byte for byte.
 */
#include "analysis/SymbolParser.h"
#include "fallbacks_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using fallbacks_support::briefSymbols;
using fallbacks_support::relationNames;
using fallbacks_support::topLevel;

namespace {

// A table row. The jsx flag goes straight to parseScriptLike, where it decides whether a
// capitalised function such as App is a component or a plain function.
struct ScriptCase {
    const char* name;
    bool jsx;
    const char* text;
    const char* expected;
};

// Makes GoogleTest describe a row by its name instead of dumping the bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr ScriptCase kScriptCases[] = {
    {"hooksAndComponentsByName", true,
     "function useful() {}\nfunction App() {}\nfunction user() {}\n",
     "hook useful @1; component App @2; hook user @3"},
    {"noComponentsWithoutJsx", false, "function App() {}\n", "function App @1"},
    {"defaultExportStartsAtFunction", false, "export default function main() {\n}\n",
     "function main @1"},
    {"objectExportTakesMembersAndHidesItsVariable", true, "const Foo = {\n  a: 1\n};\n",
     "component Foo @1 [property a @2]"},
    {"arrowNeedsConstAndParentheses", false,
     "const f = (a) => a;\nlet g = (a) => a;\nconst h = a => a;\n",
     "function f @1; variable g @2; variable h @3"},
    {"asyncFunctionExpression", false, "const load = async function () {\n  return 1;\n};\n",
     "function load @1"},
    {"columnZeroVariablesOnceEach", false, "let a = 1;\nlet a = 2;\n  let b = 3;\n",
     "variable a @1"},
    {"indentedInterfaceAndTypeAlias", false, "  export interface Props {}\ntype Id = string;\n",
     "interface Props @1; type Id @2"},
    {"twoCommonJsExports", false,
     "module.exports = {\n  run() {}\n};\nmodule.exports = { b: 1 };\n",
     "module module.exports @1 [method run @2]; module module.exports @4 [property b @4]"},
    {"declarationsInCommentsCount", false, "// function ghost() {}\n", "function ghost @1"},
    {"generatorsAreNotFound", false, "function* gen() {}\n", ""},
    {"sameNameTwiceIsKeptTwice", false, "function a() {}\nfunction a() {}\n",
     "function a @1; function a @2"},
    {"wrappedFunctionsAreCallables", true,
     "const getUsers = asyncHandler(async (req, res) => {\n});\n"
     "export const Input = forwardRef((props, ref) => null);\n"
     "const useThing = wrap(async function () {});\nconst once = lodash.once(x => x);\n"
     "const router = express.Router();\nconst value = compute(a, b);\n",
     "function getUsers @1; component Input @3; hook useThing @4; function once @5; "
     "variable router @6; variable value @7"},
    {"classMembersOnFileLines", false,
     "\n\n\n\n\n\n\n\n\nclass Box {\n  open() {\n    this.state = 1;\n  }\n}\n",
     "class Box @10 [method open @11; property state @12]"},
};

class ScriptFallbackTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFallbackTest, SymbolsComePassByPass)
{
    const ScriptCase& c = GetParam();
    SymbolParser parser;
    // The path ends in .jsx for rows with the flag off too, and those still expect no component:
    // the flag decides, not the suffix.
    const QVariantMap result = parser.parseScriptLike(QStringLiteral("/nowhere/input.jsx"),
                                                      QString::fromUtf8(c.text), c.jsx);
    EXPECT_EQ(briefSymbols(result), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ScriptFallbackTexts, ScriptFallbackTest, ::testing::ValuesIn(kScriptCases),
                         NamedBy<&ScriptCase::name>());

TEST(ScriptFallbackResult, ElevenKeysAndTheLanguageFollowsTheJsxFlag)
{
    SymbolParser parser;
    const QString text = QStringLiteral(
        "const api = require('./api');\napp.get('/users', list);\nfunction list() {\n  return load();\n}\n"
        "function load() {}\n");
    const QVariantMap plain =
        parser.parseScriptLike(QStringLiteral("/nowhere/page.ts"), text, false);
    const QVariantMap jsx = parser.parseScriptLike(QStringLiteral("/nowhere/page.TSX"), text, true);
    // In ascending order, as QMap::keys() returns them, so the two lists can be compared whole.
    const QStringList keys = {"cssSummary",     "dependencies", "fileName",   "language",
                              "packageSummary", "path",         "quickLinks", "relatedFiles",
                              "routes",         "summary",      "symbols"};
    EXPECT_EQ(plain.keys(), keys);
    EXPECT_EQ(jsx.keys(), keys);
    EXPECT_EQ(plain.value("language").toString(), QStringLiteral("script"));
    // With the flag on, the upper-case suffix of page.TSX is reported in lower case; with it off,
    // page.ts is reported as "script".
    EXPECT_EQ(jsx.value("language").toString(), QStringLiteral("tsx"));
    EXPECT_EQ(plain.value("summary").toString(), QStringLiteral("3 top-level symbols"));
    // The require is counted although no ./api exists beside the made-up path.
    EXPECT_EQ(plain.value("dependencies").toList().size(), 1);
    EXPECT_EQ(plain.value("routes").toList().size(), 1);

    const QVariantMap list = topLevel(plain, QStringLiteral("list"));
    EXPECT_EQ(list.value("snippetKind").toString(), QStringLiteral("block_excerpt"));
    EXPECT_EQ(list.value("diagnosticsMode").toString(), QStringLiteral("none"));
    EXPECT_EQ(list.value("snippet").toString(),
              QStringLiteral("function list() {\n  return load();\n}"));
    // One call is seen from both ends: list names load under calls, and load names list under
    // calledBy.
    EXPECT_EQ(relationNames(list, "calls"), QStringList{"load"});
    EXPECT_EQ(relationNames(topLevel(plain, QStringLiteral("load")), "calledBy"),
              QStringList{"list"});
    // A variable has no body to cut out, so its snippet is of the one-line kind.
    EXPECT_EQ(topLevel(plain, QStringLiteral("api")).value("snippetKind").toString(),
              QStringLiteral("line_excerpt"));
}

TEST(ScriptFallbackResult, EmptyTextCountsNothing)
{
    SymbolParser parser;
    // A null QString stands for the empty source; the summary must still be written, with a zero
    // count.
    const QVariantMap result =
        parser.parseScriptLike(QStringLiteral("/nowhere/a.js"), QString(), false);
    EXPECT_TRUE(result.value("symbols").toList().isEmpty());
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("0 top-level symbols"));
}

// A component whose parameter list is broken is recovered between the two
// the syntax tree keeps.
TEST(ScriptFallbackEndToEnd, BrokenComponentIsRecoveredBetweenTreeSymbols)
{
    TempDir dir;
    const QString path = dir.write(
        QStringLiteral("page.jsx"),
        "export function Page() {\n  return <Layout />;\n}\nexport function Layout( {\n  return <div />;\n}\n"
        "export function Sidebar() {\n  return <nav />;\n}\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("recovered"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("medium"));
    EXPECT_EQ(result.value("analysisDamagedLines").toList(), (QVariantList{4, 6}));
    const QVariantList symbols = result.value("symbols").toList();
    // Fatal, because the loop below indexes three entries.
    ASSERT_EQ(symbols.size(), 3);
    // Read together with the names by index: the recovered component must stand in its place in
    // the source, not after the symbols of the tree.
    const QStringList modes = {"ast", "heuristic", "ast"};
    const QStringList names = {"Page", "Layout", "Sidebar"};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap symbol = symbols.at(i).toMap();
        EXPECT_EQ(symbol.value("name").toString(), names.at(i));
        EXPECT_EQ(symbol.value("sourceMode").toString(), modes.at(i));
    }
    // A recovered symbol is classified like any other, so a capitalised function in a .jsx file is
    // still a component.
    const QVariantMap layout = symbols.at(1).toMap();
    EXPECT_EQ(layout.value("kind").toString(), QStringLiteral("component"));
    EXPECT_EQ(layout.value("line").toInt(), 4);
}

// An admitted function keeps its call of a function of the tree, and the
// callee lists it as a caller.
TEST(ScriptFallbackEndToEnd, AdmittedCallerLinksToTreeFunction)
{
    TempDir dir;
    const QString path = dir.write(
        QStringLiteral("calls.js"),
        "function helper() {\n  return 1;\n}\nfunction broken( {\n  return helper();\n}\n");
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    const QVariantMap broken = topLevel(result, QStringLiteral("broken"));
    // Stops here when the broken function was not recovered, and prints the engine's raw output to
    // show what was.
    ASSERT_FALSE(broken.isEmpty()) << run.out.constData();
    EXPECT_EQ(broken.value("sourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(relationNames(broken, "calls"), QStringList{"helper"});
    EXPECT_EQ(relationNames(topLevel(result, QStringLiteral("helper")), "calledBy"),
              QStringList{"broken"});
}

// Calls found by name are linked in name order: each run of the engine hashes
// differently, and the answer must not change with it.
TEST(ScriptFallbackEndToEnd, CallsByNameComeInTheSameOrderEveryRun)
{
    TempDir dir;
    // The calls stand in the order f, e, z, a, d, b, c, which differs from name order, so the
    // expected list can't come about by following the text. The body of broken is also left
    // unclosed.
    const QString path = dir.write(
        QStringLiteral("order.js"),
        "function a(){}\nfunction b(){}\nfunction c(){}\nfunction d(){}\nfunction e(){}\n"
        "function f(){}\nfunction z(){}\nfunction broken( {\n  f(); e(); z(); a(); d(); b(); c();\n");
    const QByteArray first = runEngine({QStringLiteral("--dump-file"), path}).out;
    // Each repeat is a fresh run of the engine; parsing again within one process would keep the
    // same hash seed and could not reveal an order that depends on it.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(runEngine({QStringLiteral("--dump-file"), path}).out, first);
    // Only the bytes of the first run were kept, so they are parsed here to check the order
    // itself, not just that it repeats.
    const QVariantMap broken =
        topLevel(QJsonDocument::fromJson(first).object().toVariantMap(), QStringLiteral("broken"));
    EXPECT_EQ(relationNames(broken, "calls"), (QStringList{"a", "b", "c", "d", "e", "f", "z"}));
}

} // namespace
