#include "index/IndexInternals.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

// An index build: candidate files, facts reused from the cache or gathered by
// helper processes in parallel batches, the cache rewrite, then the tables.

namespace ProjectIndex {

namespace {

using detail::CacheEntry;
using detail::FileStamp;

QStringList gatherCandidates(const QString& root, const BuildOptions& options)
{
    QStringList candidates = candidateFiles(root, options.maxFiles);
    for (const QString& extra : options.extraPaths) {
        if (candidates.size() >= options.maxFiles)
            break;
        candidates += candidateFiles(QFileInfo(extra).absoluteFilePath(),
                                     options.maxFiles - candidates.size());
    }
    candidates.removeDuplicates();
    return candidates;
}

bool isCancelled(const BuildOptions& options)
{
    return options.cancel && *options.cancel;
}

// Enters the cached facts of every unchanged candidate in the snapshot and
// returns the candidates that must be analysed.
QStringList reuseCachedFacts(Snapshot& snapshot, const QStringList& candidates, detail::BuildFigures& figures,
                             const QString& fingerprint)
{
    if (candidates.isEmpty())
        return {};
    const QHash<QString, CacheEntry> cache = detail::readCache(figures.cachePath, snapshot.root, fingerprint);
    QStringList toAnalyse;
    for (const QString& path : candidates) {
        const auto cached = cache.constFind(path);
        const FileStamp stamp = detail::fileStamp(path);
        if (cached != cache.constEnd() && cached->size == stamp.size && cached->modified == stamp.modified) {
            FileFacts facts = factsFromVariant(cached->facts.toVariantMap());
            facts.path = path;
            snapshot.files.insert(path, facts);
            ++figures.reusedFromCache;
        } else {
            toAnalyse.append(path);
        }
    }
    return toAnalyse;
}

} // namespace

SnapshotHandle build(const BuildOptions& options)
{
    QElapsedTimer timer;
    timer.start();
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = QFileInfo(options.root).absoluteFilePath();

    detail::BuildFigures figures;
    figures.cachePath = options.cache.isEmpty() ? detail::defaultCachePath(snapshot->root) : options.cache;
    const QStringList candidates = gatherCandidates(snapshot->root, options);
    const QString fingerprint = detail::helperFingerprint(options.helper);
    const QStringList toAnalyse = reuseCachedFacts(*snapshot, candidates, figures, fingerprint);
    figures.analysed = toAnalyse.size();

    QMutex mutex;
    int done = figures.reusedFromCache;
    const int total = candidates.size();
    auto runBatch = [&](const QStringList& batch) {
        if (isCancelled(options))
            return;
        QHash<QString, QVariantMap> table = detail::runHelperBatch(options.helper, batch);
        // A batch that lost files (a crash, a hang, garbage) retries them one by
        // one, so a single bad file cannot take its neighbours down with it.
        if (batch.size() >= 2) {
            for (const QString& path : batch) {
                if (table.contains(path))
                    continue;
                const QHash<QString, QVariantMap> single = detail::runHelperBatch(options.helper, {path});
                const auto found = single.constFind(path);
                if (found != single.constEnd())
                    table.insert(path, found.value());
            }
        }
        QMutexLocker locker(&mutex);
        for (const QString& path : batch) {
            const auto found = table.constFind(path);
            FileFacts facts;
            if (found != table.constEnd()) {
                // Size and time come from the helper, which read them before it
                // read the file: content that changes meanwhile is analysed again
                // by the next build instead of being cached under a newer time.
                facts = factsFromVariant(found.value());
                facts.path = path;
            } else {
                const FileStamp stamp = detail::fileStamp(path);
                facts.path = path;
                facts.failed = true;
                facts.size = stamp.size;
                facts.modified = stamp.modified;
                ++figures.failed;
            }
            snapshot->files.insert(path, facts);
        }
        done += batch.size();
        if (options.progress)
            options.progress(done, total);
    };

    if (!toAnalyse.isEmpty()) {
        const int threads = qMax(1, QThreadPool::globalInstance()->maxThreadCount());
        QList<QStringList> batches = detail::planBatches(toAnalyse, options.batchSize, threads);
        QtConcurrent::blockingMap(batches, runBatch);
        if (!isCancelled(options))
            detail::writeCache(figures.cachePath, snapshot->root, fingerprint, snapshot->files);
    }

    detail::finishSnapshot(*snapshot, figures, timer);
    return snapshot;
}

} // namespace ProjectIndex
