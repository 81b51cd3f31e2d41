#include "analysis/AnalysisRecords.h"
#include "analysis/SourceText.h"
#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "parsers/WebLinkRecords.h"
#include "weblinks/PageCacheFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint64 kMaxConsumerPageBytes = 524288;

// The text less its HTML comments (each "<!--" to the nearest "-->" removed;
// an unclosed comment stays).
QString withoutHtmlComments(const QString& html)
{
    QString out;
    out.reserve(html.size());
    int from = 0;
    while (true) {
        const int open = html.indexOf(QLatin1String("<!--"), from);
        const int close = open < 0 ? -1 : html.indexOf(QLatin1String("-->"), open + 4);
        if (close < 0)
            break;
        out += html.midRef(from, open - from);
        from = close + 3;
    }
    out += html.midRef(from);
    return out;
}

// Capture 1 of every match of a tag pattern, tried at each tag start in order.
// A tag start that does not match cannot be followed by a matching one before
// the next ">" (the pattern's attribute run cannot cross it), so the search
// resumes there: each stretch of text is tried once.
void collectTagCaptures(const QString& text, const QString& tagStart,
                        const QRegularExpression& pattern, QSet<QString>& seen,
                        QStringList& targets)
{
    // Checked once here: Qt would check the rest of the text at every tag.
    const QRegularExpression::MatchOptions options =
        QRegularExpression::AnchoredMatchOption
        | (text.isValidUtf16() ? QRegularExpression::DontCheckSubjectStringMatchOption
                               : QRegularExpression::NoMatchOption);
    int from = 0;
    while (from < text.size()) {
        const int start = text.indexOf(tagStart, from, Qt::CaseInsensitive);
        if (start < 0)
            return;
        const QRegularExpressionMatch match =
            pattern.match(text, start, QRegularExpression::NormalMatch, options);
        if (match.hasMatch()) {
            collectLinkedTarget(match.captured(1), seen, targets);
            from = match.capturedEnd(0);
            continue;
        }
        const int close = text.indexOf(QLatin1Char('>'), start);
        if (close < 0)
            return;
        from = close + 1;
    }
}

// The targets of a page's script tags ("script") or stylesheet links (any
// other kind), normalised, without repeats, first seen first.
QStringList extractHtmlLinkedAssets(const QString& html, const QString& kind)
{
    static const QRegularExpression scriptPattern(
        QStringLiteral("<script[^>]+src=[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hrefFirst(
        QStringLiteral(
            "<link[^>]+href=[\"']([^\"']+)[\"'][^>]*rel=[\"'][^\"']*stylesheet[^\"']*[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression relFirst(
        QStringLiteral(
            "<link[^>]+rel=[\"'][^\"']*stylesheet[^\"']*[\"'][^>]+href=[\"']([^\"']+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = withoutHtmlComments(html);
    QSet<QString> seen;
    QStringList targets;
    if (kind == QLatin1String("script")) {
        collectTagCaptures(text, QStringLiteral("<script"), scriptPattern, seen, targets);
    } else {
        collectTagCaptures(text, QStringLiteral("<link"), hrefFirst, seen, targets);
        collectTagCaptures(text, QStringLiteral("<link"), relFirst, seen, targets);
    }
    return targets;
}

// The asset's canonical path, resolved when a page first needs it: most
// folders hold no page that could load the asset.
class CanonicalAsset {
public:
    explicit CanonicalAsset(const QFileInfo& asset) : m_asset(asset) {}
    const QString& path()
    {
        if (!m_resolved) {
            m_path = m_asset.canonicalFilePath();
            m_resolved = true;
        }
        return m_path;
    }

private:
    const QFileInfo& m_asset;
    bool m_resolved = false;
    QString m_path;
};

bool isLocalTarget(const QString& target)
{
    return target.startsWith(QLatin1String("./")) || target.startsWith(QLatin1String("../"))
           || (!target.startsWith(QLatin1String("//"))
               && (target.startsWith(QLatin1Char('/')) || !target.contains(QLatin1String("://"))));
}

bool targetNamesAsset(const QString& target, const QDir& pageFolder, const QFileInfo& asset,
                      CanonicalAsset& assetCanonical)
{
    if (!isLocalTarget(target))
        return false;
    const QFileInfo resolved(QDir::cleanPath(pageFolder.absoluteFilePath(target)));
    if (resolved.absoluteFilePath() == asset.absoluteFilePath())
        return true;
    if (!assetCanonical.path().isEmpty() && resolved.canonicalFilePath() == assetCanonical.path())
        return true;
    return resolved.fileName() == asset.fileName();
}

// What a page's targets can name, as targetNamesAsset tests them: each local
// target's resolved absolute path, file name and canonical path. A page that
// names an asset has one of the asset's own among them.
QStringList targetKeys(const QStringList& targets, const QDir& pageFolder)
{
    QStringList keys;
    for (const QString& target : targets) {
        if (!isLocalTarget(target))
            continue;
        const QFileInfo resolved(QDir::cleanPath(pageFolder.absoluteFilePath(target)));
        keys.append(QStringLiteral("a:") + resolved.absoluteFilePath());
        keys.append(QStringLiteral("n:") + resolved.fileName());
        const QString canonical = resolved.canonicalFilePath();
        if (!canonical.isEmpty())
            keys.append(QStringLiteral("c:") + canonical);
    }
    return keys;
}

} // namespace

QVariantList SymbolParser::findHtmlConsumersForAsset(const QString& assetPath,
                                                     const QString& assetKind) const
{
    QVariantList consumers;
    const QFileInfo asset(assetPath);
    CanonicalAsset canonical(asset);
    const QString assetName = asset.fileName();
    const QString sourceLanguage = detectLanguage(assetPath);
    QDir folder = asset.absoluteDir();
    // Every page of a folder is asked about each script and each inline
    // script block of that folder: its targets are read once and kept, and
    // only the pages whose targets can name the asset are read again below.
    const auto wanted = [&]() {
        QStringList keys{QStringLiteral("a:") + asset.absoluteFilePath(),
                         QStringLiteral("n:") + assetName};
        if (!canonical.path().isEmpty())
            keys.append(QStringLiteral("c:") + canonical.path());
        return keys;
    };
    const WebLinks::PageKeys keysOf = [&folder, &assetKind](const QString&, const QString& text) {
        return targetKeys(extractHtmlLinkedAssets(text, assetKind), folder);
    };
    const QStringList pagePaths = WebLinks::pagesWithKey(
        folder, WebLinks::PageNames::HtmlOnly, kMaxConsumerPageBytes,
        assetKind == QLatin1String("script") ? QStringLiteral("consumers of scripts")
                                             : QStringLiteral("consumers of stylesheets"),
        keysOf, wanted);
    for (const QString& listedPath : pagePaths) {
        const QFileInfo page(listedPath);
        if (page.size() > kMaxConsumerPageBytes)
            continue;
        QString text;
        if (!readSourceText(page.absoluteFilePath(), text))
            continue;
        bool consumer = false;
        for (const QString& target : extractHtmlLinkedAssets(text, assetKind)) {
            if (targetNamesAsset(target, folder, asset, canonical)) {
                consumer = true;
                break;
            }
        }
        if (!consumer)
            continue;
        const int at = text.indexOf(assetName);
        const int line = at < 0 ? 1 : lineOfOffset(text, at);
        const QString snippet = snippetFromLine(text, line, 1);
        QVariantMap link = makeSourceContextItem(
            assetPath, sourceLanguage, line, snippet, QStringLiteral("referenced by HTML file"),
            QStringLiteral("line_excerpt"), QStringLiteral("none"));
        const QString pagePath = page.absoluteFilePath();
        link.insert(QStringLiteral("label"), page.fileName());
        link.insert(QStringLiteral("target"), page.fileName());
        link.insert(QStringLiteral("type"), QStringLiteral("consumer"));
        link.insert(QStringLiteral("path"), pagePath);
        link.insert(QStringLiteral("targetPath"), pagePath);
        link.insert(QStringLiteral("language"), QStringLiteral("html"));
        link.insert(QStringLiteral("exists"), true);
        consumers.append(link);
    }
    return consumers;
}
