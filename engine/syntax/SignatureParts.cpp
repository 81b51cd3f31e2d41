/*
 * Cuts a callable's parameter text at its top-level commas and builds the record for one
 * parameter. The cut is a single pass that tracks open brackets by kind and whether it is inside
 * quotes; it leaves each part whole, without telling name from type.
 */
#include "syntax/SignatureParts.h"

QStringList splitTopLevelSignatureParts(const QString& text)
{
    QStringList parts;
    QString current;
    int parens = 0;
    int squares = 0;
    int braces = 0;
    int angles = 0;
    bool inSingle = false;
    bool inDouble = false;
    // Stopping at zero keeps a stray closer from pushing a depth negative, which would block later
    // splits: "a), b" still gives "a)" and "b".
    auto close = [](int& depth) {
        if (depth > 0)
            --depth;
    };
    // Empty parts are dropped, so "a,,b" and "a,b," both give two parts.
    auto flush = [&]() {
        const QString part = current.trimmed();
        if (!part.isEmpty())
            parts.append(part);
        current.clear();
    };

    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar previous = i > 0 ? text.at(i - 1) : QChar();
        const bool escaped = previous == QLatin1Char('\\');
        if (c == QLatin1Char('\'') && !inDouble && !escaped)
            inSingle = !inSingle;
        else if (c == QLatin1Char('"') && !inSingle && !escaped)
            inDouble = !inDouble;

        if (!inSingle && !inDouble) {
            switch (c.unicode()) {
            case '(': ++parens; break;
            case '[': ++squares; break;
            case '{': ++braces; break;
            case '<': ++angles; break;
            case ')': close(parens); break;
            case ']': close(squares); break;
            case '}': close(braces); break;
            case '>':
                // The ">" of an arrow is not a closing angle bracket.
                if (previous != QLatin1Char('-') && previous != QLatin1Char('='))
                    close(angles);
                break;
            case ',':
                // In "map<int, int> m, int n" the first comma is met at angle depth 1 and kept,
                // the second at 0 and cut.
                if (parens == 0 && squares == 0 && braces == 0 && angles == 0) {
                    flush();
                    // Skips the append below, so the separating comma lands in neither part.
                    continue;
                }
                break;
            default: break;
            }
        }
        current.append(c);
    }
    // The last part has no comma after it to flush it.
    flush();
    return parts;
}

QVariantMap makeSignatureParameter(const QString& name, const QString& type)
{
    QVariantMap parameter;
    parameter.insert(QStringLiteral("name"), name.trimmed());
    parameter.insert(QStringLiteral("type"), type.trimmed());
    return parameter;
}
