#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "relations/ArgumentLabels.h"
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
    // slotFor a key the key index holds, else -1 (also for no key).
    int indexedSlotFor(const QString& key)
    {
        if (key.isEmpty())
            return -1;
        const int slot = slotFor(key);
        return m_slots[slot].indexed ? slot : -1;
    }
    // The slot of the best call target named `name` that a call writing
    // `typeArguments` type arguments (-1: no list) can make, or -1 when there
    // is none or it is missing from the key index.
    int targetFor(const QString& name, int typeArguments = -1);

    bool isIndexed(int slot) const { return m_slots[slot].indexed; }
    const QString& keyOf(int slot) const { return m_slots[slot].key; }
    bool isCallable(int slot) { return described(slot).callable; }

    // Records "calls" under the caller and "called by" under the target;
    // `byNameAlone` marks a pair that only the name chose, as "low".
    void link(RelationLinkPass& pass, int caller, int target, bool byNameAlone = false);
    // linkCallByName from a caller's slot.
    bool linkCall(RelationLinkPass& pass, int caller, const QString& name,
                  bool callableTargetsOnly);
    // The slot of the best target of a call through a receiver, from the
    // candidates the receiver lets it reach; -1 when there is none.
    // `byNameAlone`, when given, tells whether only the name chose it: the
    // receiver's type is unknown.
    int targetThrough(int caller, const CallName& call, bool* byNameAlone = nullptr);
    // The slot of the best member of `ownType` named `name`, or -1.
    int ownMemberTarget(const QString& ownType, const QString& name);
    // The slot of what a call on the own object, or without receiver,
    // reaches from a member of `ownType`; -1 when nothing may be reached.
    int memberOrFreeTarget(const QString& ownType, const CallName& call, bool onOwnObject);
    // linkCall for a call that may go through a receiver.
    bool linkCallThrough(RelationLinkPass& pass, int caller, const CallName& call,
                         bool callableTargetsOnly);
    // linkCall with the target already resolved by targetFor.
    bool linkCallTo(RelationLinkPass& pass, int caller, int target, bool callableTargetsOnly,
                    bool byNameAlone = false);

private:
    // One entry of a relation list, as the duplicate test reads it.
    struct Member {
        int group = 0; // interned kind and name
        int line = 0;
        QString trimmedSnippet;
    };
    // The duplicate bookkeeping of one relation list. Most lists hold a few
    // entries and are scanned; a long one groups its entries by kind and
    // name, in namesake groups that index themselves as they grow.
    struct Grouped {
        QHash<int, int> places; // group id -> place in `groups`
        std::deque<NamesakeRelations> groups;
    };
    struct Book {
        int filed = 0;                    // entries of the list already filed
        std::vector<Member> members;      // every filed entry, while the list is short
        std::unique_ptr<Grouped> grouped; // once it is long
    };

    // A symbol as its relation records describe it, read from its map once,
    // when it first takes part in a link: most declarations a walk meets
    // call nothing.
    struct Slot {
        QString key;
        const QVariantMap* symbol = nullptr; // in m_keyIndex; null when not indexed
        bool indexed = false;
        bool described = false;
        // The caller's own type, read from the scopes at its first call.
        bool ownTypeRead = false;
        QString ownType;
        bool callable = false;
        bool data = false; // a value declared with a literal: never a call target
        int group = 0;     // interned kind and name
        int line = 0;
        QString kind;
        QString name;
        QString trimmedSnippet;
        QVariantMap callsRecord;    // made on first use
        QVariantMap calledByRecord; // made on first use
        // The same for a pair that only the name chose.
        QVariantMap lowCallsRecord;
        QVariantMap lowCalledByRecord;
        Book outgoing;
        Book incoming;
    };

    QVariantMap relationRecord(const Slot& slot, const QString& label,
                               bool byNameAlone = false) const;
    Slot& described(int slot);
    // Entries are duplicates only within one kind and name.
    int groupId(const QString& kind, const QString& name);
    static void file(Book& book, int group, int line, const QString& trimmedSnippet);
    static bool hasDuplicate(Book& book, int group, int line, const QString& trimmedSnippet);
    // Whether the entry `slot` describes is new to `list`; when it is, the
    // caller appends it at once.
    bool claim(Book& book, const QVariantList& list, const Slot& slot);

    // The best candidate of a group: the first of the lowest rank.
    struct Pick {
        int rank = 6;
        int position = -1;
        QString key;
        QString container;
        bool isBetterThan(const Pick& other) const
        {
            return rank < other.rank || (rank == other.rank && position < other.position);
        }
    };
    // The call targets named one name, gathered once so that a call through a
    // receiver costs a look-up however many namesakes the file holds
    // (generated code defines the same methods in thousands of types).
    struct Namesakes {
        QHash<QString, Pick> bestByContainer; // tests left out
        // The best two of different non-empty containers.
        Pick first;
        Pick second;
    };

    const Namesakes& namesakesOf(const QString& name, const QStringList& candidates);
    bool foreignNameLinks(const CallName& call, const QString& ownType,
                          const Namesakes& namesakes) const;
    // Whether a call writing `typeArguments` can reach the symbol of `key`.
    bool fitsTypeArguments(const QString& key, int typeArguments) const;
    // Whether every namesake fits whatever the call writes, as where the
    // language lets arguments be inferred and the call writes none.
    bool fitsAnyTarget(int typeArguments) const
    {
        return typeArguments < 0 && m_scopes.typeArity != TypeArity::Exact;
    }
    // targetFor among the namesakes that fit the call's type arguments.
    int fittingTargetFor(const QString& name, int typeArguments);
    // The best namesake that no type holds.
    int freeTargetFor(const QString& name, int typeArguments);
    // The slot of a picked key, or -1 when there is none or it is missing
    // from the key index.
    int slotOfPick(const Pick& pick);
    // Whether the argument labels a call writes can fill the parameters of
    // the symbol of `key` (true when its header cannot be read).
    bool labelsFit(const QString& key, const CallName& call);
    // `target` when the call's labels fit it, else the best namesake of its
    // container that they fit, or -1; `ambiguous` tells whether more than
    // one namesake of the container fits.
    // With `acrossTypesBut`, an overload of another type (not that one) when
    // none of the target's own type fits.
    int labelFittingTarget(int target, const CallName& call, bool* ambiguous,
                           const QString* acrossTypesBut = nullptr);

    ReceiverScopes m_scopes;     // shares the pass's scopes
    SymbolKeyIndex m_keyIndex;   // shares the pass's index while it is unchanged
    SymbolNameIndex m_nameIndex; // likewise
    std::vector<Slot> m_slots;
    QHash<QString, int> m_slotByKey;
    QHash<QString, int> m_targetByName;
    // A look-up the targets below remember: which one (a reach, or one of
    // the tags below), with its number (the type arguments written) and
    // scope (the type), for a name; kept as parts, so that a call's key is
    // not a new joined text.
    struct ThroughKey {
        int tag;
        int number;
        QString scope;
        QString name;
        bool operator==(const ThroughKey& other) const
        {
            return tag == other.tag && number == other.number && name == other.name
                   && scope == other.scope;
        }
    };
    friend uint qHash(const ThroughKey& key, uint seed)
    {
        return qHash(key.name, seed) ^ (qHash(key.scope, seed) * 31u)
               ^ (uint(key.tag) * 2654435761u) ^ uint(key.number);
    }
    static constexpr int kFittingTag = -1;
    static constexpr int kOwnMemberTag = -2;
    static constexpr int kSelfTag = -3;
    static constexpr int kBareInTypeTag = -4;
    static constexpr int kFreeTag = -5;
    QHash<ThroughKey, int> m_targetThrough;
    // Per symbol key, its parameters when its header could be read.
    QHash<QString, std::pair<bool, QVector<DeclaredParameter>>> m_parameters;
    // Per target key and labels written, the label-fitting target.
    QHash<QString, std::pair<int, bool>> m_labelFitting;
    QHash<QString, Namesakes> m_namesakes;
    QHash<QPair<QString, QString>, int> m_groupIds; // by kind and name
};
