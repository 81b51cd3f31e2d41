#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>

#include "relations/RelationPasses.h"
#include "relations/Relations.h"

// PHP hands callbacks over by name (hooks, filters, menu pages, REST routes);
// these become ordinary "calls" / "called by" relations.

// The names of the name index that `snippet` registers as callbacks.
QSet<QString> phpCallbackTargetNames(const QString& snippet, const SymbolNameIndex& nameIndex);

// What applyPhpCallbackRelations links each symbol of one pass's tree to.
CalleeNamesOf phpCallbackCalleeNames();

// Adds callback relations of every callable symbol to the relations already on
// the tree. An empty list comes back unchanged.
QVariantList applyPhpCallbackRelations(const QVariantList& symbols);
