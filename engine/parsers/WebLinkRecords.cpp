/*
 * Builds the records that link scripts, stylesheets and pages, and helps to choose and label the
 * files they point to. makeConsumerLink looks up the tag that loads an asset and passes its place
 * to makeWebLinkItem, which extends a source context item with the link keys. The remaining
 * functions work on their arguments alone and share no state.
 */
#include "parsers/WebLinkRecords.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageDetection.h"
#include "analysis/SourceText.h"
#include "weblinks/HtmlPage.h"

#include <QFileInfo>

namespace {

// The limit itself is still accepted: a script of 524288 bytes is read, one of 524289 is not.
constexpr qint64 kMaxScannedScriptBytes = 524288;

} // namespace

QVariantMap makeWebLinkItem(const QString& type, const QString& label, const QString& targetPath,
                            const QString& language, int line, const QString& snippet,
                            const QString& detail, bool exists)
{
    QVariantMap item =
        makeSourceContextItem(targetPath, language, line, snippet, detail,
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    // Inserted after the context item is built, so these values replace entries it may hold under
    // the same keys.
    item.insert(QStringLiteral("label"), label);
    item.insert(QStringLiteral("target"), QFileInfo(targetPath).fileName());
    item.insert(QStringLiteral("type"), type);
    item.insert(QStringLiteral("path"), targetPath);
    item.insert(QStringLiteral("targetPath"), targetPath);
    item.insert(QStringLiteral("language"), language);
    item.insert(QStringLiteral("exists"), exists);
    item.insert(QStringLiteral("sourceMode"), QStringLiteral("ast"));
    item.insert(QStringLiteral("confidence"),
                exists ? QStringLiteral("high") : QStringLiteral("medium"));
    return item;
}

QVariantMap makeConsumerLink(const WebLinks::HtmlPage& page, const QString& absoluteAssetPath,
                             const QString& assetKind)
{
    int line = 1;
    QString snippet;
    // The first matching tag wins when a page loads the asset twice. Paths are compared as plain
    // strings, so the caller must pass the same spelling as resolvedPath.
    for (const WebLinks::HtmlAsset& asset : page.assets) {
        if (asset.kind == assetKind && asset.resolvedPath == absoluteAssetPath) {
            line = asset.line;
            snippet = asset.snippet;
            break;
        }
    }
    return makeWebLinkItem(QStringLiteral("consumer"), QFileInfo(page.path).fileName(), page.path,
                           QStringLiteral("html"), line, snippet,
                           QStringLiteral("referenced by HTML file"), true);
}

QString fileLineLabel(const QString& path, int line)
{
    const QString name = QFileInfo(path).fileName();
    return line <= 0 ? name : QStringLiteral("%1:%2").arg(name).arg(line);
}

QString readScanableScript(const QString& path)
{
    const QFileInfo info(path);
    // The size is checked before reading, so a large file is never loaded just to be refused.
    if (!info.exists() || (info.isFile() && info.size() > kMaxScannedScriptBytes))
        return QString();
    QString text;
    if (!readSourceText(path, text)
        || looksLikeMinifiedSource(path, QStringLiteral("script"), text))
        return QString();
    return text;
}

QString detectLanguageForWebLinks(const QString& path)
{
    // suffix() is the part after the last dot, so "types.d.TS" counts as "ts"; "js" and "mjs" end
    // up as "script".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("ts") || suffix == QLatin1String("mts")
        || suffix == QLatin1String("cts"))
        return QStringLiteral("ts");
    if (suffix == QLatin1String("tsx") || suffix == QLatin1String("jsx"))
        return suffix;
    return QStringLiteral("script");
}

// Duplicates are found after normalising, so two spellings with the same result are listed once,
// at the place of the first. Passing the same `seen` to several calls extends this across them.
void collectLinkedTarget(const QString& rawTarget, QSet<QString>& seen, QStringList& targets)
{
    const QString target = normalizeLinkedAssetTarget(rawTarget);
    if (target.isEmpty() || seen.contains(target))
        return;
    seen.insert(target);
    targets.append(target);
}
