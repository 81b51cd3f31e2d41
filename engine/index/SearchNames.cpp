#include "index/SearchNames.h"

#include "index/IndexInternals.h"
#include "index/RecordCoding.h"

#include <QHash>

namespace ProjectIndex {

namespace {

constexpr qint64 kRecordSize = 4 * 5;
constexpr quint16 kLongName = 0xFFFF;

bool isAscii(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        if (uchar(byte) >= 0x80)
            return false;
    }
    return true;
}

// Numbers each distinct word or path once, in order of first use.
class Numbering {
public:
    int number(const QString& text)
    {
        const auto found = m_numbers.constFind(text);
        if (found != m_numbers.cend())
            return found.value();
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
        m_pathLanguages.append(int(reader.u32()));
        m_paths.append(reader.string());
    }
    // Each definition takes its record and at least a name field.
    m_count = reader.count(kRecordSize + 2);
    m_recordsAt = reader.position();
    m_at = m_recordsAt + m_count * kRecordSize;
    m_ok = reader.ok();
    if (!m_ok)
        m_count = 0;
}

bool SearchNamesReader::readName(qint64* at, SearchName* entry) const
{
    if (*at + 2 > m_size)
        return false;
    const quint16 field = qFromLittleEndian<quint16>(m_data + *at);
    *at += 2;
    qint64 length = field >> 1;
    entry->ascii = (field & 1) != 0;
    if (field == kLongName) {
        if (*at + 5 > m_size)
            return false;
        length = qFromLittleEndian<quint32>(m_data + *at);
        entry->ascii = m_data[*at + 4] == 1;
        *at += 5;
    }
    if (length > m_size - *at)
        return false;
    entry->name = m_data + *at;
    entry->nameLength = int(length);
    *at += length;
    return true;
}

bool SearchNamesReader::nextName(SearchName* entry)
{
    if (m_next >= m_count)
        return false;
    entry->index = m_next++;
    entry->nameAt = m_at;
    if (!readName(&m_at, entry)) {
        m_ok = false;
        m_count = 0;
        return false;
    }
    return true;
}

bool SearchNamesReader::readRecord(SearchName* entry) const
{
    if (entry->index < 0 || entry->index >= m_count)
        return false;
    const char* record = m_data + m_recordsAt + entry->index * kRecordSize;
    entry->path = int(qFromLittleEndian<quint32>(record));
    entry->line = int(qFromLittleEndian<quint32>(record + 4));
    entry->kind = int(qFromLittleEndian<quint32>(record + 8));
    entry->language = int(qFromLittleEndian<quint32>(record + 12));
    entry->ownerLength = int(qFromLittleEndian<quint32>(record + 16));
    // Numbers that point past the tables would be a damaged table.
    return entry->path >= 0 && entry->path < m_paths.size() && entry->kind >= 0
           && entry->kind < m_words.size() && entry->language >= 0
           && entry->language < m_words.size() && entry->ownerLength >= 0
           && entry->ownerLength < qMax(entry->nameLength, 1);
}

bool SearchNamesReader::readAt(int index, qint64 nameAt, SearchName* entry) const
{
    entry->index = index;
    entry->nameAt = nameAt;
    return nameAt >= 0 && readName(&nameAt, entry) && readRecord(entry);
}

namespace detail {

QByteArray encodeSearchNames(const Snapshot& snapshot)
{
    Numbering words;
    Numbering paths;
    const QStringList order = tableOrder(snapshot);
    QVector<int> pathLanguages;
    pathLanguages.reserve(order.size());
    for (const QString& path : order) {
        paths.number(path);
        pathLanguages.append(words.number(snapshot.files.find(path)->language));
    }

    QByteArray records;
    QByteArray names;
    RecordWriter record(records);
    RecordWriter name(names);
    int count = 0;
    // Definitions come grouped by file: the path's number is looked up once
    // per file.
    const QString* lastPath = nullptr;
    int pathNumber = 0;
    for (const Definition& definition : snapshot.definitions) {
        if (definition.declaration)
            continue;
        if (!lastPath || *lastPath != definition.path) {
            pathNumber = paths.number(definition.path);
            lastPath = &definition.path;
        }
        const QByteArray owner = definition.owner.toUtf8();
        const QByteArray shown =
            owner.isEmpty() ? definition.name.toUtf8() : owner + '.' + definition.name.toUtf8();
        record.u32(quint32(pathNumber));
        record.u32(quint32(definition.line));
        record.u32(quint32(words.number(definition.kind)));
        record.u32(quint32(words.number(definition.language)));
        record.u32(quint32(owner.size()));
        const bool ascii = isAscii(shown);
        if (shown.size() < kLongName / 2) {
            const quint16 field = qToLittleEndian(quint16(shown.size() * 2 + (ascii ? 1 : 0)));
            names.append(reinterpret_cast<const char*>(&field), sizeof field);
        } else {
            const quint16 field = qToLittleEndian(kLongName);
            names.append(reinterpret_cast<const char*>(&field), sizeof field);
            name.u32(quint32(shown.size()));
            name.u8(ascii ? 1 : 0);
        }
        names.append(shown);
        ++count;
    }
    // Paths of definitions whose files the snapshot does not hold have no
    // language of their own.
    const int unknown = words.number(QString());
    while (pathLanguages.size() < paths.texts().size())
        pathLanguages.append(unknown);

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
    return table + records + names;
}

} // namespace detail

} // namespace ProjectIndex
