#include "analysis/Provenance.h"

#include "analysis/SymbolTreeWalk.h"
#include "syntax/TextSignatures.h"

#include <algorithm>

namespace {

const QString kSourceMode = QStringLiteral("sourceMode");
const QString kConfidence = QStringLiteral("confidence");

QVariantList stampedEntries(const QVariantList& entries, const QString& sourceMode,
                            const QString& confidence)
{
    QVariantList out;
    out.reserve(entries.size());
    for (const QVariant& entry : entries)
        out.append(withProvenance(entry.toMap(), sourceMode, confidence));
    return out;
}

bool hasProvenance(const QVariant& entry)
{
    if (entry.userType() != QMetaType::QVariantMap)
        return false;
    const auto& record = *static_cast<const QVariantMap*>(entry.constData());
    return !record.value(kSourceMode).toString().isEmpty()
           && !record.value(kConfidence).toString().isEmpty();
}

// Stamps the relation list under `key`; a list whose entries all carry their
// stamps stays as it is (written as an empty list when absent, as always).
void stampRelations(QVariantMap& symbol, const QString& key, const QString& sourceMode,
                    const QString& confidence)
{
    const auto found = symbol.constFind(key);
    if (found != symbol.constEnd() && found->userType() == QMetaType::QVariantList) {
        const auto& entries = *static_cast<const QVariantList*>(found->constData());
        if (std::all_of(entries.cbegin(), entries.cend(), hasProvenance))
            return;
    }
    symbol.insert(key, stampedEntries(symbol.value(key).toList(), sourceMode, confidence));
}

QVariantList stampedSymbols(QVariantList symbols, const QString& sourceMode,
                            const QString& confidence)
{
    updateSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        symbol = withProvenance(std::move(symbol), sourceMode, confidence);
        stampRelations(symbol, QStringLiteral("calls"), sourceMode, confidence);
        stampRelations(symbol, QStringLiteral("calledBy"), sourceMode, confidence);
    });
    return symbols;
}

} // namespace

QString derivedConfidence(const QString& sourceMode, bool hasAstErrors)
{
    if (sourceMode == QLatin1String("ast"))
        return hasAstErrors ? QStringLiteral("medium") : QStringLiteral("high");
    if (sourceMode == QLatin1String("heuristic"))
        return QStringLiteral("medium");
    return QStringLiteral("low");
}

QVariantMap withProvenance(QVariantMap record, const QString& sourceMode, const QString& confidence)
{
    if (record.value(kSourceMode).toString().isEmpty())
        record.insert(kSourceMode, sourceMode);
    if (record.value(kConfidence).toString().isEmpty())
        record.insert(kConfidence, confidence);
    return record;
}

QVariantList annotateSymbolsWithProvenance(QVariantList symbols, const QString& sourceMode,
                                           const QString& confidence)
{
    return stampedSymbols(std::move(symbols), sourceMode, confidence);
}

QVariantList annotateFlatEntriesWithProvenance(const QVariantList& entries,
                                               const QString& sourceMode, const QString& confidence)
{
    return stampedEntries(entries, sourceMode, confidence);
}

QVariantMap annotateAnalysisWithProvenance(QVariantMap result, const QString& sourceMode,
                                           const QString& confidence)
{
    const bool hasAstErrors = result.value(QStringLiteral("analysisHasAstErrors")).toBool();
    const QString effective =
        confidence.isEmpty() ? derivedConfidence(sourceMode, hasAstErrors) : confidence;
    result.insert(QStringLiteral("analysisSourceMode"), sourceMode);
    result.insert(QStringLiteral("analysisConfidence"), effective);
    // Taken out so that the list has one holder and is stamped in place.
    QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
    result.insert(QStringLiteral("symbols"),
                  annotateSymbolsWithProvenance(std::move(symbols), sourceMode, effective));
    for (const char* key : {"dependencies", "routes", "quickLinks", "relatedFiles"}) {
        const QString name = QLatin1String(key);
        result.insert(name, annotateFlatEntriesWithProvenance(result.value(name).toList(),
                                                              sourceMode, effective));
    }
    return result;
}

QVariantMap finishAnalysis(QVariantMap result, const QString& sourceMode, const QString& confidence)
{
    const QString language = result.value(QStringLiteral("language")).toString();
    QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
    result.insert(QStringLiteral("symbols"), enrichSymbolSignatures(std::move(symbols), language));
    return annotateAnalysisWithProvenance(std::move(result), sourceMode, confidence);
}
