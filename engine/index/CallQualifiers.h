#pragma once

#include "index/ProjectIndex.h"

#include <QChar>
#include <QString>

// What a call's receiver and name say on their own, before any definition is
// looked at: self words, library receivers, path qualifiers, names too common
// to link alone.

namespace ProjectIndex {
namespace detail {

bool isSelfWord(const QString& word);

bool hasImplicitSelf(const QString& language);

// Names too common to link on their name alone.
bool isGenericName(const QString& name);

bool isUpperCaseLetter(QChar c);

bool isDistinctiveName(const QString& name);

// The last segment of a receiver: "App\Models\User::" gives User, "new
// App\Models\User()" gives User, "$this->repo" gives repo.
QString lastQualifierSegment(const QString& qualifier);

// Receivers that name a type of the language itself, whose static members
// no project defines: string.IsNullOrEmpty in C#, str::from_utf8 and
// u32::from_str_radix in Rust; and Rust's own crates.
bool isLanguageTypeWord(const QString& language, const QString& word);

// Script receivers that are the host's globals or the language's built-in
// objects (document.createElement, console.log, Math.max, JSON.parse), written
// alone or through window/globalThis/self. A property the project sets on a
// global (window.$components) is no such receiver.
QString scriptBuiltInReceiver(const QString& qualifier);

// Languages in which a receiver written with a capital names a type (or a
// module), never a plain variable: calls through one the project does not
// define (Math.Max, Collections.sort, Route::get) belong to a library.
bool capitalNamesType(const QString& language);

// The first part of a qualifier: api.users.list gives api, ns::Type::make gives ns.
QString qualifierHead(const QString& qualifier);

// Whether a qualifier is a path of names (app::net, Type::, ns::Type<T>)
// rather than an expression that holds one (Path::new("x"), Config::load()).
bool isPathQualifier(const QString& qualifier);

// How many trailing parts of a Go import path the folder's path ends with:
// example.com/app/auth and /src/app/auth share two.
int sharedTrailingParts(const QString& importPath, const QString& folder);

// Whether an import names a type's members by the type's dotted path: one
// of them (Java's import static a.b.Samples.sample, Kotlin's import of an
// object's member) or all (import static a.b.Samples.*). A bare call then
// reaches that member as if it were the file's own.
bool importNamesMemberOf(const Import& import, const Definition& member);

// Whether a namespace qualifier fits a definition's scope (app::net and net do).
bool scopeMatches(const QString& qualifier, const Definition& definition);

// Languages in which calling a type constructs one (Item().label()).
bool callConstructs(const QString& language);

// Kotlin and Java imports name a package, not a file: importedFromOutside
// weighs those.
bool importsNamePackages(const QString& language);

// Languages whose files of one folder share their top-level names without an
// import (Go's package, Swift's module, Kotlin's and Java's package as laid
// out): a namesake in the caller's folder is in scope.
bool folderIsPackage(const QString& language);

} // namespace detail
} // namespace ProjectIndex
