#pragma once

#include <QByteArray>

// `bytes` with every Swift conditional-compilation line (#if, #elseif, #else,
// #endif, with its condition) overwritten with spaces, so that the
// declarations of every branch read as if written without it. The grammar
// takes these lines only where a statement may stand: one in a type body
// breaks the type. The length and line ends are kept; the input itself comes
// back when it holds no such line.
QByteArray blankSwiftDirectiveLines(const QByteArray& bytes);
