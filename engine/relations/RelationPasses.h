#pragma once

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <initializer_list>

#include "relations/Relations.h"

// The frame shared by the self-contained relation passes over a finished
// symbol tree: index it, keep every relation already on it, link each caller
// to the names it is found calling, and rebuild the tree.

// Function, method, constructor, initializer, deinitializer, hook, component.
bool isRelationCallerKind(const QString& kind);

// The calls a caller symbol makes, each by name and, when it has one, its
// receiver; `key` is the symbol's key in the pass, whose indexes are filled.
using CalleeNamesOf = std::function<QVector<CallName>(const QVariantMap& symbol, const QString& key,
                                                      const RelationLinkPass& pass)>;

// An empty list comes back unchanged.
QVariantList applyNamedCallPass(QVariantList symbols, const CalleeNamesOf& calleeNames);
// applyNamedCallPass once for each of `calleeNames`, in order, with one
// rebuild of the tree instead of one per step.
QVariantList applyNamedCallPasses(QVariantList symbols,
                                  std::initializer_list<CalleeNamesOf> calleeNames);
// applyNamedCallPass once for each of `calleeNames`, in order, on `pass`,
// which indexes `symbols` and already holds links of its own (a tree
// linker's): the tree comes back as if those links had been written into it
// and the passes had run on it one after another, with one rebuild instead
// of one per step. Like the two above, it writes into a tree handed over
// whole (std::move) in place.
QVariantList finishNamedCallPasses(QVariantList symbols, RelationLinkPass& pass,
                                   std::initializer_list<CalleeNamesOf> calleeNames);

// The relation step that completes a parser's symbol tree; a tree handed
// over whole (std::move) may be written in place.
using SymbolTreeLink = std::function<QVariantList(QVariantList symbols)>;

// While this scope is open on the thread, a fallback parser may leave its
// final relation step undone and hand it over instead (deferLinking): a
// caller that reads only the symbols, or a few of them, then links only when
// it must. The step changes relations only, never which symbols there are.
class DeferredLinkScope {
public:
    DeferredLinkScope();
    ~DeferredLinkScope();
    DeferredLinkScope(const DeferredLinkScope&) = delete;
    DeferredLinkScope& operator=(const DeferredLinkScope&) = delete;

    // The step the parser inside handed over, or an empty function.
    SymbolTreeLink takeLink();

private:
    bool m_savedOpen;
    SymbolTreeLink m_savedLink;
};

// Inside an open DeferredLinkScope: keeps `link` for the scope and returns
// true, and the parser leaves its symbols unlinked. Else false.
bool deferLinking(const SymbolTreeLink& link);

// Whether a DeferredLinkScope is open on this thread.
bool isLinkingDeferred();
