#pragma once

#include "index/ProjectIndex.h"

#include <QStringList>
#include <QVariantList>

namespace AgentQueries {

// Ranked definitions and files of the index for a query, best first; each hit
// is a map {name, kind, path, line, language, score}.
QVariantList searchSymbols(const ProjectIndex::SnapshotHandle& snapshot, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit);

} // namespace AgentQueries
