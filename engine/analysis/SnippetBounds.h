#pragma once

#include <QString>
#include <QVariantMap>

// The widest line a record's snippet keeps, in UTF-16 code units.
constexpr int kSnippetLineWidth = 220;

// The snippet with every line wider than kSnippetLineWidth cut to a window of
// that width: around the first place of `focus` on the line when it is there,
// else from the line's start. A cut side is marked with "... " or " ...".
// `hint` is where to look for the focus first (a position in the snippet,
// updated to just past the place found), so that names listed in order on one
// shared line are each found in one step.
QString boundedSnippet(const QString& snippet, const QString& focus, int* hint = nullptr);

// Cuts every "snippet" of the result's records (symbols with their members and
// relations, dependencies, routes, quick links, stylesheet entries) to the
// bounded width, each around its own name: one line copied into many records
// would otherwise make an answer grow with the square of its input.
void boundAnalysisSnippets(QVariantMap& analysis);
