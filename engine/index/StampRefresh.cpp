#include "index/BuildJournal.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"
#include "index/RecordCoding.h"

#include <QFileInfo>

#include <algorithm>

// An edit that changes no fact (a comment, a blank line at the end, a file
// saved as it was) leaves every table as it was: the cache then only needs
// the new sizes and times, and the request is answered from its tables.

namespace ProjectIndex {
namespace detail {

namespace {

// Past this many changed files a build's parallel helpers are worth more
// than one helper here.
constexpr int kMostFilesChecked = 16;

} // namespace

TablesHandle refreshStamps(const BuildOptions& options, const QString& root,
                           const Gathered& gathered, const CacheTarget& target,
                           AnalysedAhead* analysed)
{
    const QVector<Candidate>& candidates = gathered.candidates;
    if (!target.refusal.isEmpty() || candidates.isEmpty())
        return nullptr;
    const QString fingerprint = helperFingerprint(options.helper);
    const CacheLayout layout = readCacheLayout(target.path);
    if (!layout.mapped || layout.root != root || layout.helper != fingerprint
        || layout.markers != gathered.markers || layout.count != candidates.size()
        || !cacheFolderTakesWrites(target.path)
        || readBuildJournal(target.path, root, fingerprint).present)
        return nullptr;
    const QVector<int> sorted = candidatePlacesByPath(candidates);
    // The same files, some with other sizes or times.
    RecordReader reader(layout.mapped->data + layout.entriesAt,
                        layout.recordsAt - layout.entriesAt);
    QStringList paths;
    QVector<int> places;
    QVector<CacheLayoutEntry> entries;
    for (int i = 0; i < layout.count; ++i) {
        const Candidate& candidate = candidates.at(sorted.at(i));
        CacheLayoutEntry entry;
        if (candidate.readError != 0 || !layout.entryAt(reader, &entry)
            || QString::fromUtf8(entry.path, entry.pathLength) != candidate.path)
            return nullptr;
        if (entry.size == candidate.stamp.size && entry.modified == candidate.stamp.modified)
            continue;
        // A file kept for another try, or failed, is left to a build.
        if (entry.size < 0 || entry.modified < 0 || paths.size() >= kMostFilesChecked)
            return nullptr;
        paths.append(candidate.path);
        places.append(i);
        entries.append(entry);
    }
    // The records and tables are copied with their checksums, not verified
    // here: damage in them stays as visible to the next reader as it was.
    if (paths.isEmpty())
        return nullptr;
    HelperEnd end = HelperEnd::Ended;
    QHash<QString, QByteArray> records;
    QHash<QString, FileFacts> facts =
        runHelperBatch(options.helper, paths, helperAddressLimitMiB(1), nullptr, &end, &records);
    QHash<int, FileStamp> stamps;
    bool same = true;
    for (int k = 0; k < paths.size(); ++k) {
        const QString& path = paths.at(k);
        const auto found = facts.find(path);
        const auto record = records.constFind(path);
        if (found == facts.end() || record == records.constEnd() || found->failed) {
            same = false;
            continue;
        }
        const Candidate& candidate = candidates.at(sorted.at(places.at(k)));
        // A file that changed again since the walk is left to a build.
        if (found->size != candidate.stamp.size || found->modified != candidate.stamp.modified) {
            same = false;
            continue;
        }
        same = same
               && record.value()
                      == QByteArray::fromRawData(entries.at(k).record, entries.at(k).recordLength);
        stamps.insert(places.at(k), FileStamp{found->size, found->modified});
        // The build that follows when something did change takes these.
        analysed->records.insert(path, record.value());
        analysed->facts.insert(path, std::move(found.value()));
    }
    if (!same || !rewriteCacheStamps(target.path, layout, stamps).isEmpty())
        return nullptr;
    return openStoredTables(target.path, root, fingerprint, gathered, options.tables);
}

} // namespace detail
} // namespace ProjectIndex
