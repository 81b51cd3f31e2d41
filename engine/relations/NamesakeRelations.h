#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <memory>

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
    NamesakeRelations() = default;
    NamesakeRelations(const NamesakeRelations& other);
    NamesakeRelations& operator=(const NamesakeRelations& other);
    NamesakeRelations(NamesakeRelations&&) noexcept = default;
    NamesakeRelations& operator=(NamesakeRelations&&) noexcept = default;
    ~NamesakeRelations() = default;

    // Whether a relation with this line and (trimmed) snippet duplicates one
    // already added.
    bool hasDuplicate(int line, const QString& trimmedSnippet);
    // The same test between two namesakes: a group holds a duplicate when
    // one of its entries and the new relation are duplicates.
    static bool areDuplicates(int line, const QString& trimmedSnippet, int otherLine,
                              const QString& otherTrimmedSnippet);
    void add(int line, const QString& trimmedSnippet);

private:
    using Hashes = QHash<quint64, QVector<int>>; // hash -> entry positions

    struct Entry {
        int line = 0;
        QString snippet;
    };

    // The tables of a group past the scan limit; most groups hold one entry
    // and never need them.
    struct Index {
        QSet<int> lines;                     // lines of 1 or more
        QHash<int, Hashes> snippetsByLength; // whole snippets, by length
        // Window hash -> the first entry holding such a window, for every
        // window of that length of every snippet.
        QHash<int, QHash<quint64, int>> windowsByLength;
    };

    const QString& snippetAt(int position) const { return m_entries[position].snippet; }
    void index(int position);
    void indexWindows(int windowLength, QHash<quint64, int>& windows, int position) const;
    bool containsShorterEntry(const QString& snippet) const;
    bool isInsideLongerEntry(const QString& snippet);

    // The first entry lives inline: a relation list holds thousands of groups.
    QVarLengthArray<Entry, 1> m_entries;
    bool m_hasEmptySnippet = false;
    std::unique_ptr<Index> m_index;
};
