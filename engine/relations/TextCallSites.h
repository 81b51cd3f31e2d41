#pragma once

#include <QString>
#include <QVariantMap>

// Call sites (unresolved calls by name) found in source text, for the languages
// whose parsers have no syntax tree to take them from.

// Kinds whose body lines are collected as their own call sites.
bool isTextCallSiteOwnerKind(const QString& kind);

// VB.NET text with comments and string contents replaced by spaces; same
// length and line breaks.
QString blankVbNoise(const QString& text);

// For "objc", "shell" and "vbnet": gives owner symbols the `callSites` of their
// bodies and the analysis the `moduleCallSites` outside every symbol. Any other
// language returns the analysis unchanged.
QVariantMap applyTextCallSites(QVariantMap analysis, const QString& text, const QString& language);
