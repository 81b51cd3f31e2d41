#include "links/PhpEnrichmentSteps.h"

#include "analysis/AnalysisRecords.h"
#include "links/LinkRecords.h"
#include "links/TextScan.h"

#include <QRegularExpression>

namespace {

QVariantMap phpRouteEntry(const PhpEnrichmentRun& run, int line, int contextLines,
                          const QString& owner, const QString& method, const QString& path)
{
    const QVariantMap context = makeSourceContextItem(
        run.path, QStringLiteral("php"), line, run.lines.snippet(line, contextLines),
        QStringLiteral("route"), QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeRouteItem(context, owner, method, path);
}

// The method of a bracketed list: its names joined by "|", or ANY when one is
// a variable.
QString methodOfList(QString list)
{
    static const QRegularExpression noise(QStringLiteral("[\\[\\]'\"\\s]"));
    list.remove(noise);
    if (list.contains(QLatin1Char('$')))
        return QStringLiteral("ANY");
    return list.toUpper().replace(QLatin1Char(','), QLatin1Char('|'));
}

// Whether the argument after a route call's path, at `afterPath` (just past
// the path's closing quote), is a handler: a closure, a class or callable
// array, or a "Controller@action" string.
bool passesHandler(const QString& text, int afterPath)
{
    static const QRegularExpression handler(
        QStringLiteral("\\G\\s*+,\\s*+(?:(?:static\\s++)?(?:function|fn)\\b"
                       "|\\[?\\s*+\\\\?[\\w\\\\]++::class\\b|['\"][\\w\\\\]++@\\w++['\"])"));
    return handler.match(text, afterPath).hasMatch();
}

// Test code that requests its own server, as in $this->get('/rest/ping')
// of a Laravel feature test, or any call of a *Test.php class.
bool sendsRequests(const QString& path, const QString& owner)
{
    return owner == QLatin1String("$this") || path.endsWith(QLatin1String("Test.php"));
}

// The text with comments and string literals blanked, made when a candidate
// declaration first asks for it: most files declare no route.
class BlankedText {
public:
    explicit BlankedText(const QString& text) : m_text(text) {}
    const QString& get()
    {
        if (!m_made) {
            m_blanked = blankPhpComments(m_text, true);
            m_made = true;
        }
        return m_blanked;
    }

private:
    const QString& m_text;
    QString m_blanked;
    bool m_made = false;
};

// Route::get('/users', ...), Route::match(['get', 'post'], '/login', ...),
// $app->any('/ping', ...), Route::redirect('/here', '/there').
void appendRouteCalls(const PhpEnrichmentRun& run, BlankedText& blanked, QVariantList& routes)
{
    // The call up to its first argument; the method list and the quoted path
    // are read by hand so that an unclosed list is scanned once.
    static const QRegularExpression routeCall(
        QStringLiteral("(\\$\\w++|Route)\\s*+(?:->|::)\\s*+"
                       "(get|post|put|patch|delete|options|any|map|match|redirect|"
                       "permanentRedirect)\\s*+\\(\\s*+"),
        QRegularExpression::CaseInsensitiveOption);
    const QString& text = run.text;
    ForwardFinder closers(text, QStringLiteral("]"));
    ForwardFinder quotes(text, QStringLiteral("'\""));
    int consumed = 0;
    QRegularExpressionMatchIterator matches = routeCall.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() < consumed
            || isBlankedOut(text, blanked.get(), match.capturedStart()))
            continue;
        int at = match.capturedEnd();
        QString list;
        if (at < text.size() && text.at(at) == QLatin1Char('[')) {
            const int close = closers.find(at);
            if (close < 0)
                continue;
            const int comma = skipPatternSpace(text, close + 1);
            if (comma >= text.size() || text.at(comma) != QLatin1Char(','))
                continue;
            list = text.mid(at, close + 1 - at);
            at = skipPatternSpace(text, comma + 1);
        }
        if (at >= text.size()
            || (text.at(at) != QLatin1Char('\'') && text.at(at) != QLatin1Char('"')))
            continue;
        const int closingQuote = quotes.find(at + 1);
        if (closingQuote < 0)
            continue;
        consumed = closingQuote + 1;
        const QString owner = match.captured(1);
        const QString path = text.mid(at + 1, closingQuote - at - 1);
        // A path built by concatenation ('/hook/' . $key) is known only in
        // part: no route rather than a route of its first piece.
        const int afterPath = skipPatternSpace(text, closingQuote + 1);
        if (afterPath < text.size() && text.at(afterPath) == QLatin1Char('.'))
            continue;
        // Redirect routes answer every method; only the facade declares them,
        // while $this->redirect('/login') answers a request.
        const bool redirect =
            match.captured(2).contains(QLatin1String("edirect"), Qt::CaseInsensitive);
        if (redirect && owner != QLatin1String("Route"))
            continue;
        // Without a leading "/" or "{" only the route facade counts, so that
        // $request->get('page') is no route.
        if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('{'))
            && owner != QLatin1String("Route"))
            continue;
        // A request from test code passes a body or nothing after the path;
        // a registration passes its handler.
        if (owner != QLatin1String("Route") && sendsRequests(run.path, owner)
            && !passesHandler(text, closingQuote + 1))
            continue;
        const QString method = redirect         ? QStringLiteral("ANY")
                               : list.isEmpty() ? match.captured(2).toUpper()
                                                : methodOfList(list);
        routes.append(phpRouteEntry(run, run.lines.lineOfOffset(match.capturedStart()), 1, owner,
                                    method, path));
    }
}

// $route['products/(:num)'] = 'catalog/show/$1';
void appendRouteTable(const PhpEnrichmentRun& run, BlankedText& blanked, QVariantList& routes)
{
    // Every entry holds these bytes.
    if (!run.text.contains(QLatin1String("$route[")))
        return;
    // Leading blanks only: the line is where the assignment stands.
    static const QRegularExpression tableLine(
        QStringLiteral(
            "^[ \\t]*+\\$route\\[\\s*+['\"]([^'\"]+)['\"]\\s*+\\]\\s*+=\\s*+['\"]([^'\"]*)['\"]"),
        QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator matches = tableLine.globalMatch(run.text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (isBlankedOut(run.text, blanked.get(),
                         run.text.indexOf(QLatin1Char('$'), match.capturedStart())))
            continue;
        const QString path = match.captured(1);
        const QString handler = match.captured(2);
        QVariantMap entry = phpRouteEntry(run, run.lines.lineOfOffset(match.capturedStart()), 0,
                                          QStringLiteral("$route"), QStringLiteral("ANY"), path);
        entry.insert(QStringLiteral("handler"), handler);
        entry.insert(QStringLiteral("label"), QStringLiteral("%1 → %2").arg(path, handler));
        routes.append(entry);
    }
}

} // namespace

void appendPhpRoutes(const PhpEnrichmentRun& run, QVariantList& routes)
{
    // Declarations in comments and string literals declare nothing.
    BlankedText blanked(run.text);
    appendRouteCalls(run, blanked, routes);
    appendRouteTable(run, blanked, routes);
}
