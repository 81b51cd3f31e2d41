#include "analysis/SymbolMerge.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"

#include <cstdlib>

namespace {

// Merging walks two trees at once; below this depth they are kept as they are.
constexpr int kMaxSymbolMergeDepth = 256;

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kSnippet = QStringLiteral("snippet");
const QString kDetail = QStringLiteral("detail");
const QString kMembers = QStringLiteral("members");
const QString kCalls = QStringLiteral("calls");
const QString kCalledBy = QStringLiteral("calledBy");

QVariantMap mergeSymbolDataAt(const QVariantMap& existing, const QVariantMap& incoming, int depth);

QVariantList mergeSymbolListsAt(const QVariantList& base, const QVariantList& extra, int depth)
{
    QVariantList result = base;
    for (const QVariant& entry : extra) {
        const QVariantMap incoming = entry.toMap();
        const int index = compatibleSymbolIndex(result, incoming);
        if (index < 0)
            result.append(entry);
        else
            result[index] = mergeSymbolDataAt(result.at(index).toMap(), incoming, depth);
    }
    return result;
}

QVariantMap mergeSymbolDataAt(const QVariantMap& existing, const QVariantMap& incoming, int depth)
{
    QVariantMap merged = existing;
    static const QStringList textKeys = {kKind,    kName,
                                         kDetail,  kSnippet,
                                         QStringLiteral("sourceMode"), QStringLiteral("confidence")};
    for (const QString& key : textKeys) {
        if (existing.value(key).toString().isEmpty() && !incoming.value(key).toString().isEmpty())
            merged.insert(key, incoming.value(key));
    }
    if (existing.value(kLine).toInt() < 1 && incoming.value(kLine).toInt() >= 1)
        merged.insert(kLine, incoming.value(kLine));

    const QVariantList members = existing.value(kMembers).toList();
    merged.insert(kMembers, depth < kMaxSymbolMergeDepth
                                ? mergeSymbolListsAt(members, incoming.value(kMembers).toList(), depth + 1)
                                : members);

    for (const QString& key : {QStringLiteral("parameters"), QStringLiteral("returns")}) {
        if (existing.value(key).toList().isEmpty() && !incoming.value(key).toList().isEmpty())
            merged.insert(key, incoming.value(key).toList());
    }
    for (const QString& key : {kCalls, kCalledBy}) {
        merged.insert(key, mergeUniqueRelations(existing.value(key).toList(),
                                                incoming.value(key).toList()));
    }
    return merged;
}

QVariantList normalizeSymbolTreeAt(const QVariantList& items, const QVariantList& reference, int depth)
{
    if (depth >= kMaxSymbolMergeDepth)
        return items;
    QVariantList output;
    for (const QVariant& item : items) {
        QVariantMap entry = item.toMap();
        const QVariantList members =
            normalizeSymbolTreeAt(entry.value(kMembers).toList(), reference, depth + 1);
        entry.insert(kMembers, mergeSymbolListsAt(QVariantList(), members, depth + 1));
        entry.insert(kCalls, normalizeRelationsAgainstSymbols(entry.value(kCalls).toList(), reference));
        entry.insert(kCalledBy,
                     normalizeRelationsAgainstSymbols(entry.value(kCalledBy).toList(), reference));
        output.append(entry);
    }
    return mergeSymbolListsAt(QVariantList(), output, depth);
}

} // namespace

int compatibleSymbolIndex(const QVariantList& list, const QVariantMap& symbol)
{
    const QString key = symbolKey(symbol);
    const QString kind = symbol.value(kKind).toString();
    const QString name = symbol.value(kName).toString();
    const int line = symbol.value(kLine).toInt();
    const QString snippet = symbol.value(kSnippet).toString();
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap candidate = list.at(i).toMap();
        if (!key.isEmpty() && symbolKey(candidate) == key)
            return i;
        if (kind.isEmpty() || name.isEmpty() || candidate.value(kKind).toString() != kind
            || candidate.value(kName).toString() != name)
            continue;
        const int candidateLine = candidate.value(kLine).toInt();
        const bool snippetsMatch =
            snippetsLookCompatible(candidate.value(kSnippet).toString(), snippet);
        if (candidateLine >= 1 && line >= 1) {
            const int distance = std::abs(candidateLine - line);
            if (distance <= 1 || (distance <= 3 && snippetsMatch))
                return i;
            continue;
        }
        if (snippetsMatch)
            return i;
    }
    return -1;
}

QVariantMap mergeSymbolData(const QVariantMap& existing, const QVariantMap& incoming)
{
    return mergeSymbolDataAt(existing, incoming, 0);
}

QVariantList mergeSymbolLists(const QVariantList& base, const QVariantList& extra)
{
    return mergeSymbolListsAt(base, extra, 0);
}

QVariantList normalizeSymbolTree(const QVariantList& items, const QVariantList& reference)
{
    return normalizeSymbolTreeAt(items, reference, 0);
}

QVariantList normalizeRelationsAgainstSymbols(const QVariantList& relations,
                                              const QVariantList& reference)
{
    static const QString bucket = QStringLiteral("__normalized__");
    RelationHash hash;
    for (const QVariant& relation : relations) {
        const QVariantMap canonical = canonicalRelationForSymbol(relation.toMap(), reference);
        appendUniqueRelation(hash, bucket, canonical, canonical.value(kDetail).toString());
    }
    return hash.value(bucket);
}

QVariantMap canonicalRelationForSymbol(const QVariantMap& relation, const QVariantList& reference)
{
    const int index = compatibleSymbolIndex(reference, relation);
    if (index < 0)
        return relation;
    QVariantMap canonical = relationFromSymbol(reference.at(index).toMap());
    const QString detail = relation.value(kDetail).toString();
    if (!detail.isEmpty())
        canonical.insert(kDetail, detail);
    return canonical;
}
