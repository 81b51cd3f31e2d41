#pragma once

#include <QByteArray>

// C, C++ and Objective-C bytes with two macro shapes rewritten for the
// grammar, length and line feeds kept (every offset and row is the input's):
// - an enum head made by a macro, `typedef NS_ENUM(NSUInteger, Name) {` (any
//   macro-shaped word whose last part is ENUM or OPTIONS, with an argument
//   list and then a brace), reads `enum Name {`; with one argument the enum
//   has no name;
// - a line that holds only a macro-shaped word, with or without an argument
//   list and without a semicolon, standing between two declarations
//   (`NS_ASSUME_NONNULL_BEGIN`, `TEST_END`), is blanked: it is no part of the
//   declaration after it.
// An Objective-C `@end` is blanked too. Preprocessor lines, literals and comments are untouched.
QByteArray rewriteCppMacroStatements(const QByteArray& source);

// Position of the line feed that ends the preprocessor line running through
// `from` (continuations included), or the end of the text.
int cppEndOfPreprocessorLine(const QByteArray& text, int from);

// Position after the closing quote of the literal opened at `open`, or after
// the line feed that ends it unterminated.
int cppEndOfLiteral(const QByteArray& text, int open);
