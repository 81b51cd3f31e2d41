#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <memory>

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

// Writes the same text for a record tree described call by call, without
// building the tree: objects, arrays, keys and values in the order a
// QVariantMap keeps its keys (sorted). The text goes to `sink` in pieces, the
// last when the writer is destroyed.
class CompactJsonWriter {
public:
    explicit CompactJsonWriter(JsonSink sink);
    ~CompactJsonWriter();
    CompactJsonWriter(const CompactJsonWriter&) = delete;
    CompactJsonWriter& operator=(const CompactJsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A key of plain ASCII that needs no escape.
    void key(QLatin1String name);
    void key(const QString& name);
    void value(const QString& text);
    void value(int number);
    void value(qint64 number);
    void value(bool flag);
    void value(const QVariantList& list);
    // A key and its value.
    template <typename Value>
    void member(QLatin1String name, const Value& data)
    {
        key(name);
        value(data);
    }

private:
    void beforeValue();

    struct State;
    std::unique_ptr<State> m_state;
};
