#pragma once

#include <QJsonValue>
#include <QString>

// Helpers of the JSON analyser (SymbolParser::parseJson).

// The text with comments and trailing commas replaced by spaces; the length
// and every line break are kept, so positions stay valid.
QString cleanJsonc(const QString& text);

// A short description of a value: "null", "true", the number, the quoted
// string (cut at 40 characters), "array (N)" or "object (N keys)".
QString jsonValueShape(const QJsonValue& value);

// The line of the first `"key":` in the text, or 1.
int jsonKeyLine(const QString& text, const QString& key);

// The existing file that a tsconfig reference names below `folder` (as
// written, with ".json", or its folder's tsconfig.json), cleaned and
// absolute; empty when there is none.
QString resolveJsonReference(const QString& folder, const QString& reference);

// Key details of composer.json (PSR-4 maps) and of application settings
// (secret values hidden, connection strings named).
QString composerValueDetail(const QString& key, const QJsonValue& value);
QString appSettingsValueDetail(const QString& key, const QJsonValue& value);
