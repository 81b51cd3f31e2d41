#include "relations/PositionalCallRelations.h"

#include "analysis/FactsOnly.h"
#include "relations/LocalFunctionTargets.h"
#include "relations/RelationLinkTable.h"
#include "relations/Relations.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/BlockScopes.h"

#include <algorithm>
#include <vector>

namespace {

// Whether a node is of one of the call node types, told by grammar symbol so
// that a walk over every node compares each type's name once.
class CallNodeTypes {
public:
    CallNodeTypes(TSNode root, const QSet<QString>& types)
        : m_types(types), m_known(ts_language_symbol_count(ts_node_language(root)), -1)
    {}

    bool holds(TSNode node)
    {
        const TSSymbol symbol = ts_node_symbol(node);
        if (symbol >= m_known.size())
            return m_types.contains(typeOf(node));
        signed char& known = m_known[symbol];
        if (known < 0)
            known = m_types.contains(typeOf(node)) ? 1 : 0;
        return known == 1;
    }

private:
    const QSet<QString>& m_types;
    std::vector<signed char> m_known;
};

// The start bytes of the mapped declarations, met in the order of a
// pre-order walk, whose nodes start at the same byte or later: each node is
// looked up in the map only when a declaration starts where it does.
class DeclarationStarts {
public:
    explicit DeclarationStarts(const QHash<quint32, QString>& startMap)
    {
        m_starts.reserve(size_t(startMap.size()));
        for (auto it = startMap.constBegin(); it != startMap.constEnd(); ++it)
            m_starts.push_back(it.key());
        std::sort(m_starts.begin(), m_starts.end());
    }

    // Whether a declaration starts at `start`, no earlier than the last asked.
    bool startsAt(quint32 start)
    {
        while (m_next < m_starts.size() && m_starts[m_next] < start)
            ++m_next;
        return m_next < m_starts.size() && m_starts[m_next] == start;
    }

private:
    std::vector<quint32> m_starts;
    size_t m_next = 0;
};

} // namespace

QVariantList applyPositionalCallRelations(QVariantList symbols, TSNode root,
                                          const QHash<quint32, QString>& startMap,
                                          const QSet<QString>& callNodeTypes,
                                          const CalleeNameFunction& calleeName, bool implicitSelf,
                                          bool namespacePaths,
                                          const std::function<void(TSNode)>& visitCall,
                                          BlockScopeLanguage scoped, const QByteArray* text)
{
    if (!linkingCallsInFile()) {
        // The calls are still visited, for what the caller reads off them.
        if (visitCall && !ts_node_is_null(root)) {
            CallNodeTypes calls(root, callNodeTypes);
            walkNamedTreePreorder(root, [&](TSNode node, int) {
                if (calls.holds(node))
                    visitCall(node);
                return true;
            });
        }
        return symbols;
    }
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    collectSymbolScopes(symbols, pass);
    pass.scopes.implicitSelf = implicitSelf;
    pass.scopes.membersNeedReceiver = !implicitSelf;
    pass.scopes.namespacePaths = namespacePaths;
    const bool linking = !pass.keyIndex.isEmpty() && calleeName;
    if (!ts_node_is_null(root) && (linking || visitCall)) {
        // Callers are held as the link table's slots and call node types are
        // told by grammar symbol: the walk visits every named node.
        RelationLinkTable* table = linking ? &pass.linkTable() : nullptr;
        CallNodeTypes calls(root, callNodeTypes);
        // A bare call reaches the binding of its name in the innermost scope
        // that declares it, when one does.
        const QByteArray noText;
        BlockScopeStack scopes(linking && text ? scoped : BlockScopeLanguage::None,
                               text ? *text : noText);
        LocalFunctionTargets locals(pass);
        DeclarationStarts starts(startMap);
        const TSFieldId functionField =
            ts_language_field_id_for_name(ts_node_language(root), "function", 8);
        struct Handed {
            int caller;
            int scopes; // open at the node's parent
        };
        walkNamedPreOrder(root, Handed{-1, 0}, [&](TSNode node, const Handed& handed) {
            int caller = handed.caller;
            if (scopes.active()) {
                scopes.leaveTo(handed.scopes);
                scopes.enter(node);
            }
            const int open = scopes.depth();
            // The root shares its start byte with a declaration that opens the
            // file, but it is no declaration: code outside every mapped
            // declaration belongs to no caller.
            const quint32 start = ts_node_start_byte(node);
            if (table && starts.startsAt(start) && !ts_node_eq(node, root)) {
                const auto mapped = startMap.constFind(start);
                const int own =
                    mapped == startMap.constEnd()
                        ? -1
                        : table->indexedSlotFor(pass.declaredKeyAt(
                            *mapped, start, caller >= 0 ? table->keyOf(caller) : QString()));
                if (own >= 0)
                    caller = own;
            }
            if (caller < 0 && !visitCall)
                return Handed{caller, open};
            if (!calls.holds(node))
                return Handed{caller, open};
            if (visitCall)
                visitCall(node);
            if (caller < 0)
                return Handed{caller, open};
            const CallName callee = calleeName(node);
            if (callee.name.isEmpty())
                return Handed{caller, open};
            const BlockBinding* bound =
                scopes.active()
                        && isNodeType(functionField ? ts_node_child_by_field_id(node, functionField)
                                                    : TSNode{},
                                      "identifier")
                    ? scopes.lookUp(callee.name, start)
                    : nullptr;
            if (!bound) {
                table->linkCallThrough(pass, caller, callee, true);
            } else {
                const int target = locals.slotOf(callee.name, bound->functionLine);
                if (target >= 0)
                    table->linkCallTo(pass, caller, target, true);
            }
            return Handed{caller, open};
        });
    }
    // The pass's copies of the symbols go before the symbols are written, so
    // that a symbol is held once, not once here and once detached.
    pass.releaseSymbols();
    return applyRelationsToSymbols(std::move(symbols), pass.outgoing, pass.incoming);
}
