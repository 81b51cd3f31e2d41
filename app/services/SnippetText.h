#pragma once

#include "model/FileAnalysis.h"

namespace corvalt::app::SnippetText {

// The engine's excerpt of a declaration starts where the declaration starts, so a
// nested one's first line loses the columns before it while its other lines keep
// theirs. Gives every symbol's snippet (members included) its first line's indent
// back from the file's text, where that line still begins with the snippet.
void restoreFirstLineIndents(QVector<SymbolItem>& symbols, const QByteArray& fileText);

// The same, reading the analysed file itself (a regular file of at most 8 MB).
void restoreFirstLineIndents(FileAnalysis& analysis);

} // namespace corvalt::app::SnippetText
