#pragma once

#include <QString>
#include <QVector>

// Text functions shared by the parsers, the relation code and the merge steps.
// Positions and lengths are UTF-16 code units; lines are separated by '\n'
// alone (a carriage return stays part of its line).

// The line `line` (1-based) with up to `contextLines` lines on each side,
// trimmed, and cut to 220 code units followed by " ..." when longer.
QString snippetFromLine(const QString& text, int line, int contextLines);

// The 1-based line of a position: one more than the line feeds before it.
// Positions outside the text count as its start or its end.
int lineOfOffset(const QString& text, int offset);

// The line starts of one text, for callers that look up many positions or
// line excerpts of the same text: building it is one pass, and each lookup is
// a binary search or a slice instead of another pass over the whole text.
class TextLines {
public:
    explicit TextLines(const QString& text);

    // Number of lines: one more than the line feeds.
    int count() const { return m_starts.size(); }
    // Offset of the first character of `line` (1-based, 1 to count()).
    int startOf(int line) const { return m_starts.at(line - 1); }
    // As the free lineOfOffset, on this text.
    int lineOfOffset(int offset) const;
    // As snippetFromLine, on this text.
    QString snippet(int line, int contextLines) const;

private:
    QString m_text;
    QVector<int> m_starts; // offset of each line's first character
};

// The brace-delimited block that begins at or after `start`, from `start`
// through its closing brace, without leading access labels or stray closers,
// at most 18 lines followed by "\n...". Falls back to the line excerpt around
// `start` when there is no brace or the block never closes.
QString snippetFromBraceBlock(const QString& text, int start);

// The lexing that brace-block snippets pair braces with: braces inside "//"
// and "/* */" comments and quoted literals (a backslash escapes) do not count.
enum class BraceLexState { Code, LineComment, BlockComment, String, Char };
// Reads the character at `i` (two for a comment opener or an escape) in
// `state`, moves `i` past it, and returns the brace read as code or a null char.
QChar braceLexStep(const QString& text, int& i, BraceLexState& state);
// The leading lines a brace-block snippet drops: blank lines, closers, "*/"
// and access labels (given trimmed).
bool isBraceSnippetNoiseLine(const QString& trimmed);

// Turns every character of [from, to) but line feeds into a space.
void blankRange(QString& out, int from, int to);

// A copy of C-family text with comments and the contents of quoted literals
// replaced by spaces; length and line feeds are kept so offsets stay valid.
QString blankCFamilyNoise(const QString& text);

// True when the character at `offset` of `text` became a space in `blanked`
// (a copy of the same length with comments and literals blanked): it stands
// inside a comment or a string, where nothing is declared.
bool isBlankedOut(const QString& text, const QString& blanked, int offset);

// The block prefixed by line feeds so that its first line becomes `line`
// when the padded text is parsed on its own.
QString linePaddedBlock(const QString& block, int line);

// True for the control keywords that look like calls to the heuristic parsers.
bool isControlKeywordName(const QString& name);
// A reserved word of C, C++ or Objective-C (or a compiler keyword such as
// `__attribute__`): never the name of a declaration.
bool isCFamilyKeyword(const QString& name);

// True when two snippets can belong to the same declaration: either is blank,
// they are equal, or one contains the other (after trimming, case-sensitive).
bool snippetsLookCompatible(const QString& a, const QString& b);

// The first identifier of a declaration text, or empty.
QString firstIdentifier(const QString& text);

// [A-Za-z0-9_]: a word character as patterns without Unicode classes read it.
inline bool isAsciiWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// [A-Za-z_]: the first character of such an identifier.
inline bool isAsciiIdentifierStart(QChar c)
{
    return isAsciiWordChar(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Whether the text holds a surrogate: such text is matched by the regular
// expressions themselves, which refuse UTF-16 that is not valid.
bool containsSurrogate(const QString& text);
