#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <functional>

// The compact JSON text of a record tree, byte for byte what
// QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact)
// gives: keys sorted, no white space, UTF-8, the same escapes and numbers.
// It is written straight from the variant tree, without building the JSON
// object tree first, which for a large file cost about as much as its analysis.
// Values of a type it does not write itself take Qt's own conversion.
QByteArray compactJson(const QVariantMap& map);

// The same text handed to `sink` in consecutive pieces as it is written.
using JsonSink = std::function<void(const QByteArray& piece)>;
void writeCompactJson(const QVariantMap& map, const JsonSink& sink);
