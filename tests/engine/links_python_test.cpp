/*
 * Checks three things the engine reads from Python sources: imports with the names they bind, the
 * files those imports lead to, and web routes. Tables of one-line sources go straight to the
 * SymbolParser extractors, while fixture projects run through the whole engine. Module lookup is
 * tested by itself on a folder tree built for it. As in the other link tests, lists are flattened
 * to strings so that order counts too. The last test covers a large input with lists that never
 * close.
 */
#include "outline_support.h"
#include "analysis/SymbolParser.h"
#include "links/PythonDependencies.h"

#include "script_test_outline.h"
#include "support/CaseNames.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

using script_test::str;

namespace {

// "local=imported" for every binding; "-" when the key is absent.
std::string bindingList(const QVariantMap& dependency)
{
    // Keeps a missing key apart from an empty list: "-" means the key isn't there at all, as after
    // a star import.
    return dependency.contains(QStringLiteral("bindings")) ? outline_support::bindings(dependency)
                                                           : "-";
}

// "target@line[bindings]" for every dependency, in order.
std::string dependencyList(const QVariantList& dependencies)
{
    QStringList out;
    for (const QVariant& entry : dependencies) {
        const QVariantMap dependency = entry.toMap();
        out << QStringLiteral("%1@%2[%3]")
                   .arg(dependency.value(QStringLiteral("target")).toString())
                   .arg(dependency.value(QStringLiteral("line")).toInt())
                   .arg(QString::fromStdString(bindingList(dependency)));
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// "label owner@line" for every route, in order.
std::string routeList(const QVariantList& routes)
{
    return script_test::routeList({{QStringLiteral("routes"), routes}});
}

QString projectFile(const QString& relative)
{
    return QDir::cleanPath(fixturePath(QStringLiteral("links/python_project/") + relative));
}

TEST(PythonDependencies, PackageImportsResolveWithTheirBindings)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), projectFile(QStringLiteral("pkg/views.py"))});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList dependencies = run.json().value(QStringLiteral("dependencies")).toList();
    // A star on the right means the name stands for a module itself, so models=* binds the module
    // while User=User binds a name from it. Both belong to one file and share an entry. helpers
    // stays a name taken from the package, whose entry leads to __init__.py below.
    EXPECT_EQ(dependencyList(dependencies),
              ".models@2[models=* User=User Group=Group], .@2[helpers=helpers], os.path@5[osp=*], "
              "json@5[json=*], shared.io@6[load=load]");
    ASSERT_EQ(dependencies.size(), 5);
    const QVariantMap models = dependencies.at(0).toMap();
    EXPECT_EQ(str(models.value(QStringLiteral("path"))),
              projectFile(QStringLiteral("pkg/models.py")).toStdString());
    EXPECT_EQ(str(models.value(QStringLiteral("label"))), "models.py");
    EXPECT_EQ(str(models.value(QStringLiteral("detail"))), "import");
    EXPECT_EQ(str(models.value(QStringLiteral("type"))), "import");
    EXPECT_EQ(str(dependencies.at(1).toMap().value(QStringLiteral("path"))),
              projectFile(QStringLiteral("pkg/__init__.py")).toStdString());
    // A module that isn't found in the project has an empty path and keeps its dotted name as
    // label; the loop below still expects "exists" to be true for it.
    EXPECT_EQ(str(dependencies.at(2).toMap().value(QStringLiteral("path"))), "");
    EXPECT_EQ(str(dependencies.at(2).toMap().value(QStringLiteral("label"))), "os.path");
    // A file in another folder is labelled with its path relative to the importing file, so
    // pkg/views.py sees src/shared/io.py through "..".
    EXPECT_EQ(str(dependencies.at(4).toMap().value(QStringLiteral("label"))),
              "../src/shared/io.py");
    for (const QVariant& entry : dependencies) {
        EXPECT_TRUE(entry.toMap().value(QStringLiteral("exists")).toBool());
        EXPECT_TRUE(entry.toMap().contains(QStringLiteral("sourceMode")));
    }
}

TEST(PythonDependencies, ProjectCallsResolveThroughImports)
{
    // The index goes to a temporary folder, so the run leaves nothing in the fixture project and
    // can't pick up an index from an earlier run.
    TempDir cache;
    const QString root = projectFile(QString());
    const EngineRun run = runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                                     cache.filePath(QStringLiteral("index.json")),
                                     QStringLiteral("--path"), QStringLiteral("pkg/views.py")},
                                    QByteArray(), root);
    ASSERT_EQ(run.exitCode, 0);
    const QVariantList symbols = run.json().value(QStringLiteral("symbols")).toList();
    // The checks on both sizes guard the first() calls, which need a list that isn't empty.
    ASSERT_EQ(symbols.size(), 1);
    const QVariantList calls = symbols.first().toMap().value(QStringLiteral("calls")).toList();
    ASSERT_EQ(calls.size(), 1);
    const QVariantMap call = calls.first().toMap();
    EXPECT_EQ(str(call.value(QStringLiteral("name"))), "load");
    EXPECT_EQ(str(call.value(QStringLiteral("path"))),
              projectFile(QStringLiteral("src/shared/io.py")).toStdString());
    // The suffix tells how the target was found: load is defined in another file and reached
    // through the import in views.py. On failure the whole text is printed.
    EXPECT_TRUE(
        call.value(QStringLiteral("detail")).toString().endsWith(QStringLiteral("(import)")))
        << str(call.value(QStringLiteral("detail")));
}

struct StatementCase {
    const char* name;
    const char* text;
    const char* dependencies;
};

void PrintTo(const StatementCase& value, std::ostream* out)
{
    *out << value.name;
}

constexpr StatementCase kStatementCases[] = {
    {"plainAlias", "import numpy.linalg as la\n", "numpy.linalg@1[la=*]"},
    {"plainDotted", "import numpy.linalg\n", "numpy.linalg@1[numpy.linalg=*]"},
    {"threeModules", "import a, b, c\n", "a@1[a=*], b@1[b=*], c@1[c=*]"},
    {"twoNamesOutside", "from flask import Flask, request\n",
     "flask@1[Flask=Flask request=request]"},
    {"aliasedName", "from flask import Flask as F\n", "flask@1[F=Flask]"},
    {"star", "from flask import *\n", "flask@1[-]"},
    {"parenthesised", "x = 1\nfrom a import (b,\n    c)\n", "a@2[b=b c=c]"},
    {"backslash", "import a, \\\n    b\n", "a@1[a=*], b@1[b=*]"},
    {"comment", "# import hidden\nx = 1  # from a import b\n", ""},
    {"docstring", "'''\nimport hidden\n'''\n\"import quoted\"\n", ""},
    {"mergedBindings", "from a import b\nfrom a import c\n", "a@1[b=b c=c]"},
    {"starAfterNamesKeepsBindings", "from a import b\nfrom a import *\n", "a@1[b=b]"},
    {"mergeWithoutNamesWritesNoKey", "from a import *\nfrom a import *\n", "a@1[-]"},
    {"invalidNamesSkipped", "from a import 1x, b.c\nimport 9z\n", "a@1[b.c=b.c]"},
    {"notAStatement", "print('import x')\nimported = 1\n", ""},
};

class PythonStatements : public ::testing::TestWithParam<StatementCase> {};

TEST_P(PythonStatements, GiveTheirDependencies)
{
    const StatementCase& c = GetParam();
    // The folder doesn't exist, so no module can be found beside the file and the result depends
    // on the text alone.
    const QVariantList dependencies = SymbolParser::extractPythonDependencies(
        QStringLiteral("/nonexistent/place/module.py"), QString::fromUtf8(c.text));
    EXPECT_EQ(dependencyList(dependencies), c.dependencies);
}

INSTANTIATE_TEST_SUITE_P(PythonImportStatements, PythonStatements,
                         ::testing::ValuesIn(kStatementCases), NamedBy<&StatementCase::name>());

TEST(PythonDependencies, ModulesResolveNearTheFile)
{
    TempDir dir;
    // a/b/c/d/e/f/g/h/proj/pkg/sub/mod.py: pkg and sub are packages.
    const QString deep = QStringLiteral("a/b/c/d/e/f/g/h/proj/");
    const QString file = dir.write(deep + QStringLiteral("pkg/sub/mod.py"), "");
    dir.write(deep + QStringLiteral("pkg/__init__.py"), "");
    dir.write(deep + QStringLiteral("pkg/sub/__init__.py"), "");
    dir.write(deep + QStringLiteral("pkg/sub/sibling.py"), "");
    dir.write(deep + QStringLiteral("pkg/other.py"), "");
    dir.write(deep + QStringLiteral("pkg/src/hidden.py"), "");
    dir.write(deep + QStringLiteral("src/lib/__init__.py"), "");
    // Searched: proj, h, g, f, e, d, c and b; not a.
    dir.write(QStringLiteral("a/b/eighth.py"), "");
    dir.write(QStringLiteral("a/ninth.py"), "");
    // "deep" ends in a slash, so root does too, and relative names can be appended directly.
    const QString root = QDir(dir.path()).absolutePath() + QLatin1Char('/') + deep;

    // The last argument is the number of leading dots. One dot means the folder of the file, so
    // sibling is looked for in pkg/sub; two dots mean its parent pkg, where other.py lies.
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("sibling"), 1),
              root + QStringLiteral("pkg/sub/sibling.py"));
    // An empty name with one dot is a plain "from . import", which leads to the package's own
    // __init__.py.
    EXPECT_EQ(resolvePythonModule(file, QString(), 1),
              root + QStringLiteral("pkg/sub/__init__.py"));
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("other"), 2),
              root + QStringLiteral("pkg/other.py"));
    // With no dots the search begins above the outermost package: sub and pkg both have an
    // __init__.py, so proj is the first folder tried.
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("pkg.other"), 0),
              root + QStringLiteral("pkg/other.py"));
    // Beside a searched folder its src subfolder is tried too, and a package found there gives its
    // __init__.py.
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("lib"), 0),
              root + QStringLiteral("src/lib/__init__.py"));
    // hidden.py lies in pkg/src. Since pkg is a package and no starting point, its src folder must
    // not be searched.
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("hidden"), 0), QString());
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("eighth"), 0),
              QDir(dir.path()).absolutePath() + QStringLiteral("/a/b/eighth.py"));
    // Eight folders are searched, counting proj as the first and b as the eighth. Folder a would
    // be the ninth, so ninth.py stays out of reach although it exists.
    EXPECT_EQ(resolvePythonModule(file, QStringLiteral("ninth"), 0), QString());
    // This call takes the name already split and looks in the one folder it is given, without
    // climbing.
    EXPECT_EQ(findPythonModuleIn({QStringLiteral("pkg"), QStringLiteral("sub")}, QDir(root)),
              root + QStringLiteral("pkg/sub/__init__.py"));
}

struct RouteCase {
    const char* name;
    const char* text;
    const char* routes;
};

void PrintTo(const RouteCase& value, std::ostream* out)
{
    *out << value.name;
}

constexpr RouteCase kRouteCases[] = {
    {"routeWithMethods", "@app.route('/users', methods=['GET', 'POST'])\ndef f(): pass\n",
     "GET, POST /users app@1"},
    {"routeAlone", "@bp.route(\"/a\")\n", "GET /a app@1"},
    {"emptyMethods", "@route('/a', methods=[])\n", "GET /a app@1"},
    {"verb", "x = 1\n  @router.get(\"/items/{id}\")\n", "GET /items/{id} app@2"},
    {"verbAnyCase", "@api.Delete('/x')\n", "DELETE /x app@1"},
    {"routesBeforeVerbs", "@r.get('/b')\n@app.route('/a')\n", "GET /a app@2, GET /b app@1"},
    {"twoReceiverSegments", "@a.b.route('/x')\n@a.b.get('/y')\n", ""},
    {"emptyPathIsTheRoutersOwn", "@app.route('')\n@router.get(\"\", status_code=201)\n",
     "GET / app@1, GET / app@2"},
    {"concatenatedPathGivesNone", "@app.route('/a/' + NAME)\n@router.get('/b' +x)\n", ""},
    {"urlRules",
     "app.add_url_rule('/f', view_func=f, methods=['POST'])\nbp.add_url_rule('/g', 'g', views.g)\n"
     "app.add_url_rule(rule)\nadd_url_rule('/h')\n",
     "POST /f app@1, GET /g app@2"},
    {"inDocstringOrComment", "'''\n@app.post('/doc')\n'''\n# @app.get('/c')\n", ""},
    {"unclosedList", "@app.route('/a', methods=['GET'\n@app.route('/b')\n",
     "GET /a app@1, GET /b app@2"},
};

class PythonRouteForms : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PythonRouteForms, GiveTheirRoutes)
{
    const RouteCase& c = GetParam();
    const QVariantList routes =
        SymbolParser::extractPythonRoutes(QStringLiteral("/tmp/app.py"), QString::fromUtf8(c.text));
    EXPECT_EQ(routeList(routes), c.routes);
}

INSTANTIATE_TEST_SUITE_P(PythonRouteDecorators, PythonRouteForms, ::testing::ValuesIn(kRouteCases),
                         NamedBy<&RouteCase::name>());

TEST(PythonRoutes, ExtractorKeepsSourceContext)
{
    // The extractor gets its text as an argument, so the path is just copied into "sourcePath" and
    // needs no file behind it.
    const QVariantList routes = SymbolParser::extractPythonRoutes(
        QStringLiteral("/tmp/app.py"), QStringLiteral("@app.route('/u', methods=['GET'])\n"));
    ASSERT_EQ(routes.size(), 1);
    const QVariantMap route = routes.first().toMap();
    EXPECT_EQ(str(route.value(QStringLiteral("sourcePath"))), "/tmp/app.py");
    EXPECT_EQ(str(route.value(QStringLiteral("sourceLanguage"))), "python");
    EXPECT_EQ(str(route.value(QStringLiteral("detail"))), "route");
    // The snippet is the decorator line without its line break.
    EXPECT_EQ(str(route.value(QStringLiteral("snippet"))), "@app.route('/u', methods=['GET'])");
    EXPECT_EQ(str(route.value(QStringLiteral("method"))), "GET");
}

// Lists that never close are scanned once, not once per decorator; in a
// docstring they declare nothing.
TEST(PythonRoutes, UnclosedListsAnswerWithEveryRoute)
{
    const int count = 20000;
    // None of the 20000 lists is closed, so a search to the end of the text for each decorator
    // would be quadratic. One route is still expected per decorator.
    const QByteArray decorators = QByteArray("@app.route('/a', methods=['GET'\n").repeated(count);
    EXPECT_EQ(SymbolParser::extractPythonRoutes(QStringLiteral("/tmp/routes.py"),
                                                QString::fromUtf8(decorators))
                  .size(),
              count);
    TempDir dir;
    // The same decorators, now between triple quotes, go through the engine from a real file. They
    // are string content there, so the count must fall from 20000 to 0.
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"),
                   dir.write(QStringLiteral("routes.py"), "\"\"\"\n" + decorators + "\"\"\"\n")});
    ASSERT_EQ(run.exitCode, 0);
    // The engine is expected to print its JSON answer as a single line, even for an input this
    // large.
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(run.json().value(QStringLiteral("routes")).toList().size(), 0);
}

} // namespace
