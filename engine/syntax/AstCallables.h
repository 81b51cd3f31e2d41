#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <tree_sitter/api.h>

#include "syntax/AstNodes.h"

// Which syntax-tree nodes declare callables, what they are called and which
// parameters they take; shared by the signature and the call-site passes.

// True for the node types that declare a function, method, constructor or
// function value in any of the grammars; false for a null type.
bool isAstCallableNode(const char* type);
// The same for a node's type, remembered per grammar and type.
bool isAstCallableNode(TSNode node);

// The callable's own name, or the name of the declarator, field, pair key or
// (last segment of the) assignment target that holds it; empty when none. A
// function that is the only function argument of a variable's initializer
// call takes the variable's name.
QString astCallableName(TSNode node, const QByteArray& bytes);

// For a script function that is the only function argument of the call that
// initialises a variable (`const f = wrap(() => ...)`), that variable's
// declarator; a null node otherwise.
TSNode astWrappingDeclarator(TSNode node);

// The rule set that reads parameters and returns: "ts" for every script
// language, the language id otherwise.
QString astSignatureDialect(const QString& language);

// The callable's parameters in source order, as parameter records.
QVariantList astParameters(TSNode node, const QByteArray& bytes, const QString& dialect);

// Node access shared by the signature and call-site passes.
TSNode astField(TSNode node, const char* field);
QString astFieldText(TSNode node, const char* field, const QByteArray& bytes);
QString astSimplifiedText(TSNode node, const QByteArray& bytes);
