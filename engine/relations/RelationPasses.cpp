#include "relations/RelationPasses.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"

bool isRelationCallerKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("function"),      QStringLiteral("method"),
        QStringLiteral("constructor"),   QStringLiteral("initializer"),
        QStringLiteral("deinitializer"), QStringLiteral("hook"),
        QStringLiteral("component"),
    };
    return kinds.contains(kind);
}

QVariantList applyNamedCallPass(const QVariantList& symbols, const CalleeNamesOf& calleeNames)
{
    if (symbols.isEmpty())
        return symbols;
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);

    // Relations already on the tree stay, duplicates among them collapsed.
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString key = symbolKey(symbol);
        for (const QVariant& entry : symbol.value(QStringLiteral("calls")).toList()) {
            const QVariantMap relation = entry.toMap();
            appendUniqueRelation(pass.outgoing, key, relation,
                                 relation.value(QStringLiteral("detail")).toString());
        }
        for (const QVariant& entry : symbol.value(QStringLiteral("calledBy")).toList()) {
            const QVariantMap relation = entry.toMap();
            appendUniqueRelation(pass.incoming, key, relation,
                                 relation.value(QStringLiteral("detail")).toString());
        }
    });

    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        if (!isRelationCallerKind(symbol.value(QStringLiteral("kind")).toString()))
            return;
        const QString callerKey = symbolKey(symbol);
        linkCallsByNames(pass, callerKey, calleeNames(symbol, pass));
    });

    return applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
}

namespace {

// The innermost DeferredLinkScope on this thread.
thread_local bool t_deferLinkOpen = false;
thread_local SymbolTreeLink t_deferredLink;

} // namespace

DeferredLinkScope::DeferredLinkScope()
    : m_savedOpen(t_deferLinkOpen), m_savedLink(std::move(t_deferredLink))
{
    t_deferLinkOpen = true;
    t_deferredLink = SymbolTreeLink();
}

DeferredLinkScope::~DeferredLinkScope()
{
    t_deferLinkOpen = m_savedOpen;
    t_deferredLink = std::move(m_savedLink);
}

SymbolTreeLink DeferredLinkScope::takeLink()
{
    SymbolTreeLink link = std::move(t_deferredLink);
    t_deferredLink = SymbolTreeLink();
    return link;
}

bool deferLinking(const SymbolTreeLink& link)
{
    if (!t_deferLinkOpen)
        return false;
    t_deferredLink = link;
    return true;
}
