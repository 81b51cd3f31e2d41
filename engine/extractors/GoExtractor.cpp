// Go: functions, methods filed under their receiver types, struct, interface
// and other type declarations, package-level constants and variables, imports,
// HTTP routes registered with string literals, and calls linked by position.

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "links/LinkRecords.h"
#include "relations/PositionalCallRelations.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/SignatureParts.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kMaxRouteOwnerLength = 40;
// How many wrapper calls deep a route's handler name is looked for.
constexpr int kMaxHandlerWrapping = 4;
constexpr int kMaxTypeDetailLength = 60;
const QString kPlaceholderDetail = QStringLiteral("methods; type declared in another file");

// Visits `start` and its named descendants in pre-order, without recursion;
// `visit` returns false to keep out of a node's children.
template <typename Visit>
void walkNamedPreOrder(TSNode start, Visit visit)
{
    walkTreePreorder(start, [&](TSNode node, int depth) {
        return (depth == 0 || ts_node_is_named(node)) && visit(node);
    });
}

// The top-level symbols of one file. Members are kept beside their symbol
// until the end, so that filing thousands of methods under one type, and
// finding a type's owner or placeholder by name, stay linear.
class GoSymbolList {
public:
    void append(const QVariantMap& symbol, const QVariantList& members)
    {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        if (symbol.value(QStringLiteral("kind")).toString() != QLatin1String("function")
            && !m_owners.contains(name))
            m_owners.insert(name, m_symbols.size());
        m_symbols.append(symbol);
        m_members.append(members);
    }

    // Files a method under the first listed non-function symbol of its
    // receiver's name, or under a placeholder type made for it.
    void attachMethod(const QString& owner, const QVariantMap& method)
    {
        const auto found = m_owners.constFind(owner);
        if (found != m_owners.constEnd()) {
            m_members[found.value()].append(method);
            return;
        }
        m_placeholders.insert(owner, m_symbols.size());
        append(SymbolParser::makeSymbol(QStringLiteral("type"), owner,
                                        method.value(QStringLiteral("line")).toInt(),
                                        kPlaceholderDetail, QVariantList(),
                                        method.value(QStringLiteral("snippet")).toString()),
               QVariantList{method});
    }

    // A type declaration takes the place of the placeholder its methods made
    // when they came first; its own members go before theirs.
    void addType(const QVariantMap& symbol, const QVariantList& members)
    {
        const QString name = symbol.value(QStringLiteral("name")).toString();
        const auto placeholder = m_placeholders.constFind(name);
        if (placeholder == m_placeholders.constEnd()) {
            append(symbol, members);
            return;
        }
        const int at = placeholder.value();
        m_placeholders.erase(placeholder);
        m_symbols[at] = symbol;
        m_members[at] = members + m_members.at(at);
    }

    QVariantList symbols() const
    {
        QVariantList list;
        list.reserve(m_symbols.size());
        for (int i = 0; i < m_symbols.size(); ++i) {
            QVariantMap symbol = m_symbols.at(i);
            symbol.insert(QStringLiteral("members"), m_members.at(i));
            list.append(symbol);
        }
        return list;
    }

private:
    QVector<QVariantMap> m_symbols;
    QVector<QVariantList> m_members;
    QHash<QString, int> m_owners;       // name -> first non-function symbol
    QHash<QString, int> m_placeholders; // name -> placeholder not yet taken over
};

class GoExtraction {
public:
    GoExtraction(const QString& path, const QByteArray& utf8) : m_path(path), m_utf8(utf8) {}

    void walkRoot(TSNode root)
    {
        for (const TSNode child : astChildren(root, true)) {
            const char* type = ts_node_type(child);
            if (qstrcmp(type, "package_clause") == 0) {
                m_packageName = textOf(firstNamedChild(child), m_utf8);
            } else if (qstrcmp(type, "import_declaration") == 0) {
                collectImports(child);
            } else if (qstrcmp(type, "function_declaration") == 0) {
                const QVariantMap symbol =
                    callableSymbol(QStringLiteral("function"),
                                   textOf(fieldOf(child, "name"), m_utf8), child, QString());
                m_startKeys.insert(ts_node_start_byte(child), symbolKey(symbol));
                m_symbols.append(symbol, QVariantList());
            } else if (qstrcmp(type, "method_declaration") == 0) {
                addMethod(child);
            } else if (qstrcmp(type, "type_declaration") == 0) {
                addTypeDeclaration(child);
            } else if (qstrcmp(type, "const_declaration") == 0
                       || qstrcmp(type, "var_declaration") == 0) {
                collectValueSpecs(child);
            }
        }
    }

    // Every call of the file, in pre-order: each route is one call, so the
    // list grows with the file and needs no cap.
    // A call chained on a route (r.HandleFunc(...).Methods("GET")) comes
    // before it, so the methods it names are noted for the call it is made on
    // and passed down the chain to the registration.
    void visitCall(TSNode call)
    {
        QString methods = m_chainMethods.take(call.id);
        const TSNode function = fieldOf(call, "function");
        if (isNodeType(function, "selector_expression")) {
            const TSNode operand = fieldOf(function, "operand");
            if (isNodeType(operand, "call_expression")) {
                if (textOf(fieldOf(function, "field"), m_utf8) == QLatin1String("Methods"))
                    methods = chainedMethods(fieldOf(call, "arguments"));
                if (!methods.isEmpty())
                    m_chainMethods.insert(operand.id, methods);
            }
        }
        addRoute(call, methods);
    }

    // The callee of a call: a method's own receiver (s in func (s *Server))
    // is its self, any other operand of a selector a receiver of unknown type.
    CallName callee(TSNode call) const
    {
        const TSNode function = fieldOf(call, "function");
        if (isNodeType(function, "identifier"))
            return bareCallName(textOf(function, m_utf8));
        if (!isNodeType(function, "selector_expression"))
            return CallName();
        const QString name = textOf(fieldOf(function, "field"), m_utf8);
        const TSNode operand = fieldOf(function, "operand");
        const QString receiver = trimmedTextOf(operand, m_utf8);
        // The method's own receiver is its self.
        if (isNodeType(operand, "identifier")
            && receiver == receiverNameAt(ts_node_start_byte(call)))
            return callNameThrough(name, QStringLiteral("self"));
        return callNameThrough(name, receiver);
    }

    const QHash<quint32, QString>& startKeys() const { return m_startKeys; }
    QVariantList symbols() const { return m_symbols.symbols(); }
    const QVariantList& dependencies() const { return m_dependencies; }
    const QVariantList& routes() const { return m_routes; }
    const QString& packageName() const { return m_packageName; }

private:
    // The children the grammar labels with `field`; only named ones, since
    // the commas between a constant spec's names carry the field too.
    QVector<TSNode> fieldChildren(TSNode node, const char* field) const
    {
        QVector<TSNode> children;
        TSTreeCursor cursor = ts_tree_cursor_new(node);
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            do {
                const char* name = ts_tree_cursor_current_field_name(&cursor);
                const TSNode child = ts_tree_cursor_current_node(&cursor);
                if (name && qstrcmp(name, field) == 0 && ts_node_is_named(child))
                    children.append(child);
            } while (ts_tree_cursor_goto_next_sibling(&cursor));
        }
        ts_tree_cursor_delete(&cursor);
        return children;
    }

    QVariantMap callableSymbol(const QString& kind, const QString& name, TSNode node,
                               const QString& detail) const
    {
        QVariantMap symbol = SymbolParser::makeSymbol(
            kind, name, lineOf(node), detail, QVariantList(), nodeSnippet(node, m_utf8, 10));
        symbol.insert(QStringLiteral("endLine"), int(ts_node_end_point(node).row) + 1);
        QVariantList parameters;
        for (const TSNode parameter : astChildren(fieldOf(node, "parameters"), true)) {
            const bool variadic = isNodeType(parameter, "variadic_parameter_declaration");
            if (!variadic && !isNodeType(parameter, "parameter_declaration"))
                continue;
            QString type = simplifiedTextOf(fieldOf(parameter, "type"), m_utf8);
            if (variadic)
                type.prepend(QStringLiteral("..."));
            const QVector<TSNode> names = fieldChildren(parameter, "name");
            if (names.isEmpty())
                parameters.append(makeSignatureParameter(QStringLiteral("_"), type));
            for (const TSNode name : names)
                parameters.append(makeSignatureParameter(textOf(name, m_utf8), type));
        }
        QString result = simplifiedTextOf(fieldOf(node, "result"), m_utf8);
        if (result.isEmpty())
            result = QStringLiteral("none");
        symbol.insert(QStringLiteral("parameters"), parameters);
        symbol.insert(QStringLiteral("returns"),
                      QVariantList{QVariantMap{{QStringLiteral("text"), result}}});
        symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("ast"));
        return symbol;
    }

    void addMethod(TSNode node)
    {
        const TSNode receiver = firstNamedChild(fieldOf(node, "receiver"));
        QString owner = trimmedTextOf(fieldOf(receiver, "type"), m_utf8);
        owner.remove(QLatin1Char('*'));
        const int typeArguments = owner.indexOf(QLatin1Char('['));
        if (typeArguments >= 0)
            owner.truncate(typeArguments);
        owner = owner.trimmed();
        const QString detail = QStringLiteral("(%1)").arg(simplifiedTextOf(receiver, m_utf8));
        const QVariantMap symbol = callableSymbol(
            QStringLiteral("method"), textOf(fieldOf(node, "name"), m_utf8), node, detail);
        m_startKeys.insert(ts_node_start_byte(node), symbolKey(symbol));
        m_symbols.attachMethod(owner, symbol);
        const QString receiverName = textOf(fieldOf(receiver, "name"), m_utf8);
        if (!receiverName.isEmpty() && receiverName != QLatin1String("_"))
            m_receivers.append({ts_node_start_byte(node), ts_node_end_byte(node), receiverName});
    }

    // The receiver name of the method whose declaration holds `byte`; empty
    // outside methods. Methods are declared at the top level only, so their
    // spans follow each other in file order without overlapping.
    QString receiverNameAt(quint32 byte) const
    {
        auto after =
            std::upper_bound(m_receivers.cbegin(), m_receivers.cend(), byte,
                             [](quint32 at, const ReceiverSpan& span) { return at < span.start; });
        if (after == m_receivers.cbegin())
            return QString();
        --after;
        return byte < after->end ? after->name : QString();
    }

    void addTypeDeclaration(TSNode declaration)
    {
        for (const TSNode spec : astChildren(declaration, true)) {
            const bool alias = isNodeType(spec, "type_alias");
            if (!alias && !isNodeType(spec, "type_spec"))
                continue;
            const TSNode typeNode = fieldOf(spec, "type");
            QString kind = QStringLiteral("type");
            QVariantList members;
            if (isNodeType(typeNode, "struct_type")) {
                kind = QStringLiteral("struct");
                members = structFields(typeNode);
            } else if (isNodeType(typeNode, "interface_type")) {
                kind = QStringLiteral("interface");
                members = interfaceMembers(typeNode);
            }
            QString detail;
            if (alias)
                detail = QStringLiteral("alias of %1").arg(simplifiedTextOf(typeNode, m_utf8));
            else if (kind == QLatin1String("type"))
                detail = simplifiedTextOf(typeNode, m_utf8).left(kMaxTypeDetailLength);
            QVariantMap symbol =
                SymbolParser::makeSymbol(kind, textOf(fieldOf(spec, "name"), m_utf8), lineOf(spec),
                                         detail, QVariantList(), nodeSnippet(spec, m_utf8, 10));
            symbol.insert(QStringLiteral("endLine"), int(ts_node_end_point(spec).row) + 1);
            m_symbols.addType(symbol, members);
        }
    }

    QVariantList structFields(TSNode structType) const
    {
        QVariantList members;
        walkNamedPreOrder(structType, [&](TSNode node) {
            if (!isNodeType(node, "field_declaration"))
                return true;
            const QString type = simplifiedTextOf(fieldOf(node, "type"), m_utf8);
            const QString snippet = nodeSnippet(node, m_utf8, 1);
            const QVector<TSNode> names = fieldChildren(node, "name");
            if (names.isEmpty())
                members.append(SymbolParser::makeSymbol(QStringLiteral("field"), type, lineOf(node),
                                                        QStringLiteral("embedded"), QVariantList(),
                                                        snippet));
            for (const TSNode name : names)
                members.append(SymbolParser::makeSymbol(QStringLiteral("field"),
                                                        textOf(name, m_utf8), lineOf(node), type,
                                                        QVariantList(), snippet));
            return false;
        });
        return members;
    }

    QVariantList interfaceMembers(TSNode interfaceType) const
    {
        QVariantList members;
        for (const TSNode element : astChildren(interfaceType, true)) {
            if (isNodeType(element, "method_elem")) {
                members.append(callableSymbol(QStringLiteral("method"),
                                              textOf(fieldOf(element, "name"), m_utf8), element,
                                              QStringLiteral("interface method")));
            } else if (!isNodeType(element, "comment")) {
                members.append(SymbolParser::makeSymbol(
                    QStringLiteral("embedded"), simplifiedTextOf(element, m_utf8), lineOf(element),
                    QString(), QVariantList(), nodeSnippet(element, m_utf8, 1)));
            }
        }
        return members;
    }

    void collectValueSpecs(TSNode declaration)
    {
        walkNamedPreOrder(declaration, [&](TSNode node) {
            const bool constant = isNodeType(node, "const_spec");
            if (!constant && !isNodeType(node, "var_spec"))
                return true;
            const QString kind = constant ? QStringLiteral("constant") : QStringLiteral("variable");
            const QString detail = simplifiedTextOf(fieldOf(node, "type"), m_utf8);
            const QString snippet = nodeSnippet(node, m_utf8, 2);
            for (const TSNode name : fieldChildren(node, "name"))
                m_symbols.append(SymbolParser::makeSymbol(kind, textOf(name, m_utf8), lineOf(node),
                                                          detail, QVariantList(), snippet),
                                 QVariantList());
            return false;
        });
    }

    void collectImports(TSNode declaration)
    {
        walkNamedPreOrder(declaration, [&](TSNode node) {
            if (!isNodeType(node, "import_spec"))
                return true;
            const QString quoted = textOf(fieldOf(node, "path"), m_utf8);
            const QString target =
                quoted.size() >= 2 ? quoted.mid(1, quoted.size() - 2) : QString();
            const QString name = textOf(fieldOf(node, "name"), m_utf8);
            const QString label =
                name.isEmpty() ? target : QStringLiteral("%1 %2").arg(name, target);
            const QVariantMap context = makeSourceContextItem(
                m_path, QStringLiteral("go"), lineOf(node), nodeSnippet(node, m_utf8, 1),
                QStringLiteral("import dependency"), QStringLiteral("line_excerpt"),
                QStringLiteral("none"));
            m_dependencies.append(makeDependencyItem(context, target, QStringLiteral("import"),
                                                     label, QString(), true));
            return false;
        });
    }

    // The methods of a .Methods("GET", http.MethodPost) call, joined by ", ";
    // empty when one of them is not written out.
    QString chainedMethods(TSNode arguments) const
    {
        QStringList methods;
        for (const TSNode argument : astChildren(arguments, true)) {
            QString method;
            if (isNodeType(argument, "interpreted_string_literal")
                || isNodeType(argument, "raw_string_literal")) {
                const QString literal = textOf(argument, m_utf8);
                method = literal.mid(1, literal.size() - 2).trimmed().toUpper();
            } else if (isNodeType(argument, "selector_expression")) {
                const QString field = textOf(fieldOf(argument, "field"), m_utf8);
                if (field.startsWith(QLatin1String("Method")))
                    method = field.mid(6).toUpper();
            }
            if (!httpMethodWords().contains(method))
                return QString();
            methods << method;
        }
        return methods.join(QStringLiteral(", "));
    }

    // The callable a handler argument names: handle for handle and for
    // a.handle, and the first name passed to a wrapper that is called in its
    // place (a.sessionRequired(a.handle), auth(handle, false)). Empty for a
    // function literal and anything else.
    QString handlerName(TSNode argument) const
    {
        return handlerNameThroughWrappers(argument, m_utf8, "selector_expression", "field",
                                          kMaxHandlerWrapping);
    }

    static bool isStringLiteral(TSNode node)
    {
        return isNodeType(node, "interpreted_string_literal")
               || isNodeType(node, "raw_string_literal");
    }

    static const QSet<QString>& httpMethodWords()
    {
        static const QSet<QString> words{
            QStringLiteral("GET"),     QStringLiteral("POST"),    QStringLiteral("PUT"),
            QStringLiteral("DELETE"),  QStringLiteral("PATCH"),   QStringLiteral("HEAD"),
            QStringLiteral("OPTIONS"), QStringLiteral("CONNECT"), QStringLiteral("TRACE")};
        return words;
    }

    // A selector call of a routing method whose first argument is a string
    // literal path followed by a handler; whatever object it is made on.
    // `chained` holds the methods a .Methods(...) call on it restricts it to.
    void addRoute(TSNode call, const QString& chained)
    {
        static const QSet<QString> routeMethods{
            QStringLiteral("GET"),     QStringLiteral("POST"),   QStringLiteral("PUT"),
            QStringLiteral("DELETE"),  QStringLiteral("PATCH"),  QStringLiteral("HEAD"),
            QStringLiteral("OPTIONS"), QStringLiteral("Any"),    QStringLiteral("Get"),
            QStringLiteral("Post"),    QStringLiteral("Put"),    QStringLiteral("Delete"),
            QStringLiteral("Patch"),   QStringLiteral("Handle"), QStringLiteral("HandleFunc")};
        static const QRegularExpression verbPrefix(QStringLiteral("^([A-Z]+)\\s+(/.*)$"));
        static const QRegularExpression relativePath(
            QStringLiteral("^[A-Za-z0-9_:*.~-][A-Za-z0-9_:*.~/{}-]*$"));
        const TSNode function = fieldOf(call, "function");
        if (!isNodeType(function, "selector_expression"))
            return;
        const QString selector = textOf(fieldOf(function, "field"), m_utf8);
        if (!routeMethods.contains(selector))
            return;
        QVector<TSNode> arguments = astChildren(fieldOf(call, "arguments"), true);
        // A registration passes a handler after the path; a read with the
        // path alone, such as fs.Get("/static/x.tpl"), registers nothing.
        if (arguments.size() < 2 || !isStringLiteral(arguments.front()))
            return;
        const auto literalText = [this](TSNode literal) {
            const QString text = textOf(literal, m_utf8);
            return text.mid(1, text.size() - 2);
        };
        QString path = literalText(arguments.front());
        QString method = selector.startsWith(QLatin1String("Handle"))
                             ? (chained.isEmpty() ? QStringLiteral("ANY") : chained)
                             : selector.toUpper();
        // Gin's Handle("PUT", "items", h) names the method before the path.
        bool methodFirst = false;
        if (selector == QLatin1String("Handle") && arguments.size() >= 3
            && httpMethodWords().contains(path) && isStringLiteral(arguments.at(1))) {
            methodFirst = true;
            method = path;
            arguments.erase(arguments.begin());
            path = literalText(arguments.front());
        }
        const QRegularExpressionMatch prefixed = verbPrefix.match(path);
        if (prefixed.hasMatch()) {
            method = prefixed.captured(1);
            path = prefixed.captured(2);
        }
        // Gin and Echo write their verbs in capitals, and there the path is
        // relative to the group the call is made on: an empty one is the
        // group's own route, "version" a route as written. Their Any takes
        // the group's own path too, while a logger's Any("err", err) names a
        // field. Elsewhere (cache.Get("key", &v)) a path names a URL only
        // with its slash.
        const bool routerVerb =
            !prefixed.hasMatch() && (methodFirst || selector == selector.toUpper());
        if (path.isEmpty() && (routerVerb || selector == QLatin1String("Any")))
            path = QStringLiteral("/");
        if (!path.startsWith(QLatin1Char('/'))
            && !(routerVerb && !path.contains(QLatin1String("//"))
                 && relativePath.match(path).hasMatch()))
            return;
        const QVariantMap context = makeSourceContextItem(
            m_path, QStringLiteral("go"), lineOf(call), nodeSnippet(call, m_utf8, 2),
            QStringLiteral("route"), QStringLiteral("line_excerpt"), QStringLiteral("none"));
        // Middleware may come before the handler; the handler comes last.
        m_routes.append(makeRouteItem(
            context, textOf(fieldOf(function, "operand"), m_utf8).left(kMaxRouteOwnerLength),
            method, path, handlerName(arguments.back())));
    }

    QString m_path;
    const QByteArray& m_utf8;
    QString m_packageName;
    GoSymbolList m_symbols;
    QHash<quint32, QString> m_startKeys;
    struct ReceiverSpan {
        quint32 start = 0;
        quint32 end = 0;
        QString name;
    };
    QVector<ReceiverSpan> m_receivers;
    QVariantList m_dependencies;
    QVariantList m_routes;
    // Methods a chained .Methods(...) call names, by the call it is made on.
    QHash<const void*, QString> m_chainMethods;
};

} // namespace

QVariantMap SymbolParser::parseGoTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("go");
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    AstDocument document(languageForName(language), astParseBytes(utf8));
    if (!document.ok())
        return result;

    GoExtraction extraction(path, utf8);
    const TSNode root = document.root();
    extraction.walkRoot(root);
    if (countOnlyExtraction(document))
        return countedSymbolsResult(result, extraction.symbols());
    // Only functions and methods are callers; a call names its callee by the
    // identifier or the selector's field, through the selector's operand. The
    // same walk reads the routes off the calls. A call of a name a local
    // scope binds (a closure, a parameter) reaches no namesake.
    const QVariantList symbols = applyPositionalCallRelations(
        extraction.symbols(), root, extraction.startKeys(), {QStringLiteral("call_expression")},
        [&extraction](TSNode call) { return extraction.callee(call); }, false, false,
        [&extraction](TSNode call) { extraction.visitCall(call); }, BlockScopeLanguage::Go, &utf8);

    result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), extraction.dependencies());
    result.insert(QStringLiteral("routes"), extraction.routes());
    result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));
    result.insert(QStringLiteral("summary"), QStringLiteral("package %1: %2 top-level symbols")
                                                 .arg(extraction.packageName())
                                                 .arg(symbols.size()));
    return result;
}
