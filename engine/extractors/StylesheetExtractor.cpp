#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "parsers/StylesheetUsage.h"
#include "syntax/AstFrame.h"

#include <QFileInfo>
#include <QSet>
#include <QVector>

namespace {

// Class selectors and custom properties in document order. The walk keeps its
// own stack so that a deeply nested sheet cannot exhaust the call stack.
QVariantList walkCssNodes(TSNode root, const QByteArray& utf8)
{
    static const QList<QByteArray> ruleAnchors{QByteArrayLiteral("rule_set"),
                                               QByteArrayLiteral("block")};
    static const QList<QByteArray> declarationAnchors{QByteArrayLiteral("declaration"),
                                                      QByteArrayLiteral("block")};
    QVariantList symbols;
    QSet<QString> seenClasses;
    QVector<TSNode> stack{root};
    while (!stack.isEmpty()) {
        const TSNode node = stack.takeLast();
        const QString type = typeOf(node);
        if (type == QLatin1String("class_selector")) {
            const QString name = cssClassSelectorName(node, utf8);
            const TSNode anchor = firstAncestorOfType(node, ruleAnchors);
            const TSNode at = ts_node_is_null(anchor) ? node : anchor;
            const int line = lineOf(at);
            const QString key = name + QLatin1Char(':') + QString::number(line);
            if (!seenClasses.contains(key)) {
                seenClasses.insert(key);
                symbols.append(SymbolParser::makeSymbol(QStringLiteral("class"), name, line,
                                                        QString(), QVariantList(),
                                                        nodeSnippet(at, utf8, 10)));
            }
        } else if (type == QLatin1String("property_name")) {
            const QString text = textOf(node, utf8);
            if (text.startsWith(QLatin1String("--"))) {
                const TSNode anchor = firstAncestorOfType(node, declarationAnchors);
                const TSNode at = ts_node_is_null(anchor) ? node : anchor;
                symbols.append(SymbolParser::makeSymbol(QStringLiteral("custom-property"), text,
                                                        lineOf(at), QString(), QVariantList(),
                                                        nodeSnippet(at, utf8, 10)));
            }
        }
        for (uint32_t i = ts_node_named_child_count(node); i > 0; --i)
            stack.append(ts_node_named_child(node, i - 1));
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
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());
        result.insert(QStringLiteral("symbols"), walkCssNodes(document.root(), utf8));
    }
    if (detectLanguage(path) == language)
        enrichCssAnalysisWithHtmlUsage(result, path, text);
    return result;
}
