#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "links/PythonDependencies.h"
#include "links/TextScan.h"

#include <QRegularExpression>

#include <functional>

namespace {

// The quoted path that opens at `open` (the index just after the quote), up
// to the next quote of either kind. An empty literal is the path of the
// router it is declared on, "/". Null when the literal never closes, or when
// it is concatenated ('/x/' + name): such a path is known only in part.
// Otherwise `end` moves past the closing quote.
QString quotedPath(const QString& text, int open, ForwardFinder& quotes, int& end)
{
    const int close = quotes.find(open);
    if (close < open)
        return QString();
    end = close + 1;
    const int next = skipPatternSpace(text, end);
    if (next < text.size() && text.at(next) == QLatin1Char('+'))
        return QString();
    return close == open ? QStringLiteral("/") : text.mid(open, close - open);
}

// The text of the bracketed argument list that `open` starts, up to its
// closing bracket or `limit` characters; brackets inside string literals
// count too, which only ever cuts a list short.
QString argumentText(const QString& text, int open, int limit)
{
    int depth = 0;
    const int end = qMin(int(text.size()), open + limit);
    for (int at = open; at < end; ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                 && --depth == 0)
            return text.mid(open, at + 1 - open);
    }
    return text.mid(open, end - open);
}

// Past `word` after optional white space at `at`, or -1. A hand scan: a
// regular expression started at an offset checks the whole text again.
int skipSpaceAnd(const QString& text, int at, QLatin1String word)
{
    at = skipPatternSpace(text, at);
    return text.midRef(at).startsWith(word) ? at + word.size() : -1;
}

// The closers of a methods list, one finder per kind of bracket.
struct ListClosers {
    explicit ListClosers(const QString& text)
        : square(text, QStringLiteral("]")), round(text, QStringLiteral(")")),
          curly(text, QStringLiteral("}"))
    {}
    ForwardFinder square;
    ForwardFinder round;
    ForwardFinder curly;
};

// The method of a route decorator from its `, methods=...` argument right
// after `at`: a list, tuple or set of quoted names gives them all, in the
// order written, joined by ", "; a value that is no literal gives "METHODS"
// (methods the decorator names elsewhere); no methods argument, or a list
// that never closes, gives "GET".
// `end` moves past a literal that is read.
QString routeMethods(const QString& text, int at, ListClosers& closers, int& end)
{
    for (const QLatin1String word :
         {QLatin1String(","), QLatin1String("methods"), QLatin1String("=")}) {
        at = skipSpaceAnd(text, at, word);
        if (at < 0)
            return QStringLiteral("GET");
    }
    at = skipPatternSpace(text, at);
    const QChar open = at < text.size() ? text.at(at) : QChar();
    ForwardFinder* closer = open == QLatin1Char('[')   ? &closers.square
                            : open == QLatin1Char('(') ? &closers.round
                            : open == QLatin1Char('{') ? &closers.curly
                                                       : nullptr;
    if (!closer)
        return QStringLiteral("METHODS");
    // A list that never closes is left unread.
    const int close = closer->find(at + 1);
    if (close < 0)
        return QStringLiteral("GET");
    end = close + 1;
    QStringList names;
    for (QString name : text.mid(at + 1, close - at - 1).split(QLatin1Char(','))) {
        name = name.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names.isEmpty() ? QStringLiteral("GET") : names.join(QStringLiteral(", "));
}

QVariantMap routeEntry(const QString& path, const TextLines& lines, int line, const QString& method,
                       const QString& routePath)
{
    const QVariantMap context = makeSourceContextItem(
        path, QStringLiteral("python"), line, lines.snippet(line, 0), QStringLiteral("route"),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeRouteItem(context, QStringLiteral("app"), method, routePath);
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// app.add_url_rule('/f', view_func=f, methods=['POST']) and
// bp.add_url_rule('/g', 'g', g): a route whose handler the call names.
void appendUrlRules(const QString& path, const QString& text, const QString& blanked,
                    const TextLines& lines, QVariantList& routes)
{
    if (!text.contains(QLatin1String("add_url_rule")))
        return;
    static const QRegularExpression urlRule(
        QStringLiteral("(?<![\\w.])(?:\\w+\\.)+add_url_rule\\s*+\\(\\s*+['\"]"));
    static const QRegularExpression methodsArgument(
        QStringLiteral("\\bmethods\\s*=\\s*[\\[({]([^\\])}]*)[\\])}]"));
    static const QRegularExpression viewArgument(
        QStringLiteral("\\bview_func\\s*=\\s*([A-Za-z_][\\w.]*)"));
    static const QRegularExpression thirdArgument(
        QStringLiteral("^\\(\\s*['\"][^'\"]*['\"]\\s*,\\s*(?:['\"][^'\"]*['\"]|None)\\s*,"
                       "\\s*([A-Za-z_][\\w.]*)"));
    ForwardFinder quotes(text, QStringLiteral("'\""));
    for (auto it = urlRule.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (isBlankedOut(text, blanked, match.capturedStart()))
            continue;
        int end = 0;
        const QString routePath = quotedPath(text, match.capturedEnd(), quotes, end);
        if (routePath.isEmpty() || !routePath.startsWith(QLatin1Char('/')))
            continue;
        const QString arguments =
            argumentText(text, text.lastIndexOf(QLatin1Char('('), match.capturedEnd()), 2000);
        QStringList methods;
        const QRegularExpressionMatch listed = methodsArgument.match(arguments);
        for (QString name : listed.captured(1).split(QLatin1Char(','))) {
            name = name.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).trimmed();
            if (!name.isEmpty())
                methods << name.toUpper();
        }
        QRegularExpressionMatch view = viewArgument.match(arguments);
        if (!view.hasMatch())
            view = thirdArgument.match(arguments);
        // A class view's as_view() is handled by the class.
        QStringList names = view.captured(1).split(QLatin1Char('.'));
        if (names.size() > 1 && names.last() == QLatin1String("as_view"))
            names.removeLast();
        const int line = lines.lineOfOffset(match.capturedStart());
        QVariantMap route = routeEntry(path, lines, line,
                                       methods.isEmpty() ? QStringLiteral("GET")
                                                         : methods.join(QStringLiteral(", ")),
                                       routePath);
        if (!names.last().isEmpty())
            route.insert(QStringLiteral("handler"), names.last());
        routes.append(route);
    }
}

} // namespace

QVariantList SymbolParser::extractPythonRoutes(const QString& path, const QString& text)
{
    // Decorators up to the opening quote of their path; the literal and the
    // methods list are read by hand so that an unclosed one is scanned once.
    static const QRegularExpression routeDecorator(
        QStringLiteral("^[ \\t]*+@(?:\\w+\\.)?route\\s*+\\(\\s*+['\"]"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression verbDecorator(
        QStringLiteral(
            "^[ \\t]*+@(?:\\w+\\.)?(get|post|put|patch|delete|options|head)\\s*+\\(\\s*+['\"]"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);

    const TextLines lines(text);
    // A decorator written in a docstring or a comment declares nothing.
    const QString blanked = blankPythonNoise(text);
    QVariantList routes;
    // A path literal or methods list may run over lines; no decorator starts
    // inside the one before it. `method` reads what follows the path and may
    // move the end of the decorator.
    const auto collect =
        [&](const QRegularExpression& decorator,
            const std::function<QString(const QRegularExpressionMatch&, int&)>& method) {
            ForwardFinder quotes(text, QStringLiteral("'\""));
            int consumed = 0;
            QRegularExpressionMatchIterator matches = decorator.globalMatch(text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                if (match.capturedStart() < consumed
                    || isBlankedOut(text, blanked,
                                    text.indexOf(QLatin1Char('@'), match.capturedStart())))
                    continue;
                const QString routePath = quotedPath(text, match.capturedEnd(), quotes, consumed);
                if (routePath.isEmpty())
                    continue;
                const QString verb = method(match, consumed);
                if (verb.isEmpty())
                    continue;
                routes.append(routeEntry(path, lines, lines.lineOfOffset(match.capturedStart()),
                                         verb, routePath));
            }
        };
    ListClosers closers(text);
    collect(routeDecorator, [&](const QRegularExpressionMatch&, int& end) {
        return routeMethods(text, end, closers, end);
    });
    // A verb decorator's path is a URL path or empty (the router's own):
    // @patch("smtplib.SMTP") of unittest.mock names an object to replace.
    collect(verbDecorator, [&](const QRegularExpressionMatch& match, int&) {
        if (match.capturedEnd() >= text.size()
            || (text.at(match.capturedEnd()) != QLatin1Char('/')
                && !isQuote(text.at(match.capturedEnd()))))
            return QString();
        return match.captured(1).toUpper();
    });
    appendUrlRules(path, text, blanked, lines, routes);
    return routes;
}
