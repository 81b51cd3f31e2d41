/*
 * Checks what a script's import and require statements are reported as: the target, the file it
 * resolves to, the names it binds and the line. The tests enter at several levels: the binding
 * parsers on one statement, locateScriptTarget on one specifier, the text scan and the syntax-tree
 * parser on a whole text, and the engine's dump of a file. Dependency lists mostly pass through
 * describe and joined, so whole lists compare as text, order included. The scan and the tree
 * parser take a path and a text, so the source itself need not be on disk, while its targets are
 * looked up there.
 */
#include "analysis/SymbolParser.h"
#include "links/ScriptDependencies.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace {

// Compact output keeps a value on one line, and JSON objects list their keys in sorted order, so
// imported comes before local in each expected string.
QString json(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// One entry a line, so that failures print readably.
std::string joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a null string, so the failure shows up as missing dependencies.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "line type target label path exists bindings", the path relative to `root`.
QStringList describe(const QVariantList& dependencies, const QString& root)
{
    QStringList lines;
    for (const QVariant& entry : dependencies) {
        const QVariantMap item = entry.toMap();
        const QString path = item.value(QStringLiteral("path")).toString();
        // The line number fills %1 first; the other six go in by one call, which replaces them in
        // a single pass, so a percent sign and digit inside a target are not taken for a
        // placeholder. A dash stands for an empty path or for an entry without bindings, which
        // differs from an empty list, printed as [].
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(item.value(QStringLiteral("line")).toInt())
                     .arg(item.value(QStringLiteral("type")).toString(),
                          item.value(QStringLiteral("target")).toString(),
                          item.value(QStringLiteral("label")).toString(),
                          path.isEmpty() ? QStringLiteral("-") : QDir(root).relativeFilePath(path),
                          item.value(QStringLiteral("exists")).toBool() ? QStringLiteral("exists")
                                                                        : QStringLiteral("missing"),
                          item.contains(QStringLiteral("bindings"))
                              ? json(item.value(QStringLiteral("bindings")))
                              : QStringLiteral("-"));
    }
    return lines;
}

TEST(ScriptDependenciesTest, RequiresThenImportsOfFixture)
{
    const QString root = fixturePath(QStringLiteral("links/shop"));
    const QString path = root + QStringLiteral("/app.js");
    const QVariantList dependencies = SymbolParser::extractDependencyLinks(path, readFile(path));

    EXPECT_EQ(
        joined(describe(dependencies, root)),
        joined({
            R"(1 require express express - exists [{"imported":"default","local":"express"}])",
            R"(2 require ./lib/util util.js lib/util.js exists [{"imported":"formatPrice","local":"formatPrice"},{"imported":"toCents","local":"cents"}])",
            R"(3 require ./lib/missing missing lib/missing missing [{"imported":"default","local":"legacy"}])",
            R"(3 require ./config config.json config.json exists [{"imported":"default","local":"config"}])",
            R"(4 require ./routes/products products.js routes/products.js exists [{"imported":"default","local":"productRoutes"}])",
            R"(5 import ./lib/util util.js lib/util.js exists [{"imported":"default","local":"helpers"}])",
        }));

    // For an empty list value(0) gives an empty map, so the field checks below fail without a
    // crash.
    const QVariantMap first = dependencies.value(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("sourcePath")).toString(), path);
    EXPECT_EQ(first.value(QStringLiteral("sourceLanguage")).toString(),
              SymbolParser::detectLanguage(path));
    EXPECT_EQ(first.value(QStringLiteral("snippet")).toString(),
              QStringLiteral("const express = require('express');"));
    EXPECT_EQ(first.value(QStringLiteral("snippetKind")).toString(),
              QStringLiteral("line_excerpt"));
    EXPECT_EQ(first.value(QStringLiteral("diagnosticsMode")).toString(), QStringLiteral("none"));
    EXPECT_EQ(first.value(QStringLiteral("detail")).toString(),
              QStringLiteral("require dependency"));
}

// The syntax-tree extractor tries script files only; the text-level scan also
// tries other module forms, so ./mod reaches mod.mjs only through the scan.
TEST(ScriptDependenciesTest, EachWriterTriesItsOwnCandidates)
{
    TempDir root;
    const QString module = root.write(QStringLiteral("mod.mjs"), "");
    const QDir folder(root.path());
    // No candidate matches, so the result keeps the folder joined with the specifier and reports
    // it as missing.
    const ScriptTargetLocation tree = locateScriptTarget(
        folder, QStringLiteral("./mod"), ScriptTargetCandidates::SyntaxTree, QString());
    EXPECT_EQ(tree.path, root.filePath(QStringLiteral("mod")));
    EXPECT_FALSE(tree.exists);
    // Folder and specifier are the same as above and only the candidate set differs. The hit puts
    // the found file into both path and label.
    const ScriptTargetLocation scan = locateScriptTarget(
        folder, QStringLiteral("./mod"), ScriptTargetCandidates::TextScan, QString());
    EXPECT_EQ(scan.path, module);
    EXPECT_EQ(scan.label, QStringLiteral("mod.mjs"));
    EXPECT_TRUE(scan.exists);
}

TEST(ScriptDependenciesTest, ImportBindingsOfFixture)
{
    // The root is the folder above shop, so ../lib/util, resolved from shop/web, prints as
    // shop/lib/util.js.
    const QString root = fixturePath(QStringLiteral("links"));
    const QString path = root + QStringLiteral("/shop/web/main.js");
    EXPECT_EQ(
        joined(describe(SymbolParser::extractDependencyLinks(path, readFile(path)), root)),
        joined({
            R"(1 import react react - exists [{"imported":"useState","local":"useS"},{"imported":"default","local":"React"}])",
            R"(2 import ../lib/util util.js shop/lib/util.js exists [{"imported":"*","local":"api"}])",
        }));
}

struct TextCase {
    const char* name;
    const char* text;
    // One line in the format of describe per dependency, in the order reported.
    QStringList expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptDependencyTextTest : public ::testing::TestWithParam<TextCase> {};

// Statements of one text, resolved in a folder holding util.ts, lib/index.js,
// empty/ and data.json.
TEST_P(ScriptDependencyTextTest, Dependencies)
{
    const TextCase& c = GetParam();
    TempDir root;
    root.write(QStringLiteral("util.ts"), "");
    // A near miss: ./util must resolve to util.ts and not to a file whose name merely begins the
    // same way.
    root.write(QStringLiteral("util.ts.bak"), "");
    root.write(QStringLiteral("lib/index.js"), "");
    root.write(QStringLiteral("data.json"), "");
    // A folder without an index file resolves to itself and counts as existing, unlike lib, which
    // leads to lib/index.js.
    QDir(root.path()).mkpath(QStringLiteral("empty"));
    // This file is not written: its path serves as the base of the relative specifiers.
    const QString path = root.filePath(QStringLiteral("main.js"));
    EXPECT_EQ(joined(describe(SymbolParser::extractDependencyLinks(path, QString::fromUtf8(c.text)),
                              root.path())),
              joined(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    ImportAndRequireTexts, ScriptDependencyTextTest,
    ::testing::Values(
        TextCase{
            "resolution",
            "require('./util');\nrequire('./lib');\nrequire('./empty');\nrequire('./data.json');\n"
            "require('../outside/thing');\nrequire('@scope/pkg/sub');",
            {"1 require ./util util.ts util.ts exists -",
             "2 require ./lib index.js lib/index.js exists -",
             "3 require ./empty empty empty exists -",
             "4 require ./data.json data.json data.json exists -",
             "5 require ../outside/thing thing ../outside/thing missing -",
             "6 require @scope/pkg/sub @scope/pkg/sub - exists -"}},
        TextCase{
            "firstOccurrenceOfKeyWins",
            "import a from './util?x=1';\nimport b from './util#top';\nconst c = require('./util');",
            {R"(3 require ./util util.ts util.ts exists [{"imported":"default","local":"c"}])",
             R"(1 import ./util util.ts util.ts exists [{"imported":"default","local":"a"},{"imported":"default","local":"b"}])"}},
        TextCase{
            "secondImportOfAModuleAddsItsNames",
            "import { a } from './x';\nimport { b, a } from './x';\nimport './x';",
            {R"(1 import ./x x x missing [{"imported":"a","local":"a"},{"imported":"b","local":"b"}])"}},
        TextCase{"eachDeclaratorBindsItsOwnName",
                 "const a = require('a'), b = require('b');\nlet x, y = require('y');\n"
                 "call(p, q = require('q'));\nconst n2 = require('n2');\nrequire('bare');",
                 {R"(1 require a a - exists [{"imported":"default","local":"a"}])",
                  R"(1 require b b - exists [{"imported":"default","local":"b"}])",
                  R"(2 require y y - exists [{"imported":"default","local":"y"}])",
                  "3 require q q - exists -", "4 require n2 n2 - exists -",
                  "5 require bare bare - exists -"}},
        TextCase{
            "importStaysWithinItsStatement",
            "import './side.css';\n// import helpers\nimport x from 'x';\n"
            "const lazy = import('./util');\nimport {\n  one,\n  two as deux\n} from \"multi\";",
            {R"(3 import x x - exists [{"imported":"default","local":"x"}])",
             R"(5 import multi multi - exists [{"imported":"one","local":"one"},{"imported":"two","local":"deux"}])"}},
        TextCase{
            "lineOfTheReceivingDeclaration",
            "x = 1;\nconst {\n  p,\n  q\n} =\n  require('p');\nfoo(require('r'));",
            {R"(2 require p p - exists [{"imported":"p","local":"p"},{"imported":"q","local":"q"}])",
             "7 require r r - exists -"}},
        TextCase{"commentedStatementsStillCount",
                 "// const z = require('z');",
                 {R"(1 require z z - exists [{"imported":"default","local":"z"}])"}}),
    NamedBy<&TextCase::name>());

TEST(ScriptDependenciesTest, TreeKeepsTheNamesOfEveryImportOfAModule)
{
    const QVariantMap result = SymbolParser().parseScriptLikeTreeSitter(
        QStringLiteral("/nowhere/main.js"),
        QStringLiteral("import { a } from './x';\nimport { b } from './x';\n"), "script");
    EXPECT_EQ(
        joined(describe(result.value(QStringLiteral("dependencies")).toList(),
                        QStringLiteral("/nowhere"))),
        R"(1 import ./x x x missing [{"imported":"a","local":"a"},{"imported":"b","local":"b"}])");
}

// Every const, let or var of a long run of words could begin a declaration
// that receives a later require; finding it must not retry the run each time.
TEST(ScriptDependenciesTest, LongRunOfDeclarationWordsIsScannedOnce)
{
    // Without semicolons the 30000 lines form one run. A search that restarted at each const and
    // read on to the end would pass over about 30000 * 30000 / 2, or 450 million, lines.
    QString text;
    for (int i = 0; i < 30000; ++i)
        text += QStringLiteral("const a\n");
    text += QStringLiteral(";\nconst b = require('b');\n");
    QElapsedTimer timer;
    timer.start();
    const QVariantList dependencies =
        SymbolParser::extractDependencyLinks(QStringLiteral("/tmp/long.js"), text);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    // The result is checked as well, so a scan that gave up early could not pass for a fast one.
    EXPECT_EQ(joined(describe(dependencies, QStringLiteral("/tmp"))),
              R"(30002 require b b - exists [{"imported":"default","local":"b"}])");
}

struct BindingCase {
    const char* name;
    // Chooses the parser: true for the import one, false for the require one.
    bool isImport;
    const char* statement;
    // The bindings as compact JSON, order included; [] when the statement binds nothing.
    const char* expected;
};

void PrintTo(const BindingCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.statement;
}

class BindingParserTest : public ::testing::TestWithParam<BindingCase> {};

TEST_P(BindingParserTest, Bindings)
{
    const BindingCase& c = GetParam();
    const QString statement = QString::fromUtf8(c.statement);
    // Both parsers get the bare statement and no path, so resolving the module plays no part here.
    const QVariantList bindings = c.isImport ? parseScriptImportBindingsFromStatement(statement)
                                             : parseRequireBindingsFromStatement(statement);
    EXPECT_EQ(json(bindings).toStdString(), c.expected);
}

// The default binding comes after the named ones although the statement writes it first:
// aliasedPlainThenDefault gives a as b, then c, then Main. Extra spaces around names, commas and
// colons are dropped. A namespace import records * as the imported name. An export with a from
// clause is no import and gives an empty list, as does a statement that binds no name.
INSTANTIATE_TEST_SUITE_P(
    BindingStatements, BindingParserTest,
    ::testing::Values(
        BindingCase{
            "defaultAndNamed", true, "import React, { useState as useS } from 'react'",
            R"([{"imported":"useState","local":"useS"},{"imported":"default","local":"React"}])"},
        BindingCase{
            "aliasedPlainThenDefault", true, "import Main, {  a  as  b , c } from './m'",
            R"([{"imported":"a","local":"b"},{"imported":"c","local":"c"},{"imported":"default","local":"Main"}])"},
        BindingCase{"namespace", true, "import * as  ns from 'ns'",
                    R"([{"imported":"*","local":"ns"}])"},
        BindingCase{"sideEffect", true, "import './x.css'", "[]"},
        BindingCase{"notAnImport", true, "export { a } from './a'", "[]"},
        BindingCase{"destructuring", false, "const { a, b : c } = require('m')",
                    R"([{"imported":"a","local":"a"},{"imported":"b","local":"c"}])"},
        BindingCase{"single", false, "var m = require('m')",
                    R"([{"imported":"default","local":"m"}])"},
        BindingCase{"unassigned", false, "require('m')", "[]"}),
    NamedBy<&BindingCase::name>());

} // namespace

namespace {

// A file name that is not UTF-8, imported from a file written in the same
// encoding: the import's text reads the odd byte as a replacement character,
// and the file it names is still found.
TEST(ScriptDependenciesTest, ImportOfALatin1NameFindsTheFile)
{
    TempDir dir;
    const QString folder = dir.path();
    // The hex escape ends at the dot, which is no hex digit, so the name holds the single byte E9.
    const QByteArray name = "caf\xe9.js";
    // Written through the byte name itself: no codec stands between.
    const QByteArray bytePath = folder.toUtf8() + "/" + name;
    const int fd = ::open(bytePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Stops the test where the file system refuses such a name, since nothing below could hold
    // without the file.
    ASSERT_GE(fd, 0);
    const QByteArray body = "export default function x() {}\n";
    ASSERT_EQ(::write(fd, body.constData(), size_t(body.size())), body.size());
    ::close(fd);
    // The import carries the same raw byte as the file name, and main.js lies beside that file, so
    // the lookup must get back to the exact byte to find it.
    const QVariantMap result = dumpFileJson(
        dir.write(QStringLiteral("main.js"), "import x from './" + name + "';\nx();\n"));
    const QVariantList dependencies = result.value(QStringLiteral("dependencies")).toList();
    ASSERT_EQ(dependencies.size(), 1);
    const QVariantMap dependency = dependencies.first().toMap();
    // For the byte E9 the path below expects EF80 + E9 - 80, which is U+EFE9. Unlike a replacement
    // character, this still tells which byte the name held.
    EXPECT_TRUE(dependency.value(QStringLiteral("exists")).toBool());
    // The engine writes a byte that is not UTF-8 as one character of U+EF80
    // to U+EFFF.
    EXPECT_EQ(dependency.value(QStringLiteral("path")).toString(), folder + QStringLiteral("/caf")
                                                                       + QChar(0xEF80 + 0xE9 - 0x80)
                                                                       + QStringLiteral(".js"));
}

} // namespace
