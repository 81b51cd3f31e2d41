/*
 * Estimates how deep an HTML text nests without building a tree, by scanning its tags and keeping
 * a stack of open element names. Each start tag first pops the elements that canContain() says
 * cannot hold it, then is pushed unless it is void, self-closed, or a complete script or style
 * tag. An end tag cuts the stack back to its element. The scan stops as soon as the stack grows
 * past the limit, which makes it a cheap test to run before a real parse.
 */
#include "weblinks/HtmlNesting.h"

#include <QSet>
#include <QStringList>
#include <QVector>

namespace WebLinks {

namespace {

// Elements without content; they are not pushed, since no end tag would take them off the stack.
const QSet<QString>& voidTags()
{
    static const QSet<QString> tags = {
        QStringLiteral("area"),    QStringLiteral("base"),     QStringLiteral("basefont"),
        QStringLiteral("bgsound"), QStringLiteral("br"),       QStringLiteral("col"),
        QStringLiteral("command"), QStringLiteral("embed"),    QStringLiteral("frame"),
        QStringLiteral("hr"),      QStringLiteral("image"),    QStringLiteral("img"),
        QStringLiteral("input"),   QStringLiteral("isindex"),  QStringLiteral("keygen"),
        QStringLiteral("link"),    QStringLiteral("menuitem"), QStringLiteral("meta"),
        QStringLiteral("nextid"),  QStringLiteral("param"),    QStringLiteral("source"),
        QStringLiteral("track"),   QStringLiteral("wbr")};
    return tags;
}

// Start tags that end an open p, as HTML lets its end tag be left out.
const QSet<QString>& notInParagraph()
{
    static const QSet<QString> tags = {
        QStringLiteral("address"),    QStringLiteral("article"),  QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("details"),  QStringLiteral("div"),
        QStringLiteral("dl"),         QStringLiteral("fieldset"), QStringLiteral("figcaption"),
        QStringLiteral("figure"),     QStringLiteral("footer"),   QStringLiteral("form"),
        QStringLiteral("h1"),         QStringLiteral("h2"),       QStringLiteral("h3"),
        QStringLiteral("h4"),         QStringLiteral("h5"),       QStringLiteral("h6"),
        QStringLiteral("header"),     QStringLiteral("hr"),       QStringLiteral("main"),
        QStringLiteral("nav"),        QStringLiteral("ol"),       QStringLiteral("p"),
        QStringLiteral("pre"),        QStringLiteral("section")};
    return tags;
}

// Tells whether parent may stay open when child starts. Parents without a rule of their own accept
// everything.
bool canContain(const QString& parent, const QString& child)
{
    auto is = [](const QString& name, std::initializer_list<const char*> names) {
        for (const char* candidate : names) {
            if (name == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    if (parent == QLatin1String("li"))
        return child != QLatin1String("li");
    if (is(parent, {"dt", "dd"}))
        return !is(child, {"dt", "dd"});
    if (parent == QLatin1String("p"))
        return !notInParagraph().contains(child);
    if (parent == QLatin1String("colgroup"))
        return child == QLatin1String("col");
    if (is(parent, {"rb", "rt", "rp"}))
        return !is(child, {"rb", "rt", "rp"});
    if (parent == QLatin1String("optgroup"))
        return child != QLatin1String("optgroup");
    if (parent == QLatin1String("tr"))
        return child != QLatin1String("tr");
    if (is(parent, {"td", "th"}))
        return !is(child, {"td", "th", "tr"});
    return true;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':');
}

} // namespace

bool htmlNestingExceeds(const QString& text, int limit)
{
    QStringList open;
    const int size = text.size();
    int i = 0;
    // Gives the position after the terminator, or the end of the text when it is missing, which
    // ends the scan.
    auto skipPast = [&](const QString& terminator, int from) {
        const int at = text.indexOf(terminator, from, Qt::CaseInsensitive);
        return at < 0 ? size : at + terminator.size();
    };
    while (i < size) {
        const int lt = text.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= size)
            break;
        const QChar next = text.at(lt + 1);
        // Must come before the "!" case: a comment may contain ">", and skipping to the first one
        // would read the rest of the comment as tags.
        if (text.midRef(lt, 4) == QLatin1String("<!--")) {
            i = skipPast(QStringLiteral("-->"), lt + 4);
            continue;
        }
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            i = skipPast(QStringLiteral(">"), lt + 2);
            continue;
        }
        const bool closing = next == QLatin1Char('/');
        int j = lt + (closing ? 2 : 1);
        const int nameStart = j;
        while (j < size && isNameChar(text.at(j)))
            ++j;
        // No name follows, as in "a < b", so this is plain text and the scan resumes one character
        // on.
        if (j == nameStart) {
            i = lt + 1;
            continue;
        }
        const QString name = text.mid(nameStart, j - nameStart).toLower();
        if (closing) {
            // With div, p, b open, an end tag for p is found at index 1 and leaves only div. An
            // end tag without an open element changes nothing.
            const int at = open.lastIndexOf(name);
            if (at >= 0)
                open.erase(open.begin() + at, open.end());
            i = skipPast(QStringLiteral(">"), j);
            continue;
        }
        // Repeats because one tag can close several elements: with table, tr, td open, a new tr
        // closes td, then the old tr, and stops at table. It runs before the void check, so an hr
        // still closes an open p.
        while (!open.isEmpty() && !canContain(open.last(), name))
            open.removeLast();
        // Attributes up to ">", quoted values skipped whole; another "<" breaks the tag off.
        bool selfClosed = false;
        bool ended = false;
        while (j < size) {
            const QChar c = text.at(j);
            if (c == QLatin1Char('>')) {
                selfClosed = j > 0 && text.at(j - 1) == QLatin1Char('/');
                ended = true;
                ++j;
                break;
            }
            if (c == QLatin1Char('<'))
                break;
            // Only a quote after "=" starts a quoted value. Skipping it whole keeps the ">" in
            // title="a > b" from ending the tag. An unclosed quote runs to the end of the text.
            if (c == QLatin1Char('=')) {
                int k = j + 1;
                while (k < size && text.at(k).isSpace())
                    ++k;
                if (k < size
                    && (text.at(k) == QLatin1Char('"') || text.at(k) == QLatin1Char('\''))) {
                    const int close = text.indexOf(text.at(k), k + 1);
                    j = close < 0 ? size : close + 1;
                    continue;
                }
            }
            ++j;
        }
        i = j;
        if (voidTags().contains(name) || selfClosed)
            continue;
        // Markup inside strings or selectors must not count as elements. The element is not
        // pushed, because its end tag is skipped here as well. A tag broken off before ">" has no
        // such content and is pushed below.
        if (ended && (name == QLatin1String("script") || name == QLatin1String("style"))) {
            i = skipPast(QStringLiteral("</") + name, j);
            continue;
        }
        open.append(name);
        // With a limit of 400 the 401st open element gives the answer. Stopping here also keeps
        // the stack, and so the search for an end tag's element, short.
        if (open.size() > limit)
            return true;
    }
    return false;
}

} // namespace WebLinks
