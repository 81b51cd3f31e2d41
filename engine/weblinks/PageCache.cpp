#include "weblinks/HtmlPage.h"
#include "weblinks/PageCacheFolders.h"
#include "weblinks/PageCacheMutex.h"

#include "analysis/FileStatus.h"
#include "analysis/SourceText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace WebLinks {

namespace {

constexpr qint64 kMaxPageBytes = 1048576;
constexpr int kMaxPagesPerFolder = 60;
constexpr int kFolderLevels = 4;

struct PageCacheEntry {
    qint64 size = 0;
    QDateTime modified;
    HtmlPage page;
};

QHash<QString, PageCacheEntry>& pageCache()
{
    static QHash<QString, PageCacheEntry> cache;
    return cache;
}

HtmlPage pathOnlyPage(const QString& absolutePath)
{
    HtmlPage page;
    page.path = absolutePath;
    return page;
}

} // namespace

QString withPhpRegionsBlanked(const QString& text)
{
    QString masked = text;
    int from = 0;
    while (true) {
        const int open = masked.indexOf(QLatin1String("<?"), from);
        if (open < 0)
            return masked;
        const int close = masked.indexOf(QLatin1String("?>"), open + 2);
        const int end = close < 0 ? masked.size() : close + 2;
        for (int i = open; i < end; ++i) {
            if (masked.at(i) != QLatin1Char('\n'))
                masked[i] = QLatin1Char(' ');
        }
        from = end;
    }
}

QMutex& cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

HtmlPage loadHtmlPage(const QString& path)
{
    const QFileInfo info(path);
    const QString absolutePath = info.absoluteFilePath();
    if (!info.exists() || !info.isFile() || info.size() > kMaxPageBytes)
        return pathOnlyPage(absolutePath);
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&cacheMutex());
        const auto it = pageCache().constFind(absolutePath);
        if (it != pageCache().constEnd() && it->size == size && it->modified == modified)
            return it->page;
    }
    QString text;
    if (!readSourceText(absolutePath, text))
        return pathOnlyPage(absolutePath);
    if (absolutePath.endsWith(QLatin1String(".php"), Qt::CaseInsensitive))
        text = withPhpRegionsBlanked(text);
    const HtmlPage page = parseHtmlPage(absolutePath, text);
    {
        QMutexLocker lock(&cacheMutex());
        pageCache().insert(absolutePath, {size, modified, page});
    }
    return page;
}

QList<HtmlPage> pagesReferencingAsset(const QString& assetPath, const QString& kind, bool* cut)
{
    // The pages examined for one asset hold at most this many bytes in all:
    // a small stylesheet beside many large pages would otherwise cost the
    // reading and parsing of all of them.
    constexpr qint64 kMaxExaminedBytes = 4 * 1024 * 1024;
    qint64 examinedBytes = 0;
    if (cut)
        *cut = false;
    QList<HtmlPage> pages;
    const QFileInfo assetInfo(assetPath);
    const QString absoluteAsset = assetInfo.absoluteFilePath();
    const QByteArray assetName = assetInfo.fileName().toUtf8();
    QSet<QString> examined;
    QDir folder = assetInfo.absoluteDir();
    for (int level = 0;; ++level) {
        for (const QString& pagePath : pageFilesOfFolder(folder, kMaxPagesPerFolder)) {
            if (examined.contains(pagePath) || pagePath == absoluteAsset)
                continue;
            examined.insert(pagePath);
            const qint64 size = QFileInfo(pagePath).size();
            if (size <= kMaxPageBytes && examinedBytes + size > kMaxExaminedBytes) {
                if (cut)
                    *cut = true;
                return pages;
            }
            examinedBytes += qMin(size, kMaxPageBytes);
            // A page that never names the asset cannot load it: skip the parse.
            if (!pageBytesContain(pagePath, assetName, kMaxPageBytes))
                continue;
            const HtmlPage page = loadHtmlPage(pagePath);
            if (page.valid && page.linksAsset(absoluteAsset, kind))
                pages.append(page);
        }
        if (!pages.isEmpty() || level + 1 == kFolderLevels || !cdUpFolder(folder))
            break;
    }
    return pages;
}

QString pagesCutNotice()
{
    return QStringLiteral("Only the first pages beside this file, about 4 MB of them, were "
                          "searched for pages that use it; the list may be incomplete.");
}

} // namespace WebLinks
