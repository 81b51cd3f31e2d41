// The tables built once per Kotlin file, so that the walk and the signature
// scans answer "where does this bracket close", "where is the next '('" or
// "where does the next sibling start" without scanning the text again.

#include "parsers/KotlinParsing.h"

#include <climits>
#include <vector>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QVector<int> bracketClosers(const QString& text)
{
    QVector<int> closer(text.size(), -1);
    std::vector<int> braces;
    std::vector<int> parens;
    std::vector<int> angles;
    auto closeOn = [&](std::vector<int>& open, int at) {
        if (!open.empty()) {
            closer[open.back()] = at;
            open.pop_back();
        }
    };
    for (int i = 0; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case '{': braces.push_back(i); break;
        case '}': closeOn(braces, i); break;
        case '(': parens.push_back(i); break;
        case ')': closeOn(parens, i); break;
        case '<': angles.push_back(i); break;
        case '>': closeOn(angles, i); break;
        default: break;
        }
    }
    return closer;
}

QVector<int> nextOccurrences(const QString& text, QChar c)
{
    QVector<int> next(text.size() + 1, -1);
    for (int i = text.size() - 1; i >= 0; --i)
        next[i] = text.at(i) == c ? i : next[i + 1];
    return next;
}

QVector<int> blankEnds(const QString& text)
{
    QVector<int> end(text.size() + 1, text.size());
    for (int i = text.size() - 1; i >= 0; --i)
        end[i] = isBlank(text.at(i)) ? end[i + 1] : i;
    return end;
}

// Line starts of the column-0 headers; a line that lies inside the previous
// header (its annotations or modifiers spanning lines) starts none.
QVector<int> topLevelHeaderStarts(const QString& blanked, const TextLines& lines)
{
    const KotlinHeaderTable table(blanked, KotlinHeaderTable::Grammar::TopLevel);
    QVector<int> starts;
    int previousEnd = 0;
    for (int line = 1; line <= lines.count(); ++line) {
        const int start = lines.startOf(line);
        if (start < previousEnd || !table.startsAt(start))
            continue;
        starts.append(start);
        previousEnd = table.partsAt(start).keywordEnd;
    }
    return starts;
}

QVector<int> memberHeaderStarts(const QString& blanked, const KotlinHeaderTable& table,
                                const QVector<int>& blankEnd)
{
    const int n = blanked.size();
    QVector<int> next(n + 1, -1);
    for (int i = n - 1; i >= 0; --i) {
        const bool candidate = i == 0 || QStringLiteral("\n;{}").contains(blanked.at(i - 1));
        next[i] = candidate && table.startsAt(blankEnd.at(i)) ? i : next[i + 1];
    }
    return next;
}

QVector<int> siblingHeaderIndents(const TextLines& lines, const KotlinHeaderTable& table,
                                  const QVector<int>& blankEnd)
{
    QVector<int> indents(lines.count(), INT_MAX);
    for (int line = 1; line <= lines.count(); ++line) {
        const int start = lines.startOf(line);
        const int first = blankEnd.at(start);
        if (table.startsAt(first))
            indents[line - 1] = first - start;
    }
    return indents;
}

} // namespace

KotlinSource::KotlinSource(const QString& text)
    : raw(text),
      blanked(blankKotlinNoise(text)),
      lines(text),
      closer(bracketClosers(blanked)),
      blankEnd(blankEnds(blanked)),
      openParen(nextOccurrences(blanked, QLatin1Char('('))),
      topLevelStarts(topLevelHeaderStarts(blanked, lines)),
      memberHeaders(blanked, KotlinHeaderTable::Grammar::Member),
      siblingHeaders(QVector<int>())
{
    memberStart = memberHeaderStarts(blanked, memberHeaders, blankEnd);
    siblingHeaders = FirstAtMostIndex(siblingHeaderIndents(lines, memberHeaders, blankEnd));
}

int KotlinSource::nextOpenParen(int from) const
{
    return from >= 0 && from < openParen.size() ? openParen.at(from) : -1;
}

int KotlinSource::nextMemberHeader(int from) const
{
    return from >= 0 && from < memberStart.size() ? memberStart.at(from) : -1;
}

int KotlinSource::nextSiblingHeader(int from, int to, int indent) const
{
    // The line after the one whose line feed ends at or after `from`.
    const int nextLine = lines.lineOfOffset(from) + 1;
    if (nextLine > lines.count())
        return to;
    const int found = siblingHeaders.find(nextLine - 1, indent);
    if (found < 0)
        return to;
    const int start = lines.startOf(found + 1);
    return start < to ? start : to;
}

int KotlinSource::indentationAt(int offset) const
{
    const int start = lines.startOf(lines.lineOfOffset(offset));
    return blankEnd.at(start) - start;
}

QString kotlinSimplified(const QString& text, int from, int to)
{
    from = qBound(0, from, text.size());
    to = qBound(from, to, text.size());
    return text.mid(from, to - from).simplified();
}
