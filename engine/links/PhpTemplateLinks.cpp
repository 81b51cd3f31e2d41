/*
 * Blanks the PHP regions of a file, parses the remaining markup as an HTML page and appends a
 * quick link for each local asset found there, page links excepted. A file with none of the three
 * tags looked for adds nothing and is not parsed.
 */
#include "links/PhpEnrichmentSteps.h"

#include "analysis/AnalysisRecords.h"
#include "weblinks/HtmlPage.h"

#include <QFileInfo>

void appendPhpTemplateLinks(const PhpEnrichmentRun& run, QVariantList& quickLinks)
{
    if (!run.text.contains(QLatin1String("<script")) && !run.text.contains(QLatin1String("<link"))
        && !run.text.contains(QLatin1String("<form")))
        return;
    // Markup printed by PHP code lies in a blanked region and gives no link.
    const WebLinks::HtmlPage page =
        WebLinks::parseHtmlPage(run.path, WebLinks::withPhpRegionsBlanked(run.text));
    for (const WebLinks::HtmlAsset& asset : page.assets) {
        if (asset.kind == QLatin1String("page") || !asset.local)
            continue;
        // The source context is the referencing place in the PHP file itself.
        QVariantMap link =
            makeSourceContextItem(run.path, QStringLiteral("php"), asset.line, asset.snippet,
                                  asset.kind + QStringLiteral(" link"),
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        const QString fileName = QFileInfo(asset.target).fileName();
        // A target ending in a slash has no file name, so the whole target is the label:
        // "/search/" keeps its text, while "js/app.js" becomes "app.js".
        link.insert(QStringLiteral("label"), fileName.isEmpty() ? asset.target : fileName);
        link.insert(QStringLiteral("target"), asset.target);
        link.insert(QStringLiteral("type"), asset.kind);
        link.insert(QStringLiteral("path"), asset.resolvedPath);
        link.insert(QStringLiteral("targetPath"), asset.resolvedPath);
        link.insert(QStringLiteral("exists"), asset.exists);
        quickLinks.append(link);
    }
}
