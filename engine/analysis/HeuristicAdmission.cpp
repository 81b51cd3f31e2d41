#include "analysis/HeuristicAdmission.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolMerge.h"
#include "analysis/SymbolTreeWalk.h"
#include "relations/Relations.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <vector>

namespace {

const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kMembers = QStringLiteral("members");
const QString kCalls = QStringLiteral("calls");
const QString kCalledBy = QStringLiteral("calledBy");

bool hasMemberNamed(const QVariantList& members, const QString& name)
{
    for (const QVariant& member : members) {
        if (member.toMap().value(kName).toString() == name)
            return true;
    }
    return false;
}

// A declaration's header spans a few lines at most.
constexpr int kMaxHeaderLines = 8;

// Whether the tree lists the symbol's declaration itself (`listedKeys`: the
// kind, name and line of each top-level tree symbol joined by "|"), starting
// below the run of damaged lines the symbol stands on.
bool listedBelowDamage(const QSet<QString>& listedKeys, const QVariantMap& symbol,
                       const QSet<int>& damagedLines)
{
    const int line = symbol.value(kLine).toInt();
    const QString prefix = symbol.value(QStringLiteral("kind")).toString() + QLatin1Char('|')
                           + symbol.value(kName).toString() + QLatin1Char('|');
    for (int below = line + 1; below <= line + kMaxHeaderLines; ++below) {
        if (listedKeys.contains(prefix + QString::number(below)))
            return true;
        if (!damagedLines.contains(below))
            return false;
    }
    return false;
}

} // namespace

QVariantList heuristicSymbolsOnLines(const QVariantList& heuristicSymbols,
                                     const QSet<int>& damagedLines, QVariantList owners,
                                     QVariantList& updatedOwners)
{
    QVariantList admitted;
    QSet<QString> topLevelKeys;
    for (const QVariant& owner : qAsConst(owners))
        topLevelKeys.insert(symbolKey(owner.toMap()));
    for (const QVariant& item : heuristicSymbols) {
        QVariantMap symbol = item.toMap();
        if (damagedLines.contains(symbol.value(kLine).toInt())) {
            if (listedBelowDamage(topLevelKeys, symbol, damagedLines))
                continue;
            symbol.insert(kCalledBy, QVariantList());
            admitted.append(symbol);
            continue;
        }
        QVariantList collected;
        for (const QVariant& entry : symbol.value(kMembers).toList()) {
            QVariantMap member = entry.toMap();
            if (!damagedLines.contains(member.value(kLine).toInt()))
                continue;
            member.insert(kCalls, QVariantList());
            member.insert(kCalledBy, QVariantList());
            member.insert(QStringLiteral("sourceMode"), QStringLiteral("heuristic"));
            member.insert(QStringLiteral("confidence"), QStringLiteral("medium"));
            collected.append(member);
        }
        if (collected.isEmpty())
            continue;
        const QString ownerName = symbol.value(kName).toString();
        for (int i = 0; i < owners.size(); ++i) {
            QVariantMap owner = owners.at(i).toMap();
            if (owner.value(kName).toString() != ownerName)
                continue;
            QVariantList members = owner.value(kMembers).toList();
            for (const QVariant& member : qAsConst(collected)) {
                if (!hasMemberNamed(members, member.toMap().value(kName).toString()))
                    members.append(member);
            }
            owner.insert(kMembers, members);
            owners[i] = owner;
            break;
        }
    }
    updatedOwners = owners;
    return admitted;
}

QVariantList linkAdmittedHeuristicCalls(QVariantList symbols, int admittedFrom)
{
    // Symbols are told apart by their place in the tree, not by kind, name
    // and line, which namesakes declared on one line share: the n-th symbol
    // of a key in pre-order is its n-th occurrence.
    const std::vector<QVariantMap*> inPlace = symbolsInPlace(symbols);
    QHash<const QVariantMap*, int> indexOf;
    QHash<QString, QVector<int>> byKey; // key -> symbols of that key, in pre-order
    for (int i = 0; i < int(inPlace.size()); ++i) {
        indexOf.insert(inPlace[size_t(i)], i);
        byKey[symbolKey(*inPlace[size_t(i)])].append(i);
    }
    // The callee a call entry names: among its namesakes, the one whose
    // declaration text the entry repeats, else the first.
    const auto calleeOf = [&](const QVariantMap& entry) {
        const auto found = byKey.constFind(symbolKey(entry));
        if (found == byKey.constEnd())
            return -1;
        const QString snippet = entry.value(QStringLiteral("snippet")).toString();
        for (int index : *found) {
            if (inPlace[size_t(index)]->value(QStringLiteral("snippet")).toString() == snippet)
                return index;
        }
        return found->first();
    };

    QHash<int, QVariantList> additions;
    for (int i = qMax(0, admittedFrom); i < symbols.size(); ++i) {
        QVariantMap* symbol = static_cast<QVariantMap*>(symbols[i].data());
        QVariantList kept;
        for (const QVariant& entry : symbol->value(kCalls).toList()) {
            const int callee = calleeOf(entry.toMap());
            if (callee < 0)
                continue;
            kept.append(entry.toMap());
            additions[callee].append(relationFromSymbol(*symbol));
        }
        symbol->insert(kCalls, kept);
    }
    for (auto it = additions.cbegin(); it != additions.cend(); ++it) {
        QVariantMap* callee = inPlace[size_t(it.key())];
        callee->insert(kCalledBy, mergeUniqueRelations(callee->value(kCalledBy).toList(), *it));
    }
    return symbols;
}
