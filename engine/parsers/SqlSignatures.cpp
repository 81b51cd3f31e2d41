// Parameters and return clauses of CREATE PROCEDURE and CREATE FUNCTION.

#include "parsers/SqlScript.h"

#include "syntax/SignatureParts.h"

namespace {

// The raw parameter text cut at the commas that lie outside brackets and
// double-quoted names of its blanked copy: an apostrophe inside a comment
// must not hide the commas after it. Each part is simplified.
QStringList sqlParameterParts(const QString& raw, const QString& blanked)
{
    QStringList parts;
    int depth = 0;
    bool inName = false;
    int partStart = 0;
    // Adds the text from partStart up to a comma and moves partStart past that comma. Pieces that
    // are empty after simplifying are dropped, so "a INT, , b INT" gives two parts.
    auto flush = [&](int end) {
        const QString part = raw.mid(partStart, end - partStart).simplified();
        if (!part.isEmpty())
            parts.append(part);
        partStart = end + 1;
    };
    for (int i = 0; i < blanked.size(); ++i) {
        const QChar c = blanked.at(i);
        // Between double quotes nothing is counted: a comma or bracket inside a quoted name
        // neither splits the list nor changes the depth.
        if (c == QLatin1Char('"')) {
            inName = !inName;
        } else if (inName) {
            continue;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')
                   || c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')
                   || (c == QLatin1Char('>')
                       && (i == 0
                           || (blanked.at(i - 1) != QLatin1Char('-')
                               && blanked.at(i - 1) != QLatin1Char('='))))) {
            // The arrows "->" and "=>" do not count as closers. The floor at zero keeps a stray
            // closer from driving the depth negative, which would hide the commas after it.
            depth = qMax(0, depth - 1);
        } else if (c == QLatin1Char(',') && depth == 0) {
            flush(i);
        }
    }
    // The last part has no comma behind it, so it is added here.
    flush(blanked.size());
    return parts;
}

QVariantList sqlParameters(const QString& raw, const QString& blanked)
{
    // Groups: leading direction, name, type, default, trailing word. "@qty INT = 5 OUTPUT" gives
    // "@qty", "INT", "5" and "OUTPUT". The type and default are matched lazily so that the later
    // optional groups can claim their text.
    static const QRegularExpression paramPattern(
        QStringLiteral(
            R"(^(?:(IN|OUT|INOUT)\s+)?(@?[A-Za-z_][\w@$#]*)\s+(?:AS\s+)?(.+?)(?:\s*=\s*(\S.*?))?(?:\s+(OUTPUT|OUT|READONLY))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    QVariantList parameters;
    for (const QString& part : sqlParameterParts(raw, blanked)) {
        const QRegularExpressionMatch match = paramPattern.match(part);
        // A part needs at least a name and a type; a lone word adds no parameter.
        if (!match.hasMatch())
            continue;
        QVariantMap parameter = makeSignatureParameter(match.captured(2), match.captured(3));
        // A leading direction wins over a trailing word and is stored in upper case, so "inout"
        // becomes "INOUT".
        if (!match.captured(1).isEmpty())
            parameter.insert(QStringLiteral("direction"), match.captured(1).toUpper());
        else if (!match.captured(5).isEmpty())
            parameter.insert(QStringLiteral("direction"), QStringLiteral("OUT"));
        const QString value = match.captured(4).trimmed();
        if (!value.isEmpty())
            parameter.insert(QStringLiteral("default"), value);
        parameters.append(parameter);
    }
    return parameters;
}

QVariantMap returnText(const QString& text)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("text"), text);
    return entry;
}

} // namespace

// All boundaries are found on the blanked statement, and the same offsets then cut the raw text.
// Brackets or keywords in comments and strings therefore cannot move them, while string defaults
// keep their text.
void applySqlRoutineSignature(const SqlScript& script, SqlObject& routine, int nameEnd)
{
    static const QRegularExpression tsqlEnd(QStringLiteral(R"(\b(AS|RETURNS|WITH)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returnsPattern(
        QStringLiteral(R"(\bRETURNS\s+(@\w+\s+)?(TABLE\b|[A-Za-z_][\w]*(?:\s*\([^)]*\))?))"),
        QRegularExpression::CaseInsensitiveOption);

    const QString statement = script.blankedStatement(routine);
    int p = nameEnd;
    while (p < statement.size() && statement.at(p).isSpace())
        ++p;
    // Equal start and end mean an empty parameter list, which is what remains when neither branch
    // below finds an end.
    int listStart = p;
    int listEnd = p;
    int returnStart = p;
    if (p < statement.size() && statement.at(p) == QLatin1Char('(')) {
        // Counting the depth lets types such as DECIMAL(10,2) stand inside the list without ending
        // it at their own parenthesis.
        int depth = 0;
        for (int i = p; i < statement.size(); ++i) {
            if (statement.at(i) == QLatin1Char('(')) {
                ++depth;
            } else if (statement.at(i) == QLatin1Char(')') && --depth == 0) {
                listStart = p + 1;
                listEnd = i;
                returnStart = i + 1;
                break;
            }
        }
    } else {
        // Without parentheses the list runs up to the first whole word AS, RETURNS or WITH: in "p
        // @id INT AS" it is "@id INT " after the name.
        const QRegularExpressionMatch end = tsqlEnd.match(statement, p);
        if (end.hasMatch()) {
            listEnd = end.capturedStart();
            returnStart = listEnd;
        }
    }

    QVariantMap& symbol = routine.symbol;
    const int length = listEnd - listStart;
    // Statement offsets are relative to routine.start, so it is added for the raw text. Both
    // slices must have the same length because commas found in one cut the other.
    symbol.insert(QStringLiteral("parameters"),
                  sqlParameters(script.raw.mid(routine.start + listStart, length),
                                statement.mid(listStart, length)));
    QString returns;
    if (routine.kind == QLatin1String("function")) {
        // The search begins behind the parameter list. Only the type is kept: "RETURNS @t TABLE"
        // gives "TABLE", and "RETURNS DECIMAL(10, 2)" keeps its size. With no match the text is
        // "value".
        const QRegularExpressionMatch match = returnsPattern.match(statement, returnStart);
        returns = match.hasMatch() ? match.captured(2).simplified() : QStringLiteral("value");
    } else {
        returns = QStringLiteral("result sets / OUT parameters");
    }
    symbol.insert(QStringLiteral("returns"), QVariantList{returnText(returns)});
    symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
}
