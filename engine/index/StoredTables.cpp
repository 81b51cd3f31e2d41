#include "index/ContentHash.h"
#include "index/HelperLauncher.h"
#include "index/IndexInternals.h"
#include "index/RecordCoding.h"
#include "index/SearchNames.h"
#include "index/ThreadHeap.h"

#include <QFileInfo>
#include <QFuture>
#include <QMutexLocker>
#include <QtConcurrent>

#include <algorithm>
#include <deque>
#include <memory>
#include <limits>
#include <unordered_map>
#include <vector>

// The resolved tables of a snapshot as the cache file stores them, and the
// tables read back from a mapped cache file. A request reads only what it
// asks for: each table is a list of records found by position, or by a key
// through a sorted index, and nothing is decoded before it is needed.
//
// A list: a count, then (offset, length) per record, then the records.
// A keyed table: a count, then (key offset, key length, payload offset,
// payload length) per entry sorted by the key's UTF-8 bytes, then the bytes.
// The search names are one block that a search reads from end to end; the
// languages are a list of words and a word number per file.

namespace ProjectIndex {
namespace detail {

namespace {

// The sections of the tables, in the order they are written.
enum Section {
    DefinitionsSection,
    NamesSection,
    PairsSection,
    DeclarationsSection,
    CallersSection,
    RouteCallersSection,
    MountsSection,
    RoutesSection,
    SearchNamesSection,
    LanguagesSection,
    SectionCount
};
static_assert(SectionCount == kTableSectionCount, "one checksum per section");

// A list as the cache stores it: the count of its records, their offsets
// and lengths, then the records.
BytePieces listPieces(int count, const QByteArray& index, const QByteArray& blob)
{
    QByteArray head;
    RecordWriter(head).u32(quint32(count));
    BytePieces out;
    out.append(head);
    out.append(index);
    out.append(blob);
    return out;
}

class ListWriter {
public:
    void add(const QByteArray& record)
    {
        RecordWriter index(m_index);
        index.u32(quint32(m_blob.size()));
        index.u32(quint32(record.size()));
        m_blob += record;
        ++m_count;
    }
    BytePieces finish() const { return listPieces(m_count, m_index, m_blob); }

private:
    QByteArray m_index;
    QByteArray m_blob;
    int m_count = 0;
};

class KeyedWriter {
public:
    void add(const QString& key, const QByteArray& payload)
    {
        m_entries.append({key.toUtf8(), payload});
    }
    BytePieces finish()
    {
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        QByteArray index;
        index.reserve(4 + m_entries.size() * 16);
        QByteArray blob;
        RecordWriter writer(index);
        writer.u32(quint32(m_entries.size()));
        for (const Entry& entry : qAsConst(m_entries)) {
            writer.u32(quint32(blob.size()));
            writer.u32(quint32(entry.key.size()));
            blob += entry.key;
            writer.u32(quint32(blob.size()));
            writer.u32(quint32(entry.payload.size()));
            blob += entry.payload;
        }
        BytePieces out;
        out.append(index);
        out.append(blob);
        return out;
    }

private:
    struct Entry {
        QByteArray key;
        QByteArray payload;
    };
    QVector<Entry> m_entries;
};

// Records written one after another into one block, each found by its
// offset and length: one allocation for all of them.
struct RecordBlock {
    QByteArray bytes;
    QVector<QPair<int, int>> spans;
};

// A list whose records lie in the given order of positions (any left out
// follow in theirs), so that records read together lie together.
BytePieces listInOrder(const RecordBlock& records, const QVector<int>& order)
{
    const int count = records.spans.size();
    QByteArray index(count * 8, Qt::Uninitialized);
    QByteArray blob;
    blob.reserve(records.bytes.size());
    QVector<bool> placed(count, false);
    const auto place = [&](int position) {
        if (position < 0 || position >= count || placed.at(position))
            return;
        placed[position] = true;
        const QPair<int, int> span = records.spans.at(position);
        qToLittleEndian(quint32(blob.size()), index.data() + position * 8);
        qToLittleEndian(quint32(span.second), index.data() + position * 8 + 4);
        blob.append(records.bytes.constData() + span.first, span.second);
    };
    for (const int position : order)
        place(position);
    for (int position = 0; position < count; ++position)
        place(position);
    return listPieces(count, index, blob);
}

QByteArray positionsPayload(const QVector<int>& positions)
{
    QByteArray payload;
    RecordWriter writer(payload);
    writer.u32(quint32(positions.size()));
    for (const int position : positions)
        writer.u32(quint32(position));
    return payload;
}

// The caller's side of an edge: what a request shows of who calls.
void writeCaller(RecordWriter& writer, const Edge& edge, const QHash<QString, int>& fileIndexes)
{
    writer.u32(quint32(fileIndexes.value(edge.fromPath, -1)));
    writer.string(edge.fromKey);
    writer.string(edge.fromName);
    writer.string(edge.fromKind);
    writer.u32(quint32(edge.fromLine));
    writer.u32(quint32(edge.line));
    writer.string(edge.evidence);
    writer.string(edge.confidence);
}

QByteArray callersPayload(const QVector<int>& indexes, const QVector<Edge>& edges,
                          const QHash<QString, int>& fileIndexes)
{
    QByteArray payload;
    RecordWriter writer(payload);
    writer.u32(quint32(indexes.size()));
    for (const int index : indexes)
        writeCaller(writer, edges.at(index), fileIndexes);
    return payload;
}

// A section of the mapped file, bounds-checked on every read.
class SectionReader {
public:
    bool open(const char* data, qint64 size, int entryWords)
    {
        if (size < 4)
            return false;
        m_count = qFromLittleEndian<quint32>(data);
        m_words = entryWords;
        const qint64 indexSize = qint64(m_count) * entryWords * 4;
        if (indexSize > size - 4)
            return false;
        m_index = data + 4;
        m_blob = m_index + indexSize;
        m_blobSize = size - 4 - indexSize;
        return true;
    }
    int count() const { return int(m_count); }
    // The bytes that word `word` (an offset) and the next (a length) of entry
    // i point to; false when they lie outside the section.
    bool slice(int i, int word, const char** data, int* length) const
    {
        if (i < 0 || quint32(i) >= m_count)
            return false;
        const char* entry = m_index + qint64(i) * m_words * 4;
        const quint32 offset = qFromLittleEndian<quint32>(entry + word * 4);
        const quint32 size = qFromLittleEndian<quint32>(entry + word * 4 + 4);
        if (qint64(offset) + size > m_blobSize)
            return false;
        *data = m_blob + offset;
        *length = int(size);
        return true;
    }
    // The payload of a keyed entry, by binary search over the sorted keys.
    bool find(const QByteArray& key, const char** data, int* length) const
    {
        int low = 0;
        int high = int(m_count);
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const char* bytes = nullptr;
            int size = 0;
            if (!slice(middle, 0, &bytes, &size))
                return false;
            const int common = qMin(size, key.size());
            int order = common > 0 ? std::memcmp(bytes, key.constData(), size_t(common)) : 0;
            if (order == 0)
                order = size < key.size() ? -1 : (size > key.size() ? 1 : 0);
            if (order == 0)
                return slice(middle, 2, data, length);
            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return false;
    }

private:
    quint32 m_count = 0;
    int m_words = 2;
    const char* m_index = nullptr;
    const char* m_blob = nullptr;
    qint64 m_blobSize = 0;
};

QVector<int> readPositions(const char* data, int length)
{
    RecordReader reader(data, length);
    const int count = reader.count(4);
    QVector<int> positions;
    positions.reserve(count);
    for (int i = 0; i < count; ++i)
        positions.append(int(reader.u32()));
    return positions;
}

// A path compared with UTF-8 bytes without decoding them, for the common
// case of a path in ASCII.
bool sameText(const char* utf8, int length, const QString& text)
{
    if (length == text.size()) {
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i) {
            const uchar byte = uchar(utf8[i]);
            if (byte >= 0x80)
                ascii = false;
            else if (text.at(i).unicode() != byte)
                return false;
        }
        if (ascii)
            return true;
    }
    return QString::fromUtf8(utf8, length) == text;
}

class StoredTables : public IndexTables {
public:
    bool open(const CacheLayout& layout, const QString& root, const Gathered& gathered,
              BuildTables reads);

    const QString& root() const override { return m_root; }
    int fileCount() const override { return m_paths.size(); }
    QVector<QString> filePaths() const override { return m_paths; }
    int edgeCount() const override { return m_edgeCount; }
    const FileFacts* file(const QString& path) const override;
    QString languageOf(const QString& path) const override;
    QVector<int> definitionsNamed(const QString& name) const override;
    const Definition& definitionAt(int position) const override;
    int pairedDefinition(const QString& declarationKey) const override;
    QVector<int> pairedDeclarations(const QString& definitionKey) const override;
    QVector<Edge> callersOf(const QString& definitionKey) const override;
    QVector<Edge> routeCallersOf(const QString& routeKey) const override;
    QVector<const FileFacts*> routeFiles() const override;
    QStringList mountsOf(const QString& path) const override;
    QStringList pathsNamed(const QString& fileName) const override;
    QByteArray searchNames() const override;
    QStringList notices() const override { return m_notices; }

private:
    int indexOf(const QString& path) const;
    const FileFacts* fileAt(int index) const;
    QString languageAt(int index) const;
    QVector<Edge> callersIn(Section section, const QString& key) const;
    // With the mutex held; a known name is shared when the record holds it.
    const Definition& definitionLocked(int position, const QString& knownName,
                                       const QByteArray& knownUtf8) const;

    std::shared_ptr<const MappedCache> m_mapped;
    QStringList m_notices; // what the candidate walk left out
    QString m_root;
    // The files as the file table lists them, sorted by path.
    QVector<QString> m_paths;
    QVector<CacheLayoutEntry> m_entries;
    int m_edgeCount = 0;
    SectionReader m_sections[SectionCount];
    const char* m_searchNames = nullptr;
    int m_searchNamesSize = 0;
    // The language of each file: a word number per file, in file table order.
    QVector<QString> m_languageWords;
    const char* m_fileLanguages = nullptr;

    // What has been decoded so far; node-based, so references stay valid.
    mutable QMutex m_mutex;
    mutable FactsDecoder m_decoder;
    mutable std::unordered_map<int, FileFacts> m_files;
    // The paths by file name, listed on first use.
    mutable bool m_namesListed = false;
    mutable QHash<QString, QStringList> m_pathsByName;
    // Decoded definitions by position: a slot per position (0 until decoded,
    // else the place in the list plus 1), so that finding one is one read.
    // Slots come in pages made on first use: a request decodes a few of
    // hundreds of thousands, and clearing a slot for each would cost more.
    static constexpr int kSlotPageBits = 12;
    mutable std::vector<std::unique_ptr<int[]>> m_definitionSlots;
    mutable std::deque<Definition> m_definitions;
    // The route files with their path, language and routes only.
    mutable bool m_routeFilesRead = false;
    mutable std::vector<FileFacts> m_routeFiles;
};

bool StoredTables::open(const CacheLayout& layout, const QString& root, const Gathered& gathered,
                        BuildTables reads)
{
    const QVector<Candidate>& candidates = gathered.candidates;
    if (layout.count != candidates.size())
        return false;
    m_notices = gathered.notices;
    const QVector<int> sorted = candidatePlacesByPath(candidates);
    RecordReader reader(layout.mapped->data + layout.entriesAt,
                        layout.recordsAt - layout.entriesAt);
    m_paths.reserve(candidates.size());
    m_entries.reserve(candidates.size());
    for (const int index : qAsConst(sorted)) {
        const Candidate& candidate = candidates.at(index);
        CacheLayoutEntry entry;
        // A file that can no longer be read is never answered from its facts.
        if (candidate.readError != 0 || !layout.entryAt(reader, &entry)
            || entry.size != candidate.stamp.size || entry.modified != candidate.stamp.modified
            || !sameText(entry.path, entry.pathLength, candidate.path))
            return false;
        m_paths.append(candidate.path);
        m_entries.append(entry);
    }

    // A search reads the search names alone; everything else may read any
    // part. What is read must be as it was written.
    const bool search = reads == BuildTables::Search;
    // A file whose every checksum held for an earlier request, and that has
    // not changed since, is not read whole again.
    const bool verified = layout.mapped->verified;
    if (!search && !verified && !layout.recordsIntact())
        return false;
    const char* const tablesData = layout.mapped->data + layout.tablesAt;
    RecordReader tables(tablesData, layout.tablesSize);
    m_edgeCount = int(tables.u32());
    for (int section = 0; section < SectionCount; ++section) {
        const qint64 size = tables.i64();
        const char* data = tablesData + tables.position();
        tables.skip(size);
        if (!tables.ok() || size > std::numeric_limits<int>::max())
            return false;
        const bool read = !search || section == SearchNamesSection || section == LanguagesSection;
        if (read && !verified && !layout.sectionIntact(section, data, size))
            return false;
        if (section == SearchNamesSection) {
            m_searchNames = data;
            m_searchNamesSize = int(size);
            continue;
        }
        if (section == LanguagesSection) {
            RecordReader languages(data, size);
            const int words = languages.count(4);
            for (int i = 0; i < words; ++i)
                m_languageWords.append(languages.string());
            m_fileLanguages = data + languages.position();
            if (!languages.ok() || size - languages.position() != qint64(m_paths.size()) * 4)
                return false;
            continue;
        }
        const bool list = section == DefinitionsSection || section == RoutesSection;
        if (!m_sections[section].open(data, size, list ? 2 : 4))
            return false;
    }
    if (!tables.atEnd())
        return false;
    m_mapped = layout.mapped;
    m_root = root;
    return true;
}

int StoredTables::indexOf(const QString& path) const
{
    const auto found = std::lower_bound(m_paths.cbegin(), m_paths.cend(), path);
    return found != m_paths.cend() && *found == path ? int(found - m_paths.cbegin()) : -1;
}

const FileFacts* StoredTables::fileAt(int index) const
{
    if (index < 0 || index >= m_paths.size())
        return nullptr;
    QMutexLocker locker(&m_mutex);
    const auto cached = m_files.find(index);
    if (cached != m_files.end())
        return &cached->second;
    FileFacts& facts = m_files[index];
    const CacheLayoutEntry& entry = m_entries.at(index);
    facts.path = m_paths.at(index);
    facts.size = entry.size;
    facts.modified = entry.modified;
    // The record decoded when the cache was written; a damaged one gives
    // whatever could be read of it.
    m_decoder.decode(QByteArray::fromRawData(entry.record, entry.recordLength), FactsDepth::Tables,
                     &facts);
    return &facts;
}

const FileFacts* StoredTables::file(const QString& path) const
{
    return fileAt(indexOf(path));
}

QString StoredTables::languageAt(int index) const
{
    if (index < 0 || index >= m_paths.size())
        return QString();
    const int word = int(qFromLittleEndian<quint32>(m_fileLanguages + qint64(index) * 4));
    return word >= 0 && word < m_languageWords.size() ? m_languageWords.at(word) : QString();
}

QString StoredTables::languageOf(const QString& path) const
{
    return languageAt(indexOf(path));
}

QVector<int> StoredTables::definitionsNamed(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    const char* data = nullptr;
    int length = 0;
    if (!m_sections[NamesSection].find(utf8, &data, &length))
        return {};
    const QVector<int> positions = readPositions(data, length);
    // Whoever asks for namesakes reads them next: they are decoded now, in
    // the order they are stored in, sharing the one name.
    QMutexLocker locker(&m_mutex);
    for (const int position : positions)
        definitionLocked(position, name, utf8);
    return positions;
}

const Definition& StoredTables::definitionAt(int position) const
{
    QMutexLocker locker(&m_mutex);
    return definitionLocked(position, QString(), QByteArray());
}

const Definition& StoredTables::definitionLocked(int position, const QString& knownName,
                                                 const QByteArray& knownUtf8) const
{
    const int count = m_sections[DefinitionsSection].count();
    if (position < 0 || position >= count) {
        static const Definition none;
        return none;
    }
    if (m_definitionSlots.empty())
        m_definitionSlots.resize(size_t(count >> kSlotPageBits) + 1);
    std::unique_ptr<int[]>& page = m_definitionSlots[size_t(position >> kSlotPageBits)];
    if (!page)
        page.reset(new int[size_t(1) << kSlotPageBits]());
    int& slot = page[size_t(position) & ((size_t(1) << kSlotPageBits) - 1)];
    if (slot > 0)
        return m_definitions[size_t(slot - 1)];
    m_definitions.emplace_back();
    slot = int(m_definitions.size());
    Definition& definition = m_definitions.back();
    const char* data = nullptr;
    int length = 0;
    if (m_sections[DefinitionsSection].slice(position, 0, &data, &length)) {
        RecordReader reader(data, length);
        const int file = int(reader.u32());
        int nameLength = 0;
        const char* name = reader.rawString(&nameLength);
        const bool known = nameLength > 0 && nameLength == knownUtf8.size()
                           && std::memcmp(name, knownUtf8.constData(), size_t(nameLength)) == 0;
        definition.name = known ? knownName : QString::fromUtf8(name, nameLength);
        definition.kind = m_decoder.word(reader);
        definition.owner = reader.string();
        definition.line = int(reader.u32());
        readDefinitionMarks(reader.u8(), &definition);
        definition.scope = reader.string();
        definition.signature = reader.string();
        definition.typeParameters = int(reader.u32());
        definition.bases = reader.string();
        definition.fields = reader.string();
        definition.minArguments = int(reader.u32());
        definition.maxArguments = int(reader.u32()) - 1;
        if (file >= 0 && file < m_paths.size())
            definition.path = m_paths.at(file);
        definition.language = languageAt(file);
        definition.key = definitionKeyInFile(definition);
    }
    return definition;
}

int StoredTables::pairedDefinition(const QString& declarationKey) const
{
    const char* data = nullptr;
    int length = 0;
    if (!m_sections[PairsSection].find(declarationKey.toUtf8(), &data, &length))
        return -1;
    RecordReader reader(data, length);
    const int position = int(reader.u32());
    return reader.ok() ? position : -1;
}

QVector<int> StoredTables::pairedDeclarations(const QString& definitionKey) const
{
    const char* data = nullptr;
    int length = 0;
    if (!m_sections[DeclarationsSection].find(definitionKey.toUtf8(), &data, &length))
        return {};
    return readPositions(data, length);
}

QVector<Edge> StoredTables::callersIn(Section section, const QString& key) const
{
    const char* data = nullptr;
    int length = 0;
    if (!m_sections[section].find(key.toUtf8(), &data, &length))
        return {};
    RecordReader reader(data, length);
    const int count = reader.count(4 * 7 + 4);
    QVector<Edge> edges;
    edges.reserve(count);
    for (int i = 0; i < count && reader.ok(); ++i) {
        Edge edge;
        const int file = int(reader.u32());
        if (file >= 0 && file < m_paths.size())
            edge.fromPath = m_paths.at(file);
        edge.fromKey = reader.string();
        edge.fromName = reader.string();
        edge.fromKind = reader.string();
        edge.fromLine = int(reader.u32());
        edge.line = int(reader.u32());
        edge.evidence = reader.string();
        edge.confidence = reader.string();
        edges.append(edge);
    }
    return edges;
}

QVector<Edge> StoredTables::callersOf(const QString& definitionKey) const
{
    return callersIn(CallersSection, definitionKey);
}

QVector<Edge> StoredTables::routeCallersOf(const QString& routeKey) const
{
    return callersIn(RouteCallersSection, routeKey);
}

QVector<const FileFacts*> StoredTables::routeFiles() const
{
    QMutexLocker locker(&m_mutex);
    if (!m_routeFilesRead) {
        // The routes are stored apart from the facts, so that matching an HTTP
        // call decodes no file's definitions, imports or call sites.
        const SectionReader& section = m_sections[RoutesSection];
        m_routeFiles.reserve(size_t(section.count()));
        for (int i = 0; i < section.count(); ++i) {
            const char* data = nullptr;
            int length = 0;
            if (!section.slice(i, 0, &data, &length))
                break;
            RecordReader reader(data, length);
            const int file = int(reader.u32());
            if (file < 0 || file >= m_paths.size())
                break;
            FileFacts facts;
            facts.path = m_paths.at(file);
            facts.size = m_entries.at(file).size;
            facts.modified = m_entries.at(file).modified;
            facts.language = reader.string();
            facts.routes = reader.variants();
            m_routeFiles.push_back(facts);
        }
        m_routeFilesRead = true;
    }
    // Complete from here on: the facts never move again.
    QVector<const FileFacts*> files;
    files.reserve(int(m_routeFiles.size()));
    for (const FileFacts& facts : m_routeFiles)
        files.append(&facts);
    return files;
}

QByteArray StoredTables::searchNames() const
{
    return QByteArray::fromRawData(m_searchNames, m_searchNamesSize);
}

QStringList StoredTables::pathsNamed(const QString& fileName) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_namesListed) {
        for (const QString& path : m_paths)
            m_pathsByName[path.section(QLatin1Char('/'), -1)].append(path);
        m_namesListed = true;
    }
    return m_pathsByName.value(fileName);
}

QStringList StoredTables::mountsOf(const QString& path) const
{
    const char* data = nullptr;
    int length = 0;
    if (!m_sections[MountsSection].find(path.toUtf8(), &data, &length))
        return {};
    RecordReader reader(data, length);
    const int count = reader.count(4);
    QStringList prefixes;
    for (int i = 0; i < count; ++i)
        prefixes.append(reader.string());
    return prefixes;
}

} // namespace

namespace {

// The definitions, stored in name order, and the name index over them.
struct DefinitionSections {
    BytePieces definitions;
    BytePieces names;
};

DefinitionSections encodeDefinitions(const Snapshot& snapshot,
                                     const QHash<QString, int>& fileIndexes)
{
    RecordBlock definitionRecords;
    definitionRecords.spans.reserve(snapshot.definitions.size());
    RecordWriter writer(definitionRecords.bytes);
    for (const Definition& definition : snapshot.definitions) {
        const int start = definitionRecords.bytes.size();
        writer.u32(quint32(fileIndexes.value(definition.path, -1)));
        writer.string(definition.name);
        writer.string(definition.kind);
        writer.string(definition.owner);
        writer.u32(quint32(definition.line));
        writer.u8(definitionMarks(definition));
        writer.string(definition.scope);
        writer.string(definition.signature);
        writer.u32(quint32(qMax(0, definition.typeParameters)));
        writer.string(definition.bases);
        writer.string(definition.fields);
        writer.u32(quint32(qMax(0, definition.minArguments)));
        writer.u32(quint32(qMax(-1, definition.maxArguments) + 1));
        definitionRecords.spans.append({start, definitionRecords.bytes.size() - start});
    }
    // The positions of each name in the order the name index gives them.
    QVector<QPair<QString, QVector<int>>> namesakes;
    for (auto it = snapshot.nameIndex.cbegin(); it != snapshot.nameIndex.cend();) {
        QVector<int> positions;
        const QString name = it.key();
        for (; it != snapshot.nameIndex.cend() && it.key() == name; ++it)
            positions.append(it.value());
        namesakes.append({name, positions});
    }
    std::sort(namesakes.begin(), namesakes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    KeyedWriter names;
    // Namesakes are read together (every definition of a called name), so
    // their records are stored together.
    QVector<int> byName;
    byName.reserve(snapshot.definitions.size());
    for (const auto& group : qAsConst(namesakes)) {
        names.add(group.first, positionsPayload(group.second));
        byName += group.second;
    }
    namesakes.clear();
    DefinitionSections out;
    out.definitions = listInOrder(definitionRecords, byName);
    out.names = names.finish();
    return out;
}

// Who calls each definition and each route.
struct CallerSections {
    BytePieces callers;
    BytePieces routeCallers;
};

CallerSections encodeCallers(const Snapshot& snapshot, const QHash<QString, int>& fileIndexes)
{
    KeyedWriter callers;
    for (auto it = snapshot.incoming.cbegin(); it != snapshot.incoming.cend(); ++it)
        callers.add(it.key(), callersPayload(it.value(), snapshot.edges, fileIndexes));
    KeyedWriter routeCallers;
    for (auto it = snapshot.httpIndex.cbegin(); it != snapshot.httpIndex.cend(); ++it)
        routeCallers.add(it.key(), callersPayload(it.value(), snapshot.httpEdges, fileIndexes));
    return {callers.finish(), routeCallers.finish()};
}

// Declarations paired with their definitions, and both ways of finding them.
struct DeclarationSections {
    BytePieces pairs;
    BytePieces declarations;
};

DeclarationSections encodeDeclarations(const Snapshot& snapshot)
{
    KeyedWriter pairs;
    for (auto it = snapshot.declarationPairs.cbegin(); it != snapshot.declarationPairs.cend();
         ++it) {
        QByteArray payload;
        RecordWriter(payload).u32(quint32(it.value()));
        pairs.add(it.key(), payload);
    }
    KeyedWriter declarations;
    for (auto it = snapshot.declarationsByKey.cbegin(); it != snapshot.declarationsByKey.cend();
         ++it)
        declarations.add(it.key(), positionsPayload(it.value()));
    return {pairs.finish(), declarations.finish()};
}

BytePieces encodeMounts(const Snapshot& snapshot)
{
    KeyedWriter mounts;
    for (auto it = snapshot.mounts.cbegin(); it != snapshot.mounts.cend(); ++it) {
        QByteArray payload;
        RecordWriter writer(payload);
        writer.u32(quint32(it.value().size()));
        for (const QString& prefix : it.value())
            writer.string(prefix);
        mounts.add(it.key(), payload);
    }
    return mounts.finish();
}

BytePieces encodeRoutes(const Snapshot& snapshot, const QStringList& order)
{
    ListWriter routes;
    for (int i = 0; i < order.size(); ++i) {
        const FileFacts& facts = snapshot.files.find(order.at(i)).value();
        if (facts.routes.isEmpty())
            continue;
        QByteArray record;
        RecordWriter writer(record);
        writer.u32(quint32(i));
        writer.string(facts.language);
        writer.variants(facts.routes);
        routes.add(record);
    }
    return routes.finish();
}

// The language of each file, read for every definition and caller shown.
BytePieces encodeLanguages(const Snapshot& snapshot, const QStringList& order)
{
    QVector<QString> words;
    QByteArray numbers;
    RecordWriter numberWriter(numbers);
    for (const QString& path : order) {
        const QString& language = snapshot.files.find(path)->language;
        int word = words.indexOf(language);
        if (word < 0) {
            word = words.size();
            words.append(language);
        }
        numberWriter.u32(quint32(word));
    }
    QByteArray languages;
    RecordWriter writer(languages);
    writer.u32(quint32(words.size()));
    for (const QString& word : qAsConst(words))
        writer.string(word);
    languages += numbers;
    BytePieces out;
    out.append(languages);
    return out;
}

BytePieces encodeSearchSection(const Snapshot& snapshot)
{
    BytePieces out;
    out.append(encodeSearchNames(snapshot));
    return out;
}

// The task on a thread of the pool when `aside`, else done here already.
template <typename Task>
auto runAsideWhen(bool aside, Task task) -> QFuture<decltype(task())>
{
    if (aside) {
        return QtConcurrent::run([task = std::move(task)] {
            preferLargePagesForThreadHeap();
            return task();
        });
    }
    QFutureInterface<decltype(task())> done;
    done.reportStarted();
    done.reportResult(task());
    done.reportFinished();
    return done.future();
}

} // namespace

bool worthThreads(int files)
{
    // A few dozen files encode in less time than starting a thread takes; a
    // few hundred repay it.
    constexpr int kLeastThreadedFiles = 200;
    return files >= kLeastThreadedFiles;
}

// The sections made from the files and their definitions alone, started
// side by side on the pool's threads.
struct TablesEncoding::Ahead {
    QStringList order;
    QHash<QString, int> fileIndexes;
    // Starting a thread costs more than encoding a small project's tables.
    bool aside;
    QFuture<DefinitionSections> definitions;
    QFuture<BytePieces> searchNames;
    QFuture<BytePieces> routes;
    QFuture<BytePieces> languages;

    explicit Ahead(const Snapshot& snapshot)
        : order(tableOrder(snapshot)), aside(worthThreads(snapshot.files.size()))
    {
        fileIndexes.reserve(order.size());
        for (int i = 0; i < order.size(); ++i)
            fileIndexes.insert(order.at(i), i);
        // A pool that is busy runs a waited-for task on the waiting thread.
        definitions = runAsideWhen(
            aside, [this, &snapshot] { return encodeDefinitions(snapshot, fileIndexes); });
        searchNames = runAsideWhen(aside, [&snapshot] { return encodeSearchSection(snapshot); });
        routes = runAsideWhen(aside, [this, &snapshot] { return encodeRoutes(snapshot, order); });
        languages =
            runAsideWhen(aside, [this, &snapshot] { return encodeLanguages(snapshot, order); });
    }
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;
    ~Ahead()
    {
        definitions.waitForFinished();
        searchNames.waitForFinished();
        routes.waitForFinished();
        languages.waitForFinished();
    }
};

TablesEncoding::TablesEncoding() = default;

TablesEncoding::~TablesEncoding() = default;

void TablesEncoding::startDefinitionSections(const Snapshot& snapshot)
{
    if (!m_ahead)
        m_ahead = std::make_unique<Ahead>(snapshot);
}

EncodedTables TablesEncoding::finish(const Snapshot& snapshot)
{
    startDefinitionSections(snapshot);
    const Ahead& ahead = *m_ahead;
    // The sections that need the resolved tables, the callers the largest.
    QFuture<CallerSections> callersTask = runAsideWhen(
        ahead.aside, [&snapshot, &ahead] { return encodeCallers(snapshot, ahead.fileIndexes); });
    const DeclarationSections declared = encodeDeclarations(snapshot);
    const BytePieces mounts = encodeMounts(snapshot);
    const DefinitionSections defined = m_ahead->definitions.result();
    const BytePieces routes = m_ahead->routes.result();
    const BytePieces languages = m_ahead->languages.result();
    const BytePieces searchNames = m_ahead->searchNames.result();
    const CallerSections callers = callersTask.result();

    QByteArray edgeCount;
    RecordWriter(edgeCount).u32(quint32(snapshot.edges.size()));
    EncodedTables out;
    out.bytes.append(edgeCount);
    ContentHash checksum;
    checksum.add(edgeCount.constData(), edgeCount.size());
    int index = 0;
    for (const BytePieces* section :
         {&defined.definitions, &defined.names, &declared.pairs, &declared.declarations,
          &callers.callers, &callers.routeCallers, &mounts, &routes, &searchNames, &languages}) {
        QByteArray size;
        RecordWriter(size).i64(section->size);
        out.bytes.append(size);
        out.bytes.append(*section);
        checksum.add(size.constData(), size.size());
        for (const QByteArray& piece : section->pieces)
            checksum.add(piece.constData(), piece.size());
        out.checksums[index++] = checksum.value();
        checksum = ContentHash();
    }
    return out;
}

EncodedTables encodeTables(const Snapshot& snapshot)
{
    return TablesEncoding().finish(snapshot);
}

bool readStoredCallers(const CacheContents& cache, QHash<QString, QVector<Edge>>* callers)
{
    const CacheLayout layout = readCacheLayout(cache.mapped);
    if (!layout.mapped)
        return false;
    // The callers name their files by place in the file table.
    QVector<QString> paths;
    paths.reserve(layout.count);
    RecordReader entries(layout.mapped->data + layout.entriesAt,
                         layout.recordsAt - layout.entriesAt);
    for (int i = 0; i < layout.count; ++i) {
        CacheLayoutEntry entry;
        if (!layout.entryAt(entries, &entry))
            return false;
        paths.append(QString::fromUtf8(entry.path, entry.pathLength));
    }
    const char* const tablesData = layout.mapped->data + layout.tablesAt;
    RecordReader tables(tablesData, layout.tablesSize);
    tables.u32();
    for (int section = 0; section < CallersSection; ++section)
        tables.skip(tables.i64());
    const qint64 size = tables.i64();
    SectionReader reader;
    if (!tables.ok() || size > layout.tablesSize - tables.position()
        || !reader.open(tablesData + tables.position(), size, 4))
        return false;
    callers->reserve(reader.count());
    for (int i = 0; i < reader.count(); ++i) {
        const char* key = nullptr;
        int keyLength = 0;
        const char* payload = nullptr;
        int payloadLength = 0;
        if (!reader.slice(i, 0, &key, &keyLength) || !reader.slice(i, 2, &payload, &payloadLength))
            return false;
        RecordReader record(payload, payloadLength);
        const int count = record.count(4 * 7 + 4);
        QVector<Edge> edges;
        edges.reserve(count);
        for (int e = 0; e < count; ++e) {
            Edge edge;
            const int file = int(record.u32());
            if (file < 0 || file >= paths.size())
                return false;
            edge.fromPath = paths.at(file);
            edge.fromKey = record.string();
            edge.fromName = record.string();
            edge.fromKind = record.string();
            edge.fromLine = int(record.u32());
            edge.line = int(record.u32());
            edge.evidence = record.string();
            edge.confidence = record.string();
            edges.append(std::move(edge));
        }
        if (!record.ok())
            return false;
        callers->insert(QString::fromUtf8(key, keyLength), edges);
    }
    return true;
}

TablesHandle openStoredTables(const QString& cachePath, const QString& root,
                              const QString& fingerprint, const Gathered& gathered,
                              BuildTables reads)
{
    const CacheLayout layout = readCacheLayout(cachePath);
    if (!layout.mapped || layout.root != root || layout.helper != fingerprint
        || layout.markers != gathered.markers)
        return nullptr;
    auto tables = std::make_shared<StoredTables>();
    if (!tables->open(layout, root, gathered, reads))
        return nullptr;
    // Every part was read and held: later requests need not read it whole
    // until it changes.
    if (reads != BuildTables::Search)
        markCacheVerified(cachePath, *layout.mapped);
    return tables;
}

} // namespace detail

TablesHandle openIndex(const BuildOptions& options)
{
    const QString root = QFileInfo(options.root).absoluteFilePath();
    const detail::CacheTarget target = detail::cacheTarget(options, root);
    const detail::Gathered gathered = detail::gatherCandidates(root, options);
    if (!gathered.candidates.isEmpty() && target.refusal.isEmpty()) {
        if (TablesHandle stored = detail::openStoredTables(
                target.path, root, detail::helperFingerprint(options.helper), gathered,
                options.tables))
            return stored;
        detail::AnalysedAhead analysed;
        if (TablesHandle refreshed =
                detail::refreshStamps(options, root, gathered, target, &analysed))
            return refreshed;
        return tablesOf(detail::buildFrom(options, gathered, target, nullptr, &analysed));
    }
    return tablesOf(detail::buildFrom(options, gathered, target));
}

} // namespace ProjectIndex
