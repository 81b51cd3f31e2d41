/*
 * Feeds stylesheets to the CSS syntax-tree parser and checks the classes and custom properties it
 * lists, with their lines and snippets. Most tests call SymbolParser in process on a fixture or on
 * text built in place; one runs the engine's command line to check the file summary. symbolLines
 * turns the flat symbol list into one string, which the tests compare whole or search for single
 * entries. Damaged input is covered as well, both for what survives it and for the time it takes.
 */
#include "analysis/SymbolParser.h"

#include "support/HangGuard.h"
#include "support/EngineRunner.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// "kind:name@line" for every symbol, in order, one string for readable failures.
std::string symbolLines(const QVariantMap& result)
{
    QStringList out;
    for (const QVariant& entry : result.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = entry.toMap();
        out << QStringLiteral("%1:%2@%3")
                   .arg(symbol.value(QStringLiteral("kind")).toString(),
                        symbol.value(QStringLiteral("name")).toString())
                   .arg(symbol.value(QStringLiteral("line")).toInt());
    }
    return out.join(QLatin1Char(' ')).toStdString();
}

// Converting to std::string lets a failed EXPECT_EQ print readable text. A missing key gives an
// invalid QVariant and so an empty string, which then differs from the expected value.
std::string str(const QVariant& value)
{
    return value.toString().toStdString();
}

TEST(CssExtractor, ListsClassesAndCustomPropertiesWithLines)
{
    SymbolParser parser;
    const QVariantMap result = parser.parseCssTreeSitter(
        fixturePath(QStringLiteral("css/theme.css")), readFixture(QStringLiteral("css/theme.css")));
    EXPECT_EQ(symbolLines(result),
              "custom-property:--main@2 custom-property:--accent@3 class:card@6 class:primary@8 "
              "class:button@8 class:card@11 custom-property:--main@11");
    EXPECT_FALSE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
    EXPECT_EQ(str(result.value(QStringLiteral("language"))), "css");
    // Taken by index because card occurs twice; the index relies on the order compared above.
    const QVariantMap card = result.value(QStringLiteral("symbols")).toList().at(2).toMap();
    EXPECT_EQ(str(card.value(QStringLiteral("snippet"))),
              ".card, .card:hover { color: var(--main); }");
    const QVariantMap accent = result.value(QStringLiteral("symbols")).toList().at(1).toMap();
    EXPECT_EQ(str(accent.value(QStringLiteral("snippet"))), "--accent: orange;");
}

TEST(CssExtractor, DumpFileSummarisesASheet)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), fixturePath(QStringLiteral("css/theme.css"))});
    EXPECT_EQ(run.exitCode, 0);
    const QVariantMap result = run.json();
    // The count is of entries, not of distinct names: four classes and three custom properties
    // make 7, with card and --main counted twice.
    EXPECT_EQ(str(result.value(QStringLiteral("summary"))),
              "7 selectors and variables, 0 HTML consumers");
    EXPECT_EQ(str(result.value(QStringLiteral("analysisSourceMode"))), "ast");
}

TEST(CssExtractor, LongRuleSnippetIsCutToTenLines)
{
    // The rule spans 12 lines: the opening line, ten margins from 0px to 9px, and the closing
    // brace. Keeping ten lines leaves the opening line and margins 0 to 8, so 8px is the last one
    // shown.
    QString text = QStringLiteral(".long {\n");
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("  margin: %1px;\n").arg(i);
    text += QStringLiteral("}\n");
    SymbolParser parser;
    const QVariantMap result = parser.parseCssTreeSitter(QStringLiteral("/tmp/long.css"), text);
    // value(0) yields an empty QVariant when the list is empty, so a lost symbol fails the
    // expectations below instead of stopping the program as at(0) could.
    const QVariantMap symbol = result.value(QStringLiteral("symbols")).toList().value(0).toMap();
    const QString snippet = symbol.value(QStringLiteral("snippet")).toString();
    EXPECT_TRUE(snippet.endsWith(QStringLiteral("margin: 8px;\n...")));
    // Ten kept lines have nine breaks between them, and the break before the dots is the tenth.
    EXPECT_EQ(snippet.count(QLatin1Char('\n')), 10);
}

TEST(CssExtractor, DamagedSheetStillGivesWhatTheTreeHolds)
{
    SymbolParser parser;
    const QVariantMap result =
        parser.parseCssTreeSitter(QStringLiteral("/tmp/broken.css"),
                                  QStringLiteral(".ok { color: red; }\n.bad { color: ; {{\n"));
    EXPECT_TRUE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
    // Only the intact rule is required; what the parser recovers from the broken one is left open
    // on purpose of this loose search.
    EXPECT_NE(symbolLines(result).find("class:ok@1"), std::string::npos);
}

TEST(CssExtractor, InlineBlockOfAPageGetsNoUsageSummary)
{
    SymbolParser parser;
    const QVariantMap result = parser.parseCssTreeSitter(QStringLiteral("/tmp/page.html"),
                                                         QStringLiteral(".a { --x: 1; }"));
    EXPECT_EQ(symbolLines(result), "class:a@1 custom-property:--x@1");
    EXPECT_TRUE(result.value(QStringLiteral("summary")).toString().isEmpty());
}

// Rules without braces nest as selectors one level deeper per line; anchors
// must not be found by climbing that chain for every class.
TEST(CssExtractor, DeeplyNestedDamagedSelectorsAreWalkedQuickly)
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral(".c%1 --v: 1;\n").arg(i);
    SymbolParser parser;
    QElapsedTimer timer;
    // Started after the text is built, so the limit applies to parsing alone.
    timer.start();
    const QVariantMap result = parser.parseCssTreeSitter(QStringLiteral("/tmp/deep.html"), text);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    EXPECT_TRUE(result.value(QStringLiteral("analysisHasAstErrors")).toBool());
    const std::string lines = symbolLines(result);
    EXPECT_NE(lines.find("class:c0@1 "), std::string::npos);
    EXPECT_NE(lines.find("class:c999@1000"), std::string::npos);
    // One entry for each input line: the exact total catches classes that are dropped or listed
    // twice along the chain.
    EXPECT_EQ(result.value(QStringLiteral("symbols")).toList().size(), 1000);
}

} // namespace
