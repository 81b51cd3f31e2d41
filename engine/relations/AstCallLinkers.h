#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <tree_sitter/api.h>

#include "relations/Relations.h"

class AstDocument;

// Call linkers driven by syntax-tree call nodes, one per language family.
// Each walks from `node` (the root, with an empty caller key) and adds
// relations to `pass`, whose indexes the extractor has filled with
// collectSymbolsByKey; `text` is the file's UTF-8 text, node texts are cut
// from it. A declaration becomes the caller of its subtree when the symbol the
// extractor made from it (same kind, name and line) is in the key index.

// arrow_function, function, function_expression, generator_function.
bool isScriptFunctionType(const QString& type);

// Start byte of a function node -> key of the symbol made from it.
using FunctionStartKeys = QHash<quint32, QString>;

// JavaScript / TypeScript; `jsx` is true for the jsx and tsx language ids.
void linkScriptCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass, const FunctionStartKeys& startMap, bool jsx);
void linkPythonCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass);
void linkPhpCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                  RelationLinkPass& pass);
void linkJavaCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                   RelationLinkPass& pass);
void linkCSharpCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                     RelationLinkPass& pass);
void linkRustCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                   RelationLinkPass& pass);
void linkSwiftCalls(TSNode node, const QString& callerKey, const QByteArray& text,
                    RelationLinkPass& pass);

// The relation step of the extractors linked by name: when there are symbols,
// index them and let `linker` link the calls of the document's tree; then, in
// every case, complete the relations from the snippets. The tree is released
// (AstDocument::release) once its calls are linked, so that it is not held
// while the relations are written; a tree of symbols handed over whole
// (std::move) is written in place.
// With `callSites`, that walk is taken along by the linker's (when the linker
// walks with linkThroughSlots; else it walks alone) and finished before the
// tree is released.
using AstCallLinker = void (*)(TSNode node, const QString& callerKey, const QByteArray& text,
                               RelationLinkPass& pass);
QVariantList linkTreeThenSnippetCalls(QVariantList symbols, AstDocument& document,
                                      const QByteArray& text, AstCallLinker linker,
                                      AstCallSiteWalk* callSites = nullptr);

// linkTreeThenSnippetCalls with linkPythonCalls. Inside an open
// DeferredLinkScope the symbols come back unlinked: the walk only notes what
// it would link, the tree is released, and the scope's link makes those links
// and the snippets' on the symbols it is given (these symbols, with any keys
// added that linking does not read), so that the tree and the relation
// records are never held at once.
QVariantList linkPythonTreeThenSnippetCalls(QVariantList symbols, AstDocument& document,
                                            const QByteArray& text);
