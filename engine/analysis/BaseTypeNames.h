#pragma once

#include <QString>
#include <QStringList>

// The class a type extends, read from the header of its snippet: the first
// name after "extends" (Java, scripts, PHP) or after the colon (C#); empty
// when it names none or the language writes bases otherwise. A base written
// through a package or namespace (React.Component) is kept whole.
QString baseTypeName(const QString& language, const QString& snippet);

// Every type a type's header names as its base, in order, each by its last
// name (React.Component gives Component, ::ns::Base<T> gives Base): after
// "extends" or "<", in Python's parentheses, after the colon of C#, C++,
// Kotlin, Swift and Objective-C headers. Interfaces and protocols come along;
// they only ever name more candidates. With an empty language every form is
// tried.
QStringList baseTypeNames(const QString& language, const QString& snippet);

// What an extension block adds to the type it extends, each type by its last
// name: the protocols of a Swift `extension X: P, Q` and those its
// `where Self: R & S` clause requires, or the trait of a Rust
// `impl Trait for X` (given as the block's name). Its members may call the
// members of those.
QStringList extensionBaseNames(const QString& language, const QString& name,
                               const QString& snippet);
