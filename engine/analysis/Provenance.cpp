#include "analysis/Provenance.h"

#include "analysis/SymbolTreeWalk.h"
#include "syntax/TextSignatures.h"

#include <algorithm>
#include <functional>
#include <vector>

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

// Whether the value read as a string is empty, read in place when it is one.
bool isEmptyText(const QVariant& value)
{
    if (value.userType() == QMetaType::QString)
        return static_cast<const QString*>(value.constData())->isEmpty();
    return value.toString().isEmpty();
}

bool hasStamp(const QVariantMap& record, const QString& key)
{
    const auto found = record.constFind(key);
    return found != record.constEnd() && !isEmptyText(*found);
}

bool hasProvenance(const QVariant& entry)
{
    if (entry.userType() != QMetaType::QVariantMap)
        return false;
    const auto& record = *static_cast<const QVariantMap*>(entry.constData());
    return hasStamp(record, kSourceMode) && hasStamp(record, kConfidence);
}

// withProvenance for one key, on a map that is changed where it is: one
// search finds both whether the key is there and where it goes.
void stampKey(QVariantMap& record, const QString& key, const QString& value)
{
    const auto at = record.lowerBound(key);
    if (at == record.end() || at.key() != key)
        record.insert(at, key, value);
    else if (isEmptyText(at.value()))
        at.value() = value;
}

// stampedEntries on a list that is changed where it is: a record that only
// the list holds is stamped in place instead of copied first.
void stampEntriesInPlace(QVariantList& entries, const QString& sourceMode,
                         const QString& confidence)
{
    for (QVariant& entry : entries) {
        if (entry.userType() != QMetaType::QVariantMap) {
            entry = withProvenance(entry.toMap(), sourceMode, confidence);
            continue;
        }
        const auto& held = *static_cast<const QVariantMap*>(entry.constData());
        if (hasStamp(held, kSourceMode) && hasStamp(held, kConfidence))
            continue;
        auto& record = *static_cast<QVariantMap*>(entry.data());
        stampKey(record, kSourceMode, sourceMode);
        stampKey(record, kConfidence, confidence);
    }
}

// Stamps the relation records of one tree. A record that several lists
// share (the linkers give every caller of a target the same "calls" record)
// is stamped once, and the lists go on sharing the stamped record. The lists
// let go of it before it is stamped, so that a record that only the tree
// holds is stamped where it is instead of being copied.
class RelationStamps {
public:
    RelationStamps(const QString& sourceMode, const QString& confidence)
        : m_sourceMode(sourceMode), m_confidence(confidence)
    {}

    void reserve(size_t entries) { m_entries.reserve(entries); }

    // Notes the entries of the relation list under `key` that lack a stamp;
    // entries that are no records, or empty ones, are stamped at once. The
    // list is written as an empty one when absent, as always.
    void collect(QVariantMap& symbol, const QString& key)
    {
        const auto at = symbol.lowerBound(key);
        if (at == symbol.end() || at.key() != key) {
            symbol.insert(at, key, QVariantList());
            return;
        }
        QVariant& value = at.value();
        if (value.userType() != QMetaType::QVariantList)
            value = value.toList();
        auto& entries = *static_cast<QVariantList*>(value.data());
        for (int i = 0; i < entries.size(); ++i) {
            if (hasProvenance(entries.at(i)))
                continue;
            // The list is made its own at the first write; its entries keep
            // their places from then on.
            QVariant& entry = entries[i];
            const auto* record = entry.userType() == QMetaType::QVariantMap
                                     ? static_cast<const QVariantMap*>(entry.constData())
                                     : nullptr;
            if (!record || record->isEmpty()) {
                entry = withProvenance(entry.toMap(), m_sourceMode, m_confidence);
                continue;
            }
            // The first value's address names the shared record while the
            // entries hold it.
            m_entries.push_back({&record->constBegin().value(), &entry});
        }
    }

    // Stamps each noted record once and hands it back to all its entries.
    void stampCollected()
    {
        std::sort(m_entries.begin(), m_entries.end(), [](const Noted& a, const Noted& b) {
            return std::less<const void*>()(a.identity, b.identity);
        });
        for (auto first = m_entries.begin(); first != m_entries.end();) {
            auto last = first;
            while (last != m_entries.end() && last->identity == first->identity)
                ++last;
            QVariantMap record = first->entry->toMap();
            for (auto noted = first; noted != last; ++noted)
                *noted->entry = QVariant();
            stampKey(record, kSourceMode, m_sourceMode);
            stampKey(record, kConfidence, m_confidence);
            const QVariant stamped(record);
            for (auto noted = first; noted != last; ++noted)
                *noted->entry = stamped;
            first = last;
        }
        m_entries.clear();
    }

private:
    struct Noted {
        const void* identity;
        QVariant* entry;
    };
    const QString& m_sourceMode;
    const QString& m_confidence;
    std::vector<Noted> m_entries;
};

QVariantList stampedSymbols(QVariantList symbols, const QString& sourceMode,
                            const QString& confidence)
{
    const QString calls = QStringLiteral("calls");
    const QString calledBy = QStringLiteral("calledBy");
    RelationStamps relations(sourceMode, confidence);
    const std::vector<QVariantMap*> all = symbolsInPlace(symbols);
    // About one entry in each relation list per symbol: sized once.
    relations.reserve(2 * all.size());
    for (QVariantMap* symbol : all) {
        stampKey(*symbol, kSourceMode, sourceMode);
        stampKey(*symbol, kConfidence, confidence);
        relations.collect(*symbol, calls);
        relations.collect(*symbol, calledBy);
    }
    relations.stampCollected();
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
        // Taken out likewise.
        QVariantList entries = result.take(name).toList();
        stampEntriesInPlace(entries, sourceMode, effective);
        result.insert(name, entries);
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
