#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "links/LinkRecords.h"
#include "syntax/AstFrame.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// How many wrapper calls deep a route's handler name is looked for.
constexpr int kMaxHandlerWrapping = 4;

const QSet<QString>& routeMethods()
{
    static const QSet<QString> methods{QStringLiteral("get"),     QStringLiteral("post"),
                                       QStringLiteral("put"),     QStringLiteral("patch"),
                                       QStringLiteral("delete"),  QStringLiteral("del"),
                                       QStringLiteral("use"),     QStringLiteral("all"),
                                       QStringLiteral("options"), QStringLiteral("head")};
    return methods;
}

// Receivers that look like servers rather than HTTP clients, maps or caches.
// A client object is known by its last part too: this.axios, vm.$http.
bool isServerReceiver(const QString& receiver)
{
    static const QSet<QString> clientReceivers{
        QStringLiteral("axios"),           QStringLiteral("$"),
        QStringLiteral("jQuery"),          QStringLiteral("http"),
        QStringLiteral("this.http"),       QStringLiteral("httpClient"),
        QStringLiteral("this.httpClient"), QStringLiteral("$http"),
        QStringLiteral("superagent"),      QStringLiteral("ky")};
    return !clientReceivers.contains(receiver)
           && !clientReceivers.contains(receiver.section(QLatin1Char('.'), -1))
           && !receiver.contains(QLatin1Char('(')) && receiver.size() <= 40
           && receiver != QLatin1String("this") && !receiver.contains(QLatin1String("headers"))
           && !receiver.contains(QLatin1String("map"), Qt::CaseInsensitive)
           && !receiver.contains(QLatin1String("cache"), Qt::CaseInsensitive);
}

// What the children of a visited node learn about how their result is used.
enum class ResultUse {
    Unknown,
    // A child of a call whose own result is chained on (.then, .expect, ...).
    ChainedCall,
    // Awaited or chained on: the value of a request, never a registration.
    Requested,
};

ResultUse useForChildren(TSNode node, ResultUse received, const QByteArray& utf8)
{
    static const QSet<QString> requestChains{
        QStringLiteral("then"),   QStringLiteral("catch"), QStringLiteral("finally"),
        QStringLiteral("expect"), QStringLiteral("send"),  QStringLiteral("set"),
        QStringLiteral("query"),  QStringLiteral("auth"),  QStringLiteral("attach")};
    const char* type = ts_node_type(node);
    if (qstrcmp(type, "await_expression") == 0)
        return ResultUse::Requested;
    if (qstrcmp(type, "member_expression") == 0 && received == ResultUse::ChainedCall)
        return ResultUse::Requested;
    if (qstrcmp(type, "call_expression") == 0) {
        const TSNode member = fieldOf(node, "function");
        if (isNodeType(member, "member_expression")
            && requestChains.contains(trimmedTextOf(fieldOf(member, "property"), utf8)))
            return ResultUse::ChainedCall;
    }
    return ResultUse::Unknown;
}

// Where a chain of route-method calls begins: the `.route(path)` call whose
// path and receiver every verb of `app.route(path).get(a).post(b)` shares.
struct RouteChainRoot {
    bool found = false;
    QString path;
    QString receiver;
    // The chain begins with a router made in place: Router().use(a).use(b).
    bool madeRouter = false;
};

// Whether a node makes a router in place: Router(), express.Router(),
// new Router().
bool makesRouter(TSNode node, const QByteArray& utf8)
{
    const QString type = typeOf(node);
    TSNode callee;
    if (type == QLatin1String("call_expression"))
        callee = fieldOf(node, "function");
    else if (type == QLatin1String("new_expression"))
        callee = fieldOf(node, "constructor");
    else
        return false;
    static const QRegularExpression routerMaker(
        QStringLiteral("^(?:express\\s*\\.\\s*)?(?:Router|KoaRouter)$"));
    return !ts_node_is_null(callee) && routerMaker.match(trimmedTextOf(callee, utf8)).hasMatch();
}

// Resolves the objects of chained verbs down to their `.route(path)` call.
// Each call node is resolved once and remembered, so a chain of thousands of
// verbs costs one pass in all rather than one descent per verb.
class RouteChainRoots {
public:
    explicit RouteChainRoots(const QByteArray& utf8) : m_utf8(utf8) {}

    // The root of the chain that `object` (the receiver of a verb) belongs
    // to; not found when it is no call, or a call of neither route nor a verb.
    RouteChainRoot rootOf(TSNode object)
    {
        QVector<const void*> pending;
        RouteChainRoot root;
        TSNode node = object;
        while (true) {
            if (makesRouter(node, m_utf8)) {
                root.madeRouter = true;
                root.receiver = trimmedTextOf(node, m_utf8);
                break;
            }
            if (typeOf(node) != QLatin1String("call_expression"))
                break;
            const auto known = m_roots.constFind(node.id);
            if (known != m_roots.constEnd()) {
                root = known.value();
                break;
            }
            pending.append(node.id);
            const TSNode member = fieldOf(node, "function");
            if (typeOf(member) != QLatin1String("member_expression"))
                break;
            const QString property = trimmedTextOf(fieldOf(member, "property"), m_utf8);
            if (property == QLatin1String("route")) {
                root.found = true;
                root.path = nodeValueText(firstNamedChild(fieldOf(node, "arguments")), m_utf8);
                root.receiver = trimmedTextOf(fieldOf(member, "object"), m_utf8);
                break;
            }
            if (!routeMethods().contains(property.toLower()))
                break;
            node = fieldOf(member, "object");
        }
        for (const void* id : pending)
            m_roots.insert(id, root);
        return root;
    }

private:
    const QByteArray& m_utf8;
    QHash<const void*, RouteChainRoot> m_roots;
};

// The METHOD of a verb call, "DEL" written out.
QString upperMethod(const QString& method)
{
    const QString upper = method.toUpper();
    return upper == QLatin1String("DEL") ? QStringLiteral("DELETE") : upper;
}

// A verb call with a path literal (or a `.route(path)` chain) as the tree
// shows it; `requested` when its result is awaited or chained on, which makes
// it a request. Every such call is noted as judged, route or not.
// What the walk knows around a call: the variable whose value holds it, and
// the names the file imports from its own project (relative modules).
struct RouteCallContext {
    QString heldBy;
    const QSet<QString>& projectNames;
};

// The project module or router a mount without a path passes as its last
// argument: a router of the file or one imported from a relative module
// (app.use(routes), app.use(router.routes())) or a relative module required
// in place (app.use(require('./routes'))). Middleware (cors(), express.json(),
// a package's export) gives nothing. The key says which of the two it is.
QPair<QString, QString> pathlessMount(const ScriptExtractionState& state, TSNode call,
                                      const QSet<QString>& projectNames)
{
    const std::vector<TSNode> arguments = namedChildrenOf(fieldOf(call, "arguments"));
    if (arguments.empty())
        return {};
    TSNode last = arguments.back();
    if (typeOf(last) == QLatin1String("call_expression")) {
        const TSNode callee = fieldOf(last, "function");
        const std::vector<TSNode> passed = namedChildrenOf(fieldOf(last, "arguments"));
        if (typeOf(callee) == QLatin1String("identifier")
            && trimmedTextOf(callee, state.utf8) == QLatin1String("require") && passed.size() == 1
            && typeOf(passed.front()) == QLatin1String("string")) {
            const QString module = nodeValueText(passed.front(), state.utf8);
            return module.startsWith(QLatin1Char('.'))
                       ? qMakePair(QStringLiteral("mountsModule"), module)
                       : QPair<QString, QString>();
        }
        // Koa: router.routes() hands on the router's routes.
        if (typeOf(callee) != QLatin1String("member_expression") || !passed.empty()
            || trimmedTextOf(fieldOf(callee, "property"), state.utf8) != QLatin1String("routes"))
            return {};
        last = fieldOf(callee, "object");
    }
    if (typeOf(last) != QLatin1String("identifier"))
        return {};
    const QString name = trimmedTextOf(last, state.utf8);
    if (!state.serverObjects.contains(name) && !projectNames.contains(name))
        return {};
    return qMakePair(QStringLiteral("mounts"), name);
}

void routeFromCall(ScriptExtractionState& state, TSNode call, bool requested,
                   QSet<QString>& seenRouteKeys, RouteChainRoots& chainRoots,
                   const RouteCallContext& context)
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
    const bool mount = method.toLower() == QLatin1String("use");
    // A mount on a router made in place, Router().use('/api', api).use(b):
    // the router is the variable the chain is held in, if any.
    bool madeRouter = false;
    bool routeChain = false;
    if (mount) {
        const QString objectType = typeOf(object);
        if (objectType == QLatin1String("call_expression")
            || objectType == QLatin1String("new_expression")) {
            const RouteChainRoot root = chainRoots.rootOf(object);
            routeChain = root.found;
            if (root.madeRouter) {
                madeRouter = true;
                receiver = context.heldBy.isEmpty() ? root.receiver : context.heldBy;
            }
        }
    }
    QPair<QString, QString> pathless;
    if (firstType == QLatin1String("string") || firstType == QLatin1String("template_string")) {
        path = nodeValueText(first, state.utf8);
    } else if (mount && !routeChain) {
        // A router mounted without a path is reached at its parent's own.
        pathless = pathlessMount(state, call, context.projectNames);
        if (pathless.first.isEmpty() || requested)
            return;
        path = QStringLiteral("/");
    } else {
        // app.route('/book').get(a).post(b): every verb of the chain is a route.
        const RouteChainRoot root = chainRoots.rootOf(object);
        if (root.found) {
            path = root.path;
            receiver = root.receiver;
        }
    }
    if (path.isEmpty())
        return;
    const QString upper = upperMethod(method);
    // Each link of a chain is on its own line; the chain's call starts at its root.
    const int line = madeRouter ? lineOf(fieldOf(member, "property")) : lineOf(call);
    const QString key = QStringLiteral("%1|%2|%3").arg(upper, path).arg(line);
    state.judgedRouteKeys.insert(key);
    if (requested || !(path.startsWith(QLatin1Char('/')) || path == QLatin1String("*"))
        || path.contains(QLatin1String("${")) || (!madeRouter && !isServerReceiver(receiver))
        || (pathless.first.isEmpty() && !mayRegisterRoute(state, call, receiver)))
        return;
    if (seenRouteKeys.contains(key))
        return;
    seenRouteKeys.insert(key);
    QVariantMap route =
        makeScriptRoute(state, call, line, nodeSnippet(call, state.utf8, 2), receiver, upper, path);
    if (!pathless.first.isEmpty())
        route.insert(pathless.first, pathless.second);
    state.routes.append(route);
}

// The name of a function's first parameter, without its type or default.
QString firstParameterName(TSNode function, const QByteArray& utf8)
{
    const TSNode single = fieldOf(function, "parameter");
    if (!ts_node_is_null(single))
        return trimmedTextOf(single, utf8);
    TSNode first = firstNamedChild(fieldOf(function, "parameters"));
    const QString type = typeOf(first);
    if (type == QLatin1String("required_parameter") || type == QLatin1String("optional_parameter"))
        first = fieldOf(first, "pattern");
    else if (type == QLatin1String("assignment_pattern"))
        first = fieldOf(first, "left");
    return isNodeType(first, "identifier") ? trimmedTextOf(first, utf8) : QString();
}

// Whether a function after the path takes a request first, as a server
// handler does: (req, res), (request, reply), (ctx, next). A client
// callback takes an error or the data.
bool hasRequestHandler(TSNode call, const QByteArray& utf8)
{
    static const QSet<QString> requestNames{QStringLiteral("req"),  QStringLiteral("request"),
                                            QStringLiteral("_req"), QStringLiteral("_request"),
                                            QStringLiteral("ctx"),  QStringLiteral("context")};
    bool first = true;
    for (const TSNode argument : namedChildrenOf(fieldOf(call, "arguments"))) {
        if (!first && isPlainFunctionValue(typeOf(argument))
            && requestNames.contains(firstParameterName(argument, utf8)))
            return true;
        first = false;
    }
    return false;
}

// Whether something after a path literal can handle the route: a function,
// a name, a member, a call (a middleware factory) or a list of them. A call
// that passes the path alone, or a body or options besides, sends a request:
// requests.get('/user'), requests.post('/users', { user }).
bool passesHandler(TSNode call)
{
    static const QSet<QString> notHandlers{
        QStringLiteral("object"), QStringLiteral("string"),    QStringLiteral("template_string"),
        QStringLiteral("number"), QStringLiteral("true"),      QStringLiteral("false"),
        QStringLiteral("null"),   QStringLiteral("undefined"), QStringLiteral("comment")};
    const std::vector<TSNode> arguments = namedChildrenOf(fieldOf(call, "arguments"));
    const QString firstType = arguments.empty() ? QString() : typeOf(arguments.front());
    // The verbs of a `.route(path)` chain take handlers alone.
    if (firstType != QLatin1String("string") && firstType != QLatin1String("template_string"))
        return true;
    for (size_t k = 1; k < arguments.size(); ++k) {
        if (!notHandlers.contains(typeOf(arguments[k])))
            return true;
    }
    return false;
}

// The callable a registration names as its handler: its last argument (after
// any middleware), a name or a member's name (users.list gives list), read
// through wrapper calls (asyncHandler(list), auth(list, 'admin')). Empty for
// a function written in place and anything else.
QString routeHandlerName(TSNode call, const QByteArray& utf8)
{
    const std::vector<TSNode> arguments = namedChildrenOf(fieldOf(call, "arguments"));
    if (arguments.empty())
        return QString();
    return handlerNameThroughWrappers(arguments.back(), utf8, "member_expression", "property",
                                      kMaxHandlerWrapping);
}

// Whether one of the nearest three folders of the path is where front-end
// code lives. Folders further up name where the project sits, not what it is.
bool inBrowserFolder(const QString& path)
{
    static const QSet<QString> folders{QStringLiteral("public"),   QStringLiteral("static"),
                                       QStringLiteral("client"),   QStringLiteral("assets"),
                                       QStringLiteral("frontend"), QStringLiteral("front-end"),
                                       QStringLiteral("browser"),  QStringLiteral("wwwroot"),
                                       QStringLiteral("www"),      QStringLiteral("webapp")};
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    for (int k = parts.size() - 2; k >= 0 && k >= parts.size() - 4; --k) {
        if (folders.contains(parts.at(k).toLower()))
            return true;
    }
    return false;
}

// Where the text holds anything a route's path could come from, in
// increasing order: each string whose first character is '/' or '*' (at its
// quote), each `route` word of a `.route(path)` call (whose path node may
// be of any kind), and each `.use` (a mount may have no path). Node texts are slices of this text, so a call gives a
// route only when one of these lies within it.
std::vector<uint32_t> routeHints(const QByteArray& utf8)
{
    std::vector<uint32_t> hints;
    const char* data = utf8.constData();
    const int size = utf8.size();
    for (int i = 0; i + 1 < size; ++i) {
        const char c = data[i];
        if ((c == '\'' || c == '"' || c == '`') && (data[i + 1] == '/' || data[i + 1] == '*'))
            hints.push_back(uint32_t(i));
        else if (c == 'r' && i + 5 <= size && std::memcmp(data + i, "route", 5) == 0)
            hints.push_back(uint32_t(i));
        else if (c == '.' && i + 4 <= size && std::memcmp(data + i + 1, "use", 3) == 0)
            hints.push_back(uint32_t(i));
    }
    return hints;
}

} // namespace

bool isScriptTestFile(const QString& path)
{
    static const QRegularExpression testName(
        QStringLiteral("[._-](test|spec|e2e-spec)\\.[^/]*$|(^|/)__tests__/"
                       "|(^|/)(tests?|specs?|e2e|integration-tests)/([^/]+/)?[^/]+$"));
    return testName.match(path).hasMatch();
}

void readScriptRouteEvidence(ScriptExtractionState& state)
{
    // `name = express()`, `name: Router = express.Router()`, `name = new
    // Koa()`: the binding of a server library's app or router.
    static const QRegularExpression serverBinding(QStringLiteral(
        "(?<![\\w$])([A-Za-z_$][\\w$]*+(?:\\.[A-Za-z_$][\\w$]*+)?)\\s*(?::\\s*[\\w$.]+\\s*)?=\\s*"
        "(?:await\\s+)?(?:new\\s+)?(?:express(?:\\s*\\.\\s*Router)?|Router|KoaRouter|Koa|"
        "[Ff]astify|polka|Hono|restify\\s*\\.\\s*createServer|"
        "require\\s*\\(\\s*['\"](?:express|koa|@koa/router|koa-router|fastify|polka)['\"]"
        "\\s*\\)(?:\\s*\\.\\s*Router)?)\\s*\\("));
    static const QRegularExpression browserUse(
        QStringLiteral("(?<![\\w$.])(?:(?:window|document)\\s*\\.|(?:\\$|jQuery)\\s*[.(])"));
    const QString& text = state.text;
    state.browserScript =
        inBrowserFolder(state.path)
        || ((text.contains(QLatin1String("window")) || text.contains(QLatin1String("document"))
             || text.contains(QLatin1Char('$')) || text.contains(QLatin1String("jQuery")))
            && browserUse.match(text).hasMatch());
    if (!text.contains(QLatin1String("express")) && !text.contains(QLatin1String("Router"))
        && !text.contains(QLatin1String("Koa")) && !text.contains(QLatin1String("astify"))
        && !text.contains(QLatin1String("polka")) && !text.contains(QLatin1String("Hono"))
        && !text.contains(QLatin1String("restify")) && !text.contains(QLatin1String("koa")))
        return;
    for (auto it = serverBinding.globalMatch(text); it.hasNext();)
        state.serverObjects.insert(it.next().captured(1));
}

bool mayRegisterRoute(const ScriptExtractionState& state, TSNode call, const QString& receiver)
{
    if (!passesHandler(call))
        return false;
    if (state.serverObjects.contains(receiver) || hasRequestHandler(call, state.utf8))
        return true;
    // Receivers named like the HTTP clients of front-end code send requests
    // unless something shows them to be a server.
    const QString last = receiver.section(QLatin1Char('.'), -1).toLower();
    if (state.browserScript || last == QLatin1String("api") || last == QLatin1String("client"))
        return false;
    if (!state.testFile)
        return true;
    // A handler named rather than written out counts on a receiver named like
    // a server: a test that builds an app registers on app or a router, while
    // api.post('/x', payload) sends a body.
    const bool serverName = last == QLatin1String("app") || last == QLatin1String("server")
                            || last.endsWith(QLatin1String("router"));
    bool first = true;
    for (const TSNode argument : namedChildrenOf(fieldOf(call, "arguments"))) {
        const QString type = typeOf(argument);
        if (!first
            && (isPlainFunctionValue(type)
                || (serverName
                    && (type == QLatin1String("identifier")
                        || type == QLatin1String("member_expression")))))
            return true;
        first = false;
    }
    return false;
}

QVariantMap makeScriptRoute(const ScriptExtractionState& state, TSNode call, int line,
                            const QString& snippet, const QString& owner, const QString& method,
                            const QString& path)
{
    const QVariantMap context =
        makeSourceContextItem(state.path, state.language, line, snippet, QStringLiteral("route"),
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    // A mount passes a router, not a handler.
    return makeRouteItem(context, owner, method, path,
                         method == QLatin1String("USE") ? QString()
                                                        : routeHandlerName(call, state.utf8));
}

void collectServerRoutes(ScriptExtractionState& state, TSNode root, QSet<QString>& seenRouteKeys)
{
    const std::vector<uint32_t> hints = routeHints(state.utf8);
    if (hints.empty())
        return;
    const auto holdsHint = [&hints](TSNode node) {
        const auto at = std::lower_bound(hints.begin(), hints.end(), ts_node_start_byte(node));
        return at != hints.end() && *at < ts_node_end_byte(node);
    };
    // Document order with one cursor: generated code can nest far deeper than
    // the call stack allows, and the walk allocates nothing per node. Named
    // nodes only, as a walk over named children goes; a node without a hint
    // within holds no route, and neither does anything below it.
    RouteChainRoots chainRoots(state.utf8);
    // Names bound by imports of relative modules that may hold a router: a
    // router mounted without a path must come from the project. A module's
    // whole export is one (routes files export their router); of its named
    // exports only a router by its name is, as middleware (notFound,
    // errorHandler) is exported by name too.
    static const QRegularExpression routerName(QStringLiteral("rout(?:er|es)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QSet<QString> projectNames;
    for (const QVariant& entry : qAsConst(state.dependencies)) {
        const QVariantMap dependency = entry.toMap();
        if (!dependency.value(QStringLiteral("target")).toString().startsWith(QLatin1Char('.')))
            continue;
        for (const QVariant& value : dependency.value(QStringLiteral("bindings")).toList()) {
            const QVariantMap binding = value.toMap();
            const QString imported = binding.value(QStringLiteral("imported")).toString();
            const QString local = binding.value(QStringLiteral("local")).toString().trimmed();
            if (imported == QLatin1String("default") || imported == QLatin1String("*")
                || routerName.match(local).hasMatch())
                projectNames.insert(local);
        }
    }
    // The innermost variable whose value the walk is in, by the value's bytes.
    QString heldBy;
    uint32_t heldFrom = 0;
    uint32_t heldTo = 0;
    // uses[d]: how the children of the node at depth d of the path are used.
    std::vector<ResultUse> uses;
    walkNamedTreePreorder(root, [&](TSNode node, int depth) {
        if (!holdsHint(node))
            return false;
        uses.resize(size_t(depth));
        const ResultUse use = depth == 0 ? ResultUse::Unknown : uses.back();
        const char* type = ts_node_type(node);
        if (qstrcmp(type, "variable_declarator") == 0) {
            const TSNode name = fieldOf(node, "name");
            const TSNode value = fieldOf(node, "value");
            if (isNodeType(name, "identifier") && !ts_node_is_null(value)) {
                heldBy = trimmedTextOf(name, state.utf8);
                heldFrom = ts_node_start_byte(value);
                heldTo = ts_node_end_byte(value);
            }
        }
        // An awaited call, or one whose result is chained on, sends a request.
        if (qstrcmp(type, "call_expression") == 0) {
            const bool held =
                ts_node_start_byte(node) >= heldFrom && ts_node_end_byte(node) <= heldTo;
            routeFromCall(state, node, use == ResultUse::Requested, seenRouteKeys, chainRoots,
                          RouteCallContext{held ? heldBy : QString(), projectNames});
        }
        uses.push_back(useForChildren(node, use, state.utf8));
        return true;
    });
}
