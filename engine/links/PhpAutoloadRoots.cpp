/*
 * Finds the PSR-4 roots for a PHP file by climbing from its folder to the first composer.json and
 * reading both of its autoload sections. The climb ends at that manifest even when it lists no
 * roots. Results stay in a table shared by all threads, keyed by manifest path and guarded by a
 * mutex.
 */
#include "links/PhpEnrichmentSteps.h"

#include "analysis/FileStatus.h"
#include "weblinks/PageCacheFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

// The file's own folder counts as the first, so manifests up to seven levels above it are
// considered.
constexpr int kManifestSearchFolders = 8;

QList<PhpAutoloadRoot> readAutoloadRoots(const QString& manifestPath)
{
    QList<PhpAutoloadRoot> roots;
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly))
        return roots;
    // Malformed JSON yields an empty object, and with it no roots.
    const QJsonObject top = QJsonDocument::fromJson(manifest.readAll()).object();
    const QDir folder = QFileInfo(manifestPath).absoluteDir();
    // Directories are relative to the manifest: "src/" in /p/composer.json becomes /p/src, as
    // cleanPath drops the trailing slash.
    const auto rootAt = [&folder](const QString& prefix, const QJsonValue& directory) {
        // Anything but a string is the manifest's own folder.
        return PhpAutoloadRoot{prefix,
                               QDir::cleanPath(folder.absoluteFilePath(directory.toString()))};
    };
    for (const char* section : {"autoload", "autoload-dev"}) {
        const QJsonObject psr4 =
            top.value(QLatin1String(section)).toObject().value(QStringLiteral("psr-4")).toObject();
        for (auto member = psr4.constBegin(); member != psr4.constEnd(); ++member) {
            // One prefix may map to several directories; each becomes a root of its own, in the
            // manifest's order.
            if (member.value().isArray()) {
                for (const QJsonValue& directory : member.value().toArray())
                    roots.append(rootAt(member.key(), directory));
            } else {
                roots.append(rootAt(member.key(), member.value()));
            }
        }
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const PhpAutoloadRoot& a, const PhpAutoloadRoot& b) {
                         return a.prefix.size() > b.prefix.size();
                     });
    return roots;
}

} // namespace

QList<PhpAutoloadRoot> phpAutoloadRoots(const QString& path)
{
    static QHash<QString, QList<PhpAutoloadRoot>> cache;
    static QMutex mutex;

    static const QString kManifest = QStringLiteral("composer.json");
    QDir folder = QFileInfo(path).absoluteDir();
    for (int visited = 0; visited < kManifestSearchFolders; ++visited) {
        // The folders of a project are asked about for each of its files:
        // their listings tell most of them without a look-up of their own.
        const QString manifest = folder.absoluteFilePath(kManifest);
        if (WebLinks::folderMayHoldEntry(folder.absolutePath(), kManifest)
            && fileStatus(manifest).exists) {
            {
                // The list is copied for the caller before the lock is released, so no reference
                // into the table escapes it.
                QMutexLocker locker(&mutex);
                const auto cached = cache.constFind(manifest);
                if (cached != cache.constEnd())
                    return *cached;
            }
            // Read without the lock; a second reader of the same manifest
            // stores an equal list.
            const QList<PhpAutoloadRoot> roots = readAutoloadRoots(manifest);
            QMutexLocker locker(&mutex);
            cache.insert(manifest, roots);
            return roots;
        }
        if (!cdUpFolder(folder))
            break;
    }
    return QList<PhpAutoloadRoot>();
}
