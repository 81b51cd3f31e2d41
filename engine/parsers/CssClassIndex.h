#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <tree_sitter/api.h>

namespace WebLinks {
struct HtmlPage;
}

// Class name -> its class entry, in ordinal name order.
using CssClassIndex = QMap<QString, QVariantMap>;

// One class entry {name, kind "class", matched, path, line, snippet}; an empty
// snippet becomes ".name { ... }".
QVariantMap makeCssClassSummaryEntry(const QString& name, bool matched, const QString& path,
                                     int line, const QString& snippet);

// Sorts class names ignoring case.
void sortIgnoringCase(QStringList& names);

// The text with every CSS comment removed (lines no longer match).
QString normalizeCssSelectorText(const QString& text);

// The class a "class_selector" node names: its last class name, or the text
// after the last dot when the grammar gave none.
QString cssClassSelectorName(TSNode node, const QByteArray& utf8);

// The classes a stylesheet text defines, each with the first rule naming it.
// `path` labels the entries and decides the minified test.
CssClassIndex buildCssClassIndex(const QString& path, const QString& text);

// The class index of a stylesheet file through a process-wide cache, reused
// while the file's size and modification time are unchanged. Empty for
// missing, unreadable and larger than 512 KiB files.
CssClassIndex cachedCssClassIndex(const QString& path);

// The classes a page can use: its linked stylesheets in page order, then its
// inline style blocks (with the page's lines); the first definition wins.
CssClassIndex cssClassesForPage(const WebLinks::HtmlPage& page);
