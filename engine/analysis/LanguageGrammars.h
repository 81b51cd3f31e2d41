#pragma once

#include <QString>

struct TSLanguage;

// The tree-sitter grammar of a language id, or null for the ids that are
// analysed without a syntax tree.
const TSLanguage* languageForName(const QString& language);

// The same grammar with the parse table it was generated with: every parse
// gives the same tree as with languageForName's, which may answer the table
// faster. The yardstick of a bare parse.
const TSLanguage* languageAsShipped(const QString& language);

// Bytes of the faster tables built so far for languageForName's grammars; they
// stay for the life of the process.
long long grammarTableBytes();

// The HTML grammar serves only the web page model.
const TSLanguage* htmlLanguage();
