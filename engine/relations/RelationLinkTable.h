#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "relations/NamesakeRelations.h"
#include "relations/Relations.h"

// The working state behind linkRelationPair and linkCallByName. Every symbol
// key a pass links gets a slot, looked up once in the pass's indexes: the
// slot keeps the relation records that describe the symbol, what the
// duplicate test reads of it and the bookkeeping of its two relation lists,
// so that one link costs a few look-ups by number instead of a dozen by text.
// Built from a snapshot of the pass's indexes and dropped when they change.
class RelationLinkTable {
public:
    explicit RelationLinkTable(const RelationLinkPass& pass);

    // Whether the pass's indexes are still the ones the table was built from.
    bool isCurrentFor(const RelationLinkPass& pass) const;

    // The slot of a symbol key, made on first use; a key missing from the key
    // index gets one too and describes an empty symbol.
    int slotFor(const QString& key);
    // The slot of the best call target named `name`, or -1 when there is
    // none or it is missing from the key index.
    int targetFor(const QString& name);

    bool isIndexed(int slot) const { return m_slots[slot].indexed; }
    bool isCallable(int slot) const { return m_slots[slot].callable; }

    // Records "calls" under the caller and "called by" under the target.
    void link(RelationLinkPass& pass, int caller, int target);
    // linkCallByName from a caller's slot.
    bool linkCall(RelationLinkPass& pass, int caller, const QString& name,
                  bool callableTargetsOnly);

private:
    // The duplicate bookkeeping of one relation list: its entries, grouped
    // by kind and name.
    struct Book {
        int filed = 0; // entries of the list already grouped
        // (group id, its place in m_groups), in the order first seen.
        std::vector<std::pair<int, int>> groups;
        QHash<int, int> places; // group id -> place in m_groups, once there are many
    };

    struct Slot {
        QString key;
        QVariantMap symbol;
        bool indexed = false;
        bool callable = false;
        int group = 0; // interned "kind\nname"
        int line = 0;
        QString trimmedSnippet;
        QVariantMap callsRecord;    // made on first use
        QVariantMap calledByRecord; // made on first use
        Book outgoing;
        Book incoming;
    };

    int groupId(const QString& kindAndName);
    NamesakeRelations& groupIn(Book& book, int group);
    // Whether the entry `slot` describes is new to `list`; when it is, the
    // caller appends it at once.
    bool claim(Book& book, const QVariantList& list, const Slot& slot);

    SymbolKeyIndex m_keyIndex;   // shares the pass's index while it is unchanged
    SymbolNameIndex m_nameIndex; // likewise
    std::vector<Slot> m_slots;
    QHash<QString, int> m_slotByKey;
    QHash<QString, int> m_targetByName;
    QHash<QString, int> m_groupIds;
    // The namesake groups of every list, where they never move.
    std::deque<NamesakeRelations> m_groups;
};
