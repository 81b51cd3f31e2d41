#include "relations/RelationLinkTable.h"

#include "analysis/AnalysisRecords.h"

namespace {

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kDetail = QStringLiteral("detail");
const QString kSnippet = QStringLiteral("snippet");

// Past this many groups a list finds its groups through a hash.
constexpr int kGroupScanLimit = 8;

// What two entries must share to be duplicates; kinds hold no line break.
QString kindAndName(const QVariantMap& record)
{
    return record.value(kKind).toString() + QLatin1Char('\n') + record.value(kName).toString();
}

// relationFromSymbol with `label` as its detail, built in key order.
QVariantMap labelledRelation(const QVariantMap& symbol, const QString& label)
{
    QVariantMap relation;
    relation.insert(relation.cend(), QStringLiteral("calledBy"), QVariantList());
    relation.insert(relation.cend(), QStringLiteral("calls"), QVariantList());
    relation.insert(relation.cend(), QStringLiteral("confidence"),
                    symbol.value(QStringLiteral("confidence")).toString());
    relation.insert(relation.cend(), kDetail, label);
    relation.insert(relation.cend(), kKind, symbol.value(kKind).toString());
    relation.insert(relation.cend(), kLine, symbol.value(kLine).toInt());
    relation.insert(relation.cend(), kName, symbol.value(kName).toString());
    relation.insert(relation.cend(), kSnippet, symbol.value(kSnippet).toString());
    relation.insert(relation.cend(), QStringLiteral("sourceMode"),
                    symbol.value(QStringLiteral("sourceMode")).toString());
    return relation;
}

} // namespace

RelationLinkTable::RelationLinkTable(const RelationLinkPass& pass)
    : m_keyIndex(pass.keyIndex), m_nameIndex(pass.nameIndex)
{
    m_slots.reserve(m_keyIndex.size());
    m_slotByKey.reserve(m_keyIndex.size());
}

bool RelationLinkTable::isCurrentFor(const RelationLinkPass& pass) const
{
    return m_keyIndex.isSharedWith(pass.keyIndex) && m_nameIndex.isSharedWith(pass.nameIndex);
}

int RelationLinkTable::groupId(const QString& kindAndNameText)
{
    const auto found = m_groupIds.constFind(kindAndNameText);
    if (found != m_groupIds.constEnd())
        return found.value();
    const int id = m_groupIds.size();
    m_groupIds.insert(kindAndNameText, id);
    return id;
}

int RelationLinkTable::slotFor(const QString& key)
{
    const auto found = m_slotByKey.constFind(key);
    if (found != m_slotByKey.constEnd())
        return found.value();
    Slot slot;
    slot.key = key;
    const auto symbol = m_keyIndex.constFind(key);
    if (symbol != m_keyIndex.constEnd()) {
        slot.symbol = symbol.value();
        slot.indexed = true;
        slot.callable = isCallableSymbolKind(slot.symbol.value(kKind).toString());
    }
    slot.group = groupId(kindAndName(slot.symbol));
    slot.line = slot.symbol.value(kLine).toInt();
    slot.trimmedSnippet = slot.symbol.value(kSnippet).toString().trimmed();
    const int id = int(m_slots.size());
    m_slots.push_back(std::move(slot));
    m_slotByKey.insert(key, id);
    return id;
}

int RelationLinkTable::targetFor(const QString& name)
{
    const auto cached = m_targetByName.constFind(name);
    if (cached != m_targetByName.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(name);
    if (candidates != m_nameIndex.constEnd()) {
        const QString key = bestRelationTargetKey(candidates.value(), m_keyIndex);
        if (!key.isEmpty()) {
            target = slotFor(key);
            if (!m_slots[target].indexed)
                target = -1;
        }
    }
    m_targetByName.insert(name, target);
    return target;
}

NamesakeRelations& RelationLinkTable::groupIn(Book& book, int group)
{
    auto& groups = book.groups;
    if (groups.size() <= size_t(kGroupScanLimit)) {
        for (const auto& entry : groups) {
            if (entry.first == group)
                return m_groups[size_t(entry.second)];
        }
    } else {
        const auto found = book.places.constFind(group);
        if (found != book.places.constEnd())
            return m_groups[size_t(found.value())];
    }
    const int place = int(m_groups.size());
    m_groups.emplace_back();
    groups.emplace_back(group, place);
    if (groups.size() == size_t(kGroupScanLimit) + 1) {
        for (const auto& entry : groups)
            book.places.insert(entry.first, entry.second);
    } else if (groups.size() > size_t(kGroupScanLimit) + 1) {
        book.places.insert(group, place);
    }
    return m_groups.back();
}

bool RelationLinkTable::claim(Book& book, const QVariantList& list, const Slot& slot)
{
    // Entries appended to the list directly are filed on the next claim; a
    // list replaced by a shorter one is filed anew.
    if (book.filed > list.size())
        book = Book();
    for (; book.filed < list.size(); ++book.filed) {
        const QVariantMap entry = list.at(book.filed).toMap();
        groupIn(book, groupId(kindAndName(entry)))
            .add(entry.value(kLine).toInt(), entry.value(kSnippet).toString().trimmed());
    }
    NamesakeRelations& group = groupIn(book, slot.group);
    if (group.hasDuplicate(slot.line, slot.trimmedSnippet))
        return false;
    group.add(slot.line, slot.trimmedSnippet);
    book.filed = list.size() + 1; // the entry the caller appends next
    return true;
}

void RelationLinkTable::link(RelationLinkPass& pass, int callerSlot, int targetSlot)
{
    static const QString calls = QStringLiteral("calls");
    static const QString calledBy = QStringLiteral("called by");
    Slot& caller = m_slots[callerSlot];
    Slot& target = m_slots[targetSlot];

    QVariantList& outgoing = pass.outgoing[caller.key];
    if (claim(caller.outgoing, outgoing, target)) {
        if (target.callsRecord.isEmpty())
            target.callsRecord = labelledRelation(target.symbol, calls);
        outgoing.append(target.callsRecord);
    }
    QVariantList& incoming = pass.incoming[target.key];
    if (claim(target.incoming, incoming, caller)) {
        if (caller.calledByRecord.isEmpty())
            caller.calledByRecord = labelledRelation(caller.symbol, calledBy);
        incoming.append(caller.calledByRecord);
    }
}

bool RelationLinkTable::linkCall(RelationLinkPass& pass, int caller, const QString& name,
                                 bool callableTargetsOnly)
{
    // As relationTargetKey: both ends indexed, no call of the caller itself.
    if (name.isEmpty() || !m_slots[caller].indexed)
        return false;
    const int target = targetFor(name);
    if (target < 0 || target == caller)
        return false;
    if (callableTargetsOnly && !m_slots[target].callable)
        return false;
    link(pass, caller, target);
    return true;
}
