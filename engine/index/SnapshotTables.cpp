#include "index/BuildPhases.h"
#include "index/IndexInternals.h"
#include "index/ResolutionLookups.h"
#include "index/ThreadHeap.h"

#include <QFileInfo>
#include <QPair>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// The tables of a snapshot once its files are in: definitions and their name
// index, C/C++ declaration pairs, call edges, router mounts, HTTP edges and the
// build statistics.

namespace ProjectIndex {

namespace {

using detail::definitionKey;

void indexDefinitions(Snapshot& snapshot, const QStringList& order, BuildTables tables)
{
    int count = 0;
    for (auto file = snapshot.files.cbegin(); file != snapshot.files.cend(); ++file)
        count += file->definitions.size();
    snapshot.definitions.reserve(count);
    snapshot.nameIndex.reserve(count);
    // A search reads the definitions from the list alone: they move there.
    const bool move = tables == BuildTables::Search;
    for (const QString& path : order) {
        if (!move) {
            // Only read: the cache's records may be written from the files meanwhile.
            for (const Definition& definition : snapshot.files.constFind(path)->definitions) {
                snapshot.nameIndex.insert(definition.name, snapshot.definitions.size());
                snapshot.definitions.append(definition);
            }
            continue;
        }
        const auto file = snapshot.files.find(path);
        for (Definition& definition : file->definitions) {
            snapshot.nameIndex.insert(definition.name, snapshot.definitions.size());
            snapshot.definitions.append(std::move(definition));
        }
        file->definitions.clear();
    }
}

using NameAndOwner = QPair<QString, QString>;

// The C/C++ callables with a body, by name and owner: what a declaration of
// that name and owner may stand for.
QHash<NameAndOwner, QVector<int>> pairableDefinitions(const Snapshot& snapshot)
{
    QHash<NameAndOwner, QVector<int>> pairable;
    for (int i = 0; i < snapshot.definitions.size(); ++i) {
        const Definition& definition = snapshot.definitions.at(i);
        // A definition only its own file may call stands for no declaration
        // elsewhere.
        if (!definition.declaration && !definition.filePrivate
            && detail::isCallableKind(definition.kind)
            && (definition.language == QLatin1String("cpp")
                || definition.language == QLatin1String("c")))
            pairable[qMakePair(definition.name, definition.owner)].append(i);
    }
    return pairable;
}

// The one definition a C/C++ declaration stands for: preferably the one in the
// file of the same base name (widget.h and widget.cpp), else the only one.
int pairedDefinition(const Snapshot& snapshot, const Definition& declaration,
                     const QVector<int>& pairable)
{
    QVector<int> candidates;
    for (const int index : pairable) {
        if (snapshot.definitions.at(index).path != declaration.path)
            candidates.append(index);
    }
    const QString baseName = QFileInfo(declaration.path).completeBaseName();
    QVector<int> sameBase;
    for (const int index : qAsConst(candidates)) {
        if (QFileInfo(snapshot.definitions.at(index).path).completeBaseName() == baseName)
            sameBase.append(index);
    }
    if (sameBase.size() == 1)
        return sameBase.first();
    if (candidates.size() == 1)
        return candidates.first();
    return -1;
}

void pairDeclarations(Snapshot& snapshot)
{
    const auto isDeclaration = [](const Definition& definition) { return definition.declaration; };
    if (std::none_of(snapshot.definitions.cbegin(), snapshot.definitions.cend(), isDeclaration))
        return;
    const QHash<NameAndOwner, QVector<int>> pairable = pairableDefinitions(snapshot);
    for (int d = 0; d < snapshot.definitions.size(); ++d) {
        const Definition& declaration = snapshot.definitions.at(d);
        if (!declaration.declaration || declaration.filePrivate)
            continue;
        const auto candidates = pairable.constFind(qMakePair(declaration.name, declaration.owner));
        if (candidates == pairable.constEnd())
            continue;
        const int paired = pairedDefinition(snapshot, declaration, candidates.value());
        if (paired < 0)
            continue;
        snapshot.declarationPairs.insert(definitionKey(declaration), paired);
        snapshot.declarationsByKey[definitionKey(snapshot.definitions.at(paired))].append(d);
    }
}

struct EdgeTally {
    int callSites = 0;
    int unresolved = 0;
    int httpCalls = 0;
    QHash<QString, int> byEvidence;
    QHash<QString, int> byLanguage;
};

// A run of files (in table order) and their call sites resolved, each edge
// with the keys it is listed under.
struct ResolvedSlice {
    struct Found {
        Edge edge;
        QString outgoingKey;
        QString incomingKey;
        QString language;
        // The call site it comes from, in its file's order.
        int site = 0;
    };
    QStringList paths;
    QVector<Found> found;
    // Where each path's edges end in `found`.
    QVector<int> ends;
    int callSites = 0;
};

// The sites of a file that a refresh resolves again; null for all of them.
const QVector<bool>* sitesAgain(const detail::KeptCalls* kept, const QString& path)
{
    if (!kept)
        return nullptr;
    const auto partly = kept->partly.constFind(path);
    return partly != kept->partly.constEnd() ? &partly->again : nullptr;
}

void resolveSlice(const detail::SnapshotView& tables, const detail::ResolutionLookups* shared,
                  const Snapshot& snapshot, const detail::KeptCalls* kept, ResolvedSlice& slice)
{
    detail::CallResolver resolver =
        shared ? detail::CallResolver(*shared) : detail::CallResolver(tables);
    for (const QString& path : qAsConst(slice.paths)) {
        const FileFacts& file = snapshot.files.constFind(path).value();
        const QVector<bool>* again = sitesAgain(kept, path);
        for (int index = 0; index < file.callSites.size(); ++index) {
            if (again && !again->at(index))
                continue;
            const CallSite& site = file.callSites.at(index);
            ++slice.callSites;
            Edge edge;
            if (!resolver.resolve(file, site, &edge))
                continue;
            QString outgoingKey = edge.fromPath + QLatin1Char('|') + edge.fromKey;
            QString incomingKey = definitionKey(edge.target);
            slice.found.append({std::move(edge), std::move(outgoingKey), std::move(incomingKey),
                                file.language, index});
        }
        slice.ends.append(slice.found.size());
    }
}

// The name groups of every called name, made once for all slices instead of
// once in each: builders take the names by their hash, side by side, each
// from the same numbering of the definitions, and are kept for the slices to
// read.
std::unique_ptr<detail::ResolutionLookups>
sharedLookups(const detail::SnapshotView& tables, const Snapshot& snapshot,
              const detail::KeptCalls* kept, const QVector<ResolvedSlice>& slices, int builders)
{
    auto shared = std::make_unique<detail::ResolutionLookups>(tables);
    shared->numberDefinitions(int(snapshot.definitions.size()));
    std::vector<std::unique_ptr<detail::ResolutionLookups>> built;
    QVector<int> parts;
    for (int part = 0; part < builders; ++part) {
        built.push_back(std::make_unique<detail::ResolutionLookups>(*shared));
        parts.append(part);
    }
    QtConcurrent::blockingMap(parts, [&](int part) {
        detail::preferLargePagesForThreadHeap();
        detail::ResolutionLookups& lookups = *built[std::size_t(part)];
        for (const ResolvedSlice& slice : slices) {
            for (const QString& path : slice.paths) {
                const QVector<CallSite>& sites = snapshot.files.constFind(path)->callSites;
                const QVector<bool>* again = sitesAgain(kept, path);
                for (int index = 0; index < sites.size(); ++index) {
                    const QString& name = sites.at(index).name;
                    if ((!again || again->at(index))
                        && detail::ResolutionLookups::partOfName(name, builders) == part)
                        lookups.completeGroup(name);
                }
            }
        }
    });
    shared->adoptParts(std::move(built));
    return shared;
}

// The kept edges by calling file, each with the target its key names among
// the snapshot's definitions and the place of the run of sites it comes from;
// false when a key names no definition or an edge no run (the calls are then
// all resolved again).
bool keptEdgesByFile(const Snapshot& snapshot, const detail::KeptCalls& kept,
                     QHash<QString, QVector<ResolvedSlice::Found>>* byFile)
{
    // The definitions of each file reached, by their key within the file
    // (kind|name|line); a key is its file's path, a bar and that.
    QHash<QString, QHash<QString, const Definition*>> byKeyInFile;
    const auto definitionOf = [&](const QString& key) -> const Definition* {
        int bars = 0;
        int at = key.size();
        while (bars < 3 && at > 0) {
            if (key.at(--at) == QLatin1Char('|'))
                ++bars;
        }
        if (bars < 3)
            return nullptr;
        const QString path = key.left(at);
        auto known = byKeyInFile.find(path);
        if (known == byKeyInFile.end()) {
            const auto file = snapshot.files.constFind(path);
            if (file == snapshot.files.constEnd())
                return nullptr;
            known = byKeyInFile.insert(path, {});
            for (const Definition& definition : file->definitions)
                known->insert(definition.key, &definition);
        }
        return known->value(key.mid(at + 1), nullptr);
    };
    // Keys in one fixed order, so that a file's edges come in the same order
    // in every refresh.
    QStringList keys = kept.callers.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : qAsConst(keys)) {
        const Definition* target = nullptr;
        for (const Edge& stored : kept.callers.value(key)) {
            const auto file = snapshot.files.constFind(stored.fromPath);
            if (file == snapshot.files.constEnd() || kept.changed.contains(stored.fromPath))
                continue;
            int site = 0;
            const auto partly = kept.partly.constFind(stored.fromPath);
            if (partly != kept.partly.constEnd()) {
                const auto run = partly->runStart.constFind(qMakePair(stored.fromKey, stored.line));
                if (run == partly->runStart.constEnd())
                    return false;
                if (partly->again.at(run.value()))
                    continue;
                site = run.value();
            }
            if (!target)
                target = definitionOf(key);
            if (!target)
                return false;
            Edge edge = stored;
            edge.target = *target;
            QString outgoingKey = edge.fromPath + QLatin1Char('|') + edge.fromKey;
            (*byFile)[stored.fromPath].append(
                {std::move(edge), std::move(outgoingKey), key, file->language, site});
        }
    }
    return true;
}

// Resolves the call sites of the files in `order` (or of those among them
// that `kept` says to resolve again, taking the kept edges of the others)
// and lists the edges in table order.
void resolveCallEdges(Snapshot& snapshot, const QStringList& order, EdgeTally& tally,
                      const detail::KeptCalls* kept)
{
    QHash<QString, QVector<ResolvedSlice::Found>> keptByFile;
    if (kept && !keptEdgesByFile(snapshot, *kept, &keptByFile)) {
        keptByFile.clear();
        kept = nullptr;
    }
    // Files with calls to resolve: all of them, or those a refresh changed
    // and those with some calls to resolve again.
    const auto resolvedAgain = [&kept](const QString& path) {
        return !kept || kept->changed.contains(path) || kept->partly.contains(path);
    };
    // A resolver's lookups serve one thread, and what it resolves does not
    // depend on what it resolved before: runs of files are resolved side by
    // side, each with a resolver of its own, and their edges are then listed
    // in table order, as one resolver over all files would list them.
    int sites = 0;
    int allSites = 0;
    for (const FileFacts& file : qAsConst(snapshot.files)) {
        allSites += file.callSites.size();
        const QVector<bool>* again = sitesAgain(kept, file.path);
        if (again)
            sites += int(std::count(again->cbegin(), again->cend(), true));
        else if (resolvedAgain(file.path))
            sites += file.callSites.size();
    }
    constexpr int kSitesPerSlice = 1000;
    // Sites cost very different amounts (a name defined in hundreds of files
    // against one defined once): with a few slices per thread, the thread
    // that drew the costly ones is not the only one still running at the end.
    constexpr int kSlicesPerThread = 4;
    const int threads = qMax(1, QThreadPool::globalInstance()->maxThreadCount());
    const int sliceCount = qBound(1, sites / kSitesPerSlice, threads * kSlicesPerThread);
    const int share = (sites + sliceCount - 1) / sliceCount;
    QVector<ResolvedSlice> slices;
    int taken = 0;
    for (const QString& path : order) {
        if (!resolvedAgain(path))
            continue;
        if (slices.isEmpty() || (taken >= share && slices.size() < sliceCount)) {
            slices.append(ResolvedSlice());
            taken = 0;
        }
        slices.last().paths.append(path);
        const QVector<bool>* again = sitesAgain(kept, path);
        taken += again ? int(std::count(again->cbegin(), again->cend(), true))
                       : snapshot.files.constFind(path)->callSites.size();
    }

    const detail::SnapshotView tables(snapshot);
    const Snapshot& read = snapshot;
    std::unique_ptr<detail::ResolutionLookups> shared;
    if (slices.size() > 1)
        shared = sharedLookups(tables, snapshot, kept, slices, threads);
    const auto resolve = [&tables, &shared, &read, kept](ResolvedSlice& slice) {
        detail::preferLargePagesForThreadHeap();
        resolveSlice(tables, shared.get(), read, kept, slice);
    };
    if (slices.size() == 1)
        resolve(slices.first());
    else if (!slices.isEmpty())
        QtConcurrent::blockingMap(slices, resolve);

    tally.callSites += allSites;
    const auto list = [&snapshot, &tally](ResolvedSlice::Found& found) {
        const int index = snapshot.edges.size();
        snapshot.outgoing[found.outgoingKey].append(index);
        snapshot.incoming[found.incomingKey].append(index);
        ++tally.byEvidence[found.edge.evidence];
        ++tally.byLanguage[found.language];
        snapshot.edges.append(std::move(found.edge));
    };
    const int before = snapshot.edges.size();
    snapshot.edges.reserve(before + sites);
    int slice = 0;
    int path = 0;
    int from = 0;
    for (const QString& file : order) {
        if (!resolvedAgain(file)) {
            const auto found = keptByFile.find(file);
            if (found != keptByFile.end()) {
                for (ResolvedSlice::Found& edge : found.value())
                    list(edge);
            }
            continue;
        }
        ResolvedSlice& current = slices[slice];
        const int to = current.ends.at(path);
        const auto keptHere = keptByFile.find(file);
        if (keptHere == keptByFile.end()) {
            for (int i = from; i < to; ++i)
                list(current.found[i]);
        } else {
            // The kept runs and the calls resolved again, in the file's order
            // of sites.
            QVector<ResolvedSlice::Found>& merged = keptHere.value();
            for (int i = from; i < to; ++i)
                merged.append(std::move(current.found[i]));
            std::stable_sort(merged.begin(), merged.end(),
                             [](const ResolvedSlice::Found& a, const ResolvedSlice::Found& b) {
                                 return a.site < b.site;
                             });
            for (ResolvedSlice::Found& edge : merged)
                list(edge);
        }
        from = to;
        if (++path == current.paths.size()) {
            ++slice;
            path = 0;
            from = 0;
        }
    }
    tally.unresolved += allSites - (snapshot.edges.size() - before);
}

// Routers mounted inside mounted routers deeper than this, and prefixes of
// one file beyond this many, are not followed: real apps nest a few levels.
constexpr int kMaxMountNesting = 8;
constexpr int kMaxMountPrefixes = 32;

// A mount path under the prefix of the router that mounts it.
QString joinMountPath(QString prefix, const QString& path)
{
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    // A router mounted without a path is at its parent's own path.
    if (path == QLatin1String("/") && !prefix.isEmpty())
        return prefix;
    return path.startsWith(QLatin1Char('/')) ? prefix + path : prefix + QLatin1Char('/') + path;
}

// Where each mounted file's routes are reachable: first the paths it is
// mounted at, then each of them under the prefixes of the router that mounts
// it (app.use('/api', api) with api.use('/users', users) puts users' routes
// under /api/users too). Each new prefix is passed on once to the routers
// its file mounts, so the work stays within the caps above. A prefix is
// complete when its chain starts at a router that is mounted nowhere: the
// path a request to the running app takes.
class MountPrefixes {
public:
    void add(const QString& mounted, const QString& path, const QString& mounter)
    {
        m_mountsOut[mounter].append(qMakePair(mounted, path));
        append(mounted, path, 0, mounter, false);
    }

    // Whether some file's prefixes were cut at kMaxMountPrefixes; known once
    // fill has run.
    bool cut() const { return m_cut; }

    void fill(QHash<QString, QStringList>& mounts, QHash<QString, QStringList>* complete = nullptr)
    {
        // Every mount is known now: a direct one is complete when its router
        // is mounted nowhere.
        for (auto it = m_prefixes.begin(); it != m_prefixes.end(); ++it) {
            for (int i = 0; i < it->paths.size(); ++i)
                it->complete[i] = it->depths.at(i) == 0 && !m_prefixes.contains(it->mounters.at(i));
        }
        for (int next = 0; next < int(m_pending.size()); ++next) {
            const Pending pending = m_pending[size_t(next)];
            const Prefixes& from = m_prefixes[pending.file];
            const QString prefix = from.paths.at(pending.index);
            const int depth = from.depths.at(pending.index);
            const bool whole = from.complete.at(pending.index);
            if (depth >= kMaxMountNesting)
                continue;
            for (const auto& mount : m_mountsOut.value(pending.file))
                append(mount.first, joinMountPath(prefix, mount.second), depth + 1, QString(),
                       whole);
        }
        for (auto it = m_prefixes.cbegin(); it != m_prefixes.cend(); ++it) {
            mounts.insert(it.key(), it.value().paths);
            if (!complete)
                continue;
            QStringList whole;
            for (int i = 0; i < it->paths.size(); ++i) {
                if (it->complete.at(i) && !whole.contains(it->paths.at(i)))
                    whole.append(it->paths.at(i));
            }
            // Mounted only within a cycle: every prefix is as good as any.
            complete->insert(it.key(), whole.isEmpty() ? it->paths : whole);
        }
    }

private:
    struct Prefixes {
        QStringList paths;
        QVector<int> depths;    // routers nested above each path's own mount
        QStringList mounters;   // the router that mounts it, for a direct mount
        QVector<bool> complete; // whether its chain starts at an unmounted router
    };
    struct Pending {
        QString file;
        int index;
    };

    void append(const QString& mounted, const QString& path, int depth, const QString& mounter,
                bool complete)
    {
        Prefixes& prefixes = m_prefixes[mounted];
        // A router mounted twice at one path is listed twice, as it is
        // written; a path reached again through nesting adds nothing but
        // its completeness.
        if (depth > 0) {
            const int known = prefixes.paths.indexOf(path);
            if (known >= 0) {
                prefixes.complete[known] = prefixes.complete.at(known) || complete;
                return;
            }
        }
        if (prefixes.paths.size() >= kMaxMountPrefixes) {
            m_cut = true;
            return;
        }
        prefixes.paths.append(path);
        prefixes.depths.append(depth);
        prefixes.mounters.append(mounter);
        prefixes.complete.append(complete);
        m_pending.push_back(Pending{mounted, int(prefixes.paths.size()) - 1});
    }

    bool m_cut = false; // a file had more prefixes than kMaxMountPrefixes
    QHash<QString, QVector<QPair<QString, QString>>> m_mountsOut; // mounter -> (mounted, path)
    QHash<QString, Prefixes> m_prefixes;
    std::vector<Pending> m_pending;
};

// A route that mounts a router object imported from another file makes that
// file's routes reachable under the route's path too.
MountPrefixes mountsOf(const Snapshot& snapshot, const QStringList& order)
{
    MountPrefixes prefixes;
    for (const QString& path : order) {
        const auto file = snapshot.files.constFind(path);
        for (const QVariant& entry : file->routes) {
            const QVariantMap route = entry.toMap();
            const QString router = route.value(QStringLiteral("mounts")).toString();
            // Or a module required in place: the import of that target.
            const QString module = route.value(QStringLiteral("mountsModule")).toString();
            if (router.isEmpty() && module.isEmpty())
                continue;
            // A mount made on a router that its own file mounts is reached
            // under that router's paths.
            const QString mountPath = route.value(QStringLiteral("path")).toString();
            QStringList mountPaths;
            for (const QVariant& prefix : route.value(QStringLiteral("prefixes")).toList())
                mountPaths.append(joinMountPath(prefix.toString(), mountPath));
            if (mountPaths.isEmpty())
                mountPaths.append(mountPath);
            for (const Import& import : file->imports) {
                if (!import.path.isEmpty()
                    && (router.isEmpty() ? import.target == module
                                         : import.bindings.contains(router))) {
                    for (const QString& reached : qAsConst(mountPaths))
                        prefixes.add(import.path, reached, path);
                }
            }
        }
    }
    return prefixes;
}

void collectMounts(Snapshot& snapshot, const QStringList& order)
{
    // A router mounted inside another is reached only at its whole path.
    QHash<QString, QStringList> all;
    mountsOf(snapshot, order).fill(all, &snapshot.mounts);
}

void resolveHttpEdges(Snapshot& snapshot, const QStringList& order, EdgeTally& tally)
{
    const detail::SnapshotView tables(snapshot);
    const detail::HttpRouteTable routes(tables);
    for (const QString& path : order) {
        const auto file = snapshot.files.constFind(path);
        for (const QVariant& call : file->http) {
            ++tally.httpCalls;
            const QVector<Edge> edges = routes.resolve(path, call.toMap());
            for (const Edge& edge : edges) {
                snapshot
                    .httpIndex[httpRouteKey(edge.target.path, edge.target.line, edge.target.name)]
                    .append(snapshot.httpEdges.size());
                snapshot.httpEdges.append(edge);
            }
        }
    }
}

QVariantMap tallyMap(const QHash<QString, int>& tally)
{
    QVariantMap map;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

namespace detail {

QString definitionKey(const Definition& definition)
{
    // The line keeps apart the namesakes of one file (two types' `new`), so
    // that each has the callers that chose it.
    return definition.path + QLatin1Char('|') + definition.kind + QLatin1Char('|') + definition.name
           + QLatin1Char('|') + QString::number(definition.line);
}

} // namespace detail

QHash<QString, QStringList> reachedMountPaths(const Snapshot& snapshot, bool* cut)
{
    QHash<QString, QStringList> all;
    QHash<QString, QStringList> complete;
    MountPrefixes prefixes = mountsOf(snapshot, detail::tableOrder(snapshot));
    prefixes.fill(all, &complete);
    if (cut)
        *cut = prefixes.cut();
    return complete;
}

QString mountPrefixCutNotice()
{
    return QStringLiteral("Only the first %1 %2 are listed.")
        .arg(kMaxMountPrefixes)
        .arg(QStringLiteral("paths each router file is mounted at"));
}

namespace detail {

void finishSnapshot(Snapshot& snapshot, BuildTables tables, const BuildFigures& figures,
                    const QElapsedTimer& timer,
                    const std::function<void(const Snapshot&)>& definitionsIndexed,
                    const KeptCalls* kept)
{
    // Files in one fixed order, so that every build of the same files makes
    // the same tables.
    BuildPhase definitionsPhase("definitions");
    const QStringList order = tableOrder(snapshot);
    indexDefinitions(snapshot, order, tables);
    definitionsPhase.end();
    if (definitionsIndexed)
        definitionsIndexed(snapshot);
    if (tables == BuildTables::Search)
        return;
    BuildPhase pairingPhase("declaration_pairs");
    pairDeclarations(snapshot);
    pairingPhase.end();
    EdgeTally tally;
    BuildPhase callPhase("call_edges");
    resolveCallEdges(snapshot, order, tally, kept);
    callPhase.end();
    BuildPhase httpPhase("mounts_and_http_edges");
    collectMounts(snapshot, order);
    resolveHttpEdges(snapshot, order, tally);
    httpPhase.end();

    QVariantMap stats;
    stats.insert(QStringLiteral("files"), snapshot.files.size());
    stats.insert(QStringLiteral("reusedFromCache"), figures.reusedFromCache);
    stats.insert(QStringLiteral("analysed"), figures.analysed);
    stats.insert(QStringLiteral("failed"), figures.failed);
    stats.insert(QStringLiteral("definitions"), snapshot.definitions.size());
    stats.insert(QStringLiteral("callSites"), tally.callSites);
    stats.insert(QStringLiteral("crossFileEdges"), snapshot.edges.size());
    stats.insert(QStringLiteral("unresolvedCallSites"), tally.unresolved);
    stats.insert(QStringLiteral("edgesByEvidence"), tallyMap(tally.byEvidence));
    stats.insert(QStringLiteral("edgesByLanguage"), tallyMap(tally.byLanguage));
    stats.insert(QStringLiteral("declarationsPaired"), snapshot.declarationPairs.size());
    stats.insert(QStringLiteral("httpCalls"), tally.httpCalls);
    stats.insert(QStringLiteral("httpEdges"), snapshot.httpEdges.size());
    stats.insert(QStringLiteral("buildMs"), timer.elapsed());
    stats.insert(QStringLiteral("cachePath"), figures.cachePath);
    snapshot.stats = stats;
}

} // namespace detail

} // namespace ProjectIndex
