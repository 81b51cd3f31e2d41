#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "links/LinkRecords.h"

// Records and helpers shared by the passes that link scripts, stylesheets and
// pages to each other.

// A quick link from an analysed file to a place in another file (a page that
// loads it, an element, a style rule): the place's source context plus the
// link keys. `detail` is left out when empty; confidence follows `exists`.
QVariantMap makeWebLinkItem(const QString& type, const QString& label, const QString& targetPath,
                            const QString& language, int line, const QString& snippet,
                            const QString& detail, bool exists);

namespace WebLinks {
struct HtmlPage;
}

// The "consumer" link to a page that loads the asset as `assetKind`, at the
// referencing tag (line 1 and no snippet when the page reaches the file some
// other way, such as through a symbolic link).
QVariantMap makeConsumerLink(const WebLinks::HtmlPage& page, const QString& absoluteAssetPath,
                             const QString& assetKind);

// "name:line" of a path, or the file name alone when the line is not positive.
QString fileLineLabel(const QString& path, int line);

// The text of a linked script worth scanning; empty when it is missing, larger
// than 512 KiB, unreadable or minified.
QString readScanableScript(const QString& path);

// "ts", "tsx", "jsx" or "script" by the file's suffix.
QString detectLanguageForWebLinks(const QString& path);

// Appends the normalised target to `targets` unless it is empty or seen.
void collectLinkedTarget(const QString& rawTarget, QSet<QString>& seen, QStringList& targets);
