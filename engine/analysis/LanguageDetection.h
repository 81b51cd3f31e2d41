#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One row of language detection: a language id, the lower-case file suffixes
// that select it and the exact file names that do.
struct DetectionRow {
    QString language;
    QStringList suffixes;
    QStringList fileNames;
};

// The rows SymbolParser::detectLanguage tries, in order; a file that matches
// none is "text". Read-only; the tables that must place every language (the
// dispatch, the index's suffixes, the syntax-tree post step) are checked
// against it.
const QVector<DetectionRow>& languageDetectionRows();

// True for a script or stylesheet whose name or line shape marks it as
// minified or bundled output.
bool looksLikeMinifiedSource(const QString& path, const QString& language, const QString& text);
