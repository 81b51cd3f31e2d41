#include "weblinks/HtmlPage.h"
#include "weblinks/PageCacheFolders.h"
#include "weblinks/PageCacheMutex.h"

#include "analysis/FileStatus.h"
#include "analysis/SourceText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <deque>
#include <limits>

namespace WebLinks {

namespace {

constexpr qint64 kMaxPageBytes = 1048576;
constexpr int kFolderLevels = 4;

// Page models kept at most, counting the bytes they were read from: a
// helper that meets thousands of pages keeps only the latest.
constexpr qint64 kMemoBudgetBytes = qint64(32) << 20;

// What a page's model is built from: its bytes and whether its server-side
// regions are blanked first. Equal keys give the same model up to where its
// assets lead, so identical copies of a page in other folders share it.
struct PageContent {
    QByteArray bytes;
    bool php = false;

    bool operator==(const PageContent& other) const
    {
        return php == other.php && bytes == other.bytes;
    }
};

uint qHash(const PageContent& content, uint seed = 0)
{
    return ::qHash(content.bytes, seed) ^ uint(content.php);
}

qint64 textBytes(const QString& text)
{
    return 32 + qint64(text.size()) * 2;
}

qint64 listBytes(const QStringList& list)
{
    qint64 bytes = 32;
    for (const QString& text : list)
        bytes += 8 + textBytes(text);
    return bytes;
}

qint64 assetBytes(const HtmlPage& page)
{
    qint64 bytes = 0;
    for (const HtmlAsset& asset : page.assets)
        bytes += qint64(sizeof(HtmlAsset)) + textBytes(asset.kind) + textBytes(asset.target)
                 + textBytes(asset.resolvedPath) + textBytes(asset.snippet);
    return bytes;
}

// About what the lists of a page model take on the heap.
qint64 modelBytes(const HtmlPage& page)
{
    qint64 bytes = qint64(sizeof(HtmlPage)) + textBytes(page.path);
    for (const QList<HtmlElement>* elements : {&page.elements, &page.customElements}) {
        for (const HtmlElement& element : *elements)
            bytes += qint64(sizeof(HtmlElement)) + textBytes(element.tag) + textBytes(element.id)
                     + listBytes(element.classes) + textBytes(element.snippet);
    }
    for (const HtmlHandler& handler : page.handlers)
        bytes += qint64(sizeof(HtmlHandler)) + textBytes(handler.tag) + textBytes(handler.event)
                 + textBytes(handler.code) + listBytes(handler.functions)
                 + textBytes(handler.snippet);
    for (const HtmlInlineBlock& block : page.inlineBlocks)
        bytes += qint64(sizeof(HtmlInlineBlock)) + textBytes(block.kind) + textBytes(block.type)
                 + textBytes(block.text);
    return bytes + assetBytes(page);
}

struct ContentEntry {
    QHash<QString, HtmlPage> pageAt; // by absolute path
    qint64 bytes = 0;
};

// The page models of the pages read, by content; the oldest content goes
// first when the budget is reached. Guarded by cacheMutex().
struct PageMemo {
    QHash<PageContent, ContentEntry> entries;
    std::deque<PageContent> order;
    qint64 bytes = 0;

    // The model of `content` at `path`, or of the same content at another
    // path when `path` has none; null when the content is not kept.
    const HtmlPage* find(const PageContent& content, const QString& path, bool* samePath) const
    {
        const auto entry = entries.constFind(content);
        if (entry == entries.constEnd() || entry->pageAt.isEmpty())
            return nullptr;
        const auto atPath = entry->pageAt.constFind(path);
        *samePath = atPath != entry->pageAt.constEnd();
        return *samePath ? &atPath.value() : &entry->pageAt.constBegin().value();
    }

    void keep(const PageContent& content, const HtmlPage& page)
    {
        // A copy made for another path shares all but its assets with the first.
        const qint64 copyCost = assetBytes(page) + textBytes(page.path) + 64;
        const qint64 firstCost = content.bytes.size() + modelBytes(page);
        if (firstCost > kMemoBudgetBytes)
            return;
        auto entry = entries.find(content);
        qint64 cost = entry == entries.end() ? firstCost : copyCost;
        while (bytes + cost > kMemoBudgetBytes && !order.empty()) {
            const auto oldest = entries.find(order.front());
            if (oldest != entries.end()) {
                bytes -= oldest->bytes;
                entries.erase(oldest);
            }
            order.pop_front();
            entry = entries.find(content);
            cost = entry == entries.end() ? firstCost : copyCost;
        }
        if (entry == entries.end()) {
            entry = entries.insert(content, {});
            order.push_back(content);
        }
        entry->pageAt.insert(page.path, page);
        entry->bytes += cost;
        bytes += cost;
    }
};

PageMemo& pageMemo()
{
    static PageMemo memo;
    return memo;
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
    // The bytes are read every time and are the memo's key, so a page
    // rewritten since, whatever its size and time, is never answered from
    // its earlier model.
    PageContent content;
    qint64 size = 0;
    if (readSourceBytes(absolutePath, std::numeric_limits<qint64>::max(), content.bytes, size)
        != SourceRead::Read)
        return pathOnlyPage(absolutePath);
    content.php = absolutePath.endsWith(QLatin1String(".php"), Qt::CaseInsensitive);
    HtmlPage page;
    bool known = false;
    {
        QMutexLocker lock(&cacheMutex());
        bool samePath = false;
        if (const HtmlPage* kept = pageMemo().find(content, absolutePath, &samePath)) {
            if (samePath)
                return *kept;
            page = *kept;
            known = true;
        }
    }
    if (known) {
        page = rebasedHtmlPage(page, absolutePath);
    } else {
        QString text = decodeSourceBytes(content.bytes);
        if (content.php)
            text = withPhpRegionsBlanked(text);
        page = parseHtmlPage(absolutePath, text);
    }
    {
        QMutexLocker lock(&cacheMutex());
        pageMemo().keep(content, page);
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
        // Every page of the folder is a candidate: the byte bound above cuts
        // the work, and says so, where a count would cut silently.
        for (const QString& pagePath : pageFilesOfFolder(folder, std::numeric_limits<int>::max())) {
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
