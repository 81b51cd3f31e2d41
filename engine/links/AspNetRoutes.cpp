#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

#include <QRegularExpression>

namespace {

const QString kDefaultControllerPattern = QStringLiteral("{controller=Home}/{action=Index}/{id?}");

// The route pattern of a MapControllerRoute call: the named pattern argument,
// else the second quoted string (the pattern written positionally after the
// route's name), else the default pattern.
QString controllerRoutePattern(const QString& arguments)
{
    static const QRegularExpression namedPattern(QStringLiteral("pattern\\s*:\\s*\"([^\"]+)\""));
    static const QRegularExpression quoted(QStringLiteral("[\"]([^\"]+)[\"]"));
    const QRegularExpressionMatch named = namedPattern.match(arguments);
    if (named.hasMatch())
        return named.captured(1);
    auto strings = quoted.globalMatch(arguments);
    for (int index = 0; strings.hasNext(); ++index) {
        const QRegularExpressionMatch match = strings.next();
        if (index == 1)
            return match.captured(1);
    }
    return kDefaultControllerPattern;
}

} // namespace

QVariantList SymbolParser::extractAspNetRoutes(const QString& path, const QString& text)
{
    // The call's head only; its argument text runs to the first closing
    // parenthesis, found by a plain search so that unclosed calls cannot make
    // every later match scan to the end of the text again.
    static const QRegularExpression call(QStringLiteral(
        "\\bapp\\.(MapGet|MapPost|MapPut|MapPatch|MapDelete|MapMethods|MapControllerRoute)\\s*+\\("));
    static const QRegularExpression firstString(QStringLiteral("[\"]([^\"]+)[\"]"));
    QVariantList routes;
    if (!text.contains(QLatin1String("app.")))
        return routes;
    const TextLines lines(text);
    const QString blanked = blankCFamilyNoise(text);
    int from = 0; // calls before it stood inside an earlier argument list
    auto heads = call.globalMatch(text);
    while (heads.hasNext()) {
        const QRegularExpressionMatch head = heads.next();
        // A call in a comment or a string literal registers nothing.
        if (head.capturedStart() < from || isBlankedOut(text, blanked, head.capturedStart()))
            continue;
        const int close = text.indexOf(QLatin1Char(')'), head.capturedEnd());
        if (close < 0)
            break; // no later call can close either
        const QString arguments = text.mid(head.capturedEnd(), close - head.capturedEnd());
        from = close + 1;

        const QString name = head.captured(1);
        QString method = name.mid(3).toUpper();
        QString routePath = firstString.match(arguments).captured(1);
        // A path built by concatenation ("/a/" + name) is known only in part.
        if (name != QLatin1String("MapControllerRoute")
            && arguments.section(QLatin1Char(','), 0, 0).contains(QLatin1Char('+')))
            continue;
        if (name == QLatin1String("MapControllerRoute")) {
            method = QStringLiteral("ROUTE");
            routePath = controllerRoutePattern(arguments);
        }
        const int line = lines.lineOfOffset(head.capturedStart());
        const QVariantMap context = makeSourceContextItem(
            path, QStringLiteral("csharp"), line, lines.snippet(line, 1), QStringLiteral("route"),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        routes.append(makeRouteItem(context, QStringLiteral("app"), method, routePath));
    }
    return routes;
}
