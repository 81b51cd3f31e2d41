#pragma once

// Pieces of the project index shared between its own source files. Nothing
// outside engine/index (apart from its tests) includes this header.

#include "index/ProjectIndex.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace ProjectIndex {
namespace detail {

// Kind words the index treats as callable, and as types.
bool isCallableKind(const QString& kind);
bool isTypeKind(const QString& kind);

// path|kind|name: identifies a definition without its line.
QString definitionKey(const Definition& definition);

// Size in bytes and modification time in milliseconds since the epoch of a
// file as it is now; both 0 when the file does not exist.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;
};
FileStamp fileStamp(const QString& path);

// Resolves one call site of a file against the snapshot; fills the edge and
// returns true only when the call reaches a definition in another file.
bool resolveWith(const Snapshot& snapshot, const FileFacts& file, const CallSite& site, Edge* edge);

// The index cache file.
// The facts stay in their JSON form until the file is reused, so a warm
// build never holds a second copy of the whole cache.
struct CacheEntry {
    qint64 size = 0;
    qint64 modified = 0;
    QJsonObject facts;
};
QString defaultCachePath(const QString& root);
// The fingerprint of the helper program that produced cached facts.
QString helperFingerprint(const QString& helper);
// The entries of a cache file written for this root and helper; empty for a
// missing, unreadable, malformed or foreign cache.
QHash<QString, CacheEntry> readCache(const QString& cachePath, const QString& root,
                                     const QString& fingerprint);
// Replaces the cache file atomically; a failure leaves the old file in place.
void writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                const QHash<QString, FileFacts>& files);

// Runs one helper process over a batch of paths and returns each facts line
// it printed, keyed by the line's path.
QHash<QString, QVariantMap> runHelperBatch(const QString& helper, const QStringList& paths);

// The helper batches for the paths to analyse: at most `batchSize` paths
// each, but never fewer than about four per worker thread (while there are
// paths for them), so that no thread waits while another works through a long
// batch. Paths go out largest file first, dealt across the batches in turn, so
// the batches hold similar amounts of source and no large file starts last.
QList<QStringList> planBatches(const QStringList& paths, int batchSize, int threads);

// What the file-gathering half of a build hands to the table-building half.
struct BuildFigures {
    int reusedFromCache = 0;
    int analysed = 0;
    int failed = 0;
    QString cachePath;
};

// Fills every table of a snapshot whose root and files are set, and its
// statistics. Runs on one thread.
void finishSnapshot(Snapshot& snapshot, const BuildFigures& figures, const QElapsedTimer& timer);

} // namespace detail
} // namespace ProjectIndex
