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

// A type annotation's text simplified and without its leading colon.
QString stripTypeAnnotation(const QString& text);
