#include "index/BuildJournal.h"
#include "index/BuildPhases.h"
#include "index/HelperLauncher.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <mutex>

// An index build: candidate files, facts reused from the cache or gathered by
// helper processes in parallel batches, the cache rewrite, then the tables.

namespace ProjectIndex {

namespace {

using detail::FileStamp;

bool isCancelled(const BuildOptions& options)
{
    return options.cancel && *options.cancel;
}

// Enters the cached facts of every unchanged candidate in the snapshot and
// returns the candidates that must be analysed. `readabilityChanged` is set
// when a file the cache holds facts of can no longer be read: nothing is
// analysed for it, yet the tables stored with those facts no longer hold.
QVector<detail::Candidate> reuseCachedFacts(Snapshot& snapshot,
                                            const QVector<detail::Candidate>& candidates,
                                            const detail::CacheContents& cache,
                                            detail::FactsDepth depth, detail::BuildFigures& figures,
                                            const QSet<QString>& pending, bool* readabilityChanged)
{
    QVector<detail::Candidate> toAnalyse;
    detail::FactsDecoder decoder;
    snapshot.files.reserve(candidates.size());
    for (const detail::Candidate& candidate : candidates) {
        if (candidate.readError != 0) {
            const auto cached = cache.entries.constFind(candidate.path);
            if (cached == cache.entries.constEnd()
                || cached->modified != detail::kUnreadableModified)
                *readabilityChanged = true;
            // Failed without a helper; stored under no real time, so that the
            // next build tries it again once it can be read.
            FileFacts facts;
            facts.path = candidate.path;
            facts.size = candidate.stamp.size;
            facts.modified = detail::kUnreadableModified;
            facts.failed = true;
            ++figures.failed;
            snapshot.files.insert(candidate.path, facts);
            continue;
        }
        // A path a stopped build set out to analyse again is analysed, whatever
        // the cache holds of it.
        const auto cached = pending.contains(candidate.path)
                                ? cache.entries.constEnd()
                                : cache.entries.constFind(candidate.path);
        if (cached != cache.entries.constEnd() && cached->size == candidate.stamp.size
            && cached->modified == candidate.stamp.modified) {
            FileFacts facts;
            facts.path = candidate.path;
            facts.size = cached->size;
            facts.modified = cached->modified;
            // A damaged record is analysed again like a changed file.
            if (decoder.decode(cached->record, depth, &facts)) {
                // A file that failed stays failed, and counted, until it changes.
                if (facts.failed)
                    ++figures.failed;
                snapshot.files.insert(candidate.path, facts);
                ++figures.reusedFromCache;
                continue;
            }
        }
        toAnalyse.append(candidate);
    }
    return toAnalyse;
}

// Whether an import is written with one of `words`: a segment of its
// specifier or a name it binds. A file whose stem or folder is one of them
// may be the file the import names.
bool importMentions(const Import& import, const QSet<QString>& words)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\.:]+"));
    const QVector<QStringRef> segments = import.target.splitRef(separators, Qt::SkipEmptyParts);
    for (const QStringRef& segment : segments) {
        if (words.contains(segment.toString()))
            return true;
    }
    for (auto binding = import.bindings.cbegin(); binding != import.bindings.cend(); ++binding) {
        if (words.contains(binding.key()) || words.contains(binding.value()))
            return true;
    }
    return false;
}

// An unchanged file's cached facts say where its imports led when it was
// analysed. A file that appears since may be what one of them names (an
// import written before its file), and a file that went away may be where
// one led: such importers are analysed again, so that the index answers as a
// build from nothing would.
// `planned`: the paths a stopped build set out to analyse, whose importers it
// had already planned for.
void analyseImportersAgain(Snapshot& snapshot, const QVector<detail::Candidate>& candidates,
                           const detail::CacheContents& cache, const QSet<QString>& planned,
                           QVector<detail::Candidate>* toAnalyse, detail::BuildFigures& figures)
{
    QSet<QString> present;
    present.reserve(candidates.size());
    QSet<QString> addedWords;
    for (const detail::Candidate& candidate : candidates) {
        present.insert(candidate.path);
        if (cache.entries.contains(candidate.path) || planned.contains(candidate.path))
            continue;
        const QFileInfo info(candidate.path);
        addedWords.insert(info.baseName());
        addedWords.insert(info.completeBaseName());
        addedWords.insert(info.dir().dirName());
    }
    QSet<QString> removed;
    for (auto entry = cache.entries.cbegin(); entry != cache.entries.cend(); ++entry) {
        if (!present.contains(entry.key()))
            removed.insert(entry.key());
    }
    if (addedWords.isEmpty() && removed.isEmpty())
        return;
    QSet<QString> requeued;
    for (const detail::Candidate& candidate : qAsConst(*toAnalyse))
        requeued.insert(candidate.path);
    for (const detail::Candidate& candidate : candidates) {
        if (requeued.contains(candidate.path) || !cache.entries.contains(candidate.path))
            continue;
        const auto facts = snapshot.files.constFind(candidate.path);
        if (facts == snapshot.files.constEnd() || facts->failed)
            continue;
        const bool again =
            std::any_of(facts->imports.cbegin(), facts->imports.cend(), [&](const Import& import) {
                return (!import.path.isEmpty() && removed.contains(import.path))
                       || importMentions(import, addedWords);
            });
        if (!again)
            continue;
        snapshot.files.remove(candidate.path);
        --figures.reusedFromCache;
        toAnalyse->append(candidate);
    }
}

// How far the stopped build that this one goes on from had got.
QString resumedNotice(const Snapshot& snapshot, const detail::BuildJournalContents& journal,
                      int total)
{
    int kept = 0;
    for (auto entry = journal.entries.cbegin(); entry != journal.entries.cend(); ++entry) {
        const auto facts = snapshot.files.constFind(entry.key());
        kept += facts != snapshot.files.constEnd() && facts->size == entry->size
                        && facts->modified == entry->modified
                    ? 1
                    : 0;
    }
    return QStringLiteral("The index went on from a build that was stopped: %1 of %2 files had "
                          "been analysed before it stopped.")
        .arg(kept)
        .arg(total);
}

} // namespace

namespace detail {

// The candidates of the root and then of each extra folder, each path once.
Gathered gatherCandidates(const QString& root, const BuildOptions& options)
{
    QStringList markers;
    CandidateCuts cuts;
    QVector<Candidate> candidates = candidatesWithStamps(root, options.maxFiles, &markers, &cuts);
    for (const QString& extra : options.extraPaths) {
        if (candidates.size() >= options.maxFiles)
            break;
        candidates += candidatesWithStamps(QFileInfo(extra).absoluteFilePath(),
                                           options.maxFiles - candidates.size(), &markers, &cuts);
    }
    Gathered gathered;
    if (options.extraPaths.isEmpty()) {
        // One walk lists each path once.
        gathered.candidates = std::move(candidates);
    } else {
        QSet<QString> seen;
        seen.reserve(candidates.size());
        gathered.candidates.reserve(candidates.size());
        for (const Candidate& candidate : qAsConst(candidates)) {
            if (!seen.contains(candidate.path)) {
                seen.insert(candidate.path);
                gathered.candidates.append(candidate);
            }
        }
    }
    markers.sort();
    markers.removeDuplicates();
    gathered.markers = markers.join(QLatin1Char('\n'));
    gathered.notices = cuts.notices(options.maxFiles);
    return gathered;
}

} // namespace detail

SnapshotHandle build(const BuildOptions& options)
{
    detail::beginBuildPhases();
    detail::BuildPhase whole("build");
    const QString root = QFileInfo(options.root).absoluteFilePath();
    const detail::CacheTarget target = detail::cacheTarget(options, root);
    // Without a cache file every candidate is analysed: the launcher then
    // starts up while the candidates are listed, not after (a root with no
    // candidates starts it for nothing; a warm build never does).
    std::unique_ptr<detail::HelperLauncher> launcher;
    if (target.refusal.isEmpty() && !isCancelled(options) && !QFileInfo::exists(target.path)
        && detail::HelperLauncher::servesProgram(options.helper))
        launcher = detail::HelperLauncher::start(options.helper);
    detail::BuildPhase scan("scan");
    const detail::Gathered gathered = detail::gatherCandidates(root, options);
    scan.end();
    SnapshotHandle built = detail::buildFrom(options, gathered, target, std::move(launcher));
    whole.end();
    detail::endBuildPhases();
    return built;
}

SnapshotHandle detail::buildFrom(const BuildOptions& options, const Gathered& gathered,
                                 const CacheTarget& target,
                                 std::unique_ptr<HelperLauncher> launcher,
                                 const AnalysedAhead* ahead)
{
    QElapsedTimer timer;
    timer.start();
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = QFileInfo(options.root).absoluteFilePath();
    snapshot->notices = gathered.notices;

    detail::BuildFigures figures;
    figures.cachePath = target.path;
    const bool cacheUsable = target.refusal.isEmpty();
    const QVector<detail::Candidate>& candidates = gathered.candidates;
    const QString fingerprint = detail::helperFingerprint(options.helper);
    const detail::FactsDepth depth = options.tables == BuildTables::Search
                                         ? detail::FactsDepth::Search
                                         : detail::FactsDepth::Everything;
    detail::BuildPhase cacheRead("cache_read");
    detail::CacheContents cache =
        candidates.isEmpty() || !cacheUsable
            ? detail::CacheContents()
            : detail::readCache(figures.cachePath, snapshot->root, fingerprint);
    // What a stopped build of this root analysed is taken like the cache's own
    // records; the stored tables then no longer answer for the files.
    const detail::BuildJournalContents journal =
        candidates.isEmpty() || !cacheUsable
            ? detail::BuildJournalContents()
            : detail::readBuildJournal(figures.cachePath, snapshot->root, fingerprint);
    if (journal.matches) {
        for (auto entry = journal.entries.cbegin(); entry != journal.entries.cend(); ++entry)
            cache.entries.insert(entry.key(), entry.value());
        cache.tablesIntact = false;
    }
    bool readabilityChanged = false;
    QVector<detail::Candidate> toAnalyse = reuseCachedFacts(
        *snapshot, candidates, cache, depth, figures, journal.pending, &readabilityChanged);
    // The cache also holds the resolved tables, so it is rewritten when they
    // changed: after any analysis, when files went away or the project
    // marker files changed, and when the stored ones are damaged. Tables are
    // resolved from complete facts.
    const bool tablesChanged =
        cacheUsable && !candidates.isEmpty()
        && (cache.entries.size() != candidates.size() || cache.markers != gathered.markers
            || !cache.tablesIntact || readabilityChanged);
    if (depth != detail::FactsDepth::Everything && (!toAnalyse.isEmpty() || tablesChanged)) {
        snapshot->files.clear();
        figures.reusedFromCache = 0;
        figures.failed = 0;
        toAnalyse = reuseCachedFacts(*snapshot, candidates, cache, detail::FactsDepth::Everything,
                                     figures, journal.pending, &readabilityChanged);
    }
    // The facts are decoded whole whenever anything changed.
    if (!toAnalyse.isEmpty() || tablesChanged)
        analyseImportersAgain(*snapshot, candidates, cache, journal.planned, &toAnalyse, figures);
    const QString resumed = journal.matches && !journal.entries.isEmpty()
                                ? resumedNotice(*snapshot, journal, candidates.size())
                                : QString();
    // Each batch's facts are kept as they arrive, so that a build stopped
    // midway leaves them to the next one.
    std::unique_ptr<detail::BuildJournal> buildJournal;
    if (cacheUsable && !toAnalyse.isEmpty() && !isCancelled(options)
        && detail::cacheFolderTakesWrites(figures.cachePath)) {
        buildJournal = std::make_unique<detail::BuildJournal>();
        if (buildJournal->open(figures.cachePath, snapshot->root, fingerprint, journal.matches)) {
            QStringList planned;
            planned.reserve(toAnalyse.size());
            for (const detail::Candidate& candidate : qAsConst(toAnalyse))
                planned.append(candidate.path);
            buildJournal->plan(planned);
        } else {
            buildJournal.reset();
        }
    }
    figures.analysed = toAnalyse.size();
    cacheRead.end();

    const int threads = qMax(1, QThreadPool::globalInstance()->maxThreadCount());
    const qint64 addressLimitMiB = detail::helperAddressLimitMiB(threads);
    // Unless started already, started with the first batch, so a build that
    // analyses nothing starts no process; ends with the analysis.
    std::once_flag launcherStarted;
    auto helperLauncher = [&]() {
        std::call_once(launcherStarted, [&] {
            if (!launcher && detail::HelperLauncher::servesProgram(options.helper))
                launcher = detail::HelperLauncher::start(options.helper);
        });
        return launcher.get();
    };
    QMutex mutex;
    // The cache records of the files written: those analysed now are added
    // as their helpers end, the reused ones as they were read.
    QHash<QString, QByteArray> records;
    int done = figures.reusedFromCache;
    const int total = candidates.size();
    // Each file's facts and cache record are made on the worker's thread as
    // its helper ends, instead of one file after another once all are done.
    const detail::HelperBatchDone merge =
        [&](const QStringList& batch, QHash<QString, FileFacts>& table,
            QHash<QString, QByteArray>& helperRecords, const QSet<QString>& timeLimited) {
            const qint64 cpuBefore = detail::recordingBuildPhases() ? detail::threadCpuNs() : 0;
            QVector<FileFacts> finished;
            QVector<QByteArray> encoded;
            finished.reserve(batch.size());
            encoded.reserve(batch.size());
            int failed = 0;
            for (const QString& path : batch) {
                const auto found = table.find(path);
                FileFacts facts;
                if (found != table.end()) {
                    // Size and time come from the helper, which read them before it
                    // read the file: content that changes meanwhile is analysed again
                    // by the next build instead of being cached under a newer time.
                    facts = std::move(found.value());
                    facts.path = path;
                    // A helper that ran out of memory on the file says so.
                    if (facts.failed)
                        ++failed;
                } else {
                    const FileStamp stamp = detail::fileStamp(path);
                    facts.path = path;
                    facts.failed = true;
                    facts.retry = timeLimited.contains(path);
                    facts.size = stamp.size;
                    facts.modified = stamp.modified;
                    ++failed;
                }
                // A helper's record holds these very facts; one is made only for
                // facts that came as JSON or that the helper never sent.
                const auto record = helperRecords.find(path);
                if (record != helperRecords.end() && found != table.end())
                    encoded.append(std::move(record.value()));
                else
                    encoded.append(detail::encodeFacts(facts));
                finished.append(std::move(facts));
            }
            if (detail::recordingBuildPhases())
                detail::noteBuildWork("records", detail::threadCpuNs() - cpuBefore);
            if (buildJournal)
                buildJournal->append(finished, encoded);
            QMutexLocker locker(&mutex);
            figures.failed += failed;
            for (int i = 0; i < batch.size(); ++i) {
                records.insert(batch.at(i), encoded.at(i));
                snapshot->files.insert(batch.at(i), std::move(finished[i]));
            }
            done += batch.size();
            if (options.progress)
                options.progress(done, total);
        };

    detail::BuildPhase analysis("analysis");
    // What was analysed already, for files unchanged since, is taken as a
    // helper's batch.
    QVector<detail::Candidate> toRun;
    QStringList taken;
    for (const detail::Candidate& candidate : qAsConst(toAnalyse)) {
        const auto found = ahead ? ahead->facts.constFind(candidate.path)
                                 : QHash<QString, FileFacts>::const_iterator();
        if (ahead && found != ahead->facts.constEnd() && found->size == candidate.stamp.size
            && found->modified == candidate.stamp.modified && !isCancelled(options))
            taken.append(candidate.path);
        else
            toRun.append(candidate);
    }
    if (!taken.isEmpty()) {
        QHash<QString, FileFacts> table = ahead->facts;
        QHash<QString, QByteArray> takenRecords = ahead->records;
        merge(taken, table, takenRecords, QSet<QString>());
    }
    if (!toRun.isEmpty()) {
        // A small project does not start a helper per thread: each costs its
        // start-up, which a few files do not repay.
        const int helpers = detail::helpersForWork(toRun, threads);
        detail::WorkQueue queue(detail::planWork(toRun, options.batchSize, helpers));
        // A helper reports after each batch while someone follows the progress;
        // otherwise it takes several batches before the next one starts, each
        // helper costing its start-up and a cold start on its first files.
        constexpr int kBatchesPerHelper = 4;
        const int helperPaths =
            options.progress ? options.batchSize : options.batchSize * kBatchesPerHelper;
        // One worker per helper, each driving one helper at a time, and this
        // thread is one of them. Each other worker starts as soon as its own
        // thread does: a concurrent map would first start every thread of the
        // pool, one after another, before any helper.
        const auto stop = [&options] { return isCancelled(options); };
        const auto work = [&] {
            detail::runHelperWorker(options.helper, queue, helperPaths, addressLimitMiB,
                                    helperLauncher, stop, merge);
        };
        QVector<QFuture<void>> others;
        for (int worker = 1; worker < helpers; ++worker)
            others.append(QtConcurrent::run(QThreadPool::globalInstance(), work));
        work();
        for (QFuture<void>& other : others)
            other.waitForFinished();
    }
    launcher.reset();
    analysis.end();

    const bool writeCache =
        cacheUsable && (!toAnalyse.isEmpty() || tablesChanged) && !isCancelled(options);
    // The file records go to the new cache while the tables are resolved.
    std::unique_ptr<detail::CacheSave> cacheSave;
    if (writeCache) {
        // Reused files keep their records as read; they may be decoded only in part.
        for (auto entry = cache.entries.cbegin(); entry != cache.entries.cend(); ++entry) {
            if (!records.contains(entry.key()) && snapshot->files.contains(entry.key()))
                records.insert(entry.key(), entry->record);
        }
        cacheSave =
            std::make_unique<detail::CacheSave>(figures.cachePath, snapshot->root, fingerprint,
                                                snapshot->files, records, gathered.markers);
    }
    // The sections of the cache that the definitions make are encoded while
    // the calls are resolved.
    const auto definitionsIndexed = [&cacheSave](const Snapshot& indexed) {
        if (cacheSave)
            cacheSave->definitionsIndexed(indexed);
    };
    // A refresh from intact tables resolves again only the calls whose answer
    // may have changed.
    std::unique_ptr<detail::KeptCalls> kept;
    if (writeCache && cache.tablesIntact && !cache.entries.isEmpty()
        && cache.markers == gathered.markers && !readabilityChanged) {
        detail::BuildPhase planning("kept_calls");
        QStringList analysed;
        analysed.reserve(toAnalyse.size());
        for (const detail::Candidate& candidate : qAsConst(toAnalyse))
            analysed.append(candidate.path);
        kept = detail::keptCalls(*snapshot, cache, analysed);
    }
    detail::finishSnapshot(*snapshot, writeCache ? BuildTables::Everything : options.tables,
                           figures, timer, definitionsIndexed, kept.get());
    detail::BuildPhase save("save");
    if (cacheSave) {
        const QString unsaved = cacheSave->finish(*snapshot);
        cacheSave.reset();
        const bool journalled = journal.present || buildJournal;
        buildJournal.reset();
        if (!unsaved.isEmpty())
            snapshot->notices.append(unsaved);
        // The build was not stopped: a cache that could not be saved leaves
        // no journal behind to be taken for one that was.
        if (journalled)
            detail::removeBuildJournal(figures.cachePath);
    }
    if (!cacheUsable)
        snapshot->notices.append(target.refusal);
    // The answer names a cache path only when the cache is there to be used.
    const bool cacheProblem = snapshot->notices.size() > gathered.notices.size();
    if (!resumed.isEmpty())
        snapshot->notices.append(resumed);
    if (!snapshot->notices.isEmpty() && !snapshot->stats.isEmpty()) {
        if (cacheProblem)
            snapshot->stats.remove(QStringLiteral("cachePath"));
        snapshot->stats.insert(QStringLiteral("notices"), noticeItems(snapshot->notices));
    }
    return snapshot;
}

} // namespace ProjectIndex
