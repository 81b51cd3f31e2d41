/*
 * Cuts source excerpts, maps offsets to lines and blanks comments and literals without moving an
 * offset. TextLines records where each line starts once and then answers line and excerpt lookups
 * from that index; snippetFromLine builds one for a single excerpt. snippetFromBraceBlock pairs
 * braces by driving braceLexStep one step at a time, and falls back to snippetFromLine when no
 * closed block is found. blankCFamilyNoise scans on its own and writes through blankRange. The
 * rest are small tests on names and snippets, and nothing here keeps state between calls apart
 * from constant tables and patterns.
 */
#include "analysis/TextHelpers.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// Counts the characters of a whole excerpt, however many lines it spans; the " ..." marker comes
// on top of it.
constexpr int kSnippetLineLimit = 220;
constexpr int kBraceBlockLineLimit = 18;

// Offset of the brace that closes the one at `open`, or -1 when the text ends
// first. Braces inside comments and literals do not count.
int matchingBrace(const QString& text, int open)
{
    // Starting in Code is only right when `open` stands on a real brace, outside comments and
    // literals. For "{a{b}c}" and open 0 the depth goes 1, 2, 1, 0 and the result is 6.
    BraceLexState state = BraceLexState::Code;
    int depth = 0;
    int i = open;
    while (i < text.size()) {
        // The step moves `i` past what it read, so the offset of the brace has to be saved first.
        const int at = i;
        const QChar brace = braceLexStep(text, i, state);
        if (brace == QLatin1Char('{')) {
            ++depth;
        } else if (brace == QLatin1Char('}') && --depth == 0) {
            return at;
        }
    }
    return -1;
}

} // namespace

void blankRange(QString& out, int from, int to)
{
    // Both ends are clamped to the text, so a range that starts below zero or runs past the end is
    // cut, and an empty or reversed one does nothing.
    for (int i = qMax(from, 0); i < to && i < out.size(); ++i) {
        if (out.at(i) != QLatin1Char('\n'))
            out[i] = QLatin1Char(' ');
    }
}

bool isBraceSnippetNoiseLine(const QString& trimmed)
{
    // The whole trimmed line has to match, so "} else {" or "public: int x;" is not noise.
    static const QSet<QString> noise = {
        QStringLiteral("}"),
        QStringLiteral("};"),
        QStringLiteral("*/"),
        QStringLiteral("public:"),
        QStringLiteral("private:"),
        QStringLiteral("protected:"),
        QStringLiteral("signals:"),
        QStringLiteral("public slots:"),
        QStringLiteral("private slots:"),
        QStringLiteral("protected slots:"),
    };
    return trimmed.isEmpty() || noise.contains(trimmed);
}

// The caller keeps `i` and `state` between steps and must check that `i` is inside the text before
// each one. For the text "}" within double quotes, the first quote enters String, the brace is
// passed over with a null result, and the second quote returns to Code.
QChar braceLexStep(const QString& text, int& i, BraceLexState& state)
{
    const int n = text.size();
    const QChar c = text.at(i);
    const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
    QChar brace;
    switch (state) {
    case BraceLexState::Code:
        if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            brace = c;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            state = BraceLexState::BlockComment;
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            state = BraceLexState::LineComment;
            ++i;
        } else if (c == QLatin1Char('"')) {
            state = BraceLexState::String;
        } else if (c == QLatin1Char('\'')) {
            state = BraceLexState::Char;
        }
        break;
    case BraceLexState::LineComment:
        if (c == QLatin1Char('\n'))
            state = BraceLexState::Code;
        break;
    case BraceLexState::BlockComment:
        if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
            state = BraceLexState::Code;
            ++i;
        }
        break;
    case BraceLexState::String:
    case BraceLexState::Char:
        // The escaped character is skipped with its backslash, so an escaped quote does not end
        // the literal. After a backslash at the very end of the text, `i` lands one past the size,
        // so callers compare with < and not with !=.
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char(state == BraceLexState::String ? '"' : '\''))
            state = BraceLexState::Code;
        break;
    }
    ++i;
    return brace;
}

int lineOfOffset(const QString& text, int offset)
{
    return 1 + text.leftRef(qBound(0, offset, text.size())).count(QLatin1Char('\n'));
}

TextLines::TextLines(const QString& text) : m_text(text)
{
    // The first line starts at 0 even in an empty text, so the list is never empty and stays in
    // ascending order, which the binary search relies on. "a\nb" gives 0 and 2; a final line feed
    // adds an empty last line.
    m_starts.append(0);
    for (int i = text.indexOf(QLatin1Char('\n')); i >= 0;
         i = text.indexOf(QLatin1Char('\n'), i + 1))
        m_starts.append(i + 1);
}

int TextLines::lineOfOffset(int offset) const
{
    // Line starts at or before the offset; a line feed belongs to the line it ends.
    const int clamped = qBound(0, offset, m_text.size());
    // The number of starts not after the offset is already the 1-based line. With starts 0 and 2,
    // offset 1 gives 1 and offset 2 gives 2.
    return int(std::upper_bound(m_starts.cbegin(), m_starts.cend(), clamped) - m_starts.cbegin());
}

QString TextLines::snippet(int line, int contextLines) const
{
    const int n = m_starts.size();
    if (line < 1 || m_text.isEmpty() || line > n)
        return QString();
    contextLines = qMax(contextLines, 0);
    const int from = qMax(line - 1 - contextLines, 0);
    const int to = qMin(line + contextLines, n);
    // Lines from..to-1, without the line feed that ends the last of them.
    const int begin = m_starts.at(from);
    // The start of the next line minus one is the line feed itself, which the slice leaves out;
    // the last line has no next start and runs to the end of the text.
    const int end = to < n ? m_starts.at(to) - 1 : m_text.size();
    // A reference, so a long line costs only the part that is kept.
    const QStringRef snippet = m_text.midRef(begin, end - begin).trimmed();
    // Trimming again after the cut avoids a blank or line feed right before the marker.
    if (snippet.size() > kSnippetLineLimit)
        return snippet.left(kSnippetLineLimit).trimmed().toString() + QStringLiteral(" ...");
    return snippet.toString();
}

QString snippetFromLine(const QString& text, int line, int contextLines)
{
    // Answers the plain empty cases before the whole text is scanned for line starts.
    if (line < 1 || text.isEmpty())
        return QString();
    return TextLines(text).snippet(line, contextLines);
}

QString snippetFromBraceBlock(const QString& text, int start)
{
    if (text.isEmpty() || start < 0 || start >= text.size())
        return QString();
    // The text between `start` and the brace, such as a function header, stays part of the block.
    const int open = text.indexOf(QLatin1Char('{'), start);
    const int close = open < 0 ? -1 : matchingBrace(text, open);
    if (close < 0)
        return snippetFromLine(text, lineOfOffset(text, start), 2);

    // The + 1 takes in the closing brace itself.
    QStringList parts = text.mid(start, close - start + 1).trimmed().split(QLatin1Char('\n'));
    // Only leading lines are dropped, so the block keeps its own closer. The loop stops at the
    // latest at the line with the opening brace, since no noise entry contains one.
    while (!parts.isEmpty() && isBraceSnippetNoiseLine(parts.first().trimmed()))
        parts.removeFirst();
    const QString block = parts.join(QLatin1Char('\n')).trimmed();
    const QStringList lines = block.split(QLatin1Char('\n'));
    // A block of 18 lines is returned whole; one of 19 gives its first 18 and a line with the
    // dots.
    if (lines.size() > kBraceBlockLineLimit)
        return lines.mid(0, kBraceBlockLineLimit).join(QLatin1Char('\n')) + QStringLiteral("\n...");
    return block;
}

QString blankCFamilyNoise(const QString& text)
{
    // Characters are read from `text` and blanked in `out`, so blanking never affects what the
    // scan sees next.
    QString out = text;
    const int n = text.size();
    int p = 0;
    while (p < n) {
        const QChar c = text.at(p);
        const QChar next = p + 1 < n ? text.at(p + 1) : QChar();
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && p + 1 < n) {
            int q = p + 1;
            // A line feed also ends the literal, so an unclosed quote blanks no further than its
            // line unless a backslash stands right before the line feed.
            while (q < n && text.at(q) != c && text.at(q) != QLatin1Char('\n')) {
                if (text.at(q) == QLatin1Char('\\'))
                    ++q;
                ++q;
            }
            // A backslash as the last character pushes `q` one past the end, hence the clamp.
            const int end = qMin(q, n);
            // The quotes themselves stay. In x = "a{b"; they stand at 4 and 8, so 5 to 7 are
            // blanked and the scan resumes at 9.
            blankRange(out, p + 1, end);
            p = end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Searching from p + 2 keeps the opener's star from serving as the closer's; a comment
            // that never closes is blanked to the end.
            const int close = text.indexOf(QStringLiteral("*/"), p + 2);
            const int end = close < 0 ? n : close + 2;
            blankRange(out, p, end);
            p = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            int end = text.indexOf(QLatin1Char('\n'), p);
            if (end < 0)
                end = n;
            blankRange(out, p, end);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

bool isBlankedOut(const QString& text, const QString& blanked, int offset)
{
    if (offset < 0 || offset >= text.size() || offset >= blanked.size())
        return false;
    // A character that was a space already gives false even inside a comment, because the two
    // texts do not differ there.
    return blanked.at(offset) == QLatin1Char(' ') && text.at(offset) != QLatin1Char(' ');
}

QString linePaddedBlock(const QString& block, int line)
{
    return QString(qMax(line, 1) - 1, QLatin1Char('\n')) + block;
}

bool isControlKeywordName(const QString& name)
{
    // Matching is exact and case-sensitive.
    static const QSet<QString> keywords = {
        QStringLiteral("if"),     QStringLiteral("for"),   QStringLiteral("while"),
        QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("function"),
        QStringLiteral("return"), QStringLiteral("else"),  QStringLiteral("do"),
        QStringLiteral("try"),
    };
    return keywords.contains(name);
}

bool isCFamilyKeyword(const QString& name)
{
    static const QSet<QString> keywords = {
        QStringLiteral("alignas"),
        QStringLiteral("alignof"),
        QStringLiteral("asm"),
        QStringLiteral("auto"),
        QStringLiteral("bool"),
        QStringLiteral("break"),
        QStringLiteral("case"),
        QStringLiteral("catch"),
        QStringLiteral("char"),
        QStringLiteral("char16_t"),
        QStringLiteral("char32_t"),
        QStringLiteral("char8_t"),
        QStringLiteral("class"),
        QStringLiteral("const"),
        QStringLiteral("constexpr"),
        QStringLiteral("const_cast"),
        QStringLiteral("continue"),
        QStringLiteral("decltype"),
        QStringLiteral("default"),
        QStringLiteral("delete"),
        QStringLiteral("do"),
        QStringLiteral("double"),
        QStringLiteral("dynamic_cast"),
        QStringLiteral("else"),
        QStringLiteral("enum"),
        QStringLiteral("explicit"),
        QStringLiteral("export"),
        QStringLiteral("extern"),
        QStringLiteral("false"),
        QStringLiteral("float"),
        QStringLiteral("for"),
        QStringLiteral("friend"),
        QStringLiteral("goto"),
        QStringLiteral("if"),
        QStringLiteral("inline"),
        QStringLiteral("int"),
        QStringLiteral("long"),
        QStringLiteral("mutable"),
        QStringLiteral("namespace"),
        QStringLiteral("new"),
        QStringLiteral("noexcept"),
        QStringLiteral("nullptr"),
        QStringLiteral("operator"),
        QStringLiteral("private"),
        QStringLiteral("protected"),
        QStringLiteral("public"),
        QStringLiteral("register"),
        QStringLiteral("reinterpret_cast"),
        QStringLiteral("return"),
        QStringLiteral("short"),
        QStringLiteral("signed"),
        QStringLiteral("sizeof"),
        QStringLiteral("static"),
        QStringLiteral("static_assert"),
        QStringLiteral("static_cast"),
        QStringLiteral("struct"),
        QStringLiteral("switch"),
        QStringLiteral("template"),
        QStringLiteral("this"),
        QStringLiteral("throw"),
        QStringLiteral("true"),
        QStringLiteral("try"),
        QStringLiteral("typedef"),
        QStringLiteral("typeid"),
        QStringLiteral("typename"),
        QStringLiteral("union"),
        QStringLiteral("unsigned"),
        QStringLiteral("using"),
        QStringLiteral("virtual"),
        QStringLiteral("void"),
        QStringLiteral("volatile"),
        QStringLiteral("wchar_t"),
        QStringLiteral("while"),
        QStringLiteral("_Alignas"),
        QStringLiteral("_Alignof"),
        QStringLiteral("_Atomic"),
        QStringLiteral("_Bool"),
        QStringLiteral("_Complex"),
        QStringLiteral("_Generic"),
        QStringLiteral("_Noreturn"),
        QStringLiteral("_Static_assert"),
        QStringLiteral("_Thread_local"),
        QStringLiteral("__attribute__"),
        QStringLiteral("__declspec"),
        QStringLiteral("__asm__"),
        QStringLiteral("__typeof__"),
        QStringLiteral("__extension__"),
        QStringLiteral("__inline__"),
        QStringLiteral("__restrict__"),
        QStringLiteral("typeof"),
        QStringLiteral("restrict"),
    };
    return keywords.contains(name);
}

bool snippetsLookCompatible(const QString& a, const QString& b)
{
    const QString left = a.trimmed();
    const QString right = b.trimmed();
    // A blank snippet offers nothing to compare, so it does not rule out a match.
    if (left.isEmpty() || right.isEmpty())
        return true;
    return left == right || left.contains(right) || right.contains(left);
}

QString firstIdentifier(const QString& text)
{
    // Only ASCII letters count, and the search may start inside a word: "3abc" gives "abc".
    // Keywords are not skipped, so "static int x" gives "static".
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool containsSurrogate(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}
