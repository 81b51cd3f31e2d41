#include "parsers/CallSiteAttachment.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"

QVariantList attachCallSites(const QVariantList& symbols, const CallSiteTable& sites)
{
    return rebuildSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        const QVariantList list = sites.value(symbolKey(symbol));
        if (!list.isEmpty())
            symbol.insert(QStringLiteral("callSites"), list);
    });
}
