#include "index/IndexInternals.h"
#include "index/SearchNames.h"

#include <algorithm>

// The tables of a snapshot in memory, read straight from its members.

namespace ProjectIndex {
namespace detail {

SnapshotView::SnapshotView(const Snapshot& snapshot) : m_snapshot(snapshot) {}

const QString& SnapshotView::root() const
{
    return m_snapshot.root;
}

int SnapshotView::fileCount() const
{
    return m_snapshot.files.size();
}

QVector<QString> SnapshotView::filePaths() const
{
    return m_snapshot.files.keys().toVector();
}

int SnapshotView::edgeCount() const
{
    return m_snapshot.edges.size();
}

const FileFacts* SnapshotView::file(const QString& path) const
{
    const auto found = m_snapshot.files.constFind(path);
    return found == m_snapshot.files.constEnd() ? nullptr : &found.value();
}

QString SnapshotView::languageOf(const QString& path) const
{
    const FileFacts* facts = file(path);
    return facts ? facts->language : QString();
}

QVector<int> SnapshotView::definitionsNamed(const QString& name) const
{
    QVector<int> positions;
    const auto range = m_snapshot.nameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        positions.append(it.value());
    return positions;
}

const Definition& SnapshotView::definitionAt(int position) const
{
    return m_snapshot.definitions.at(position);
}

int SnapshotView::pairedDefinition(const QString& declarationKey) const
{
    return m_snapshot.declarationPairs.value(declarationKey, -1);
}

QVector<int> SnapshotView::pairedDeclarations(const QString& definitionKey) const
{
    return m_snapshot.declarationsByKey.value(definitionKey);
}

QVector<Edge> SnapshotView::callersOf(const QString& definitionKey) const
{
    QVector<Edge> edges;
    for (const int index : m_snapshot.incoming.value(definitionKey))
        edges.append(m_snapshot.edges.at(index));
    return edges;
}

QVector<Edge> SnapshotView::routeCallersOf(const QString& routeKey) const
{
    QVector<Edge> edges;
    for (const int index : m_snapshot.httpIndex.value(routeKey))
        edges.append(m_snapshot.httpEdges.at(index));
    return edges;
}

QVector<const FileFacts*> SnapshotView::routeFiles() const
{
    // Listed on first use: most requests never match an HTTP call.
    QMutexLocker locker(&m_mutex);
    if (!m_routeFilesListed) {
        for (const QString& path : tableOrder(m_snapshot)) {
            const FileFacts& facts = m_snapshot.files.find(path).value();
            if (!facts.routes.isEmpty())
                m_routeFiles.append(&facts);
        }
        m_routeFilesListed = true;
    }
    return m_routeFiles;
}

QStringList SnapshotView::mountsOf(const QString& path) const
{
    return m_snapshot.mounts.value(path);
}

QStringList SnapshotView::pathsNamed(const QString& fileName) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_namesListed) {
        for (auto it = m_snapshot.files.cbegin(); it != m_snapshot.files.cend(); ++it)
            m_pathsByName[it.key().section(QLatin1Char('/'), -1)].append(it.key());
        m_namesListed = true;
    }
    return m_pathsByName.value(fileName);
}

QByteArray SnapshotView::searchNames() const
{
    QMutexLocker locker(&m_mutex);
    if (!m_searchNamesLaidOut) {
        m_searchNames = encodeSearchNames(m_snapshot);
        m_searchNamesLaidOut = true;
    }
    return m_searchNames;
}

QStringList tableOrder(const Snapshot& snapshot)
{
    QStringList paths = snapshot.files.keys();
    std::sort(paths.begin(), paths.end());
    return paths;
}

QStringList SnapshotView::notices() const
{
    return m_snapshot.notices;
}

} // namespace detail

TablesHandle tablesOf(const SnapshotHandle& snapshot)
{
    if (!snapshot)
        return nullptr;
    // The view shares the snapshot's ownership, so the snapshot lives as long.
    struct OwningView : detail::SnapshotView {
        explicit OwningView(SnapshotHandle held)
            : detail::SnapshotView(*held), m_held(std::move(held))
        {}
        SnapshotHandle m_held;
    };
    return std::make_shared<OwningView>(snapshot);
}

} // namespace ProjectIndex
