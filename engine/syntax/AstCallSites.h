#pragma once

#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <tree_sitter/api.h>

#include "syntax/AstSignatures.h"

// Working tables of one call-site run.
struct AstCallSiteTables {
    // Line -> (symbol name, symbol key) of the symbols that own calls.
    QMultiHash<int, QPair<QString, QString>> ownersByLine;
    QHash<QString, QVariantList> sitesByOwner;
    QHash<QString, QSet<QString>> seenByOwner;
    QVariantList moduleSites;
    // Keys of the module's own top-level calls; a call from a body that owns
    // no sites (a property, an initialiser) also lands in the module list but
    // is checked against every module key, so it never hides a later real
    // top-level call of the same name.
    QSet<QString> moduleSeen;
    QSet<QString> moduleBodySeen;
};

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

// Steps of applyAstCallSites. With `callablesByLine`, the walk that collects
// the sites also indexes the callable nodes as indexAstCallableNodes does.
void indexCallSiteOwners(const QVariantList& symbols, AstCallSiteTables& tables);
void collectAstCallSites(TSNode node, const QString& ownerKey, const QByteArray& source,
                         AstCallSiteTables& tables, AstNodesByLine* callablesByLine = nullptr);
QVariantList writeSymbolCallSites(QVariantList symbols, const AstCallSiteTables& tables);
