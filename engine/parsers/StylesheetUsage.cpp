#include "parsers/StylesheetUsage.h"

#include "analysis/SymbolParser.h"
#include "syntax/AstFrame.h"

#include <QVariantList>

QString cssClassSelectorName(TSNode node, const QByteArray& utf8)
{
    if (ts_node_is_null(node))
        return QString();
    QString name;
    const uint32_t count = ts_node_named_child_count(node);
    for (uint32_t i = count; i > 0; --i) {
        const TSNode child = ts_node_named_child(node, i - 1);
        if (typeOf(child) == QLatin1String("class_name")) {
            name = textOf(child, utf8).trimmed();
            break;
        }
    }
    if (!name.isEmpty())
        return name;
    const QString text = textOf(node, utf8).trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
}

// Least form of the stylesheet usage pass: the pages that load the sheet and
// the summary. Class usage, imports and assets come with the markup parsers.
void SymbolParser::enrichCssAnalysisWithHtmlUsage(QVariantMap& result, const QString& path,
                                                  const QString& text) const
{
    Q_UNUSED(text);
    const QVariantList consumers = findHtmlConsumersForAsset(path, QStringLiteral("stylesheet"));
    result.insert(QStringLiteral("quickLinks"), consumers);
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 selectors and variables, %2 HTML consumers")
                      .arg(result.value(QStringLiteral("symbols")).toList().size())
                      .arg(consumers.size()));
}
