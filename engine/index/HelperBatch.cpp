#include "index/IndexInternals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

// One helper copy of the engine over a batch of paths: paths in on standard
// input, one facts line per path out on standard output.

namespace ProjectIndex {
namespace detail {

namespace {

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

} // namespace detail
} // namespace ProjectIndex
