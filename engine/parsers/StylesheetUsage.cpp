#include "parsers/StylesheetUsage.h"

#include "analysis/SymbolParser.h"
#include "parsers/WebLinkRecords.h"
#include "syntax/AstFrame.h"
#include "weblinks/HtmlPage.h"

#include <QFileInfo>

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

// Least form of the stylesheet usage pass: a consumer link for each page that
// loads the sheet, and the summary. Class usage, imports and assets come with
// the rest of the pass.
void SymbolParser::enrichCssAnalysisWithHtmlUsage(QVariantMap& result, const QString& path,
                                                  const QString& text) const
{
    Q_UNUSED(text);
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const QList<WebLinks::HtmlPage> pages =
        WebLinks::pagesReferencingAsset(path, QStringLiteral("stylesheet"));
    QVariantList quickLinks;
    for (const WebLinks::HtmlPage& page : pages) {
        int line = 1;
        QString snippet;
        for (const WebLinks::HtmlAsset& asset : page.assets) {
            if (asset.kind == QLatin1String("stylesheet") && asset.resolvedPath == absolutePath) {
                line = asset.line;
                snippet = asset.snippet;
                break;
            }
        }
        quickLinks.append(makeWebLinkItem(QStringLiteral("consumer"), QFileInfo(page.path).fileName(),
                                          page.path, QStringLiteral("html"), line, snippet,
                                          QStringLiteral("referenced by HTML file"), true));
    }
    result.insert(QStringLiteral("quickLinks"), quickLinks);
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 selectors and variables, %2 HTML consumers")
                      .arg(result.value(QStringLiteral("symbols")).toList().size())
                      .arg(pages.size()));
}
