#pragma once

#include <QString>
#include <QVariantList>

// Names bound by one CommonJS declaration that receives a require call, such
// as `const { a, b: c } = require(...)` or `const x = require(...)`; only the
// first declaration of the text is read.
QVariantList parseRequireBindingsFromStatement(const QString& statement);

// Names bound by one ES import statement: named imports first (aliases bind
// the alias), then a namespace import ("*") or default imports ("default").
QVariantList parseScriptImportBindingsFromStatement(const QString& statement);
