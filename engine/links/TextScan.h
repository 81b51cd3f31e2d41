#pragma once

#include <QString>
#include <QStringView>

// Hand scans for the text-level extractors, where a regular expression would
// rescan the rest of the text for every match whose closing character never
// comes.

// The first position at or after `from` of any character of a set. Positions
// asked for should not go down: once a search found nothing, nothing is found
// later either, so an unclosed construct costs one scan of the rest of the
// text, not one per match.
class ForwardFinder {
public:
    ForwardFinder(const QString& text, const QString& characters)
        : m_text(text), m_characters(characters)
    {}

    int find(int from)
    {
        if (m_searchedFrom >= 0 && m_searchedFrom <= from && (m_found < 0 || m_found >= from))
            return m_found;
        m_searchedFrom = from;
        m_found = -1;
        for (int i = from; i < m_text.size(); ++i) {
            if (m_characters.contains(m_text.at(i))) {
                m_found = i;
                break;
            }
        }
        return m_found;
    }

private:
    const QString& m_text;
    QString m_characters;
    int m_searchedFrom = -1;
    int m_found = -1;
};

// QString::contains for a word, found by its first character: a text that
// holds none of it is read many characters at a time.
inline bool containsWord(const QString& text, QLatin1String word)
{
    if (word.size() == 0)
        return true;
    const QChar first(word.at(0));
    for (int at = text.indexOf(first); at >= 0; at = text.indexOf(first, at + 1)) {
        if (QStringView(text).mid(at).startsWith(word))
            return true;
    }
    return false;
}

// White space as "\s" of a regular expression: space, tab to carriage return.
inline bool isPatternSpace(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// The first position at or after `at` that is not white space.
inline int skipPatternSpace(const QString& text, int at)
{
    while (at < text.size() && isPatternSpace(text.at(at)))
        ++at;
    return at;
}
