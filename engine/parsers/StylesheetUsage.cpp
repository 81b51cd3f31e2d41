/*
 * Reports how a stylesheet is used by the HTML pages that link to it, and adds that to an analysis
 * result which the caller has already started. Data flows from the pages to the class names they
 * use, which are sorted into matched and missing, and then through the pages' local scripts, which
 * may apply further classes of the sheet. What neither source mentions is listed as unused. The
 * sheet's own imports and url() references are appended last to the dependencies already in the
 * result. The sets declared before the page loop are shared by every page, so a class or script
 * met twice is handled once.
 */
#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "parsers/CssClassIndex.h"
#include "parsers/WebLinkRecords.h"
#include "weblinks/HtmlPage.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Page links are added first and count toward this limit, which is tested before each script-class
// link is added.
constexpr int kMaxQuickLinks = 80;
// Counts the whole dependency list, including entries that were in the result before the
// stylesheet's own are appended.
constexpr int kMaxDependencies = 60;
// A script of exactly this size is still read; one byte more and it is skipped.
constexpr qint64 kMaxScannedScriptBytes = 524288;

const QRegularExpression& importPattern()
{
    // Group 1 is the bare target: quotes, blanks, a closing parenthesis and a semicolon all end
    // it. Both @import "a.css"; and @import url("a.css"); give a.css.
    static const QRegularExpression pattern(
        QStringLiteral("@import\\s+(?:url\\()?\\s*['\"]?([^'\")\\s;]+)"));
    return pattern;
}

const QRegularExpression& urlPattern()
{
    // The lazy group leaves an optional closing quote and the blanks before the parenthesis
    // outside the capture. Blanks inside the quotes are still captured, which is why the caller
    // trims the result.
    static const QRegularExpression pattern(
        QStringLiteral("url\\(\\s*['\"]?([^'\")]+?)['\"]?\\s*\\)"));
    return pattern;
}

QStringList sortedIgnoringCase(QStringList names)
{
    // The list is a by-value parameter, so sorting it here leaves the caller's first-seen order as
    // it was.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// A script-applied class: the first reference per class name wins, and the
// classes keep the order in which they were first seen.
struct ScriptAppliedClasses {
    // QHash has no stable iteration order, so the names are kept in a list as well. Both are
    // filled only in add(), which keeps them in step.
    QStringList order;
    QHash<QString, QVariantMap> byName;

    void add(const QString& name, const QVariantMap& entry)
    {
        if (byName.contains(name))
            return;
        order.append(name);
        byName.insert(name, entry);
    }
};

// The stylesheet's @import targets and url() references as dependencies;
// true when some were left out past the limit.
bool appendStylesheetDependencies(QVariantList& dependencies, const QString& path,
                                  const QString& text)
{
    bool cut = false;
    const TextLines lines(text);
    const QDir folder = QFileInfo(path).absoluteDir();
    QSet<QString> seen;
    auto add = [&](const QString& target, const QString& type, int offset) {
        // Embedded data and repeats are dropped before the limit is tested, so a repeat found when
        // the list is full does not report a cut.
        if (target.startsWith(QLatin1String("data:")) || seen.contains(target))
            return;
        if (dependencies.size() >= kMaxDependencies) {
            cut = true;
            return;
        }
        seen.insert(target);
        const int line = lines.lineOfOffset(offset);
        QVariantMap item =
            makeSourceContextItem(path, QStringLiteral("css"), line, lines.snippet(line, 0),
                                  type + QStringLiteral(" dependency"),
                                  QStringLiteral("line_excerpt"), QStringLiteral("none"));
        item.insert(QStringLiteral("target"), target);
        item.insert(QStringLiteral("type"), type);
        item.insert(QStringLiteral("label"), target);
        // A target with a scheme, or one starting with //, is not looked up on disk. It keeps an
        // empty path and exists = true, so it is not shown as a missing file.
        const bool local =
            !target.contains(QLatin1String("://")) && !target.startsWith(QLatin1String("//"));
        QString resolved;
        bool exists = true;
        if (local) {
            // The query and the fragment are not part of the file name: img/a.svg?v=2#x is cut to
            // img/a.svg before it is resolved against the stylesheet's folder. The label and
            // target keep the full text.
            QString bare = target;
            bare.truncate(bare.indexOf(QLatin1Char('?')) < 0 ? bare.size()
                                                             : bare.indexOf(QLatin1Char('?')));
            bare.truncate(bare.indexOf(QLatin1Char('#')) < 0 ? bare.size()
                                                             : bare.indexOf(QLatin1Char('#')));
            resolved = QDir::cleanPath(folder.absoluteFilePath(bare));
            exists = QFileInfo::exists(resolved);
        }
        item.insert(QStringLiteral("path"), resolved);
        item.insert(QStringLiteral("exists"), exists);
        dependencies.append(item);
    };
    // Imports must be collected before url() references. The target of @import url("a.css")
    // matches both patterns, and whichever pass runs first sets its type; the second finds it in
    // seen and skips it.
    auto imports = importPattern().globalMatch(text);
    while (imports.hasNext()) {
        const QRegularExpressionMatch match = imports.next();
        add(match.captured(1), QStringLiteral("import"), match.capturedStart(0));
    }
    auto urls = urlPattern().globalMatch(text);
    while (urls.hasNext()) {
        const QRegularExpressionMatch match = urls.next();
        add(match.captured(1).trimmed(), QStringLiteral("asset"), match.capturedStart(0));
    }
    return cut;
}

} // namespace

void SymbolParser::enrichCssAnalysisWithHtmlUsage(QVariantMap& result, const QString& path,
                                                  const QString& text) const
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    bool pagesCut = false;
    const QList<WebLinks::HtmlPage> pages =
        WebLinks::pagesReferencingAsset(path, QStringLiteral("stylesheet"), &pagesCut);
    // The sheet's classes only matter to the pages that use it: without any,
    // the sheet is not parsed again beside the records already built.
    const QStringList available = pages.isEmpty() ? QStringList() : extractCssClasses(text);
    // The list keeps the order for the output and the set answers the membership tests made for
    // every used class and script reference.
    const QSet<QString> availableSet(available.cbegin(), available.cend());
    if (pagesCut)
        appendParserAnalysisNotice(result, QStringLiteral("warning"), WebLinks::pagesCutNotice());

    QVariantList quickLinks;
    bool quickLinksCut = false;
    QStringList used;
    QSet<QString> usedSet;
    QVariantList matched;
    QVariantList missing;
    QSet<QString> listedNames; // names already in the matched or the missing list
    CssClassIndex ownIndex;
    // The index is built at the first matched class, so a sheet whose pages use none of its
    // classes avoids that work.
    bool ownIndexBuilt = false;
    QSet<QString> scannedScripts;
    ScriptAppliedClasses applied;

    for (const WebLinks::HtmlPage& page : pages) {
        const QString pageName = QFileInfo(page.path).fileName();
        quickLinks.append(makeConsumerLink(page, absolutePath, QStringLiteral("stylesheet")));

        for (const QString& name : page.usedClasses()) {
            if (!usedSet.contains(name)) {
                usedSet.insert(name);
                used.append(name);
            }
            // The set of available classes is the same for all pages, so a name falls on the same
            // side each time. One listedNames set is therefore enough for both lists.
            if (availableSet.contains(name)) {
                if (listedNames.contains(name))
                    continue;
                listedNames.insert(name);
                if (!ownIndexBuilt) {
                    ownIndex = buildCssClassIndex(path, text);
                    ownIndexBuilt = true;
                }
                QVariantMap entry =
                    ownIndex.value(name, makeCssClassSummaryEntry(name, true, path, 0, QString()));
                entry.insert(QStringLiteral("language"), QStringLiteral("css"));
                matched.append(entry);
            } else if (!listedNames.contains(name)) {
                listedNames.insert(name);
                const QList<const WebLinks::HtmlElement*> elements = page.elementsWithClass(name);
                QVariantMap entry = makeCssClassSummaryEntry(
                    name, false, page.path, elements.isEmpty() ? 0 : elements.first()->line,
                    QStringLiteral("Used in %1").arg(pageName));
                entry.insert(QStringLiteral("language"), QStringLiteral("html"));
                missing.append(entry);
            }
        }

        for (const WebLinks::HtmlAsset& asset : page.assets) {
            if (asset.kind != QLatin1String("script") || !asset.local || !asset.exists
                || scannedScripts.contains(asset.resolvedPath))
                continue;
            const QFileInfo scriptInfo(asset.resolvedPath);
            if (scriptInfo.isFile() && scriptInfo.size() > kMaxScannedScriptBytes)
                continue;
            // Marked before reading, so a script shared by several pages is read once even when it
            // yields no text.
            scannedScripts.insert(asset.resolvedPath);
            const QString script = readScanableScript(asset.resolvedPath);
            if (script.isEmpty())
                continue;
            // References to classes the sheet does not define are ignored here; unlike class names
            // in the HTML, they do not reach the missing list.
            for (const WebLinks::DomReference& reference : WebLinks::extractDomReferences(script)) {
                if (reference.kind != QLatin1String("class")
                    || !availableSet.contains(reference.value))
                    continue;
                applied.add(reference.value, {{QStringLiteral("name"), reference.value},
                                              {QStringLiteral("path"), asset.resolvedPath},
                                              {QStringLiteral("line"), reference.line},
                                              {QStringLiteral("snippet"), reference.snippet},
                                              {QStringLiteral("via"), reference.via}});
            }
        }
    }

    QVariantList appliedList;
    for (const QString& name : applied.order) {
        const QVariantMap entry = applied.byName.value(name);
        // The summary gets every applied class. Only the quick link is dropped at the limit, so
        // the loop goes on instead of stopping.
        appliedList.append(entry);
        if (quickLinks.size() >= kMaxQuickLinks) {
            quickLinksCut = true;
            continue;
        }
        const QString scriptPath = entry.value(QStringLiteral("path")).toString();
        const int line = entry.value(QStringLiteral("line")).toInt();
        quickLinks.append(makeWebLinkItem(
            QStringLiteral("script-class"),
            QStringLiteral(".%1 \u2190 %2").arg(name, fileLineLabel(scriptPath, line)), scriptPath,
            QStringLiteral("script"), line, entry.value(QStringLiteral("snippet")).toString(),
            entry.value(QStringLiteral("via")).toString(), true));
    }

    QVariantMap summary;
    // Without pages the summary stays an empty map, since calling every class unused would rest on
    // no evidence.
    if (!pages.isEmpty()) {
        QStringList unused;
        for (const QString& name : available) {
            // With classes a, b and c, where a page uses a and a script applies b, only c is
            // unused.
            if (!usedSet.contains(name) && !applied.byName.contains(name))
                unused.append(name);
        }
        summary.insert(QStringLiteral("usedClasses"), sortedIgnoringCase(used));
        summary.insert(QStringLiteral("matchedClasses"), matched);
        summary.insert(QStringLiteral("missingClasses"), missing);
        summary.insert(QStringLiteral("availableClasses"), available);
        summary.insert(QStringLiteral("scriptAppliedClasses"), appliedList);
        summary.insert(QStringLiteral("unusedClasses"), unused);
    }
    result.insert(QStringLiteral("quickLinks"), quickLinks);
    result.insert(QStringLiteral("cssSummary"), summary);

    QVariantList dependencies = result.value(QStringLiteral("dependencies")).toList();
    const bool dependenciesCut = appendStylesheetDependencies(dependencies, path, text);
    result.insert(QStringLiteral("dependencies"), dependencies);
    if (quickLinksCut)
        appendListCutNotice(result, QStringLiteral("quick links of this stylesheet"),
                            kMaxQuickLinks);
    if (dependenciesCut)
        appendListCutNotice(result,
                            QStringLiteral("imports and url() references of this stylesheet"),
                            kMaxDependencies);

    // Counts the symbols already in the result, so they must be stored there before this method is
    // called.
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 selectors and variables, %2 HTML consumers")
                      .arg(result.value(QStringLiteral("symbols")).toList().size())
                      .arg(pages.size()));
}
