#include "weblinks/PageCacheFolders.h"

#include "analysis/FileStatus.h"
#include "analysis/SourceText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>

namespace WebLinks {

namespace {

// Coarser than any file system's timestamps (two seconds at worst) by a
// margin: an entry read later than this after its time was set cannot miss a
// change that keeps the time.
constexpr qint64 kSettledMs = 3000;
// The same for a time with a fraction of a second: it comes from a file system
// that keeps fine times (to a clock tick of a few milliseconds), and a busy
// folder such as the temporary one would otherwise be listed again for every
// file.
constexpr qint64 kFineSettledMs = 100;
// Page bytes and filters kept per thread at most; pages past it are read each
// time.
constexpr qint64 kMemoBudgetBytes = qint64(64) << 20;
constexpr int kGramBytes = 4;
constexpr int kMinFilterBitsLog2 = 12;
constexpr int kMaxFilterBitsLog2 = 24;
// Folders of more entries than this are not kept as name listings.
constexpr int kMaxListedNames = 20000;
// How long the keys of a folder's pages are used before the pages' stamps
// are looked at again.
constexpr qint64 kKeyedRecheckMs = 1000;

// Size and modification time of a file or folder, read with one stat (shared
// with the rest of the file's analysis): a QDateTime in local time would
// consult the time zone files several times.
struct Stamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp& other) const
    {
        return exists && other.exists && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
};

Stamp stampOf(const FileStatus& status)
{
    if (!status.exists)
        return {};
    return {true, status.size, status.modifiedNs()};
}

Stamp stampOf(const QString& path)
{
    return stampOf(fileStatus(path));
}

bool settledBefore(const Stamp& stamp, qint64 readAtMs)
{
    const bool fine = stamp.modifiedNs % 1000000000 != 0;
    return stamp.exists
           && readAtMs - stamp.modifiedNs / 1000000 >= (fine ? kFineSettledMs : kSettledMs);
}

quint32 gramAt(const char* bytes)
{
    return quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 | quint32(uchar(bytes[2])) << 16
           | quint32(uchar(bytes[3])) << 24;
}

// The four-byte sequences of a page, hashed into a bit set about four bits
// per byte wide: a name with a sequence whose bit is clear is certainly not
// in the page; any other name is looked for in the page's bytes.
class GramFilter {
public:
    GramFilter() = default;
    explicit GramFilter(const QByteArray& bytes)
    {
        int bitsLog2 = kMinFilterBitsLog2;
        while (bitsLog2 < kMaxFilterBitsLog2 && (qint64(1) << bitsLog2) < qint64(bytes.size()) * 4)
            ++bitsLog2;
        m_shift = 32 - bitsLog2;
        m_words.assign(size_t(1) << (bitsLog2 - 6), 0);
        const char* data = bytes.constData();
        for (int i = 0; i + kGramBytes <= bytes.size(); ++i) {
            const quint32 bit = slot(gramAt(data + i));
            m_words[bit >> 6] |= quint64(1) << (bit & 63);
        }
    }

    bool mayContain(const QByteArray& name) const
    {
        const char* data = name.constData();
        for (int i = 0; i + kGramBytes <= name.size(); ++i) {
            const quint32 bit = slot(gramAt(data + i));
            if (!(m_words[bit >> 6] & (quint64(1) << (bit & 63))))
                return false;
        }
        return true;
    }

    bool built() const { return !m_words.empty(); }
    qint64 bytes() const { return qint64(m_words.size()) * qint64(sizeof(quint64)); }

private:
    quint32 slot(quint32 gram) const { return (gram * 0x9E3779B1u) >> m_shift; }

    int m_shift = 32;
    std::vector<quint64> m_words;
};

struct FolderEntry {
    Stamp stamp;
    int limit = 0;
    QStringList pages;
};

// A page read once keeps its bytes; read twice, it keeps only the filter
// made of them.
struct PageEntry {
    Stamp stamp;
    QByteArray bytes;
    GramFilter filter;

    qint64 memory() const { return bytes.size() + filter.bytes(); }
};

// The names of a folder's entries, case-folded, once a second analysis asks
// about the folder; asked by one, only its stamp is kept.
struct NamesEntry {
    enum class State { Seen, Listed, Unlisted };
    Stamp stamp;
    State state = State::Seen;
    quint64 firstAnalysis = 0;
    QSet<QString> folded;
};

// One page of a folder whose keys were derived, and the stamp they were
// derived at.
struct KeyedPage {
    QString path;
    Stamp stamp;
    bool settled = false;
    QStringList keys;
};

// The keyed pages of one folder for one kind of keys, with the pages of each
// key in listing order.
struct KeyedFolder {
    Stamp stamp;
    bool settled = false;
    bool pagesSettled = false;
    qint64 checkedAtMs = 0;
    QVector<KeyedPage> pages;
    QHash<QString, QVector<int>> byKey;
};

struct FolderMemo {
    // One table per kind of names: the kinds are asked for the same folders.
    QHash<QString, FolderEntry> folders[3];
    QHash<QString, NamesEntry> names;
    QHash<QString, PageEntry> pages;
    // By kind of keys, then folder.
    QHash<QString, QHash<QString, KeyedFolder>> keyed;
    qint64 memoryBytes = 0;
};

FolderMemo& memo()
{
    static thread_local FolderMemo state;
    return state;
}

// Whether a name read from a folder ends with one of the suffixes of `names`
// in any case. Tested on the raw bytes (the suffixes are ASCII, and so are their
// bytes in any name), so that the other names of a busy folder are never
// decoded.
bool hasPageSuffix(const char* name, PageNames names)
{
    const size_t length = std::strlen(name);
    for (const char* suffix : {".html", ".htm", ".php", ".css"}) {
        const bool stylesheet = std::strcmp(suffix, ".css") == 0;
        if (stylesheet != (names == PageNames::Stylesheets)
            || (names == PageNames::HtmlOnly && std::strcmp(suffix, ".php") == 0))
            continue;
        const size_t suffixLength = std::strlen(suffix);
        if (length >= suffixLength
            && qstrnicmp(name + length - suffixLength, suffix, uint(suffixLength)) == 0)
            return true;
    }
    return false;
}

// The same entries, in the same order, as the folder's entryInfoList with
// the patterns of `names`, files only, sorted by name. Read
// directly: the listing would build a file record and run a wildcard match
// for every entry, and a shared folder such as the temporary one holds
// hundreds that change all the time.
QStringList listPageFiles(const QDir& folder, int limit, PageNames names)
{
    QVector<QPair<QString, QString>> named; // file name, absolute path
    if (DIR* stream = ::opendir(QFile::encodeName(folder.absolutePath()).constData())) {
        while (const dirent* entry = ::readdir(stream)) {
            // Hidden names, "." and ".." included, are never listed.
            if (entry->d_name[0] == '.' || !hasPageSuffix(entry->d_name, names))
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            // Files and links to files; not folders, broken links or devices.
            const QFileInfo info(folder.absoluteFilePath(name));
            if (info.isFile() && !info.isHidden())
                named.append({name, info.absoluteFilePath()});
        }
        ::closedir(stream);
    }
    std::sort(named.begin(), named.end(),
              [](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
                  return a.first < b.first;
              });
    QStringList pages;
    for (int i = 0; i < named.size() && i < limit; ++i)
        pages.append(named.at(i).second);
    return pages;
}

bool isAscii(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A name as a file system that ignores case and composition would compare
// it.
QString foldedName(const QString& name)
{
    return isAscii(name) ? name.toCaseFolded()
                         : name.normalized(QString::NormalizationForm_D).toCaseFolded();
}

// The folded names of every entry of a folder but "." and ".."; false when it
// cannot be listed or holds too many to keep.
bool listFoldedNames(const QString& folderPath, QSet<QString>& folded)
{
    DIR* stream = ::opendir(QFile::encodeName(folderPath).constData());
    if (!stream)
        return false;
    bool complete = true;
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (folded.size() >= kMaxListedNames) {
            complete = false;
            break;
        }
        folded.insert(foldedName(QFile::decodeName(entry->d_name)));
    }
    ::closedir(stream);
    return complete;
}

} // namespace

bool folderMayHoldEntry(const QString& folderPath, const QString& name)
{
    const FileStatus status = fileStatus(folderPath);
    // Nothing lies below what is not a folder (or cannot be looked at).
    if (!status.folder)
        return false;
    // Only a plain name is looked up; any other one is left to the caller.
    if (name.isEmpty() || !isAscii(name) || name.contains(QLatin1Char('/')))
        return true;
    const Stamp stamp = stampOf(status);
    NamesEntry& entry = memo().names[folderPath];
    if (entry.stamp != stamp) {
        entry = NamesEntry();
        // A folder that changed a moment ago could change again unseen.
        if (!settledBefore(stamp, QDateTime::currentMSecsSinceEpoch()))
            return true;
        entry.stamp = stamp;
        entry.firstAnalysis = analysisNumber();
    }
    if (entry.state == NamesEntry::State::Seen) {
        // A request about one file would list more than it saves.
        if (entry.firstAnalysis == analysisNumber())
            return true;
        entry.state = listFoldedNames(folderPath, entry.folded) ? NamesEntry::State::Listed
                                                                : NamesEntry::State::Unlisted;
        if (entry.state == NamesEntry::State::Unlisted)
            entry.folded.clear();
    }
    return entry.state == NamesEntry::State::Unlisted || entry.folded.contains(name.toCaseFolded());
}

bool pathMayExist(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return true;
    return folderMayHoldEntry(path.left(slash), path.mid(slash + 1));
}

QStringList pageFilesOfFolder(const QDir& folder, int limit, PageNames names)
{
    const QString path = folder.absolutePath();
    const Stamp stamp = stampOf(path);
    FolderMemo& state = memo();
    QHash<QString, FolderEntry>& folders = state.folders[int(names)];
    const auto known = folders.constFind(path);
    if (known != folders.constEnd() && known->limit == limit && known->stamp == stamp)
        return known->pages;

    const qint64 listedAtMs = QDateTime::currentMSecsSinceEpoch();
    const QStringList pages = listPageFiles(folder, limit, names);
    if (settledBefore(stamp, listedAtMs))
        folders.insert(path, {stamp, limit, pages});
    else
        folders.remove(path);
    return pages;
}

QStringList pagesWithKey(const QDir& folder, PageNames names, qint64 maxBytes,
                         const QString& keyKind, const PageKeys& keysOf,
                         const std::function<QStringList()>& wanted)
{
    const QString path = folder.absolutePath();
    const Stamp stamp = stampOf(path);
    KeyedFolder& entry = memo().keyed[keyKind][path];
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Pages are added, removed and renamed under a new folder stamp; edited in
    // place, only under their own.
    const bool relist = entry.stamp != stamp || !entry.settled;
    if (relist || !entry.pagesSettled || nowMs - entry.checkedAtMs >= kKeyedRecheckMs) {
        QStringList listed;
        if (relist) {
            listed = pageFilesOfFolder(folder, std::numeric_limits<int>::max(), names);
        } else {
            for (const KeyedPage& page : qAsConst(entry.pages))
                listed.append(page.path);
        }
        QHash<QString, int> known;
        for (int i = 0; i < entry.pages.size(); ++i)
            known.insert(entry.pages.at(i).path, i);
        QVector<KeyedPage> pages;
        pages.reserve(listed.size());
        bool pagesSettled = true;
        for (const QString& pagePath : qAsConst(listed)) {
            const Stamp pageStamp = stampOf(pagePath);
            const auto old = known.constFind(pagePath);
            if (old != known.constEnd()) {
                const KeyedPage& kept = entry.pages.at(old.value());
                if (kept.settled && kept.stamp == pageStamp) {
                    pages.append(kept);
                    continue;
                }
            }
            KeyedPage page;
            page.path = pagePath;
            page.stamp = pageStamp;
            page.settled = settledBefore(pageStamp, QDateTime::currentMSecsSinceEpoch());
            QString text;
            if (pageStamp.exists && pageStamp.size <= maxBytes && readSourceText(pagePath, text))
                page.keys = keysOf(pagePath, text);
            pagesSettled = pagesSettled && page.settled;
            pages.append(page);
        }
        entry.pages = pages;
        entry.byKey.clear();
        for (int i = 0; i < entry.pages.size(); ++i) {
            for (const QString& key : entry.pages.at(i).keys) {
                QVector<int>& holders = entry.byKey[key];
                if (holders.isEmpty() || holders.last() != i)
                    holders.append(i);
            }
        }
        entry.stamp = stamp;
        entry.settled = settledBefore(stamp, nowMs);
        entry.pagesSettled = pagesSettled;
        entry.checkedAtMs = nowMs;
    }

    if (entry.byKey.isEmpty())
        return QStringList();
    QVector<int> found;
    for (const QString& key : wanted())
        found += entry.byKey.value(key);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    QStringList result;
    result.reserve(found.size());
    for (const int i : qAsConst(found))
        result.append(entry.pages.at(i).path);
    return result;
}

bool pageBytesContain(const QString& pagePath, const QByteArray& name, qint64 maxBytes)
{
    const Stamp stamp = stampOf(pagePath);
    if (stamp.size > maxBytes)
        return false;
    FolderMemo& state = memo();
    auto known = state.pages.find(pagePath);
    if (known != state.pages.end() && known->stamp != stamp) {
        state.memoryBytes -= known->memory();
        state.pages.erase(known);
        known = state.pages.end();
    }
    if (known != state.pages.end()) {
        if (known->filter.built() && !known->filter.mayContain(name))
            return false;
        // Asked again: the bytes of the first read make the filter. Only
        // then, because a request about one file never asks again.
        if (!known->bytes.isNull()) {
            const QByteArray bytes = known->bytes;
            state.memoryBytes -= bytes.size();
            known->bytes = QByteArray();
            known->filter = GramFilter(bytes);
            state.memoryBytes += known->filter.bytes();
            return bytes.contains(name);
        }
    }

    const qint64 readAtMs = QDateTime::currentMSecsSinceEpoch();
    QFile file(pagePath);
    if (!openSourceFile(file, QFileInfo(pagePath)))
        return false;
    const QByteArray bytes = file.readAll();
    if (settledBefore(stamp, readAtMs)) {
        if (known == state.pages.end()) {
            if (state.memoryBytes + bytes.size() <= kMemoBudgetBytes) {
                state.pages.insert(pagePath, {stamp, bytes, GramFilter()});
                state.memoryBytes += bytes.size();
            }
        } else if (!known->filter.built() && state.memoryBytes < kMemoBudgetBytes) {
            known->filter = GramFilter(bytes);
            state.memoryBytes += known->filter.bytes();
        }
    }
    return bytes.contains(name);
}

} // namespace WebLinks
