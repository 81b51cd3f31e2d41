#pragma once

// What the search for the pages that load an asset keeps between assets: the
// page files of each folder it lists and, for each page it reads, a filter
// that tells for certain when the page's bytes cannot contain a name. An
// index-facts helper asks about every file of a batch, mostly from the same
// few folders, so it lists each folder and reads each nearby page once
// instead of once per file.
//
// Both are kept per thread (analysis runs on one), so neither takes a lock.
// An entry is reused only while its folder's or page's modification time (and
// for a page, its size) is unchanged, and only once that time lies a few
// seconds (a tenth of one where the time has a fraction of a second) before
// it was read: a folder or page written again within the same timestamp tick
// would otherwise look unchanged.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

namespace WebLinks {

enum class PageNames {
    HtmlAndPhp,  // *.html, *.htm and *.php
    HtmlOnly,    // *.html and *.htm
    Stylesheets, // *.css
};

// The absolute paths of the first `limit` files of `folder` (not folders, not
// hidden) with those names in any case, sorted by name.
QStringList pageFilesOfFolder(const QDir& folder, int limit,
                              PageNames names = PageNames::HtmlAndPhp);

// Whether the folder at `folderPath` may hold an entry called `name` (a plain
// name). False when it is no folder, or when a listing of its names, kept
// while it is unchanged, has none equal to `name` as a file system that
// ignores case would compare them; true when that cannot be told. A folder is
// listed once the analyses of two files asked about it: related-file look-ups
// probe the same few folders for every file of a batch.
bool folderMayHoldEntry(const QString& folderPath, const QString& name);

// folderMayHoldEntry for the folder and name of an absolute path; true for a
// path without a folder part.
bool pathMayExist(const QString& path);

// The keys a caller derives from one page's path and text.
using PageKeys = std::function<QStringList(const QString& pagePath, const QString& text)>;

// The pages that pageFilesOfFolder lists in `folder` with `names` (no limit)
// and whose keys, as `keysOf` derives them, include one of `wanted`, in
// listing order. Pages larger than `maxBytes` or unreadable have no keys.
// Each page is read once for a `keyKind` (the name of what `keysOf`
// derives) while it and its folder are unchanged, so that asking about every
// file of a folder of pages reads each page once, not once per file. The
// folder's stamp is looked at on every call; its pages' stamps at most about
// once a second, so a page edited in place may be answered from its earlier
// keys for that long. The caller reads the pages found before it relies on
// them. `wanted` is asked only when a page of the folder has keys: most
// folders have none, and some wanted keys cost file-system look-ups.
QStringList pagesWithKey(const QDir& folder, PageNames names, qint64 maxBytes,
                         const QString& keyKind, const PageKeys& keysOf,
                         const std::function<QStringList()>& wanted);

// Whether the bytes of the page at `pagePath` contain `name`; false when the
// page is larger than `maxBytes` or cannot be opened for reading.
bool pageBytesContain(const QString& pagePath, const QByteArray& name, qint64 maxBytes);

} // namespace WebLinks
