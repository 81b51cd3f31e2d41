#include "analysis/Provenance.h"

#include "analysis/SymbolTreeWalk.h"
#include "syntax/TextSignatures.h"

#include <QHash>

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

// Stamps relation records for one tree. A record that several lists share
// (the linkers give every caller of a target the same "calls" record) is
// stamped once, and the lists go on sharing the stamped copy.
class RelationStamps {
public:
    RelationStamps(const QString& sourceMode, const QString& confidence)
        : m_sourceMode(sourceMode), m_confidence(confidence)
    {}

    QVariant stamped(const QVariant& entry)
    {
        if (entry.userType() != QMetaType::QVariantMap)
            return withProvenance(entry.toMap(), m_sourceMode, m_confidence);
        const auto& record = *static_cast<const QVariantMap*>(entry.constData());
        if (record.isEmpty())
            return withProvenance(record, m_sourceMode, m_confidence);
        // The first value's address names the shared record; the original is
        // kept so that the address cannot be reused while the table lives.
        const void* identity = &record.constBegin().value();
        const auto known = m_byRecord.constFind(identity);
        if (known != m_byRecord.constEnd())
            return known->stamped;
        const QVariant result = withProvenance(record, m_sourceMode, m_confidence);
        m_byRecord.insert(identity, Stamped{record, result});
        return result;
    }

    // Stamps the relation list under `key`; a list whose entries all carry
    // their stamps stays as it is (written as an empty list when absent, as
    // always).
    void stampList(QVariantMap& symbol, const QString& key)
    {
        const auto found = symbol.constFind(key);
        if (found != symbol.constEnd() && found->userType() == QMetaType::QVariantList) {
            const auto& entries = *static_cast<const QVariantList*>(found->constData());
            if (std::all_of(entries.cbegin(), entries.cend(), hasProvenance))
                return;
        }
        const QVariantList entries = symbol.value(key).toList();
        QVariantList out;
        out.reserve(entries.size());
        for (const QVariant& entry : entries)
            out.append(stamped(entry));
        symbol.insert(key, out);
    }

private:
    struct Stamped {
        QVariantMap original;
        QVariant stamped;
    };
    const QString& m_sourceMode;
    const QString& m_confidence;
    QHash<const void*, Stamped> m_byRecord;
};

QVariantList stampedSymbols(QVariantList symbols, const QString& sourceMode,
                            const QString& confidence)
{
    RelationStamps relations(sourceMode, confidence);
    updateSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        symbol = withProvenance(std::move(symbol), sourceMode, confidence);
        relations.stampList(symbol, QStringLiteral("calls"));
        relations.stampList(symbol, QStringLiteral("calledBy"));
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
