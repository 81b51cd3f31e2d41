#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "links/TextScan.h"

#include <QRegularExpression>

namespace {

// Two copies of script text of the same length: one with comments turned
// into spaces, where string literals stay as written so that "//" inside a
// URL does not start a comment; and one with the contents of string literals
// blanked too. Line feeds are kept so offsets and lines stay those of the text.
struct ScriptNoise {
    QString comments;
    QString commentsAndStrings;
};

ScriptNoise blankScriptNoise(const QString& text)
{
    ScriptNoise out{text, text};
    const int n = text.size();
    const auto blankBoth = [&out](int k) {
        if (out.comments.at(k) != QLatin1Char('\n')) {
            out.comments[k] = QLatin1Char(' ');
            out.commentsAndStrings[k] = QLatin1Char(' ');
        }
    };
    QChar quote;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\')) {
                out.commentsAndStrings[i] = QLatin1Char(' ');
                if (++i < n && text.at(i) != QLatin1Char('\n'))
                    out.commentsAndStrings[i] = QLatin1Char(' ');
            } else if (c == quote) {
                quote = QChar();
            } else if (c == QLatin1Char('\n') && quote != QLatin1Char('`')) {
                quote = QChar();
            } else if (c != QLatin1Char('\n')) {
                out.commentsAndStrings[i] = QLatin1Char(' ');
            }
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char('/') || i + 1 >= n)
            continue;
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('*')) {
            const int close = text.indexOf(QStringLiteral("*/"), i + 2);
            const int end = close < 0 ? n : close + 2;
            for (int k = i; k < end; ++k)
                blankBoth(k);
            i = end - 1;
        } else if (next == QLatin1Char('/')) {
            int end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            for (int k = i; k < end; ++k)
                blankBoth(k);
            i = end;
        }
    }
    return out;
}

// The router object a `use` registration mounts, read from the registration's
// own arguments after its path: `app.use('/api', apiRouter)` gives apiRouter,
// `router.use('/request', isAuthenticated(), requestRoutes)` and
// `app.use('/v3', [auth, limiter], v3)` requestRoutes and v3 (middleware, or
// a list of it on one line, stands before the router), `router.use('/api', api.routes(),
// api.allowedMethods())` api, `app.use('/api', express.json())` nothing.
// subjectCheck is decided once per text: Qt otherwise checks the rest of the
// text on every call.
QString mountedRouterName(const QString& blanked, int afterPath,
                          QRegularExpression::MatchOptions subjectCheck)
{
    static const QRegularExpression mounted(QStringLiteral(
        "(?:\\s*,\\s*(?![A-Za-z_$][\\w$]*\\s*\\.\\s*routes\\s*\\()"
        "(?:[A-Za-z_$][\\w$.]*+(?:\\s*\\([^()]*\\))?|\\[[^\\[\\]\\n]*+\\])(?=\\s*,))*+"
        "\\s*,\\s*([A-Za-z_$][\\w$]*)(?:\\s*\\.\\s*routes\\s*\\(\\s*\\))?\\s*[,)]"));
    const QRegularExpressionMatch match =
        mounted.match(blanked, afterPath, QRegularExpression::NormalMatch,
                      QRegularExpression::AnchoredMatchOption | subjectCheck);
    return match.captured(1);
}

// Whether the word before `at`, blanks apart, is `await`.
bool awaited(const QString& blanked, int at)
{
    int i = at - 1;
    while (i >= 0 && blanked.at(i).isSpace())
        --i;
    const int end = i + 1;
    while (i >= 0
           && (blanked.at(i).isLetterOrNumber() || blanked.at(i) == QLatin1Char('_')
               || blanked.at(i) == QLatin1Char('$')))
        --i;
    return blanked.midRef(i + 1, end - i - 1) == QLatin1String("await");
}

} // namespace

QVariantList SymbolParser::extractExpressRoutes(const QString& text)
{
    static const QRegularExpression route(
        QStringLiteral("\\b(app|router)\\.(get|post|put|patch|delete|options|head|use)\\s*\\(\\s*"
                       "['\"]([^'\"]+)['\"]"),
        QRegularExpression::CaseInsensitiveOption);

    const ScriptNoise noise = blankScriptNoise(text);
    const QString& blanked = noise.comments;
    const TextLines lines(blanked);
    const QRegularExpression::MatchOptions subjectCheck =
        blanked.isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                               : QRegularExpression::NoMatchOption;
    QVariantList routes;
    auto matches = route.globalMatch(blanked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // A registration quoted inside a string literal declares nothing; an
        // awaited call sends a request; a path is a URL path ('/x' or '*'),
        // not a setting such as app.get('env').
        const QString routePath = match.captured(3);
        if (isBlankedOut(text, noise.commentsAndStrings, match.capturedStart(0))
            || awaited(blanked, match.capturedStart(0))
            || !(routePath.startsWith(QLatin1Char('/')) || routePath == QLatin1String("*")))
            continue;
        // A path built by concatenation ('/a/' + name) is known only in part.
        const int next = skipPatternSpace(blanked, match.capturedEnd(0));
        if (next < blanked.size() && blanked.at(next) == QLatin1Char('+'))
            continue;
        const int line = lines.lineOfOffset(match.capturedStart(0));
        QVariantMap context;
        context.insert(QStringLiteral("line"), line);
        context.insert(QStringLiteral("snippet"), lines.snippet(line, 1));
        context.insert(QStringLiteral("detail"), QStringLiteral("route"));
        const QString method = match.captured(2).toUpper();
        QVariantMap item = makeRouteItem(context, match.captured(1), method, routePath);
        if (method == QLatin1String("USE")) {
            const QString mounted = mountedRouterName(blanked, match.capturedEnd(0), subjectCheck);
            if (!mounted.isEmpty())
                item.insert(QStringLiteral("mounts"), mounted);
        }
        routes.append(item);
    }
    return routes;
}
