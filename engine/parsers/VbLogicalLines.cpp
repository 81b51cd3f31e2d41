/*
 * Turns VB source text into logical lines: comments are removed, continued lines are joined, and
 * the first and last source line of each statement are kept. Each raw line goes through string
 * blanking, comment removal and trimming, and is then added to a pending statement until nothing
 * continues it. The inString flag is carried from one raw line to the next, so lines must be
 * processed in order.
 */
#include "parsers/VbParsing.h"

namespace {

const QChar kQuote = QLatin1Char('"');

bool isCommentStart(QChar c)
{
    // VB also takes the curly single quotes, U+2018 and U+2019, as comment starts.
    return c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019);
}

bool isRemLine(const QString& line)
{
    // The blank after REM keeps names such as Remove from being taken for a comment.
    const QString trimmed = line.trimmed();
    return trimmed.compare(QLatin1String("REM"), Qt::CaseInsensitive) == 0
           || trimmed.startsWith(QLatin1String("REM "), Qt::CaseInsensitive);
}

// The line with string contents and quotes made spaces, for lines that
// touch a string spanning lines; `inString` carries over. A comment start
// outside strings ends the walk, so a quote in a comment opens nothing.
QString blankVbStrings(const QString& line, bool& inString)
{
    QString copy = line;
    // Returning before the walk keeps a quote in a REM line from opening a string.
    if (!inString && isRemLine(line))
        return copy;
    for (int i = 0; i < copy.size(); ++i) {
        const QChar c = copy.at(i);
        if (!inString && isCommentStart(c))
            break;
        if (c == kQuote) {
            // A doubled quote inside a string stands for one quote character and does not close
            // it. Both are blanked and skipped, so the copy keeps its length.
            if (inString && i + 1 < copy.size() && copy.at(i + 1) == kQuote) {
                copy[i] = QLatin1Char(' ');
                copy[++i] = QLatin1Char(' ');
                continue;
            }
            inString = !inString;
            copy[i] = QLatin1Char(' ');
        } else if (inString) {
            copy[i] = QLatin1Char(' ');
        }
    }
    return copy;
}

bool continuesImplicitly(const QString& piece)
{
    if (piece.isEmpty())
        return false;
    const QChar last = piece.at(piece.size() - 1);
    return last == QLatin1Char(',') || last == QLatin1Char('(') || last == QLatin1Char('{')
           || last == QLatin1Char('&') || last == QLatin1Char('=');
}

} // namespace

QString stripVbComment(const QString& line)
{
    bool inString = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A doubled quote flips the flag twice and leaves it unchanged, so it needs no case of its
        // own.
        if (c == kQuote)
            inString = !inString;
        else if (!inString && isCommentStart(c))
            return line.left(i);
    }
    return isRemLine(line) ? QString() : line;
}

QVector<VbLogicalLine> vbLogicalLines(const QString& text)
{
    const QStringList raw = text.split(QLatin1Char('\n'));
    QVector<VbLogicalLine> lines;
    VbLogicalLine pending;
    bool inString = false;
    for (int i = 0; i < raw.size(); ++i) {
        const bool startedInString = inString;
        const QString copy = blankVbStrings(raw.at(i), inString);
        // The comment scan starts outside a string on each line, which would misread a line that
        // begins inside one. Such lines, and those that leave a string open, use the blanked copy;
        // others keep their string contents.
        QString piece = stripVbComment(!startedInString && !inString ? raw.at(i) : copy);
        piece.remove(QLatin1Char('\r'));
        if (i == 0 && piece.startsWith(QChar(0xFEFF)))
            piece.remove(0, 1);
        piece = piece.trimmed();

        if (pending.text.isEmpty())
            pending.firstLine = i + 1;
        pending.lastLine = i + 1;
        bool continues = false;
        if (piece.endsWith(QLatin1String(" _")) || piece == QLatin1String("_")) {
            continues = true;
            piece.chop(1);
            piece = piece.trimmed();
        }
        if (!pending.text.isEmpty())
            pending.text += QLatin1Char(' ');
        pending.text += piece;
        if (continuesImplicitly(piece))
            continues = true;
        if (!continues) {
            if (!pending.text.trimmed().isEmpty())
                lines.append(pending);
            pending = VbLogicalLine();
        }
    }
    // Text that ends in the middle of a continuation is still kept as a statement.
    if (!pending.text.trimmed().isEmpty())
        lines.append(pending);
    return lines;
}

QString snippetFromVbLines(const QStringList& rawLines, int first, int last)
{
    constexpr int kMaxLines = 10;
    if (last < first)
        return QString();
    QStringList taken;
    for (int n = first; n <= last && n <= rawLines.size() && taken.size() < kMaxLines; ++n) {
        if (n < 1)
            continue;
        QString line = rawLines.at(n - 1);
        line.remove(QLatin1Char('\r'));
        if (n == 1 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        taken.append(line);
    }
    if (last - first > kMaxLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

QString vbModifiersPattern()
{
    // The group may match nothing, so declarations without modifiers pass. It captures nothing, so
    // patterns that embed it keep their own group numbers.
    static const QString pattern = QStringLiteral(
        R"((?:(?:Public|Private|Protected|Friend|Shared|Shadows|Overloads|Overrides|Overridable|NotOverridable|MustOverride|MustInherit|NotInheritable|Partial|ReadOnly|WriteOnly|Default|Static|Async|Iterator|WithEvents|Widening|Narrowing|Const|Dim)\s+)*)");
    return pattern;
}
