/*
 * Fills symbol records with the parameters and return text read from the syntax tree. Callable
 * nodes are first indexed by line; each callable or component symbol then looks up its own line
 * and picks the candidate whose name fits. Symbols without a match keep the fields they came with.
 */
#include "syntax/AstSignatures.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/AstReturnTypes.h"

#include <QVariantMap>
#include <QVector>

#include <utility>

namespace {

// The node that declares the symbol: its name, or the last dotted part of
// its name, matches; or it is the only callable of the line and has no name.
TSNode declaringNode(const QList<TSNode>& candidates, const QString& name, const QByteArray& source)
{
    // A candidate named Foo.bar matches the symbol bar, and the first match wins. An unnamed
    // callable is accepted only when alone on its line, since with two there is no telling which
    // is meant.
    for (const TSNode& candidate : candidates) {
        const QString callable = astCallableName(candidate, source);
        if (callable == name || callable.mid(callable.lastIndexOf(QLatin1Char('.')) + 1) == name
            || (candidates.size() == 1 && callable.isEmpty()))
            return candidate;
    }
    // A zeroed node counts as null, which callers test for.
    return TSNode{};
}

} // namespace

void indexAstCallableNode(TSNode node, TSNode parent, AstNodesByLine& nodesByLine)
{
    if (!isAstCallableNode(node))
        return;
    const int line = lineOf(node);
    // Any parent starting on another line adds a second entry, so a line's candidates can include
    // callables that begin further down; the name check sorts them out.
    nodesByLine.insert(line, node);
    // A function value that starts below its declarator is also found under
    // the declarator's line.
    if (!ts_node_is_null(parent) && lineOf(parent) != line)
        nodesByLine.insert(lineOf(parent), node);
}

void indexAstCallableNodes(TSNode root, AstNodesByLine& nodesByLine)
{
    // Each node is handed its parent.
    walkNamedPreOrder(root, TSNode{}, [&nodesByLine](TSNode node, TSNode parent) {
        indexAstCallableNode(node, parent, nodesByLine);
        // The returned node becomes the parent state of its children; the root gets a null parent.
        return node;
    });
}

QVariantList applyAstSymbolSignature(QVariantList symbols, const AstNodesByLine& nodesByLine,
                                     const QByteArray& source, const QString& dialect)
{
    updateSymbolTree(symbols, [&](QVariantMap& symbol, int) {
        const QString kind = symbol.value(QStringLiteral("kind")).toString();
        if (!isCallableSymbolKind(kind) && kind != QLatin1String("component"))
            return;
        // The symbol's line must be counted the same way as lineOf counts, or the lookup finds
        // nothing.
        const TSNode node =
            declaringNode(nodesByLine.values(symbol.value(QStringLiteral("line")).toInt()),
                          symbol.value(QStringLiteral("name")).toString(), source);
        if (!ts_node_is_null(node)) {
            symbol.insert(QStringLiteral("parameters"), astParameters(node, source, dialect));
            symbol.insert(QStringLiteral("returns"), astReturns(node, source, dialect));
            symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("ast"));
        }
    });
    return symbols;
}

QVariantList applyAstSignatures(QVariantList symbols, const QByteArray& source,
                                const QString& language)
{
    const TSLanguage* grammar = languageForName(language);
    if (!grammar || symbols.isEmpty())
        return symbols;
    // Indexed nodes point into this document's tree, so it has to outlive both the index and the
    // symbol update.
    AstDocument document(grammar, source);
    if (!document.ok())
        return symbols;
    AstNodesByLine nodesByLine;
    indexAstCallableNodes(document.root(), nodesByLine);
    return applyAstSymbolSignature(std::move(symbols), nodesByLine, source,
                                   astSignatureDialect(language));
}
