/*
 * Replaces comments, documentation blocks, heredoc bodies and the contents of quoted and percent
 * literals with spaces, so that patterns run on the result do not meet words inside them. Line
 * feeds and the length stay, so a line and column mean the same place before and after. The run
 * method walks the source with `pos` and leaves literals to helpers that blank them and move `pos`
 * on. Reading is done on the source, writing on a copy. Heredoc tags are queued where they are
 * met, and their bodies are consumed after the next line feed.
 */
#include "parsers/RubyParsing.h"

#include <QRegularExpression>

namespace {

// Interpolations nest by recursion; deeper ones are read as plain text so a
// pathological line cannot exhaust the stack.
constexpr int kMaxInterpolationNesting = 200;
// Limits the text copied for the pattern at each "<<"; otherwise the whole rest of the file would
// be copied.
constexpr int kHeredocWindow = 60;

const QChar kLineFeed = QLatin1Char('\n');

class RubyBlanker {
public:
    explicit RubyBlanker(const QString& source) : text(source), out(source), n(source.size()) {}

    QString run();

private:
    // The position just after the delimiter that closes the literal whose
    // contents start at `start`, or `limit` when none does before it.
    int skipDelimited(int start, QChar open, QChar close, bool interpolating, int limit,
                      int nesting) const;
    void blank(int from, int to);
    void consumeHeredocBodies();
    void blankDocumentation();
    void blankQuoted(QChar quote);
    bool blankPercentLiteral();
    void noteHeredoc();
    void skipCharacterLiteral();
    int lineFeedFrom(int position);

    const QString& text;
    QString out;
    const int n;
    int pos = 0;
    bool lineStart = true;
    // Kept in the order of the openers: after "f(<<~A, <<~B)" the body of A comes first, then that
    // of B.
    QStringList pendingHeredocs;
    int knownLineFeed = -1; // a line feed position at or after the last query, or n
};

int RubyBlanker::skipDelimited(int start, QChar open, QChar close, bool interpolating, int limit,
                               int nesting) const
{
    if (start >= limit)
        return limit;
    int p = start;
    int depth = 1;
    while (p < limit) {
        const QChar c = text.at(p);
        // An interpolation is skipped as a unit, so a closing delimiter inside it does not end the
        // outer literal. If it is not closed, the call returns `limit` and this loop ends as well.
        if (interpolating && c == QLatin1Char('#') && p + 1 < n
            && text.at(p + 1) == QLatin1Char('{') && nesting < kMaxInterpolationNesting) {
            p = skipDelimited(p + 2, QLatin1Char('{'), QLatin1Char('}'), true, limit, nesting + 1);
            continue;
        }
        // Skips the escaped character too, so an escaped delimiter does not count. This can step
        // past `limit`, which is why the end returns `limit` and not `p`.
        if (c == QLatin1Char('\\')) {
            p += 2;
            continue;
        }
        // Equal delimiters cannot nest, so the first one closes. Pairs are counted: in "%w(a (b)
        // c)" the depth goes 1, 2, 1, 0.
        if (open == close) {
            if (c == close)
                return p + 1;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return p + 1;
        }
        ++p;
    }
    return limit;
}

void RubyBlanker::blank(int from, int to)
{
    // `to` is excluded, and both ends are clamped, so callers may pass positions beyond the text.
    // Line feeds are kept, or the lines would no longer match the raw ones.
    for (int i = qMax(0, from); i < qMin(to, n); ++i) {
        if (out.at(i) != kLineFeed)
            out[i] = QLatin1Char(' ');
    }
}

// Many interpolations on one long line share a single search. Positions must not go backwards, as
// the remembered line feed could then lie behind a nearer one.
int RubyBlanker::lineFeedFrom(int position)
{
    if (knownLineFeed < position) {
        knownLineFeed = text.indexOf(kLineFeed, position);
        if (knownLineFeed < 0)
            knownLineFeed = n;
    }
    return knownLineFeed;
}

// Expects `pos` at the start of a line. A line that equals the tag after trimming ends a body and
// is left unblanked; without one, the rest of the text is blanked.
void RubyBlanker::consumeHeredocBodies()
{
    while (!pendingHeredocs.isEmpty() && pos < n) {
        const QString terminator = pendingHeredocs.takeFirst();
        while (pos < n) {
            int end = text.indexOf(kLineFeed, pos);
            if (end < 0)
                end = n;
            if (QStringRef(&text, pos, end - pos).trimmed() == terminator) {
                pos = end + 1;
                break;
            }
            blank(pos, end);
            pos = end + 1;
        }
        // After a last line without a line feed, `pos` is n + 1 and has to come back to n.
        pos = qMin(pos, n);
    }
}

void RubyBlanker::blankDocumentation()
{
    const int marker = text.indexOf(QLatin1String("\n=end"), pos);
    int end = n;
    if (marker >= 0) {
        // Searches from after the marker's own line feed, to blank the whole "=end" line. Without
        // a marker everything to the end of the text goes.
        end = text.indexOf(kLineFeed, marker + 1);
        if (end < 0)
            end = n;
    }
    blank(pos, end);
    pos = end;
    lineStart = true;
}

void RubyBlanker::blankQuoted(QChar quote)
{
    const bool interpolating = quote != QLatin1Char('\'');
    int i = pos + 1;
    int stop = -1;
    while (i < n) {
        const QChar d = text.at(i);
        // An unclosed quote ends at its line feed, so it cannot swallow the lines that follow. A
        // backslash before the line feed skips it, and the string goes on.
        if (d == quote || d == kLineFeed) {
            stop = i;
            break;
        }
        if (d == QLatin1Char('\\')) {
            i += 2;
        } else if (interpolating && d == QLatin1Char('#') && i + 1 < n
                   && text.at(i + 1) == QLatin1Char('{')) {
            // A quoted string ends at its line, so its interpolation is never
            // read past the line feed either.
            i = skipDelimited(i + 2, QLatin1Char('{'), QLatin1Char('}'), true, lineFeedFrom(i), 1);
        } else {
            ++i;
        }
    }
    if (stop < 0)
        stop = i;
    blank(pos + 1, qMin(stop, n));
    // The closing quote is stepped over, but a line feed is left for run, which must see it to
    // start the next line and consume heredocs.
    if (stop < n)
        pos = stop + (text.at(stop) == quote ? 1 : 0);
    else
        pos = stop;
    lineStart = false;
}

bool RubyBlanker::blankPercentLiteral()
{
    static const QString typeLetters = QStringLiteral("qQwWiIrsx");
    static const QString bareDelimiters = QStringLiteral("([{<|!/");
    if (pos + 2 >= n)
        return false;
    const QChar c1 = text.at(pos + 1);
    const bool typed = typeLetters.contains(c1);
    if (!typed && !bareDelimiters.contains(c1))
        return false;
    const int d = typed ? pos + 2 : pos + 1;
    const QChar open = text.at(d);
    // After a type letter, a letter, digit or space is no delimiter: in "count %size" the sign is
    // an operator. Only the sign is passed, and the rest is read as code.
    if (open.isLetterOrNumber() || open.isSpace()) {
        pos += 1;
        lineStart = false;
        return true;
    }
    QChar close = open;
    if (open == QLatin1Char('('))
        close = QLatin1Char(')');
    else if (open == QLatin1Char('['))
        close = QLatin1Char(']');
    else if (open == QLatin1Char('{'))
        close = QLatin1Char('}');
    else if (open == QLatin1Char('<'))
        close = QLatin1Char('>');
    const int end = skipDelimited(d + 1, open, close, true, n, 0);
    // `end` lies just after the closing delimiter, so end - 1 leaves that delimiter in place.
    blank(d + 1, end - 1);
    pos = end;
    lineStart = false;
    return true;
}

void RubyBlanker::noteHeredoc()
{
    static const QRegularExpression heredoc(
        QStringLiteral(R"(^<<([~-]?)(['"]?)([A-Z_][A-Z0-9_]*)\2)"));
    const QRegularExpressionMatch match = heredoc.match(text.mid(pos, kHeredocWindow));
    if (match.hasMatch()) {
        pendingHeredocs.append(match.captured(3));
        // Moving past the whole tag keeps a quoted one from being blanked as a string. The rest of
        // the line is still read as code.
        pos += match.capturedLength();
    } else {
        pos += 2;
    }
    lineStart = false;
}

void RubyBlanker::skipCharacterLiteral()
{
    if (pos + 2 >= n)
        pos += 2;
    else
        pos += text.at(pos + 2).isLetterOrNumber() ? 1 : 2;
    lineStart = false;
}

QString RubyBlanker::run()
{
    while (pos < n) {
        const QChar c = text.at(pos);
        if (c == kLineFeed) {
            ++pos;
            lineStart = true;
            consumeHeredocBodies();
        } else if (lineStart
                   && QStringRef(&text, pos, qMin(6, n - pos)) == QLatin1String("=begin")) {
            blankDocumentation();
        } else if (c.isSpace()) {
            ++pos;
        } else if (c == QLatin1Char('#')) {
            const int end = lineFeedFrom(pos);
            blank(pos, end);
            pos = end;
            lineStart = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            blankQuoted(c);
        } else if (c == QLatin1Char('%') && blankPercentLiteral()) {
            // The literal has already moved `pos`. When the call returns false, nothing was
            // consumed and the sign is passed as plain code.
            continue;
        } else if (c == QLatin1Char('<') && pos + 1 < n && text.at(pos + 1) == QLatin1Char('<')) {
            noteHeredoc();
        } else if (c == QLatin1Char('?') && pos > 0 && pos + 1 < n && text.at(pos - 1).isSpace()
                   && !text.at(pos + 1).isSpace()) {
            skipCharacterLiteral();
        } else {
            lineStart = false;
            ++pos;
        }
    }
    return out;
}

} // namespace

// The result has the length and the line feeds of `text`, which scanRubyDeclarations relies on.
QString blankRubyNoise(const QString& text)
{
    return RubyBlanker(text).run();
}
