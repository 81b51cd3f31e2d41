#include "relations/RelationPasses.h"

#include <algorithm>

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

namespace {

// Puts the relations already on the tree back into the pass, duplicates
// among them collapsed. Keys the pass had linked before are left out:
// writing the pass's links would have replaced their lists on the tree.
void keepTreeRelations(const QVariantList& symbols, RelationLinkPass& pass)
{
    static const QString calls = QStringLiteral("calls");
    static const QString calledBy = QStringLiteral("calledBy");
    static const QString detail = QStringLiteral("detail");
    // Keys this step gave the pass, told apart from the ones it had.
    QSet<QString> keptOut;
    QSet<QString> keptIn;
    const auto keep = [&](const QString& key, const QVariantList& list, RelationHash& hash,
                          QSet<QString>& kept) {
        if (list.isEmpty())
            return;
        if (hash.contains(key) && !kept.contains(key))
            return;
        kept.insert(key);
        for (const QVariant& entry : list) {
            const QVariantMap relation = entry.toMap();
            appendUniqueRelation(hash, key, relation, relation.value(detail).toString());
        }
    };
    SymbolOccurrenceKeys occurrences;
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString key = occurrences.next(symbolKey(symbol));
        keep(key, symbol.value(calls).toList(), pass.outgoing, keptOut);
        keep(key, symbol.value(calledBy).toList(), pass.incoming, keptIn);
    });
}

void linkCalleeNames(const QVariantList& symbols, RelationLinkPass& pass,
                     const CalleeNamesOf& calleeNames)
{
    SymbolOccurrenceKeys occurrences;
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString callerKey = occurrences.next(symbolKey(symbol));
        if (!isRelationCallerKind(symbol.value(QStringLiteral("kind")).toString()))
            return;
        // In name order, as a set's own order changes from run to run.
        QVector<CallName> calls = calleeNames(symbol, callerKey, pass);
        std::sort(calls.begin(), calls.end());
        for (const CallName& call : qAsConst(calls))
            linkCall(pass, callerKey, call);
    });
}

} // namespace

QVariantList applyNamedCallPass(QVariantList symbols, const CalleeNamesOf& calleeNames)
{
    return applyNamedCallPasses(std::move(symbols), {calleeNames});
}

QVariantList applyNamedCallPasses(QVariantList symbols,
                                  std::initializer_list<CalleeNamesOf> calleeNames)
{
    if (symbols.isEmpty())
        return symbols;
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    collectSymbolScopes(symbols, pass);
    return finishNamedCallPasses(std::move(symbols), pass, calleeNames);
}

QVariantList finishNamedCallPasses(QVariantList symbols, RelationLinkPass& pass,
                                   std::initializer_list<CalleeNamesOf> calleeNames)
{
    if (symbols.isEmpty())
        return symbols;
    keepTreeRelations(symbols, pass);
    // A pass after another keeps what the other linked: the lists it would
    // put back are the ones it finds in this pass.
    for (const CalleeNamesOf& names : calleeNames)
        linkCalleeNames(symbols, pass, names);
    pass.releaseSymbols();
    return applyRelationsToSymbols(std::move(symbols), pass.outgoing, pass.incoming);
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

bool isLinkingDeferred()
{
    return t_deferLinkOpen;
}
