#include "weblinks/UrlRouteMatching.h"

#include <QRegularExpression>
#include <QSet>

namespace HttpClients {

namespace {

const QString kWildcard = QStringLiteral("*");

QStringList rootList()
{
    return QStringList{QString()};
}

bool isRootList(const QStringList& segments)
{
    return segments.size() == 1 && segments.first().isEmpty();
}

// Compares the call from offset on with the whole route.
bool alignsAt(const QStringList& call, const QStringList& route, int offset, bool allowPrefix)
{
    const int remaining = call.size() - offset;
    const int length = route.size();
    if (remaining > length || (remaining < length && !allowPrefix))
        return false;
    for (int i = 0; i < length; ++i) {
        if (offset + i >= call.size())
            return true;
        if (!segmentsAgree(call.at(offset + i), route.at(i)))
            return false;
    }
    return true;
}

// A part with a dynamic piece and literal text around it, such as
// folders* or user-*; a part of stars alone is a plain wildcard.
bool isGluedPart(const QString& part)
{
    return part.contains(QLatin1Char('*')) && part.count(QLatin1Char('*')) < part.size();
}

// Whether `text` fits `glob`, in which each "*" stands for any run of
// characters, the empty run included. Pieces are matched left to right, the
// first piece at the start and the last at the end.
bool fitsGlob(const QString& glob, const QString& text)
{
    const QStringList pieces = glob.split(kWildcard);
    const QString& head = pieces.first();
    const QString& tail = pieces.last();
    if (head.size() + tail.size() > text.size() || !text.startsWith(head) || !text.endsWith(tail))
        return false;
    int at = head.size();
    const int end = text.size() - tail.size();
    for (int i = 1; i + 1 < pieces.size(); ++i) {
        const int found = text.indexOf(pieces.at(i), at);
        if (found < 0 || found + pieces.at(i).size() > end)
            return false;
        at = found + pieces.at(i).size();
    }
    return true;
}

} // namespace

bool segmentsAgree(const QString& call, const QString& route)
{
    if (call == kWildcard || route == kWildcard || call == route)
        return true;
    return isGluedPart(call) && fitsGlob(call, route);
}

QStringList urlSegments(const QString& url)
{
    static const QRegularExpression origin(QStringLiteral("^(?:https?:)?//([^/]*)"));
    static const QSet<QString> localHosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("0.0.0.0"),   QStringLiteral("*"),
                                          QStringLiteral("[::1]"),     QString()};
    static const QRegularExpression assetLike(
        QStringLiteral(
            "\\.(?:html?|css|js|mjs|json|png|jpe?g|gif|svg|webp|ico|woff2?|ttf|map|txt|xml)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));

    // A scheme other than HTTP's: javascript:, mailto:, tel:, data:, blob:
    // in any letter case. A host and port (localhost:3000) is no scheme.
    static const QRegularExpression otherScheme(
        QStringLiteral("^(?!https?:)[A-Za-z][A-Za-z0-9+.-]*+:(?![0-9])"),
        QRegularExpression::CaseInsensitiveOption);

    QString text = url.trimmed();
    if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"'))
        || otherScheme.match(text).hasMatch())
        return {};
    // A concatenation the client code left unresolved.
    if (text.contains(QLatin1String(".$")))
        return {};

    const QRegularExpressionMatch originMatch = origin.match(text);
    if (originMatch.hasMatch()) {
        const QString authority = originMatch.captured(1);
        QString host;
        if (authority.startsWith(QLatin1Char('['))) {
            const int close = authority.indexOf(QLatin1Char(']'));
            host = close < 0 ? authority : authority.left(close + 1);
        } else {
            host = authority.section(QLatin1Char(':'), 0, 0);
        }
        if (!localHosts.contains(host.toLower()))
            return {};
        text = text.mid(originMatch.capturedEnd());
    }

    const int cut = text.indexOf(queryOrFragment);
    if (cut >= 0)
        text.truncate(cut);
    // A dynamic base before the first slash (`${base}/message`,
    // `${window.origin}/ping`) stands for an origin or a prefix the client
    // knows, never for a path segment of the route: the path starts after it.
    static const QRegularExpression baseBeforeSlash(QStringLiteral("^\\*++(?=/)"));
    const QRegularExpressionMatch base = baseBeforeSlash.match(text);
    if (base.hasMatch()) {
        text.remove(0, base.capturedLength());
        if (text.count(QLatin1Char('/')) == text.size())
            return {};
    }
    if (text.isEmpty() || text == kWildcard)
        return {};
    if (text.startsWith(QLatin1String("./")))
        text.remove(0, 1);
    if (text.contains(QLatin1String("..")) || text.contains(QLatin1Char(' '))
        || text.contains(QLatin1Char('<')))
        return {};
    if (assetLike.match(text).hasMatch())
        return {};

    QStringList segments;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A URL that starts with a dynamic part (${base}api/x) starts with a
        // base that may hold anything, a host included.
        const bool dynamicBase = segments.isEmpty() && part.startsWith(kWildcard);
        segments << (part.contains(QLatin1Char('*')) && (dynamicBase || !isGluedPart(part))
                         ? kWildcard
                         : part);
    }
    if (segments.isEmpty())
        return rootList();
    // A URL made only of dynamic parts names nothing.
    if (segments.count(kWildcard) == segments.size())
        return {};
    return segments;
}

QStringList routeSegments(const QString& pattern)
{
    static const QRegularExpression parameter(
        QStringLiteral("^(?::\\w+\\??|<[^>]+>|\\{[^}]+\\}|\\*\\w*|\\[[^\\]]+\\])$"));

    QString text = pattern.trimmed();
    // Regex-style patterns such as ^api/users/$.
    if (text.startsWith(QLatin1Char('^')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('$')))
        text.chop(1);
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('/'))) {
        if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('(')))
            return {};
        text.prepend(QLatin1Char('/'));
    }
    if (text.isEmpty())
        return {};

    QStringList segments;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << (parameter.match(part).hasMatch() ? kWildcard : part);
    if (segments.isEmpty())
        return rootList();
    return segments;
}

int matchRoute(const QStringList& call, const QStringList& route, bool allowPrefix)
{
    if (call.isEmpty() || route.isEmpty())
        return 0;
    int literals = 0;
    for (const QString& segment : route) {
        if (segment != kWildcard && !segment.isEmpty())
            ++literals;
    }
    if (alignsAt(call, route, 0, allowPrefix)) {
        // A route made only of parameters would match every call.
        return literals > 0 || isRootList(route) ? 2 : 0;
    }
    // One literal segment is too weak a hint to accept a prefixed call.
    if (literals >= 2 && call.size() > route.size()
        && alignsAt(call, route, call.size() - route.size(), allowPrefix))
        return 1;
    return 0;
}

bool methodsCompatible(const QString& callMethod, const QString& routeMethod)
{
    // METHODS: a registration with its own list of methods, which the route
    // writers do not read; it may serve any of them.
    static const QSet<QString> everyMethod{QStringLiteral("ALL"),    QStringLiteral("ANY"),
                                           QStringLiteral("*"),      QStringLiteral("ROUTE"),
                                           QStringLiteral("MAP"),    QStringLiteral("MATCH"),
                                           QStringLiteral("METHODS")};
    static const QRegularExpression separators(QStringLiteral("[|,/ ]+"));

    const QString route = routeMethod.toUpper();
    if (route.isEmpty() || everyMethod.contains(route))
        return true;
    return route.split(separators, Qt::SkipEmptyParts).contains(callMethod.toUpper());
}

} // namespace HttpClients
