#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <tree_sitter/api.h>

// What a callable returns, from its declared type or, in the script and PHP
// dialects, inferred from its return statements or expression body. Always
// one entry: {text, source "declared" | "inferred"}, or a bare {text "none"}
// for constructors, destructors and initialisers.
QVariantList astReturns(TSNode node, const QByteArray& bytes, const QString& dialect);

// The return statements of a callable's body, in source order, leaving out
// those of nested callables and classes: what astReturns reads of the body.
// A walk that already passes every node can hand them over instead, with the
// body it found (a null node when the callable has none).
struct AstReturnStatements {
    const TSNode* first = nullptr;
    int count = 0;
    TSNode body{};
};
QVariantList astReturns(TSNode node, const QByteArray& bytes, const QString& dialect,
                        AstReturnStatements statements);

// Whether the return statements of a body below `node` belong to the
// callable that holds the body: false for nested callables and classes.
bool keepsAstReturnStatements(TSNode node);
// The same by the node's type name.
bool keepsAstReturnStatements(const char* type);

// A type annotation's text simplified and without its leading colon.
QString stripTypeAnnotation(const QString& text);
