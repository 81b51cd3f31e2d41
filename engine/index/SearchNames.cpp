/*
 * Writes and reads the byte table behind symbol search. The encoder walks the snapshot's
 * definitions once, filling three parallel buffers (masks, records, shown names) while it numbers
 * words and paths, then puts a header holding those words and paths in front. The reader decodes
 * that header at construction and works out where each buffer starts, so that read can jump
 * straight to one definition. Both sides must agree on field order and sizes: a change to one
 * needs the same change to the other.
 */
#include "index/SearchNames.h"

#include "index/IndexInternals.h"
#include "index/RecordCoding.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace ProjectIndex {

namespace {

constexpr qint64 kMaskSize = 8;
// Eight 32-bit fields: the u32 calls per definition in encodeSearchNames and the offsets 0 to 28
// in read have to match this.
constexpr qint64 kRecordSize = 4 * 8;
// Importer counts beyond this rank alike.
constexpr int kMaxImporters = 1 << 20;

// The mask of a shown name: every bit for a name beyond ASCII, which the
// search does not read byte by byte.
quint64 maskOfName(const QByteArray& shown, bool* ascii)
{
    quint64 mask = 0;
    for (const char byte : shown) {
        // The cast matters where char is signed: a byte of 0x80 or more would be negative there
        // and pass for ASCII.
        if (uchar(byte) >= 0x80) {
            *ascii = false;
            return ~quint64(0);
        }
        // "Ab1" sets bits 0, 1 and 27; a repeated character changes nothing.
        mask |= searchMaskOf(uchar(byte));
    }
    *ascii = true;
    return mask;
}

// Test code by where it lies below the root: a test folder (test, tests,
// __tests__, spec, specs, e2e) or a test file name (users.test.ts,
// login.spec.js, test_models.py, store_test.go, UserTest.java, UserTests.cs).
bool isTestPath(const QString& relative)
{
    // Folder names must match whole and in lower case: src/tests/a.cpp is test code,
    // src/contest/a.cpp is not.
    static const QRegularExpression testPath(
        QStringLiteral("(^|/)(tests?|__tests__|specs?|e2e)/"
                       "|[._-](test|spec)\\.[^/]*$|(^|/)test_[^/]*\\.py$|_test\\.[^/.]+$"
                       "|[a-z0-9](Test|Tests|Spec)\\.(java|kt|cs|swift|scala)$"));
    return testPath.match(relative).hasMatch();
}

// For each indexed file, how many other indexed files import it.
QHash<QString, int> importerCounts(const Snapshot& snapshot)
{
    QHash<QString, int> counts;
    QSet<QString> seen;
    for (const FileFacts& facts : snapshot.files) {
        seen.clear();
        for (const Import& import : facts.imports) {
            // An importer counts once per imported file, however many import statements it has for
            // it.
            if (import.path.isEmpty() || import.path == facts.path || seen.contains(import.path))
                continue;
            seen.insert(import.path);
            ++counts[import.path];
        }
    }
    return counts;
}

// Numbers each distinct word or path once, in order of first use.
class Numbering {
public:
    int number(const QString& text)
    {
        const auto found = m_numbers.constFind(text);
        if (found != m_numbers.cend())
            return found.value();
        // The number is the text's index in m_texts, so it has to be taken before the append.
        const int number = m_texts.size();
        m_numbers.insert(text, number);
        m_texts.append(text);
        return number;
    }
    const QVector<QString>& texts() const { return m_texts; }

private:
    QHash<QString, int> m_numbers;
    QVector<QString> m_texts;
};

} // namespace

// Only a pointer to the table's bytes is kept, so the byte array must stay alive and unchanged as
// long as the reader and the entries it fills.
SearchNamesReader::SearchNamesReader(const QByteArray& table)
    : m_data(table.constData()), m_size(table.size())
{
    detail::RecordReader reader(m_data, m_size);
    const int words = reader.count(4);
    m_words.reserve(words);
    for (int i = 0; i < words; ++i)
        m_words.append(reader.string());
    const int paths = reader.count(4 + 4);
    m_fileCount = qMin(int(reader.u32()), paths);
    m_paths.reserve(paths);
    m_pathLanguages.reserve(paths);
    for (int i = 0; i < paths; ++i) {
        const int language = int(reader.u32());
        // An unknown language number falls back to word 0, which exists unless there are no words
        // at all, the case handled after the loop.
        m_pathLanguages.append(language >= 0 && language < m_words.size() ? language : 0);
        m_paths.append(reader.string());
    }
    // A file whose language word is missing would be a damaged table.
    if (m_words.isEmpty() && paths > 0) {
        m_ok = false;
        m_fileCount = 0;
        m_count = 0;
        return;
    }
    m_count = reader.count(kMaskSize + kRecordSize);
    // With 3 definitions and masks at byte 100, records start at 124 and names at 220.
    m_masksAt = reader.position();
    m_recordsAt = m_masksAt + m_count * kMaskSize;
    m_namesAt = m_recordsAt + m_count * kRecordSize;
    m_ok = reader.ok();
    if (!m_ok)
        m_count = 0;
}

// The entry is filled before its numbers are checked, so its contents count only when this returns
// true.
bool SearchNamesReader::read(int index, SearchName* entry) const
{
    if (index < 0 || index >= m_count)
        return false;
    const char* record = m_data + m_recordsAt + index * kRecordSize;
    entry->path = int(qFromLittleEndian<quint32>(record));
    entry->line = int(qFromLittleEndian<quint32>(record + 4));
    entry->kind = int(qFromLittleEndian<quint32>(record + 8));
    entry->language = int(qFromLittleEndian<quint32>(record + 12));
    // An owner is followed by a dot in the shown name, so its length must stay below the name's;
    // an empty name allows only 0.
    entry->ownerLength = int(qFromLittleEndian<quint32>(record + 16));
    const qint64 nameAt = qFromLittleEndian<quint32>(record + 20);
    const quint32 field = qFromLittleEndian<quint32>(record + 24);
    entry->nameLength = int(field >> 1);
    entry->ascii = (field & 1) != 0;
    entry->standing =
        int(qMin<quint32>(qFromLittleEndian<quint32>(record + 28), kMaxImporters + 1));
    entry->name = m_data + m_namesAt + nameAt;
    // Numbers that point past the tables would be a damaged table.
    return m_namesAt + nameAt + entry->nameLength <= m_size && entry->path >= 0
           && entry->path < m_paths.size() && entry->kind >= 0 && entry->kind < m_words.size()
           && entry->language >= 0 && entry->language < m_words.size() && entry->ownerLength >= 0
           && entry->ownerLength < qMax(entry->nameLength, 1);
}

int searchStandingOf(bool test, int importers)
{
    return test ? 0 : 1 + qBound(0, importers, kMaxImporters);
}

namespace detail {

QByteArray encodeSearchNames(const Snapshot& snapshot)
{
    Numbering words;
    Numbering paths;
    const QStringList order = tableOrder(snapshot);
    QVector<int> pathLanguages;
    pathLanguages.reserve(order.size());
    // Indexed files are numbered before any definition is seen, which puts them first among the
    // paths and keeps pathLanguages parallel to them.
    for (const QString& path : order) {
        paths.number(path);
        pathLanguages.append(words.number(snapshot.files.find(path)->language));
    }

    QByteArray masks;
    QByteArray records;
    QByteArray names;
    RecordWriter record(records);
    int count = 0;
    // Definitions come grouped by file: the path's number is looked up once
    // per file.
    const QString* lastPath = nullptr;
    int pathNumber = 0;
    const QHash<QString, int> importers = importerCounts(snapshot);
    const QDir rootDir(snapshot.root);
    bool testFile = false;
    int fileImporters = 0;
    for (const Definition& definition : snapshot.definitions) {
        if (definition.declaration)
            continue;
        if (!lastPath || *lastPath != definition.path) {
            pathNumber = paths.number(definition.path);
            lastPath = &definition.path;
            // Matching below the root keeps a project that itself lies in a folder named tests
            // from counting wholly as test code.
            testFile =
                isTestPath(snapshot.root.isEmpty() ? definition.path
                                                   : rootDir.relativeFilePath(definition.path));
            fileImporters = importers.value(definition.path);
        }
        const QByteArray owner = definition.owner.toUtf8();
        const QByteArray shown =
            owner.isEmpty() ? definition.name.toUtf8() : owner + '.' + definition.name.toUtf8();
        bool ascii = false;
        // The mask is appended as raw bytes, so it is put in little-endian order first, as maskAt
        // expects.
        const quint64 mask = qToLittleEndian(maskOfName(shown, &ascii));
        masks.append(reinterpret_cast<const char*>(&mask), sizeof mask);
        record.u32(quint32(pathNumber));
        record.u32(quint32(definition.line));
        record.u32(quint32(words.number(definition.kind)));
        record.u32(quint32(words.number(definition.language)));
        record.u32(quint32(owner.size()));
        // The size before the append below is where this name starts: after "Cart.add" the next
        // one starts at 8.
        record.u32(quint32(names.size()));
        // "Cart.add" has 8 bytes and is ASCII, so it is stored as 17; read halves that and takes
        // the low bit as the flag.
        record.u32(quint32(shown.size()) * 2 + (ascii ? 1 : 0));
        record.u32(quint32(searchStandingOf(definition.test || testFile, fileImporters)));
        names.append(shown);
        ++count;
    }
    // Paths of definitions whose files the snapshot does not hold have no
    // language of their own.
    const int unknown = words.number(QString());
    while (pathLanguages.size() < paths.texts().size())
        pathLanguages.append(unknown);

    // The header is built last because the loop above is still adding words and paths, and even
    // the empty language word must be numbered before the words are written.
    QByteArray table;
    RecordWriter head(table);
    head.u32(quint32(words.texts().size()));
    for (const QString& word : words.texts())
        head.string(word);
    head.u32(quint32(paths.texts().size()));
    head.u32(quint32(order.size()));
    for (int i = 0; i < paths.texts().size(); ++i) {
        head.u32(quint32(pathLanguages.at(i)));
        head.string(paths.texts().at(i));
    }
    head.u32(quint32(count));
    return table + masks + records + names;
}

} // namespace detail

} // namespace ProjectIndex
