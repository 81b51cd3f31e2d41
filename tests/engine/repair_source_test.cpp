/*
 * Runs whole repairs on damaged source and checks what comes back: text of the same length, the
 * changed lines counted from one, and whether the result parses clean. A repair scores the text
 * with one parse, stops there if it is clean or has too many errors, and otherwise spends a
 * limited number of trial parses on writing closers or blanking rows. Further tests compare the
 * tree left behind by a repair with a fresh parse, and a paced repair with an unbounded one.
 */
#include "analysis/LanguageGrammars.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "syntax/AstFrame.h"
#include "syntax/ParseScoring.h"
#include "syntax/SourceRepair.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

namespace {

const TSLanguage* grammar(const char* language)
{
    return languageForName(QString::fromLatin1(language));
}

// Returns empty bytes when the fixture cannot be opened, so tests using it assert that there is
// text, or that lines were changed, before they compare anything.
QByteArray readFixture(const char* name)
{
    QFile file(fixturePath(QStringLiteral("repair/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Positions where two texts of the same length differ.
QList<int> differingBytes(const QByteArray& a, const QByteArray& b)
{
    QList<int> positions;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        if (a.at(i) != b.at(i))
            positions.append(i);
    }
    return positions;
}

struct BudgetCase {
    const char* label;
    qint64 size;
    int budget;
};

void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.label << " (" << c.size << " bytes)";
}

class RepairBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(RepairBudget, ShrinksWithInputSize)
{
    EXPECT_EQ(astRepairParseBudget(GetParam().size), GetParam().budget) << GetParam().size;
}

// The budget keeps the bytes parsed roughly level: 39 parses of 100000 bytes and 9 of 436906 both
// come to about 3.9 million. Small input is capped at 80 parses. From 436907 bytes on the floor of
// 8 holds, so fifty million bytes may still cost 400 million bytes of parsing.
INSTANTIATE_TEST_SUITE_P(InputSizes, RepairBudget,
                         ::testing::Values(BudgetCase{"empty input", 0, 80},
                                           BudgetCase{"edge of the full budget", 48545, 80},
                                           BudgetCase{"one byte past that edge", 48546, 80},
                                           BudgetCase{"a hundred thousand bytes", 100000, 39},
                                           BudgetCase{"last size above the floor", 436906, 9},
                                           BudgetCase{"first size at the floor", 436907, 8},
                                           BudgetCase{"fifty million bytes", 50000000, 8}),
                         NamedBy<&BudgetCase::label>());

TEST(SourceRepair, CleanInputComesBackCleanAfterOneParse)
{
    const QByteArray source = "class A {\n    void f() {}\n}\n";
    // No count can be -1, so the check below also shows that the count was written.
    int parses = -1;
    const AstRepairResult result = repairSourceForAst(source, grammar("java"), false, &parses);
    EXPECT_EQ(result.source, source);
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_TRUE(result.clean);
    EXPECT_EQ(parses, 1);
}

// Puts one missing semicolon on each row, so the number of classes is also the number of errors
// and of damaged rows.
QByteArray classesMissingSemicolons(int count)
{
    QByteArray source;
    for (int i = 0; i < count; ++i)
        source += "class A" + QByteArray::number(i) + " { void f() { int x = 1 } }\n";
    return source;
}

TEST(SourceRepair, TooManyErrorsAreLeftAloneWithoutTrials)
{
    // Twenty-six errors are one more than a repair takes on; the single parse that counted them is
    // the whole cost.
    const QByteArray source = classesMissingSemicolons(26);
    int parses = -1;
    const AstRepairResult result = repairSourceForAst(source, grammar("java"), false, &parses);
    EXPECT_EQ(result.source, source);
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_FALSE(result.clean);
    EXPECT_EQ(parses, 1);

    // One error fewer is worth trying. Each pass removes one error of 25, 24
    // and 23 (under 5 % of the error bytes), so the third such pass ends it.
    const QByteArray fewer = classesMissingSemicolons(25);
    const AstRepairResult tried = repairSourceForAst(fewer, grammar("java"), false, &parses);
    EXPECT_GT(parses, 1);
    // One scoring parse plus the trials. The text is 915 bytes, far below the size where the
    // budget starts to shrink, so the bound is 1 + 80.
    EXPECT_LE(parses, 1 + astRepairParseBudget(fewer.size()));
    EXPECT_EQ(tried.source.size(), fewer.size());
    // One line for each pass: what the passes achieved is kept although the repair ends with
    // errors left.
    EXPECT_EQ(tried.lines.size(), 3);
    EXPECT_FALSE(tried.clean);
}

TEST(SourceRepair, WithoutGrammarTheInputComesBack)
{
    const QByteArray source = "class {";
    const AstRepairResult result = repairSourceForAst(source, nullptr, false);
    EXPECT_EQ(result.source, source);
    EXPECT_TRUE(result.lines.isEmpty());
    // Nothing was parsed, so the text cannot be reported clean even though it comes back
    // unchanged.
    EXPECT_FALSE(result.clean);
}

class SourceRepairMissingBrace : public ::testing::TestWithParam<bool> {};

TEST_P(SourceRepairMissingBrace, WritesOneCloserIntoTheNextMethodsIndentation)
{
    QByteArray source = readFixture("MissingBrace.java");
    ASSERT_FALSE(source.isEmpty());
    const bool crlf = GetParam();
    if (crlf)
        source.replace("\n", "\r\n");

    const AstRepairResult result = repairSourceForAst(source, grammar("java"), false);
    EXPECT_TRUE(result.clean);
    // Changed lines count from one, unlike the rows of the scoring functions, which count from
    // zero.
    EXPECT_EQ(result.lines, QList<int>({4}));
    ASSERT_EQ(result.source.size(), source.size());
    EXPECT_EQ(result.source.count("\r\n"), source.count("\r\n"));
    EXPECT_EQ(result.source.count('\n'), source.count('\n'));

    // Exactly one byte changed: a space in front of "double perimeter" became "}".
    const QList<int> changed = differingBytes(source, result.source);
    ASSERT_EQ(changed.size(), 1);
    const int position = changed.first();
    EXPECT_EQ(source.at(position), ' ');
    EXPECT_EQ(result.source.at(position), '}');
    EXPECT_EQ(result.source.mid(position, 8), QByteArray("}double "));
    EXPECT_EQ(lineStartOffsets(result.source.left(position)).size(), size_t(4));
}

INSTANTIATE_TEST_SUITE_P(LineEndings, SourceRepairMissingBrace, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "CRLF" : "LF");
                         });

TEST(SourceRepair, UnterminatedStringRowIsBlanked)
{
    const QByteArray source = "function a() {\n  return 1;\n}\n"
                              "const s = \"unterminated;\n"
                              "function b() {\n  return 2;\n}\n";
    const AstRepairResult result = repairSourceForAst(source, grammar("script"), false);
    EXPECT_TRUE(result.clean);
    EXPECT_EQ(result.lines, QList<int>({4}));
    ASSERT_EQ(result.source.size(), source.size());
    QList<QByteArray> expected = source.split('\n');
    expected[3] = QByteArray(expected[3].size(), ' ');
    EXPECT_EQ(result.source.split('\n'), expected);
}

TEST(SourceRepair, PythonBlankingTakesTheIndentedBlock)
{
    const QByteArray source = "def ok():\n    return 1\n\n"
                              "def broken(:\n    a = 1\n    b = 2\n\n"
                              "def later():\n    return 3\n";
    const AstRepairResult result = repairSourceForAst(source, grammar("python"), true);
    EXPECT_TRUE(result.clean);
    EXPECT_EQ(result.lines, QList<int>({4, 5, 6}));
    ASSERT_EQ(result.source.size(), source.size());
    const QList<QByteArray> before = source.split('\n');
    const QList<QByteArray> after = result.source.split('\n');
    for (int row = 0; row < before.size(); ++row) {
        if (row >= 3 && row <= 5)
            EXPECT_EQ(after[row], QByteArray(before[row].size(), ' ')) << row;
        else
            EXPECT_EQ(after[row], before[row]) << row;
    }
}

TEST(SourceRepair, IndentedBlockRowsDropTrailingBlankRows)
{
    const QByteArray source = "def f():\n    a\n\n    b\n\n\nx\n";
    const std::vector<int> offsets = lineStartOffsets(source);
    // Blank row 2 stays because row 3 continues the block; rows 4 and 5 are followed by an
    // unindented row and are dropped. Asked about blank row 2 itself, the function returns just
    // that row, although an indented one follows.
    EXPECT_EQ(indentedBlockRows(source, offsets, 0), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(indentedBlockRows(source, offsets, 2), QList<int>({2}));
    EXPECT_EQ(indentedBlockRows(source, offsets, 6), QList<int>({6}));
}

} // namespace

TEST(SourceRepair, LargeInputStaysWithinItsBudget)
{
    QByteArray source;
    // Grows past 436907 bytes, the size from which the budget is at its floor of 8. Every
    // thousandth class lacks its semicolon: twelve errors in about 11000 rows, few enough for the
    // repair to be tried.
    for (int i = 0; source.size() < 440000; ++i) {
        source += "class A" + QByteArray::number(i) + " { void f() { int x = 1";
        source += i % 1000 == 0 ? " } }\n" : "; } }\n";
    }
    int parses = 0;
    const AstRepairResult result = repairSourceForAst(source, grammar("java"), false, &parses);
    EXPECT_LE(parses, 1 + 8);
    EXPECT_GT(parses, 1);
    EXPECT_EQ(result.source.size(), source.size());
    EXPECT_EQ(result.source.count('\n'), source.count('\n'));
}

namespace {

struct KeptTreeCase {
    const char* label;
    const char* language;
    bool python;
    QByteArray source;
};

void PrintTo(const KeptTreeCase& c, std::ostream* os)
{
    *os << c.label;
}

// Every node of a tree in walk order: type, byte range and missing flag.
std::vector<std::tuple<TSSymbol, uint32_t, uint32_t, bool>> treeNodes(const TSTree* tree)
{
    std::vector<std::tuple<TSSymbol, uint32_t, uint32_t, bool>> nodes;
    walkTreePreorder(ts_tree_root_node(tree), [&nodes](TSNode node, int) {
        // The missing flag is needed because a missing token has no width, and its range alone
        // does not tell that the parser inserted it.
        nodes.emplace_back(ts_node_symbol(node), ts_node_start_byte(node), ts_node_end_byte(node),
                           ts_node_is_missing(node));
        return true;
    });
    return nodes;
}

class RepairKeptTree : public ::testing::TestWithParam<KeptTreeCase> {};

// The trial parses reuse the tree of the text they change, and the repaired
// text's tree is left for its extraction: it must be the tree a parse of that
// text from scratch builds.
TEST_P(RepairKeptTree, IsTheTreeOfAFreshParse)
{
    const KeptTreeCase& c = GetParam();
    const TSLanguage* language = grammar(c.language);
    ASSERT_NE(language, nullptr);
    TSParser* parser = ts_parser_new();
    ASSERT_TRUE(ts_parser_set_language(parser, language));
    // Opened before the first budgeted parse and kept to the end, so that parse, the repair and
    // the parse of its result run within one scope, in that order.
    const ParseBudgetScope scope;
    ts_tree_delete(parseWithBudget(parser, c.source)); // the first extraction's tree
    const AstRepairResult result = repairSourceForAst(c.source, language, c.python);
    // With nothing changed, both parses below would read the original text and the comparison
    // would say nothing about trees reused across edits.
    ASSERT_FALSE(result.lines.isEmpty());
    TSTree* kept = parseWithBudget(parser, result.source);
    TSTree* fresh = ts_parser_parse_string(parser, nullptr, result.source.constData(),
                                           uint32_t(result.source.size()));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(treeNodes(kept), treeNodes(fresh));
    // The node list records no depth, so the scores serve as a second comparison of the two trees.
    const AstErrorScore keptScore = scoreAstTree(kept);
    const AstErrorScore freshScore = scoreAstTree(fresh);
    EXPECT_EQ(keptScore.errors, freshScore.errors);
    EXPECT_EQ(keptScore.errorBytes, freshScore.errorBytes);
    EXPECT_EQ(keptScore.declarations, freshScore.declarations);
    ts_tree_delete(kept);
    ts_tree_delete(fresh);
    ts_parser_delete(parser);
}

QByteArray scriptWithTwoBrokenStrings()
{
    QByteArray source;
    for (int i = 0; i < 60; ++i) {
        // The é takes two bytes in UTF-8, so byte offsets run ahead of character counts and a
        // mix-up of the two would show.
        source += "function f" + QByteArray::number(i) + "(a) {\n  return g(a) + \"é\";\n}\n";
        // The broken strings lie 35 functions apart, which leaves long undamaged stretches for the
        // reparses to share.
        if (i == 10 || i == 45)
            source += "const s" + QByteArray::number(i) + " = \"unterminated;\n";
    }
    return source;
}

// The labels contain spaces, which GoogleTest does not allow in test names, so they go through
// caseName first.
INSTANTIATE_TEST_SUITE_P(
    DamagedSources, RepairKeptTree,
    ::testing::Values(
        KeptTreeCase{"java missing brace", "java", false, readFixture("MissingBrace.java")},
        KeptTreeCase{"script two broken strings", "script", false, scriptWithTwoBrokenStrings()},
        KeptTreeCase{"python broken def CRLF", "python", true,
                     QByteArray("def ok():\r\n    return 1\r\n\r\n"
                                "def broken(:\r\n    a = 1\r\n\r\n"
                                "def later():\r\n    return 3\r\n")}),
    [](const ::testing::TestParamInfo<KeptTreeCase>& info) { return caseName(info.param.label); });

} // namespace

namespace {

// C functions that each name a variable by a C++ keyword: one error on one
// row of each body, scattered over the file.
QByteArray functionsWithKeywordNames(int count)
{
    QByteArray source;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Each function takes eight rows and its error is on the fifth, so errors fall on rows 4,
        // 12, 20 and so on, counted from zero, and no two share a row.
        source += "static int\nf" + n + "(int a)\n{\n\tint b = a + " + n
                  + ";\n\tb = new + 1;\n\treturn b;\n}\n\n";
    }
    return source;
}

enum class PaceOutcome {
    StopsAfterItsFirstPass,
    // Asks for more than one changed line; whether the text ends clean is left open.
    GoesOnPastItsFirstPass,
    SameAsUnbounded,
};

struct PaceCase {
    const char* label;
    QByteArray source;
    PaceOutcome outcome;
};

void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.label;
}

class RepairPaceTest : public ::testing::TestWithParam<PaceCase> {};

// A repair that takes one of many errors a pass, each on its own row, could
// not end clean within the rows it may change: paced, it stops after its
// first pass. Errors it can clear get the same repair either way, and an
// error that spans rows keeps the repair going.
TEST_P(RepairPaceTest, StopsOnlyWhenTheErrorsLeftCannotAllGo)
{
    const PaceCase& c = GetParam();
    int unboundedParses = 0;
    int pacedParses = 0;
    const AstRepairResult unbounded = repairSourceForAst(c.source, grammar("cpp"), false,
                                                         &unboundedParses, RepairPace::Unbounded);
    const AstRepairResult paced = repairSourceForAst(c.source, grammar("cpp"), false, &pacedParses,
                                                     RepairPace::StopWhenHopeless);
    EXPECT_EQ(paced.source.size(), c.source.size());
    switch (c.outcome) {
    case PaceOutcome::StopsAfterItsFirstPass:
        // Stopping early has to save parses, while the one line changed in the first pass stays in
        // the result.
        EXPECT_LT(pacedParses, unboundedParses);
        EXPECT_FALSE(paced.clean);
        EXPECT_EQ(paced.lines.size(), 1);
        EXPECT_GT(unbounded.lines.size(), paced.lines.size());
        break;
    case PaceOutcome::GoesOnPastItsFirstPass: EXPECT_GT(paced.lines.size(), 1); break;
    case PaceOutcome::SameAsUnbounded:
        // Equal parse counts show that pacing neither skipped nor added a trial on the way to the
        // same text.
        EXPECT_EQ(pacedParses, unboundedParses);
        EXPECT_EQ(paced.source, unbounded.source);
        EXPECT_EQ(paced.lines, unbounded.lines);
        EXPECT_TRUE(paced.clean);
        break;
    }
}

// The first and last cases both hold sixteen one-row errors. The last adds g in the middle, where
// new stands on the second row of a call, and that error over two rows is what lets the paced
// repair go on. Three errors are few enough to clear, so pacing changes nothing there. The second
// batch of eight reuses the names f0 to f7, which makes no difference to a parser.
INSTANTIATE_TEST_SUITE_P(
    ScatteredErrors, RepairPaceTest,
    ::testing::Values(PaceCase{"sixteenOneRowErrors", functionsWithKeywordNames(16),
                               PaceOutcome::StopsAfterItsFirstPass},
                      PaceCase{"threeOneRowErrorsAllGo", functionsWithKeywordNames(3),
                               PaceOutcome::SameAsUnbounded},
                      PaceCase{"anErrorOverTwoRowsAmongThem",
                               functionsWithKeywordNames(8)
                                   + "int g(int a)\n{\n\tcall(a,\n\t\tnew, b);\n\treturn a;\n}\n\n"
                                   + functionsWithKeywordNames(8),
                               PaceOutcome::GoesOnPastItsFirstPass}),
    NamedBy<&PaceCase::label>());

} // namespace
