#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Parses `source` again and records every call as {name, line, qualifier}:
// in the "callSites" of the callable symbol whose node encloses it, or in the
// result's "moduleCallSites" outside every callable. At most 200 distinct
// sites per symbol and 300 for the module; a repeated qualifier and name is
// recorded once. Unchanged when the language has no grammar.
QVariantMap applyAstCallSites(QVariantMap result, const QByteArray& source,
                              const QString& language);

// applyAstSignatures then applyAstCallSites, both read from one walk of one
// tree: for the languages that take both steps.
QVariantMap applyAstSignaturesAndCallSites(QVariantMap result, const QByteArray& source,
                                           const QString& language);

// The steps of both (indexCallSiteOwners, collectAstCallSites,
// writeSymbolCallSites, and the signature steps read from the same walk) are
// file-private: they share working tables keyed by symbol and node numbers.
