#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVector>

#include "relations/Relations.h"

// Relations from the names a symbol's snippet shows being called.

// Names before an opening parenthesis (plain and member calls) and method
// names of PHP [$this, 'name'] callables.
QSet<QString> scriptCallNamesFromSnippet(const QString& snippet);
// The same, less the declaration's own header: the first "ownName(" on the
// snippet's header line (the first line that is not blank, an annotation or an
// attribute) is no call. Later occurrences of the name still are.
QSet<QString> snippetCallNames(const QString& snippet, const QString& ownName);

// The calls applySnippetCallRelations links a symbol by, each name with the
// receiver it is called through.
QVector<CallName> snippetCallNamesOf(const QVariantMap& symbol, const QString& key,
                                     const RelationLinkPass& pass);

// Adds snippet relations of every callable symbol to the relations already on
// the tree. An empty list comes back unchanged.
QVariantList applySnippetCallRelations(const QVariantList& symbols);
// The same after a tree linker's links on `pass`, which indexes `symbols`:
// what writing those links and then applySnippetCallRelations give, in one
// rebuild of the tree.
QVariantList finishSnippetCallRelations(QVariantList symbols, RelationLinkPass& pass);

// The snippet walk of the script parsers, on their own pass structures:
// every symbol but a type is a caller, nothing is seeded and the tree is not
// rebuilt.
void linkScriptSnippetCalls(const QVariantList& symbols, RelationLinkPass& pass);
