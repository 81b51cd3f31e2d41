#pragma once

#include <QByteArray>
#include <QMultiHash>
#include <QString>
#include <QVariantList>

#include <tree_sitter/api.h>

// Callable nodes by 1-based line; the nodes of one line come back most
// recently indexed first.
using AstNodesByLine = QMultiHash<int, TSNode>;

// Parses `source` again with the language's grammar and gives every callable
// symbol (and "component") that a callable node of its line declares
// "parameters", "returns" and "signatureSource" "ast". Symbols without such a
// node keep what they had. Unchanged when there is no grammar or no symbol.
// A list handed over whole (moved in) is changed in place.
QVariantList applyAstSignatures(QVariantList symbols, const QByteArray& source,
                                const QString& language);

// Steps of applyAstSignatures.
void indexAstCallableNodes(TSNode root, AstNodesByLine& nodesByLine);
// The step of indexAstCallableNodes for one node, handed its parent (null for
// the root), for walks that do more on the way.
void indexAstCallableNode(TSNode node, TSNode parent, AstNodesByLine& nodesByLine);
QVariantList applyAstSymbolSignature(QVariantList symbols, const AstNodesByLine& nodesByLine,
                                     const QByteArray& source, const QString& dialect);
