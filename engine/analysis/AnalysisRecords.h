#pragma once

#include <QString>
#include <QVariantMap>

// Builders shared by every parser of the engine.

// The common part of dependency, route and quick-link entries. A "line_excerpt"
// snippet that spans several lines is reported as a "block_excerpt".
QVariantMap makeSourceContextItem(const QString& sourcePath, const QString& sourceLanguage,
                                  int line, const QString& snippet, const QString& detail,
                                  const QString& snippetKind, const QString& diagnosticsMode);

// Adds a notice unless the same severity and message are already listed; the
// result is marked partial either way.
void appendParserAnalysisNotice(QVariantMap& result, const QString& severity,
                                const QString& message);

// Says that a list of the result stops at `limit` entries: "Only the first
// <limit> <what> are listed.", `what` naming the entries in the plural ("HTTP
// calls of this file"). Every list cut at a fixed count says so with it.
void appendListCutNotice(QVariantMap& result, const QString& what, int limit);

// The string a map holds under `key`, read in place without copying the
// variant; null when it holds none or something else, which toString() would
// convert.
const QString* storedString(const QVariantMap& map, const QString& key);

// kind|name|line: a symbol's identity within its file.
QString symbolKey(const QVariantMap& symbol);
QString symbolKey(const QString& kind, const QString& name, int line);

// One entry of `callSites` / `moduleCallSites`: {name, line, qualifier}, the
// qualifier written only when not empty.
QVariantMap makeCallSiteItem(const QString& name, int line, const QString& qualifier);

// Marks a type symbol with the number of type parameters it declares; a type
// without any carries no mark.
void setTypeParameterCount(QVariantMap& symbol, int count);

// function, method, constructor, hook.
bool isCallableSymbolKind(const QString& kind);
