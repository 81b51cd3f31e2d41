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

// The three nodes above a node, nearest first, as a walk down from the
// tree's root passed them (null above the root). Asking the tree for a
// node's parent walks down from the root again.
struct AstAncestors {
    TSNode parent{};
    TSNode grandparent{};
    TSNode greatGrandparent{};

    AstAncestors below(TSNode node) const { return {node, parent, grandparent}; }
};

// The two above for a node whose ancestors the caller holds.
QString astCallableName(TSNode node, const QByteArray& bytes, const AstAncestors& above);
TSNode astWrappingDeclarator(TSNode node, const AstAncestors& above);

// The rule set that reads parameters and returns: "ts" for every script
// language, the language id otherwise.
QString astSignatureDialect(const QString& language);

// The callable's parameters in source order, as parameter records.
QVariantList astParameters(TSNode node, const QByteArray& bytes, const QString& dialect);

// Node access shared by the signature and call-site passes.
TSNode astField(TSNode node, const char* field);
QString astFieldText(TSNode node, const char* field, const QByteArray& bytes);
QString astSimplifiedText(TSNode node, const QByteArray& bytes);
