/*
 * Checks what the engine adds to the analysis of a PHP file: dependencies from use and include
 * statements, routes, settings from configuration arrays, and links from template markup. Small
 * sources go straight to enrichPhpAnalysis through enriched, while fixture projects and temporary
 * files are analysed from disk. The helpers flatten lists into one string, so a single comparison
 * covers content and order. Three tables share FormCase and differ in the part of the result they
 * flatten. The remaining tests cover limits, secrets, lists that were there before, and input
 * whose statements never end.
 */
#include "links/PhpEnrichment.h"

#include "script_test_outline.h"
#include "support/CaseNames.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

using script_test::outline;
using script_test::str;

namespace {

// The path is cleaned because the tests compare it as text with paths in the results, where a
// leftover ".." or doubled slash would count as a difference.
QString projectFile(const QString& relative)
{
    return QDir::cleanPath(fixturePath(QStringLiteral("links/php_project/") + relative));
}

// "type target -> label [local=imported]" for every dependency, in order.
std::string dependencyList(const QVariantList& dependencies)
{
    QStringList out;
    for (const QVariant& entry : dependencies) {
        const QVariantMap dependency = entry.toMap();
        QString line = QStringLiteral("%1 %2 -> %3")
                           .arg(dependency.value(QStringLiteral("type")).toString(),
                                dependency.value(QStringLiteral("target")).toString(),
                                dependency.value(QStringLiteral("label")).toString());
        // Without a "bindings" key this loop runs zero times, so an entry with no brackets in the
        // expected text is one that has no bindings.
        for (const QVariant& binding : dependency.value(QStringLiteral("bindings")).toList())
            line += QStringLiteral(" [%1=%2]")
                        .arg(binding.toMap().value(QStringLiteral("local")).toString(),
                             binding.toMap().value(QStringLiteral("imported")).toString());
        out << line;
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// "label owner@line" for every route, in order.
std::string routeList(const QVariantList& routes)
{
    // The shared helper takes a whole analysis map, so the bare list is wrapped under its usual
    // key first.
    return script_test::routeList({{QStringLiteral("routes"), routes}});
}

// The default path lies in a folder that should not exist, so the outcome rests on the text alone.
// Tests that need names resolved to files pass a path inside a real project.
QVariantMap enriched(const QString& text,
                     const QString& path = QStringLiteral("/nonexistent/app/file.php"))
{
    QVariantMap analysis;
    enrichPhpAnalysis(analysis, path, text);
    return analysis;
}

TEST(PhpEnrichment, UseStatementsResolveThroughAutoloadRoots)
{
    const QVariantMap result = dumpFileJson(projectFile(QStringLiteral("routes/web.php")));
    const QVariantList dependencies = result.value(QStringLiteral("dependencies")).toList();
    EXPECT_EQ(
        dependencyList(dependencies),
        "use App\\Models\\User -> User [User=User], use App\\Models\\Post -> Post [Entry=Post], "
        "use App\\Models\\Missing -> Missing, use A\\One -> One, use A\\Two -> Two, "
        "require_once /../config/db.php -> db.php");
    // Stops the test here if the count is wrong, since the at() calls below need indexes up to 5.
    ASSERT_EQ(dependencies.size(), 6);
    EXPECT_EQ(str(dependencies.at(0).toMap().value(QStringLiteral("path"))),
              projectFile(QStringLiteral("app/Models/User.php")).toStdString());
    EXPECT_EQ(str(dependencies.at(1).toMap().value(QStringLiteral("path"))),
              projectFile(QStringLiteral("tests/stubs/Models/Post.php")).toStdString());
    EXPECT_EQ(dependencies.at(1).toMap().value(QStringLiteral("line")).toInt(), 3);
    // A class that can't be found keeps its entry with an empty path and no bindings, yet "exists"
    // stays true. To learn whether a file was found, look at "path" and not at "exists".
    const QVariantMap missing = dependencies.at(2).toMap();
    EXPECT_EQ(str(missing.value(QStringLiteral("path"))), "");
    EXPECT_TRUE(missing.value(QStringLiteral("exists")).toBool());
    EXPECT_FALSE(missing.contains(QStringLiteral("bindings")));
    const QVariantMap include = dependencies.at(5).toMap();
    EXPECT_EQ(str(include.value(QStringLiteral("path"))),
              projectFile(QStringLiteral("config/db.php")).toStdString());
    EXPECT_EQ(str(include.value(QStringLiteral("detail"))), "require_once dependency");
    for (const QVariant& entry : dependencies) {
        EXPECT_TRUE(entry.toMap().contains(QStringLiteral("sourceMode")));
        EXPECT_TRUE(entry.toMap().contains(QStringLiteral("confidence")));
    }
    EXPECT_EQ(routeList(result.value(QStringLiteral("routes")).toList()),
              "GET /users Route@9, GET|POST /login Route@10, ANY /ping $app@11, "
              "default_controller → welcome $route@13");
    // The label of a $route table entry carries no verb, so the verb ANY has to be read from
    // "method"; the right-hand side of the assignment lands in "handler".
    const QVariantMap table = result.value(QStringLiteral("routes")).toList().value(3).toMap();
    EXPECT_EQ(str(table.value(QStringLiteral("method"))), "ANY");
    EXPECT_EQ(str(table.value(QStringLiteral("handler"))), "welcome");
}

TEST(PhpEnrichment, SecondUseOfOneNameAddsItsBindingToTheFirstEntry)
{
    // The autoload map and the class file are needed because bindings are expected just for names
    // that resolve to a file; the "alias" row further down shows the same kind of statement
    // without them.
    TempDir project;
    project.write(QStringLiteral("composer.json"), R"({"autoload": {"psr-4": {"App\\": "app/"}}})");
    project.write(QStringLiteral("app/Models/User.php"), "<?php\nclass User {}\n");
    // Three statements for one class make one entry. The first gives User=User, the alias adds
    // Member=User, and the third repeats a binding already there and adds nothing.
    const QVariantMap result =
        enriched(QStringLiteral("<?php\nuse App\\Models\\User;\nuse App\\Models\\User as Member;\n"
                                "use App\\Models\\User;\n"),
                 project.filePath(QStringLiteral("routes/web.php")));
    EXPECT_EQ(dependencyList(result.value(QStringLiteral("dependencies")).toList()),
              "use App\\Models\\User -> User [User=User] [Member=User]");
}

TEST(PhpEnrichment, ConfigurationArrayBecomesSettingsWithSecretsHidden)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), projectFile(QStringLiteral("config/db.php"))});
    ASSERT_EQ(run.exitCode, 0);
    // Searches the raw output before it is parsed, so the secret would be noticed under whatever
    // key it turned up.
    EXPECT_FALSE(run.out.contains("hunter2"));
    const QVariantMap result = run.json();
    // The count covers the top level: host, db and password make 3, while user and port inside db
    // are left out.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "configuration: 3 settings");
    EXPECT_EQ(outline(result), "setting host @3 ('localhost')\n"
                               "setting db @4 (array)\n"
                               "  setting user @4 ('shop')\n"
                               "  setting port @4 (3306)\n"
                               "setting password @6 ((value hidden))");
    const QVariantMap host = result.value(QStringLiteral("symbols")).toList().at(0).toMap();
    // The snippet is the source line without its indentation but with its trailing comma.
    EXPECT_EQ(str(host.value(QStringLiteral("snippet"))), "'host' => 'localhost',");
}

// A file that declares a class must keep the ordinary symbol summary and not be relabelled as
// configuration.
TEST(PhpEnrichment, ClassFileKeepsItsSymbolsAndSummary)
{
    const QVariantMap result = dumpFileJson(projectFile(QStringLiteral("app/Models/User.php")));
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))), "1 top-level symbols");
    EXPECT_EQ(outline(result), "class User @4");
}

// Rows of the route, dependency and configuration tables. The meaning of "expected" depends on the
// table: text from routeList, from dependencyList or from outline.
struct FormCase {
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const FormCase& value, std::ostream* out)
{
    *out << value.name;
}

// Route::get takes a path without a leading slash, but in another letter case, such as route::get,
// the path must start with one. $app->get also accepts a path that starts with a placeholder,
// while $request->get('page') is no route. A verb list holding a variable can't be known in full
// and becomes ANY. A variable in place of the list gives no route from match, and map without a
// list uses its own name as the verb. AdminRoute yields the owner Route, as the name is matched by
// its ending.
constexpr FormCase kRouteCases[] = {
    {"facadeWithoutSlash", "<?php\nRoute::get('items', 'a');\n", "GET items Route@2"},
    {"lowerCaseFacadeWithoutSlash", "<?php\nroute::get('items', 'a');\n", ""},
    {"lowerCaseFacadeWithSlash", "<?php\nroute::get('/items', 'a');\n", "GET /items route@2"},
    {"upperCaseVerb", "<?php\nROUTE::POST('/a', 'a');\n", "POST /a ROUTE@2"},
    {"placeholderStart", "<?php\n$app->get('{locale}/home', 'a');\n", "GET {locale}/home $app@2"},
    {"requestGetIsNoRoute", "<?php\n$request->get('page');\n", ""},
    {"variableInList", "<?php\n$router->map(['GET', $verb], '/x', 'a');\n", "ANY /x $router@2"},
    {"listAsVariable", "<?php\nRoute::match($verbs, '/login', 'a');\n", ""},
    {"mapWithoutList", "<?php\n$router->map('/x', 'a');\n", "MAP /x $router@2"},
    {"ownerFromLastLetters", "<?php\nAdminRoute::get('/panel', 'a');\n", "GET /panel Route@2"},
    {"tableBelowBlankLines", "<?php\n\n\n  $route['x'] = 'y';\n", "x → y $route@4"},
    {"tableUnquotedValue", "<?php\n$route['x'] = $handler;\n", ""},
    {"callsBeforeTable", "<?php\n$route['a'] = 'b';\nRoute::get('/c', 'd');\n",
     "GET /c Route@3, a → b $route@2"},
    {"inComment", "<?php\n// Route::get('/old', 'a');\n", ""},
    {"inString", "<?php\n$s = \"Route::get('/old', 'a')\";\n", ""},
};

class PhpRouteForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PhpRouteForms, GiveTheirRoutes)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(
        routeList(enriched(QString::fromUtf8(c.text)).value(QStringLiteral("routes")).toList()),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(PhpRouteDeclarations, PhpRouteForms, ::testing::ValuesIn(kRouteCases),
                         NamedBy<&FormCase::name>());

// Keyword and file extension are matched with their letter case, so Require and b.PHP give
// nothing, and neither does a.tpl; header.php and old.inc are taken. Repeating a statement adds no
// entry, but require and include of one file stay apart. A use statement must begin its line. The
// label is the last part of the name, so \App\User keeps its backslash in the target and is
// labelled User. A group is spread out: App\{A, B as C} gives App\A and App\B.
constexpr FormCase kDependencyCases[] = {
    {"parenthesised", "<?php\ninclude('header.php');\n", "include header.php -> header.php"},
    {"variable", "<?php\ninclude($file);\ninclude 'a.tpl';\n", ""},
    {"twiceOnce", "<?php\nrequire_once 'a.php';\nrequire_once 'a.php';\n",
     "require_once a.php -> a.php"},
    {"twoKeywords", "<?php\nrequire 'a.php';\ninclude 'a.php';\n",
     "require a.php -> a.php, include a.php -> a.php"},
    {"capitalised", "<?php\nRequire 'a.php';\ninclude 'b.PHP';\n", ""},
    {"inComment", "<?php\n// include 'old.inc';\n", "include old.inc -> old.inc"},
    {"alias", "<?php\nuse App\\Models\\User as Member;\n", "use App\\Models\\User -> User"},
    {"leadingBackslash", "<?php\nuse \\App\\User;\n", "use \\App\\User -> User"},
    {"function", "<?php\nuse function App\\slugify;\n", "use App\\slugify -> slugify"},
    {"group", "<?php\nuse App\\{A, B as C};\n", "use App\\A -> A, use App\\B -> B"},
    {"notAtLineStart", "<?php use App\\User;\n", ""},
    {"twiceOneEntry", "<?php\nuse App\\User;\nuse App\\User;\n", "use App\\User -> User"},
};

class PhpDependencyForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PhpDependencyForms, GiveTheirDependencies)
{
    const FormCase& c = GetParam();
    // The default path resolves none of these classes, which is why the alias row expects no
    // brackets after its label.
    EXPECT_EQ(
        dependencyList(
            enriched(QString::fromUtf8(c.text)).value(QStringLiteral("dependencies")).toList()),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(PhpDependencyStatements, PhpDependencyForms,
                         ::testing::ValuesIn(kDependencyCases), NamedBy<&FormCase::name>());

constexpr FormCase kConfigCases[] = {
    {"arrayCall",
     "<?php\nreturn array(\n  \"name\" => 'Shop',\n  'db' => array('port' => 1),\n  5 => 'x',\n);\n",
     "setting name @3 ('Shop')\nsetting db @4 (array)\n  setting port @4 (1)"},
    {"comments",
     "<?php\nreturn [\n  // 'a' => 1,\n  /*/ 'b' => 2, */\n  'c' => '#not // a comment',\n];\n",
     "setting c @5 ('#not // a comment')"},
    {"fourLevels", "<?php\nreturn ['a' => ['b' => ['c' => ['d' => 1]]]];\n",
     "setting a @2 (array)\n  setting b @2 (array)\n    setting c @2 (array)"},
    {"assignments",
     "<?php\n$config['db']['host'] = 'x';\n$config['db']['user'] = 'y';\n$config['cache'] = true;\n  $config['skip'] = 1;\n",
     "setting db @2 ($config)\nsetting cache @4 ($config)"},
    {"returnWins", "<?php\n$config['a'] = 1;\nreturn ['b' => 2];\n", "setting b @3 (2)"},
    {"nestedSecret", "<?php\nreturn ['api' => ['token' => 'abc', 'url' => 'u']];\n",
     "setting api @2 (array)\n  setting token @2 ((value hidden))\n  setting url @2 ('u')"},
};

class PhpConfigForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PhpConfigForms, GiveTheirSettings)
{
    const FormCase& c = GetParam();
    // The outline indents by nesting, so these strings also check parent and child. In
    // "nestedSecret" token is hidden inside api while its neighbour url keeps its value.
    EXPECT_EQ(outline(enriched(QString::fromUtf8(c.text))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(PhpConfigArrays, PhpConfigForms, ::testing::ValuesIn(kConfigCases),
                         NamedBy<&FormCase::name>());

TEST(PhpEnrichment, SecretAssignmentsAreBlankedInSnippets)
{
    const QVariantMap result = enriched(QStringLiteral(
        "<?php\n$config['db']['password'] = 'hunter2';\n$config['db']['user'] = 'u';\n"));
    const QVariantList settings = result.value(QStringLiteral("symbols")).toList();
    // Both assignments fall under the key db, so one setting is expected, and it carries the line
    // of the first.
    ASSERT_EQ(settings.size(), 1);
    // The text after the equals sign is cut away, so the snippet shows which key is set but not
    // its value.
    EXPECT_EQ(str(settings.first().toMap().value(QStringLiteral("snippet"))),
              "$config['db']['password'] =");
}

TEST(PhpEnrichment, DependencyListStopsAtOneHundredTwenty)
{
    // 130 different names exceed the limit of 120. The first ones are kept in source order, and as
    // numbering starts at 0, the last one left is Name119.
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 130; ++i)
        text += QStringLiteral("use Lib\\Name%1;\n").arg(i);
    const QVariantList dependencies = enriched(text).value(QStringLiteral("dependencies")).toList();
    ASSERT_EQ(dependencies.size(), 120);
    EXPECT_EQ(str(dependencies.last().toMap().value(QStringLiteral("target"))), "Lib\\Name119");
}

TEST(PhpEnrichment, ExistingListsAreKept)
{
    QVariantMap analysis;
    // Seeds the keys that enrichment might fill itself. The returned array would otherwise be
    // turned into settings with a summary of its own, but the symbol and summary already present
    // must win.
    const QVariantMap related{{QStringLiteral("path"), QStringLiteral("/x/y.php")}};
    analysis.insert(QStringLiteral("relatedFiles"), QVariantList{related});
    analysis.insert(QStringLiteral("symbols"),
                    QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("f")}}});
    analysis.insert(QStringLiteral("summary"), QStringLiteral("1 top-level symbols"));
    enrichPhpAnalysis(analysis, QStringLiteral("/nonexistent/a.php"),
                      QStringLiteral("<?php\nreturn ['a' => 1];\n"));
    EXPECT_EQ(analysis.value(QStringLiteral("relatedFiles")).toList(), QVariantList{related});
    EXPECT_EQ(str(analysis.value(QStringLiteral("summary"))), "1 top-level symbols");
    // The source holds neither a dependency nor a route, so both keys are expected even when their
    // lists have nothing in them.
    EXPECT_TRUE(analysis.contains(QStringLiteral("dependencies")));
    EXPECT_TRUE(analysis.contains(QStringLiteral("routes")));
}

// Statements whose ";" or "]" never comes are scanned once, not once each.
TEST(PhpEnrichment, UnclosedStatementsAnswerQuicklyWithNothingTaken)
{
    // One repetition is 33 bytes, so a mebibyte holds 31775 of them. Searching to the end of the
    // file for each missing terminator would take quadratic time.
    const QByteArray line = "include 'a.php'\nRoute::get(['x',\n";
    TempDir dir;
    const QString path = dir.write(QStringLiteral("hostile.php"),
                                   "<?php\n" + line.repeated((1 << 20) / line.size()));
    const QVariantMap result = dumpFileJson(path);
    EXPECT_TRUE(result.value(QStringLiteral("dependencies")).toList().isEmpty());
    EXPECT_TRUE(result.value(QStringLiteral("routes")).toList().isEmpty());
}

} // namespace

namespace {

// A PHP template links the local stylesheets, scripts, forms and frames of its
// markup; pages, remote assets and markup that PHP code prints give nothing.
TEST(PhpTemplateLinks, LocalAssetsOfTheMarkupOutsidePhpRegions)
{
    TempDir dir;
    dir.write(QStringLiteral("src/pages/css/site.css"), ".a {}");
    const QString page = dir.write(
        QStringLiteral("src/pages/list.php"),
        "<?php $items = load(); ?>\n<link rel=\"stylesheet\" href=\"css/site.css\">\n"
        "<script src=\"https://cdn.example.com/lib.js\"></script>\n<a href=\"about.php\">About</a>\n"
        "<form action=\"save.php\"></form>\n<?php echo '<form action=\"hidden.php\"></form>'; ?>\n");
    QStringList links;
    for (const QVariant& value : dumpFileJson(page).value(QStringLiteral("quickLinks")).toList()) {
        const QVariantMap link = value.toMap();
        // Each arg call fills the lowest placeholder numbers still open, so the calls must stay in
        // this order.
        links << QStringLiteral("%1 %2 %3@%4 %5 %6")
                     .arg(link.value("type").toString(), link.value("label").toString(),
                          link.value("detail").toString())
                     .arg(link.value("line").toInt())
                     .arg(link.value("exists").toBool() ? "exists" : "missing",
                          link.value("sourcePath").toString() == page ? "in-page" : "elsewhere");
    }
    EXPECT_EQ(links, (QStringList{"stylesheet site.css stylesheet link@2 exists in-page",
                                  "form save.php form link@5 missing in-page"}));
    // Upper-case markup alone is no template.
    EXPECT_FALSE(enriched(QStringLiteral("<SCRIPT src=\"a.js\"></SCRIPT>"))
                     .contains(QStringLiteral("quickLinks")));
}

} // namespace
