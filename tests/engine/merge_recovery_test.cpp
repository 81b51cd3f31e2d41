/*
 * Checks how a syntax-tree analysis is filled up with the findings of a heuristic one without
 * reporting the same code twice. Symbols own the lines from their start to the end of their
 * snippet; these spans are normalized into sorted, separate ranges, which the filters use to drop
 * heuristic findings. mergeRecoveredAnalysis adds what the base lacks, and
 * supplementUncoveredRanges gives the combined, marked result. The tests take these steps one by
 * one and then together, on small records built by the helpers.
 */
#include "analysis/AnalysisRecords.h"
#include "analysis/RecoveryMerge.h"
#include "analysis/RecoveryRanges.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

const QString kNotice =
    QStringLiteral("Heuristic recovery supplemented AST-uncovered ranges only.");

QVariantMap symbol(const QString& kind, const QString& name, int line,
                   const QString& snippet = QString())
{
    return QVariantMap{{"kind", kind}, {"name", name}, {"line", line}, {"snippet", snippet}};
}

QVariantMap lineEntry(int line, const QString& key = "target", const QString& value = "x")
{
    QVariantMap entry{{key, value}};
    if (line >= 0)
        entry.insert("line", line);
    return entry;
}

QString spanOf(int lines)
{
    return QString("line\n").repeated(lines - 1) + QString("line");
}

QStringList rangesText(const QVariantList& ranges)
{
    QStringList text;
    for (const QVariant& item : ranges) {
        const QVariantMap range = item.toMap();
        text << QString("%1-%2")
                    .arg(range.value("startLine").toInt())
                    .arg(range.value("endLine").toInt());
    }
    return text;
}

QStringList linesOf(const QVariantList& entries)
{
    QStringList lines;
    for (const QVariant& item : entries)
        lines << item.toMap().value("line").toString();
    return lines;
}

TEST(RecoveryMerge, DependenciesAreKeyedByTargetAndLine)
{
    const QVariantMap base{
        {"dependencies", QVariantList{lineEntry(3), lineEntry(3), lineEntry(-1, "target", "y")}}};
    const QVariantMap heuristic{
        {"dependencies",
         QVariantList{lineEntry(3), lineEntry(4), lineEntry(4), lineEntry(0, "target", "y")}}};
    const QVariantMap merged = mergeRecoveredAnalysis(base, heuristic, kNotice);
    // Base duplicates stay; a repeated target and line is dropped; no line and
    // line 0 are different keys.
    EXPECT_EQ(linesOf(merged.value("dependencies").toList()),
              QStringList({"3", "3", "", "4", "0"}));
}

TEST(RecoveryMerge, FlatEntriesSummariesFlagAndNotice)
{
    const QVariantMap route{{"path", "/a"}, {"label", "GET /a"}, {"method", "GET"}, {"line", 5}};
    QVariantMap movedRoute = route;
    movedRoute.insert("line", 6);
    const QVariantMap related{
        {"type", "test"}, {"path", "/t.js"}, {"label", "Test"}, {"exists", true}};
    QVariantMap base{{"routes", QVariantList{route}},
                     {"relatedFiles", QVariantList{related}},
                     {"packageSummary", QVariantMap{{"name", "base"}}},
                     {"summary", "   "},
                     {"analysisNotices", QVariantList{}}};
    // Only exists differs from the base entry. The merged list still has one item, so exists is
    // not part of the key.
    QVariantMap otherRelated = related;
    otherRelated.insert("exists", false);
    const QVariantMap heuristic{
        {"routes", QVariantList{route, movedRoute}},
        {"relatedFiles", QVariantList{otherRelated}},
        {"quickLinks",
         QVariantList{QVariantMap{{"type", "script"}, {"target", "a.js"}, {"line", 2}}}},
        {"packageSummary", QVariantMap{{"name", "h"}, {"version", "1"}}},
        {"cssSummary", QVariantMap{{"used", QVariantList{"a"}}}},
        {"summary", " 2 symbols"},
        {"moduleCallSites", QVariantList{QVariantMap{{"name", "f"}}}},
        {"httpCalls", QVariantList{QVariantMap{{"url", "/a"}}}},
        {"analysisNotices",
         QVariantList{QVariantMap{{"severity", "warning"}, {"message", "own"}}}}};

    const QVariantMap merged = mergeRecoveredAnalysis(base, heuristic, kNotice);
    EXPECT_EQ(linesOf(merged.value("routes").toList()), QStringList({"5", "6"}));
    EXPECT_EQ(merged.value("relatedFiles").toList().size(), 1);
    EXPECT_EQ(merged.value("quickLinks").toList().size(), 1);
    // The base's package summary wins over the heuristic one, while cssSummary is taken over
    // because the base has none. A summary of blanks counts as absent, and its replacement keeps
    // its leading space.
    EXPECT_EQ(merged.value("packageSummary").toMap().value("name").toString(), "base");
    EXPECT_EQ(merged.value("cssSummary").toMap().size(), 1);
    EXPECT_EQ(merged.value("summary").toString(), " 2 symbols");
    EXPECT_TRUE(merged.contains("analysisHasAstErrors"));
    EXPECT_FALSE(merged.value("analysisHasAstErrors").toBool());
    // Call sites, HTTP calls and the heuristic result's own notice aren't carried over; the sole
    // notice is the one passed in.
    EXPECT_FALSE(merged.contains("moduleCallSites"));
    EXPECT_FALSE(merged.contains("httpCalls"));
    EXPECT_EQ(merged.value("analysisNotices").toList(),
              QVariantList({QVariantMap{{"severity", "warning"}, {"message", kNotice}}}));
    EXPECT_TRUE(merged.value("analysisPartial").toBool());

    // The notice is not repeated.
    const QVariantMap again =
        mergeRecoveredAnalysis(merged, QVariantMap{{"analysisHasAstErrors", true}}, kNotice);
    EXPECT_EQ(again.value("analysisNotices").toList().size(), 1);
    EXPECT_TRUE(again.value("analysisHasAstErrors").toBool());
}

TEST(RecoveryMerge, FlatEntryKeyPrefersNameOverMethod)
{
    EXPECT_EQ(flatEntryMergeKey(QVariantMap{{"name", "n"}, {"method", "GET"}, {"path", "/p"}}),
              "||/p||n|0");
    EXPECT_EQ(flatEntryMergeKey(QVariantMap{{"method", "GET"}, {"line", 4}}), "||||GET|4");
}

TEST(RecoveryRanges, RangesAreSortedAndMerged)
{
    EXPECT_EQ(rangesText(normalizeLineRanges({makeLineRange(6, 8), makeLineRange(3, 5)})),
              QStringList({"3-8"}));
    EXPECT_EQ(rangesText(normalizeLineRanges({makeLineRange(7, 9), makeLineRange(3, 5)})),
              QStringList({"3-5", "7-9"}));
    EXPECT_EQ(rangesText(normalizeLineRanges({makeLineRange(3, 9), makeLineRange(4, 5)})),
              QStringList({"3-9"}));
    EXPECT_TRUE(normalizeLineRanges({}).isEmpty());

    QVariantMap owner = symbol("class", "A", 10, spanOf(6));
    owner.insert("members", QVariantList{symbol("method", "m", 12, spanOf(2))});
    EXPECT_EQ(rangesText(normalizeLineRanges(
                  collectSymbolOwnedRanges({owner, symbol("function", "f", 0)}))),
              QStringList({"10-15"}));
}

struct EndLineCase {
    const char* label;
    int line;
    const char* snippet;
    int expected;
};

void PrintTo(const EndLineCase& c, std::ostream* os)
{
    *os << c.label << " (line " << c.line << ")";
}

class SymbolEndLine : public ::testing::TestWithParam<EndLineCase> {};

// The end is the start line plus the line feeds in the snippet, so 5 and three feeds give 8. A
// start of 0 or less is returned unchanged, even when the snippet has line feeds.
TEST_P(SymbolEndLine, AddsTheSnippetsLineFeeds)
{
    EXPECT_EQ(symbolEndLine(symbol("function", "f", GetParam().line, GetParam().snippet)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SnippetsAndLines, SymbolEndLine,
                         ::testing::Values(EndLineCase{"three line feeds", 5, "a\nb\nc\nd", 8},
                                           EndLineCase{"empty snippet", 5, "", 5},
                                           EndLineCase{"no line", 0, "a\nb", 0},
                                           EndLineCase{"negative line", -2, "a\nb", -2}),
                         NamedBy<&EndLineCase::label>());

TEST(RecoveryRanges, SpanIntersection)
{
    const QVariantList ranges{makeLineRange(3, 5)};
    EXPECT_FALSE(lineSpanIntersectsRanges(6, 6, ranges));
    EXPECT_TRUE(lineSpanIntersectsRanges(5, 9, ranges));
    // By its numbers the span 0 to 4 would overlap 3 to 5, but a start of 0 means no known line,
    // so it doesn't count as an intersection.
    EXPECT_FALSE(lineSpanIntersectsRanges(0, 4, ranges));
}

TEST(RecoveryRanges, HeuristicSymbolsInsideOwnedLinesSurviveOnlyAsCarriers)
{
    const QVariantList ranges{makeLineRange(10, 15)};

    QVariantMap outside = symbol("function", "later", 20, spanOf(3));
    outside.insert("calls", QVariantList{symbol("function", "x", 12)});

    QVariantMap carrier = symbol("class", "C", 9, spanOf(6));
    carrier.insert("members", QVariantList{symbol("method", "a", 11), symbol("method", "b", 30)});
    carrier.insert("calls", QVariantList{symbol("function", "p", 0), symbol("function", "q", 12),
                                         symbol("function", "r", 20)});

    const QVariantList filtered = filterRecoverySymbols(
        {outside, carrier, symbol("function", "covered", 12), symbol("function", "loose", 0)},
        ranges);
    ASSERT_EQ(filtered.size(), 3);
    EXPECT_EQ(filtered.at(0).toMap().value("calls").toList().size(), 1);
    const QVariantMap kept = filtered.at(1).toMap();
    EXPECT_EQ(linesOf(kept.value("members").toList()), QStringList({"30"}));
    EXPECT_EQ(linesOf(kept.value("calls").toList()), QStringList({"0", "20"}));
    EXPECT_EQ(filtered.at(2).toMap().value("name").toString(), "loose");

    EXPECT_EQ(linesOf(filterRecoveryFlatEntries(
                  {lineEntry(0), lineEntry(-1), lineEntry(12), lineEntry(16)}, ranges)),
              QStringList({"16"}));
    EXPECT_EQ(
        linesOf(filterRecoveryRelations({lineEntry(0), lineEntry(12), lineEntry(16)}, ranges)),
        QStringList({"0", "16"}));
}

TEST(RecoveryRanges, NoOwnedLinesLeavesTheHeuristicResultWhole)
{
    const QVariantMap heuristic{{"symbols", QVariantList{symbol("function", "f", 3)}},
                                {"quickLinks", QVariantList{lineEntry(2)}},
                                {"relatedFiles", QVariantList{lineEntry(0)}}};
    const QVariantMap ast{{"symbols", QVariantList{symbol("function", "g", 0)}}};
    EXPECT_EQ(limitRecoveryAnalysisToRanges(heuristic, ast), heuristic);
}

TEST(RecoveryRanges, SupplementOfADamagedResultIsRecoveredWithMediumConfidence)
{
    QVariantMap ast{{"path", "/p/a.js"},
                    {"fileName", "a.js"},
                    {"language", "script"},
                    {"symbols", QVariantList{symbol("class", "Tree", 1, spanOf(5))}},
                    {"quickLinks", QVariantList{}},
                    {"dependencies", QVariantList{}},
                    {"routes", QVariantList{}},
                    {"relatedFiles", QVariantList{}},
                    {"summary", "1 top-level symbol"},
                    {"analysisNotices", QVariantList{}},
                    {"analysisPartial", false},
                    {"analysisHasAstErrors", true}};
    const QVariantMap heuristic{
        {"language", "script"},
        {"symbols", QVariantList{symbol("class", "Tree", 1), symbol("variable", "loose", 9)}},
        {"dependencies",
         QVariantList{lineEntry(2, "target", "./inside"), lineEntry(8, "target", "./after")}},
        {"quickLinks", QVariantList{lineEntry(8)}}};

    const QVariantMap result = supplementUncoveredRanges(ast, heuristic, kNotice);
    EXPECT_EQ(result.value("analysisSourceMode").toString(), "recovered");
    EXPECT_EQ(result.value("analysisConfidence").toString(), "medium");
    EXPECT_TRUE(result.value("analysisPartial").toBool());
    EXPECT_TRUE(result.value("analysisHasAstErrors").toBool());
    EXPECT_EQ(result.value("analysisNotices").toList(),
              QVariantList({QVariantMap{{"severity", "warning"}, {"message", kNotice}}}));

    const QVariantList symbols = result.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 2);
    EXPECT_EQ(symbols.at(0).toMap().value("sourceMode").toString(), "ast");
    EXPECT_EQ(symbols.at(0).toMap().value("confidence").toString(), "medium");
    EXPECT_EQ(symbols.at(1).toMap().value("name").toString(), "loose");
    EXPECT_EQ(symbols.at(1).toMap().value("sourceMode").toString(), "heuristic");
    const QVariantList dependencies = result.value("dependencies").toList();
    ASSERT_EQ(dependencies.size(), 1);
    EXPECT_EQ(dependencies.first().toMap().value("target").toString(), "./after");
    EXPECT_TRUE(result.value("quickLinks").toList().isEmpty());
}

} // namespace
