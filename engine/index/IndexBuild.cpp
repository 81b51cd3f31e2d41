#include "index/ProjectIndex.h"

#include <QElapsedTimer>

namespace ProjectIndex {

SnapshotHandle build(const BuildOptions& options)
{
    QElapsedTimer timer;
    timer.start();
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = options.root;
    QVariantMap stats;
    stats.insert(QStringLiteral("files"), 0);
    stats.insert(QStringLiteral("reusedFromCache"), 0);
    stats.insert(QStringLiteral("analysed"), 0);
    stats.insert(QStringLiteral("failed"), 0);
    stats.insert(QStringLiteral("definitions"), 0);
    stats.insert(QStringLiteral("callSites"), 0);
    stats.insert(QStringLiteral("crossFileEdges"), 0);
    stats.insert(QStringLiteral("unresolvedCallSites"), 0);
    stats.insert(QStringLiteral("edgesByEvidence"), QVariantMap());
    stats.insert(QStringLiteral("edgesByLanguage"), QVariantMap());
    stats.insert(QStringLiteral("declarationsPaired"), 0);
    stats.insert(QStringLiteral("httpCalls"), 0);
    stats.insert(QStringLiteral("httpEdges"), 0);
    stats.insert(QStringLiteral("buildMs"), timer.elapsed());
    stats.insert(QStringLiteral("cachePath"), options.cache);
    snapshot->stats = stats;
    return snapshot;
}

QVariantMap augmentAnalysis(const QVariantMap& analysis, const SnapshotHandle& snapshot)
{
    Q_UNUSED(snapshot);
    return analysis;
}

} // namespace ProjectIndex
