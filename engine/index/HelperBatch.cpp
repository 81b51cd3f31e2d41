#include "index/IndexInternals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

#include <algorithm>

// One helper copy of the engine over a batch of paths: paths in on standard
// input, one facts line per path out on standard output.

namespace ProjectIndex {
namespace detail {

namespace {

// Enough batches per worker thread that one that ends late leaves the others
// little to wait for.
constexpr int kBatchesPerThread = 4;

constexpr int kStartTimeoutMs = 5000;
constexpr int kBaseTimeoutMs = 20000;
constexpr int kPerPathTimeoutMs = 400;
constexpr int kKillGraceMs = 2000;

} // namespace

QHash<QString, QVariantMap> runHelperBatch(const QString& helper, const QStringList& paths)
{
    QHash<QString, QVariantMap> table;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Nothing is read from standard error; dropping it keeps a chatty helper
    // from filling memory.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {QStringLiteral("--index-facts")});
    if (!process.waitForStarted(kStartTimeoutMs))
        return table;

    process.write(paths.join(QLatin1Char('\n')).toUtf8() + '\n');
    process.closeWriteChannel();

    // A helper that hangs is bounded; whatever it completed before is still used.
    if (!process.waitForFinished(paths.size() * kPerPathTimeoutMs + kBaseTimeoutMs)) {
        process.kill();
        process.waitForFinished(kKillGraceMs);
    }

    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QVariantMap facts = document.object().toVariantMap();
        table.insert(facts.value(QStringLiteral("path")).toString(), facts);
    }
    return table;
}

QList<QStringList> planBatches(const QStringList& paths, int batchSize, int threads)
{
    if (paths.isEmpty())
        return {};
    const int cap = qMax(1, batchSize);
    const int byCap = (int(paths.size()) + cap - 1) / cap;
    const int count = qMax(byCap, qMin(int(paths.size()), kBatchesPerThread * qMax(1, threads)));
    QVector<QPair<qint64, QString>> sized;
    sized.reserve(paths.size());
    for (const QString& path : paths)
        sized.append({fileStamp(path).size, path});
    std::stable_sort(sized.begin(), sized.end(),
                     [](const QPair<qint64, QString>& a, const QPair<qint64, QString>& b) {
                         return a.first > b.first;
                     });
    QList<QStringList> batches;
    batches.reserve(count);
    for (int i = 0; i < count; ++i)
        batches.append(QStringList());
    for (int i = 0; i < sized.size(); ++i)
        batches[i % count].append(sized.at(i).second);
    return batches;
}

} // namespace detail
} // namespace ProjectIndex
