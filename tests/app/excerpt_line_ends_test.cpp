// The excerpt's colours sit on the characters they were computed for, whatever
// ends the lines and whatever characters the text holds.

#include "support/CaseNames.h"
#include "ui/CodeSnippetView.h"

#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <ostream>

using namespace corvalt::app;

namespace {

// Shows one short excerpt per case in a CodeSnippetView and compares the painted colours with the
// text on show. The fixture hands each LineEndCase to a single test body, which sets the excerpt,
// reads the document's plain text back and looks up four known words in it. paintedAt then turns a
// document position into the colour of the format range covering it. Positions come from the shown
// text because the source may end a line with two characters where the document counts one.
struct LineEndCase {
    const char* label;
    QString text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of the
// raw bytes of the struct.
void PrintTo(const LineEndCase& c, std::ostream* out)
{
    *out << c.label;
}

// The foreground colour the document paints at a position of its text.
QColor paintedAt(const CodeSnippetView& view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    // Format ranges count from the start of their block, not of the document: after "using
    // System;" the second block begins at 14, so position 14 becomes 0.
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length) {
            return range.format.foreground().color();
        }
    }
    // No range covers the character, so it is painted in the base colour.
    return SyntaxHighlighter::baseColor();
}

class ExcerptLineEnds : public ::testing::TestWithParam<LineEndCase> {};

} // namespace

TEST_P(ExcerptLineEnds, KeywordsAndTypesAreColouredWhereTheyStand)
{
    CodeSnippetView view;
    view.setExcerpt(GetParam().text, QStringLiteral("csharp"));
    const QString shown = view.document()->toPlainText();
    // Every line of the case names a keyword and a type; each must carry its colour
    // on its first and last character, and the character before it must not.
    int checked = 0;
    for (const auto& [word, colour] :
         {std::pair<QString, QColor>{QStringLiteral("using"), SyntaxHighlighter::keywordColor()},
          {QStringLiteral("namespace"), SyntaxHighlighter::keywordColor()},
          {QStringLiteral("Micro"), SyntaxHighlighter::typeColor()},
          {QStringLiteral("Widget"), SyntaxHighlighter::typeColor()}}) {
        for (int at = shown.indexOf(word); at >= 0; at = shown.indexOf(word, at + 1)) {
            EXPECT_EQ(paintedAt(view, at), colour) << word.toStdString() << " at " << at;
            // With the first character checked too, a shift either way shows: colours moved right
            // miss the first character, colours moved left miss the last.
            EXPECT_EQ(paintedAt(view, at + word.size() - 1), colour) << word.toStdString();
            if (at > 0 && shown.at(at - 1) == QLatin1Char(' ')) {
                EXPECT_NE(paintedAt(view, at - 1), colour) << word.toStdString();
            }
            ++checked;
        }
    }
    // Each case holds all four words at least once, so a lower count means text was lost and the
    // loop had too little to check.
    EXPECT_GE(checked, 4);
}

// The labels name the tests, so they must be unique and hold only letters, digits or underscores.
// An astral character is four UTF-8 bytes but two QChar units, so each one moves the text after it
// by two positions.
INSTANTIATE_TEST_SUITE_P(
    LineEndsAndCharacters, ExcerptLineEnds,
    ::testing::Values(
        LineEndCase{"LineFeeds", QStringLiteral("using System;\nnamespace Micro {\n"
                                                "\tclass Widget {}\n}\n")},
        LineEndCase{"CarriageReturnLineFeeds",
                    QStringLiteral("using System;\r\nnamespace Micro {\r\n"
                                   "\tclass Widget {}\r\n}\r\nusing Micro;\r\n")},
        LineEndCase{"LoneCarriageReturns", QStringLiteral("using System;\rnamespace Micro {\r"
                                                          "\tclass Widget {}\r}\r")},
        LineEndCase{"MixedLineEnds",
                    QStringLiteral("using System;\r\nnamespace Micro {\n\tclass Widget {}\r}\r\n"
                                   "\r\nusing Micro;\n")},
        LineEndCase{"ByteOrderMark", QStringLiteral("\uFEFFusing System;\r\nnamespace Micro {\r\n"
                                                    "\tclass Widget {}\r\n}\r\n")},
        LineEndCase{"TabsAndAstralCharacters",
                    QString::fromUtf8("// \xF0\x9F\x98\x80\xF0\x9F\x98\x80 emoji\r\n\t\tusing "
                                      "System; // \xF0\x9D\x90\x80\r\nnamespace Micro {\r\n"
                                      "\t\"\xF0\x9F\x98\x80\" class Widget {}\r\n}")}),
    NamedBy<&LineEndCase::label>());
