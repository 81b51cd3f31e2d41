#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

#include <tree_sitter/api.h>

// Null-safe node queries every extractor needs. Children are always listed
// through a tree cursor: asking for the i-th child re-walks the siblings.

// The trimmed text of a node.
QString trimmedTextOf(TSNode node, const QByteArray& utf8);
// The node's text with runs of white space made one space.
QString simplifiedTextOf(TSNode node, const QByteArray& utf8);
// True when the node is not null and has the given grammar type.
bool isNodeType(TSNode node, const char* type);
// Null-safe forms of the child queries: a null node has no children.
uint32_t namedChildCount(TSNode node);
TSNode firstNamedChild(TSNode node);
// A named field of a node (null when absent).
TSNode fieldOf(TSNode node, const char* field);
// The children of a node in order, named ones only when asked.
QVector<TSNode> astChildren(TSNode node, bool namedOnly);
// Calls `visit` for each child of a node in order, named ones only when asked.
void forEachAstChild(TSNode node, bool namedOnly, const std::function<void(TSNode)>& visit);
// The children that fill a field, named or not, in order (a declaration may
// name several "declarator"s).
QVector<TSNode> fieldChildren(TSNode node, const char* field);
