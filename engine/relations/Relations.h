#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <vector>

#include "relations/CallReceivers.h"
#include "relations/NamesakeRelations.h"

// "calls" / "called by" relations between the symbols of one file, and the
// small toolkit every call linker is built from.
//
// A relation (one entry of a symbol's `calls` or `calledBy`) is a plain map:
// kind, name, line, detail (the relation word), snippet, sourceMode,
// confidence and empty calls/calledBy lists; the cross-file form adds path,
// sourcePath, language and sourceLanguage.

// The keys a linking pass files the symbols of one tree under, met in
// pre-order: each its symbol key, except that a symbol sharing its key with
// an earlier one (namesakes declared on one line) gets the key followed by its
// rank among them, so that each keeps its own relations.
class SymbolOccurrenceKeys {
public:
    QString next(const QString& key);

private:
    QHash<QString, int> m_seen;
};
// The key of the `rank`-th (from 1) symbol of a tree sharing `key`.
QString occurrenceKey(const QString& key, int rank);
// Whether `key` is `base` or one of its later occurrences.
bool isOccurrenceOf(const QString& key, const QString& base);

// Symbol key -> symbol map.
using SymbolKeyIndex = QHash<QString, QVariantMap>;
// Symbol name -> keys of every indexed symbol of that name, in tree order.
using SymbolNameIndex = QHash<QString, QStringList>;
// Symbol key -> relation entries, in append order. It also remembers where
// each list holds entries of a given kind and name, so that
// appendUniqueRelation compares a new entry only with its namesakes: a symbol
// called from thousands of places stays linear to link.
class RelationHash : public QHash<QString, QVariantList> {
public:
    using QHash<QString, QVariantList>::QHash;

    // Whether an entry of this kind and name ("kind\nname"), line and
    // trimmed snippet would be new under `key`. When it would, the caller
    // must append it to the list under `key` at once.
    bool claim(const QString& key, const QString& kindAndName, int line,
               const QString& trimmedSnippet);

private:
    struct Namesakes {
        int indexed = 0;                          // entries of the list already filed below
        QHash<QString, NamesakeRelations> groups; // "kind\nname" -> its entries
    };
    QHash<QString, Namesakes> m_namesakes;
};

class RelationLinkTable;

// Owns the pass's RelationLinkTable. A copied pass starts without one and
// builds its own when it first links.
class RelationLinkTableHolder {
public:
    RelationLinkTableHolder();
    ~RelationLinkTableHolder();
    RelationLinkTableHolder(const RelationLinkTableHolder&);
    RelationLinkTableHolder& operator=(const RelationLinkTableHolder&);
    RelationLinkTableHolder(RelationLinkTableHolder&&) noexcept;
    RelationLinkTableHolder& operator=(RelationLinkTableHolder&&) noexcept;

    std::unique_ptr<RelationLinkTable> table;
};

// The four structures of one linking pass. Fill the indexes with
// collectSymbolsByKey, add relations, then rebuild the tree with
// applyRelationsToSymbols(symbols, outgoing, incoming).
class AstCallSiteWalk;

struct RelationLinkPass {
    SymbolKeyIndex keyIndex;
    SymbolNameIndex nameIndex;
    RelationHash outgoing; // caller key -> its "calls" entries
    RelationHash incoming; // callee key -> its "called by" entries
    // Where the symbols sit, for calls through a receiver, and the tests no
    // call reaches; while not collected, a receiver limits nothing.
    ReceiverScopes scopes;
    // What a syntax-tree linker saw before the snippet pass: the callers it
    // knew; for each, the names its call nodes call and the names followed
    // by "(" in its comments and strings (key and name). The snippet pass
    // links no name of such a caller that only stands in a comment or a
    // string, and no call on an expression, whose receiver the tree knew.
    bool treeLinked = false;
    QSet<QString> treeCallers;
    QSet<QPair<QString, QString>> treeCalls;
    QSet<QPair<QString, QString>> treeNoise;
    // A walk of the same tree that the linker's walk takes along, when set:
    // it is handed every node the linker's walk visits (linkThroughSlots).
    AstCallSiteWalk* callSitesAlongside = nullptr;
    // When set, the linker's walk holds the links it finds here, in walk
    // order, for linkHeldTreeLinks to make once the tree is freed: the tree
    // and the relation records are then never held at once.
    struct HeldTreeLink {
        int caller;
        CallName callee;
        int target; // the slot a local scope bound the call to; -1 for none
    };
    std::vector<HeldTreeLink>* heldTreeLinks = nullptr;
    void noteTreeCall(const QString& callerKey, const QString& name)
    {
        treeCalls.insert(qMakePair(callerKey, name));
    }
    void noteTreeNoise(const QString& callerKey, const QString& name)
    {
        treeNoise.insert(qMakePair(callerKey, name));
    }
    // Calls (key and name) whose target the tree chose by the argument
    // labels they write: the snippet, which reads no labels, links none.
    QSet<QPair<QString, QString>> labelledCalls;
    // Calls (key and name) a function around the call binds for itself (a
    // nested function the file lists no symbol for, a closure variable): the
    // snippet, which knows no scopes, links none.
    QSet<QPair<QString, QString>> locallyBoundCalls;
    // For each name of a bare call whose target the tree took from the
    // scope that binds it, that target's key; empty when the scopes bind the
    // name to nothing of the file or to different symbols. The snippet,
    // which knows no scopes, links a bare call of such a name to this target
    // alone (from a container whose text holds the call).
    QHash<QString, QString> scopedTargets;
    void noteScopedCall(const QString& name, const QString& targetKey)
    {
        const auto known = scopedTargets.constFind(name);
        if (known == scopedTargets.constEnd())
            scopedTargets.insert(name, targetKey);
        else if (known.value() != targetKey)
            scopedTargets.insert(name, QString());
    }
    // Whether the snippet pass may link `name` from the caller.
    bool snippetMayLink(const QString& callerKey, const CallName& call) const;

    // The table linkRelationPair and linkCallByName work on, current for
    // the indexes above (built again after they change).
    RelationLinkTable& linkTable();

    // The key of the symbol that a declaration node starting at byte `start`
    // makes, found under its symbol key `key`, inside the caller `inherited`.
    // Where namesakes share the key, declarations take them in the order the
    // walk meets them (source order), one each; a node inside one of them
    // that names the same key (its function value) stays with it.
    QString declaredKeyAt(const QString& key, quint32 start, const QString& inherited);

    // Drops the pass's copies of the symbols once linking is done, so that
    // the tree is the only holder of its symbols again.
    void releaseSymbols();

private:
    RelationLinkTableHolder m_linkTable;
    // For keys that namesakes share: how many declarations took one, and
    // which one each declaration took.
    QHash<QString, int> m_declaredCount;
    QHash<quint32, QString> m_declaredAt;
};

// Adds the whole tree (pre-order, members included) to both indexes. Symbols
// with an empty key or name are skipped; their members are still indexed.
void collectSymbolsByKey(const QVariantList& symbols, SymbolKeyIndex& keyIndex,
                         SymbolNameIndex& nameIndex);

// The candidate whose kind ranks best as a call target (callables, then types,
// module, variable, property, anything else); the earliest wins a tie. Empty
// only for an empty list.
QString bestRelationTargetKey(const QStringList& candidateKeys, const SymbolKeyIndex& keyIndex);
// The rank bestRelationTargetKey gives a symbol; lower is better.
int relationTargetRank(const QVariantMap& symbol);

// Appends a copy of `relation` with `detail` set to `label` under `key`,
// unless an entry of the same kind and name already sits on an adjacent line
// or has a compatible snippet.
void appendUniqueRelation(RelationHash& hash, const QString& key, QVariantMap relation,
                          const QString& label);

// The entries of both lists, earliest first, without duplicates (same rule
// as appendUniqueRelation); each keeps its own detail.
QVariantList mergeUniqueRelations(const QVariantList& first, const QVariantList& second);

// The in-file relation record describing `symbol`.
QVariantMap relationFromSymbol(const QVariantMap& symbol);
// The same record with `detail` as its detail.
QVariantMap relationFromSymbol(const QVariantMap& symbol, const QString& detail);

// A relation whose other end lies in another file.
QVariantMap makeCrossFileRelation(const QString& kind, const QString& name, const QString& path,
                                  const QString& language, int line, const QString& snippet,
                                  const QString& detail);

// The tree in which every symbol whose key a hash holds gets that list as
// `calls` / `calledBy`; every symbol leaves with a `members` list. A tree
// handed over whole (moved in) is changed in place.
QVariantList applyRelationsToSymbols(QVariantList symbols, const RelationHash& outgoing,
                                     const RelationHash& incoming);

// The identifier ending a callee text ("obj.method" -> "method"), or empty.
QString lastIdentifier(const QString& text);

// The target a call from `callerKey` to `name` resolves to, or an empty string:
// none when the name is unknown, the best candidate is the caller itself, or
// either end is missing from the key index (so unnamed symbols never take part).
QString relationTargetKey(const RelationLinkPass& pass, const QString& callerKey,
                          const QString& name);

// Records "calls" under the caller and "called by" under the target.
void linkRelationPair(RelationLinkPass& pass, const QString& callerKey, const QString& targetKey);

// relationTargetKey then linkRelationPair; with `callableTargetsOnly` a target
// whose kind is not callable links nothing. True when a pair was recorded.
bool linkCallByName(RelationLinkPass& pass, const QString& callerKey, const QString& name,
                    bool callableTargetsOnly = false);

// linkCallByName for a call that may go through a receiver: the receiver
// limits the symbols it may reach (CallReceivers.h).
bool linkCall(RelationLinkPass& pass, const QString& callerKey, const CallName& call,
              bool callableTargetsOnly = false);

// Fills the pass's receiver scopes from the symbol tree its indexes hold.
void collectSymbolScopes(const QVariantList& symbols, RelationLinkPass& pass);

// linkCallByName for each of a set of names, in name order: a set's own order
// changes from run to run, and the relation lists keep the order of linking.
void linkCallsByNames(RelationLinkPass& pass, const QString& callerKey, const QSet<QString>& names);
