/*
 * Checks the analysis of stylesheets, scripts and pages from two sides: by calling the parsing and
 * indexing functions directly, and by running the engine on a file and reading its JSON answer.
 * Small helpers flatten the nested QVariant answers into plain strings, so that one comparison
 * covers content, order and count together. Tests that need special files build them in a TempDir,
 * and the others read the shared fixture site, whose line numbers are part of the expected values.
 */
#include "analysis/SymbolParser.h"
#include "parsers/CssClassIndex.h"
#include "parsers/WebLinkRecords.h"
#include "weblinks/HtmlPage.h"

#include "support/EngineRunner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings strings(const QVariant& list)
{
    // toList() gives an empty list for a missing key, so an absent field compares as an empty
    // result here.
    Strings out;
    for (const QVariant& value : list.toList())
        out.push_back(value.toString().toStdString());
    return out;
}

// "type | label | detail" per quick link.
Strings linksOf(const QVariantMap& result)
{
    // The three texts go through one arg() call, which fills the markers in a single pass; a label
    // that itself holds "%3" would stay untouched.
    Strings out;
    for (const QVariant& value : result.value(QStringLiteral("quickLinks")).toList()) {
        const QVariantMap link = value.toMap();
        out.push_back(QStringLiteral("%1 | %2 | %3")
                          .arg(link.value("type").toString(), link.value("label").toString(),
                               link.value("detail").toString())
                          .toStdString());
    }
    return out;
}

// The first entry with the name wins. Without one the map is empty, and later lookups in it read
// as empty text or 0, so the comparison that follows fails instead of the test crashing.
QVariantMap entryNamed(const QVariant& list, const QString& name)
{
    for (const QVariant& value : list.toList()) {
        if (value.toMap().value(QStringLiteral("name")).toString() == name)
            return value.toMap();
    }
    return {};
}

TEST(WebLinkRecords, WriterAndHelpers)
{
    // Several fields are derived: target is the file name of the path, and the two-line text
    // "a\nb" makes the snippet a block excerpt. An empty detail leaves its key out instead of
    // storing empty text.
    const QVariantMap missing = makeWebLinkItem("dom-id-missing", "#x", "/site/pages/index.html",
                                                "script", 3, "a\nb", QString(), false);
    EXPECT_EQ(missing.value("confidence").toString(), QStringLiteral("medium"));
    EXPECT_EQ(missing.value("sourceMode").toString(), QStringLiteral("ast"));
    EXPECT_EQ(missing.value("snippetKind").toString(), QStringLiteral("block_excerpt"));
    EXPECT_EQ(missing.value("target").toString(), QStringLiteral("index.html"));
    EXPECT_FALSE(missing.contains("detail"));
    EXPECT_EQ(makeWebLinkItem("consumer", "i", "index.html", "html", 1, "x", "d", true)
                  .value("confidence"),
              QStringLiteral("high"));
    EXPECT_EQ(fileLineLabel("/a/b/site.css", 0), QStringLiteral("site.css"));
    EXPECT_EQ(fileLineLabel("/a/b/site.css", 7), QStringLiteral("site.css:7"));
    // The extension is compared without regard to case, and a name without one falls back to
    // "script".
    EXPECT_EQ(detectLanguageForWebLinks("App.MTS"), QStringLiteral("ts"));
    EXPECT_EQ(detectLanguageForWebLinks("widget.jsx"), QStringLiteral("jsx"));
    EXPECT_EQ(detectLanguageForWebLinks("Makefile"), QStringLiteral("script"));
    QSet<QString> seen;
    QStringList targets;
    // Query, fragment and outer spaces are cut before the name is looked up in seen, so the first
    // three texts fold into one "app.js". Nothing is left of " #x", which adds no target.
    for (const char* raw : {"app.js?v=1", "app.js#main", "  app.js  ", " #x"})
        collectLinkedTarget(raw, seen, targets);
    EXPECT_EQ(targets, QStringList{"app.js"});
}

TEST(WebLinkRecords, ScanableScripts)
{
    TempDir dir;
    QByteArray script = "function a() {}\n";
    // Pads the script to exactly 524288 bytes, the largest size still read. The single space added
    // for big.js goes over that limit, and the refusal looks the same as a missing file: empty
    // content.
    script += QByteArray(524288 - script.size(), ' ');
    EXPECT_FALSE(readScanableScript(dir.write("ok.js", script)).isEmpty());
    EXPECT_TRUE(readScanableScript(dir.write("big.js", script + " ")).isEmpty());
    EXPECT_TRUE(readScanableScript(dir.filePath("none.js")).isEmpty());
    // This file is far below the size limit and is still refused: it is called bundle.js and
    // consists of one line of 20008 characters.
    EXPECT_TRUE(
        readScanableScript(dir.write("bundle.js", "var a=1;" + QByteArray(20000, 'x') + "\n"))
            .isEmpty());
}

TEST(CssClassIndex, ClassesRulesAndTheFallbackPattern)
{
    const QString sheet =
        QStringLiteral(".a.b { x: 1 }\ndiv.c { }\n@media (x) {\n  .d { }\n}\n.a { y: 2 }\n"
                       "/* .hidden { } */\n.long {\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n}\n");
    const CssClassIndex index = buildCssClassIndex("/s/site.css", sheet);
    EXPECT_EQ(index.keys(), (QStringList{"a", "b", "c", "d", "long"}));
    EXPECT_EQ(index.value("a").value("line").toInt(), 1);
    EXPECT_EQ(index.value("d").value("line").toInt(), 4);
    EXPECT_TRUE(index.value("long").value("snippet").toString().endsWith(QLatin1String("\n...")));
    EXPECT_EQ(index.value("a").value("path").toString(), QStringLiteral("/s/site.css"));
    // Names come back once each and sorted without regard to case; a plain comparison of
    // characters would put Zeta first.
    EXPECT_EQ(SymbolParser::extractCssClasses(".Zeta {}\n.alpha {}\n.beta.alpha {}"),
              (QStringList{"alpha", "beta", "Zeta"}));
    EXPECT_TRUE(SymbolParser::extractCssClasses(QString()).isEmpty());
    EXPECT_EQ(makeCssClassSummaryEntry("btn", true, "p", 0, QString()).value("snippet").toString(),
              QStringLiteral(".btn { ... }"));
    // The 17000 spaces make one very long line, and this sheet gets the simpler pattern reading.
    // That takes the png in logo.png for a class and gives no usable line, so line reads as 0.
    const CssClassIndex minified = buildCssClassIndex(
        "/s/all.min.css", ".x{background:url(logo.png)}.y{}" + QString(17000, QLatin1Char(' ')));
    EXPECT_EQ(minified.keys(), (QStringList{"png", "x", "y"}));
    EXPECT_EQ(minified.value("x").value("line").toInt(), 0);
}

TEST(CssClassIndex, CachedByStampAndBoundedBySize)
{
    TempDir dir;
    QByteArray big = ".a {}\n";
    big += QByteArray(524288 - big.size(), ' ');
    // A sheet of exactly 524288 bytes is still indexed, and one byte more gives an empty index,
    // which is the same bound as for scripts.
    EXPECT_TRUE(cachedCssClassIndex(dir.write("big.css", big)).contains("a"));
    EXPECT_TRUE(cachedCssClassIndex(dir.write("bigger.css", big + " ")).isEmpty());

    const QString sheet = dir.write("s.css", ".one {}");
    EXPECT_TRUE(cachedCssClassIndex(sheet).contains("one"));
    // The time is taken before the rewrite and put back after it. Both texts are 7 bytes long, so
    // size and time agree with the cached entry and "one" is still the answer. Moving the time by
    // five seconds is then enough to have the sheet read again.
    const QDateTime stamp = QFileInfo(sheet).lastModified();
    dir.write("s.css", ".two {}");
    QFile file(sheet);
    // setFileTime needs an open file. ReadWrite keeps the content, whereas WriteOnly alone would
    // empty the sheet.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    EXPECT_TRUE(cachedCssClassIndex(sheet).contains("one"));
    ASSERT_TRUE(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    EXPECT_TRUE(cachedCssClassIndex(sheet).contains("two"));
}

TEST(CssClassIndex, APagesClassesComeFromItsFirstLinkedSheetThenInlineStyles)
{
    TempDir dir;
    dir.write("first.css", ".x { a: 1 }");
    dir.write("second.css", ".x { b: 2 }\n.y {}");
    // The page lies in the same folder as both sheets because its href values are relative. Both
    // sheets define x, and the one linked first must supply the entry.
    const QString page = dir.write(
        "index.html",
        "<link rel=\"stylesheet\" href=\"first.css\">\n<link rel=\"stylesheet\" href=\"second.css\">\n"
        "<style>\n.z { }\n</style>");
    const CssClassIndex index = cssClassesForPage(WebLinks::loadHtmlPage(page));
    EXPECT_EQ(index.keys(), (QStringList{"x", "y", "z"}));
    EXPECT_TRUE(index.value("x").value("path").toString().endsWith(QLatin1String("first.css")));
    EXPECT_EQ(index.value("z").value("path").toString(), page);
    EXPECT_EQ(index.value("z").value("line").toInt(), 4);
}

TEST(HeuristicCss, ClassesThenCustomPropertiesUnfiltered)
{
    TempDir dir;
    // The file on disk stays empty. The symbols below can only come from the text passed to
    // parseCss.
    const QString path = dir.write("h.css", "");
    const QVariantMap result = SymbolParser().parseCss(
        path, ".btn.primary:hover { x: 1.5rem }\n/* .note */ a { background: url(logo.png) }\n"
              ":root { --gap: 1px; width: var(--gap) }\n.card--wide:hover {}\n");
    Strings symbols;
    for (const QVariant& value : result.value("symbols").toList()) {
        const QVariantMap s = value.toMap();
        symbols.push_back(QStringLiteral("%1 %2@%3")
                              .arg(s.value("kind").toString(), s.value("name").toString())
                              .arg(s.value("line").toInt())
                              .toStdString());
    }
    EXPECT_EQ(symbols, (Strings{"class btn@1", "class primary@1", "class note@2", "class png@2",
                                "class card--wide@4", "custom-property --gap@3",
                                "custom-property --wide@4"}));
    // The snippet starts at the class itself instead of the beginning of the line, and " { ... }"
    // is appended even though the text already holds the braces of the rule.
    EXPECT_EQ(result.value("symbols").toList().at(1).toMap().value("snippet").toString(),
              QStringLiteral(".primary:hover { x: 1.5rem } { ... }"));
    EXPECT_EQ(result.value("summary").toString(),
              QStringLiteral("7 selectors and variables, 0 HTML consumers"));
}

TEST(HeuristicCss, ImportsAndStringsNameNoClasses)
{
    TempDir dir;
    const QString path = dir.write("i.css", "");
    // Each line holds a trap: the css ending of an imported file, quoted or in url(), must not
    // become a class, the apostrophe in "don't" must not open a string that swallows .btn, and the
    // .x inside a content string must be ignored.
    const QVariantMap result =
        SymbolParser().parseCss(path, "@import \"base.css\";\n@import url(print.css) print;\n"
                                      "/* don't */ .btn { content: \".x\" }\n");
    Strings symbols;
    for (const QVariant& value : result.value("symbols").toList())
        symbols.push_back(value.toMap().value("name").toString().toStdString());
    EXPECT_EQ(symbols, Strings{"btn"});
    // Only the presence of the keys is checked here, since contains() says nothing about their
    // values.
    for (const char* key : {"analysisHasAstErrors", "analysisPartial", "analysisNotices"})
        EXPECT_TRUE(result.contains(QLatin1String(key))) << key;
}

TEST(HeuristicCss, SheetOfImportsOnlyGivesACompleteResultWithoutClasses)
{
    // The tree finds nothing in such a sheet, so the pattern reading answers.
    TempDir dir;
    const QString path = dir.write("all.css", "@import \"base.css\";\n@import 'theme.css';\n");
    // Uses runEngine directly so that a bad exit code stops the test and shows what the engine
    // wrote to its error output.
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QVariantMap result = run.json();
    EXPECT_TRUE(result.value("symbols").toList().isEmpty()) << run.out.constData();
    EXPECT_EQ(result.value("analysisHasAstErrors"), QVariant(false));
    EXPECT_EQ(result.value("analysisPartial"), QVariant(false));
    // The type is compared because toList() would give an empty list for a missing key as well.
    EXPECT_EQ(result.value("analysisNotices").type(), QVariant::List);
}

TEST(HtmlConsumers, TextScanOfThePagesBesideAnAsset)
{
    TempDir dir;
    const QString script = dir.write("app.js", "function a() {}");
    dir.write("INDEX.HTML", "<html>\n<script src=\"app.js?v=2\"></script>");
    dir.write("commented.html", "<!-- <script src=\"app.js\"></script> -->\n<p>x</p>");
    dir.write("other.html", "<p>\napp.js\n</p><script src=\"lib/app.js\"></script>");
    dir.write("remote.html", "<script src=\"//cdn.example/app.js\"></script>");
    dir.write("big.html", "<script src=\"app.js\"></script>" + QByteArray(524288, ' '));
    dir.write("sub/page.html", "<script src=\"../app.js\"></script>");
    const QVariantList consumers = SymbolParser().findHtmlConsumersForAsset(script, "script");
    Strings pages;
    for (const QVariant& value : consumers)
        pages.push_back(QStringLiteral("%1@%2")
                            .arg(value.toMap().value("label").toString())
                            .arg(value.toMap().value("line").toInt())
                            .toStdString());
    EXPECT_EQ(pages, (Strings{"INDEX.HTML@2", "other.html@2"}));
    // These raw entries carry no confidence, unlike the records from makeWebLinkItem, and their
    // sourcePath names the asset, not the page.
    EXPECT_FALSE(consumers.first().toMap().contains("confidence"));
    EXPECT_EQ(consumers.first().toMap().value("sourcePath").toString(), script);
}

TEST(StylesheetUsage, PagesClassesScriptsAndDependencies)
{
    // The expected lines are positions in the fixture site, so a line inserted into its page,
    // sheet or script means adjusting the numbers here.
    const QVariantMap result = dumpFileJson(fixturePath("weblinks/site/css/site.css"));
    EXPECT_EQ(linksOf(result), (Strings{"consumer | index.html | referenced by HTML file",
                                        "script-class | .active \u2190 app.js:5 | classList.add"}));
    const QVariantMap summary = result.value("cssSummary").toMap();
    EXPECT_EQ(strings(summary.value("usedClasses")), (Strings{"btn", "hero"}));
    const QVariantMap btn = entryNamed(summary.value("matchedClasses"), "btn");
    EXPECT_EQ(btn.value("language").toString(), QStringLiteral("css"));
    EXPECT_EQ(btn.value("line").toInt(), 2);
    const QVariantMap hero = entryNamed(summary.value("missingClasses"), "hero");
    EXPECT_EQ(hero.value("snippet").toString(), QStringLiteral("Used in index.html"));
    EXPECT_EQ(hero.value("language").toString(), QStringLiteral("html"));
    EXPECT_EQ(hero.value("line").toInt(), 8);
    EXPECT_EQ(entryNamed(summary.value("scriptAppliedClasses"), "active").value("via").toString(),
              QStringLiteral("classList.add"));
    // The class active is absent here although no page uses it, because a script applies it.
    EXPECT_EQ(strings(summary.value("unusedClasses")),
              (Strings{"cdn", "inline", "logo", "unused"}));

    Strings dependencies;
    for (const QVariant& value : result.value("dependencies").toList()) {
        const QVariantMap d = value.toMap();
        dependencies.push_back(QStringLiteral("%1 %2 %3 %4")
                                   .arg(d.value("type").toString(), d.value("target").toString(),
                                        QFileInfo(d.value("path").toString()).fileName(),
                                        d.value("exists").toBool() ? "exists" : "missing")
                                   .toStdString());
    }
    // The query and fragment stay in the target but are dropped from the path, so logo.png is
    // found on disk. A remote address has an empty path, which leaves the two spaces in its row,
    // and it counts as existing.
    EXPECT_EQ(dependencies, (Strings{"import base.css base.css missing",
                                     "asset ../img/logo.png?v=1#x logo.png exists",
                                     "asset https://cdn.example.com/a.png  exists"}));
}

TEST(ScriptWebLinks, IdsClassesElementsAndHandlers)
{
    const QVariantMap result = dumpFileJson(fixturePath("weblinks/site/js/app.js"));
    // The place after an arrow is where the id or class was found, while the detail gives the line
    // of the call in the script. An id the page lacks is still listed, as a link of its own type.
    EXPECT_EQ(
        linksOf(result),
        (Strings{
            "consumer | index.html | referenced by HTML file",
            "dom-id | #save \u2192 index.html:9 | getElementById at line 4",
            "css-class | .active \u2192 site.css:3 | classList.add at line 5",
            "dom-id-missing | #nope \u2014 no such element in index.html | getElementById at line 6",
            "custom-element | <my-card> (MyCard) used in index.html:11 | custom element"}));
    // The positions rely on the order just compared: 0 is the consumer and 3 the missing id.
    const QVariantList links = result.value("quickLinks").toList();
    EXPECT_EQ(links.at(0).toMap().value("line").toInt(), 5);
    EXPECT_EQ(links.at(3).toMap().value("confidence").toString(), QStringLiteral("medium"));
    EXPECT_FALSE(links.at(3).toMap().value("exists").toBool());
    const QVariantMap save = entryNamed(result.value("symbols"), "save");
    const QVariantList callers = save.value("calledBy").toList();
    // Has to stop the test on a wrong size, because first() on an empty list is not allowed.
    ASSERT_EQ(callers.size(), 1);
    EXPECT_EQ(callers.first().toMap().value("name").toString(), QStringLiteral("<button onclick>"));
    EXPECT_EQ(callers.first().toMap().value("detail").toString(), QStringLiteral("save()"));
}

TEST(ScriptWebLinks, NoPageNoLinksAndCapsOnReferencesAndAssets)
{
    TempDir dir;
    // Without a page beside it, the script gives no links even though it looks up an id.
    EXPECT_TRUE(dumpFileJson(dir.write("lonely.js", "document.getElementById('a');"))
                    .value("quickLinks")
                    .toList()
                    .isEmpty());
    // Links and the class summary need a page, but dependencies come from the sheet alone, so the
    // import is still listed.
    const QVariantMap lonelySheet =
        dumpFileJson(dir.write("lonely.css", "@import 'x.css';\n.a {}"));
    EXPECT_TRUE(lonelySheet.value("quickLinks").toList().isEmpty());
    EXPECT_TRUE(lonelySheet.value("cssSummary").toMap().isEmpty());
    EXPECT_EQ(lonelySheet.value("dependencies").toList().size(), 1);

    QByteArray page =
        "<script src=\"many.js\"></script>\n<link rel=\"stylesheet\" href=\"many.css\">\n";
    QByteArray script;
    QByteArray sheet;
    // Every one of the 100 ids exists in the page and is looked up once, so only a cap can bring
    // the number of links below 100.
    for (int i = 0; i < 100; ++i) {
        page += "<p id=\"e" + QByteArray::number(i) + "\"></p>\n";
        script += "document.getElementById('e" + QByteArray::number(i) + "');\n";
    }
    for (int i = 0; i < 70; ++i)
        sheet += ".c" + QByteArray::number(i) + " { background: url(i" + QByteArray::number(i)
                 + ".png) }\n";
    // The page has to be on disk before the engine runs on the script or the sheet, since each run
    // looks for pages at that moment.
    dir.write("page.html", page);
    int domLinks = 0;
    // rfind with position 0 tests for a prefix, and the bar in it keeps "dom-id-missing" links out
    // of the count.
    for (const std::string& link : linksOf(dumpFileJson(dir.write("many.js", script))))
        domLinks += link.rfind("dom-id |", 0) == 0;
    EXPECT_EQ(domLinks, 80);
    // The sheet names 70 different images, of which 60 are kept.
    EXPECT_EQ(dumpFileJson(dir.write("many.css", sheet)).value("dependencies").toList().size(), 60);
}

} // namespace
