#include "index/IndexInternals.h"

#include <QRegularExpression>

// Types that a Swift function declares inside its own body.

namespace ProjectIndex {
namespace detail {

namespace {

// The text with its comments and string literals turned into spaces, so
// that a keyword written in them is not read as a declaration. One pass.
QString codeOnly(const QString& text)
{
    QString code = text;
    const int size = code.size();
    int i = 0;
    while (i < size) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < size ? code.at(i + 1) : QChar();
        int end = i;
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            end = code.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = size;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            end = code.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? size : end + 2;
        } else if (QStringView(code).mid(i, 3) == QLatin1String("\"\"\"")) {
            // A multi-line string, which may hold single quotes of its own.
            end = code.indexOf(QLatin1String("\"\"\""), i + 3);
            end = end < 0 ? size : end + 3;
        } else if (c == QLatin1Char('"')) {
            end = i + 1;
            while (end < size && code.at(end) != QLatin1Char('"')) {
                if (code.at(end) == QLatin1Char('\\'))
                    ++end;
                ++end;
            }
            end = qMin(size, end + 1);
        }
        if (end == i) {
            ++i;
            continue;
        }
        for (int j = i; j < end; ++j) {
            if (code.at(j) != QLatin1Char('\n'))
                code[j] = QLatin1Char(' ');
        }
        i = end;
    }
    return code;
}

} // namespace

QSet<QString> typesDeclaredInBody(const QString& language, const QString& snippet)
{
    if (language != QLatin1String("swift"))
        return {};
    const int body = snippet.indexOf(QLatin1Char('{'));
    if (body < 0)
        return {};
    static const QRegularExpression declaration(
        QStringLiteral("(?<![\\w.])(?:struct|class|enum|actor)\\s+([A-Za-z_]\\w*)"));
    QSet<QString> names;
    const QString code = codeOnly(snippet.mid(body + 1));
    QRegularExpressionMatchIterator matches = declaration.globalMatch(code);
    while (matches.hasNext())
        names.insert(matches.next().captured(1));
    return names;
}

} // namespace detail
} // namespace ProjectIndex
