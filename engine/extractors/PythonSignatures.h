#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <tree_sitter/api.h>

// Parameters and return descriptions of Python definitions, read from the
// "function_definition" node alone (nothing outside the function is looked at).

// The symbol with "parameters", "returns" and "signatureSource" "ast" set.
// A method's leading self or cls is left out.
QVariantMap withPythonSignature(QVariantMap symbol, TSNode function, const QByteArray& utf8,
                                bool isMethod);

QVariantList pythonParametersForFunction(TSNode function, const QByteArray& utf8, bool isMethod);

// The declared annotation, the generator marker, or one entry per returned
// type with its lines (and a summary entry in front when there are several).
QVariantList pythonReturnsForFunction(TSNode function, const QByteArray& utf8);

// The return statements below `node` in source order, and whether it yields;
// nested definitions and lambdas keep theirs.
void collectPythonReturns(TSNode node, QVector<TSNode>& returns, bool& yields);

// The type texts of a returned expression, without repeats.
QStringList pythonExpressionTypes(TSNode node, const QByteArray& utf8);

// Whether a block cannot run off its end.
bool pythonBlockTerminates(TSNode block);

// The trimmed callee text of a "call" node.
QString pythonCallName(TSNode call, const QByteArray& utf8);
