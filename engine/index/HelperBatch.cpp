#include "index/HelperProcess.h"
#include "index/IndexInternals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <algorithm>
#include <vector>

// One helper copy of the engine over a batch of paths: paths in on standard
// input, one facts line per path out on standard output.

namespace ProjectIndex {
namespace detail {

namespace {

// Below this many files per worker thread one batch each is enough: batches
// balanced by bytes end close together, and a second round of start-ups (tens
// of milliseconds of processor time each) would cost more than it saves.
constexpr int kFilesPerThreadForSecondRound = 150;
// What a file costs beyond its bytes (opening, reading, the result), in bytes
// of source, so that many small files spread like a few larger ones.
constexpr qint64 kPerFileWeight = 2048;
// Runs of one folder's files per batch, at most: more runs balance better,
// fewer keep each folder in fewer helpers.
constexpr int kRunsPerBatch = 8;

constexpr int kBaseTimeoutMs = 20000;
constexpr int kPerPathTimeoutMs = 400;
constexpr int kKillGraceMs = 2000;

} // namespace

QHash<QString, FileFacts> runHelperBatch(const QString& helper, const QStringList& paths,
                                         qint64 addressLimitMiB, HelperLauncher* launcher)
{
    QHash<QString, FileFacts> table;
    // A helper that hangs is bounded; whatever it completed before is still used.
    QByteArray input;
    for (const QString& path : paths)
        input += helperInputLine(path) + '\n';
    const HelperRun run =
        runHelperProcess(helper, input, int(paths.size()) * kPerPathTimeoutMs + kBaseTimeoutMs,
                         addressLimitMiB, kKillGraceMs, launcher);
    if (!run.started)
        return table;

    // Lines are read in place; the output outlives them.
    const QByteArray& output = run.output;
    for (int start = 0; start < output.size();) {
        int end = output.indexOf('\n', start);
        if (end < 0)
            end = int(output.size());
        const QByteArray line = QByteArray::fromRawData(output.constData() + start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        FileFacts facts = factsFromJson(document.object());
        const QString path = facts.path;
        table.insert(path, std::move(facts));
    }
    return table;
}

QList<QStringList> planBatches(const QVector<Candidate>& files, int batchSize, int threads)
{
    if (files.isEmpty())
        return {};
    const int cap = qMax(1, batchSize);
    const int workers = qMax(1, threads);
    const int fileCount = int(files.size());
    const int rounds = fileCount >= workers * kFilesPerThreadForSecondRound ? 2 : 1;
    // Past the batch size, whole rounds of batches: helpers forked from the
    // launcher start for a few milliseconds, less than a last round with idle
    // threads costs in wall time.
    const int byCap = (fileCount + cap - 1) / cap;
    const int wholeRounds = (qMax(rounds * workers, byCap) + workers - 1) / workers * workers;
    const int count = qMin(wholeRounds, fileCount);

    // Files go out in runs of one folder, each run at most an eighth of a
    // batch's share of the weight: a helper then lists and climbs a handful of
    // folders rather than nearly every one, while a folder's runs still spread
    // over batches (a folder often holds one language, and languages cost
    // very different amounts per byte). Largest run first, each to the batch
    // with the least source so far: the batches end up within about one run
    // of each other, and no large file starts last.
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
    const qint64 runLimit = qMax<qint64>(1, total / (qint64(count) * kRunsPerBatch));
    const int runPaths = qMax(1, cap / kRunsPerBatch);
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

    QList<QStringList> batches;
    batches.reserve(count);
    for (int i = 0; i < count; ++i)
        batches.append(QStringList());
    QVector<qint64> loads(count, 0);
    // The lightest batch with room for `paths` more; -1 when none has.
    const auto lightestWithRoom = [&](int paths) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (batches.at(i).size() + paths <= cap && (best < 0 || loads.at(i) < loads.at(best)))
                best = i;
        }
        return best;
    };
    for (const Run& run : runs) {
        const int whole = lightestWithRoom(int(run.files.size()));
        for (const int index : run.files) {
            // A run no batch has room for goes out file by file;
            // count * cap >= fileCount keeps one batch open.
            const int target = whole >= 0 ? whole : lightestWithRoom(1);
            batches[target].append(files.at(index).path);
            loads[target] += weightOf(index);
        }
    }
    return batches;
}

} // namespace detail
} // namespace ProjectIndex
