/*
 * Turns an index snapshot into one JSON object, written to standard output piece by piece. The
 * relations are gathered first: callers by definition key, mount paths by file, and HTTP edges by
 * calling file and line. Then the files are walked once in path order, and each record looks up
 * its share in those tables. The write helpers all emit into whatever object or array is open on
 * the shared writer, so the order of the calls is the order of the keys in the output.
 */
#include "cli/IndexContents.h"

#include "cli/CompactJson.h"
#include "index/ProjectIndex.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>

// Keys are written in sorted order at every level, as every answer of the
// engine writes them; optional keys are left out rather than written empty.

namespace {

// The evidence of a call edge found by the called name alone.
const QLatin1String kByNameAlone("unique-name");

QString definitionKeyOf(const ProjectIndex::Definition& definition)
{
    return definition.path + QLatin1Char('|') + definition.kind + QLatin1Char('|') + definition.name
           + QLatin1Char('|') + QString::number(definition.line);
}

// A route's path under a mount prefix.
QString underPrefix(QString prefix, const QString& path)
{
    // Every trailing slash goes, so that exactly one stands at the joint: "/api/" with "users"
    // gives "/api/users", and a bare "/" shrinks to nothing, so that "/users" stays "/users".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return path.startsWith(QLatin1Char('/')) ? prefix + path : prefix + QLatin1Char('/') + path;
}

// byNameAlone is a part of all, not an addition to it, and the counts in byFile add up to all. A
// default-made value stands for a definition without callers.
struct Callers {
    int all = 0;
    int byNameAlone = 0;
    // The callers per calling file, in path order, so that a reader can
    // count product and test callers apart by its own rule for test files.
    QMap<QString, int> byFile;
};

// The callers in other files of each definition key: one per calling
// definition (or per calling file's top level), counted as linked by name
// alone only when every edge from it is.
QHash<QString, Callers> callersByKey(const ProjectIndex::Snapshot& snapshot)
{
    QHash<QString, Callers> counts;
    counts.reserve(snapshot.incoming.size());
    for (auto it = snapshot.incoming.cbegin(); it != snapshot.incoming.cend(); ++it) {
        struct Caller {
            QString path;
            bool guessed = true;
        };
        QHash<QString, Caller> byCaller;
        // Several edges from one caller fold into one entry, and a single edge with other evidence
        // clears its guessed flag for good. A function with two edges by unique name and one by
        // other evidence adds 1 to all and 0 to byNameAlone.
        for (const int index : it.value()) {
            const ProjectIndex::Edge& edge = snapshot.edges.at(index);
            const QString key = edge.fromPath + QLatin1Char('|') + edge.fromKey;
            const bool guessed = edge.evidence == kByNameAlone;
            const auto known = byCaller.find(key);
            if (known == byCaller.end())
                byCaller.insert(key, Caller{edge.fromPath, guessed});
            else
                known->guessed = known->guessed && guessed;
        }
        Callers& callers = counts[it.key()];
        callers.all = byCaller.size();
        for (const Caller& caller : byCaller) {
            callers.byNameAlone += caller.guessed ? 1 : 0;
            ++callers.byFile[caller.path];
        }
    }
    return counts;
}

void writeDefinition(const ProjectIndex::Definition& definition, const Callers& callers,
                     CompactJsonWriter& json)
{
    json.beginObject();
    // Empty lists and zero counts are left out, so a reader has to take a missing "callers" or
    // "callersByName" as 0. "callerFiles" comes first because a capital F sorts before a small s.
    if (!callers.byFile.isEmpty()) {
        json.key(QLatin1String("callerFiles"));
        json.beginArray();
        for (auto file = callers.byFile.cbegin(); file != callers.byFile.cend(); ++file) {
            json.beginObject();
            json.member(QLatin1String("callers"), file.value());
            json.member(QLatin1String("path"), file.key());
            json.endObject();
        }
        json.endArray();
    }
    if (callers.all > 0)
        json.member(QLatin1String("callers"), callers.all);
    if (callers.byNameAlone > 0)
        json.member(QLatin1String("callersByName"), callers.byNameAlone);
    if (definition.declaration)
        json.member(QLatin1String("declaration"), true);
    json.member(QLatin1String("kind"), definition.kind);
    json.member(QLatin1String("line"), definition.line);
    json.member(QLatin1String("name"), definition.name);
    if (!definition.owner.isEmpty())
        json.member(QLatin1String("owner"), definition.owner);
    if (definition.test)
        json.member(QLatin1String("test"), true);
    json.endObject();
}

// The line is that of the call itself, the same one printIndexContents pairs with a client call,
// not the line where the calling definition starts.
void writeCaller(const ProjectIndex::Edge& edge, CompactJsonWriter& json)
{
    json.beginObject();
    json.member(QLatin1String("line"), edge.line);
    json.member(QLatin1String("name"), edge.fromName);
    json.member(QLatin1String("path"), edge.fromPath);
    json.endObject();
}

void writeRoutes(const ProjectIndex::Snapshot& snapshot, const ProjectIndex::FileFacts& file,
                 const QStringList& prefixes, CompactJsonWriter& json)
{
    // The array is opened by the first entry that is a real route, so a file holding nothing but
    // router mounts gets no "routes" key at all, and the closing call below depends on the same
    // flag.
    bool open = false;
    for (const QVariant& entry : file.routes) {
        const QVariantMap route = entry.toMap();
        const QString method = route.value(QStringLiteral("method")).toString();
        // A router mount is no route of its own.
        if (method == QLatin1String("USE")
            || !route.value(QStringLiteral("mounts")).toString().isEmpty())
            continue;
        if (!open) {
            json.key(QLatin1String("routes"));
            json.beginArray();
            open = true;
        }
        const QString path = route.value(QStringLiteral("path")).toString();
        const int line = route.value(QStringLiteral("line")).toInt();
        json.beginObject();
        // The values are positions in snapshot.httpEdges. A route that no client call reaches
        // yields an empty list, and its "calledFrom" is left out.
        const QVector<int> callers = snapshot.httpIndex.value(
            ProjectIndex::httpRouteKey(file.path, line, ProjectIndex::httpRouteName(route)));
        if (!callers.isEmpty()) {
            json.key(QLatin1String("calledFrom"));
            json.beginArray();
            for (const int index : callers)
                writeCaller(snapshot.httpEdges.at(index), json);
            json.endArray();
        }
        json.member(QLatin1String("line"), line);
        json.member(QLatin1String("method"), method);
        json.member(QLatin1String("path"), path);
        // Under the routers its own file mounts it with, then under the
        // files that mount that file.
        QStringList own;
        for (const QVariant& prefix : route.value(QStringLiteral("prefixes")).toList())
            own.append(underPrefix(prefix.toString(), path));
        if (!prefixes.isEmpty() || !own.isEmpty()) {
            // With mounts from other files only, the bare path is what their prefixes are put in
            // front of.
            if (own.isEmpty())
                own.append(path);
            json.key(QLatin1String("reachedAt"));
            json.beginArray();
            QStringList reached;
            // Each own path is combined with each outer prefix: path "/users" under its own "/v1"
            // and the outer "/api" and "/int" gives "/api/v1/users" and "/int/v1/users". Without
            // outer prefixes "/v1/users" stands as it is. Prefixes such as "/api" and "/api/" lead
            // to the same text, which is listed once.
            for (const QString& ownPath : qAsConst(own)) {
                for (const QString& prefix : prefixes) {
                    const QString full = underPrefix(prefix, ownPath);
                    if (!reached.contains(full))
                        reached.append(full);
                }
                if (prefixes.isEmpty() && !reached.contains(ownPath))
                    reached.append(ownPath);
            }
            for (const QString& full : qAsConst(reached))
                json.value(full);
            json.endArray();
        }
        json.endObject();
    }
    if (open)
        json.endArray();
}

void writeHttpCalls(const ProjectIndex::Snapshot& snapshot, const ProjectIndex::FileFacts& file,
                    const QHash<QString, QVector<int>>& reachesByCall, CompactJsonWriter& json)
{
    if (file.http.isEmpty())
        return;
    json.key(QLatin1String("http"));
    json.beginArray();
    for (const QVariant& entry : file.http) {
        const QVariantMap call = entry.toMap();
        const int line = call.value(QStringLiteral("line")).toInt();
        json.beginObject();
        json.member(QLatin1String("fromName"), call.value(QStringLiteral("fromName")).toString());
        json.member(QLatin1String("line"), line);
        json.member(QLatin1String("method"), call.value(QStringLiteral("method")).toString());
        // Unlike the optional keys this one is written even when empty, so a call that matches no
        // route of the project shows as an empty list.
        json.key(QLatin1String("reaches"));
        json.beginArray();
        // The key must be built as in printIndexContents. It holds only file and line, so calls on
        // the same line get the same list.
        for (const int index :
             reachesByCall.value(file.path + QLatin1Char('|') + QString::number(line))) {
            const ProjectIndex::Edge& edge = snapshot.httpEdges.at(index);
            json.beginObject();
            json.member(QLatin1String("line"), edge.target.line);
            json.member(QLatin1String("path"), edge.target.path);
            json.member(QLatin1String("route"), edge.target.name);
            json.endObject();
        }
        json.endArray();
        json.member(QLatin1String("url"), call.value(QStringLiteral("url")).toString());
        json.endObject();
    }
    json.endArray();
}

} // namespace

void printIndexContents(const ProjectIndex::Snapshot& snapshot)
{
    const QHash<QString, Callers> callers = callersByKey(snapshot);
    bool mountsCut = false;
    const QHash<QString, QStringList> reached =
        ProjectIndex::reachedMountPaths(snapshot, &mountsCut);
    QStringList notices = snapshot.notices;
    // The snapshot may carry this notice already; the check keeps it from appearing twice.
    if (mountsCut && !notices.contains(ProjectIndex::mountPrefixCutNotice()))
        notices.append(ProjectIndex::mountPrefixCutNotice());
    // The routes each client call reaches, by its file and line.
    QHash<QString, QVector<int>> reachesByCall;
    // Positions are stored rather than copies of the edges, so they are valid only for this
    // snapshot's httpEdges.
    for (int i = 0; i < snapshot.httpEdges.size(); ++i) {
        const ProjectIndex::Edge& edge = snapshot.httpEdges.at(i);
        reachesByCall[edge.fromPath + QLatin1Char('|') + QString::number(edge.line)].append(i);
    }
    QStringList paths = snapshot.files.keys();
    std::sort(paths.begin(), paths.end());

    {
        // The enclosing block ends the writer's life before the final line feed, so nothing it
        // might still hold could come out after it.
        CompactJsonWriter json([](const QByteArray& piece) {
            std::fwrite(piece.constData(), 1, size_t(piece.size()), stdout);
        });
        json.beginObject();
        json.key(QLatin1String("files"));
        json.beginArray();
        for (const QString& path : qAsConst(paths)) {
            // The path was taken from the map's own keys, so the look-up cannot miss and its
            // result needs no check.
            const ProjectIndex::FileFacts& file = snapshot.files.find(path).value();
            json.beginObject();
            json.key(QLatin1String("definitions"));
            json.beginArray();
            // A definition without an entry gets a default Callers, which writes no caller keys.
            for (const ProjectIndex::Definition& definition : file.definitions)
                writeDefinition(definition, callers.value(definitionKeyOf(definition)), json);
            json.endArray();
            if (file.failed)
                json.member(QLatin1String("failed"), true);
            writeHttpCalls(snapshot, file, reachesByCall, json);
            json.member(QLatin1String("language"), file.language);
            json.member(QLatin1String("path"), path);
            writeRoutes(snapshot, file, reached.value(path), json);
            json.endObject();
        }
        json.endArray();
        // What went wrong with the root or the cache, as a build's answer says.
        if (!notices.isEmpty()) {
            json.key(QLatin1String("notices"));
            json.beginArray();
            for (const QString& message : qAsConst(notices)) {
                json.beginObject();
                json.member(QLatin1String("message"), message);
                json.member(QLatin1String("severity"), QStringLiteral("warning"));
                json.endObject();
            }
            json.endArray();
        }
        json.endObject();
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
