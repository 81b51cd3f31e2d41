#include "parsers/CallSiteAttachment.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"

QVariantList attachCallSites(QVariantList symbols, const CallSiteTable& sites)
{
    // Written where the symbols are: a tree its caller hands over is changed
    // without a second copy of it.
    updateSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        const auto list = sites.constFind(symbolKey(symbol));
        if (list != sites.constEnd() && !list->isEmpty())
            symbol.insert(QStringLiteral("callSites"), *list);
    });
    return symbols;
}
