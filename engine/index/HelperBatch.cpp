#include "index/HelperProcess.h"
#include "index/IndexInternals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <algorithm>
#include <queue>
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

    // Largest first, each to the batch with the least source so far: the
    // batches end up within one file of each other, and no large file starts
    // last.
    QVector<int> order(fileCount);
    for (int i = 0; i < fileCount; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&files](int a, int b) {
        return files.at(a).stamp.size > files.at(b).stamp.size;
    });
    using Load = std::pair<qint64, int>; // bytes so far, batch position
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> lightest;
    for (int i = 0; i < count; ++i)
        lightest.push({0, i});
    QList<QStringList> batches;
    batches.reserve(count);
    for (int i = 0; i < count; ++i)
        batches.append(QStringList());
    for (const int index : qAsConst(order)) {
        const Load load = lightest.top();
        lightest.pop();
        QStringList& batch = batches[load.second];
        batch.append(files.at(index).path);
        // A full batch takes no more; count * cap >= fileCount keeps one open.
        if (batch.size() < cap)
            lightest.push(
                {load.first + qMax<qint64>(0, files.at(index).stamp.size) + kPerFileWeight,
                 load.second});
    }
    return batches;
}

} // namespace detail
} // namespace ProjectIndex
