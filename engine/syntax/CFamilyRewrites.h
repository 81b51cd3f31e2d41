#pragma once

#include <QByteArray>
#include <QString>

// Whether a file the C/C++ grammar reads is C: a ".c" file, or a ".h" file
// whose code shows nothing of C++ (`::`, `template <`, `namespace x {`,
// `class X {`, an access label, `virtual` before a type).
bool isCSourceFile(const QString& path, const QByteArray& bytes);

// C/C++ bytes with two more macro shapes and, in C, the words of C++ written
// so that the grammar reads what a C compiler does. Length and line feeds are
// kept, so every offset and row of the result is that of the input;
// preprocessor lines, literals and comments are untouched, except that names
// in `#define`, `#if` and the like are renamed too.
// - A type macro with an argument list before a declarator on its line
//   (`TAILQ_ENTRY(client) entry;`, `static RB_HEAD(a, b) h = ...;`,
//   `LIST_HEAD(, y) *h;`) loses its argument list: the macro's name is the type.
// - A statement macro inside a body with a block or a statement after it
//   (`TAILQ_FOREACH(c, &clients, entry) {`) ends in a ";" written over the
//   first space after its argument list: the call and the block are read
//   one after the other.
// - A conditional group (`#if` ... `#endif`) inside an expression or an
//   initialiser (after "=", ",", "(", a constructor's ":", or within the
//   braces of an initialiser's values) keeps its first branch: its directive
//   lines and later branches are blanked.
// - In C++, `new T*[n]` loses the stars: `new T [n]`.
// - The line `extern "C" {` or `}` alone inside `#ifdef __cplusplus` is
//   blanked: each half of the linkage block is an unbalanced brace.
// - With `cSource`, a name spelled as a word only C++ reserves (`new`,
//   `this`, `class`, `template`, ...) gets a "_" for its first letter
//   (`_ew`). The alternative spellings of operators (`and`, `not`), which C
//   gives through <iso646.h>, and `static_assert` are left as written.
// The caller keeps the result only when it parses better.
QByteArray rewriteCFamilyShapes(const QByteArray& source, bool cSource);

// `parsed` with each name rewriteCFamilyShapes renamed spelled again as
// `text` spells it: what is cut from the bytes reads as the file does.
QByteArray restoreRenamedWords(const QByteArray& parsed, const QByteArray& text);
