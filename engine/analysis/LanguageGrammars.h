#pragma once

#include <QString>

struct TSLanguage;

// The tree-sitter grammar of a language id, or null for the ids that are
// analysed without a syntax tree.
const TSLanguage* languageForName(const QString& language);

// The HTML grammar serves only the web page model.
const TSLanguage* htmlLanguage();
