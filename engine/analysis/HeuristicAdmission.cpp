#include "analysis/HeuristicAdmission.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolMerge.h"
#include "analysis/SymbolTreeWalk.h"
#include "relations/Relations.h"

#include <QHash>
#include <QPair>

namespace {

const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kMembers = QStringLiteral("members");
const QString kCalls = QStringLiteral("calls");
const QString kCalledBy = QStringLiteral("calledBy");

// Keys of every symbol of the tree, members at any depth.
QSet<QString> treeKeys(const QVariantList& symbols)
{
    QSet<QString> keys;
    forEachSymbolPreOrder(symbols,
                          [&keys](const QVariantMap& symbol) { keys.insert(symbolKey(symbol)); });
    return keys;
}

QVariantList addCalledBy(const QVariantList& symbols, const QHash<QString, QVariantList>& additions)
{
    return rebuildSymbolTree(symbols, [&additions](QVariantMap& symbol, int) {
        const auto added = additions.constFind(symbolKey(symbol));
        if (added != additions.constEnd())
            symbol.insert(kCalledBy,
                          mergeUniqueRelations(symbol.value(kCalledBy).toList(), *added));
    });
}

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

QVariantList linkAdmittedHeuristicCalls(QVariantList symbols, const QVariantList& admitted)
{
    QSet<QString> admittedKeys;
    for (const QVariant& item : admitted)
        admittedKeys.insert(symbolKey(item.toMap()));
    const QSet<QString> knownKeys = treeKeys(symbols);

    QHash<QString, QVariantList> additions;
    for (int i = 0; i < symbols.size(); ++i) {
        QVariantMap symbol = symbols.at(i).toMap();
        if (!admittedKeys.contains(symbolKey(symbol)))
            continue;
        QVariantList kept;
        for (const QVariant& entry : symbol.value(kCalls).toList()) {
            const QString calleeKey = symbolKey(entry.toMap());
            if (!knownKeys.contains(calleeKey))
                continue;
            kept.append(entry.toMap());
            additions[calleeKey].append(relationFromSymbol(symbol));
        }
        symbol.insert(kCalls, kept);
        symbols[i] = symbol;
    }
    if (additions.isEmpty())
        return symbols;
    return addCalledBy(symbols, additions);
}
