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
