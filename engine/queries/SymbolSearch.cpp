#include "queries/AgentQueries.h"

namespace AgentQueries {

QVariantList searchSymbols(const ProjectIndex::SnapshotHandle& snapshot, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit)
{
    Q_UNUSED(snapshot);
    Q_UNUSED(query);
    Q_UNUSED(kinds);
    Q_UNUSED(language);
    Q_UNUSED(pathFilter);
    Q_UNUSED(limit);
    return QVariantList();
}

} // namespace AgentQueries
