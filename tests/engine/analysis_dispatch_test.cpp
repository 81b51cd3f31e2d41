/*
 * Checks the answers for different kinds of file: plain text, Swift, shell, scripts with HTTP
 * calls, WebForms code-behind and broken Python. The dispatch tests write a source to a temporary
 * directory, run the engine through dump and read the JSON map, while the backlink and debug tests
 * call the library directly. Expected line numbers are counted from the sources built in the
 * tests, so editing a source means recounting them.
 */
#include "analysis/SymbolParser.h"
#include "analysis/WebFormsBacklinks.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

namespace {

// The exit code check is non-fatal because gtest's ASSERT macros cannot be used in a function that
// returns a value; after a failed run the caller goes on with whatever json() gives.
QVariantMap dump(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}

TEST(FileDispatch, TextFileIsTheFinishedSkeleton)
{
    TempDir dir;
    const QVariantMap result = dump(dir.write(QStringLiteral("README"), "Read me.\n"));
    EXPECT_EQ(result.value("language").toString(), QStringLiteral("text"));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("low"));
    EXPECT_EQ(result.value("summary").toString(), QString());
    // A missing key reads as an empty list too, so this loop accepts both.
    for (const char* key :
         {"symbols", "dependencies", "routes", "quickLinks", "relatedFiles", "analysisNotices"})
        EXPECT_TRUE(result.value(QLatin1String(key)).toList().isEmpty()) << key;
}

TEST(FileDispatch, SwiftWithoutSymbolsIsReplacedByAFreshResult)
{
    TempDir dir;
    const QVariantMap result =
        dump(dir.write(QStringLiteral("Imports.swift"), "import UIKit\n@testable import Foo\n"));
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("No Swift symbols extracted"));
    EXPECT_EQ(result.value("analysisSourceMode").toString(), QStringLiteral("heuristic"));
    EXPECT_EQ(result.value("analysisConfidence").toString(), QStringLiteral("low"));
    // The source imports two modules, so an empty list shows that they do not reach the answer
    // when no symbol is found.
    EXPECT_TRUE(result.value("dependencies").toList().isEmpty());
}

QList<int> moduleSiteLines(const QVariantMap& result, const QString& name)
{
    QList<int> lines;
    for (const QVariant& site : result.value("moduleCallSites").toList()) {
        if (site.toMap().value("name").toString() == name)
            lines << site.toMap().value("line").toInt();
    }
    return lines;
}

TEST(FileDispatch, ShellScriptGetsTextCallSitesWithStableLinesAndNulCut)
{
    TempDir dir;
    const QByteArray script = "#!/bin/sh\nset -e\n\nmake build\nrsync -a out/ dest/\n";
    const QVariantMap plain = dump(dir.write(QStringLiteral("a.sh"), script));
    EXPECT_EQ(moduleSiteLines(plain, QStringLiteral("make")), QList<int>{4});
    EXPECT_EQ(moduleSiteLines(plain, QStringLiteral("rsync")), QList<int>{5});

    // CRLF endings must neither shift lines nor leave a trace in the entries: the whole list has
    // to equal that of the LF file, although the file names differ.
    QByteArray crlf = script;
    crlf.replace("\n", "\r\n");
    const QVariantMap windows = dump(dir.write(QStringLiteral("b.sh"), crlf));
    EXPECT_EQ(windows.value("moduleCallSites"), plain.value("moduleCallSites"));

    const QVariantMap cut = dump(
        dir.write(QStringLiteral("c.sh"), "make build\n" + QByteArray(1, '\0') + "rsync a b\n"));
    EXPECT_EQ(moduleSiteLines(cut, QStringLiteral("make")), QList<int>{1});
    EXPECT_TRUE(moduleSiteLines(cut, QStringLiteral("rsync")).isEmpty());
}

TEST(FileDispatch, HttpClientCallsOnlyForAnalysedScriptsAndPages)
{
    TempDir dir;
    const QByteArray call = "function load() {\n  return fetch(\"/api/items\");\n}\n";
    EXPECT_FALSE(
        dump(dir.write(QStringLiteral("app.js"), call)).value("httpCalls").toList().isEmpty());
    // Here the key itself must be absent, which is stricter than an empty list.
    EXPECT_FALSE(dump(dir.write(QStringLiteral("app.py"), call)).contains("httpCalls"));
    QByteArray bundle = call;
    // The function is 50 bytes long, so the loop ends with 400 copies, exactly 20,000 bytes.
    while (bundle.size() < 20000)
        bundle += call;
    const QVariantMap skipped = dump(dir.write(QStringLiteral("app.min.js"), bundle));
    EXPECT_TRUE(skipped.value("summary").toString().startsWith(QStringLiteral("Analysis skipped")));
    EXPECT_FALSE(skipped.contains("httpCalls"));
}

QVariantMap callable(const QString& name, const QString& detail = QString())
{
    return SymbolParser::makeSymbol(QStringLiteral("method"), name, 3, detail, {}, QString());
}

QVariantMap codeBehind(const QVariantList& symbols)
{
    QVariantMap analysis = SymbolParser::makeResultSkeleton("x", "x", "csharp");
    analysis.insert("symbols", symbols);
    return analysis;
}

TEST(WebFormsBacklinks, PageEventsAndHandlesClausesBecomeCalledBy)
{
    TempDir dir;
    QByteArray page;
    for (int i = 1; i < 12; ++i)
        page += "<p>line</p>\n";
    page += "<asp:Button ID=\"Save\" runat=\"server\" OnClick=\"Save_Click\" />\n";
    dir.write(QStringLiteral("Default.aspx"), page);
    const QString pagePath = dir.filePath(QStringLiteral("Default.aspx"));
    // The first member is named by the page's OnClick, the second only by the Handles clause in
    // its own detail text.
    const QVariantMap type = SymbolParser::makeSymbol(
        "class", "Default", 1, "",
        {callable("Save_Click"),
         callable("Other_Click", "Sub Other_Click() Handles Grid.Sorting, Pager.Click")},
        "");

    // Both names lead to Default.aspx, the only file on disk: the code files are never written, so
    // the page has to be found from their paths alone.
    for (const char* codeFile : {"Default.aspx.cs", "Default.aspx.designer.vb"}) {
        SCOPED_TRACE(codeFile);
        const QVariantMap out =
            addWebFormsHandlerBacklinks(codeBehind({type}), dir.filePath(QLatin1String(codeFile)));
        const QVariantList members =
            out.value("symbols").toList().first().toMap().value("members").toList();
        const QVariantList saved = members.at(0).toMap().value("calledBy").toList();
        ASSERT_EQ(saved.size(), 1);
        const QVariantMap relation = saved.first().toMap();
        EXPECT_EQ(relation.value("kind").toString(), QStringLiteral("handler"));
        EXPECT_EQ(relation.value("name").toString(), QStringLiteral("<asp:button onclick>"));
        EXPECT_EQ(relation.value("path").toString(), pagePath);
        EXPECT_EQ(relation.value("line").toInt(), 12);
        EXPECT_EQ(relation.value("detail").toString(),
                  QStringLiteral("WebForms server-control event"));

        // The clause gives one entry per event, in the order written, whichever code file name is
        // used.
        QStringList handled;
        for (const QVariant& entry : members.at(1).toMap().value("calledBy").toList())
            handled << entry.toMap().value("name").toString();
        EXPECT_EQ(handled, (QStringList{"Grid.Sorting", "Pager.Click"}));
    }

    // Both calls must return the map as it was: Form1.cs is not named after a page, and
    // Missing.aspx does not exist. That Default.aspx in the same directory uses Save_Click must
    // make no difference.
    const QVariantMap unrelated = codeBehind({callable("Save_Click")});
    EXPECT_EQ(addWebFormsHandlerBacklinks(unrelated, dir.filePath(QStringLiteral("Form1.cs"))),
              unrelated);
    EXPECT_EQ(
        addWebFormsHandlerBacklinks(unrelated, dir.filePath(QStringLiteral("Missing.aspx.cs"))),
        unrelated);
}

TEST(DebugAst, ListsAtMostFortyErrorsAndTheRepair)
{
    TempDir dir;
    QByteArray broken;
    // Sixty broken lines against a cap of 40 errors; the list still starts with the first line,
    // "x0 = = 1".
    for (int i = 0; i < 60; ++i)
        broken += "x" + QByteArray::number(i) + " = = 1\n";
    const QVariantMap report =
        SymbolParser().debugAst(dir.write(QStringLiteral("broken.py"), broken));
    EXPECT_EQ(report.value("language").toString(), QStringLiteral("python"));
    const QVariantList errors = report.value("errors").toList();
    ASSERT_EQ(errors.size(), 40);
    const QVariantMap first = errors.first().toMap();
    EXPECT_EQ(first.value("kind").toString(), QStringLiteral("ERROR"));
    EXPECT_EQ(first.value("startLine").toInt(), 1);
    EXPECT_EQ(first.value("text").toString(), QStringLiteral("x0 = = 1"));
    EXPECT_TRUE(report.contains("repairBlankedLines"));
    EXPECT_TRUE(report.contains("repairClean"));

    // The parser stands in for the absent ")" with a node of its own. Its depth of 3 counts from
    // the module at 0 through the function definition and the parameters.
    const QVariantList missing =
        SymbolParser()
            .debugAst(dir.write(QStringLiteral("missing.py"), "def g(:\n    pass\n"))
            .value("errors")
            .toList();
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.first().toMap().value("kind").toString(), QStringLiteral("MISSING"));
    EXPECT_EQ(missing.first().toMap().value("type").toString(), QStringLiteral(")"));
    EXPECT_EQ(missing.first().toMap().value("parent").toString(), QStringLiteral("parameters"));
    EXPECT_EQ(missing.first().toMap().value("depth").toInt(), 3);

    const QVariantMap clean =
        SymbolParser().debugAst(dir.write(QStringLiteral("ok.py"), "def f():\n    return 1\n"));
    EXPECT_TRUE(clean.value("errors").toList().isEmpty());
    EXPECT_TRUE(clean.value("repairBlankedLines").toList().isEmpty());
    EXPECT_TRUE(clean.value("repairClean").toBool());

    const QVariantMap noGrammar =
        SymbolParser().debugAst(dir.write(QStringLiteral("a.rb"), "def f; end\n"));
    // QVariantMap keeps its keys sorted, so their order is fixed; comparing all of them also rules
    // out an errors list.
    EXPECT_EQ(noGrammar.keys(), (QStringList{"error", "language"}));
    EXPECT_EQ(noGrammar.value("error").toString(),
              QStringLiteral("unreadable file or no Tree-sitter grammar"));
}

} // namespace
