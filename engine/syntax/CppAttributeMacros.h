#pragma once

#include <QByteArray>

// C/C++ bytes with the annotation macros the grammar cannot know overwritten
// by spaces, found by where they stand rather than by name: a word in
// capitals, digits and underscores, or one starting with "__" that the
// grammar does not know, with any balanced argument list, when it stands
//   - between class, struct or union and the name of a type being defined;
//   - after a parameter list, before ";", "{", "=", ":" or a qualifier;
//   - before a parameter's or a declaration's type (a type and a declarator
//     follow it);
//   - after a parameter's name, before "," or ")";
//   - with an argument list after a declarator, before ";", "=" or ",".
// A name between a string literal and another literal or the end of an
// expression ("%" PRIu64 "\n") is blanked as well: only a macro for a
// literal stands there.
// Length and line feeds are kept; preprocessor lines, literals and comments
// are untouched. The caller keeps the result only when it parses better.
QByteArray blankCppAttributeMacros(const QByteArray& source);
