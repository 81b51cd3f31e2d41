#pragma once

#include <QtGlobal>

#include <tree_sitter/api.h>

// Every block tree-sitter allocates passes through this file's allocator. The
// blocks of a parse run by parseWithinCeiling are kept apart from all others
// (small ones carved from chunks of the parse's own, larger ones on its list),
// so that a parse whose memory runs away can be left at the allocation that
// would take it over its ceiling, inside any single step of the parser, with
// everything it built freed at once.

// What one parse may use, checked at every allocation it makes.
struct ParseCeiling {
    qint64 bytes = 0;       // bytes held at once by the parse's live blocks
    qint64 allocations = 0; // allocations made in all
    // When set, grows by the bytes each allocation adds: a measure of the
    // work of steps that copy and summarise long lists of nodes.
    qint64* admittedBytes = nullptr;
};

// Parses `input` with a parser of `language` made for this call alone. The
// progress callback of `options` is also called every few thousand
// allocations, so that a step of the parser that runs long without returning
// to it can still be stopped. Returns the tree, or null when the parser
// refused the grammar, the callback cancelled the parse, or the parse was
// abandoned (`abandoned` set): it would have passed the ceiling, or memory ran
// out. An abandoned parse's parser is never touched again; every block it held
// is freed. A non-null `oldTree`, already edited to match `input`, lends its
// unchanged subtrees to the parse; an abandoned parse keeps the counts it took
// on them, so that tree's shared blocks are never freed.
TSTree* parseWithinCeiling(const TSLanguage* language, const TSInput& input,
                           const TSParseOptions& options, const ParseCeiling& ceiling,
                           bool& abandoned, const TSTree* oldTree = nullptr);

// Asked from the progress callback of the parse running on this thread with
// the state it was handed: true when whatever that parse still builds holds an
// ERROR or MISSING node. Only tree-sitter's own checks between parse steps can
// tell; asked from the allocation checks above, the answer is false.
bool runningParseCannotEndClean(const TSParseState* state);

// The bytes the parse that built `tree` still holds for it: the chunks and
// blocks its nodes live in, freed blocks among them included. 0 for a tree
// whose root was not built by a parse run here.
qint64 parsedTreeHeldBytes(const TSTree* tree);
