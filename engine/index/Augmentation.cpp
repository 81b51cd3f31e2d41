/*
 * Both entry points lead to augmentWith, which derives facts from the analysis and lets an
 * Augmenter work in two stages. The first stage resolves calls and HTTP requests and looks up the
 * callers of routes, storing the edges in maps by calling symbol, route line or handler name. The
 * second walks the symbol tree and merges those edges, and the callers found in the tables, into
 * the `calls` and `calledBy` lists. The stages cannot be swapped, because the walk only reads the
 * maps. Entries already in the analysis are kept, and new ones are added only under keys not yet
 * present.
 */
#include "index/IndexInternals.h"
#include "index/ResolutionLookups.h"

#include "analysis/AnalysisRecords.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <memory>

// Adds the project's relations to the analysis of one file: what its symbols
// call in other files (resolved afresh from the analysis in hand), who calls
// them (read from the snapshot's edges), C/C++ declaration pairs, and the links
// between its HTTP client calls and routes.

namespace ProjectIndex {

namespace {

using detail::definitionKey;

// New callers from other files listed per symbol; the rest are only counted.
constexpr int kNewCallerLimit = 400;
// A route's handler is declared on the route's line or up to this many below.
constexpr int kHandlerLineSpan = 4;
// Symbols nested deeper than this are passed on unchanged.
constexpr int kSymbolDepthLimit = 128;

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A file as the relations' texts name it: by its name, or, when other indexed
// files share the name, by as many of its last folders as tell it apart.
QString shownFileName(const IndexTables& tables, const QString& path)
{
    const QString name = fileNameOf(path);
    const QStringList namesakes = tables.pathsNamed(name);
    // The bare name is enough when no other indexed file has it. A single namesake that is not
    // this path means that this file is not in the list itself, and a longer name is still needed.
    if (namesakes.size() < 2 && (namesakes.isEmpty() || namesakes.first() == path))
        return name;
    const QString root =
        tables.root().endsWith(QLatin1Char('/')) ? tables.root() : tables.root() + QLatin1Char('/');
    const QString relative = path.startsWith(root) ? path.mid(root.size()) : path;
    // The start offset skips the file name and the slash before it. For `src/app/main.cpp` the
    // search begins at the last letter of `app` and finds the slash before it, so the first tail
    // tried is `/app/main.cpp`. Stopping at 0 also keeps `at - 1` from becoming -1, which
    // lastIndexOf would read as the end of the string.
    for (int at = relative.lastIndexOf(QLatin1Char('/'), -name.size() - 2); at > 0;
         at = relative.lastIndexOf(QLatin1Char('/'), at - 1)) {
        // The tail keeps its leading slash, so that `/app/main.cpp` does not match a namesake in
        // `webapp`; the slash is dropped only on return.
        const QString tail = relative.mid(at);
        const bool alone = std::none_of(namesakes.begin(), namesakes.end(), [&](const QString& n) {
            return n != path && n.endsWith(tail);
        });
        if (alone)
            return tail.mid(1);
    }
    // No shorter tail was unique, so the whole path below the root is shown, or the full path of a
    // file outside it.
    return relative;
}

QString topLevelName(const QString& path)
{
    return QStringLiteral("(top level of %1)").arg(fileNameOf(path));
}

QVariantMap calleeEntry(const Definition& definition, const QString& detail,
                        const QString& confidence)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("kind"), definition.kind);
    entry.insert(QStringLiteral("name"), definition.name);
    entry.insert(QStringLiteral("line"), definition.line);
    entry.insert(QStringLiteral("path"), definition.path);
    entry.insert(QStringLiteral("sourcePath"), definition.path);
    entry.insert(QStringLiteral("language"), definition.language);
    entry.insert(QStringLiteral("sourceLanguage"), definition.language);
    entry.insert(QStringLiteral("detail"), detail);
    entry.insert(QStringLiteral("sourceMode"), QStringLiteral("ast"));
    entry.insert(QStringLiteral("confidence"), confidence);
    entry.insert(QStringLiteral("owner"), definition.owner);
    // A callee is shown one level deep: its own relations stay empty, which also keeps call cycles
    // from nesting without end.
    entry.insert(QStringLiteral("calls"), QVariantList());
    entry.insert(QStringLiteral("calledBy"), QVariantList());
    return entry;
}

QVariantMap callerEntry(const IndexTables& tables, const Edge& edge)
{
    QVariantMap entry;
    // A call outside any symbol has no declaration to point to, so it takes the line of the call.
    // Otherwise the line is the caller's own, which gives several calls from one function the same
    // callerKey and thus one entry.
    if (edge.fromKey.isEmpty()) {
        entry.insert(QStringLiteral("kind"), QStringLiteral("module"));
        entry.insert(QStringLiteral("name"), topLevelName(edge.fromPath));
        entry.insert(QStringLiteral("line"), edge.line);
    } else {
        entry.insert(QStringLiteral("kind"), edge.fromKind);
        entry.insert(QStringLiteral("name"), edge.fromName);
        entry.insert(QStringLiteral("line"), edge.fromLine);
    }
    const QString language = tables.languageOf(edge.fromPath);
    entry.insert(QStringLiteral("path"), edge.fromPath);
    entry.insert(QStringLiteral("sourcePath"), edge.fromPath);
    entry.insert(QStringLiteral("language"), language);
    entry.insert(QStringLiteral("sourceLanguage"), language);
    entry.insert(QStringLiteral("detail"),
                 QStringLiteral("called from %1 (%2)")
                     .arg(shownFileName(tables, edge.fromPath), edge.evidence));
    entry.insert(QStringLiteral("sourceMode"), QStringLiteral("ast"));
    entry.insert(QStringLiteral("confidence"), edge.confidence);
    entry.insert(QStringLiteral("calls"), QVariantList());
    entry.insert(QStringLiteral("calledBy"), QVariantList());
    return entry;
}

// The line is no part of the key, so overloads of one name in one file share a single callee
// entry.
QString calleeKey(const QString& name, const QString& path)
{
    return name + QLatin1Char('|') + path;
}

// The path is made absolute so that entries from the analysis and from the index compare equal.
// With the line in the key, two functions of the same name in one file stay apart, as do top-level
// calls on different lines.
QString callerKey(const QVariantMap& entry)
{
    const QString path = entry.value(QStringLiteral("path")).toString();
    return entry.value(QStringLiteral("name")).toString() + QLatin1Char('|')
           + (path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath()) + QLatin1Char('|')
           + QString::number(entry.value(QStringLiteral("line")).toInt());
}

// Gives the line of the request itself, where callerEntry gives the line of the calling symbol.
QVariantMap routeCallerEntry(const Edge& edge)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("name"),
                 edge.fromName.isEmpty() ? topLevelName(edge.fromPath) : edge.fromName);
    entry.insert(QStringLiteral("path"), edge.fromPath);
    entry.insert(QStringLiteral("line"), edge.line);
    entry.insert(QStringLiteral("detail"), edge.evidence);
    entry.insert(QStringLiteral("confidence"), edge.confidence);
    return entry;
}

QVariantMap matchedRouteEntry(const Edge& edge)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("name"), edge.target.name);
    entry.insert(QStringLiteral("path"), edge.target.path);
    entry.insert(QStringLiteral("line"), edge.target.line);
    entry.insert(QStringLiteral("confidence"), edge.confidence);
    return entry;
}

// Call resolveCallees, resolveHttpCalls and attachRouteCallers before augmentSymbols: they fill
// the maps it reads, and a map left empty just means relations that do not show. The tables are
// held by reference and must outlive the object.
class Augmenter {
public:
    Augmenter(const IndexTables& tables, const QString& path, const QString& language)
        : m_tables(tables), m_path(path), m_language(language)
    {}

    void resolveCallees(const FileFacts& facts);
    QVariantList resolveHttpCalls(const FileFacts& facts, QVariantList httpCalls);
    QVariantList attachRouteCallers(QVariantList routes);
    bool hasRouteCallers() const
    {
        return !m_routeCallersByLine.isEmpty() || !m_routeCallersByHandler.isEmpty();
    }
    QVariantList augmentSymbols(const QVariantList& symbols, int depth) const;
    // Whether some symbol lists only the first of its callers from other files.
    bool callersCut() const { return m_callersCut; }

private:
    QVariantMap augmentSymbol(QVariantMap symbol, int depth) const;
    QVariantList augmentCalls(const QVariantMap& symbol, const QString& key) const;
    void addRouteHandler(const Edge& edge, QSet<QString>& keys, QVariantList& calls) const;
    void pairDeclarations(QVariantMap& symbol, const QString& key,
                          QVector<Edge>& callerEdges) const;
    QVariantList augmentCallers(QVariantMap& symbol, const QString& kind, int line,
                                const QVector<Edge>& callerEdges) const;

    const IndexTables& m_tables;
    const QString m_path;
    const QString m_language;
    // Both maps are keyed by the symbolKey of the calling symbol, the form in which call sites and
    // edges carry `fromKey`.
    QHash<QString, QVector<Edge>> m_calleesByCaller;
    QHash<QString, QVector<Edge>> m_routesByCaller;
    // By line, so that a handler near several routes lists their callers in
    // the same order every time.
    QMap<int, QVector<Edge>> m_routeCallersByLine;
    // The callers of the routes that name their handler, by its name.
    QHash<QString, QVector<Edge>> m_routeCallersByHandler;
    // Mutable because the const walk over the symbols sets it; its value counts only once that
    // walk is done.
    mutable bool m_callersCut = false;
};

void Augmenter::resolveCallees(const FileFacts& facts)
{
    detail::CallResolver resolver(m_tables);
    for (const CallSite& site : facts.callSites) {
        // A call outside any symbol has no `calls` list to go into.
        if (site.fromKey.isEmpty())
            continue;
        Edge edge;
        if (resolver.resolve(facts, site, &edge))
            m_calleesByCaller[site.fromKey].append(edge);
    }
}

QVariantList Augmenter::resolveHttpCalls(const FileFacts& facts, QVariantList httpCalls)
{
    if (facts.http.isEmpty() || httpCalls.isEmpty())
        return httpCalls;
    const detail::HttpRouteTable routes(m_tables);
    // Facts and calls are paired by position, so the i-th fact must describe the i-th call. The
    // loop ends with the shorter list.
    for (int i = 0; i < facts.http.size() && i < httpCalls.size(); ++i) {
        QVariantList matched;
        for (const Edge& edge : routes.resolve(m_path, facts.http.at(i).toMap())) {
            // A request made at the top level still shows its routes on the HTTP call, but no
            // symbol gets them as callees.
            if (!edge.fromKey.isEmpty())
                m_routesByCaller[edge.fromKey].append(edge);
            matched.append(matchedRouteEntry(edge));
        }
        if (!matched.isEmpty()) {
            QVariantMap call = httpCalls.at(i).toMap();
            call.insert(QStringLiteral("routes"), matched);
            httpCalls[i] = call;
        }
    }
    return httpCalls;
}

QVariantList Augmenter::attachRouteCallers(QVariantList routes)
{
    for (int i = 0; i < routes.size(); ++i) {
        QVariantMap route = routes.at(i).toMap();
        const int line = route.value(QStringLiteral("line")).toInt();
        // The key holds path, line and route name, so two routes declared on one line keep
        // separate callers.
        const QVector<Edge> edges =
            m_tables.routeCallersOf(httpRouteKey(m_path, line, httpRouteName(route)));
        if (edges.isEmpty())
            continue;
        // The callable the route names handles it; without a name, a
        // callable near the line may handle any route declared on it.
        const QString handler = route.value(QStringLiteral("handler")).toString();
        // Edges are added rather than assigned, since one handler can serve several routes and one
        // line can declare several.
        if (handler.isEmpty())
            m_routeCallersByLine[line] += edges;
        else
            m_routeCallersByHandler[handler] += edges;
        QVariantList callers;
        for (const Edge& edge : edges)
            callers.append(routeCallerEntry(edge));
        route.insert(QStringLiteral("calledFrom"), callers);
        routes[i] = route;
    }
    return routes;
}

QVariantList Augmenter::augmentSymbols(const QVariantList& symbols, int depth) const
{
    QVariantList result;
    result.reserve(symbols.size());
    for (const QVariant& symbol : symbols)
        result.append(depth < kSymbolDepthLimit ? QVariant(augmentSymbol(symbol.toMap(), depth))
                                                : symbol);
    return result;
}

// The route's handler: the callable of the route's file that the route names
// (`handler`, read through any wrapper around it), or else the first one
// declared on the route's line or just below it. A route that names a
// handler its file does not declare gets none: the callable nearby handles
// another route.
void Augmenter::addRouteHandler(const Edge& edge, QSet<QString>& keys, QVariantList& calls) const
{
    const FileFacts* file = m_tables.file(edge.target.path);
    if (!file)
        return;
    QString handler;
    // The edge gives only the route's line and name, so its handler has to be read from the file's
    // own route list. Both are compared because one line can hold more than one route. Without a
    // match the handler stays empty and the search by line applies.
    for (const QVariant& entry : file->routes) {
        const QVariantMap route = entry.toMap();
        if (route.value(QStringLiteral("line")).toInt() == edge.target.line
            && httpRouteName(route) == edge.target.name) {
            handler = route.value(QStringLiteral("handler")).toString();
            break;
        }
    }
    for (const Definition& definition : file->definitions) {
        if (!detail::isCallableKind(definition.kind))
            continue;
        if (handler.isEmpty() ? definition.line < edge.target.line
                                    || definition.line > edge.target.line + kHandlerLineSpan
                              : definition.name != handler)
            continue;
        const QString key = calleeKey(definition.name, definition.path);
        if (!keys.contains(key)) {
            keys.insert(key);
            calls.append(calleeEntry(definition, QStringLiteral("handles %1").arg(edge.target.name),
                                     edge.confidence));
        }
        // Ends the search even if the handler was listed before, so one route never brings in a
        // second callable.
        return;
    }
}

QVariantList Augmenter::augmentCalls(const QVariantMap& symbol, const QString& key) const
{
    // The analysis's own calls come first and claim their keys. An entry without a path has a key
    // like `save|`, which does not hide a `save` found in another file.
    QVariantList calls = symbol.value(QStringLiteral("calls")).toList();
    QSet<QString> keys;
    for (const QVariant& entry : qAsConst(calls)) {
        const QVariantMap call = entry.toMap();
        keys.insert(calleeKey(call.value(QStringLiteral("name")).toString(),
                              call.value(QStringLiteral("path")).toString()));
    }
    for (const Edge& edge : m_calleesByCaller.value(key)) {
        const QString calleeId = calleeKey(edge.target.name, edge.target.path);
        if (keys.contains(calleeId))
            continue;
        keys.insert(calleeId);
        calls.append(calleeEntry(edge.target,
                                 QStringLiteral("calls into %1 (%2)")
                                     .arg(shownFileName(m_tables, edge.target.path), edge.evidence),
                                 edge.confidence));
    }
    // Routes share the key set with the calls above, so a route requested twice by the same symbol
    // is listed once.
    for (const Edge& edge : m_routesByCaller.value(key)) {
        const QString routeId = calleeKey(edge.target.name, edge.target.path);
        if (!keys.contains(routeId)) {
            keys.insert(routeId);
            calls.append(
                calleeEntry(edge.target,
                            QStringLiteral("%1 -> route in %2")
                                .arg(edge.evidence, shownFileName(m_tables, edge.target.path)),
                            edge.confidence));
        }
        // Outside the test above, as the handler is looked up even for a route listed earlier; the
        // key set prevents a second entry.
        addRouteHandler(edge, keys, calls);
    }
    return calls;
}

void Augmenter::pairDeclarations(QVariantMap& symbol, const QString& key,
                                 QVector<Edge>& callerEdges) const
{
    // A negative index means that the symbol has no paired definition.
    const int paired = m_tables.pairedDefinition(key);
    if (paired >= 0) {
        // A declaration shows its definition, and the callers of that definition.
        const Definition& definition = m_tables.definitionAt(paired);
        // Added to the caller's vector, so this has to run before augmentCallers turns the edges
        // into entries.
        callerEdges += m_tables.callersOf(definitionKey(definition));
        symbol.insert(
            QStringLiteral("definition"),
            calleeEntry(
                definition,
                QStringLiteral("defined in %1").arg(shownFileName(m_tables, definition.path)),
                QStringLiteral("medium")));
    }
    QVariantList declaredIn;
    // The other direction: a definition lists the places that declare it, and there can be several
    // of them.
    for (const int index : m_tables.pairedDeclarations(key)) {
        const Definition& declaration = m_tables.definitionAt(index);
        declaredIn.append(calleeEntry(
            declaration,
            QStringLiteral("declared in %1").arg(shownFileName(m_tables, declaration.path)),
            QStringLiteral("medium")));
    }
    if (!declaredIn.isEmpty())
        symbol.insert(QStringLiteral("declaredIn"), declaredIn);
}

QVariantList Augmenter::augmentCallers(QVariantMap& symbol, const QString& kind, int line,
                                       const QVector<Edge>& callerEdges) const
{
    QVariantList callers = symbol.value(QStringLiteral("calledBy")).toList();
    QSet<QString> keys;
    for (const QVariant& entry : qAsConst(callers))
        keys.insert(callerKey(entry.toMap()));

    // A callable a route names, or one declared on the line of a route that
    // names none or just below, handles that route.
    if (detail::isCallableKind(kind)) {
        // Callers of routes that name this callable come first, then those of unnamed routes near
        // its line. Unlike the loop further down, this one does not skip requests made in the same
        // file.
        QVector<Edge> handled =
            m_routeCallersByHandler.value(symbol.value(QStringLiteral("name")).toString());
        for (auto it = m_routeCallersByLine.cbegin(); it != m_routeCallersByLine.cend(); ++it) {
            if (line >= it.key() && line <= it.key() + kHandlerLineSpan)
                handled += it.value();
        }
        for (const Edge& edge : qAsConst(handled)) {
            const QVariantMap caller = callerEntry(m_tables, edge);
            const QString callerId = callerKey(caller);
            if (keys.contains(callerId))
                continue;
            keys.insert(callerId);
            callers.append(caller);
        }
    }

    // Counts only new, distinct callers from other files. Entries of the analysis and route
    // callers do not use up the limit.
    int counted = 0;
    for (const Edge& edge : callerEdges) {
        // Calls inside the file are the file's own relations.
        if (edge.fromPath == m_path)
            continue;
        const QVariantMap caller = callerEntry(m_tables, edge);
        const QString callerId = callerKey(caller);
        if (keys.contains(callerId))
            continue;
        // The key is stored even past the limit, so a repeated caller does not raise the count
        // twice.
        keys.insert(callerId);
        if (++counted <= kNewCallerLimit)
            callers.append(caller);
    }
    if (counted > kNewCallerLimit) {
        // The list holds every other entry plus the 400 shown, so the limit is taken off once.
        // With 3 earlier entries and 450 new callers it has 403 entries, and the total is 450 +
        // 403 - 400 = 453.
        symbol.insert(QStringLiteral("calledByTotal"), counted + callers.size() - kNewCallerLimit);
        m_callersCut = true;
    }
    return callers;
}

QVariantMap Augmenter::augmentSymbol(QVariantMap symbol, int depth) const
{
    // Members take the same path one level deeper, which makes this and augmentSymbols recursive
    // up to the depth limit.
    symbol.insert(QStringLiteral("members"),
                  augmentSymbols(symbol.value(QStringLiteral("members")).toList(), depth + 1));
    // Two identities are in use: this key finds the edges that leave the symbol, and the
    // definition id below finds those that arrive. The kind is taken as the index names it, which
    // can depend on whether the symbol is nested.
    const QString key = symbolKey(symbol);
    const QString kind = detail::indexedSymbolKind(m_language, symbol, depth > 0);
    const QString name = symbol.value(QStringLiteral("name")).toString();
    const int line = symbol.value(QStringLiteral("line")).toInt();

    symbol.insert(QStringLiteral("calls"), augmentCalls(symbol, key));

    // Has the form `path|kind|name|line`, such as `/p/a.cpp|function|load|12`. It must agree with
    // what definitionKey builds, because callersOf is asked with both; if they differ, the
    // symbol's callers are not found.
    const QString definitionId = m_path + QLatin1Char('|') + kind + QLatin1Char('|') + name
                                 + QLatin1Char('|') + QString::number(line);
    // A local copy, which pairDeclarations may extend with the callers of the paired definition.
    // Callers known through both are reduced to one entry later by their key.
    QVector<Edge> callerEdges = m_tables.callersOf(definitionId);
    pairDeclarations(symbol, definitionId, callerEdges);
    symbol.insert(QStringLiteral("calledBy"), augmentCallers(symbol, kind, line, callerEdges));
    return symbol;
}

// A C, C++ or Objective-C include the analysis found no file for, that names
// a header of the project (found through the build's include folders), is
// shown with that file, as the index links through it.
QVariantList placeIncludes(const QVariantList& dependencies, const QString& path,
                           const QString& language, const IndexTables& tables)
{
    if (language != QLatin1String("c") && language != QLatin1String("cpp")
        && language != QLatin1String("objc"))
        return dependencies;
    // Created at the first include that needs it and then reused, so a file whose includes all
    // have a path pays nothing.
    std::unique_ptr<detail::ResolutionLookups> lookups;
    QVariantList placed = dependencies;
    for (QVariant& entry : placed) {
        QVariantMap dependency = entry.toMap();
        const QString target = dependency.value(QStringLiteral("target")).toString();
        // A path the analysis found itself is never replaced.
        if (target.isEmpty() || !dependency.value(QStringLiteral("path")).toString().isEmpty())
            continue;
        if (!lookups)
            lookups = std::make_unique<detail::ResolutionLookups>(tables);
        const QString found = lookups->projectInclude(path, target);
        if (found.isEmpty())
            continue;
        dependency.insert(QStringLiteral("path"), found);
        dependency.insert(QStringLiteral("exists"), true);
        entry = dependency;
    }
    return placed;
}

QVariantMap augmentWith(const QVariantMap& analysis, const IndexTables& tables)
{
    // Made absolute because the path is compared with those of the edges and is part of the
    // definition ids.
    const QString path =
        QFileInfo(analysis.value(QStringLiteral("path")).toString()).absoluteFilePath();
    const detail::FileStamp stamp = detail::fileStamp(path);
    const FileFacts facts = factsFromAnalysis(analysis, stamp.size, stamp.modified);

    Augmenter augmenter(tables, path, facts.language);
    // These three calls fill the augmenter's maps and have to stay ahead of augmentSymbols.
    augmenter.resolveCallees(facts);
    const QVariantList httpCalls =
        augmenter.resolveHttpCalls(facts, analysis.value(QStringLiteral("httpCalls")).toList());
    const QVariantList routes =
        augmenter.attachRouteCallers(analysis.value(QStringLiteral("routes")).toList());

    QVariantMap result = analysis;
    result.insert(QStringLiteral("symbols"),
                  augmenter.augmentSymbols(analysis.value(QStringLiteral("symbols")).toList(), 0));
    // Asked only after the walk over the symbols, which is what sets the flag.
    if (augmenter.callersCut())
        appendListCutNotice(result, QStringLiteral("callers from other files of each symbol"),
                            kNewCallerLimit);
    // The key is rewritten only where the analysis had it, so a result without dependencies does
    // not gain an empty list.
    if (analysis.contains(QStringLiteral("dependencies")))
        result.insert(QStringLiteral("dependencies"),
                      placeIncludes(analysis.value(QStringLiteral("dependencies")).toList(), path,
                                    facts.language, tables));
    if (!httpCalls.isEmpty())
        result.insert(QStringLiteral("httpCalls"), httpCalls);
    // Without callers the routes are unchanged, and the copy from the analysis stays in place.
    if (augmenter.hasRouteCallers())
        result.insert(QStringLiteral("routes"), routes);
    QVariantMap summary;
    summary.insert(QStringLiteral("files"), tables.fileCount());
    summary.insert(QStringLiteral("crossFileEdges"), tables.edgeCount());
    result.insert(QStringLiteral("projectIndex"), summary);
    return result;
}

} // namespace

QVariantMap augmentAnalysis(const QVariantMap& analysis, const SnapshotHandle& snapshot)
{
    // Without a snapshot the analysis goes back unchanged, also without the `projectIndex` key.
    if (!snapshot)
        return analysis;
    // The temporary view lives until the call returns, which covers the whole life of the
    // augmenter that refers to it.
    return augmentWith(analysis, detail::SnapshotView(*snapshot));
}

QVariantMap augmentAnalysis(const QVariantMap& analysis, const IndexTables& tables)
{
    return augmentWith(analysis, tables);
}

} // namespace ProjectIndex
