#include "relations/RelationLinkTable.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/CallNameWords.h"
#include "analysis/TypeArguments.h"

#include <algorithm>

#include <QRegularExpression>

namespace {

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kSnippet = QStringLiteral("snippet");

// Up to this many entries a list's duplicate test scans them all.
constexpr int kScannedMembers = 16;

// A constant or variable whose declaration gives it a number, a string or a
// word literal holds data: calling its name calls no code of the file.
bool holdsData(const QString& kind, const QString& name, const QString& snippet)
{
    if (kind != QLatin1String("variable") && kind != QLatin1String("constant")
        && kind != QLatin1String("property"))
        return false;
    static const QRegularExpression literal(QStringLiteral(
        R"(^\s*(?:-?\s*\d|["'`]|(?:true|false|null|undefined|nil|None|True|False)\b))"));
    const int at = snippet.indexOf(name);
    if (at < 0)
        return false;
    for (int i = at + name.size(); i < snippet.size(); ++i) {
        const QChar c = snippet.at(i);
        if (c == QLatin1Char('=')) {
            const QChar next = i + 1 < snippet.size() ? snippet.at(i + 1) : QChar();
            if (next == QLatin1Char('=') || next == QLatin1Char('>'))
                return false;
            return literal.match(snippet.midRef(i + 1)).hasMatch();
        }
        // An initializer comes before any body, call or line end.
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('\n'))
            return false;
    }
    return false;
}

} // namespace

RelationLinkTable::RelationLinkTable(const RelationLinkPass& pass)
    : m_scopes(pass.scopes), m_keyIndex(pass.keyIndex), m_nameIndex(pass.nameIndex)
{
    m_slots.reserve(m_keyIndex.size());
    m_slotByKey.reserve(m_keyIndex.size());
    m_targetByName.reserve(m_nameIndex.size());
    m_groupIds.reserve(m_nameIndex.size());
}

// The relation record of the slot's symbol with `label` as its detail; a
// pair that only the name chose says so with "low".
QVariantMap RelationLinkTable::relationRecord(const Slot& slot, const QString& label,
                                              bool byNameAlone) const
{
    QVariantMap record = relationFromSymbol(slot.symbol ? *slot.symbol : QVariantMap(), label);
    if (byNameAlone)
        record.insert(QStringLiteral("confidence"), QStringLiteral("low"));
    return record;
}

bool RelationLinkTable::isCurrentFor(const RelationLinkPass& pass) const
{
    return m_keyIndex.isSharedWith(pass.keyIndex) && m_nameIndex.isSharedWith(pass.nameIndex)
           && m_scopes.collected == pass.scopes.collected
           && m_scopes.implicitSelf == pass.scopes.implicitSelf
           && m_scopes.callConstructs == pass.scopes.callConstructs
           && m_scopes.typeArity == pass.scopes.typeArity
           && m_scopes.namespacePaths == pass.scopes.namespacePaths
           && m_scopes.hostGlobals == pass.scopes.hostGlobals
           && m_scopes.membersNeedReceiver == pass.scopes.membersNeedReceiver
           && m_scopes.baseWord == pass.scopes.baseWord
           && m_scopes.baseOf.isSharedWith(pass.scopes.baseOf)
           && m_scopes.containerOf.isSharedWith(pass.scopes.containerOf);
}

int RelationLinkTable::groupId(const QString& kind, const QString& name)
{
    // Keyed by the two strings the symbol already holds: a joined text would
    // be a new string for every symbol of the file.
    const QPair<QString, QString> kindAndName(kind, name);
    const auto found = m_groupIds.constFind(kindAndName);
    if (found != m_groupIds.constEnd())
        return found.value();
    const int id = m_groupIds.size();
    m_groupIds.insert(kindAndName, id);
    return id;
}

int RelationLinkTable::slotFor(const QString& key)
{
    const auto known = m_slotByKey.constFind(key);
    if (known != m_slotByKey.constEnd())
        return known.value();
    Slot slot;
    slot.key = key;
    // The index is never changed through the table, so the pointer stays valid.
    const auto found = m_keyIndex.constFind(key);
    if (found != m_keyIndex.constEnd()) {
        slot.symbol = &found.value();
        slot.indexed = true;
    }
    const int id = int(m_slots.size());
    m_slots.push_back(std::move(slot));
    m_slotByKey.insert(key, id);
    return id;
}

RelationLinkTable::Slot& RelationLinkTable::described(int id)
{
    Slot& slot = m_slots[size_t(id)];
    if (slot.described)
        return slot;
    slot.described = true;
    if (slot.symbol) {
        const QVariantMap& symbol = *slot.symbol;
        slot.kind = symbol.value(kKind).toString();
        slot.name = symbol.value(kName).toString();
        slot.line = symbol.value(kLine).toInt();
        slot.trimmedSnippet = symbol.value(kSnippet).toString().trimmed();
        slot.callable = isCallableSymbolKind(slot.kind);
        slot.data = holdsData(slot.kind, slot.name, slot.trimmedSnippet);
    }
    slot.group = groupId(slot.kind, slot.name);
    return slot;
}

bool RelationLinkTable::fitsTypeArguments(const QString& key, int typeArguments) const
{
    if (fitsAnyTarget(typeArguments))
        return true;
    const auto found = m_keyIndex.constFind(key);
    if (found == m_keyIndex.constEnd()
        || !takesTypeArguments(found.value().value(kKind).toString()))
        return true;
    return typeArgumentsFit(m_scopes.typeArity, typeArguments,
                            m_scopes.typeParametersOf.value(key));
}

int RelationLinkTable::fittingTargetFor(const QString& name, int typeArguments)
{
    const ThroughKey cacheKey{kFittingTag, typeArguments, QString(), name};
    const auto cached = m_targetThrough.constFind(cacheKey);
    if (cached != m_targetThrough.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(name);
    if (candidates != m_nameIndex.constEnd()) {
        QStringList fitting;
        for (const QString& key : candidates.value()) {
            if (!m_scopes.testKeys.contains(key) && fitsTypeArguments(key, typeArguments))
                fitting.append(key);
        }
        target = indexedSlotFor(bestRelationTargetKey(fitting, m_keyIndex));
    }
    m_targetThrough.insert(cacheKey, target);
    return target;
}

int RelationLinkTable::freeTargetFor(const QString& name, int typeArguments)
{
    // Where no type holds a namesake, the free target is the plain one: its
    // cache by name costs far less than a namesake table per name.
    const auto named = m_nameIndex.constFind(name);
    if (named == m_nameIndex.constEnd())
        return -1;
    const bool allFree = std::none_of(named->cbegin(), named->cend(), [this](const QString& key) {
        return !m_scopes.containerOf.value(key).isEmpty();
    });
    if (allFree)
        return targetFor(name, typeArguments);
    const ThroughKey cacheKey{kFreeTag, typeArguments, QString(), name};
    const auto cached = m_targetThrough.constFind(cacheKey);
    if (cached != m_targetThrough.constEnd())
        return cached.value();
    int target = -1;
    const Namesakes& namesakes = namesakesOf(name, named.value());
    const Pick pick = namesakes.bestByContainer.value(QString());
    if (pick.position >= 0 && fitsTypeArguments(pick.key, typeArguments)) {
        target = slotOfPick(pick);
    } else if (pick.position >= 0) {
        QStringList fitting;
        for (const QString& key : named.value()) {
            if (!m_scopes.testKeys.contains(key) && m_scopes.containerOf.value(key).isEmpty()
                && fitsTypeArguments(key, typeArguments))
                fitting.append(key);
        }
        target = indexedSlotFor(bestRelationTargetKey(fitting, m_keyIndex));
    }
    m_targetThrough.insert(cacheKey, target);
    return target;
}

// Through a receiver of unknown type only the name ties the call to another
// type's member: no second type of the file may define it; where variables
// are seldom typed, it must be a name libraries rarely share; and the
// receiver must be no global of the host.
bool RelationLinkTable::foreignNameLinks(const CallName& call, const QString& ownType,
                                         const Namesakes& namesakes) const
{
    if (m_scopes.membersNeedReceiver && isGenericCallName(call.name))
        return false;
    if (m_scopes.hostGlobals && !scriptBuiltInObject(call.receiver).isEmpty())
        return false;
    // The argument labels choose among the types' namesakes afterwards.
    if (call.labelsKnown)
        return true;
    int types = 0;
    for (auto it = namesakes.bestByContainer.constBegin();
         it != namesakes.bestByContainer.constEnd(); ++it) {
        if (!it.key().isEmpty() && it.key() != ownType && it.value().position >= 0)
            ++types;
    }
    return types == 1;
}

int RelationLinkTable::targetFor(const QString& name, int typeArguments)
{
    if (!fitsAnyTarget(typeArguments))
        return fittingTargetFor(name, typeArguments);
    const auto cached = m_targetByName.constFind(name);
    if (cached != m_targetByName.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(name);
    if (candidates != m_nameIndex.constEnd()) {
        if (m_scopes.testKeys.isEmpty()) {
            target = indexedSlotFor(bestRelationTargetKey(candidates.value(), m_keyIndex));
        } else {
            const Namesakes& namesakes = namesakesOf(name, candidates.value());
            Pick best;
            for (const Pick& pick : namesakes.bestByContainer) {
                if (pick.isBetterThan(best))
                    best = pick;
            }
            target = slotOfPick(best);
        }
    }
    m_targetByName.insert(name, target);
    return target;
}

const RelationLinkTable::Namesakes& RelationLinkTable::namesakesOf(const QString& name,
                                                                   const QStringList& candidates)
{
    const auto known = m_namesakes.constFind(name);
    if (known != m_namesakes.constEnd())
        return known.value();
    Namesakes namesakes;
    int position = 0;
    for (const QString& key : candidates) {
        // A test is never a call target.
        if (m_scopes.testKeys.contains(key)) {
            ++position;
            continue;
        }
        Pick pick;
        pick.rank = relationTargetRank(m_keyIndex.value(key));
        pick.position = position++;
        pick.key = key;
        pick.container = m_scopes.containerOf.value(key);
        Pick& best = namesakes.bestByContainer[pick.container];
        if (!pick.isBetterThan(best))
            continue;
        best = pick;
        if (pick.container.isEmpty())
            continue;
        if (pick.container == namesakes.first.container) {
            namesakes.first = pick;
        } else if (pick.isBetterThan(namesakes.first)) {
            namesakes.second = namesakes.first;
            namesakes.first = pick;
        } else if (pick.isBetterThan(namesakes.second)) {
            namesakes.second = pick;
        }
    }
    return *m_namesakes.insert(name, namesakes);
}

int RelationLinkTable::slotOfPick(const Pick& pick)
{
    return indexedSlotFor(pick.key);
}

int RelationLinkTable::targetThrough(int caller, const CallName& call, bool* byNameAlone)
{
    Slot& callerSlot = m_slots[size_t(caller)];
    if (!callerSlot.ownTypeRead) {
        callerSlot.ownType = m_scopes.ownTypeOf.value(callerSlot.key);
        callerSlot.ownTypeRead = true;
    }
    // A copy: looking targets up may add slots.
    const QString ownType = callerSlot.ownType;
    QString typeName;
    const ReceiverReach reach = receiverReach(call, ownType, m_scopes, &typeName);
    if (byNameAlone)
        *byNameAlone = reach == ReceiverReach::Foreign;
    if (reach == ReceiverReach::Any) {
        // Without a type of its own, a caller reaches no member by its bare
        // name: only what is free in the file.
        if (ownType.isEmpty() && m_scopes.collected && m_scopes.membersNeedReceiver
            && !call.throughReceiver)
            return freeTargetFor(call.name, call.typeArguments);
        if (ownType.isEmpty() || !m_scopes.collected)
            return targetFor(call.name, call.typeArguments);
        // A path through a namespace (ui::helper) is no receiver: it is
        // called as without one.
        const QString receiver = call.receiver.trimmed();
        const bool onOwnObject =
            call.throughReceiver
            && (!call.throughPath || receiver == ownType || isSelfReceiver(receiver)
                || receiver == QLatin1String("static"));
        return memberOrFreeTarget(ownType, call, onOwnObject);
    }
    const QString& scope = reach == ReceiverReach::TypeOnly ? typeName : ownType;
    const ThroughKey cacheKey{int(reach), 0, scope, call.name};
    const auto cached = m_targetThrough.constFind(cacheKey);
    if (cached != m_targetThrough.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(call.name);
    if (candidates != m_nameIndex.constEnd()) {
        const Namesakes& namesakes = namesakesOf(call.name, candidates.value());
        if (reach == ReceiverReach::TypeOnly) {
            target = slotOfPick(namesakes.bestByContainer.value(typeName));
        } else if (foreignNameLinks(call, ownType, namesakes)) {
            // Neither free nor the caller's own type's.
            target = slotOfPick(namesakes.first.container != ownType ? namesakes.first
                                                                     : namesakes.second);
        }
    }
    m_targetThrough.insert(cacheKey, target);
    return target;
}

// Inside a type's member: through self (or the own type) the call reaches
// the own type's member, then a base's, or nothing; without receiver it
// reaches those first where self is implicit, else a free symbol or one of
// them, never a member of an unrelated type.
int RelationLinkTable::memberOrFreeTarget(const QString& ownType, const CallName& call,
                                          bool onOwnObject)
{
    const bool bare = !onOwnObject;
    const ThroughKey cacheKey{bare ? kBareInTypeTag : kSelfTag, call.typeArguments, ownType,
                              call.name};
    const auto cached = m_targetThrough.constFind(cacheKey);
    if (cached != m_targetThrough.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(call.name);
    if (candidates != m_nameIndex.constEnd()) {
        const QStringList& keys = candidates.value();
        const Namesakes& namesakes = namesakesOf(call.name, keys);
        const QStringList chain = ownTypeChain(ownType, m_scopes, bare);
        // The best namesake in a container that takes what the call writes:
        // the container's best when it does, else the best of those that do.
        auto bestIn = [&](const QString& container) {
            const Pick pick = namesakes.bestByContainer.value(container);
            if (pick.position < 0 || fitsTypeArguments(pick.key, call.typeArguments))
                return pick;
            Pick fitting;
            for (int i = 0; i < keys.size(); ++i) {
                const QString& key = keys.at(i);
                if (m_scopes.containerOf.value(key) != container || m_scopes.testKeys.contains(key)
                    || !fitsTypeArguments(key, call.typeArguments))
                    continue;
                Pick candidate;
                candidate.rank = relationTargetRank(m_keyIndex.value(key));
                candidate.position = i;
                candidate.key = key;
                candidate.container = container;
                if (candidate.isBetterThan(fitting))
                    fitting = candidate;
            }
            return fitting;
        };
        Pick best;
        if (!bare || m_scopes.implicitSelf) {
            // Nearest type first.
            for (const QString& type : chain) {
                const Pick pick = bestIn(type);
                if (pick.position >= 0) {
                    best = pick;
                    break;
                }
            }
        }
        if (bare && best.position < 0) {
            best = bestIn(QString());
            // Where members are not in scope without a receiver, a bare call
            // reaches only what is free: the own type's namesake (a static
            // property that holds the function) is no candidate.
            if (!m_scopes.implicitSelf && !m_scopes.membersNeedReceiver) {
                for (const QString& type : chain) {
                    const Pick pick = bestIn(type);
                    if (pick.position >= 0 && pick.isBetterThan(best))
                        best = pick;
                }
            }
        }
        target = best.position >= 0 ? slotOfPick(best) : -1;
    }
    m_targetThrough.insert(cacheKey, target);
    return target;
}

int RelationLinkTable::ownMemberTarget(const QString& ownType, const QString& name)
{
    const ThroughKey cacheKey{kOwnMemberTag, 0, ownType, name};
    const auto cached = m_targetThrough.constFind(cacheKey);
    if (cached != m_targetThrough.constEnd())
        return cached.value();
    int target = -1;
    const auto candidates = m_nameIndex.constFind(name);
    if (candidates != m_nameIndex.constEnd()) {
        target = slotOfPick(namesakesOf(name, candidates.value()).bestByContainer.value(ownType));
    }
    m_targetThrough.insert(cacheKey, target);
    return target;
}

bool RelationLinkTable::linkCallThrough(RelationLinkPass& pass, int caller, const CallName& call,
                                        bool callableTargetsOnly)
{
    if (call.name.isEmpty() || !m_slots[caller].indexed)
        return false;
    bool byNameAlone = false;
    int target = targetThrough(caller, call, &byNameAlone);
    if (call.labelsKnown) {
        pass.labelledCalls.insert(qMakePair(m_slots[size_t(caller)].key, call.name));
        bool ambiguous = false;
        // Through a receiver of unknown type any other type's namesake may
        // be the one called: the overload the labels fill is sought in each.
        // A copy: looking targets up may add slots.
        const QString ownType = m_slots[size_t(caller)].ownType;
        const QString* across = byNameAlone ? &ownType : nullptr;
        if (target >= 0)
            target = labelFittingTarget(target, call, &ambiguous, across);
        byNameAlone = byNameAlone || ambiguous;
    }
    return linkCallTo(pass, caller, target, callableTargetsOnly, byNameAlone);
}

bool RelationLinkTable::labelsFit(const QString& key, const CallName& call)
{
    auto known = m_parameters.constFind(key);
    if (known == m_parameters.constEnd()) {
        QVector<DeclaredParameter> parameters;
        const QVariantMap symbol = m_keyIndex.value(key);
        const bool read = swiftDeclaredParameters(symbol.value(kSnippet).toString(),
                                                  symbol.value(kName).toString(), &parameters);
        known = m_parameters.insert(key, std::make_pair(read, parameters));
    }
    return !known->first
           || argumentLabelsFit(known->second, call.argumentLabels, call.trailingClosure);
}

int RelationLinkTable::labelFittingTarget(int target, const CallName& call, bool* ambiguous,
                                          const QString* acrossTypesBut)
{
    const QString& targetKey = m_slots[size_t(target)].key;
    const QString cacheKey = targetKey + QLatin1Char('|')
                             + call.argumentLabels.join(QLatin1Char(':'))
                             + (call.trailingClosure ? QStringLiteral("{}") : QString())
                             + (acrossTypesBut ? QLatin1Char('*') + *acrossTypesBut : QString());
    auto cached = m_labelFitting.constFind(cacheKey);
    if (cached == m_labelFitting.constEnd()) {
        // The target when the labels fit it, else an overload of its
        // container that they fit; several that fit leave the choice to the
        // name alone.
        const QString container = m_scopes.containerOf.value(targetKey);
        const bool targetFits = labelsFit(targetKey, call);
        Pick best;
        int fitting = targetFits ? 1 : 0;
        const QStringList keys = m_nameIndex.value(call.name);
        for (int i = 0; i < keys.size(); ++i) {
            const QString& key = keys.at(i);
            if (key == targetKey || m_scopes.testKeys.contains(key)
                || m_scopes.containerOf.value(key) != container || !labelsFit(key, call))
                continue;
            ++fitting;
            Pick candidate;
            candidate.rank = relationTargetRank(m_keyIndex.value(key));
            candidate.position = i;
            candidate.key = key;
            if (candidate.isBetterThan(best))
                best = candidate;
        }
        if (!targetFits && best.position < 0 && acrossTypesBut) {
            // Every other type's overload the labels fill; of several, the
            // best by rank, chosen by the name alone.
            for (int i = 0; i < keys.size(); ++i) {
                const QString& key = keys.at(i);
                const QString& owner = m_scopes.containerOf.value(key);
                if (owner == container || owner == *acrossTypesBut
                    || m_scopes.testKeys.contains(key) || !labelsFit(key, call))
                    continue;
                ++fitting;
                Pick candidate;
                candidate.rank = relationTargetRank(m_keyIndex.value(key));
                candidate.position = i;
                candidate.key = key;
                if (candidate.isBetterThan(best))
                    best = candidate;
            }
        }
        const int chosen = targetFits ? target : (best.position >= 0 ? slotOfPick(best) : -1);
        cached = m_labelFitting.insert(cacheKey, std::make_pair(chosen, fitting > 1));
    }
    if (ambiguous)
        *ambiguous = cached->second;
    return cached->first;
}

void RelationLinkTable::file(Book& book, int group, int line, const QString& trimmedSnippet)
{
    if (!book.grouped) {
        book.members.push_back(Member{group, line, trimmedSnippet});
        if (book.members.size() <= size_t(kScannedMembers))
            return;
        book.grouped = std::make_unique<Grouped>();
        std::vector<Member> members;
        members.swap(book.members);
        for (const Member& member : members)
            file(book, member.group, member.line, member.trimmedSnippet);
        return;
    }
    Grouped& grouped = *book.grouped;
    auto place = grouped.places.constFind(group);
    if (place == grouped.places.constEnd()) {
        place = grouped.places.insert(group, int(grouped.groups.size()));
        grouped.groups.emplace_back();
    }
    grouped.groups[size_t(place.value())].add(line, trimmedSnippet);
}

bool RelationLinkTable::hasDuplicate(Book& book, int group, int line, const QString& trimmedSnippet)
{
    if (book.grouped) {
        const auto place = book.grouped->places.constFind(group);
        return place != book.grouped->places.constEnd()
               && book.grouped->groups[size_t(place.value())].hasDuplicate(line, trimmedSnippet);
    }
    for (const Member& member : book.members) {
        if (member.group == group
            && NamesakeRelations::areDuplicates(line, trimmedSnippet, member.line,
                                                member.trimmedSnippet))
            return true;
    }
    return false;
}

bool RelationLinkTable::claim(Book& book, const QVariantList& list, const Slot& slot)
{
    // Entries appended to the list directly are filed on the next claim; a
    // list replaced by a shorter one is filed anew.
    if (book.filed > list.size())
        book = Book();
    for (; book.filed < list.size(); ++book.filed) {
        const QVariantMap entry = list.at(book.filed).toMap();
        file(book, groupId(entry.value(kKind).toString(), entry.value(kName).toString()),
             entry.value(kLine).toInt(), entry.value(kSnippet).toString().trimmed());
    }
    if (hasDuplicate(book, slot.group, slot.line, slot.trimmedSnippet))
        return false;
    file(book, slot.group, slot.line, slot.trimmedSnippet);
    book.filed = list.size() + 1; // the entry the caller appends next
    return true;
}

void RelationLinkTable::link(RelationLinkPass& pass, int callerSlot, int targetSlot,
                             bool byNameAlone)
{
    static const QString calls = QStringLiteral("calls");
    static const QString calledBy = QStringLiteral("called by");
    Slot& caller = described(callerSlot);
    Slot& target = described(targetSlot);

    QVariantList& outgoing = pass.outgoing[caller.key];
    if (claim(caller.outgoing, outgoing, target)) {
        QVariantMap& record = byNameAlone ? target.lowCallsRecord : target.callsRecord;
        if (record.isEmpty())
            record = relationRecord(target, calls, byNameAlone);
        outgoing.append(record);
    }
    QVariantList& incoming = pass.incoming[target.key];
    if (claim(target.incoming, incoming, caller)) {
        QVariantMap& record = byNameAlone ? caller.lowCalledByRecord : caller.calledByRecord;
        if (record.isEmpty())
            record = relationRecord(caller, calledBy, byNameAlone);
        incoming.append(record);
    }
}

bool RelationLinkTable::linkCall(RelationLinkPass& pass, int caller, const QString& name,
                                 bool callableTargetsOnly)
{
    // As relationTargetKey: both ends indexed, no call of the caller itself.
    if (name.isEmpty() || !m_slots[caller].indexed)
        return false;
    return linkCallTo(pass, caller, targetFor(name), callableTargetsOnly);
}

bool RelationLinkTable::linkCallTo(RelationLinkPass& pass, int caller, int target,
                                   bool callableTargetsOnly, bool byNameAlone)
{
    if (target < 0 || target == caller || !m_slots[caller].indexed)
        return false;
    if (callableTargetsOnly && !described(target).callable)
        return false;
    if (described(target).data)
        return false;
    link(pass, caller, target, byNameAlone);
    return true;
}
