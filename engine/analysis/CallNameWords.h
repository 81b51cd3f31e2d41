#pragma once

#include <QChar>
#include <QString>

// What a called name or receiver says on its own, shared by the links within
// one file and the resolution across files, so that both weigh a name alike.

// Names too common to link on their name alone.
bool isGenericCallName(const QString& name);

// "A" to "Z", or a character past ASCII that is an upper-case letter.
bool isCapitalLetter(QChar c);

// A name long or marked enough (an underscore, an inner capital) that two
// unrelated types rarely share it.
bool isDistinctiveCallName(const QString& name);

// Script receivers that are the host's globals or the language's built-in
// objects (document, console, Math, JSON), written alone or through
// window/globalThis/self: the object named, or empty.
QString scriptBuiltInObject(const QString& qualifier);

// Functions and types every file of a language reaches without an import
// (Date and setTimeout in scripts, len in Python and Go, println in Kotlin),
// by language family ("script", "python", "go", "ruby", "kotlin", "swift",
// "rust"): a bare call of one is the language's unless a namesake of the
// project is in scope.
bool isLanguageGlobalCall(const QString& family, const QString& name);
