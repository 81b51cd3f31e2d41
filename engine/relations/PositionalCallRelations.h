#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>

#include <tree_sitter/api.h>

#include "relations/CallReceivers.h"
#include "syntax/BlockScopes.h"

// Links calls to the innermost enclosing declaration known by its start byte,
// for extractors whose call nodes cannot name their caller themselves.

// The callee of a call node, with the receiver it is called through, or an
// empty name.
using CalleeNameFunction = std::function<CallName(TSNode)>;

// `startMap`: start byte of a declaration node -> key of the symbol made from
// it. Only callable targets are linked; calls outside every mapped
// declaration are attributed to nothing. With `implicitSelf`, a call without
// receiver inside a type's member reaches that type's members first; with
// `namespacePaths`, a path may name a namespace (ReceiverScopes).
// `visitCall`, when given, sees every call node of the tree in pre-order,
// inside a caller or not, so that a scan of calls shares this walk. With
// `scoped` and the tree's `text`, a call of a plain name that a local scope
// binds reaches that binding alone (BlockScopes.h).
// Returns the rebuilt symbol tree.
QVariantList applyPositionalCallRelations(QVariantList symbols, TSNode root,
                                          const QHash<quint32, QString>& startMap,
                                          const QSet<QString>& callNodeTypes,
                                          const CalleeNameFunction& calleeName,
                                          bool implicitSelf = false, bool namespacePaths = false,
                                          const std::function<void(TSNode)>& visitCall = {},
                                          BlockScopeLanguage scoped = BlockScopeLanguage::None,
                                          const QByteArray* text = nullptr);
