// Blanking of Kotlin comments and literals, and where a statement ends.

#include "parsers/KotlinParsing.h"

#include <vector>

namespace {

bool isTripleQuote(const QString& text, int at)
{
    return at + 2 < text.size() && text.at(at) == QLatin1Char('"')
           && text.at(at + 1) == QLatin1Char('"') && text.at(at + 2) == QLatin1Char('"');
}

// The end of the string literal whose contents start at `start`: just after
// its closing delimiter, the line feed that ends an unterminated plain
// literal, or the text length. A template inside may hold further literals
// with templates of their own, to any depth; they live on an explicit stack
// so that hostile nesting cannot exhaust the call stack.
int skipKotlinString(const QString& text, int start, bool raw)
{
    struct Literal {
        bool raw = false;
        int templateDepth = -1; // brace depth of the open template, -1 outside one
    };
    const int n = text.size();
    std::vector<Literal> open{{raw, -1}};
    int p = start;
    // Closes the innermost literal at `end` and moves p there, where the
    // template that held it goes on. True when the outermost literal closed,
    // whose end p then is.
    auto close = [&](int end) {
        open.pop_back();
        p = end;
        return open.empty();
    };
    while (true) {
        Literal& literal = open.back();
        if (literal.templateDepth < 0) {
            if (p >= n) {
                if (close(n))
                    return n;
                continue;
            }
            const QChar c = text.at(p);
            if (literal.raw && c == QLatin1Char('"') && isTripleQuote(text, p)) {
                p += 3;
                while (p < n && text.at(p) == QLatin1Char('"'))
                    ++p;
                if (close(p))
                    return p;
            } else if (!literal.raw && c == QLatin1Char('\\')) {
                p += 2;
            } else if (!literal.raw && c == QLatin1Char('"')) {
                if (close(p + 1))
                    return p;
            } else if (!literal.raw && c == QLatin1Char('\n')) {
                if (close(p))
                    return p;
            } else if (c == QLatin1Char('$') && p + 1 < n && text.at(p + 1) == QLatin1Char('{')) {
                literal.templateDepth = 0; // the template scan starts at the '$'
            } else {
                ++p;
            }
            continue;
        }
        // Inside a template: braces nest, literals open, and in a plain
        // literal a line feed abandons the template.
        if (p >= n) {
            literal.templateDepth = -1;
            ++p;
            continue;
        }
        const QChar c = text.at(p);
        if (c == QLatin1Char('{')) {
            ++literal.templateDepth;
        } else if (c == QLatin1Char('}')) {
            if (--literal.templateDepth == 0) {
                literal.templateDepth = -1;
                ++p;
                continue;
            }
        } else if (c == QLatin1Char('"')) {
            const bool nestedRaw = isTripleQuote(text, p);
            open.push_back({nestedRaw, -1});
            p += nestedRaw ? 3 : 1;
            continue;
        } else if (c == QLatin1Char('\n') && !literal.raw) {
            literal.templateDepth = -1;
            ++p;
            continue;
        }
        ++p;
    }
}

} // namespace

QString blankKotlinNoise(const QString& text)
{
    QString out = text;
    const int n = out.size();
    QChar* data = out.data();
    auto blank = [&](int from, int to) {
        for (int k = qMax(from, 0); k < qMin(to, n); ++k) {
            if (data[k] != QLatin1Char('\n'))
                data[k] = QLatin1Char(' ');
        }
    };
    int i = 0;
    while (i < n) {
        const QChar c = data[i];
        const QChar next = i + 1 < n ? data[i + 1] : QChar();
        if (c == QLatin1Char('"')) {
            const bool raw = isTripleQuote(out, i);
            const int end =
                raw ? skipKotlinString(out, i + 3, true) : skipKotlinString(out, i + 1, false);
            blank(i + 1, end - 1);
            i = qMax(i + 1, end);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            int end = out.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int depth = 0;
            int j = i;
            while (j < n) {
                const QChar after = j + 1 < n ? data[j + 1] : QChar();
                if (data[j] == QLatin1Char('/') && after == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (data[j] == QLatin1Char('*') && after == QLatin1Char('/')) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            blank(i, j);
            i = j;
        } else if (c == QLatin1Char('`')) {
            // A backquoted name may hold quotes, brackets, comment openers and
            // keywords (`returns that year's (dark) map`): its inside becomes
            // one word, and names are read from the input text.
            int j = i + 1;
            while (j < n && data[j] != QLatin1Char('\n') && data[j] != QLatin1Char('`'))
                ++j;
            if (j < n && data[j] == QLatin1Char('`')) {
                for (int k = i + 1; k < j; ++k) {
                    if (!data[k].isLetterOrNumber() && data[k] != QLatin1Char('_'))
                        data[k] = QLatin1Char('_');
                }
                i = j + 1;
            } else {
                ++i;
            }
        } else if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && data[j] != QLatin1Char('\n') && data[j] != QLatin1Char('\''))
                j += data[j] == QLatin1Char('\\') ? 2 : 1;
            if (j > i + 1)
                blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

int kotlinStatementEnd(const QString& text, int from, int to)
{
    if (from >= to)
        return to;
    int depth = 0;
    for (int i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            if (depth > 0)
                --depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == 0)
                return i;
            --depth;
        } else if (c == QLatin1Char('\n') && depth == 0) {
            if (i >= to - 1)
                return i;
            int k = i + 1;
            while (k < to && (text.at(k) == QLatin1Char(' ') || text.at(k) == QLatin1Char('\t')))
                ++k;
            if (k >= to)
                return i;
            static const QString continuations = QStringLiteral("&*+-.:=?|");
            if (!continuations.contains(text.at(k)))
                return i;
        }
    }
    return to;
}
