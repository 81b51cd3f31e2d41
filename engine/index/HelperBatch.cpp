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

constexpr int kBaseTimeoutMs = 20000;
constexpr int kPerPathTimeoutMs = 400;
constexpr int kKillGraceMs = 2000;

} // namespace

QHash<QString, FileFacts> runHelperBatch(const QString& helper, const QStringList& paths,
                                         qint64 addressLimitMiB, HelperLauncher* launcher)
{
    QHash<QString, FileFacts> table;
    // A helper that hangs is bounded; whatever it completed before is still used.
    const HelperRun run = runHelperProcess(helper, paths.join(QLatin1Char('\n')).toUtf8() + '\n',
                                           int(paths.size()) * kPerPathTimeoutMs + kBaseTimeoutMs,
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

    // Runs of files in path order, each of about an equal share of the
    // weight: a folder's files go to one or two helpers, which list the folder
    // and walk its parents once, where spreading them over every helper made
    // each of them do so. A file goes to the run its weight's midpoint falls
    // in, so the runs end within about one file of their share.
    QVector<int> order(fileCount);
    for (int i = 0; i < fileCount; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&files](int a, int b) { return files.at(a).path < files.at(b).path; });
    const auto weightOf = [&files](int index) {
        return qMax<qint64>(0, files.at(index).stamp.size) + kPerFileWeight;
    };
    qint64 total = 0;
    for (const int index : qAsConst(order))
        total += weightOf(index);
    QList<QStringList> runs;
    QVector<qint64> runWeights;
    qint64 before = 0;
    for (const int index : qAsConst(order)) {
        const qint64 weight = weightOf(index);
        const auto share =
            int(qMin<qint64>(count - 1, (2 * before + weight) * count / (2 * total)));
        // A full run takes no more: the next one opens.
        const int target = qMax(share, int(runs.size()) - 1);
        while (runs.size() <= target || runs.last().size() >= cap) {
            runs.append(QStringList());
            runWeights.append(0);
        }
        runs.last().append(files.at(index).path);
        runWeights.last() += weight;
        before += weight;
    }
    // The heaviest runs start first, so that none of them starts last.
    QVector<int> byWeight;
    for (int i = 0; i < runs.size(); ++i) {
        if (!runs.at(i).isEmpty())
            byWeight.append(i);
    }
    std::stable_sort(byWeight.begin(), byWeight.end(),
                     [&runWeights](int a, int b) { return runWeights.at(a) > runWeights.at(b); });
    QList<QStringList> batches;
    batches.reserve(byWeight.size());
    for (const int i : qAsConst(byWeight))
        batches.append(runs.at(i));
    return batches;
}

} // namespace detail
} // namespace ProjectIndex
