// The excerpt highlighter: rule lists by language, rule order, and the linear
// scans that stand in for the backtracking string and key patterns.

#include "support/CaseNames.h"
#include "ui/SyntaxHighlighter.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;
namespace sh = corvalt::app::SyntaxHighlighter;

namespace {

// The colour of the first occurrence of `needle` (offset `skip` into it).
QColor colorOf(const QString& text, const QString& language, const QString& needle, int skip = 0)
{
    // Only the first occurrence counts, so a needle must not turn up earlier in the text than the
    // place a case means. EXPECT_GE records a failure without returning: a needle that is absent
    // gives -1, and colorAt is still asked, for position skip - 1.
    const int at = text.indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    return sh::colorAt(sh::highlight(text, language), at + skip);
}

// The expected colour is held as a function pointer, so building the table at namespace scope
// calls nothing in the highlighter; the colour is fetched while the test runs. The text fields are
// plain literals that the test decodes as UTF-8.
struct ColorCase {
    const char* label;
    const char* language;
    const char* text;
    const char* needle;
    int skip;
    QColor (*expected)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColorCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* os)
{
    *os << c.label;
}

// This and the wrappers below give the table plain functions of type QColor() whose names are
// short enough for one row.
QColor base()
{
    return sh::baseColor();
}
QColor keyword()
{
    return sh::keywordColor();
}
QColor type()
{
    return sh::typeColor();
}
QColor string()
{
    return sh::stringColor();
}
QColor comment()
{
    return sh::commentColor();
}
QColor number()
{
    return sh::numberColor();
}
QColor punctuation()
{
    return sh::punctuationColor();
}

class SyntaxHighlighterColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(SyntaxHighlighterColors, PaintsTheCharacter)
{
    const ColorCase& c = GetParam();
    // Compares one character, not the whole token. For "scriptDecimalNumber" the needle 3.5 starts
    // at 12 and skip is 2, so the digit 5 at 14 is checked, which fails if the number ends at the
    // point.
    EXPECT_EQ(colorOf(QString::fromUtf8(c.text), QString::fromUtf8(c.language),
                      QString::fromUtf8(c.needle), c.skip),
              c.expected())
        << c.language << ": " << c.text << " at " << c.needle;
}

const ColorCase kColorCases[] = {
    // JSON: keys in the type colour, values by kind, the minus of -5 left alone.
    {"jsonKeyIsType", "json", R"({"a": [-5, true]})", "\"a\"", 0, type},
    {"jsonNumber", "json", R"({"a": [-5, true]})", "5", 0, number},
    {"jsonMinusLeftAlone", "json", R"({"a": [-5, true]})", "-", 0, base},
    {"jsonTrueIsKeyword", "json", R"({"a": [-5, true]})", "true", 0, keyword},
    {"jsonBraceIsPunctuation", "json", R"({"a": [-5, true]})", "{", 0, punctuation},
    {"jsonBracketIsPunctuation", "json", R"({"a": [-5, true]})", "[", 0, punctuation},
    {"jsonValueIsString", "json", R"({"k": "v"})", "\"v\"", 0, string},
    {"jsonNullIsKeyword", "json", R"({"k" :null})", "null", 0, keyword},
    {"jsonMinusAfterWordIsNumber", "json", "x-5", "-", 0, number},
    // An id in capitals picks the same list.
    {"jsonIdInCapitals", "JSON", R"({"a": 1})", "\"a\"", 0, type},
    // SQL and unknown ids: double-quoted strings and numbers only.
    {"sqlSingleQuotesPlain", "sql", R"(SELECT 'a', "b" FROM t -- 7)", "'a'", 0, base},
    {"sqlDoubleQuotesString", "sql", R"(SELECT 'a', "b" FROM t -- 7)", "\"b\"", 0, string},
    {"sqlNumberAfterDashes", "sql", R"(SELECT 'a', "b" FROM t -- 7)", "7", 0, number},
    {"sqlKeywordPlain", "sql", R"(SELECT 'a', "b" FROM t -- 7)", "SELECT", 0, base},
    {"unknownLanguageNumber", "", "return 12", "12", 0, number},
    {"unknownLanguageKeywordPlain", "", "return 12", "return", 0, base},
    // Hash lines are comments in the generic list only.
    {"cppHashLineIsComment", "cpp", "#include <x>\nint a;", "<x>", 0, comment},
    {"swiftHashLineIsNoComment", "swift", "#include <x>\nlet a = 1", "<x>", 0, base},
    {"swiftKeywordAfterHashLine", "swift", "#include <x>\nlet a = 1", "let", 0, keyword},
    {"pythonHashComment", "python", "# note\ndef f(): pass", "note", 0, comment},
    {"shellHashComment", "shell", "echo hi # note", "note", 0, comment},
    // Order: comments repaint strings, keywords and types win inside comments.
    {"scriptCommentRepaintsString", "script", R"(const u = "http://x";)", "//x", 0, comment},
    {"scriptStringBeforeCommentMark", "script", R"(const u = "http://x";)", "\"http", 0, string},
    {"scriptKeywordInsideComment", "script", "// return Value", "return", 0, keyword},
    {"scriptTypeInsideComment", "script", "// return Value", "Value", 0, type},
    {"scriptCommentMark", "script", "// return Value", "//", 0, comment},
    {"scriptDigitInNamePlain", "script", "let item2 = 3.5;", "2", 0, base},
    {"scriptDecimalNumber", "script", "let item2 = 3.5;", "3.5", 2, number},
    {"rustKeyword", "rust", "fn main() {}", "fn", 0, keyword},
    {"swiftGuardKeyword", "swift", "guard let x else { return }", "guard", 0, keyword},
    {"swiftFunctionIsNoKeyword", "swift", "function f()", "function", 0, base},
    // The pane's prompt starts with a type-coloured word.
    {"promptStartsWithType", "script",
     "Select a file, symbol, dependency, or route to inspect its source snippet.", "Select", 0,
     type},
};

// The label is the source of each test's name. GoogleTest wants those names unique and made of
// letters, digits and underscores, so a new row needs a label of that form.
INSTANTIATE_TEST_SUITE_P(LanguageColors, SyntaxHighlighterColors, ::testing::ValuesIn(kColorCases),
                         NamedBy<&ColorCase::label>());

// The ranges must tile the text: the first starts at 0, each next one starts where the last ended,
// none is empty and the last ends at the text's end. Plain text therefore needs a range too.
TEST(SyntaxHighlighter, RangesCoverTheTextAndEmptyTextHasNone)
{
    EXPECT_TRUE(sh::highlight(QString(), QStringLiteral("script")).isEmpty());
    const QString text = QStringLiteral("class A { /* x */ }\n\"s\" 1");
    const QVector<sh::ColorRange> ranges = sh::highlight(text, QStringLiteral("cpp"));
    // The position at which the following range has to start.
    int next = 0;
    for (const sh::ColorRange& range : ranges) {
        EXPECT_EQ(range.start, next);
        EXPECT_GT(range.length, 0);
        next = range.start + range.length;
    }
    // The loop alone would accept an empty list or a missing tail. The text has 25 characters, so
    // the last range has to end at 25.
    EXPECT_EQ(next, text.size());
}

TEST(SyntaxHighlighter, BlockCommentSpansLinesAndEndsAtTheFirstCloser)
{
    const QString text = QStringLiteral("a /* one\n two\n three */ b */ c");
    const QVector<sh::ColorRange> ranges = sh::highlight(text, QStringLiteral("cpp"));
    const int open = text.indexOf(QLatin1String("/*"));
    const int close = text.indexOf(QLatin1String("*/")) + 2;
    const sh::ColorRange* comment = nullptr;
    // The range has to start exactly at the opener. A comment split at its line breaks would still
    // be found here, but would then fail the length check.
    for (const sh::ColorRange& range : ranges) {
        if (range.start == open) {
            comment = &range;
        }
    }
    ASSERT_NE(comment, nullptr);
    // The opener is at 2 and the first closer at 21, so close is 23 and the length 21. The second
    // closer, after b, must not stretch the range.
    EXPECT_EQ(comment->length, close - open);
    EXPECT_EQ(comment->color, sh::commentColor());
    EXPECT_EQ(sh::colorAt(ranges, text.indexOf(QLatin1String(" b"))), sh::baseColor());
}

// QFont returns what was asked for, while QFontInfo reports the font that the platform really
// resolved, so the pitch is checked through the latter.
TEST(SyntaxHighlighter, FontIsFixedAtThirteenPixels)
{
    EXPECT_EQ(sh::baseFont().pixelSize(), 13);
    EXPECT_EQ(sh::baseFont().weight(), QFont::Normal);
    // Fixed pitch also where the platform's own fixed font is not.
    EXPECT_TRUE(QFontInfo(sh::baseFont()).fixedPitch()) << sh::baseFont().family().toStdString();
}

// The string, key and block-comment scans against the patterns they replace, on
// random text made of the characters that matter to them.
TEST(SyntaxHighlighter, ScansMatchTheirPatterns)
{
    auto pattern = [](const char* text) {
        return QRegularExpression(QString::fromLatin1(text),
                                  QRegularExpression::UseUnicodePropertiesOption);
    };
    // With (*ANY) the dot matches neither \r nor \n, so a backslash before a line break is no
    // escape and the string fails there, although a bare line break inside quotes is accepted. The
    // raw literals need the delimiter re because the )" after (*ANY) would end a plain one.
    const QRegularExpression stringPattern = pattern(R"re((*ANY)"(?:\\.|[^"\\])*")re");
    // The lookahead leaves the colon outside the match. A key may also begin at a quote that
    // closed another string: in "a"a": the string covers 0 to 2, but the key covers 2 to 4 and
    // repaints the shared quote.
    const QRegularExpression keyPattern = pattern(R"re((*ANY)"(?:\\.|[^"\\])*"(?=\s*:))re");
    const QRegularExpression lineCommentPattern = pattern(R"re((*ANY)//.*)re");
    // The lazy middle stops at the first closer, and an opener with no closer matches nothing, so
    // such text keeps its earlier colours.
    const QRegularExpression blockCommentPattern = pattern(R"re(/\*[\s\S]*?\*/)re");
    // Reference colours, each pattern painting over the ones before it.
    auto reference = [](const QString& text,
                        const QVector<std::pair<QRegularExpression, QColor>>& rules) {
        // One colour for each UTF-16 unit, so positions agree with those of QString and of the
        // matches.
        QVector<QColor> colors(text.size(), sh::baseColor());
        for (const auto& [expression, color] : rules) {
            QRegularExpressionMatchIterator matches = expression.globalMatch(text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                std::fill(colors.begin() + match.capturedStart(),
                          colors.begin() + match.capturedEnd(), color);
            }
        }
        return colors;
    };
    // Ten characters once the C++ escapes are read. The backslash is in there twice, so it is
    // drawn two times in ten and escape runs become more frequent.
    const QString alphabet = QStringLiteral("\"\\\\a \n/*\r:");
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // The upper bound is exclusive: lengths run from 1 to 23, and the empty text is left to
        // its own test.
        const int length = random.bounded(1, 24);
        for (int i = 0; i < length; ++i) {
            text.append(alphabet.at(random.bounded(alphabet.size())));
        }
        const QVector<QColor> json =
            reference(text, {{stringPattern, sh::stringColor()}, {keyPattern, sh::typeColor()}});
        // The only letter in the alphabet is a and there are no digits, so the reference needs no
        // rules for keywords, types or numbers. The order matters: comments paint over strings.
        const QVector<QColor> swift = reference(text, {{stringPattern, sh::stringColor()},
                                                       {lineCommentPattern, sh::commentColor()},
                                                       {blockCommentPattern, sh::commentColor()}});
        const QVector<sh::ColorRange> jsonRanges = sh::highlight(text, QStringLiteral("json"));
        const QVector<sh::ColorRange> swiftRanges = sh::highlight(text, QStringLiteral("swift"));
        for (int at = 0; at < text.size(); ++at) {
            const std::string shown = text.toStdString() + " at " + std::to_string(at);
            // The reference has no punctuation rule, so colons are not compared for JSON, not even
            // inside a string. The swift comparison below includes them.
            if (text.at(at) != QLatin1Char(':')) {
                ASSERT_EQ(sh::colorAt(jsonRanges, at), json.at(at)) << "json " << shown;
            }
            ASSERT_EQ(sh::colorAt(swiftRanges, at), swift.at(at)) << "swift " << shown;
        }
    }
}

// Text that makes the backtracking patterns retry from every quote.
TEST(SyntaxHighlighter, EscapedQuoteRunsStayLinear)
{
    // Large enough that a backtracking form runs for minutes while a linear
    // one ends in well under a second, so a loaded machine separates them too.
    const QString pairs = QStringLiteral("\"\\").repeated(64 * 1024);
    const QString comments = QStringLiteral("/*").repeated(64 * 1024);
    // In pairs each backslash escapes the quote after it, so the first quote finds no closer in
    // 131,072 characters. With one more quote in front, the first two form an empty string and the
    // unclosed run starts from a later quote.
    for (const QString& text : {pairs, QStringLiteral("\"") + pairs, comments}) {
        for (const char* language : {"json", "script"}) {
            // A fresh timer for each text and language, so the limit of 15,000 milliseconds
            // applies to one highlight call.
            QElapsedTimer timer;
            timer.start();
            const QVector<sh::ColorRange> ranges =
                sh::highlight(text, QString::fromLatin1(language));
            EXPECT_LT(timer.elapsed(), 15000) << language;
            EXPECT_FALSE(ranges.isEmpty());
        }
    }
}

} // namespace
