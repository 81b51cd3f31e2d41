#pragma once

#include <QVariantList>
#include <QVariantMap>

// Folding two symbol trees of one file into one: a symbol both sides found
// keeps the first side's values and borrows only what they lack; relations
// are re-pointed at the surviving symbols without duplicates.

// Index of the first entry of `list` (its own entries, not their members) that
// stands for the same declaration as `symbol`, or -1: equal kind, name and
// line, or equal kind and name on lines at most one apart, or two or three
// apart with compatible snippets, or without a line and with compatible snippets.
int compatibleSymbolIndex(const QVariantList& list, const QVariantMap& symbol);

// `existing` with its empty texts, missing line, parameters and returns filled
// from `incoming`, members merged and relations united. Other keys of
// `incoming` are dropped.
QVariantMap mergeSymbolData(const QVariantMap& existing, const QVariantMap& incoming);

// The base entries (enriched in place by compatible extra entries) followed by
// the extra entries that matched nothing, in their order.
QVariantList mergeSymbolLists(const QVariantList& base, const QVariantList& extra);

// Folds compatible entries of each level into the first of them and makes
// every relation canonical against the top-level `reference` list.
QVariantList normalizeSymbolTree(QVariantList items, const QVariantList& reference);

// normalizeSymbolTree of a tree against its own top level. A tree handed over
// whole (std::move) is normalised where it is, so the records it gives up are
// freed while the result is built.
QVariantList normalizeSymbolTree(QVariantList tree);

// Canonical relations without duplicates, earliest first.
QVariantList normalizeRelationsAgainstSymbols(const QVariantList& relations,
                                              const QVariantList& reference);

// The relation re-pointed at the top-level reference symbol it matches
// (keeping its own non-empty detail), or the relation unchanged.
QVariantMap canonicalRelationForSymbol(const QVariantMap& relation, const QVariantList& reference);
