/*
 * Completes the analysis map of a PHP file in place, passing one shared run through the steps in
 * turn. Dependencies, routes and quick links extend the lists already in the map, while settings
 * and related files are looked for only when the map has none.
 */
#include "links/PhpEnrichment.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "links/PhpEnrichmentSteps.h"

namespace {

QVariantList listAt(const QVariantMap& analysis, const char* key)
{
    // A missing key gives an empty list, so the steps need no check of their own.
    return analysis.value(QLatin1String(key)).toList();
}

} // namespace

void enrichPhpAnalysis(QVariantMap& analysis, const QString& path, const QString& text)
{
    // The writer below keeps a reference to this run, so the run must outlive it.
    const PhpEnrichmentRun run(path, text);

    if (listAt(analysis, "symbols").isEmpty()) {
        bool cut = false;
        const QVariantList settings = phpConfigSymbols(run, &cut);
        if (cut)
            appendParserAnalysisNotice(
                analysis, QStringLiteral("warning"),
                QStringLiteral("Only the first settings of this configuration are listed (%1 "
                               "per array, %2 assignments).")
                    .arg(kMaxPhpSettingsPerLevel)
                    .arg(kMaxPhpAssignedSettings));
        if (!settings.isEmpty()) {
            analysis.insert(QStringLiteral("symbols"), settings);
            analysis.insert(QStringLiteral("summary"),
                            QStringLiteral("configuration: %1 settings").arg(settings.size()));
        }
    }

    PhpDependencyWriter writer(run, listAt(analysis, "dependencies"));
    // Use statements go before includes and so claim the remaining places first when the list
    // nears its limit.
    addPhpUseDependencies(run, writer);
    addPhpIncludeDependencies(run, writer);
    analysis.insert(QStringLiteral("dependencies"), writer.entries());
    if (writer.cut())
        appendListCutNotice(analysis, QStringLiteral("dependencies of this file"),
                            kMaxPhpDependencies);

    QVariantList routes = listAt(analysis, "routes");
    appendPhpRoutes(run, routes);
    analysis.insert(QStringLiteral("routes"), routes);
    QVariantList quickLinks = listAt(analysis, "quickLinks");
    const int linksBefore = quickLinks.size();
    appendPhpTemplateLinks(run, quickLinks);
    // Written back only if links were added, so a map without quickLinks does not gain an empty
    // list; dependencies and routes are written in either case.
    if (quickLinks.size() != linksBefore)
        analysis.insert(QStringLiteral("quickLinks"), quickLinks);

    if (listAt(analysis, "relatedFiles").isEmpty())
        analysis.insert(QStringLiteral("relatedFiles"), SymbolParser::findRelatedFiles(path));
}
