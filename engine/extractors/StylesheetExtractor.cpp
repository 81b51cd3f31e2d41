#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "parsers/CssClassIndex.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Where the nearest enclosing anchors of a node's symbols stand in the list
// of anchors on its path (-1 for none). They are handed down the walk so
// that no parent chain is climbed: asking a node for its parent costs a
// descent from the root, and error recovery can nest selectors hundreds of
// thousands deep, so what each level holds is kept small.
struct CssAnchors {
    int rule = -1;        // nearest "rule_set" or "block"
    int declaration = -1; // nearest "declaration" or "block"
};

// Class selectors and custom properties in document order. The walk holds
// only the path to the current node, so that neither deep nesting nor a node
// of thousands of children costs more than the tree itself. With `countOnly`
// each symbol is an empty record: only their number is read, and a damaged
// sheet of many selectors is counted while two of its trees are held.
QVariantList walkCssNodes(TSNode root, const QByteArray& utf8, bool countOnly)
{
    QVariantList symbols;
    QSet<QString> seenClasses;
    // The anchors on the path to the current node, outermost first.
    std::vector<TSNode> anchorNodes;
    const auto anchorAt = [&anchorNodes](int index, TSNode fallback) {
        return index < 0 ? fallback : anchorNodes[size_t(index)];
    };
    // The snippet of the anchor last used: the classes of one rule share it.
    QPair<TSNode, QString> lastSnippet{TSNode{}, QString()};
    const auto snippetOf = [&](TSNode at) {
        if (!ts_node_eq(lastSnippet.first, at))
            lastSnippet = qMakePair(at, nodeSnippet(at, utf8, 10));
        return lastSnippet.second;
    };
    walkNamedPreOrder(root, CssAnchors(), [&](TSNode node, CssAnchors anchors) {
        const QString type = typeOf(node);
        const bool block = type == QLatin1String("block");
        const bool rule = block || type == QLatin1String("rule_set");
        const bool declaration = block || type == QLatin1String("declaration");
        if (rule || declaration) {
            // Every anchor above this node comes no later than its nearest
            // one: those listed after it lie off the path.
            anchorNodes.resize(size_t(std::max(anchors.rule, anchors.declaration) + 1));
            anchorNodes.push_back(node);
            const int at = int(anchorNodes.size()) - 1;
            if (rule)
                anchors.rule = at;
            if (declaration)
                anchors.declaration = at;
        }
        if (type == QLatin1String("class_selector")) {
            const QString name = cssClassSelectorName(node, utf8);
            const TSNode at = anchorAt(anchors.rule, node);
            // Listed once per rule, at the line the selector names it: a
            // selector list can run over many lines before its block.
            const QString key = name + QLatin1Char(':') + QString::number(lineOf(at));
            if (!seenClasses.contains(key)) {
                seenClasses.insert(key);
                if (countOnly)
                    symbols.append(QVariantMap());
                else
                    symbols.append(withEndLine(
                        SymbolParser::makeSymbol(QStringLiteral("class"), name, lineOf(node),
                                                 QString(), QVariantList(), snippetOf(at)),
                        at));
            }
        } else if (type == QLatin1String("property_name")) {
            const QString text = textOf(node, utf8);
            if (text.startsWith(QLatin1String("--")) && countOnly) {
                symbols.append(QVariantMap());
            } else if (text.startsWith(QLatin1String("--"))) {
                const TSNode at = anchorAt(anchors.declaration, node);
                symbols.append(withEndLine(
                    SymbolParser::makeSymbol(QStringLiteral("custom-property"), text, lineOf(at),
                                             QString(), QVariantList(), snippetOf(at)),
                    at));
            }
        }
        return anchors;
    });
    return symbols;
}

} // namespace

QVariantMap SymbolParser::parseCssTreeSitter(const QString& path, const QString& text) const
{
    const QString language = QStringLiteral("css");
    const QString fileName = QFileInfo(path).fileName();
    const QByteArray utf8 = text.toUtf8();
    QVariantMap result = makeResultSkeleton(path, fileName, language);
    {
        AstDocument document(languageForName(language), astParseBytes(utf8));
        if (!document.ok())
            return result;
        if (countOnlyExtraction(document))
            return countedSymbolsResult(result, walkCssNodes(document.root(), utf8, true));
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
        result.insert(QStringLiteral("symbols"), walkCssNodes(document.root(), utf8, false));
    }
    if (detectLanguage(path) == language)
        enrichCssAnalysisWithHtmlUsage(result, path, text);
    return result;
}
