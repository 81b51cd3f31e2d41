#pragma once

#include "index/ProjectIndex.h"

#include <QDir>
#include <QString>
#include <QVariantMap>
#include <QVector>

// Helpers shared by the agent queries of this folder; not part of the
// namespace's interface.
namespace AgentQueries {
namespace detail {

// A path relative to the root, or the path unchanged when it lies outside the
// root or either side is empty.
QString relative(const QString& root, const QString& path);
QString relative(const QDir& rootDir, const QString& root, const QString& path);

// "(a: T, b = 1) -> R" from a symbol's parameters and first usable return;
// empty when the symbol has no "parameters".
QString signatureOf(const QVariantMap& symbol);

// "Owner.name", or the name of a top-level definition.
QString shownName(const ProjectIndex::Definition& definition);

// The definitions a name stands for: the name itself when the name index
// knows it, else the part after its last "." owned by the part before it.
struct DefinitionLookup {
    QString lookupName;     // the plain name looked up
    QVector<int> positions; // into the snapshot's definitions, in name-index order
};
DefinitionLookup lookupDefinitions(const ProjectIndex::Snapshot& snapshot, const QString& name);

} // namespace detail
} // namespace AgentQueries
