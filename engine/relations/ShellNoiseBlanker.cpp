/*
 * Overwrites with spaces the comments, quoted text and here-document bodies of a shell script, so
 * that what remains reads as code. Line feeds and the text's length are kept, so positions and
 * line numbers still match the source. A code scan moves forward and hands quotes and
 * here-documents to their own scanners, which blank their stretch and return the index to resume
 * at. Command substitutions, bare or in double quotes, go back to the code scan by recursion, so
 * the commands in them survive.
 */
#include "relations/ShellNoiseBlanker.h"

#include <QRegularExpression>

namespace {

// Command substitutions nest by recursion; deeper nesting is read as plain
// code so that a pathological script cannot exhaust the stack.
constexpr int kMaxNesting = 200;

const QChar kLineFeed = QLatin1Char('\n');
const QChar kBackquote = QLatin1Char('`');
const QChar kCloseParen = QLatin1Char(')');

} // namespace

ShellNoiseBlanker::ShellNoiseBlanker(const QString& source) : text(source), length(source.size()) {}

int ShellNoiseBlanker::scanCode(int position, QChar stop)
{
    return scanCodeNested(position, stop, 0);
}

// Both bounds are clamped because a scanner that skips an escaped character can end one past the
// text.
void ShellNoiseBlanker::blank(int from, int to)
{
    const int end = qMin(to, length);
    for (int i = qMax(from, 0); i < end; ++i) {
        if (text.at(i) != kLineFeed)
            text[i] = QLatin1Char(' ');
    }
}

// Tests a single line from its first column: `build() {` counts, and so does `build()` alone,
// whose brace may come on the next line, but an indented header does not.
bool ShellNoiseBlanker::functionHeaderStartsAt(int position) const
{
    static const QRegularExpression header(QStringLiteral(
        "^(?:function\\s+[A-Za-z_][\\w:.-]*|[A-Za-z_][\\w:.-]*\\s*\\(\\s*\\))\\s*(?:\\{|$)"));
    if (position >= length)
        return false;
    int end = text.indexOf(kLineFeed, position);
    if (end < 0)
        end = length;
    return header.match(text.mid(position, end - position)).hasMatch();
}

// Returns the index just past `stop`, or `length` when it never comes; a null `stop` reads to the
// end.
int ShellNoiseBlanker::scanCodeNested(int position, QChar stop, int nesting)
{
    if (position >= length)
        return length;
    const bool canNest = nesting < kMaxNesting;
    int i = qMax(position, 0);
    // Counts open plain parentheses, so that in `$(a (b) c)` the first `)` only brings the depth
    // back to 0 and the second one ends the substitution.
    int depth = 0;
    while (i < length) {
        const QChar u = text.at(i);
        if (u == QLatin1Char('\\')) {
            i += 2;
        } else if (!stop.isNull() && u == stop && (stop != kCloseParen || depth == 0)) {
            return i + 1;
        } else if (u == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (u == kCloseParen && depth > 0) {
            --depth;
            ++i;
        } else if (u == QLatin1Char('"')) {
            i = scanDoubleQuoted(i, nesting);
        } else if (u == QLatin1Char('#')) {
            // A `#` inside a word, as in `${#list}` or `a#b`, is not a comment.
            const bool opensComment =
                i == 0 || text.at(i - 1).isSpace() || text.at(i - 1) == QLatin1Char(';');
            if (opensComment) {
                int end = text.indexOf(kLineFeed, i);
                if (end < 0)
                    end = length;
                blank(i, end);
                i = end;
            } else {
                ++i;
            }
        } else if (u == QLatin1Char('$')) {
            // Both characters of `$(` are skipped, so its parenthesis is not counted in the nested
            // depth.
            if (canNest && i + 1 < length && text.at(i + 1) == QLatin1Char('('))
                i = scanCodeNested(i + 2, kCloseParen, nesting + 1);
            else
                ++i;
        } else if (u == QLatin1Char('\'')) {
            i = scanSingleQuoted(i);
        } else if (u == QLatin1Char('<')) {
            i = scanHereDocument(i);
        } else if (u == kBackquote && canNest) {
            i = scanCodeNested(i + 1, kBackquote, nesting + 1);
        } else {
            ++i;
        }
    }
    return length;
}

// Returns where the code scan resumes; only substitutions stay code.
int ShellNoiseBlanker::scanDoubleQuoted(int quote, int nesting)
{
    const bool canNest = nesting < kMaxNesting;
    // `start` marks string text not yet blanked. In `"a $(b) c"`, `a ` is blanked on reaching `$`,
    // `start` then moves past `)`, and ` c` goes at the closing quote.
    int start = quote + 1;
    int j = start;
    while (j < length) {
        const QChar c = text.at(j);
        if (c == QLatin1Char('\\')) {
            j += 2;
        } else if (c == kBackquote && canNest) {
            blank(start, j);
            start = j = scanCodeNested(j + 1, kBackquote, nesting + 1);
        } else if (c == QLatin1Char('$') && canNest && j + 1 < length
                   && text.at(j + 1) == QLatin1Char('(')) {
            blank(start, j);
            start = j = scanCodeNested(j + 2, kCloseParen, nesting + 1);
        } else if (c == kLineFeed) {
            // An unterminated string ends before the next function header.
            if (functionHeaderStartsAt(j + 1)) {
                blank(start, j);
                return j + 1;
            }
            ++j;
        } else if (c == QLatin1Char('"')) {
            blank(start, j);
            return j + 1;
        } else {
            ++j;
        }
    }
    blank(start, length);
    return length;
}

int ShellNoiseBlanker::scanSingleQuoted(int quote)
{
    // Only `$'...'` has escapes: `'a\'` ends at its second quote, while `$'a\'b'` runs on to the
    // last.
    const bool ansi = quote >= 1 && text.at(quote - 1) == QLatin1Char('$');
    const int start = quote + 1;
    int j = start;
    while (j < length) {
        if (text.at(j) == QLatin1Char('\'')) {
            blank(start, j);
            return j + 1;
        }
        // `k` steps onto an escaped character, so an escaped quote closes nothing but an escaped
        // line feed still gets the header test.
        int k = j;
        if (ansi && text.at(j) == QLatin1Char('\\'))
            k = j + 1;
        if (k < length && text.at(k) == kLineFeed && functionHeaderStartsAt(k + 1)) {
            blank(start, k);
            return k + 1;
        }
        j = k + 1;
    }
    blank(start, j);
    return length;
}

int ShellNoiseBlanker::scanHereDocument(int position)
{
    static const QRegularExpression heredoc(QStringLiteral("<<-?\\s*['\"]?([A-Za-z_]\\w*)['\"]?"));
    if (position + 1 >= length || text.at(position + 1) != QLatin1Char('<'))
        return position + 1;
    // Only an introducer starting right here counts.
    const QRegularExpressionMatch introducer = heredoc.match(
        text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    if (!introducer.hasMatch())
        return position + 1;
    // The body begins on the next line, so the rest of the introducer's line, such as a pipe, is
    // kept.
    const int lineEnd = text.indexOf(kLineFeed, position);
    if (lineEnd < 0)
        return position + 1;
    const QRegularExpression terminator(
        QStringLiteral("^\\s*%1\\s*$").arg(QRegularExpression::escape(introducer.captured(1))),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch close = terminator.match(text, lineEnd + 1);
    // The terminator line is blanked with the body; without one, everything to the end of the text
    // is body.
    const int end = close.hasMatch() ? close.capturedEnd(0) : length;
    blank(lineEnd + 1, end);
    return qMax(end, position + 1);
}
