#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Shared by every producer of a callable's "parameters".

// Cuts the text between a callable's parentheses into one trimmed text per
// top-level parameter. Commas inside brackets, generics or quotes do not
// split; an arrow ("->", "=>") does not close a generic argument list.
QStringList splitTopLevelSignatureParts(const QString& text);

// A parameter record with exactly "name" and "type", both trimmed; writers add
// "default" and their own keys afterwards.
QVariantMap makeSignatureParameter(const QString& name, const QString& type);
