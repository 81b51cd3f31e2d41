#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "links/PythonDependencies.h"
#include "links/TextScan.h"

#include <QRegularExpression>

#include <functional>

namespace {

// The quoted path that opens at `open` (the index just after the quote):
// at least one character up to the next quote of either kind. Empty when
// there is none; otherwise `end` moves past the closing quote.
QString quotedPath(const QString& text, int open, ForwardFinder& quotes, int& end)
{
    const int close = quotes.find(open);
    if (close <= open)
        return QString();
    end = close + 1;
    return text.mid(open, close - open);
}

// Past `word` after optional white space at `at`, or -1. A hand scan: a
// regular expression started at an offset checks the whole text again.
int skipSpaceAnd(const QString& text, int at, QLatin1String word)
{
    at = skipPatternSpace(text, at);
    return text.midRef(at).startsWith(word) ? at + word.size() : -1;
}

// The text of a `, methods=[...]` list right after `at`, or a null string
// when there is none (also when the list never closes); `end` moves past a
// list that is read.
QString methodsList(const QString& text, int at, ForwardFinder& closers, int& end)
{
    for (const QLatin1String word :
         {QLatin1String(","), QLatin1String("methods"), QLatin1String("="), QLatin1String("[")}) {
        at = skipSpaceAnd(text, at, word);
        if (at < 0)
            return QString();
    }
    const int close = closers.find(at);
    if (close < 0)
        return QString();
    end = close + 1;
    return text.mid(at, close - at);
}

QVariantMap routeEntry(const QString& path, const TextLines& lines, int line, const QString& method,
                       const QString& routePath)
{
    const QVariantMap context = makeSourceContextItem(
        path, QStringLiteral("python"), line, lines.snippet(line, 0), QStringLiteral("route"),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeRouteItem(context, QStringLiteral("app"), method, routePath);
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
    ForwardFinder closers(text, QStringLiteral("]"));
    collect(routeDecorator, [&](const QRegularExpressionMatch&, int& end) {
        const QString list = methodsList(text, end, closers, end).trimmed();
        if (list.isEmpty())
            return QStringLiteral("GET");
        return QString(list).remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    });
    // A verb decorator's path is a URL path: @patch("smtplib.SMTP") of
    // unittest.mock names an object to replace.
    collect(verbDecorator, [&](const QRegularExpressionMatch& match, int&) {
        if (match.capturedEnd() >= text.size() || text.at(match.capturedEnd()) != QLatin1Char('/'))
            return QString();
        return match.captured(1).toUpper();
    });
    return routes;
}
