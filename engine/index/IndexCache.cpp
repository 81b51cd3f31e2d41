#include "index/IndexInternals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

// The index cache file: one compact JSON document per project root holding the
// facts of every indexed file, valid only for the engine build that wrote it.

namespace ProjectIndex {
namespace detail {

namespace {

constexpr int kCacheVersion = 3;

} // namespace

QString defaultCachePath(const QString& root)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/corvalt/index");
    QDir().mkpath(folder);
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest.left(16)) + QStringLiteral(".json");
}

QString helperFingerprint(const QString& helper)
{
    const FileStamp stamp = fileStamp(helper);
    return QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.modified);
}

QHash<QString, CacheEntry> readCache(const QString& cachePath, const QString& root,
                                     const QString& fingerprint)
{
    QHash<QString, CacheEntry> entries;
    QFile file(cachePath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // Anything but a complete cache of this root and engine build counts as none.
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    if (document.value(QStringLiteral("version")).toInt() != kCacheVersion
        || document.value(QStringLiteral("root")).toString() != root
        || document.value(QStringLiteral("helper")).toString() != fingerprint)
        return entries;
    const QJsonObject files = document.value(QStringLiteral("files")).toObject();
    entries.reserve(files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        CacheEntry entry;
        entry.facts = it.value().toObject();
        entry.size = entry.facts.value(QStringLiteral("size")).toVariant().toLongLong();
        entry.modified = entry.facts.value(QStringLiteral("modified")).toVariant().toLongLong();
        entries.insert(it.key(), entry);
    }
    return entries;
}

void writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                const QHash<QString, FileFacts>& files)
{
    QJsonObject filesObject;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        filesObject.insert(it.key(), QJsonObject::fromVariantMap(factsToVariant(it.value())));
    QJsonObject document;
    document.insert(QStringLiteral("version"), kCacheVersion);
    document.insert(QStringLiteral("root"), root);
    document.insert(QStringLiteral("helper"), fingerprint);
    document.insert(QStringLiteral("files"), filesObject);

    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    // A fresh, uniquely named temporary file in the same folder is renamed over
    // the old cache only once it is complete, so concurrent builds and a build
    // killed midway never leave a partly written cache behind.
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
    file.commit();
}

} // namespace detail
} // namespace ProjectIndex
