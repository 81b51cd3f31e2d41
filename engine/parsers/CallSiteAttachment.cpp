#include "parsers/CallSiteAttachment.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "relations/Relations.h"

QVariantList attachCallSites(QVariantList symbols, const CallSiteTable& sites)
{
    // Written where the symbols are. Namesakes that share a key are told
    // apart as the linking pass tells them apart, by their order in the tree.
    SymbolOccurrenceKeys occurrences;
    for (QVariantMap* symbol : symbolsInPlace(symbols)) {
        const auto list = sites.constFind(occurrences.next(symbolKey(*symbol)));
        if (list != sites.constEnd() && !list->isEmpty())
            symbol->insert(QStringLiteral("callSites"), *list);
    }
    return symbols;
}
