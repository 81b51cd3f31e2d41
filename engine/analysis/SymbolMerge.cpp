#include "analysis/SymbolMerge.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "relations/Relations.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// What the index reads of an entry: symbolKey(entry) is kind|name|line, so
// two entries without '|' in kind and name share a key exactly when they
// share all three; entries with one are compared by their key text.
struct EntryKey {
    QString kind;
    QString name;
    int line = 0;
    bool piped = false;

    explicit EntryKey(const QVariantMap& entry)
        : kind(entry.value(kKind).toString()), name(entry.value(kName).toString()),
          line(entry.value(kLine).toInt()),
          piped(kind.contains(QLatin1Char('|')) || name.contains(QLatin1Char('|')))
    {}

    bool sameKeyAs(const EntryKey& other) const
    {
        if (piped != other.piped)
            return false;
        if (!piped)
            return line == other.line && kind == other.kind && name == other.name;
        return symbolKey(kind, name, line) == symbolKey(other.kind, other.name, other.line);
    }
    bool operator==(const EntryKey& other) const
    {
        return kind == other.kind && name == other.name && line == other.line;
    }
};

// Positions of a list's entries by kind and name, then by line, so that
// finding the first compatible entry does not scan the whole list: files of
// thousands of symbols would otherwise merge in quadratic time. Short lists
// (the members of one type) are scanned instead, which costs less than
// building the tables.
class SymbolListIndex {
public:
    explicit SymbolListIndex(const QVariantList& list)
    {
        m_keys.reserve(size_t(list.size()));
        for (int i = 0; i < list.size(); ++i)
            add(i, list.at(i).toMap());
    }

    // Same answer as compatibleSymbolIndex on the indexed list.
    int find(const QVariantList& list, const QVariantMap& symbol) const
    {
        const EntryKey key(symbol);
        const QString snippet = symbol.value(kSnippet).toString();
        if (!m_indexed || key.piped) {
            // Only entries with the same kind and name, or the same key, can
            // match; with '|' in either that means another such entry.
            for (int i = 0; i < int(m_keys.size()); ++i) {
                if (key.piped != m_keys[size_t(i)].piped)
                    continue;
                if (matches(list, i, key, snippet))
                    return i;
            }
            return -1;
        }
        const auto bucket = m_buckets.constFind(qMakePair(key.kind, key.name));
        if (bucket == m_buckets.constEnd())
            return -1;
        int best = -1;
        const auto sameLine = bucket->byLine.constFind(key.line);
        if (sameLine != bucket->byLine.constEnd() && !sameLine->isEmpty())
            best = sameLine->first();
        if (key.kind.isEmpty() || key.name.isEmpty())
            return best;
        int found = -1;
        // The first compatible entry of some positions, if it lies before
        // every answer so far.
        const auto consider = [&](const QVector<int>& positions) {
            for (const int i : positions) {
                if ((best >= 0 && i >= best) || (found >= 0 && i >= found))
                    return;
                if (sameDeclaration(list.at(i).toMap(), key.kind, key.name, key.line, snippet)) {
                    found = i;
                    return;
                }
            }
        };
        if (key.line < 1) {
            consider(bucket->all);
        } else {
            // A numbered declaration only matches one at most three lines
            // away, or one without a line.
            consider(bucket->withoutLine);
            for (int near = qMax(1, key.line - 3); near <= key.line + 3; ++near) {
                const auto positions = bucket->byLine.constFind(near);
                if (positions != bucket->byLine.constEnd())
                    consider(*positions);
            }
        }
        return found >= 0 ? found : best;
    }

    // `position` is the list's size (a new last entry) or the position of an
    // entry that was removed before.
    void add(int position, const QVariantMap& entry)
    {
        EntryKey key(entry);
        if (size_t(position) == m_keys.size())
            m_keys.push_back(key);
        else
            m_keys[size_t(position)] = key;
        if (m_indexed) {
            file(position, key, true);
        } else if (m_keys.size() > kScanLimit) {
            m_indexed = true;
            for (size_t i = 0; i < m_keys.size(); ++i)
                file(int(i), m_keys[i], true);
        }
    }

    // Whether two versions of an entry sit in the same places of the index.
    static bool indexedAlike(const QVariantMap& a, const QVariantMap& b)
    {
        return EntryKey(a) == EntryKey(b);
    }

    void remove(int position, const QVariantMap&)
    {
        if (m_indexed)
            file(position, m_keys[size_t(position)], false);
    }

private:
    static constexpr size_t kScanLimit = 16;

    struct Bucket {
        QVector<int> all;
        QVector<int> withoutLine;
        QHash<int, QVector<int>> byLine;
    };

    bool matches(const QVariantList& list, int i, const EntryKey& key, const QString& snippet) const
    {
        const EntryKey& candidate = m_keys[size_t(i)];
        if (candidate.sameKeyAs(key))
            return true;
        if (key.kind.isEmpty() || key.name.isEmpty() || candidate.kind != key.kind
            || candidate.name != key.name)
            return false;
        return sameDeclaration(list.at(i).toMap(), key.kind, key.name, key.line, snippet);
    }

    // Files or unfiles one entry; piped entries are only ever scanned.
    void file(int position, const EntryKey& key, bool adding)
    {
        if (key.piped)
            return;
        Bucket& bucket = m_buckets[qMakePair(key.kind, key.name)];
        const auto update = [adding, position](QVector<int>& positions) {
            const auto at = std::lower_bound(positions.begin(), positions.end(), position);
            if (adding)
                positions.insert(at, position);
            else if (at != positions.end() && *at == position)
                positions.erase(at);
        };
        update(bucket.all);
        update(bucket.byLine[key.line]);
        if (key.line < 1)
            update(bucket.withoutLine);
    }

    std::vector<EntryKey> m_keys; // by position
    bool m_indexed = false;
    QHash<QPair<QString, QString>, Bucket> m_buckets; // by kind and name
};

// `mergedAny`, when given, is set to whether some entry was merged into
// another rather than appended.
QVariantList mergeSymbolListsAt(const QVariantList& base, const QVariantList& extra, int depth,
                                bool* mergedAny = nullptr)
{
    QVariantList result = base;
    SymbolListIndex index(result);
    if (mergedAny)
        *mergedAny = false;
    for (const QVariant& entry : extra) {
        const QVariantMap incoming = entry.toMap();
        const int found = index.find(result, incoming);
        if (found < 0) {
            index.add(result.size(), incoming);
            result.append(entry);
            continue;
        }
        if (mergedAny)
            *mergedAny = true;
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

// The reference list with its index, built once for a whole tree, and the
// canonical relations made so far: many relations point at one symbol.
struct IndexedReference {
    const QVariantList& list;
    SymbolListIndex index;
    mutable QHash<QPair<int, QString>, QVariantMap> canonical; // by position and detail
};

QVariantMap canonicalRelationAt(const QVariantMap& relation, const IndexedReference& reference)
{
    const int index = reference.index.find(reference.list, relation);
    if (index < 0)
        return relation;
    const QString detail = relation.value(kDetail).toString();
    QVariantMap& canonical = reference.canonical[qMakePair(index, detail)];
    // Never empty once made: a relation always has its kind, name and line.
    if (canonical.isEmpty()) {
        canonical = relationFromSymbol(reference.list.at(index).toMap());
        if (!detail.isEmpty())
            canonical.insert(kDetail, detail);
    }
    return canonical;
}

QVariantList normalizeRelationsAt(const QVariantList& relations, const IndexedReference& reference)
{
    QVariantList canonical;
    canonical.reserve(relations.size());
    for (const QVariant& relation : relations)
        canonical.append(canonicalRelationAt(relation.toMap(), reference));
    return mergeUniqueRelations(canonical, QVariantList());
}

// `selfMerged` is set when the list returned is the merge of a list into an
// empty one in which no entry was merged into another: merging it into an
// empty list again gives it back unchanged, since every entry is compared with
// the same entries as before. `items` is normalised where it is, entry by
// entry, before the merge: the relations and members each entry gives up are
// freed as it goes instead of living beside a whole second tree. The reference
// may be `items` itself, since nothing a relation reads of a symbol changes.
QVariantList normalizeSymbolTreeAt(QVariantList& items, const IndexedReference& reference,
                                   int depth, bool& selfMerged);

// The entries of `items`, where they are: members normalised, relations made
// canonical.
void normalizeEntriesAt(QVariantList& items, const IndexedReference& reference, int depth)
{
    for (int i = 0; i < items.size(); ++i) {
        QVariant& item = items[i];
        if (item.userType() != QMetaType::QVariantMap)
            item = item.toMap();
        auto& entry = *static_cast<QVariantMap*>(item.data());
        bool membersSelfMerged = false;
        QVariantList members = entry.take(kMembers).toList();
        members = normalizeSymbolTreeAt(members, reference, depth + 1, membersSelfMerged);
        entry.insert(kMembers, membersSelfMerged
                                   ? members
                                   : mergeSymbolListsAt(QVariantList(), members, depth + 1));
        members = QVariantList();
        entry.insert(kCalls, normalizeRelationsAt(entry.take(kCalls).toList(), reference));
        entry.insert(kCalledBy, normalizeRelationsAt(entry.take(kCalledBy).toList(), reference));
    }
}

QVariantList normalizeSymbolTreeAt(QVariantList& items, const IndexedReference& reference,
                                   int depth, bool& selfMerged)
{
    selfMerged = false;
    if (depth >= kMaxSymbolMergeDepth)
        return items;
    normalizeEntriesAt(items, reference, depth);
    bool mergedAny = false;
    QVariantList merged = mergeSymbolListsAt(QVariantList(), items, depth, &mergedAny);
    selfMerged = !mergedAny;
    return merged;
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

QVariantList normalizeSymbolTree(QVariantList items, const QVariantList& reference)
{
    bool selfMerged = false;
    return normalizeSymbolTreeAt(items, IndexedReference{reference, SymbolListIndex(reference), {}},
                                 0, selfMerged);
}

QVariantList normalizeSymbolTree(QVariantList tree)
{
    {
        const IndexedReference reference{tree, SymbolListIndex(tree), {}};
        normalizeEntriesAt(tree, reference, 0);
    }
    // The reference's tables are freed before the merge builds its own.
    return mergeSymbolListsAt(QVariantList(), tree, 0);
}

QVariantList normalizeRelationsAgainstSymbols(const QVariantList& relations,
                                              const QVariantList& reference)
{
    return normalizeRelationsAt(relations,
                                IndexedReference{reference, SymbolListIndex(reference), {}});
}

QVariantMap canonicalRelationForSymbol(const QVariantMap& relation, const QVariantList& reference)
{
    return canonicalRelationAt(relation,
                               IndexedReference{reference, SymbolListIndex(reference), {}});
}
