#include "index/SearchNames.h"

#include "index/IndexInternals.h"
#include "index/RecordCoding.h"

#include <QHash>

namespace ProjectIndex {

namespace {

// Path, line, kind, language and owner length, the ASCII mark, and the name's
// byte count.
constexpr qint64 kMinimumName = 4 * 5 + 1 + 4;
constexpr qint64 kMinimumPath = 4 + 4;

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
    const int paths = reader.count(kMinimumPath);
    m_fileCount = qMin(int(reader.u32()), paths);
    m_paths.reserve(paths);
    m_pathLanguages.reserve(paths);
    for (int i = 0; i < paths; ++i) {
        m_pathLanguages.append(int(reader.u32()));
        m_paths.append(reader.string());
    }
    m_remaining = reader.count(kMinimumName);
    m_at = reader.position();
    m_ok = reader.ok();
    if (!m_ok)
        m_remaining = 0;
}

bool SearchNamesReader::read(qint64* at, SearchName* entry) const
{
    detail::RecordReader reader(m_data + *at, m_size - *at);
    entry->offset = *at;
    entry->path = int(reader.u32());
    entry->line = int(reader.u32());
    entry->kind = int(reader.u32());
    entry->language = int(reader.u32());
    entry->ownerLength = int(reader.u32());
    entry->ascii = reader.u8() == 1;
    entry->name = reader.rawString(&entry->nameLength);
    *at += reader.position();
    // Numbers that point past the tables would be a damaged table.
    return reader.ok() && entry->path >= 0 && entry->path < m_paths.size() && entry->kind >= 0
           && entry->kind < m_words.size() && entry->language >= 0
           && entry->language < m_words.size() && entry->ownerLength >= 0
           && entry->ownerLength < qMax(entry->nameLength, 1);
}

bool SearchNamesReader::next(SearchName* entry)
{
    if (m_remaining <= 0)
        return false;
    --m_remaining;
    if (!read(&m_at, entry)) {
        m_ok = false;
        m_remaining = 0;
        return false;
    }
    return true;
}

bool SearchNamesReader::readAt(qint64 offset, SearchName* entry) const
{
    return offset >= 0 && offset < m_size && read(&offset, entry);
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

    QByteArray entries;
    RecordWriter writer(entries);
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
        writer.u32(quint32(pathNumber));
        writer.u32(quint32(definition.line));
        writer.u32(quint32(words.number(definition.kind)));
        writer.u32(quint32(words.number(definition.language)));
        writer.u32(quint32(owner.size()));
        writer.u8(isAscii(shown) ? 1 : 0);
        writer.bytes(shown);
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
    return table + entries;
}

} // namespace detail

} // namespace ProjectIndex
