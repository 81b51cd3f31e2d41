#include "index/IndexInternals.h"

#include "weblinks/UrlRouteMatching.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

// Which routes of the project serve one HTTP client call. Candidates are
// ranked by match level and literal segments; a call that still fits too many
// routes equally well gets no edge at all.

namespace ProjectIndex {

namespace {

struct Candidate {
    const FileFacts* file = nullptr;
    QVariantMap route;
    int level = 0;
    int literals = 0;
    int guessed = 0; // literal route segments that face a dynamic call segment
};

bool isTestPath(const QString& path)
{
    static const QRegularExpression testPath(
        QStringLiteral("(^|/)(tests?|__tests__|spec|specs)/|\\.(test|spec)\\."));
    return testPath.match(path).hasMatch();
}

// The route's own path, then the same path under each prefix the file is mounted at.
QStringList pathVariants(const QString& routePath, const QStringList& prefixes)
{
    QStringList variants{routePath};
    for (QString prefix : prefixes) {
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        variants.append(routePath.startsWith(QLatin1Char('/'))
                            ? prefix + routePath
                            : prefix + QLatin1Char('/') + routePath);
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
        if (route.at(k) == call.at(offset + k))
            ++count.equal;
        else if (call.at(offset + k) == QLatin1String("*"))
            ++count.guessed;
    }
    return count;
}

template <typename Predicate>
void keepIfAny(QVector<Candidate>& candidates, Predicate predicate)
{
    if (std::any_of(candidates.cbegin(), candidates.cend(), predicate)) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Candidate& c) { return !predicate(c); }),
                         candidates.end());
    }
}

void traceCandidates(const QString& method, const QString& url,
                     const QVector<Candidate>& candidates)
{
    if (!qEnvironmentVariableIsSet("CORVALT_DEBUG_HTTP"))
        return;
    for (const Candidate& c : candidates) {
        // No file, line or function context: the trace line is the message alone.
        QMessageLogger().warning(
            "http %s %s -> %s %s (%s) score %d literals %d", method.toLocal8Bit().constData(),
            url.toLocal8Bit().constData(),
            c.route.value(QStringLiteral("method")).toString().toLocal8Bit().constData(),
            c.route.value(QStringLiteral("path")).toString().toLocal8Bit().constData(),
            c.file->path.toLocal8Bit().constData(), c.level, c.literals);
    }
}

Edge edgeTo(const Candidate& candidate, const QString& path, const QVariantMap& call,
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
    const QString url = call.value(QStringLiteral("url")).toString();
    const QStringList callSegments = HttpClients::urlSegments(url);
    if (callSegments.isEmpty())
        return {};
    // An open-ended URL (a path with an id appended) may stand for a longer
    // route. Only the path counts: a dynamic query value leaves it closed.
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const bool allowPrefix = url.left(url.indexOf(queryOrFragment)).endsWith(QLatin1Char('*'));
    const QString method = call.value(QStringLiteral("method")).toString();

    QVector<Candidate> candidates;
    int bestLevel = 0;
    for (const FileFacts* file : tables.routeFiles()) {
        const QStringList prefixes = tables.mountsOf(file->path);
        for (const QVariant& entry : file->routes) {
            const QVariantMap route = entry.toMap();
            const QString routeMethod = route.value(QStringLiteral("method")).toString();
            if (routeMethod == QLatin1String("USE")
                || !HttpClients::methodsCompatible(method, routeMethod))
                continue;
            int level = 0;
            QStringList routeSegments;
            for (const QString& variant :
                 pathVariants(route.value(QStringLiteral("path")).toString(), prefixes)) {
                const QStringList segments = HttpClients::routeSegments(variant);
                const int variantLevel =
                    HttpClients::matchRoute(callSegments, segments, allowPrefix);
                if (variantLevel > level) {
                    level = variantLevel;
                    routeSegments = segments;
                }
            }
            if (level == 0 || level < bestLevel)
                continue;
            if (level > bestLevel) {
                bestLevel = level;
                candidates.clear();
            }
            const LiteralCount literals = countLiterals(callSegments, routeSegments, level);
            if (literals.equal > 0)
                candidates.append(Candidate{file, route, level, literals.equal, literals.guessed});
        }
    }
    if (candidates.isEmpty())
        return {};
    traceCandidates(method, url, candidates);

    int mostLiterals = 0;
    for (const Candidate& c : qAsConst(candidates))
        mostLiterals = qMax(mostLiterals, c.literals);
    keepIfAny(candidates, [&](const Candidate& c) { return c.literals == mostLiterals; });
    // A dynamic segment is served by a route parameter rather than by a literal
    // it happens to match: /products/${id} is for /:id, not /top.
    int fewestGuessed = candidates.first().guessed;
    for (const Candidate& c : qAsConst(candidates))
        fewestGuessed = qMin(fewestGuessed, c.guessed);
    keepIfAny(candidates, [&](const Candidate& c) { return c.guessed == fewestGuessed; });
    keepIfAny(candidates, [&](const Candidate& c) { return c.file->path == path; });
    keepIfAny(candidates, [](const Candidate& c) { return !isTestPath(c.file->path); });

    const int limit = bestLevel == 2 ? 3 : 2;
    if (candidates.size() > limit)
        return {};
    QVector<Edge> edges;
    for (const Candidate& c : qAsConst(candidates))
        edges.append(edgeTo(c, path, call, method, url, bestLevel));
    return edges;
}

} // namespace ProjectIndex
