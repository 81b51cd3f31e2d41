#pragma once

#include <QString>
#include <QVariantMap>

// Whether `name` is a reserved word of the language that can never name a
// declaration of it. `path` tells C from C++ under the one id "cpp": a ".c"
// or ".h" file is read as C, where a field may be named `class` or `using`.
// Words reserved only in some contexts (Python's `match` and `type`, C#'s
// `var`, Swift's `open`, Kotlin's `by`) are valid names and are not listed.
bool isReservedWordOf(const QString& language, const QString& path, const QString& name);

// Removes from an analysis every symbol and member named by a reserved word
// of its language: such a name comes from a misread text (`if (x)` read as a
// function, `m_ok(false)` as a variable). A name escaped on its line stays
// (Swift `` `default` ``), and so do members of the languages whose members
// may be named by reserved words (JavaScript, TypeScript, PHP, Ruby,
// Objective-C selectors) and, in
// those, a name the line declares on purpose (`exports.delete = ...`, `def
// end`). The members of a removed symbol take its place.
void dropKeywordNamedSymbols(QVariantMap& analysis, const QString& path, const QString& text);
