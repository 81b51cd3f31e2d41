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

QVector<int> siblingHeaderIndents(const QString& blanked, const TextLines& lines,
                                  const KotlinHeaderTable& table)
{
    QVector<int> indents(lines.count(), INT_MAX);
    for (int line = 1; line <= lines.count(); ++line) {
        const int start = lines.startOf(line);
        int first = start;
        while (first < blanked.size() && isBlank(blanked.at(first)))
            ++first;
        if (table.startsAt(first))
            indents[line - 1] = first - start;
    }
    return indents;
}

} // namespace

KotlinSource::KotlinSource(const QString& text)
    : raw(text), blanked(blankKotlinNoise(text)), lines(text), closer(bracketClosers(blanked)),
      topLevelStarts(topLevelHeaderStarts(blanked, lines)),
      memberHeaders(blanked, KotlinHeaderTable::Grammar::Member),
      siblingHeaders(siblingHeaderIndents(blanked, lines, memberHeaders))
{}

int KotlinSource::skipBlanks(int from) const
{
    while (from < blanked.size() && isBlank(blanked.at(from)))
        ++from;
    return from;
}

int KotlinSource::nextMemberHeader(int from, int to) const
{
    static const QString openers = QStringLiteral("\n;{}");
    for (int i = qMax(from, 0); i < qMin(to, blanked.size()); ++i) {
        if ((i == 0 || openers.contains(blanked.at(i - 1)))
            && memberHeaders.startsAt(skipBlanks(i)))
            return i;
    }
    return -1;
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

QString kotlinSimplified(const QString& text, int from, int to)
{
    from = qBound(0, from, text.size());
    to = qBound(from, to, text.size());
    return text.mid(from, to - from).simplified();
}
