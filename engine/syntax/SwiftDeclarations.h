#pragma once

#include <QByteArray>
#include <QString>

#include <tree_sitter/api.h>

// Kind and name of a Swift declaration node, shared by the Swift extractor and
// its call linker so that both build the same symbol keys for one node.

// "protocol", "typealias", "associatedtype", "initializer", "deinitializer",
// "function", "property" ("constant" for a `static let` or `class let`); for a class_declaration its keyword (class, struct,
// enum, extension, actor) or "type"; "symbol" for anything else.
QString swiftDeclarationKind(TSNode node, const QByteArray& utf8);

// "init" / "deinit" for initialisers; otherwise the first identifier of the
// declared name (of the whole node text when it has no name), properties
// preferring a "$"-prefixed name.
QString swiftDeclarationName(TSNode node, const QByteArray& utf8);

// "$" and the identifier of the first "$name" in the text, or empty.
QString firstVariableName(const QString& text);
