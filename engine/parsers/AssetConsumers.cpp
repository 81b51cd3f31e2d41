#include "analysis/SymbolParser.h"

// Least form: pages that load an asset are found once the HTML page model is
// in place; until then no page is reported.
QVariantList SymbolParser::findHtmlConsumersForAsset(const QString& assetPath,
                                                     const QString& assetKind) const
{
    Q_UNUSED(assetPath);
    Q_UNUSED(assetKind);
    return QVariantList();
}
