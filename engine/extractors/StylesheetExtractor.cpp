#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "parsers/CssClassIndex.h"
#include "relations/CallLinkWalk.h"
#include "syntax/AstFrame.h"

#include <QFileInfo>
#include <QSet>
#include <QVector>

namespace {

// One node of the walk with the nearest enclosing anchors of its symbols,
// carried down so that no parent chain is climbed: asking a node for its
// parent costs a descent from the root, and error recovery can nest
// selectors thousands deep.
struct CssWalkEntry {
    TSNode node;
    TSNode ruleAnchor;        // nearest "rule_set" or "block"
    TSNode declarationAnchor; // nearest "declaration" or "block"
};

// Class selectors and custom properties in document order. The walk keeps its
// own stack so that a deeply nested sheet cannot exhaust the call stack. With
// `countOnly` each symbol is an empty record: only their number is read, and
// a damaged sheet of many selectors is counted while two of its trees are
// held.
QVariantList walkCssNodes(TSNode root, const QByteArray& utf8, bool countOnly)
{
    QVariantList symbols;
    QSet<QString> seenClasses;
    // The snippet of the anchor last used: the classes of one rule share it.
    QPair<TSNode, QString> lastSnippet{TSNode{}, QString()};
    const auto snippetOf = [&](TSNode at) {
        if (!ts_node_eq(lastSnippet.first, at))
            lastSnippet = qMakePair(at, nodeSnippet(at, utf8, 10));
        return lastSnippet.second;
    };
    QVector<CssWalkEntry> stack{{root, TSNode{}, TSNode{}}};
    while (!stack.isEmpty()) {
        CssWalkEntry entry = stack.takeLast();
        const TSNode node = entry.node;
        const QString type = typeOf(node);
        if (type == QLatin1String("rule_set") || type == QLatin1String("block"))
            entry.ruleAnchor = node;
        if (type == QLatin1String("declaration") || type == QLatin1String("block"))
            entry.declarationAnchor = node;
        if (type == QLatin1String("class_selector")) {
            const QString name = cssClassSelectorName(node, utf8);
            const TSNode at = ts_node_is_null(entry.ruleAnchor) ? node : entry.ruleAnchor;
            const int line = lineOf(at);
            const QString key = name + QLatin1Char(':') + QString::number(line);
            if (!seenClasses.contains(key)) {
                seenClasses.insert(key);
                if (countOnly)
                    symbols.append(QVariantMap());
                else
                    symbols.append(SymbolParser::makeSymbol(QStringLiteral("class"), name, line,
                                                            QString(), QVariantList(),
                                                            snippetOf(at)));
            }
        } else if (type == QLatin1String("property_name")) {
            const QString text = textOf(node, utf8);
            if (text.startsWith(QLatin1String("--")) && countOnly) {
                symbols.append(QVariantMap());
            } else if (text.startsWith(QLatin1String("--"))) {
                const TSNode at =
                    ts_node_is_null(entry.declarationAnchor) ? node : entry.declarationAnchor;
                symbols.append(SymbolParser::makeSymbol(QStringLiteral("custom-property"), text,
                                                        lineOf(at), QString(), QVariantList(),
                                                        snippetOf(at)));
            }
        }
        // Children through a cursor: indexing them one by one is quadratic in
        // a node with thousands of children.
        const std::vector<TSNode> children = namedChildrenOf(node);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.append({*child, entry.ruleAnchor, entry.declarationAnchor});
    }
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
