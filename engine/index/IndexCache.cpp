#include "index/IndexInternals.h"
#include "index/RecordCoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The index cache file: one binary file per project root holding the facts of
// every indexed file, valid only for the engine build that wrote it.

namespace ProjectIndex {
namespace detail {

namespace {

// "CVIX" at the start and the end: a file cut short anywhere is no cache.
constexpr quint32 kCacheMagic = 0x58495643;
// Binary caches start at version 4 (5: strings in UTF-8, 6: routes and HTTP
// calls in JSON); the JSON caches before them never match.
constexpr quint32 kCacheVersion = 6;
// The smallest encoded entry: empty path, size, time and empty record.
constexpr qint64 kMinimumEntry = 4 + 8 + 8 + 4;

} // namespace

QString defaultCachePath(const QString& root)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/corvalt/index");
    QDir().mkpath(folder);
    const QByteArray digest =
        QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest.left(16))
           + QStringLiteral(".json");
}

QString helperFingerprint(const QString& helper)
{
    const FileStamp stamp = fileStamp(helper);
    return QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.modified);
}

CacheContents readCacheFile(const QString& cachePath)
{
    CacheContents contents;
    QFile file(cachePath);
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    const QByteArray bytes = file.readAll();
    // Anything but a complete cache of this format counts as none.
    RecordReader reader(bytes.constData(), bytes.size());
    if (reader.u32() != kCacheMagic || reader.u32() != kCacheVersion)
        return contents;
    contents.root = reader.string();
    contents.helper = reader.string();
    const int count = reader.count(kMinimumEntry);
    QHash<QString, CacheEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count && reader.ok(); ++i) {
        const QString path = reader.string();
        CacheEntry entry;
        entry.size = reader.i64();
        entry.modified = reader.i64();
        entry.record = reader.bytes();
        entries.insert(path, entry);
    }
    if (reader.u32() != kCacheMagic || !reader.ok() || !reader.atEnd())
        return contents;
    contents.bytes = bytes;
    contents.entries = entries;
    return contents;
}

CacheContents readCache(const QString& cachePath, const QString& root, const QString& fingerprint)
{
    CacheContents contents = readCacheFile(cachePath);
    if (contents.root != root || contents.helper != fingerprint)
        return CacheContents();
    return contents;
}

void writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                const QHash<QString, FileFacts>& files, const QHash<QString, QByteArray>& records)
{
    // Sorted by path, so that equal facts always give an equal file.
    QStringList paths = files.keys();
    paths.sort();
    QByteArray bytes;
    RecordWriter writer(bytes);
    writer.u32(kCacheMagic);
    writer.u32(kCacheVersion);
    writer.string(root);
    writer.string(fingerprint);
    writer.u32(quint32(paths.size()));
    for (const QString& path : qAsConst(paths)) {
        const FileFacts& facts = files.find(path).value();
        writer.string(path);
        writer.i64(facts.size);
        writer.i64(facts.modified);
        const auto record = records.constFind(path);
        writer.bytes(record != records.constEnd() ? record.value() : encodeFacts(facts));
    }
    writer.u32(kCacheMagic);

    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    // A fresh, uniquely named temporary file in the same folder is renamed over
    // the old cache only once it is complete, so concurrent builds and a build
    // killed midway never leave a partly written cache behind.
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.commit();
}

} // namespace detail
} // namespace ProjectIndex
