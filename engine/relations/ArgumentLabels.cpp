/*
 * Reads the parameter list out of a Swift declaration's source text and decides whether a call's
 * argument labels could fill it. swiftDeclaredParameters finds the opening parenthesis, splits the
 * list at its top-level commas and reduces each piece to a label and two flags. argumentLabelsFit
 * then takes that list and matches it from left to right against the labels of a call. The scan is
 * plain text matching, so a header it cannot read gives false rather than a guess. Nothing is
 * shared between calls.
 */
#include "relations/ArgumentLabels.h"

namespace {

// How far into a snippet a header is looked for, and how long it may be.
constexpr int kHeaderSearchLimit = 4000;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the parameter list of the declaration named `name` opens: after the
// name as a whole word, an optional "?" or "!" and generic parameters.
int parameterListStart(const QString& snippet, const QString& name)
{
    const int limit = qMin(snippet.size(), kHeaderSearchLimit);
    int from = 0;
    while (from < limit) {
        const int at = snippet.indexOf(name, from);
        if (at < 0 || at >= limit)
            return -1;
        // Moving past this mention first lets each continue below go on to the next one.
        from = at + name.size();
        // Whole words only: looking for "add" passes over "addAll" and "_add".
        if ((at > 0 && isWordChar(snippet.at(at - 1)))
            || (from < snippet.size() && isWordChar(snippet.at(from))))
            continue;
        // Not a mention in a comment line above the declaration.
        const int lineStart = snippet.lastIndexOf(QLatin1Char('\n'), at) + 1;
        if (snippet.midRef(lineStart, at - lineStart).trimmed().startsWith(QLatin1String("//")))
            continue;
        int i = from;
        if (i < snippet.size()
            && (snippet.at(i) == QLatin1Char('?') || snippet.at(i) == QLatin1Char('!')))
            ++i;
        while (i < snippet.size() && snippet.at(i).isSpace())
            ++i;
        if (i < snippet.size() && snippet.at(i) == QLatin1Char('<')) {
            // Nested generics are counted, so in "<T: Box<Int>>" depth goes 1, 2, 1, 0 and the
            // scan stops at the last bracket.
            int depth = 0;
            for (; i < limit; ++i) {
                if (snippet.at(i) == QLatin1Char('<'))
                    ++depth;
                else if (snippet.at(i) == QLatin1Char('>') && --depth == 0)
                    break;
            }
            ++i;
            while (i < snippet.size() && snippet.at(i).isSpace())
                ++i;
        }
        // Without a parenthesis here this was another use of the name, and the search goes on.
        if (i < snippet.size() && snippet.at(i) == QLatin1Char('('))
            return i;
    }
    return -1;
}

// The parameter texts between the parentheses opening at `open`, split at
// the commas outside any bracket or string; false when the list does not
// close within the limit.
bool splitParameters(const QString& snippet, int open, QStringList* parts)
{
    const int limit = qMin(snippet.size(), open + kHeaderSearchLimit);
    int depth = 0;
    bool inString = false;
    int start = open + 1;
    // Starting on the opening parenthesis itself brings depth to 1, so depth 1 means directly
    // inside the list and 0 means it has closed.
    for (int i = open; i < limit; ++i) {
        const QChar c = snippet.at(i);
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')
                   || c == QLatin1Char('<')) {
            // The ">" of an arrow is not a closing bracket: counted as one, "(done: () -> Void, n:
            // Int)" would end at the arrow.
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')
                   || (c == QLatin1Char('>')
                       && (i == 0 || snippet.at(i - 1) != QLatin1Char('-')))) {
            if (--depth == 0) {
                const QString last = snippet.mid(start, i - start).trimmed();
                // "()" yields no parts, while an empty text after a comma is kept and later makes
                // the header unreadable.
                if (!last.isEmpty() || !parts->isEmpty())
                    parts->append(last);
                return true;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            parts->append(snippet.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    return false;
}

// The index of the first ':' (or '=' when `equals`) outside brackets.
int topLevelIndex(const QString& text, QChar wanted)
{
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')
            || c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')
                 || (c == QLatin1Char('>') && (i == 0 || text.at(i - 1) != QLatin1Char('-'))))
            --depth;
        else if (c == wanted && depth == 0)
            return i;
    }
    return -1;
}

} // namespace

bool swiftDeclaredParameters(const QString& snippet, const QString& name,
                             QVector<DeclaredParameter>* parameters)
{
    // An empty name would match everywhere without moving the search forward.
    if (name.isEmpty())
        return false;
    const int open = parameterListStart(snippet, name);
    if (open < 0)
        return false;
    QStringList parts;
    if (!splitParameters(snippet, open, &parts))
        return false;
    // A false return before this point leaves the output untouched; a later one may leave only the
    // first parameters in it.
    parameters->clear();
    for (const QString& part : qAsConst(parts)) {
        const int colon = topLevelIndex(part, QLatin1Char(':'));
        if (colon <= 0)
            return false;
        // "for name" gives two words and the label "for"; a single word is both label and name; "_
        // x" gives an empty label.
        const QStringList names =
            part.left(colon).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (names.isEmpty() || names.size() > 2)
            return false;
        DeclaredParameter parameter;
        parameter.label = names.first() == QLatin1String("_") ? QString() : names.first();
        const QString rest = part.mid(colon + 1);
        // Searched only after the colon and outside brackets, so "[String: Int] = [:]" is found to
        // have a default.
        const int equals = topLevelIndex(rest, QLatin1Char('='));
        parameter.optional = equals >= 0;
        // The default is cut off first, as the dots belong to the type.
        parameter.variadic =
            (equals >= 0 ? rest.left(equals) : rest).trimmed().endsWith(QLatin1String("..."));
        parameters->append(parameter);
    }
    return true;
}

bool argumentLabelsFit(const QVector<DeclaredParameter>& parameters, const QStringList& labels,
                       bool trailingClosure)
{
    int next = 0;
    for (int i = 0; i < labels.size(); ++i) {
        const QString& label = labels.at(i);
        // Passes over defaulted parameters the call leaves out: for a, b = 1, c and the labels a,
        // c, next goes from 1 to 2.
        while (next < parameters.size() && parameters.at(next).label != label
               && parameters.at(next).optional)
            ++next;
        if (next >= parameters.size() || parameters.at(next).label != label)
            return false;
        // A variadic parameter takes the unlabelled arguments after it too.
        if (parameters.at(next).variadic) {
            while (i + 1 < labels.size() && labels.at(i + 1).isEmpty())
                ++i;
        }
        ++next;
    }
    // A trailing closure fills a parameter still open; which one is not
    // weighed.
    if (trailingClosure)
        return true;
    // What the call did not reach must be able to stay empty.
    for (; next < parameters.size(); ++next) {
        if (!parameters.at(next).optional && !parameters.at(next).variadic)
            return false;
    }
    return true;
}
