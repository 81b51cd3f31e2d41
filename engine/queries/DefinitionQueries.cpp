/*
 * Reads definitions and routes out of an index snapshot and returns them as plain maps. Both
 * queries follow integer positions into the snapshot's own tables, so positions from one snapshot
 * must not be used with another. They make paths relative to the root and finish with the same
 * sort, which gives callers one order whatever the order of the tables.
 */
#include "queries/AgentQueries.h"
#include "queries/QueryInternals.h"

#include <algorithm>

namespace AgentQueries {

namespace {

// By relative path, then by line.
void sortByPathAndLine(QVariantList& entries)
{
    // Paths compare by character code, so "Zoo.cs" comes before "app.cs"; lines compare as
    // numbers, so 9 comes before 10. std::sort is not stable: entries with equal path and line
    // have no promised order.
    std::sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        const QString leftPath = left.value(QStringLiteral("path")).toString();
        const QString rightPath = right.value(QStringLiteral("path")).toString();
        if (leftPath != rightPath)
            return leftPath < rightPath;
        return left.value(QStringLiteral("line")).toInt()
               < right.value(QStringLiteral("line")).toInt();
    });
}

} // namespace

QVariantList findDefinitions(const ProjectIndex::SnapshotHandle& snapshot, const QString& name)
{
    if (!snapshot)
        return QVariantList();
    const QDir rootDir(snapshot->root);
    QVariantList entries;
    for (int position : detail::lookupDefinitions(*snapshot, name).positions) {
        const ProjectIndex::Definition& definition = snapshot->definitions.at(position);
        QVariantMap entry{
            {QStringLiteral("name"), detail::shownName(definition)},
            {QStringLiteral("kind"), definition.kind},
            {QStringLiteral("path"), detail::relative(rootDir, snapshot->root, definition.path)},
            {QStringLiteral("line"), definition.line},
            {QStringLiteral("language"), definition.language},
        };
        if (!definition.signature.isEmpty())
            entry.insert(QStringLiteral("signature"), definition.signature);
        // Written only when true, so a missing key means the entry is not a bare declaration.
        if (definition.declaration)
            entry.insert(QStringLiteral("declaration"), true);
        entries.append(entry);
    }
    sortByPathAndLine(entries);
    return entries;
}

// Walks the routes of each indexed file and joins them with the HTTP calls that reach them. The
// index is keyed by file, line and route name, so the lookup must build its key from the same
// values as the index does.
QVariantList routes(const ProjectIndex::SnapshotHandle& snapshot)
{
    if (!snapshot)
        return QVariantList();
    const QString& root = snapshot->root;
    const QDir rootDir(root);
    QVariantList entries;
    for (auto file = snapshot->files.cbegin(); file != snapshot->files.cend(); ++file) {
        const QString relativePath = detail::relative(rootDir, root, file.key());
        // Mounts are kept per file, so all routes of a file show the same "mountedUnder" list.
        const QStringList mounts = snapshot->mounts.value(file.key());
        for (const QVariant& value : file.value().routes) {
            const QVariantMap route = value.toMap();
            const QString method = route.value(QStringLiteral("method")).toString();
            // A mount of a router is no endpoint.
            if (method == QLatin1String("USE"))
                continue;
            const int line = route.value(QStringLiteral("line")).toInt();
            QStringList callers;
            const QVector<int> edges = snapshot->httpIndex.value(
                ProjectIndex::httpRouteKey(file.key(), line, ProjectIndex::httpRouteName(route)));
            for (int position : edges) {
                // A position outside the edge table is skipped, as at() must not be given one.
                if (position < 0 || position >= snapshot->httpEdges.size())
                    continue;
                const ProjectIndex::Edge& edge = snapshot->httpEdges.at(position);
                // A call from loadUsers gives "loadUsers @ web/api.js:14"; a call outside any
                // function has no name and shows "(top level)". The three values are filled in
                // together, so a percent sign in a name stays as it is.
                callers << QStringLiteral("%1 @ %2:%3")
                               .arg(edge.fromName.isEmpty() ? QStringLiteral("(top level)")
                                                            : edge.fromName,
                                    detail::relative(rootDir, root, edge.fromPath),
                                    QString::number(edge.line));
            }
            // "path" is the file that declares the route; the URL path is part of "route", as in
            // "GET /users".
            QVariantMap entry{
                {QStringLiteral("route"),
                 method + QLatin1Char(' ') + route.value(QStringLiteral("path")).toString()},
                {QStringLiteral("path"), relativePath},
                {QStringLiteral("line"), line},
            };
            if (!mounts.isEmpty())
                entry.insert(QStringLiteral("mountedUnder"), mounts);
            if (!callers.isEmpty())
                entry.insert(QStringLiteral("calledFrom"), callers);
            entries.append(entry);
        }
    }
    sortByPathAndLine(entries);
    return entries;
}

} // namespace AgentQueries
