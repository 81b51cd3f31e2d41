#include "index/IndexInternals.h"

#include "weblinks/UrlRouteMatching.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>

#include <algorithm>

// Which routes of the project serve one HTTP client call. Candidates are
// ranked by match level and literal segments; a call that still fits too many
// routes equally well gets no edge at all.

namespace ProjectIndex {

namespace {

struct RouteCandidate {
    const FileFacts* file = nullptr;
    QVariantMap route;
    int level = 0;
    int literals = 0;
    int guessed = 0;         // literal route segments that face a dynamic call segment
    bool sameLength = false; // the matched route has as many segments as the call
};

bool isTestPath(const QString& path)
{
    static const QRegularExpression testPath(
        QStringLiteral("(^|/)(tests?|__tests__|spec|specs)/|\\.(test|spec)\\."));
    return testPath.match(path).hasMatch();
}

QString joinedPath(QString prefix, const QString& path)
{
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return path.startsWith(QLatin1Char('/')) ? prefix + path : prefix + QLatin1Char('/') + path;
}

// The route's own path, or for a route of a router that its file mounts, or
// of a file mounted elsewhere, the same path under each prefix it is reached
// at: first those of its own file, then those of the files that mount it.
QStringList pathVariants(const QVariantMap& route, const QStringList& fileMounts)
{
    const QString routePath = route.value(QStringLiteral("path")).toString();
    QStringList own;
    for (const QVariant& prefix : route.value(QStringLiteral("prefixes")).toList())
        own.append(joinedPath(prefix.toString(), routePath));
    if (own.isEmpty())
        own.append(routePath);
    // A mounted router's routes are reached at their whole paths only.
    if (fileMounts.isEmpty())
        return own;
    QStringList variants;
    for (const QString& prefix : fileMounts) {
        for (const QString& path : qAsConst(own))
            variants.append(joinedPath(prefix, path));
    }
    return variants;
}

// Literal route segments that face equal call segments, with the route lined
// up with the start of the call (level 2) or its end (level 1); and literal
// route segments that face a dynamic part of the call, which only a guess
// makes equal.
struct LiteralCount {
    int equal = 0;
    int guessed = 0;
};

LiteralCount countLiterals(const QStringList& call, const QStringList& route, int level)
{
    const int offset = level == 2 ? 0 : call.size() - route.size();
    LiteralCount count;
    for (int k = 0; k < route.size() && offset + k < call.size(); ++k) {
        if (route.at(k) == QLatin1String("*"))
            continue;
        if (call.at(offset + k) == QLatin1String("*"))
            ++count.guessed;
        else if (HttpClients::segmentsAgree(call.at(offset + k), route.at(k)))
            ++count.equal;
    }
    return count;
}

template <typename Predicate>
void keepIfAny(QVector<RouteCandidate>& candidates, Predicate predicate)
{
    if (std::any_of(candidates.cbegin(), candidates.cend(), predicate)) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const RouteCandidate& c) { return !predicate(c); }),
                         candidates.end());
    }
}

void traceCandidates(const QString& method, const QString& url,
                     const QVector<RouteCandidate>& candidates)
{
    if (!qEnvironmentVariableIsSet("CORVALT_DEBUG_HTTP"))
        return;
    for (const RouteCandidate& c : candidates) {
        // No file, line or function context: the trace line is the message alone.
        QMessageLogger().warning(
            "http %s %s -> %s %s (%s) score %d literals %d", method.toLocal8Bit().constData(),
            url.toLocal8Bit().constData(),
            c.route.value(QStringLiteral("method")).toString().toLocal8Bit().constData(),
            c.route.value(QStringLiteral("path")).toString().toLocal8Bit().constData(),
            c.file->path.toLocal8Bit().constData(), c.level, c.literals);
    }
}

Edge edgeTo(const RouteCandidate& candidate, const QString& path, const QVariantMap& call,
            const QString& method, const QString& url, int level)
{
    Edge edge;
    edge.fromPath = path;
    edge.fromKey = call.value(QStringLiteral("fromKey")).toString();
    edge.fromName = call.value(QStringLiteral("fromName")).toString();
    edge.fromKind = call.value(QStringLiteral("fromKind")).toString();
    edge.fromLine = call.value(QStringLiteral("fromLine")).toInt();
    edge.line = call.value(QStringLiteral("line")).toInt();
    Definition& target = edge.target;
    target.path = candidate.file->path;
    target.language = candidate.file->language;
    target.name = httpRouteName(candidate.route);
    target.kind = QStringLiteral("route");
    target.line = candidate.route.value(QStringLiteral("line")).toInt();
    target.key = QStringLiteral("route|%1|%2").arg(target.name, QString::number(target.line));
    edge.evidence = QStringLiteral("http %1 %2").arg(method, url);
    edge.confidence = level == 2 ? QStringLiteral("medium") : QStringLiteral("low");
    return edge;
}

} // namespace

QString httpRouteName(const QVariantMap& route)
{
    return QStringLiteral("%1 %2").arg(route.value(QStringLiteral("method")).toString().toUpper(),
                                       route.value(QStringLiteral("path")).toString());
}

QString httpRouteKey(const QString& path, int line, const QString& routeName)
{
    return path + QLatin1Char('|') + QString::number(line) + QLatin1Char('|') + routeName;
}

QVector<Edge> resolveHttpCall(const Snapshot& snapshot, const QString& path,
                              const QVariantMap& call)
{
    return resolveHttpCall(detail::SnapshotView(snapshot), path, call);
}

QVector<Edge> resolveHttpCall(const IndexTables& tables, const QString& path,
                              const QVariantMap& call)
{
    return detail::HttpRouteTable(tables).resolve(path, call);
}

namespace detail {

HttpRouteTable::HttpRouteTable(const IndexTables& tables)
{
    for (const FileFacts* file : tables.routeFiles()) {
        const QStringList prefixes = tables.mountsOf(file->path);
        for (const QVariant& entry : file->routes) {
            const int ordinal = m_routes.size();
            Route route;
            route.file = file;
            route.route = entry.toMap();
            route.method = route.route.value(QStringLiteral("method")).toString();
            route.mounted = !prefixes.isEmpty() || route.route.contains(QStringLiteral("prefixes"));
            for (const QString& variant : pathVariants(route.route, prefixes)) {
                const QStringList segments = HttpClients::routeSegments(variant);
                route.variants.append(segments);
                indexVariant(ordinal, segments);
            }
            m_routes.append(route);
        }
    }
}

// Each variant is listed under each of its segments, by position from the
// start (for a match at level 2) and, when it has two literal segments or
// more, by position from the end (level 1); parameters under the wildcard.
void HttpRouteTable::indexVariant(int ordinal, const QStringList& segments)
{
    int literals = 0;
    for (const QString& segment : segments) {
        if (segment != QLatin1String("*") && !segment.isEmpty())
            ++literals;
    }
    const int length = segments.size();
    for (int k = 0; k < length; ++k)
        m_fromStart[qMakePair(k, segments.at(k))].append(ordinal);
    if (literals < 2)
        return;
    for (int j = 0; j < length; ++j)
        m_fromEnd[qMakePair(j, segments.at(length - 1 - j))].append(ordinal);
    m_byLength[length].append(ordinal);
}

// The routes that may match the call: those that fit one literal segment of
// the call, lined up with its start or with its end, or have a parameter
// there; every other route matches at neither level.
QVector<int> HttpRouteTable::routesNear(const QStringList& call) const
{
    const QString wildcard = QStringLiteral("*");
    const QVector<int> none;
    auto bucket = [&](const QHash<QPair<int, QString>, QVector<int>>& table, int position,
                      const QString& segment) -> const QVector<int>& {
        const auto found = table.constFind(qMakePair(position, segment));
        return found == table.constEnd() ? none : found.value();
    };
    int bestStart = -1;
    int bestEnd = -1;
    int startSize = 0;
    int endSize = 0;
    const int length = call.size();
    for (int k = 0; k < length; ++k) {
        // A dynamic part, alone or glued to a word, is no bucket key.
        if (call.at(k).contains(wildcard))
            continue;
        const int size =
            bucket(m_fromStart, k, call.at(k)).size() + bucket(m_fromStart, k, wildcard).size();
        if (bestStart < 0 || size < startSize) {
            bestStart = k;
            startSize = size;
        }
        const int j = length - 1 - k;
        int endCount =
            bucket(m_fromEnd, j, call.at(k)).size() + bucket(m_fromEnd, j, wildcard).size();
        for (auto shorter = m_byLength.constBegin(); shorter != m_byLength.constEnd(); ++shorter) {
            if (shorter.key() <= j)
                endCount += shorter.value().size();
        }
        if (bestEnd < 0 || endCount < endSize) {
            bestEnd = j;
            endSize = endCount;
        }
    }
    QVector<int> near;
    if (bestStart < 0) {
        for (int ordinal = 0; ordinal < m_routes.size(); ++ordinal)
            near.append(ordinal);
        return near;
    }
    near += bucket(m_fromStart, bestStart, call.at(bestStart));
    near += bucket(m_fromStart, bestStart, wildcard);
    near += bucket(m_fromEnd, bestEnd, call.at(length - 1 - bestEnd));
    near += bucket(m_fromEnd, bestEnd, wildcard);
    // Routes too short to reach that segment from the end.
    for (auto shorter = m_byLength.constBegin(); shorter != m_byLength.constEnd(); ++shorter) {
        if (shorter.key() <= bestEnd)
            near += shorter.value();
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return near;
}

bool HttpRouteTable::methodFits(const QString& callMethod, const QString& routeMethod) const
{
    const QPair<QString, QString> key(callMethod, routeMethod);
    const auto found = m_methodFits.constFind(key);
    if (found != m_methodFits.constEnd())
        return found.value();
    const bool fits = HttpClients::methodsCompatible(callMethod, routeMethod);
    m_methodFits.insert(key, fits);
    return fits;
}

// Whether a route of unknown mount contradicts a match lined up with the
// call's end. Such a match guesses that the call's leading segments are an
// unknown prefix; a route whose own path is the call's tail, in a file that
// lives under the call segment just before that tail (settings/index.ts
// for /api/v1/settings/main against its /main), names that prefix better,
// and the call is left unlinked rather than given to the guess.
template <typename Candidates>
bool HttpRouteTable::contradictedByCloserRoute(const QStringList& call, const QString& method,
                                               const Candidates& candidates) const
{
    QSet<const FileFacts*> candidateFiles;
    for (const RouteCandidate& c : candidates)
        candidateFiles.insert(c.file);
    for (const Route& route : m_routes) {
        // Only a route whose prefix is unknown: a mounted one has its variants.
        if (route.mounted || candidateFiles.contains(route.file)
            || route.method == QLatin1String("USE") || !methodFits(method, route.method))
            continue;
        const QStringList& own = route.variants.first();
        const int offset = call.size() - own.size();
        if (own.isEmpty() || offset < 1)
            continue;
        bool fits = true;
        int literals = 0;
        for (int k = 0; k < own.size() && fits; ++k) {
            const QString& segment = own.at(k);
            if (segment == QLatin1String("*") || segment.isEmpty())
                continue;
            fits = call.at(offset + k) != QLatin1String("*")
                   && HttpClients::segmentsAgree(call.at(offset + k), segment);
            ++literals;
        }
        const QString& before = call.at(offset - 1);
        if (!fits || literals == 0 || before.contains(QLatin1Char('*')))
            continue;
        const QString& file = route.file->path;
        if (file.contains(QLatin1Char('/') + before + QLatin1Char('/'))
            || QFileInfo(file).completeBaseName() == before)
            return true;
    }
    return false;
}

QVector<Edge> HttpRouteTable::resolve(const QString& path, const QVariantMap& call) const
{
    const QString url = call.value(QStringLiteral("url")).toString();
    const QStringList callSegments = HttpClients::urlSegments(url);
    if (callSegments.isEmpty())
        return {};
    // An open-ended URL (a path with an id appended) may stand for a longer
    // route. Only the path counts: a dynamic query value leaves it closed.
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const bool allowPrefix = url.left(url.indexOf(queryOrFragment)).endsWith(QLatin1Char('*'));
    const QString method = call.value(QStringLiteral("method")).toString();
    const int callLine = call.value(QStringLiteral("line")).toInt();

    // The routes in the order the files and their route lists give them.
    QVector<RouteCandidate> candidates;
    int bestLevel = 0;
    for (const int ordinal : routesNear(callSegments)) {
        const Route& route = m_routes.at(ordinal);
        if (route.method == QLatin1String("USE") || !methodFits(method, route.method))
            continue;
        // A call is never a request to itself: a line read both ways is one call.
        if (route.file->path == path
            && route.route.value(QStringLiteral("line")).toInt() == callLine)
            continue;
        int level = 0;
        const QStringList* routeSegments = nullptr;
        for (const QStringList& segments : route.variants) {
            const int variantLevel = HttpClients::matchRoute(callSegments, segments, allowPrefix);
            if (variantLevel > level) {
                level = variantLevel;
                routeSegments = &segments;
            }
        }
        if (level == 0 || level < bestLevel)
            continue;
        if (level > bestLevel) {
            bestLevel = level;
            candidates.clear();
        }
        const LiteralCount literals = countLiterals(callSegments, *routeSegments, level);
        // Lined up with the call's end, the route is a guess that the call's
        // extra leading segments are a mount prefix; a route literal that
        // faces a dynamic part of the call makes it a second guess.
        if (literals.equal > 0 && (level == 2 || literals.guessed == 0))
            candidates.append(RouteCandidate{route.file, route.route, level, literals.equal,
                                             literals.guessed,
                                             routeSegments->size() == callSegments.size()});
    }
    if (candidates.isEmpty())
        return {};
    traceCandidates(method, url, candidates);

    int mostLiterals = 0;
    for (const RouteCandidate& c : qAsConst(candidates))
        mostLiterals = qMax(mostLiterals, c.literals);
    keepIfAny(candidates, [&](const RouteCandidate& c) { return c.literals == mostLiterals; });
    // A dynamic segment is served by a route parameter rather than by a literal
    // it happens to match: /products/${id} is for /:id, not /top.
    int fewestGuessed = candidates.first().guessed;
    for (const RouteCandidate& c : qAsConst(candidates))
        fewestGuessed = qMin(fewestGuessed, c.guessed);
    keepIfAny(candidates, [&](const RouteCandidate& c) { return c.guessed == fewestGuessed; });
    // An open-ended URL (/subscribers/${id}) is served first by the route of
    // its own length (/subscribers/:id) rather than by the longer ones it
    // could begin.
    keepIfAny(candidates, [](const RouteCandidate& c) { return c.sameLength; });
    keepIfAny(candidates, [&](const RouteCandidate& c) { return c.file->path == path; });
    keepIfAny(candidates, [](const RouteCandidate& c) { return !isTestPath(c.file->path); });

    const int limit = bestLevel == 2 ? 3 : 2;
    if (candidates.size() > limit)
        return {};
    if (bestLevel == 1 && contradictedByCloserRoute(callSegments, method, candidates))
        return {};
    QVector<Edge> edges;
    for (const RouteCandidate& c : qAsConst(candidates))
        edges.append(edgeTo(c, path, call, method, url, bestLevel));
    return edges;
}

} // namespace detail

} // namespace ProjectIndex
