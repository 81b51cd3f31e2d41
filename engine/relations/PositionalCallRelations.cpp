#include "relations/PositionalCallRelations.h"

#include "relations/RelationLinkTable.h"
#include "relations/Relations.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <vector>

QVariantList applyPositionalCallRelations(const QVariantList& symbols, TSNode root,
                                          const QHash<quint32, QString>& startMap,
                                          const QSet<QString>& callNodeTypes,
                                          const CalleeNameFunction& calleeName, bool implicitSelf,
                                          bool namespacePaths,
                                          const std::function<void(TSNode)>& visitCall)
{
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    collectSymbolScopes(symbols, pass);
    pass.scopes.implicitSelf = implicitSelf;
    pass.scopes.namespacePaths = namespacePaths;
    const bool linking = !pass.keyIndex.isEmpty() && calleeName;
    if (!ts_node_is_null(root) && (linking || visitCall)) {
        // Callers are held as the link table's slots and call node types are
        // told by grammar symbol: the walk visits every named node.
        RelationLinkTable* table = linking ? &pass.linkTable() : nullptr;
        const TSLanguage* language = ts_node_language(root);
        std::vector<signed char> isCallType(ts_language_symbol_count(language), -1);
        walkNamedPreOrder(root, -1, [&](TSNode node, int inherited) {
            int caller = inherited;
            // The root shares its start byte with a declaration that opens the
            // file, but it is no declaration: code outside every mapped
            // declaration belongs to no caller.
            if (table && !ts_node_eq(node, root)) {
                const auto mapped = startMap.constFind(ts_node_start_byte(node));
                const int own = mapped == startMap.constEnd() ? -1 : table->indexedSlotFor(*mapped);
                if (own >= 0)
                    caller = own;
            }
            if (caller < 0 && !visitCall)
                return caller;
            const TSSymbol symbol = ts_node_symbol(node);
            bool isCall = false;
            if (symbol < isCallType.size()) {
                signed char& known = isCallType[symbol];
                if (known < 0)
                    known = callNodeTypes.contains(typeOf(node)) ? 1 : 0;
                isCall = known == 1;
            } else {
                isCall = callNodeTypes.contains(typeOf(node));
            }
            if (!isCall)
                return caller;
            if (visitCall)
                visitCall(node);
            if (caller >= 0) {
                const CallName callee = calleeName(node);
                if (!callee.name.isEmpty())
                    table->linkCallThrough(pass, caller, callee, true);
            }
            return caller;
        });
    }
    return applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
}
