/*
 * Checks the text helpers with tables of cases and a few plain tests: cutting excerpts by line or
 * by brace block, mapping offsets to lines, blanking comments and literals, padding a block, and
 * comparing words and snippets. Each table has a struct for its rows, a PrintTo, a parameterized
 * fixture and one test body that calls the helper on every row, so a new case is just a new row.
 * Lines are counted from 1 and offsets from 0, and the row's name becomes part of the test's name.
 */
#include "analysis/TextHelpers.h"
#include "support/CaseNames.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const QString kThreeLines = QStringLiteral("one\ntwo\nthree");

// `line` counts from 1 and `context` is the number of lines wanted on each side of it.
struct LineCase {
    const char* name;
    QString text;
    int line;
    int context;
    QString expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing row, so it has to stay in the same namespace as the struct.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name << " (line " << c.line << ", context " << c.context << ")";
}

class SnippetFromLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SnippetFromLineTest, CutsTheLineWithContext)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(snippetFromLine(c.text, c.line, c.context), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LinesWithContext, SnippetFromLineTest,
    ::testing::Values(
        LineCase{"lineAlone", kThreeLines, 2, 0, QStringLiteral("two")},
        LineCase{"withContext", kThreeLines, 2, 1, kThreeLines},
        LineCase{"contextClampedAtStart", kThreeLines, 1, 3, kThreeLines},
        LineCase{"pastTheEnd", kThreeLines, 4, 0, QString()},
        LineCase{"lineZero", kThreeLines, 0, 0, QString()},
        LineCase{"emptyLastPart", kThreeLines + QLatin1Char('\n'), 4, 0, QString()},
        LineCase{"trimmed", QStringLiteral("  \tx = 1;  \r\n"), 1, 0, QStringLiteral("x = 1;")},
        LineCase{"exactlyAtLimit", QString(220, QLatin1Char('a')), 1, 0,
                 QString(220, QLatin1Char('a'))},
        LineCase{"overLimit", QString(300, QLatin1Char('b')), 1, 0,
                 QString(220, QLatin1Char('b')) + QStringLiteral(" ...")},
        LineCase{"cutThenTrimmed", QString(219, QLatin1Char('c')) + QStringLiteral("  dd"), 1, 0,
                 QString(219, QLatin1Char('c')) + QStringLiteral(" ...")}),
    NamedBy<&LineCase::name>());

// A line feed belongs to the line it ends; positions outside the text are clamped.
TEST(TextHelpers, LineOfOffsetCountsTheLineFeedsBefore)
{
    const QString text = QStringLiteral("a\n\nbc\n");
    const TextLines lines(text);
    const int expected[] = {1, 1, 1, 2, 3, 3, 3, 4, 4}; // offsets -1 .. 7
    for (int offset = -1; offset <= 7; ++offset) {
        EXPECT_EQ(lineOfOffset(text, offset), expected[offset + 1]) << offset;
        // The free function and the prepared TextLines object must agree at every offset, so
        // callers can use either.
        EXPECT_EQ(lines.lineOfOffset(offset), expected[offset + 1]) << offset;
    }
}

// Joining leaves no line feed at the end, so the result has exactly `count` lines and the bodies
// below can add their own closing row.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("  line%1();").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// `start` is a character offset here, not a line number.
struct BlockCase {
    const char* name;
    QString text;
    int start;
    QString expected;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name << " (from " << c.start << ")";
}

class SnippetFromBraceBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SnippetFromBraceBlockTest, CutsTheBlock)
{
    const BlockCase& c = GetParam();
    EXPECT_EQ(snippetFromBraceBlock(c.text, c.start), c.expected);
}

// The opening and closing rows add two to the numbered ones: 16 + 2 = 18 lines, the longest block
// returned whole, and 17 + 2 = 19, the shortest one cut.
const QString kBody18 = QStringLiteral("void f() {\n") + numberedLines(16) + QStringLiteral("\n}");
const QString kBody19 = QStringLiteral("void f() {\n") + numberedLines(17) + QStringLiteral("\n}");

INSTANTIATE_TEST_SUITE_P(
    BraceBlocks, SnippetFromBraceBlockTest,
    ::testing::Values(BlockCase{"simple", QStringLiteral("int a;\nvoid f() { g(); }\nint b;"), 7,
                                QStringLiteral("void f() { g(); }")},
                      BlockCase{"nested", QStringLiteral("f() { if (x) { y(); } }\nrest"), 0,
                                QStringLiteral("f() { if (x) { y(); } }")},
                      BlockCase{"braceInString", QStringLiteral("f() { s = \"}\"; }"), 0,
                                QStringLiteral("f() { s = \"}\"; }")},
                      BlockCase{"braceInEscapedString", QStringLiteral("f() { s = \"\\\"}\"; }"), 0,
                                QStringLiteral("f() { s = \"\\\"}\"; }")},
                      BlockCase{"braceInChar", QStringLiteral("f() { c = '}'; }"), 0,
                                QStringLiteral("f() { c = '}'; }")},
                      BlockCase{"braceInLineComment", QStringLiteral("f() { // }\n g(); }"), 0,
                                QStringLiteral("f() { // }\n g(); }")},
                      BlockCase{"braceInBlockComment", QStringLiteral("f() { /* } */ }"), 0,
                                QStringLiteral("f() { /* } */ }")},
                      BlockCase{"neverClosesFallsBackToLineExcerpt",
                                QStringLiteral("a\nb\nc\nvoid f() {\n  g();\nh\ni\nj"), 12,
                                QStringLiteral("b\nc\nvoid f() {\n  g();\nh")},
                      BlockCase{"noBraceFallsBack", QStringLiteral("x\nint y;\nz"), 2,
                                QStringLiteral("x\nint y;\nz")},
                      BlockCase{"leadingAccessLabelDropped",
                                QStringLiteral("public:\n\n  void f() {}\n"), 0,
                                QStringLiteral("void f() {}")},
                      BlockCase{"leadingCloserDropped", QStringLiteral("};\nstruct S { int a; }"),
                                0, QStringLiteral("struct S { int a; }")},
                      BlockCase{"eighteenLinesWhole", kBody18, 0, kBody18},
                      BlockCase{"nineteenLinesCut", kBody19, 0,
                                kBody19.split(QLatin1Char('\n')).mid(0, 18).join(QLatin1Char('\n'))
                                    + QStringLiteral("\n...")},
                      BlockCase{"emptyText", QString(), 0, QString()},
                      BlockCase{"negativeStart", QStringLiteral("{}"), -1, QString()},
                      BlockCase{"startAtEnd", QStringLiteral("{}"), 2, QString()}),
    NamedBy<&BlockCase::name>());

struct BlankCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const BlankCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlankCFamilyNoiseTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankCFamilyNoiseTest, BlanksCommentsAndLiteralContents)
{
    const BlankCase& c = GetParam();
    const QString blanked = blankCFamilyNoise(c.text);
    EXPECT_EQ(blanked, c.expected);
    // Equal length keeps each offset in the blanked text valid in the original one.
    EXPECT_EQ(blanked.size(), c.text.size());
}

// Quotes stay and their contents turn to spaces, while comments lose their markers too. Line feeds
// survive in both, so line numbers hold. In the first row x, backslash, quote and y become four
// spaces. An open string ends with its line, so next() stays readable, unless a backslash stands
// before the line feed; an open block comment runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    CommentsAndLiterals, BlankCFamilyNoiseTest,
    ::testing::Values(
        BlankCase{"escapedQuote", QStringLiteral("a(\"x\\\"y\");"), QStringLiteral("a(\"    \");")},
        BlankCase{"unterminatedStringStopsAtLineEnd", QStringLiteral("s = \"abc\nnext();"),
                  QStringLiteral("s = \"   \nnext();")},
        BlankCase{"singleQuote", QStringLiteral("c = '}';"), QStringLiteral("c = ' ';")},
        BlankCase{"lineComment", QStringLiteral("x; // \"q\"\ny;"),
                  QStringLiteral("x;       \ny;")},
        BlankCase{"blockCommentKeepsLineFeeds", QStringLiteral("a/* 1\n2 */b"),
                  QStringLiteral("a    \n    b")},
        BlankCase{"unclosedBlockComment", QStringLiteral("a /* rest\nmore"),
                  QStringLiteral("a"
                                 "        "
                                 "\n    ")},
        BlankCase{"commentMarkerInsideString", QStringLiteral("\"//x\" y"),
                  QStringLiteral("\"   \" y")},
        BlankCase{"oneCharacter", QStringLiteral("\""), QStringLiteral("\"")},
        BlankCase{"escapedLineFeedContinues", QStringLiteral("\"a\\\nb\" c"),
                  QStringLiteral("\"  \n \" c")}),
    NamedBy<&BlankCase::name>());

TEST(TextHelpers, LinePaddedBlock)
{
    EXPECT_EQ(linePaddedBlock(QStringLiteral("x"), 1), QStringLiteral("x"));
    EXPECT_EQ(linePaddedBlock(QStringLiteral("x"), -3), QStringLiteral("x"));
    EXPECT_EQ(linePaddedBlock(QStringLiteral("x"), 5), QStringLiteral("\n\n\n\nx"));
}

TEST(TextHelpers, ControlKeywordsAreExactWords)
{
    for (const char* word :
         {"if", "for", "while", "switch", "catch", "function", "return", "else", "do", "try"})
        EXPECT_TRUE(isControlKeywordName(QLatin1String(word))) << word;
    // The near misses fix that case matters and that a longer word starting with a keyword, such
    // as "foreach", is not one.
    for (const char* word : {"If", "foreach", "", "iff"})
        EXPECT_FALSE(isControlKeywordName(QLatin1String(word))) << word;
}

// Outer white space is ignored and a blank snippet fits anything. A snippet also fits a longer one
// that begins with it, whichever side it is passed on, but a difference in case is a mismatch.
TEST(TextHelpers, SnippetsLookCompatible)
{
    EXPECT_TRUE(snippetsLookCompatible(QStringLiteral("  f(x) "), QStringLiteral("f(x)")));
    EXPECT_TRUE(snippetsLookCompatible(QStringLiteral("   "), QStringLiteral("anything")));
    EXPECT_TRUE(snippetsLookCompatible(QStringLiteral("run()"), QStringLiteral("run() {")));
    EXPECT_TRUE(snippetsLookCompatible(QStringLiteral("run() {"), QStringLiteral("run()")));
    EXPECT_FALSE(snippetsLookCompatible(QStringLiteral("run()"), QStringLiteral("Run()")));
}

} // namespace
