/*
 * Counts the arguments of parenthesised lists in source text and keeps call sites unique by key
 * together with such a count. The constructor walks the range once with a stack of open brackets
 * and stores a count for each "(" that finds its ")", under the offset of the "(". countAt then
 * answers from that table without rescanning the list, looking past its end only for Kotlin.
 * Throughout, -1 means that the number of arguments is not known, which differs from 0, an empty
 * list.
 */
#include "relations/TextArguments.h"

#include <QVector>

namespace {

struct OpenBracket {
    int at;
    QChar bracket;
    int count = 0;        // arguments closed so far
    bool pending = false; // the current argument has text
    // Once set it stays set, so a single unclear argument makes the whole list report -1.
    bool unknown = false;
    int argumentStart = 0; // where the current argument's text begins
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// What one argument's text (from its first non-space) does to the count:
// 1, 0 for none, or -1 to leave the count open.
int argumentWeight(const QString& text, int start, int end, TextArgumentStyle style)
{
    if (start >= end)
        return 0;
    const QChar first = text.at(start);
    // A leading "*" may spread into several arguments, so the list gets no fixed count.
    if (first == QLatin1Char('*'))
        return -1;
    if (style == TextArgumentStyle::Ruby) {
        // A block passed as "&blk" is not counted: "f(a, &blk)" gives 1.
        if (first == QLatin1Char('&'))
            return 0;
        // `name: value` passes a keyword (`Name::X` is a constant).
        int i = start;
        while (i < end && isNameChar(text.at(i)))
            ++i;
        if (i > start && i < end && text.at(i) == QLatin1Char(':')
            && (i + 1 >= end || text.at(i + 1) != QLatin1Char(':')))
            return -1;
    }
    return 1;
}

} // namespace

TextArgumentTable::TextArgumentTable(const QString& text, int from, int to, TextArgumentStyle style)
    : m_text(text), m_to(qMin(to, text.size())), m_style(style)
{
    QVector<OpenBracket> stack;
    auto closeArgument = [&](OpenBracket& open, int end) {
        if (!open.pending)
            return;
        const int weight = argumentWeight(m_text, open.argumentStart, end, m_style);
        if (weight < 0)
            open.unknown = true;
        open.count += qMax(0, weight);
        open.pending = false;
    };
    for (int i = qMax(0, from); i < m_to; ++i) {
        const QChar c = m_text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            // A bracket can itself be the first text of an argument: in "f(a, [b, c])" the "["
            // starts the second one, and the comma inside belongs to the "[" entry, so the list
            // counts 2.
            if (!stack.isEmpty() && !stack.last().pending) {
                stack.last().pending = true;
                stack.last().argumentStart = i;
            }
            OpenBracket open;
            open.at = i;
            open.bracket = c;
            stack.append(open);
            continue;
        }
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            const QChar wanted = c == QLatin1Char(')')   ? QLatin1Char('(')
                                 : c == QLatin1Char(']') ? QLatin1Char('[')
                                                         : QLatin1Char('{');
            // A stray closer ends every list it interrupts unread.
            while (!stack.isEmpty() && stack.last().bracket != wanted)
                stack.removeLast();
            if (stack.isEmpty())
                continue;
            OpenBracket open = stack.takeLast();
            if (open.bracket == QLatin1Char('(')) {
                // No comma follows the last argument, so it is counted here. After a trailing
                // comma nothing is pending, and "f(a,)" stays at 1.
                closeArgument(open, i);
                m_lists.insert(open.at, List{open.unknown ? -1 : open.count, i});
            }
            continue;
        }
        if (stack.isEmpty())
            continue;
        OpenBracket& open = stack.last();
        if (c == QLatin1Char(',') && open.bracket == QLatin1Char('(')) {
            if (!open.pending)
                open.unknown = true; // an empty argument: not a list read right
            closeArgument(open, i);
            continue;
        }
        if (!open.pending && !c.isSpace()) {
            open.pending = true;
            open.argumentStart = i;
        }
    }
}

int TextArgumentTable::countAt(int open) const
{
    const auto list = m_lists.constFind(open);
    if (list == m_lists.constEnd())
        return -1;
    // An unknown count stays unknown even when a lambda follows, as adding one to -1 would give a
    // false 0.
    if (list->count < 0 || m_style != TextArgumentStyle::Kotlin)
        return list->count;
    // A lambda after the list is one more argument; one on a later line may
    // be a block of its own.
    bool lineBreak = false;
    // "run(a) {" gives 2, while a brace on a later line gives -1.
    for (int i = list->close + 1; i < m_to; ++i) {
        const QChar c = m_text.at(i);
        if (c == QLatin1Char('\n'))
            lineBreak = true;
        else if (c == QLatin1Char('{'))
            return lineBreak ? -1 : list->count + 1;
        else if (!c.isSpace())
            break;
    }
    return list->count;
}

void listTextCallSite(QVariantList& list, QHash<QString, int>& listed, const QString& key,
                      QVariantMap site, int count, int limit, bool* cut)
{
    static const QString countKey = QStringLiteral("arguments");
    const auto found = listed.constFind(key);
    if (found != listed.constEnd()) {
        QVariant& entry = list[found.value()];
        QVariantMap known = entry.toMap();
        const auto written = known.constFind(countKey);
        // Calls sharing a key but differing in count leave the entry without one. It is not put
        // back later, since a repeated key never adds a count.
        if (written != known.constEnd() && written->toInt() != count) {
            known.remove(countKey);
            entry = known;
        }
        return;
    }
    // The limit stops new keys only; repeats of a listed key are still merged above.
    if (list.size() >= limit) {
        *cut = true;
        return;
    }
    // The stored value is the index the site is about to get, so entries must keep their positions
    // in the list between calls.
    listed.insert(key, list.size());
    if (count >= 0)
        site.insert(countKey, count);
    list.append(site);
}
