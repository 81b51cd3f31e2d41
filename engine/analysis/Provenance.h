#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Provenance stamps: how a result was obtained ("ast", "recovered",
// "heuristic") and how far it can be trusted ("high", "medium", "low").
// Stamps are written only where a record has none yet, so the most specific
// stamp wins. Notices, module call sites, HTTP calls and the lists nested in
// entries (call sites, parameters, returns, bindings) carry no stamps.

// The finishing step of every analysis path: snippet-derived signatures for
// callables that lack them, then the provenance stamps.
QVariantMap finishAnalysis(QVariantMap result, const QString& sourceMode,
                           const QString& confidence);

// Writes analysisSourceMode/analysisConfidence and stamps symbols (members at
// any depth, their calls and calledBy entries) and the entries of
// dependencies, routes, quickLinks and relatedFiles. An empty confidence is
// derived from the mode and analysisHasAstErrors.
QVariantMap annotateAnalysisWithProvenance(QVariantMap result, const QString& sourceMode,
                                           const QString& confidence);

QVariantList annotateSymbolsWithProvenance(QVariantList symbols, const QString& sourceMode,
                                           const QString& confidence);
QVariantList annotateFlatEntriesWithProvenance(const QVariantList& entries,
                                               const QString& sourceMode,
                                               const QString& confidence);
QVariantMap withProvenance(QVariantMap record, const QString& sourceMode,
                           const QString& confidence);

// The confidence an empty one stands for.
QString derivedConfidence(const QString& sourceMode, bool hasAstErrors);
