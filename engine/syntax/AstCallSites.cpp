#include "syntax/AstCallSites.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"

#include <QRegularExpression>
#include <QVector>

#include <utility>

namespace {

constexpr int kMaxSitesPerOwner = 200;
constexpr int kMaxModuleSites = 300;
constexpr int kMaxQualifierLength = 60;

struct CallSiteInfo {
    QString name;
    QString qualifier;
};

bool isCallSiteNode(const char* type)
{
    static const QSet<QByteArray> types = {"call_expression",
                                           "call",
                                           "invocation_expression",
                                           "new_expression",
                                           "method_invocation",
                                           "object_creation_expression",
                                           "function_call_expression",
                                           "member_call_expression",
                                           "nullsafe_member_call_expression",
                                           "scoped_call_expression"};
    return types.contains(QByteArray::fromRawData(type, int(qstrlen(type))));
}

bool isOwnerKind(const QString& kind)
{
    return isCallableSymbolKind(kind) || kind == QLatin1String("component")
           || kind == QLatin1String("handler") || kind == QLatin1String("test")
           || kind == QLatin1String("test hook");
}

QString qualifierText(TSNode node, const QByteArray& bytes)
{
    const QString text = textOf(node, bytes).simplified();
    return text.size() > kMaxQualifierLength ? QString() : text;
}

QString lastSegment(const QString& text)
{
    static const QRegularExpression generics(QStringLiteral("<.*$"));
    QString out = text.simplified();
    // A backslash separates PHP namespaces: \App\boot() calls boot.
    for (const QString& separator :
         {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral("?."), QStringLiteral("."),
          QStringLiteral("\\")}) {
        const int at = out.lastIndexOf(separator);
        if (at >= 0)
            out = out.mid(at + separator.size());
    }
    out.remove(generics);
    return out.trimmed();
}

CallSiteInfo calleeSite(TSNode call, const QByteArray& bytes)
{
    TSNode callee = astField(call, "function");
    if (ts_node_is_null(callee) && ts_node_named_child_count(call) > 0)
        callee = ts_node_named_child(call, 0);
    const QString type = typeOf(callee);
    CallSiteInfo info;
    if (type == QLatin1String("member_expression")) {
        info.name = astFieldText(callee, "property", bytes);
        info.qualifier = qualifierText(astField(callee, "object"), bytes);
    } else if (type == QLatin1String("attribute")) {
        info.name = astFieldText(callee, "attribute", bytes);
        info.qualifier = qualifierText(astField(callee, "object"), bytes);
    } else if (type == QLatin1String("selector_expression")) {
        info.name = astFieldText(callee, "field", bytes);
        info.qualifier = qualifierText(astField(callee, "operand"), bytes);
    } else if (type == QLatin1String("field_expression")) {
        info.name = astFieldText(callee, "field", bytes);
        TSNode receiver = astField(callee, "value");
        if (ts_node_is_null(receiver))
            receiver = astField(callee, "argument");
        info.qualifier = qualifierText(receiver, bytes);
    } else if (type == QLatin1String("member_access_expression")) {
        info.name = lastSegment(astFieldText(callee, "name", bytes));
        info.qualifier = qualifierText(astField(callee, "expression"), bytes);
    } else if (type == QLatin1String("scoped_identifier")
               || type == QLatin1String("qualified_identifier")) {
        const QString name = astFieldText(callee, "name", bytes);
        const int separator = name.lastIndexOf(QStringLiteral("::"));
        info.name = separator < 0 ? name : name.mid(separator + 2);
        TSNode scope = astField(callee, "path");
        if (ts_node_is_null(scope))
            scope = astField(callee, "scope");
        info.qualifier = qualifierText(scope, bytes);
        if (!info.qualifier.isEmpty())
            info.qualifier += QStringLiteral("::");
    } else if (type == QLatin1String("navigation_expression")) {
        info.name = lastSegment(astFieldText(callee, "suffix", bytes));
        info.qualifier = qualifierText(astField(callee, "target"), bytes);
    } else {
        info.name = lastSegment(textOf(callee, bytes));
    }
    return info;
}

CallSiteInfo callSiteFor(TSNode node, const QByteArray& bytes, const QString& type)
{
    CallSiteInfo info;
    if (type == QLatin1String("call_expression") || type == QLatin1String("call")
        || type == QLatin1String("invocation_expression")) {
        info = calleeSite(node, bytes);
    } else if (type == QLatin1String("new_expression")) {
        info.name = lastSegment(astFieldText(node, "constructor", bytes));
        info.qualifier = QStringLiteral("new");
    } else if (type == QLatin1String("method_invocation")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = qualifierText(astField(node, "object"), bytes);
    } else if (type == QLatin1String("object_creation_expression")) {
        TSNode created = astField(node, "type");
        if (ts_node_is_null(created)) {
            for (const TSNode& child : astChildren(node, true)) {
                const QString childType = typeOf(child);
                if (childType == QLatin1String("name")
                    || childType == QLatin1String("qualified_name")) {
                    created = child;
                    break;
                }
            }
        }
        info.name = lastSegment(textOf(created, bytes));
        info.qualifier = QStringLiteral("new");
    } else if (type == QLatin1String("function_call_expression")) {
        info.name = lastSegment(astFieldText(node, "function", bytes));
    } else if (type == QLatin1String("member_call_expression")
               || type == QLatin1String("nullsafe_member_call_expression")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = qualifierText(astField(node, "object"), bytes);
    } else if (type == QLatin1String("scoped_call_expression")) {
        info.name = astFieldText(node, "name", bytes);
        info.qualifier = qualifierText(astField(node, "scope"), bytes);
    }
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    if (!plainName.match(info.name).hasMatch())
        info.name.clear();
    return info;
}

// The owner that a callable node starts: the only owner of its line, or the
// one (indexed last first) whose name, or last dotted part, is the node's.
QString ownerForCallable(TSNode node, const QByteArray& bytes, const AstCallSiteTables& tables)
{
    const QList<QPair<QString, QString>> candidates = tables.ownersByLine.values(lineOf(node));
    if (candidates.isEmpty())
        return QString();
    const QString callable = astCallableName(node, bytes);
    for (const auto& candidate : candidates) {
        const QString& name = candidate.first;
        if (candidates.size() == 1 || name == callable
            || name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) == callable)
            return candidate.second;
    }
    return QString();
}

void recordSite(const QString& ownerKey, const CallSiteInfo& info, int line,
                AstCallSiteTables& tables)
{
    const QString key = info.qualifier + QLatin1Char('|') + info.name;
    QSet<QString>& seen = ownerKey.isEmpty() ? tables.moduleSeen : tables.seenByOwner[ownerKey];
    QVariantList& sites = ownerKey.isEmpty() ? tables.moduleSites : tables.sitesByOwner[ownerKey];
    const int limit = ownerKey.isEmpty() ? kMaxModuleSites : kMaxSitesPerOwner;
    if (seen.contains(key) || sites.size() >= limit)
        return;
    seen.insert(key);
    sites.append(makeCallSiteItem(info.name, line, info.qualifier));
}

} // namespace

void indexCallSiteOwners(const QVariantList& symbols, AstCallSiteTables& tables)
{
    forEachSymbolPreOrder(symbols, [&tables](const QVariantMap& symbol) {
        if (isOwnerKind(symbol.value(QStringLiteral("kind")).toString())) {
            tables.ownersByLine.insert(
                symbol.value(QStringLiteral("line")).toInt(),
                qMakePair(symbol.value(QStringLiteral("name")).toString(), symbolKey(symbol)));
        }
    });
}

void collectAstCallSites(TSNode node, const QString& ownerKey, const QByteArray& source,
                         AstCallSiteTables& tables)
{
    if (ts_node_is_null(node))
        return;
    // Pre-order over named children with the owner each subtree inherits;
    // iterative so that deep trees cannot exhaust the stack.
    QVector<std::pair<TSNode, QString>> stack{{node, ownerKey}};
    while (!stack.isEmpty()) {
        auto [current, owner] = stack.takeLast();
        const char* type = ts_node_type(current);
        if (isAstCallableNode(type)) {
            const QString found = ownerForCallable(current, source, tables);
            if (!found.isEmpty())
                owner = found;
        }
        if (isCallSiteNode(type)) {
            const CallSiteInfo info = callSiteFor(current, source, QString::fromUtf8(type));
            if (!info.name.isEmpty())
                recordSite(owner, info, lineOf(current), tables);
        }
        const QVector<TSNode> children = astChildren(current, true);
        for (int i = children.size() - 1; i >= 0; --i)
            stack.append({children.at(i), owner});
    }
}

QVariantList writeSymbolCallSites(const QVariantList& symbols, const AstCallSiteTables& tables)
{
    return rebuildSymbolTree(symbols, [&tables](QVariantMap& symbol, int) {
        const auto sites = tables.sitesByOwner.constFind(symbolKey(symbol));
        if (sites != tables.sitesByOwner.constEnd())
            symbol.insert(QStringLiteral("callSites"), *sites);
    });
}

QVariantMap applyAstCallSites(QVariantMap result, const QByteArray& source, const QString& language)
{
    const QVariantList symbols = result.value(QStringLiteral("symbols")).toList();
    const TSLanguage* grammar = languageForName(language);
    if (!grammar)
        return result;
    AstCallSiteTables tables;
    {
        AstDocument document(grammar, source);
        if (!document.ok())
            return result;
        indexCallSiteOwners(symbols, tables);
        collectAstCallSites(document.root(), QString(), source, tables);
    }
    result.insert(QStringLiteral("symbols"), writeSymbolCallSites(symbols, tables));
    if (!tables.moduleSites.isEmpty())
        result.insert(QStringLiteral("moduleCallSites"), tables.moduleSites);
    return result;
}
