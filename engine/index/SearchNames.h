#pragma once

// The names a symbol search ranks, laid out so that a search reads them in one
// pass without building a string per name: every definition that is not a
// declaration, in the order of the snapshot's definitions list, with its shown
// name (owner "." name) in UTF-8, then every indexed file by its path. Kind and
// language words are numbered once. A build stores this table in the cache
// file; a snapshot in memory lays it out on first use.
//
// Layout, numbers little-endian, strings a 32-bit byte count and UTF-8 bytes:
//   words:       count, then each word (a kind or a language)
//   paths:       count, the number of them that are indexed files (those come
//                first, in table order), then per path its language word and
//                the path; the rest are paths of definitions of files the
//                snapshot does not hold
//   definitions: count, then per definition its path, line, kind word,
//                language word, the byte length of its owner (0 at the top
//                level), whether the shown name is ASCII (1 byte), and the
//                shown name

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ProjectIndex {

struct Snapshot;

// One definition of the table, its name pointing into the table's bytes.
struct SearchName {
    int path = 0;
    int line = 0;
    int kind = 0;
    int language = 0;
    // Bytes of the owner at the start of the shown name; 0 at the top level.
    int ownerLength = 0;
    bool ascii = false;
    const char* name = nullptr;
    int nameLength = 0;
    // Where the entry starts, so that it can be read again.
    qint64 offset = 0;
};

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

    // The definitions, one after the other; false after the last.
    bool next(SearchName* entry);
    // The definition that starts at an offset next() reported.
    bool readAt(qint64 offset, SearchName* entry) const;

private:
    bool read(qint64* at, SearchName* entry) const;

    const char* m_data = nullptr;
    qint64 m_size = 0;
    bool m_ok = true;
    QVector<QString> m_words;
    QVector<QString> m_paths;
    QVector<int> m_pathLanguages;
    int m_fileCount = 0;
    int m_remaining = 0;
    qint64 m_at = 0;
};

namespace detail {
// The search name table of a snapshot's definitions and files.
QByteArray encodeSearchNames(const Snapshot& snapshot);
} // namespace detail

} // namespace ProjectIndex
