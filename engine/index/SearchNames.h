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
//   entries: count, then per definition a fixed record: its path, line, kind
//            word, language word and the byte length of its owner (0 at the
//            top level), five 32-bit numbers
//   names:   per definition its shown name: a 16-bit field holding twice the
//            byte count plus 1 for an ASCII name (0xFFFF: a 32-bit byte count
//            and an ASCII byte follow instead), then the bytes
// The names lie apart from the records, so that ranking reads only the names
// and the records of the names that match.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace ProjectIndex {

struct Snapshot;

// One definition of the table, its name pointing into the table's bytes.
struct SearchName {
    // Its place among the definitions of the table.
    int index = 0;
    const char* name = nullptr;
    int nameLength = 0;
    bool ascii = false;
    // Where its name is stored, so that it can be read again.
    qint64 nameAt = 0;
    // From its record.
    int path = 0;
    int line = 0;
    int kind = 0;
    int language = 0;
    // Bytes of the owner at the start of the shown name; 0 at the top level.
    int ownerLength = 0;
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

    // The names, one after the other; false after the last.
    bool nextName(SearchName* entry);
    // Fills in the record of a name; false when it is damaged.
    bool readRecord(SearchName* entry) const;
    // The name and record of a definition that nextName() reported.
    bool readAt(int index, qint64 nameAt, SearchName* entry) const;

private:
    bool readName(qint64* at, SearchName* entry) const;

    const char* m_data = nullptr;
    qint64 m_size = 0;
    bool m_ok = true;
    QVector<QString> m_words;
    QVector<QString> m_paths;
    QVector<int> m_pathLanguages;
    int m_fileCount = 0;
    int m_count = 0;
    qint64 m_recordsAt = 0;
    int m_next = 0;
    qint64 m_at = 0;
};

namespace detail {
// The search name table of a snapshot's definitions and files.
QByteArray encodeSearchNames(const Snapshot& snapshot);
} // namespace detail

} // namespace ProjectIndex
