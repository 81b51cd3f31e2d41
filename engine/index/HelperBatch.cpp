#include "index/BuildPhases.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"
#include "index/ThreadHeap.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <vector>

// Helper copies of the engine over the files to analyse: paths in on
// standard input, one facts line per path out on standard output. Workers
// take units of work from a shared queue, heaviest first, and hand each to
// their helper as it starts on the last file of the one before, so that none
// sits idle while others still have files waiting.

namespace ProjectIndex {
namespace detail {

namespace {

// What a file costs beyond its bytes (opening, reading, the result), in bytes
// of source, so that many small files spread like a few larger ones.
constexpr qint64 kPerFileWeight = 2048;
// Units of work per worker, at least, when the files allow: helpers take
// them one after another, so the last units to go out are small and the
// workers end close together.
constexpr int kUnitsPerWorker = 16;
// Paths of one unit, at most, as a share of the batch size.
constexpr int kUnitsPerBatch = 8;
// The lightest runs that together weigh at most this share of all files go
// out file by file.
constexpr int kFileByFileShare = 2;

constexpr int kBaseTimeoutMs = 20000;
constexpr int kPerPathTimeoutMs = 400;
constexpr int kKillGraceMs = 2000;

// The facts of each complete line of a helper's output, by the line's path;
// a later line for the same path replaces the earlier one. A record line also
// leaves its record, ready for the cache; a JSON line (a helper that does not
// write records) leaves none.
struct HelperOutput {
    QHash<QString, FileFacts> facts;
    QHash<QString, QByteArray> records;
    FactsDecoder decoder;

    void addLine(const QByteArray& line)
    {
        if (line.startsWith('R')) {
            FileFacts facts;
            QByteArray record;
            if (!readHelperRecordLine(line, decoder, &facts, &record))
                return;
            const QString path = facts.path;
            records.insert(path, std::move(record));
            this->facts.insert(path, std::move(facts));
            return;
        }
        if (line.trimmed().isEmpty())
            return;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            return;
        FileFacts facts = factsFromJson(document.object());
        const QString path = facts.path;
        records.remove(path);
        this->facts.insert(path, std::move(facts));
    }
};

} // namespace

QHash<QString, FileFacts> runHelperBatch(const QString& helper, const QStringList& paths,
                                         qint64 addressLimitMiB, HelperLauncher* launcher,
                                         HelperEnd* end, QHash<QString, QByteArray>* records)
{
    HelperOutput table;
    // A helper that hangs is bounded; whatever it completed before is still used.
    QByteArray input;
    for (const QString& path : paths)
        input += helperInputLine(path) + '\n';
    const HelperRun run =
        runHelperProcess(helper, input, int(paths.size()) * kPerPathTimeoutMs + kBaseTimeoutMs,
                         addressLimitMiB, kKillGraceMs, launcher);
    if (end)
        *end = run.end;
    if (!run.started)
        return {};

    // Lines are read in place; the output outlives them.
    const QByteArray& output = run.output;
    for (int start = 0; start < output.size();) {
        int end = output.indexOf('\n', start);
        if (end < 0)
            end = int(output.size());
        table.addLine(QByteArray::fromRawData(output.constData() + start, end - start));
        start = end + 1;
    }
    if (records)
        *records = std::move(table.records);
    return std::move(table.facts);
}

int helpersForWork(const QVector<Candidate>& files, int threads)
{
    // A helper's start-up (loading the program and its libraries) costs
    // about what analysing this much source does.
    constexpr qint64 kWeightPerHelper = 512 * 1024;
    qint64 total = 0;
    for (const Candidate& file : files)
        total += qMax<qint64>(0, file.stamp.size) + kPerFileWeight;
    const qint64 wanted = (total + kWeightPerHelper - 1) / kWeightPerHelper;
    return int(qBound<qint64>(qMin(2, qMax(1, threads)), wanted, qMax(1, threads)));
}

QVector<QStringList> planWork(const QVector<Candidate>& files, int batchSize, int threads)
{
    if (files.isEmpty())
        return {};
    const int fileCount = int(files.size());
    // Files go out in runs of one folder: a helper then lists and climbs a
    // handful of folders rather than nearly every one, while a folder's runs
    // still spread over helpers (a folder often holds one language, and
    // languages cost very different amounts per byte). Each run is small
    // against a worker's share, and the heaviest go first: a large file
    // starts early instead of last, and the runs left at the end are light.
    // The lighter half of the weight goes out file by file: a file's bytes
    // say little of what damaged C costs, and a helper that took a run would
    // hold the run's other files behind one slow file while the other
    // helpers run dry. Spread that way they cost no more to analyse.
    const auto weightOf = [&files](int index) {
        return qMax<qint64>(0, files.at(index).stamp.size) + kPerFileWeight;
    };
    QVector<int> byPath(fileCount);
    qint64 total = 0;
    for (int i = 0; i < fileCount; ++i) {
        byPath[i] = i;
        total += weightOf(i);
    }
    std::sort(byPath.begin(), byPath.end(),
              [&files](int a, int b) { return files.at(a).path < files.at(b).path; });
    const qint64 runLimit = qMax<qint64>(1, total / (qint64(qMax(1, threads)) * kUnitsPerWorker));
    const int runPaths = qMax(1, qMax(1, batchSize) / kUnitsPerBatch);
    struct Run {
        qint64 weight = 0;
        QVector<int> files;
    };
    std::vector<Run> runs;
    QStringRef runFolder;
    for (const int index : qAsConst(byPath)) {
        const QString& path = files.at(index).path;
        const QStringRef folder = path.leftRef(path.lastIndexOf(QLatin1Char('/')) + 1);
        const qint64 weight = weightOf(index);
        if (runs.empty() || folder != runFolder || runs.back().weight + weight > runLimit
            || runs.back().files.size() >= runPaths)
            runs.emplace_back();
        runs.back().files.append(index);
        runs.back().weight += weight;
        runFolder = folder;
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.weight > b.weight; });
    std::size_t runCount = runs.size();
    for (qint64 light = 0;
         runCount > 0 && light + runs[runCount - 1].weight <= total / kFileByFileShare; --runCount)
        light += runs[runCount - 1].weight;
    QVector<QStringList> units;
    units.reserve(int(runCount));
    QVector<int> single;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i >= runCount) {
            single += runs[i].files;
            continue;
        }
        QStringList paths;
        paths.reserve(runs[i].files.size());
        for (const int index : qAsConst(runs[i].files))
            paths.append(files.at(index).path);
        units.append(paths);
    }
    // Each single file weighs no more than the light run it came from, so the
    // order stays heaviest first.
    std::stable_sort(single.begin(), single.end(),
                     [&weightOf](int a, int b) { return weightOf(a) > weightOf(b); });
    for (const int index : qAsConst(single))
        units.append(QStringList{files.at(index).path});
    return units;
}

WorkQueue::WorkQueue(QVector<QStringList> units) : m_units(std::move(units)) {}

bool WorkQueue::take(int room, QStringList* unit)
{
    QMutexLocker locker(&m_mutex);
    if (m_next >= m_units.size() || m_units.at(m_next).size() > room)
        return false;
    *unit = std::move(m_units[m_next++]);
    return true;
}

void runHelperWorker(const QString& helper, WorkQueue& queue, int batchSize, qint64 addressLimitMiB,
                     const std::function<HelperLauncher*()>& launcher,
                     const std::function<bool()>& stop, const HelperBatchDone& finished)
{
    preferLargePagesForThreadHeap();
    const int cap = qMax(1, batchSize);
    QStringList first;
    while (!stop() && queue.take(cap, &first)) {
        // One helper: fed a unit at a time, the next as it starts on the last
        // path of the one before, up to the batch size. A helper that crashes
        // or hangs costs only the paths it was sent.
        QStringList sent = first;
        HelperOutput table;
        QByteArray partial;
        bool firstGiven = false;
        HelperFeed feed;
        feed.more = [&] {
            HelperInput input;
            QStringList unit;
            if (!firstGiven) {
                firstGiven = true;
                unit = first;
            } else if (stop() || !queue.take(cap - int(sent.size()), &unit)) {
                return input;
            } else {
                sent += unit;
            }
            for (const QString& path : qAsConst(unit))
                input.bytes += helperInputLine(path) + '\n';
            input.lines = int(unit.size());
            input.last = sent.size() >= cap;
            return input;
        };
        // Each line is read as it arrives, while the helper goes on.
        const bool phases = recordingBuildPhases();
        feed.output = [&partial, &table, phases](const char* data, int size) {
            const qint64 cpuBefore = phases ? threadCpuNs() : 0;
            const char* end = data + size;
            for (const char* at = data; at < end;) {
                const char* lineEnd =
                    static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                if (!lineEnd) {
                    partial.append(at, int(end - at));
                    break;
                }
                if (partial.isEmpty()) {
                    table.addLine(QByteArray::fromRawData(at, int(lineEnd - at)));
                } else {
                    partial.append(at, int(lineEnd - at));
                    table.addLine(partial);
                    partial.clear();
                }
                at = lineEnd + 1;
            }
            if (phases)
                noteBuildWork("transfer", threadCpuNs() - cpuBefore);
        };
        const HelperEnd end = runFedHelper(helper, feed, kBaseTimeoutMs, kPerPathTimeoutMs,
                                           addressLimitMiB, kKillGraceMs, launcher());
        // A helper that could not start had the first unit for it alone.
        if (end != HelperEnd::NotStarted)
            table.addLine(partial);
        // Paths the helper lost (a crash, a hang, garbage) are retried one by
        // one, so a single bad file cannot take its neighbours down with it.
        // A path still without facts is the file's own failure only when its
        // last helper ended by itself, not by a limit of time.
        QSet<QString> timeLimited;
        if (sent.size() >= 2) {
            for (const QString& path : qAsConst(sent)) {
                if (table.facts.contains(path))
                    continue;
                HelperEnd singleEnd = HelperEnd::NotStarted;
                QHash<QString, QByteArray> singleRecords;
                const QHash<QString, FileFacts> single = runHelperBatch(
                    helper, {path}, addressLimitMiB, launcher(), &singleEnd, &singleRecords);
                const auto found = single.constFind(path);
                if (found != single.constEnd()) {
                    table.facts.insert(path, found.value());
                    if (singleRecords.contains(path))
                        table.records.insert(path, singleRecords.value(path));
                } else if (endedByLimit(singleEnd))
                    timeLimited.insert(path);
            }
        } else if (endedByLimit(end)) {
            for (const QString& path : qAsConst(sent)) {
                if (!table.facts.contains(path))
                    timeLimited.insert(path);
            }
        }
        finished(sent, table.facts, table.records, timeLimited);
    }
    noteWorkerDone();
}

} // namespace detail
} // namespace ProjectIndex
