#include "analysis/SymbolMerge.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"

#include <QHash>
#include <QVector>

#include <algorithm>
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

bool sameDeclaration(const QVariantMap& candidate, const QString& kind, const QString& name,
                     int line, const QString& snippet)
{
    if (kind.isEmpty() || name.isEmpty() || candidate.value(kKind).toString() != kind
        || candidate.value(kName).toString() != name)
        return false;
    const int candidateLine = candidate.value(kLine).toInt();
    const bool snippetsMatch =
        snippetsLookCompatible(candidate.value(kSnippet).toString(), snippet);
    if (candidateLine >= 1 && line >= 1) {
        const int distance = std::abs(candidateLine - line);
        return distance <= 1 || (distance <= 3 && snippetsMatch);
    }
    return snippetsMatch;
}

// Positions of a list's entries by symbol key and by kind and name, so that
// finding the first compatible entry does not scan the whole list: files of
// thousands of symbols would otherwise merge in quadratic time.
class SymbolListIndex {
public:
    explicit SymbolListIndex(const QVariantList& list)
    {
        for (int i = 0; i < list.size(); ++i)
            add(i, list.at(i).toMap());
    }

    // Same answer as compatibleSymbolIndex on the indexed list.
    int find(const QVariantList& list, const QVariantMap& symbol) const
    {
        const QString key = symbolKey(symbol);
        const QString kind = symbol.value(kKind).toString();
        const QString name = symbol.value(kName).toString();
        int best = -1;
        if (!key.isEmpty()) {
            const QVector<int> sameKey = m_byKey.value(key);
            if (!sameKey.isEmpty())
                best = sameKey.first();
        }
        if (kind.isEmpty() || name.isEmpty())
            return best;
        const int line = symbol.value(kLine).toInt();
        const QString snippet = symbol.value(kSnippet).toString();
        const QString pair = pairKey(kind, name);
        int found = -1;
        // The first compatible entry of some positions, if it lies before
        // every answer so far.
        const auto consider = [&](const QVector<int>& positions) {
            for (const int i : positions) {
                if ((best >= 0 && i >= best) || (found >= 0 && i >= found))
                    return;
                if (sameDeclaration(list.at(i).toMap(), kind, name, line, snippet)) {
                    found = i;
                    return;
                }
            }
        };
        if (line < 1) {
            consider(m_byKindName.value(pair));
        } else {
            // A numbered declaration only matches one at most three lines
            // away, or one without a line.
            consider(m_byKindNameWithoutLine.value(pair));
            for (int near = qMax(1, line - 3); near <= line + 3; ++near)
                consider(m_byKindNameLine.value(lineKey(pair, near)));
        }
        return found >= 0 ? found : best;
    }

    void add(int position, const QVariantMap& entry)
    {
        insertSorted(m_byKey[symbolKey(entry)], position);
        insertSorted(m_byKindName[pairKey(entry)], position);
        insertSorted(lineBucket(entry), position);
    }

    // Whether two versions of an entry sit in the same places of the index.
    static bool indexedAlike(const QVariantMap& a, const QVariantMap& b)
    {
        return symbolKey(a) == symbolKey(b) && pairKey(a) == pairKey(b)
               && a.value(kLine).toInt() == b.value(kLine).toInt();
    }

    void remove(int position, const QVariantMap& entry)
    {
        m_byKey[symbolKey(entry)].removeOne(position);
        m_byKindName[pairKey(entry)].removeOne(position);
        lineBucket(entry).removeOne(position);
    }

private:
    static QString pairKey(const QString& kind, const QString& name)
    {
        return kind + QLatin1Char('|') + name;
    }
    static QString pairKey(const QVariantMap& entry)
    {
        return pairKey(entry.value(kKind).toString(), entry.value(kName).toString());
    }
    static QString lineKey(const QString& pair, int line)
    {
        return pair + QLatin1Char('\n') + QString::number(line);
    }
    QVector<int>& lineBucket(const QVariantMap& entry)
    {
        const int line = entry.value(kLine).toInt();
        return line < 1 ? m_byKindNameWithoutLine[pairKey(entry)]
                        : m_byKindNameLine[lineKey(pairKey(entry), line)];
    }
    static void insertSorted(QVector<int>& positions, int position)
    {
        positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
    }

    QHash<QString, QVector<int>> m_byKey;
    QHash<QString, QVector<int>> m_byKindName;
    QHash<QString, QVector<int>> m_byKindNameLine; // "kind|name\nline" for lines from 1
    QHash<QString, QVector<int>> m_byKindNameWithoutLine;
};

QVariantList mergeSymbolListsAt(const QVariantList& base, const QVariantList& extra, int depth)
{
    QVariantList result = base;
    SymbolListIndex index(result);
    for (const QVariant& entry : extra) {
        const QVariantMap incoming = entry.toMap();
        const int found = index.find(result, incoming);
        if (found < 0) {
            index.add(result.size(), incoming);
            result.append(entry);
            continue;
        }
        const QVariantMap existing = result.at(found).toMap();
        const QVariantMap merged = mergeSymbolDataAt(existing, incoming, depth);
        // Filling an empty kind, name or line changes where the entry is indexed.
        if (!SymbolListIndex::indexedAlike(existing, merged)) {
            index.remove(found, existing);
            index.add(found, merged);
        }
        result[found] = merged;
    }
    return result;
}

QVariantMap mergeSymbolDataAt(const QVariantMap& existing, const QVariantMap& incoming, int depth)
{
    QVariantMap merged = existing;
    static const QStringList textKeys = {kKind,
                                         kName,
                                         kDetail,
                                         kSnippet,
                                         QStringLiteral("sourceMode"),
                                         QStringLiteral("confidence")};
    for (const QString& key : textKeys) {
        if (existing.value(key).toString().isEmpty() && !incoming.value(key).toString().isEmpty())
            merged.insert(key, incoming.value(key));
    }
    if (existing.value(kLine).toInt() < 1 && incoming.value(kLine).toInt() >= 1)
        merged.insert(kLine, incoming.value(kLine));

    const QVariantList members = existing.value(kMembers).toList();
    merged.insert(kMembers, depth < kMaxSymbolMergeDepth ? mergeSymbolListsAt(
                                members, incoming.value(kMembers).toList(), depth + 1)
                                                         : members);

    for (const QString& key : {QStringLiteral("parameters"), QStringLiteral("returns")}) {
        if (existing.value(key).toList().isEmpty() && !incoming.value(key).toList().isEmpty())
            merged.insert(key, incoming.value(key).toList());
    }
    for (const QString& key : {kCalls, kCalledBy}) {
        merged.insert(
            key, mergeUniqueRelations(existing.value(key).toList(), incoming.value(key).toList()));
    }
    return merged;
}

// The reference list with its index, built once for a whole tree.
struct IndexedReference {
    const QVariantList& list;
    SymbolListIndex index;
};

QVariantMap canonicalRelationAt(const QVariantMap& relation, const IndexedReference& reference)
{
    const int index = reference.index.find(reference.list, relation);
    if (index < 0)
        return relation;
    QVariantMap canonical = relationFromSymbol(reference.list.at(index).toMap());
    const QString detail = relation.value(kDetail).toString();
    if (!detail.isEmpty())
        canonical.insert(kDetail, detail);
    return canonical;
}

QVariantList normalizeRelationsAt(const QVariantList& relations, const IndexedReference& reference)
{
    static const QString bucket = QStringLiteral("__normalized__");
    RelationHash hash;
    for (const QVariant& relation : relations) {
        const QVariantMap canonical = canonicalRelationAt(relation.toMap(), reference);
        appendUniqueRelation(hash, bucket, canonical, canonical.value(kDetail).toString());
    }
    return hash.value(bucket);
}

QVariantList normalizeSymbolTreeAt(const QVariantList& items, const IndexedReference& reference,
                                   int depth)
{
    if (depth >= kMaxSymbolMergeDepth)
        return items;
    QVariantList output;
    for (const QVariant& item : items) {
        QVariantMap entry = item.toMap();
        const QVariantList members =
            normalizeSymbolTreeAt(entry.value(kMembers).toList(), reference, depth + 1);
        entry.insert(kMembers, mergeSymbolListsAt(QVariantList(), members, depth + 1));
        entry.insert(kCalls, normalizeRelationsAt(entry.value(kCalls).toList(), reference));
        entry.insert(kCalledBy, normalizeRelationsAt(entry.value(kCalledBy).toList(), reference));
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
        if ((!key.isEmpty() && symbolKey(candidate) == key)
            || sameDeclaration(candidate, kind, name, line, snippet))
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
    return normalizeSymbolTreeAt(items, IndexedReference{reference, SymbolListIndex(reference)}, 0);
}

QVariantList normalizeRelationsAgainstSymbols(const QVariantList& relations,
                                              const QVariantList& reference)
{
    return normalizeRelationsAt(relations, IndexedReference{reference, SymbolListIndex(reference)});
}

QVariantMap canonicalRelationForSymbol(const QVariantMap& relation, const QVariantList& reference)
{
    return canonicalRelationAt(relation, IndexedReference{reference, SymbolListIndex(reference)});
}
