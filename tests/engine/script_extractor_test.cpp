/*
 * Checks what script extraction reports: symbol trees, dependencies with resolved paths, the
 * package summary and call relations. Most tests call the parser directly on fixtures, inline text
 * or files in a temporary directory, while the last two run the engine with --dump-file and read
 * its JSON. Large generated inputs go through extractQuickly, which first makes sure that no time
 * limit cut the result, so the exact counts checked afterwards mean something. Lookups by name
 * give an empty map on a miss, which then fails the comparison that uses it.
 */
#include "outline_support.h"
#include "script_test_outline.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace script_test;

namespace {

// Looks through the given list only and does not go down into members; to find a method, pass the
// members of its class. With duplicate names the first entry wins.
QVariantMap findSymbol(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& entry : symbols) {
        if (entry.toMap().value(QStringLiteral("name")).toString() == name)
            return entry.toMap();
    }
    return QVariantMap();
}

// "name" of every relation of a symbol's list.
std::string relationNames(const QVariantMap& symbol, const char* key)
{
    QStringList names;
    // A symbol without this key gives an empty list and so an empty string. The order of the
    // relations is kept, which makes it part of what the callers check.
    for (const QVariant& entry : symbol.value(QLatin1String(key)).toList())
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names.join(QLatin1Char(' ')).toStdString();
}

// "local=imported" for every binding of a dependency.
std::string bindingList(const QVariantMap& dependency)
{
    return outline_support::bindings(dependency);
}

TEST(ScriptExtractor, AppEntryGivesSymbolsDependenciesPackageAndCalls)
{
    const QVariantMap result = extract(fixturePath(QStringLiteral("script/app/index.js")));
    EXPECT_EQ(outline(result), "hook useCounter @4 (exported)\n"
                               "function formatTotal @9\n"
                               "class Cart @13\n"
                               "  method constructor @14\n"
                               "  method total @17\n"
                               "variable api @22 (exported object)\n"
                               "  property cart @23\n"
                               "  method report @24");
    // The summary counts top-level symbols only: useCounter, formatTotal, Cart and api make 4,
    // while the members of Cart and api are left out.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "4 top-level symbols");
    EXPECT_FALSE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());

    const QVariantList dependencies = result.value(QStringLiteral("dependencies")).toList();
    // ASSERT stops the test here, because at(0) and at(1) below need both entries to exist.
    ASSERT_EQ(dependencies.size(), 2);
    const QVariantMap react = dependencies.at(0).toMap();
    EXPECT_EQ(str(react.value(QStringLiteral("type"))), "import");
    EXPECT_EQ(str(react.value(QStringLiteral("target"))), "react");
    EXPECT_TRUE(react.value(QStringLiteral("exists")).toBool());
    // The local name stands left of the equals sign, so useState imported under the alias useS
    // reads useS=useState. A default import has "default" on the right.
    EXPECT_EQ(bindingList(react), "useS=useState React=default");
    const QVariantMap helpers = dependencies.at(1).toMap();
    EXPECT_EQ(str(helpers.value(QStringLiteral("type"))), "require");
    EXPECT_EQ(str(helpers.value(QStringLiteral("label"))), "helpers.js");
    // The path is the file the target resolved to, whereas the label checked above is just its
    // file name.
    EXPECT_EQ(str(helpers.value(QStringLiteral("path"))),
              fixturePath(QStringLiteral("script/app/helpers.js")).toStdString());
    EXPECT_TRUE(helpers.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(bindingList(helpers), "helpers=default");

    const QVariantMap package = result.value(QStringLiteral("packageSummary")).toMap();
    EXPECT_EQ(str(package.value(QStringLiteral("name"))), "cart-app");
    EXPECT_EQ(package.value(QStringLiteral("dependencyCount")).toInt(), 2);

    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    const QVariantMap formatTotal = findSymbol(symbols, QStringLiteral("formatTotal"));
    // Calls found in the tree come first, then the names the snippets show;
    // a class's snippet shows its methods' calls, which are theirs.
    EXPECT_EQ(relationNames(formatTotal, "calledBy"), "total report api");
    const QVariantMap cart = findSymbol(symbols, QStringLiteral("Cart"));
    // total is a method, so the search has to start from the members of Cart; the top-level list
    // does not hold it.
    const QVariantMap total =
        findSymbol(cart.value(QStringLiteral("members")).toList(), QStringLiteral("total"));
    EXPECT_EQ(relationNames(total, "calls"), "formatTotal");
}

TEST(ScriptExtractor, OnlyAPackageEntryFileGetsThePackageSummary)
{
    // helpers.js lies in the same folder as index.js, which does get the summary in the test
    // above. The folder alone is therefore not enough to earn it.
    const QVariantMap result = extract(fixturePath(QStringLiteral("script/app/helpers.js")));
    EXPECT_TRUE(result.value(QStringLiteral("packageSummary")).toMap().isEmpty());
}

// One row: the language is given apart from the file, so a single fixture can be read under two
// languages.
struct CallableCase {
    const char* label;
    const char* file;
    const char* language;
    const char* outline;
};

// Prints file and language as well as the label, because two rows share widget.ts and differ only
// in how it is read.
void PrintTo(const CallableCase& c, std::ostream* os)
{
    *os << c.label << " (" << c.file << " as " << c.language << ")";
}

class ScriptCallableKinds : public ::testing::TestWithParam<CallableCase> {};

TEST_P(ScriptCallableKinds, CapitalisedCallablesAreComponentsOnlyInJsxAndTsx)
{
    const CallableCase& c = GetParam();
    // The language from the row is passed explicitly and takes the place of the default "script"
    // in extract.
    const QVariantMap result =
        extract(fixturePath(QStringLiteral("script/app/%1").arg(QLatin1String(c.file))),
                QLatin1String(c.language));
    EXPECT_EQ(outline(result), c.outline);
}

// The last two rows read the same text. As ts, Widget is a function; as tsx it is a component, so
// here the language decides the kind and not the file extension.
INSTANTIATE_TEST_SUITE_P(
    Languages, ScriptCallableKinds,
    ::testing::Values(
        CallableCase{"jsx gives components and hooks", "Widget.jsx", "jsx",
                     "component Widget @1 (exported)\nhook useToggle @6 (exported)"},
        CallableCase{"ts keeps functions", "widget.ts", "ts", "function Widget @1 (exported)"},
        CallableCase{"tsx gives components", "widget.ts", "tsx", "component Widget @1 (exported)"}),
    NamedBy<&CallableCase::label>());

class ScriptStatementWalk : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ScriptStatementWalk, GivesTheSymbolsOfEachStatementForm)
{
    const SourceCase& c = GetParam();
    // A symbol recorded twice would show as two lines. The rows where an export and a declaration
    // share a name thus also check that one symbol is kept, whichever comes first and however
    // often the export is repeated.
    EXPECT_EQ(outline(extractText(QString::fromUtf8(c.source))), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    StatementForms, ScriptStatementWalk,
    ::testing::Values(
        SourceCase{"ExportMarksEarlierName", "let a = 1;\nexport default a;\nexport default a;",
                   "variable a @1 (exported)"},
        SourceCase{"ExportBeforeDeclarationMerges", "export default b;\nvar b = 2;",
                   "variable b @1 (exported)"},
        SourceCase{"AnonymousDefaultsAreNamedDefault",
                   "export default function () {}\nexport default class {}",
                   "function default @1 (default export)\nclass default @2 (default export)"},
        SourceCase{"ReExports", "export * from './all';\nexport { x as y, z } from './xz';",
                   "re-export * from ./all @1 (from ./all)\nre-export y @2 (from ./xz)\n"
                   "re-export z @2 (from ./xz)"},
        SourceCase{"DefaultExportObject", "export default { a: 1, run() {} };",
                   "variable default @1 (default export)\n  property a @1\n  method run @1"},
        SourceCase{
            "DeclaratorValues",
            "const K = class { go() {} };\nvar g = function* () {};\nconst f = function named() {};",
            "class K @1 (class expression)\n  method go @1\nvariable g @2\n"
            "function f @3 (function expression)"},
        SourceCase{"ComponentFactory",
                   "var View = Backbone.View.extend({ render: function () {} });",
                   "class View @1 (Backbone.View.extend(...))\n  function render @1"},
        SourceCase{"ModuleValueInsideFactory",
                   "(function () {\n  return { open: function () {} };\n})();\nreturn 1;",
                   "module module value @2 ({ open: function () {} })\n  function open @2"},
        SourceCase{
            "DepthLimit",
            "if (a) { if (b) { if (c) { if (d) { function four() {} if (e) { function five() {} } } } } }",
            "function four @1"},
        SourceCase{
            "ElseIfBranchesAreNotEntered",
            "if (a) { function one() {} } else if (b) { function two() {} } else { function three() {} }",
            "function one @1"},
        SourceCase{
            "ObjectMembers",
            "const o = { alpha, beta: 2, gamma() {}, delta: () => 1, 'q': 1, ...rest,\n"
            "  epsilon: { zeta: 1 } };",
            "variable o @1 (object)\n  property alpha @1\n  property beta @1\n  method gamma @1\n"
            "  function delta @1\n  property 'q' @1\n  property epsilon @2 (nested object)\n"
            "    property zeta @2"},
        SourceCase{"ClassMembersAndConstructorAssignments",
                   "class A {\n  static count = 0;\n  get v() {}\n  set v(x) {}\n}\n"
                   "function Ctor() {\n  this.handler = function () {};\n  this.a.b = () => 1;\n"
                   "  this.x = 1;\n  function helper() {}\n}",
                   "class A @1\n  property count @2\n  method v @3\n  method v @4\n"
                   "function Ctor @6\n  method handler @7 (assigned in constructor)\n"
                   "  function helper @10 (inner)"}),
    sourceCaseName);

TEST(ScriptExtractor, EnumsAndNamespaceBodiesAreListed)
{
    // Language and path are both given, since the defaults are for plain script. The namespace N
    // gets no symbol of its own: its function hidden is listed at top level, as if the body stood
    // there alone.
    const QVariantMap result = extractText(
        QStringLiteral(
            "enum E { A }\nnamespace N { function hidden() {} }\nexport type T = string;"),
        QStringLiteral("ts"), QStringLiteral("/tmp/sample.ts"));
    EXPECT_EQ(outline(result),
              "enum E @1\n  enum member A @1\nfunction hidden @2\ntype T @3 (exported)");
}

TEST(ScriptExtractor, RelativeTargetsResolveBesideTheFile)
{
    // Real files are needed here, because the result depends on what exists beside main.js.
    TempDir dir;
    dir.write(QStringLiteral("utils.ts"), "export const u = 1;\n");
    dir.write(QStringLiteral("lib/index.ts"), "export const l = 1;\n");
    dir.write(QStringLiteral("theme.css"), ".a {}\n");
    const QString main = dir.write(
        QStringLiteral("main.js"),
        "import { u } from './utils';\nimport './lib';\nimport '../missing';\nimport './theme.css';\n"
        "import { u as again } from './utils';\nconst x = require('./utils');\n");
    const QVariantList dependencies = extract(main).value(QStringLiteral("dependencies")).toList();
    // '../missing' resolves outside the temporary directory, so the parent needs a placeholder of
    // its own.
    const QString parent = QFileInfo(dir.path()).absolutePath();
    QStringList seen;
    for (const QVariant& entry : dependencies) {
        const QVariantMap dependency = entry.toMap();
        QString path = dependency.value(QStringLiteral("path")).toString();
        // The longer path has to be replaced first. The directory's path begins with its parent's,
        // so replacing the parent first would leave nothing for <dir> to match.
        path.replace(dir.path(), QStringLiteral("<dir>"))
            .replace(parent, QStringLiteral("<parent>"));
        // One arg call fills in the five texts in a single pass, so a percent sign inside a path
        // is not taken for a placeholder.
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(dependency.value(QStringLiteral("type")).toString(),
                         dependency.value(QStringLiteral("target")).toString(),
                         dependency.value(QStringLiteral("label")).toString(), path,
                         dependency.value(QStringLiteral("exists")).toBool() ? "yes" : "no");
    }
    // Six statements give five records: the second import of ./utils joins the first, while the
    // require of the same file stays apart. A target without an extension finds utils.ts, a folder
    // finds its index.ts, and a target that is not found keeps its joined path without an
    // extension and is marked no.
    EXPECT_EQ(seen.join(QLatin1Char('\n')).toStdString(),
              "import ./utils utils.ts <dir>/utils.ts yes\n"
              "import ./lib index.ts <dir>/lib/index.ts yes\n"
              "import ../missing missing <parent>/missing no\n"
              "import ./theme.css theme.css <dir>/theme.css yes\n"
              "require ./utils utils.ts <dir>/utils.ts yes");
}

class ScriptDependencyRecords : public ::testing::TestWithParam<SourceCase> {};

// "type target bindings" of every dependency, after the text-level merge.
TEST_P(ScriptDependencyRecords, AreOnePerTypeAndTarget)
{
    const SourceCase& c = GetParam();
    QStringList lines;
    for (const QVariant& entry :
         extractText(QString::fromUtf8(c.source)).value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap dependency = entry.toMap();
        // The trim removes the space left at the end when a dependency binds no names.
        lines << QStringLiteral("%1 %2 %3")
                     .arg(dependency.value(QStringLiteral("type")).toString(),
                          dependency.value(QStringLiteral("target")).toString(),
                          QString::fromStdString(bindingList(dependency)))
                     .trimmed();
    }
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.expected) << c.name;
}

// Merging goes by type and by the target without its query or fragment. './m?raw' and './m' become
// one import with the bindings x and again, while the require and the export of ./m stay separate,
// so four statements give three records. In a list of declarators each require binds the name
// beside it, and s = 1 adds no record.
INSTANTIATE_TEST_SUITE_P(
    DependencyStatements, ScriptDependencyRecords,
    ::testing::Values(
        SourceCase{
            "EachDeclaratorBindsItsOwnName",
            "const a = require('./a'), { p, q: r } = require('./b');\nvar s = 1, t = require('./t');",
            "require ./a a=default\nrequire ./b p=p r=q\nrequire ./t t=default"},
        SourceCase{
            "QueryAndFragmentAreDropped",
            "import x from './m?raw';\nconst y = require('./m#top');\nexport { z } from './m?v=1';\n"
            "import again from './m';",
            "import ./m x=default again=default\nrequire ./m y=default\nexport ./m z=z"}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(ScriptExtractor, DeeplyNestedExpressionDoesNotExhaustTheStack)
{
    // Addition groups from the left, so each new term wraps the whole expression before it. 20000
    // terms make a tree about 20000 levels deep, which a walk using one stack frame per level
    // might not survive.
    QString text = QStringLiteral("const total = 0");
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("\n  + part%1(x)").arg(i);
    text += QStringLiteral(";\n");
    const QVariantMap result = extractText(text);
    // Only the variable total counts as a symbol. Reaching this line at all is the main point, as
    // running out of stack would end the whole test program.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "1 top-level symbols");
}

// `form` filled with 0 to count - 1, one after the other.
QString numbered(const char* form, int count, int from = 0)
{
    QString text;
    // count is the end of the range, not the number of copies: from 1 with count 20000 gives 19999
    // copies, numbered 1 to 19999. arg replaces each %1 in the form, so a form may use the number
    // twice.
    for (int i = from; i < count; ++i)
        text += QString::fromUtf8(form).arg(i);
    return text;
}

// Large inputs must not make the walks quadratic. No wall time is asserted (a
// loaded machine may take many times its calm time): the answer must be whole,
// cut by no limit of time, and the extraction must end.
QVariantMap extractQuickly(const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    const QVariantMap result = extractText(text);
    // EXPECT is used because ASSERT works only in functions that return void. The result goes back
    // to the caller even when one of these checks fails.
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    EXPECT_TRUE(stoppedByNoTimeLimit(result));
    return result;
}

// Every push looks its name up among the top-level symbols.
TEST(ScriptExtractor, ThirtyThousandDeclarationsMergeByNameQuickly)
{
    // The two added lines reuse names from the long list. Exporting a7 has to find the symbol
    // already there, and a9 comes a second time with a function as its value.
    const QVariantMap result =
        extractQuickly(numbered("var a%1 = 1;\n", 30000)
                       + QStringLiteral("export default a7;\nvar a9 = function () {};\n"));
    // 30000 variables plus one: the export adds nothing, but the function a9 differs in kind from
    // the variable a9 and becomes a symbol of its own at the end of the list.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "30001 top-level symbols");
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    EXPECT_EQ(str(findSymbol(symbols, QStringLiteral("a7")).value(QStringLiteral("detail"))),
              "exported");
    EXPECT_EQ(str(symbols.last().toMap().value(QStringLiteral("name"))), "a9");
    EXPECT_EQ(str(symbols.last().toMap().value(QStringLiteral("kind"))), "function");
}

TEST(ScriptExtractor, TwentyThousandPrototypeMethodsFileUnderTheirOwnerQuickly)
{
    // The added line assigns m5 a second time, to check that a repeated method is not listed
    // again.
    const QVariantMap result =
        extractQuickly(numbered("Foo.prototype.m%1 = function () {};\n", 20000)
                       + QStringLiteral("Foo.prototype.m5 = function again() {};\n"));
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    ASSERT_EQ(symbols.size(), 1);
    const QVariantList members = symbols.first().toMap().value(QStringLiteral("members")).toList();
    ASSERT_EQ(members.size(), 20000);
    EXPECT_EQ(str(members.last().toMap().value(QStringLiteral("name"))), "m19999");
    EXPECT_EQ(members.at(5).toMap().value(QStringLiteral("line")).toInt(), 6);
}

TEST(ScriptExtractor, DeclarationOfTwentyThousandDeclaratorsIsCutOnce)
{
    const QVariantMap result = extractQuickly(
        QStringLiteral("var a0 = 0") + numbered(",\n  a%1 = %1", 20000, 1) + QStringLiteral(";\n"));
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    ASSERT_EQ(symbols.size(), 20000);
    const QVariantMap last = symbols.last().toMap();
    EXPECT_EQ(last.value(QStringLiteral("line")).toInt(), 20000);
    // Each of several declarators shows its own text, so the snippets add up
    // to the declaration, not to its square.
    EXPECT_EQ(str(symbols.first().toMap().value(QStringLiteral("snippet"))), "var a0 = 0");
    // The value is the number in the name, so substr(1) drops the leading a: for a19999 the
    // expected snippet is "var a19999 = 19999".
    EXPECT_EQ(str(last.value(QStringLiteral("snippet"))),
              "var " + str(last.value(QStringLiteral("name"))) + " = "
                  + str(last.value(QStringLiteral("name"))).substr(1));
}

// The route walk visits every node; a damaged file can give one error node
// tens of thousands of children.
TEST(ScriptExtractor, RouteWalkOverAWideErrorNodeIsQuick)
{
    // Each line opens a quote and leaves it open, so the quote of the next line closes it. Lines
    // pair up, and 60000 lines give 30000 routes.
    const QVariantMap result = extractQuickly(numbered("app.get('/x%1\n", 60000));
    const QVariantList routes = result.value(QStringLiteral("routes")).toList();
    ASSERT_EQ(routes.size(), 30000);
    EXPECT_EQ(str(routes.last().toMap().value(QStringLiteral("label"))), "GET /x59998\napp.get(");
}

TEST(ScriptExtractor, DumpFileOfATwentyThousandLineExpressionIsValidJson)
{
    TempDir dir;
    // Same expression as in the deep nesting test above, but written to a file and run through the
    // engine, so that writing the result out as JSON is covered too.
    QByteArray text("const total = 0");
    for (int i = 0; i < 20000; ++i)
        text += "\n  + part" + QByteArray::number(i) + "(x)";
    text += ";\n";
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), dir.write(QStringLiteral("deep.js"), text)});
    EXPECT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(str(result.value(QStringLiteral("language"))), "script");
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "1 top-level symbols");
}

TEST(ScriptExtractor, DumpFileRoutesScriptFamiliesToTheExtractor)
{
    // No language is passed; the engine has to work it out from the file. The outline below equals
    // the one the parser gives when told jsx directly.
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("script/app/Widget.jsx"))});
    EXPECT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    EXPECT_EQ(str(result.value(QStringLiteral("language"))), "jsx");
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");
    EXPECT_EQ(outline(result), "component Widget @1 (exported)\nhook useToggle @6 (exported)");
}

} // namespace
