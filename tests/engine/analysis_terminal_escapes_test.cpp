#include "support/CaseNames.h"
#include "support/EngineRunner.h"
#include "support/SymbolLines.h"
#include "support/RewrittenText.h"
#include "syntax/TerminalEscapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

struct EscapeCase {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalEscapeTest, BlanksSequencesKeepingLength)
{
    const EscapeCase& c = GetParam();
    expectRewriteKeepingRows(c.input, blankTerminalEscapes(c.input), c.expected);
}

const EscapeCase kEscapeCases[] = {
    {"colourAroundAWord", "\x1b[38;2;249;38;114mfn\x1b[0m main", "                  fn     main"},
    {"controlSequenceWithIntermediate", "a\x1b[1 qb", "a     b"},
    {"privateParameters", "\x1b[?25lx", "      x"},
    {"hyperlinkEndedByBell", "\x1b]8;;http://a/\x07link", "               link"},
    {"titleEndedByStringTerminator", "\x1b]0;t\x1b\\x", "       x"},
    {"characterSetAndSaveCursor",
     "\x1b(Bint\x1b"
     "7 x;",
     "   int   x;"},
    {"severalRows", "\x1b[1ma\x1b[0m\n\x1b[2mb\x1b[0m", "    a    \n    b    "},
    // Near misses: an ESC that starts no whole sequence stays, so a row
    // that is not terminal output reads as it did.
    {"escapeAtTheEnd", "int x;\x1b", "int x;\x1b"},
    {"escapeBeforeALineFeed", "a\x1b\nb", "a\x1b\nb"},
    {"controlSequenceWithoutFinalByte", "a\x1b[12\nb", "a\x1b[12\nb"},
    {"unendedStringKeepsItsRow", "\x1b]8;;x\n\x1b[0my", "\x1b]8;;x\n    y"},
    {"laterUnendedStringsStay", "\x1b]a \x1b]b\n", "\x1b]a \x1b]b\n"},
    {"escapeBeforeNonAscii", "\x1b\xc3\xa9", "\x1b\xc3\xa9"},
    {"noEscapeAtAll", "plain [0m text", "plain [0m text"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalEscapeTest, ::testing::ValuesIn(kEscapeCases),
                         NamedBy<&EscapeCase::name>());

TEST(TerminalEscapes, TextWithoutEscapeIsReturnedUncopied)
{
    const QByteArray text("int main() { return 0; }\n");
    EXPECT_TRUE(blankTerminalEscapes(text).isSharedWith(text));
}

// A source file as a highlighter writes it to a terminal: each token in a
// colour (a bracket, comma or colon is a token of its own), each row opened
// by a hyperlink and a character-set escape.
QByteArray colouredLikeTerminalOutput(const QByteArray& source)
{
    const auto alone = [](char c) { return std::strchr("(){};,:", c) != nullptr; };
    QByteArray out;
    bool rowStart = true;
    for (int i = 0; i < source.size();) {
        const char c = source.at(i);
        if (c == '\n') {
            out += '\n';
            rowStart = true;
            ++i;
            continue;
        }
        if (rowStart) {
            out += "\x1b]8;;file:///x\x1b\\\x1b(B";
            rowStart = false;
        }
        if (c == ' ') {
            out += c;
            ++i;
            continue;
        }
        int end = i + 1;
        while (!alone(c) && end < source.size() && source.at(end) != ' ' && source.at(end) != '\n'
               && !alone(source.at(end)))
            ++end;
        out += "\x1b[38;2;166;226;46m" + source.mid(i, end - i) + "\x1b[0m";
        i = end;
    }
    return out;
}

struct ColouredFile {
    const char* name;
    const char* fileName;
    QByteArray source;
    std::vector<const char*> listed; // "name@line", in the plain and the coloured file
};

void PrintTo(const ColouredFile& c, std::ostream* os)
{
    *os << c.name;
}

class ColouredSourceTest : public ::testing::TestWithParam<ColouredFile> {};

// The coloured copy lists what the plain file lists, on the same lines, from
// a tree without errors; without the blanking it listed nothing.
TEST_P(ColouredSourceTest, ListsThePlainFilesSymbols)
{
    const ColouredFile& c = GetParam();
    TempDir dir;
    const QVariantMap plain =
        dumpFileJson(dir.write(QStringLiteral("plain/") + c.fileName, c.source));
    const QVariantMap coloured = dumpFileJson(
        dir.write(QStringLiteral("coloured/") + c.fileName, colouredLikeTerminalOutput(c.source)));
    expectSymbolsAtLines(plain, c.listed, {});
    expectSymbolsAtLines(coloured, c.listed, {});
    EXPECT_EQ(symbolsAtLines(coloured), symbolsAtLines(plain));
    EXPECT_FALSE(coloured.value(QStringLiteral("analysisHasAstErrors")).toBool());
}

const ColouredFile kColouredFiles[] = {
    {"javascript",
     "a.js",
     "class Shelf {\n  add(book) { return book; }\n}\nfunction open() {}\n",
     {"Shelf@1", "add@2", "open@4"}},
    {"jsx", "a.jsx", "function Card() {\n  return <div>hi</div>;\n}\n", {"Card@1"}},
    {"typescript",
     "a.ts",
     "interface Book { title: string }\nfunction open(b: Book) {}\n",
     {"Book@1", "open@2"}},
    {"tsx",
     "a.tsx",
     "export function Card(p: { n: number }) {\n  return <b>{p.n}</b>;\n}\n",
     {"Card@1"}},
    {"php",
     "a.php",
     "<?php\nclass Shelf {\n  public function add($b) { return $b; }\n}\n",
     {"Shelf@2", "add@3"}},
    {"css", "a.css", ".card {\n  color: red;\n}\n.title { margin: 0; }\n", {"card@1", "title@4"}},
    {"cpp",
     "a.cpp",
     "struct Shelf {\n  int add(int b);\n};\nint open(int x) { return x; }\n",
     {"Shelf@1", "open@4"}},
    {"go",
     "a.go",
     "package shelf\n\ntype Shelf struct{}\n\nfunc (s Shelf) Add(b int) int { return b }\n",
     {"Shelf@3", "Add@5"}},
    {"java", "A.java", "class Shelf {\n  int add(int b) { return b; }\n}\n", {"Shelf@1", "add@2"}},
    {"csharp", "A.cs", "class Shelf {\n  int Add(int b) { return b; }\n}\n", {"Shelf@1", "Add@2"}},
    {"rust",
     "a.rs",
     "struct Shelf;\nimpl Shelf {\n    fn add(&self, b: i32) -> i32 { b }\n}\n",
     {"Shelf@1", "add@3"}},
    {"swift",
     "a.swift",
     "class Shelf {\n  func add(b: Int) -> Int { return b }\n}\n",
     {"Shelf@1", "add@2"}},
    // Python at one level only: a colour code before an indented row moves
    // its indentation, which the blanking keeps (it never deletes a byte).
    {"python", "a.py", "def open(b):\n    return b\n\nclass Shelf: pass\n", {"open@1", "Shelf@4"}},
};

INSTANTIATE_TEST_SUITE_P(TreeLanguages, ColouredSourceTest, ::testing::ValuesIn(kColouredFiles),
                         NamedBy<&ColouredFile::name>());

// A raw escape sequence inside a literal leaves the literal a literal.
TEST(ColouredSource, EscapeInsideALiteralKeepsTheDeclaration)
{
    TempDir dir;
    const QVariantMap answer = dumpFileJson(
        dir.write(QStringLiteral("colours.js"),
                  "const RED = \"\x1b[31m\";\nfunction paint(s) { return RED + s; }\n"));
    expectSymbolsAtLines(answer, {"RED@1", "paint@2"}, {});
    EXPECT_FALSE(answer.value(QStringLiteral("analysisHasAstErrors")).toBool());
}

} // namespace
