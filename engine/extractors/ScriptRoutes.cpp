#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "links/LinkRecords.h"
#include "syntax/AstFrame.h"

#include <QVector>

namespace {

const QSet<QString>& routeMethods()
{
    static const QSet<QString> methods{
        QStringLiteral("get"),  QStringLiteral("post"), QStringLiteral("put"),
        QStringLiteral("patch"), QStringLiteral("delete"), QStringLiteral("del"),
        QStringLiteral("use"),  QStringLiteral("all"),  QStringLiteral("options"),
        QStringLiteral("head")};
    return methods;
}

// Receivers that look like servers rather than HTTP clients, maps or caches.
bool isServerReceiver(const QString& receiver)
{
    static const QSet<QString> clientReceivers{
        QStringLiteral("axios"),      QStringLiteral("$"),          QStringLiteral("jQuery"),
        QStringLiteral("http"),       QStringLiteral("this.http"),  QStringLiteral("httpClient"),
        QStringLiteral("this.httpClient"), QStringLiteral("$http"), QStringLiteral("superagent"),
        QStringLiteral("ky")};
    return !clientReceivers.contains(receiver) && !receiver.contains(QLatin1Char('('))
           && receiver.size() <= 40 && receiver != QLatin1String("this")
           && !receiver.contains(QLatin1String("headers"))
           && !receiver.contains(QLatin1String("map"), Qt::CaseInsensitive)
           && !receiver.contains(QLatin1String("cache"), Qt::CaseInsensitive);
}

void routeFromCall(ScriptExtractionState& state, TSNode call, QSet<QString>& seenRouteKeys)
{
    const TSNode member = fieldOf(call, "function");
    if (typeOf(member) != QLatin1String("member_expression"))
        return;
    const QString method = trimmedTextOf(fieldOf(member, "property"), state.utf8);
    if (!routeMethods().contains(method.toLower()))
        return;
    const TSNode object = fieldOf(member, "object");
    QString receiver = trimmedTextOf(object, state.utf8);

    QString path;
    const TSNode arguments = fieldOf(call, "arguments");
    const TSNode first = firstNamedChild(arguments);
    const QString firstType = typeOf(first);
    if (firstType == QLatin1String("string") || firstType == QLatin1String("template_string")) {
        path = nodeValueText(first, state.utf8);
    } else if (typeOf(object) == QLatin1String("call_expression")) {
        // app.route('/book').get(handler)
        const TSNode inner = fieldOf(object, "function");
        if (trimmedTextOf(fieldOf(inner, "property"), state.utf8) == QLatin1String("route")) {
            const TSNode innerArguments = fieldOf(object, "arguments");
            path = nodeValueText(firstNamedChild(innerArguments), state.utf8);
            receiver = trimmedTextOf(fieldOf(inner, "object"), state.utf8);
        }
    }
    if (!(path.startsWith(QLatin1Char('/')) || path == QLatin1String("*"))
        || path.contains(QLatin1String("${")) || !isServerReceiver(receiver))
        return;

    QString upper = method.toUpper();
    if (upper == QLatin1String("DEL"))
        upper = QStringLiteral("DELETE");
    const int line = lineOf(call);
    const QString key = QStringLiteral("%1|%2|%3").arg(upper, path).arg(line);
    if (seenRouteKeys.contains(key))
        return;
    seenRouteKeys.insert(key);
    state.routes.append(
        makeScriptRoute(state, line, nodeSnippet(call, state.utf8, 2), receiver, upper, path));
}

} // namespace

QVariantMap makeScriptRoute(const ScriptExtractionState& state, int line, const QString& snippet,
                            const QString& owner, const QString& method, const QString& path)
{
    const QVariantMap context =
        makeSourceContextItem(state.path, state.language, line, snippet, QStringLiteral("route"),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    return makeRouteItem(context, owner, method, path);
}

void collectServerRoutes(ScriptExtractionState& state, TSNode root, QSet<QString>& seenRouteKeys)
{
    // Document order with an explicit stack: generated code can nest far deeper
    // than the call stack allows.
    QVector<TSNode> stack{root};
    while (!stack.isEmpty()) {
        const TSNode node = stack.takeLast();
        if (typeOf(node) == QLatin1String("call_expression"))
            routeFromCall(state, node, seenRouteKeys);
        // Children through a cursor: indexing them one by one is quadratic in
        // a node with thousands of children.
        const std::vector<TSNode> children = namedChildrenOf(node);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.append(*child);
    }
}
