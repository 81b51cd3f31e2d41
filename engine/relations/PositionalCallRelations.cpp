#include "relations/PositionalCallRelations.h"

#include "relations/CallLinkWalk.h"
#include "relations/Relations.h"
#include "syntax/AstFrame.h"

QVariantList applyPositionalCallRelations(const QVariantList& symbols, TSNode root,
                                          const QHash<quint32, QString>& startMap,
                                          const QSet<QString>& callNodeTypes,
                                          const CalleeNameFunction& calleeName, bool implicitSelf,
                                          bool namespacePaths)
{
    RelationLinkPass pass;
    collectSymbolsByKey(symbols, pass.keyIndex, pass.nameIndex);
    collectSymbolScopes(symbols, pass);
    pass.scopes.implicitSelf = implicitSelf;
    pass.scopes.namespacePaths = namespacePaths;
    if (!pass.keyIndex.isEmpty() && !ts_node_is_null(root) && calleeName) {
        CallLinkRules rules;
        rules.callerAt = [&](TSNode node, const QString& inherited, const CallLinkAncestors&) {
            // The root shares its start byte with a declaration that opens the
            // file, but it is no declaration: code outside every mapped
            // declaration belongs to no caller.
            if (ts_node_eq(node, root))
                return inherited;
            const QString key = startMap.value(ts_node_start_byte(node));
            return !key.isEmpty() && pass.keyIndex.contains(key) ? key : inherited;
        };
        rules.calleeOf = [&](TSNode node) {
            return callNodeTypes.contains(typeOf(node)) ? calleeName(node) : CallName();
        };
        rules.callableTargetsOnly = true;
        walkCallLinks(root, QString(), pass, rules);
    }
    return applyRelationsToSymbols(symbols, pass.outgoing, pass.incoming);
}
