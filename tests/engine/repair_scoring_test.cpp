/*
 * Exercises the parts a source repair is built from: scoring the damage in a Tree-sitter parse,
 * counting declarations, finding rows where a lost closer could go, and judging declarations by
 * their indentation. The scoring tests parse small literals and compare the score with the
 * candidate rows filled in beside it. The closer tests compute row offsets first, pass them with
 * the same source to the search, then hand a found insertion to the writer. Rows count from zero
 * and offsets are bytes.
 */
#include "analysis/LanguageGrammars.h"
#include "syntax/CloserInsertion.h"
#include "syntax/ParseScoring.h"

#include "support/HangGuard.h"
#include "support/CaseNames.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// A parser set to one grammar, freed with the object.
class Parser {
public:
    explicit Parser(const char* language) : m_parser(ts_parser_new())
    {
        ts_parser_set_language(m_parser, languageForName(QString::fromLatin1(language)));
    }
    ~Parser() { ts_parser_delete(m_parser); }
    TSParser* get() const { return m_parser; }

private:
    TSParser* m_parser;
};

TEST(ParseScoring, CleanParseHasNoDamage)
{
    Parser parser("python");
    AstRepairCandidates candidates;
    // The stale row 99 shows that scoring empties the list it is given instead of adding to it, so
    // a reused object carries no rows over from an earlier source.
    candidates.candidateRows = {99};
    const AstErrorScore score =
        scoreAstSource(parser.get(), "class A:\n    def f(self):\n        pass\n", &candidates);
    EXPECT_EQ(score.errors, 0);
    EXPECT_EQ(score.errorBytes, 0);
    // The class and the method inside it.
    EXPECT_EQ(score.declarations, 2);
    EXPECT_TRUE(candidates.candidateRows.isEmpty());
    EXPECT_TRUE(candidates.errorStartRows.isEmpty());
    EXPECT_TRUE(candidates.errorRanges.isEmpty());
}

struct MissingTokenCase {
    const char* label;
    const char* source;
    // Expected rows in the order they are reported: the row of the missing token, then the row
    // before it. Row 0 has none before, so that case lists one row.
    QList<int> candidateRows;
};

void PrintTo(const MissingTokenCase& c, std::ostream* os)
{
    *os << c.label;
}

class ParseScoringMissingToken : public ::testing::TestWithParam<MissingTokenCase> {};

TEST_P(ParseScoringMissingToken, CountsOneByteAndNamesItsRowAndTheRowBefore)
{
    Parser parser("java");
    AstRepairCandidates candidates;
    const AstErrorScore score = scoreAstSource(parser.get(), GetParam().source, &candidates);
    EXPECT_EQ(score.errors, 1);
    // A missing token covers no text, so by its width it would cost nothing; it is counted as one
    // byte instead.
    EXPECT_EQ(score.errorBytes, 1);
    // class, class body, method, local variable declaration
    EXPECT_EQ(score.declarations, 4);
    EXPECT_EQ(candidates.candidateRows, GetParam().candidateRows);
    EXPECT_TRUE(candidates.errorStartRows.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(SemicolonRows, ParseScoringMissingToken,
                         ::testing::Values(MissingTokenCase{"on the first row",
                                                            "class A { void f() { int x = 1 } }\n",
                                                            {0}},
                                           MissingTokenCase{
                                               "after blank rows",
                                               "\n\n\n\n\nclass A { void f() { int x = 1 } }\n",
                                               {5, 4}}),
                         NamedBy<&MissingTokenCase::label>());

TEST(ParseScoring, DamagedSourceListsErrorRowsAndIsStable)
{
    Parser parser("java");
    const QByteArray source = "class A {\n"
                              "    void f() {\n"
                              "        int x = 1;\n"
                              "    void g() {\n"
                              "        int y = 2;\n"
                              "    }\n"
                              "}\n";
    AstRepairCandidates candidates;
    const AstErrorScore score = scoreAstSource(parser.get(), source, &candidates);
    // A missing ";" after "void g" and the stray "()" as an ERROR node.
    EXPECT_EQ(score.errors, 2);
    EXPECT_EQ(score.errorBytes, 1 + 2 + 2);
    EXPECT_GT(score.declarations, 0);
    EXPECT_EQ(candidates.errorStartRows, QList<int>({3}));
    EXPECT_EQ(candidates.errorRanges, (QList<QPair<int, int>>{{3, 3}}));
    // The missing token adds its own row and the one before, 3 and 2, and the ERROR node adds 3
    // again. Repeats are kept, so a reader of the list must cope with duplicates.
    EXPECT_EQ(candidates.candidateRows, QList<int>({3, 2, 3}));

    AstRepairCandidates again;
    const AstErrorScore second = scoreAstSource(parser.get(), source, &again);
    EXPECT_EQ(second.errors, score.errors);
    EXPECT_EQ(second.errorBytes, score.errorBytes);
    EXPECT_EQ(second.declarations, score.declarations);
    EXPECT_EQ(again.candidateRows, candidates.candidateRows);
    EXPECT_EQ(again.errorRanges, candidates.errorRanges);
}

TEST(ParseScoring, DeclarationTableIsBuiltOncePerGrammar)
{
    const TSLanguage* java = languageForName(QStringLiteral("java"));
    const std::vector<bool>& first = declarationSymbolTable(java);
    declarationSymbolTable(languageForName(QStringLiteral("go")));
    // The same address means the table was cached, and that building one for a second grammar did
    // not move it, so references held by callers stay valid.
    EXPECT_EQ(&first, &declarationSymbolTable(java));
    EXPECT_EQ(first.size(), size_t(ts_language_symbol_count(java)));
}

// Trees that share subtrees, as a repair's trials do (each reparsed from the
// last with one row blanked), counted one after another with one shared count:
// every count equals the tree's own full count, in each grammar, also for
// the trees counted after their shared parts were looked up.
TEST(ParseScoring, SharedDeclarationCountMatchesTheFullCountAcrossTrials)
{
    const std::pair<const char*, QByteArray> sources[] = {
        {"cpp", "namespace n {\nclass A {\n public:\n  int f() { return 1; }\n  EXPORT void g();\n"
                "};\nstruct B { int x; } b;\nint h(int a) { if (a { return a; } }\n"
                "template <class T> T id(T t) { return t; }\n}\nvoid k() @ { }\n"},
        {"python", "class A:\n    def f(self):\n        return [x for x in y if\n"
                   "    def g(self):\n        pass\ndef h():\n    lambda: 1\n"},
        {"ts", "export class A { m(): number { return 1 } }\ninterface I { x: number }\n"
               "function f(a: string { return a }\nconst g = () => { type T = string; };\n"},
    };
    for (const auto& [language, source] : sources) {
        Parser parser(language);
        SharedDeclarationCount shared(ts_parser_language(parser.get()));
        const std::vector<int> offsets = lineStartOffsets(source);
        TSTree* previous = ts_parser_parse_string(parser.get(), nullptr, source.constData(),
                                                  uint32_t(source.size()));
        EXPECT_EQ(shared.of(previous), treeDeclarationCount(previous)) << language;
        QByteArray text = source;
        // Stops one short of the last offset, because a row's end is taken from the next row's
        // start. In the Python source row 0 starts at 0 and row 1 at 9, so bytes 0 to 7 are
        // blanked and the line break at 8 stays.
        for (size_t row = 0; row + 1 < offsets.size(); ++row) {
            QByteArray trial = text;
            for (int i = offsets[row]; i < offsets[row + 1] - 1; ++i)
                trial[i] = ' ';
            // The edit goes to a copy, since the previous tree must stay unchanged for the next
            // trial if this one is dropped.
            TSTree* edited = ts_tree_copy(previous);
            const TSPoint start{uint32_t(row), 0};
            const TSPoint end{uint32_t(row), uint32_t(offsets[row + 1] - 1 - offsets[row])};
            // Blanking changes no lengths, so old end and new end are equal, both in bytes and in
            // row and column. Tree-sitter needs the edit before the reparse to know which subtrees
            // it can no longer reuse.
            const TSInputEdit edit{uint32_t(offsets[row]),
                                   uint32_t(offsets[row + 1] - 1),
                                   uint32_t(offsets[row + 1] - 1),
                                   start,
                                   end,
                                   end};
            ts_tree_edit(edited, &edit);
            TSTree* tree = ts_parser_parse_string(parser.get(), edited, trial.constData(),
                                                  uint32_t(trial.size()));
            // The new tree holds its own references to the subtrees it took over, so the edited
            // copy can go at once.
            ts_tree_delete(edited);
            EXPECT_EQ(shared.of(tree), treeDeclarationCount(tree)) << language << " row " << row;
            // Every other trial goes on from its own tree, so later counts
            // meet subtrees of trees already deleted as well as shared ones.
            if (row % 2 == 0) {
                ts_tree_delete(previous);
                previous = tree;
                text = trial;
            } else {
                // Odd rows are tried and dropped: the next trial starts from the text and tree
                // before them, with that row's content back in place.
                ts_tree_delete(tree);
            }
        }
        EXPECT_EQ(shared.of(previous), treeDeclarationCount(previous)) << language;
        ts_tree_delete(previous);
        // A null tree counts as zero declarations, even after real trees have been counted.
        EXPECT_EQ(shared.of(nullptr), 0);
    }
}

TEST(ParseScoring, LineStartOffsetsIncludeTheEmptyLastRow)
{
    // The last start, 7, is the length of the text: an empty row follows the final line break.
    // Empty text still has one row, so index 0 can be read without a check.
    EXPECT_EQ(lineStartOffsets("a\nbb\nc\n"), (std::vector<int>{0, 2, 5, 7}));
    EXPECT_EQ(lineStartOffsets(""), (std::vector<int>{0}));
}

TEST(ParseScoring, DeepNestingIsWalkedWithoutRecursion)
{
    Parser parser("script");
    // What matters is that both walks below return: with 20000 nested brackets, a function calling
    // itself for each level could exhaust the stack.
    const int depth = 20000;
    const QByteArray source = "x = " + QByteArray(depth, '[') + QByteArray(depth, ']') + ";\n";
    const AstErrorScore score = scoreAstSource(parser.get(), source);
    EXPECT_GE(score.errors, 0);
    bool ok = false;
    EXPECT_NE(misnestedDeclarations(parser.get(), source, ok), INT_MAX);
}

TEST(ParseScoring, WideErrorNodeIsScoredInLinearTime)
{
    // One ERROR node with a hundred thousand children: listing them one by one
    // by index took over a minute.
    Parser parser("script");
    const int width = 100000;
    AstRepairCandidates candidates;
    QElapsedTimer timer;
    timer.start();
    const AstErrorScore score = scoreAstSource(parser.get(), QByteArray(width, '{'), &candidates);
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    EXPECT_GE(score.errors, 1);
    // The text has no line break, so these entries all name row 0; the list grows with the
    // children and is not reduced to distinct rows.
    EXPECT_GE(candidates.candidateRows.size(), width);
}

// Closer candidates and the copies written from them.
struct CloserCase {
    const char* name;
    const char* source;
    int row; // -1: no insertion expected
    // Byte position in the whole source where the closer starts, or -1 when it cannot be written
    // over the indentation; no variant is expected then.
    int offset;
    const char* closer;
    int openerRow;
    QList<QByteArray> variantRows; // the insertion's row in each variant
};

void PrintTo(const CloserCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloserInsertionTable : public ::testing::TestWithParam<CloserCase> {};

TEST_P(CloserInsertionTable, FindsTheDedentedRowAndWritesOverIndentation)
{
    const CloserCase& c = GetParam();
    const QByteArray source(c.source);
    const std::vector<int> offsets = lineStartOffsets(source);
    const QList<AstInsertion> insertions = closerInsertionCandidates(source, offsets);
    if (c.row < 0) {
        EXPECT_TRUE(insertions.isEmpty()) << c.name;
        return;
    }
    ASSERT_EQ(insertions.size(), 1) << c.name;
    const AstInsertion& insertion = insertions.first();
    EXPECT_EQ(insertion.row, c.row);
    EXPECT_EQ(insertion.offset, c.offset);
    EXPECT_EQ(insertion.closer, QByteArray(c.closer));
    EXPECT_EQ(insertion.openerRow, c.openerRow);
    const QList<QByteArray> variants = closerWriteVariants(source, insertion);
    ASSERT_EQ(variants.size(), c.variantRows.size()) << c.name;
    for (int i = 0; i < variants.size(); ++i) {
        // Closers replace spaces instead of pushing text along, so the offsets of everything after
        // them still hold.
        EXPECT_EQ(variants[i].size(), source.size());
        EXPECT_EQ(variants[i].split('\n').at(c.row), c.variantRows[i]) << c.name;
    }
}

// In the brace case row 1 starts at byte 8 and its text at column 4, so the closer goes to column
// 3, byte 11; the variant with a semicolon starts one column earlier. The nested closer needs
// three columns and starts at byte 9. A tab is not written over, although one byte would fit. A
// row that already starts with the closer needs none, and openers in strings, comments and lines
// starting with a hash do not count.
INSTANTIATE_TEST_SUITE_P(
    OpenerLines, CloserInsertionTable,
    ::testing::Values(
        CloserCase{"brace", "    a {\n    b\n", 1, 11, "}", 0, {"   }b", "  };b"}},
        CloserCase{"paren", "    f(\n    x\n", 1, 9, ");", 0, {"  );x"}},
        CloserCase{"nested", "    g({\n    x\n", 1, 9, "});", 0, {" });x"}},
        CloserCase{"tab", "\tf {\n\tx\n", 1, -1, "}", 0, {}},
        CloserCase{"short", "f(\nx\n", 1, -1, ");", 0, {}},
        CloserCase{"closed", "    a {\n    }\n", -1, 0, "", 0, {}},
        CloserCase{"quoted", "    s = \"{\" + '(' // {\n    x\n", -1, 0, "", 0, {}},
        CloserCase{"hash", "    #if {\n    x\n", -1, 0, "", 0, {}},
        CloserCase{"crlf", "    a {\r\n    b\r\n", 1, 12, "}", 0, {"   }b\r", "  };b\r"}}),
    [](const ::testing::TestParamInfo<CloserCase>& info) { return std::string(info.param.name); });

TEST(CloserInsertion, StopsAfterSixteenInsertions)
{
    // Each row ends with an opener and the next one starts at the same indentation, so rows 1 to
    // 19 would qualify. The limit keeps the first sixteen, which end at row 16.
    QByteArray source;
    for (int i = 0; i < 20; ++i)
        source += "    a {\n";
    const QList<AstInsertion> insertions =
        closerInsertionCandidates(source, lineStartOffsets(source));
    ASSERT_EQ(insertions.size(), 16);
    EXPECT_EQ(insertions.last().row, 16);
}

struct MisnestCase {
    const char* label;
    const char* source;
    int count;
    // False when the parse holds damage; the count is still expected to be right then.
    bool ok;
};

void PrintTo(const MisnestCase& c, std::ostream* os)
{
    *os << c.label;
}

class MisnestedDeclarations : public ::testing::TestWithParam<MisnestCase> {};

TEST_P(MisnestedDeclarations, CountsDeclarationsNotIndentedUnderTheirOwner)
{
    Parser parser("script");
    // Starts as the opposite of the expected flag, so the test fails if the function leaves it
    // unwritten.
    bool ok = !GetParam().ok;
    EXPECT_EQ(misnestedDeclarations(parser.get(), GetParam().source, ok), GetParam().count);
    EXPECT_EQ(ok, GetParam().ok);
}

// In the first case b starts at column 0 like its owner a, so it counts; indented by two spaces it
// does not. An inner function on its owner's own line has no indentation to compare and is not
// counted.
INSTANTIATE_TEST_SUITE_P(
    NestedFunctions, MisnestedDeclarations,
    ::testing::Values(MisnestCase{"inner function at the outer indent",
                                  "function a() {\n  let x = 1;\nfunction b() {\n}\n}\n", 1, true},
                      MisnestCase{"inner function indented",
                                  "function a() {\n  function b() {\n  }\n}\n", 0, true},
                      MisnestCase{"both on one line", "function a() { function b() {} }\n", 0,
                                  true},
                      MisnestCase{"damaged body before the inner function",
                                  "function a() {\n  let x = ;\nfunction b() {\n}\n}\n", 1, false}),
    NamedBy<&MisnestCase::label>());

} // namespace
