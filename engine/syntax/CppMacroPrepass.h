#pragma once

#include <QByteArray>

// C/C++ bytes with the macros the grammar cannot know overwritten by spaces:
// export and attribute macros, Qt macros and access words, namespace wrapper
// macros; value macros become "0"; enum heads made by macros and bare macro
// statement lines as rewriteCppMacroStatements reads them. Length and line feeds are kept, so every
// offset and row of the result is that of the input. Preprocessor lines
// (with their backslash continuations), literals and comments are untouched.
QByteArray blankCppMacros(const QByteArray& source);
