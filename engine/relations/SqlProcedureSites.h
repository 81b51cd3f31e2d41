#pragma once

#include <QString>
#include <QVariantMap>

// Appends the stored procedures that C# / VB.NET callables execute by name
// (command text, command construction, Dapper-style calls) to their
// `callSites`. `text` is the unblanked source: the names sit in string literals.
QVariantMap enrichSqlProcedureSites(QVariantMap analysis, const QString& text);
