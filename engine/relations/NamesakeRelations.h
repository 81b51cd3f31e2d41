#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <vector>

// The relations of one list that share a kind and a name, as the duplicate
// test needs them: line and trimmed snippet. Two such relations are
// duplicates when both lines are 1 or more and at most one apart, when either
// snippet is empty, or when one snippet holds the other.
//
// Small groups are scanned. Large ones (a method called from thousands of
// namesake methods) keep their lines in a set and their snippets in rolling
// hashes by length, so that one test costs about the length of the new
// snippet times the number of distinct snippet lengths, not the group's size.
class NamesakeRelations {
public:
    // Whether a relation with this line and (trimmed) snippet duplicates one
    // already added.
    bool hasDuplicate(int line, const QString& trimmedSnippet);
    void add(int line, const QString& trimmedSnippet);

private:
    using Hashes = QHash<quint64, QVector<int>>; // hash -> entry positions

    void index(int position);
    void indexWindows(int windowLength, QHash<quint64, int>& windows, int position) const;
    bool containsShorterEntry(const QString& snippet) const;
    bool isInsideLongerEntry(const QString& snippet);

    std::vector<QString> m_snippets;
    bool m_hasEmptySnippet = false;
    QSet<int> m_lines;                     // lines of 1 or more
    QHash<int, Hashes> m_snippetsByLength; // whole snippets, by length
    // Window hash -> the first entry holding such a window, for every window
    // of that length of every snippet.
    QHash<int, QHash<quint64, int>> m_windowsByLength;
    bool m_indexed = false;
};
