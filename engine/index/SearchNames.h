#pragma once

// The names a symbol search ranks, laid out so that a search reads them in one
// pass without building a string per name: every definition that is not a
// declaration, in the order of the snapshot's definitions list, with its shown
// name (owner "." name) in UTF-8, then every indexed file by its path. Kind and
// language words are numbered once. A build stores this table in the cache
// file; a snapshot in memory lays it out on first use.
//
// Layout, numbers little-endian, strings a 32-bit byte count and UTF-8 bytes:
//   words:   count, then each word (a kind or a language)
//   paths:   count, the number of them that are indexed files (those come
//            first, in table order), then per path its language word and the
//            path; the rest are paths of definitions of files the snapshot
//            does not hold
//   count of definitions
//   masks:   per definition the characters of its shown name (searchMask),
//            64 bits
//   records: per definition its path, line, kind word, language word, the
//            byte length of its owner (0 at the top level), where its shown
//            name starts among the names, twice the name's byte count plus
//            1 for an ASCII name, and its standing (searchStandingOf), eight
//            32-bit numbers
//   names:   the shown names, one after the other
// A search reads the masks from end to end and the record and name of a
// definition only when its mask holds every character of the query.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

namespace ProjectIndex {

struct Snapshot;

// One bit per character of an ASCII name, letter case aside: a to z and 0 to
// 9 have bits of their own, other characters share the rest. A name beyond
// ASCII sets every bit. A text holds a term in order only if its mask holds
// every bit of the term's.
inline quint64 searchMaskOf(uchar c)
{
    if (c >= 'A' && c <= 'Z')
        c = uchar(c + ('a' - 'A'));
    if (c >= 'a' && c <= 'z')
        return quint64(1) << (c - 'a');
    if (c >= '0' && c <= '9')
        return quint64(1) << (26 + c - '0');
    return quint64(1) << (36 + c % 28);
}

// One definition of the table, its name pointing into the table's bytes.
struct SearchName {
    const char* name = nullptr;
    int nameLength = 0;
    bool ascii = false;
    int path = 0;
    int line = 0;
    int kind = 0;
    int language = 0;
    // Bytes of the owner at the start of the shown name; 0 at the top level.
    int ownerLength = 0;
    // How much the project leans on the definition, for ranking equal scores.
    int standing = 0;
};

// The standing of a definition: 0 for test code (a test, or anything in a
// test file), else 1 plus the number of other indexed files that import its
// file, so that shared code (a utils module imported everywhere) comes before
// a private helper of the same name.
int searchStandingOf(bool test, int importers);

// Reads a search name table; a damaged table reads as far as it is sound.
class SearchNamesReader {
public:
    explicit SearchNamesReader(const QByteArray& table);

    bool ok() const { return m_ok; }
    const QVector<QString>& words() const { return m_words; }
    const QVector<QString>& paths() const { return m_paths; }
    // The language word of each path.
    const QVector<int>& pathLanguages() const { return m_pathLanguages; }
    int fileCount() const { return m_fileCount; }

    int count() const { return m_count; }
    quint64 maskAt(int index) const
    {
        return qFromLittleEndian<quint64>(m_data + m_masksAt + qint64(index) * 8);
    }
    // The record and name of a definition; false when they are damaged.
    bool read(int index, SearchName* entry) const;

private:
    const char* m_data = nullptr;
    qint64 m_size = 0;
    bool m_ok = true;
    QVector<QString> m_words;
    QVector<QString> m_paths;
    QVector<int> m_pathLanguages;
    int m_fileCount = 0;
    int m_count = 0;
    qint64 m_masksAt = 0;
    qint64 m_recordsAt = 0;
    qint64 m_namesAt = 0;
};

namespace detail {
// The search name table of a snapshot's definitions and files.
QByteArray encodeSearchNames(const Snapshot& snapshot);
} // namespace detail

} // namespace ProjectIndex
