/*
 * Answers which brace-delimited body, if any, belongs to the type declaration that follows an
 * annotation. Construction pairs all braces once into two parallel lists; each query then walks
 * the words of the declaration's head and looks its "{" up by binary search instead of matching
 * braces again. Offsets are positions in the text given at construction, which is kept by
 * reference and so has to outlive the object unchanged.
 */
#include "links/JavaTypeBodies.h"

#include <QSet>

#include <algorithm>

namespace {

// Annotations and modifiers read before giving up on a declaration: a run of
// thousands of annotations is no header, and each mapping's look-ahead stays
// short.
constexpr int kMaxHeadWords = 32;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

JavaTypeBodies::JavaTypeBodies(const QString& blanked) : m_blanked(blanked)
{
    // One pass pairs every brace.
    QVector<int> open;
    for (int i = 0; i < blanked.size(); ++i) {
        const QChar c = blanked.at(i);
        if (c == QLatin1Char('{')) {
            // The stack holds list indexes, not text offsets, so it is pushed before the append.
            // For "{a{b}}" the openers become 0, 2 and the closers 5, 4.
            open.append(m_openers.size());
            m_openers.append(i);
            m_closers.append(-1);
        } else if (c == QLatin1Char('}') && !open.isEmpty()) {
            m_closers[open.takeLast()] = i;
        }
    }
}

TextSpan JavaTypeBodies::annotatedBody(int from) const
{
    static const QSet<QString> modifiers = {
        QStringLiteral("public"), QStringLiteral("protected"), QStringLiteral("private"),
        QStringLiteral("static"), QStringLiteral("final"),     QStringLiteral("abstract"),
        QStringLiteral("sealed"), QStringLiteral("strictfp"),  QStringLiteral("non"),
    };
    static const QSet<QString> typeWords = {QStringLiteral("class"), QStringLiteral("interface"),
                                            QStringLiteral("enum"), QStringLiteral("record")};
    const QString& text = m_blanked;
    const int n = text.size();
    int at = from;
    // Annotations with their arguments and modifiers, up to the declaration's
    // keyword; each step moves forward.
    for (int words = 0; at < n && words < kMaxHeadWords; ++words) {
        while (at < n && text.at(at).isSpace())
            ++at;
        if (at >= n)
            break;
        if (text.at(at) == QLatin1Char('@')) {
            ++at;
            while (at < n && (isWordChar(text.at(at)) || text.at(at) == QLatin1Char('.')))
                ++at;
            int next = at;
            while (next < n && text.at(next).isSpace())
                ++next;
            if (next < n && text.at(next) == QLatin1Char('(')) {
                // Depth keeps a nested annotation's ")" from ending the list early. An unclosed
                // list leaves `at` past the end, which stops the outer loop.
                int depth = 0;
                for (at = next; at < n; ++at) {
                    if (text.at(at) == QLatin1Char('('))
                        ++depth;
                    else if (text.at(at) == QLatin1Char(')') && --depth == 0)
                        break;
                }
                ++at;
            }
            continue;
        }
        if (text.at(at) == QLatin1Char('-')) { // non-sealed
            ++at;
            continue;
        }
        const int start = at;
        while (at < n && isWordChar(text.at(at)))
            ++at;
        if (at == start)
            return TextSpan();
        const QString word = text.mid(start, at - start);
        if (modifiers.contains(word))
            continue;
        // A method's return type or a field's type ends the search here: `public String list()`
        // stops at "String" with an empty span.
        if (!typeWords.contains(word))
            return TextSpan();
        const int open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            return TextSpan();
        const auto opener = std::lower_bound(m_openers.cbegin(), m_openers.cend(), open);
        const int close = m_closers.at(int(opener - m_openers.cbegin()));
        // The end is exclusive, one past the "}"; an unclosed body reaches to the end of the text.
        return TextSpan{open, close < 0 ? n : close + 1};
    }
    return TextSpan();
}
