#include "index/IndexInternals.h"
#include "index/RecordCoding.h"
#include "index/ThreadHeap.h"

#include "index/ContentHash.h"

#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent>

#include <algorithm>

// The index cache file: one binary file per project root holding the facts of
// every indexed file, valid only for the engine build that wrote it.

namespace ProjectIndex {
namespace detail {

namespace {

// Binary caches start at version 4 (5: strings in UTF-8, 6: routes and HTTP
// calls in JSON, 7: the resolved tables and a separate file table, 8: routes
// and search names among the tables, 9: a checksum over each part, type
// parameters of definitions and type arguments of call sites, 11: a footer
// that says the file is a cache, 12: a standing per search name, 13: the bases
// of types, 14: the field types of Go structs, 15: definitions only their own
// file may call, 16: argument counts of call sites and callables, 17: the
// function lines of an import written inside a function, 18: the packages of
// Kotlin and Java definitions, imports no project file answers and calls to
// a function's own local types, 19: no call sites for the names a Kotlin,
// Swift, Go or Rust local scope binds, 20: the handler a route names, the
// module a router mount requires, and the methods of Go route chains, 21:
// C, C++ and Objective-C includes no file answered, paths of tsconfig and
// jsconfig aliases and of other Gradle and Maven modules, the names a
// script's re-export hands on, and definitions keyed by their line as well,
// 22: the paths a file's own router mounts give its routes, and mounts
// without a path);
// the JSON caches before them never match.
constexpr quint32 kCacheVersion = 22;
// The first binary version.
constexpr quint32 kFirstBinaryVersion = 4;
// The marker, the version and the checksum of each part.
constexpr qint64 kHeaderSize = 4 + 4 + 8 * CachePartCount;
// The size under which a file's entry is stored when no file is to match it.
constexpr qint64 kNoFileSize = -1;
// The smallest encoded file table entry: empty path, size, time, record
// offset and length.
constexpr qint64 kMinimumEntry = 4 + 8 + 8 + 8 + 4;

// The footer: the version, the length of the whole file, a checksum of those
// two, and the marker. A file whose last four bytes happen to spell the
// marker is not taken for a cache; one whose footer holds is, however
// damaged the rest.
constexpr qint64 kFooterSize = 4 + 8 + 8 + 4;

quint64 footerChecksum(const char* versionAndLength)
{
    return ContentHash::of(versionAndLength, 4 + 8, kCacheMarker);
}

QByteArray footerFor(qint64 fileSize)
{
    QByteArray footer;
    RecordWriter writer(footer);
    writer.u32(kCacheVersion);
    writer.i64(fileSize);
    writer.i64(qint64(footerChecksum(footer.constData())));
    writer.u32(kCacheMarker);
    return footer;
}

bool footerHolds(const char* data, qint64 size)
{
    if (size < kFooterSize)
        return false;
    RecordReader footer(data + size - kFooterSize, kFooterSize);
    const quint32 version = footer.u32();
    const qint64 length = footer.i64();
    const quint64 checksum = quint64(footer.i64());
    return version == kCacheVersion && length == size
           && checksum == footerChecksum(data + size - kFooterSize) && footer.u32() == kCacheMarker;
}

} // namespace

bool isCacheOfThisEngine(const char* data, qint64 size)
{
    if (footerHolds(data, size))
        return true;
    if (size < 8 || qFromLittleEndian<quint32>(data) != kCacheMarker)
        return false;
    const quint32 version = qFromLittleEndian<quint32>(data + 4);
    // Earlier binary caches began and ended with the marker.
    if (version >= kFirstBinaryVersion && version < kCacheVersion)
        return qFromLittleEndian<quint32>(data + size - 4) == kCacheMarker;
    // One of this version whose footer was damaged: its head still holds.
    if (version != kCacheVersion)
        return false;
    RecordReader reader(data, size);
    reader.skip(8 + 8 * CachePartCount);
    reader.skipString();
    reader.skipString();
    reader.skipString();
    const int count = reader.count(kMinimumEntry);
    for (int i = 0; i < count && reader.ok(); ++i) {
        reader.skipString();
        reader.skip(8 + 8 + 8 + 4);
    }
    reader.skip(8 + 8);
    return reader.ok()
           && ContentHash::of(data + kHeaderSize, reader.position() - kHeaderSize)
                  == qFromLittleEndian<quint64>(data + 8 + 8 * HeadPart);
}

QString helperFingerprint(const QString& helper)
{
    const FileStamp stamp = fileStamp(helper);
    return QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.modified);
}

CacheLayout readCacheLayout(const QString& cachePath)
{
    return readCacheLayout(mapCacheFile(cachePath));
}

CacheLayout readCacheLayout(const std::shared_ptr<const MappedCache>& mapped)
{
    CacheLayout layout;
    if (!mapped)
        return layout;
    // Anything but a complete cache of this format counts as none, and so
    // does one whose content changed in any way since it was written: a
    // damaged byte must not change an answer unseen. The head is verified
    // here, the other parts by those who read them.
    RecordReader reader(mapped->data, mapped->size);
    if (reader.u32() != kCacheMarker || reader.u32() != kCacheVersion)
        return layout;
    for (quint64& checksum : layout.checksums)
        checksum = quint64(reader.i64());
    layout.root = reader.string();
    layout.helper = reader.string();
    layout.markers = reader.string();
    const int count = reader.count(kMinimumEntry);
    layout.entriesAt = reader.position();
    layout.count = count;
    // Entries hold their paths, so their end is found by walking them.
    RecordReader entries(mapped->data + layout.entriesAt, mapped->size - layout.entriesAt);
    for (int i = 0; i < count && entries.ok(); ++i) {
        entries.skipString();
        entries.skip(8 + 8 + 8 + 4);
    }
    if (!entries.ok())
        return layout;
    RecordReader rest(mapped->data + layout.entriesAt + entries.position(),
                      mapped->size - layout.entriesAt - entries.position());
    const qint64 recordsSize = rest.i64();
    const qint64 tablesSize = rest.i64();
    layout.recordsAt = layout.entriesAt + entries.position() + rest.position();
    layout.tablesAt = layout.recordsAt + recordsSize;
    layout.tablesSize = tablesSize;
    if (!rest.ok() || recordsSize < 0 || tablesSize < 0
        || layout.tablesAt + tablesSize + kFooterSize != mapped->size
        || !footerHolds(mapped->data, mapped->size)
        || ContentHash::of(mapped->data + kHeaderSize, layout.recordsAt - kHeaderSize)
               != layout.checksums[HeadPart])
        return layout;
    layout.mapped = mapped;
    return layout;
}

bool CacheLayout::recordsIntact() const
{
    return ContentHash::of(mapped->data + recordsAt, tablesAt - recordsAt)
           == checksums[RecordsPart];
}

bool CacheLayout::sectionIntact(int section, const char* data, qint64 size) const
{
    // A section's checksum takes in its size before it, and the first one's
    // also the edge count before that.
    const char* const from = section == 0 ? mapped->data + tablesAt : data - 8;
    return ContentHash::of(from, data + size - from) == checksums[FirstTablePart + section];
}

bool CacheLayout::tablesIntact() const
{
    const char* const tables = mapped->data + tablesAt;
    RecordReader reader(tables, tablesSize);
    reader.u32();
    for (int section = 0; section < kTableSectionCount; ++section) {
        const qint64 size = reader.i64();
        const char* const data = tables + reader.position();
        reader.skip(size);
        if (!reader.ok() || !sectionIntact(section, data, size))
            return false;
    }
    return reader.atEnd();
}

bool CacheLayout::entryAt(RecordReader& reader, CacheLayoutEntry* entry) const
{
    int length = 0;
    entry->path = reader.rawString(&length);
    entry->pathLength = length;
    entry->size = reader.i64();
    entry->modified = reader.i64();
    const qint64 offset = reader.i64();
    const qint64 recordLength = reader.u32();
    if (!reader.ok() || offset < 0 || offset + recordLength > tablesAt - recordsAt)
        return false;
    entry->record = mapped->data + recordsAt + offset;
    entry->recordLength = int(recordLength);
    return true;
}

CacheContents readCacheFile(const QString& cachePath)
{
    CacheContents contents;
    const CacheLayout layout = readCacheLayout(cachePath);
    if (!layout.mapped || !layout.recordsIntact())
        return contents;
    RecordReader reader(layout.mapped->data + layout.entriesAt,
                        layout.recordsAt - layout.entriesAt);
    QHash<QString, CacheEntry> entries;
    entries.reserve(layout.count);
    for (int i = 0; i < layout.count; ++i) {
        CacheLayoutEntry found;
        if (!layout.entryAt(reader, &found))
            return contents;
        CacheEntry entry;
        entry.size = found.size;
        entry.modified = found.modified;
        entry.record = QByteArray::fromRawData(found.record, found.recordLength);
        entries.insert(QString::fromUtf8(found.path, found.pathLength), entry);
    }
    contents.mapped = layout.mapped;
    contents.root = layout.root;
    contents.helper = layout.helper;
    contents.markers = layout.markers;
    contents.entries = entries;
    contents.tablesIntact = layout.tablesIntact();
    return contents;
}

CacheContents readCache(const QString& cachePath, const QString& root, const QString& fingerprint)
{
    CacheContents contents = readCacheFile(cachePath);
    if (contents.root != root || contents.helper != fingerprint)
        return CacheContents();
    return contents;
}

QString writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                   const QHash<QString, FileFacts>& files,
                   const QHash<QString, QByteArray>& encodedRecords, const Snapshot* finished,
                   const QString& markers)
{
    CacheSave save(cachePath, root, fingerprint, files, encodedRecords, markers);
    // The tables of these files, when the build did not hand them over.
    std::shared_ptr<Snapshot> built;
    if (!finished) {
        built = std::make_shared<Snapshot>();
        built->root = root;
        built->files = files;
        QElapsedTimer timer;
        timer.start();
        finishSnapshot(*built, BuildFigures(), timer);
        finished = built.get();
    }
    return save.finish(*finished);
}

QString rewriteCacheStamps(const QString& cachePath, const CacheLayout& layout,
                           const QHash<int, FileStamp>& stamps)
{
    // The head up to the records, copied to be changed: the file table lies
    // within it; the records and tables after it are written from the map.
    QByteArray head(layout.mapped->data, int(layout.recordsAt));
    RecordReader reader(head.constData() + layout.entriesAt, layout.recordsAt - layout.entriesAt);
    for (int i = 0; i < layout.count; ++i) {
        CacheLayoutEntry entry;
        if (!layout.entryAt(reader, &entry))
            return QStringLiteral("damaged");
        const auto stamp = stamps.constFind(i);
        if (stamp == stamps.constEnd())
            continue;
        // The size and time precede the record's offset and length.
        char* const end = head.data() + layout.entriesAt + reader.position();
        qToLittleEndian(stamp->size, end - 4 - 8 - 8 - 8);
        qToLittleEndian(stamp->modified, end - 4 - 8 - 8);
    }
    qToLittleEndian(ContentHash::of(head.constData() + kHeaderSize, head.size() - kHeaderSize),
                    head.data() + 8 + 8 * HeadPart);
    CacheFileReplacement file;
    const QString notice = file.open(cachePath);
    if (!notice.isEmpty())
        return notice;
    file.append({head, QByteArray::fromRawData(layout.mapped->data + layout.recordsAt,
                                               int(layout.mapped->size - layout.recordsAt))});
    return file.commit();
}

CacheSave::CacheSave(const QString& cachePath, const QString& root, const QString& fingerprint,
                     const QHash<QString, FileFacts>& files,
                     const QHash<QString, QByteArray>& encodedRecords, const QString& markers)
{
    // The records do not depend on the tables: written meanwhile, unless
    // they are too few to repay a thread.
    if (worthThreads(files.size())) {
        m_writer = std::thread([=, &files, &encodedRecords] {
            preferLargePagesForThreadHeap();
            writeRecords(cachePath, root, fingerprint, files, encodedRecords, markers);
        });
    } else {
        writeRecords(cachePath, root, fingerprint, files, encodedRecords, markers);
    }
}

CacheSave::~CacheSave()
{
    if (m_writer.joinable())
        m_writer.join();
}

void CacheSave::writeRecords(const QString& cachePath, const QString& root,
                             const QString& fingerprint, const QHash<QString, FileFacts>& files,
                             const QHash<QString, QByteArray>& encodedRecords,
                             const QString& markers)
{
    // Sorted by path, so that equal facts always give an equal file; the
    // tables number the files in the same order.
    QStringList paths = files.keys();
    std::sort(paths.begin(), paths.end());
    BytePieces records;
    RecordWriter writer(m_head);
    writer.u32(kCacheMarker);
    writer.u32(kCacheVersion);
    // The checksums, filled in once the parts are known.
    for (int part = 0; part < CachePartCount; ++part)
        writer.i64(0);
    writer.string(root);
    writer.string(fingerprint);
    writer.string(markers);
    writer.u32(quint32(paths.size()));
    for (const QString& path : qAsConst(paths)) {
        const FileFacts& facts = files.find(path).value();
        const auto record = encodedRecords.constFind(path);
        const QByteArray encoded =
            record != encodedRecords.constEnd() ? record.value() : encodeFacts(facts);
        writer.string(path);
        // A file that failed by a limit of time is kept under a stamp no file
        // has, so the next build analyses it again instead of reusing the
        // failure; one the file itself caused stays until the file changes.
        writer.i64(facts.retry ? kNoFileSize : facts.size);
        writer.i64(facts.modified);
        writer.i64(records.size);
        writer.u32(quint32(encoded.size()));
        records.append(encoded);
    }
    m_recordsSize = records.size;
    ContentHash recordsHash;
    for (const QByteArray& piece : qAsConst(records.pieces))
        recordsHash.add(piece.constData(), piece.size());
    m_recordsChecksum = recordsHash.value();
    m_notice = m_file.open(cachePath);
    if (!m_notice.isEmpty())
        return;
    // After the head and the two section sizes that end it.
    m_file.skip(m_head.size() + 8 + 8);
    m_file.append(records.pieces);
    m_file.startWriteOut();
}

void CacheSave::definitionsIndexed(const Snapshot& snapshot)
{
    m_tables.startDefinitionSections(snapshot);
}

QString CacheSave::finish(const Snapshot& finished)
{
    const EncodedTables encodedTables = m_tables.finish(finished);
    if (m_writer.joinable())
        m_writer.join();
    if (!m_notice.isEmpty())
        return m_notice;
    const BytePieces& tables = encodedTables.bytes;
    RecordWriter writer(m_head);
    writer.i64(m_recordsSize);
    writer.i64(tables.size);
    const QByteArray end = footerFor(m_head.size() + m_recordsSize + tables.size + kFooterSize);

    quint64 checksums[CachePartCount];
    checksums[HeadPart] =
        ContentHash::of(m_head.constData() + kHeaderSize, m_head.size() - kHeaderSize);
    checksums[RecordsPart] = m_recordsChecksum;
    for (int section = 0; section < kTableSectionCount; ++section)
        checksums[FirstTablePart + section] = encodedTables.checksums[section];
    for (int part = 0; part < CachePartCount; ++part)
        qToLittleEndian(checksums[part], m_head.data() + 8 + 8 * part);

    // Written piece by piece: joined first, the tables would be copied whole.
    QByteArrayList pieces = tables.pieces;
    pieces.append(end);
    m_file.append(pieces);
    m_file.writeHead(m_head);
    return m_file.commit();
}

} // namespace detail
} // namespace ProjectIndex
