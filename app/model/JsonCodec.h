/*
 * Gives any struct that lists its fields a JSON form, equality and a hash from that one list.
 * decodeRecord and encodeRecord are the entry points: they hand the record to the codec templates,
 * whose visitor passes each member to decodeField or encodeField, and these pick the overload for
 * its type and recurse through vectors, maps and nested records. Decoding carries a path along for
 * error messages and builds each result in a local before assigning it. Whether a member is
 * std::optional decides if its key may be absent.
 */
#pragma once

#include "model/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVector>

#include <optional>
#include <type_traits>

namespace corvalt::app {

// A JSON value that does not fit a record. The path names the offending key from
// the decoded root, e.g. symbols[0].members[2].snippet.
class DecodeError : public AppError {
public:
    // KeyNotFound is an absent key, ValueNotFound a null where a value is required, TypeMismatch a
    // value of the wrong JSON type or number range, and DataCorrupted a value of the right type
    // whose content is malformed.
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };

    DecodeError(Kind kind, const QString& path, const QString& detail);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }

private:
    Kind m_kind;
    // Empty when the decoded root itself is at fault.
    QString m_path;
};

// Marks a type that lists its fields with a static fields(visitor).
struct RecordTag {};

namespace codec {

// Joins with a dot unless the parent is empty: "name" at the root, "results[0].name" below it. The
// key is read as Latin-1.
QString keyPath(const QString& parent, const char* key);
QString indexPath(const QString& parent, int index);

// Strict readers: a value of another JSON type fails, integers must be whole and
// fit 64 bits, UUIDs must be 8-4-4-4-12 hexadecimal text.
void decodeValue(const QJsonValue& value, QString& out, const QString& path);
void decodeValue(const QJsonValue& value, qint64& out, const QString& path);
void decodeValue(const QJsonValue& value, bool& out, const QString& path);
void decodeValue(const QJsonValue& value, double& out, const QString& path);
void decodeValue(const QJsonValue& value, QUuid& out, const QString& path);
// Reads seconds relative to the start of 2001 in UTC; the magnitude must stay below 1e12.
void decodeValue(const QJsonValue& value, QDateTime& out, const QString& path);
// Parses bytes as JSON; malformed text (nesting deeper than Qt's parser allows
// included) throws an AppError naming the parser's complaint.
QJsonValue parseDocument(const QByteArray& bytes);
// Parses bytes that must hold a JSON object; another root is a type mismatch.
QJsonObject parseDocumentObject(const QByteArray& bytes);
// Both openers throw a TypeMismatch for any other type, null included, instead of returning the
// empty container that Qt's own conversion would give.
QJsonArray arrayOf(const QJsonValue& value, const QString& path);
QJsonObject objectOf(const QJsonValue& value, const QString& path);

// The whole-number reading of a JSON number, or nothing when it has a fraction or
// does not fit 64 bits.
std::optional<qint64> wholeNumber(const QJsonValue& value);
// Accepts both letter cases but no braces.
bool isUuidText(const QString& text);

QJsonValue encodeValue(const QString& value);
// Integers need to be passed as qint64: a plain int converts equally well to qint64, bool and
// double, which makes the call ambiguous.
QJsonValue encodeValue(qint64 value);
QJsonValue encodeValue(bool value);
QJsonValue encodeValue(double value);
QJsonValue encodeValue(const QUuid& value);
QJsonValue encodeValue(const QDateTime& value);

// Mixes one more hash into a running one. The result depends on order, and even a zero hash
// changes the seed: combine(0, 0) is 0x9e3779b9. Overflow wraps, as the arithmetic is unsigned.
inline uint combine(uint seed, uint hash)
{
    return seed ^ (hash + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}
// The scalar overloads wrap qHash under one name, so the templates below can hash a member without
// knowing whether it is a scalar, container or record.
inline uint hashValue(const QString& value, uint seed)
{
    return qHash(value, seed);
}
inline uint hashValue(qint64 value, uint seed)
{
    return qHash(value, seed);
}
inline uint hashValue(bool value, uint seed)
{
    return qHash(value, seed);
}
inline uint hashValue(double value, uint seed)
{
    return qHash(value, seed);
}
inline uint hashValue(const QUuid& value, uint seed)
{
    return qHash(value, seed);
}
inline uint hashValue(const QDateTime& value, uint seed)
{
    return qHash(value, seed);
}

// Records list their fields once, as (JSON key, member pointer) pairs in table
// order; decoding, encoding, equality and hashing all follow that list.
template <class T>
using IsRecord = std::is_base_of<RecordTag, T>;

// These declarations must precede the definitions. Qt and built-in types do not bring this
// namespace into argument-dependent lookup, so a template finds only the overloads declared before
// it, for instance when a vector holds maps. An overload for a new type belongs above them too.
template <class T>
void decodeValue(const QJsonValue& value, QVector<T>& out, const QString& path);
// The enable_if keeps this overload to types derived from RecordTag. Its default argument stands
// only here, since a definition may not repeat it.
template <class T, std::enable_if_t<IsRecord<T>::value, int> = 0>
void decodeValue(const QJsonValue& value, T& out, const QString& path);
template <class T>
QJsonValue encodeValue(const QVector<T>& value);
template <class T, std::enable_if_t<IsRecord<T>::value, int> = 0>
QJsonValue encodeValue(const T& value);
template <class T>
void decodeValue(const QJsonValue& value, QMap<QString, T>& out, const QString& path);
template <class T>
QJsonValue encodeValue(const QMap<QString, T>& value);
template <class T>
uint hashValue(const QMap<QString, T>& value, uint seed);
template <class T>
uint hashValue(const QVector<T>& value, uint seed);
template <class T>
uint hashValue(const std::optional<T>& value, uint seed);
template <class T, std::enable_if_t<IsRecord<T>::value, int> = 0>
uint hashValue(const T& value, uint seed);

// Required field: an absent key and a null value both throw, but with different kinds, so the
// message can tell them apart.
template <class T>
void decodeField(const QJsonObject& object, const char* key, T& out, const QString& parent)
{
    const QString path = keyPath(parent, key);
    const auto found = object.constFind(QLatin1String(key));
    if (found == object.constEnd()) {
        throw DecodeError(DecodeError::Kind::KeyNotFound, path, QString());
    }
    if (found.value().isNull()) {
        throw DecodeError(DecodeError::Kind::ValueNotFound, path, QString());
    }
    decodeValue(found.value(), out, path);
}

// Chosen over the required version for std::optional members, as the more specialised template.
// Absent and null both clear the member, but a present value of the wrong type still throws.
template <class T>
void decodeField(const QJsonObject& object, const char* key, std::optional<T>& out,
                 const QString& parent)
{
    // value() returns an undefined value for a missing key, so one lookup serves both tests.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return;
    }
    T decoded{};
    decodeValue(value, decoded, keyPath(parent, key));
    out = std::move(decoded);
}

template <class T>
void encodeField(QJsonObject& object, const char* key, const T& value)
{
    object.insert(QLatin1String(key), encodeValue(value));
}

// An empty optional leaves its key out rather than writing null; decoding then reads the absent
// key as empty again.
template <class T>
void encodeField(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value) {
        object.insert(QLatin1String(key), encodeValue(*value));
    }
}

template <class T>
void decodeValue(const QJsonValue& value, QVector<T>& out, const QString& path)
{
    const QJsonArray array = arrayOf(value, path);
    // Filled separately so that an element that throws halfway leaves out with its old contents.
    QVector<T> decoded;
    decoded.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        const QString elementPath = indexPath(path, i);
        // Tested here so that a null element is reported as a missing value at, say, members[2],
        // not as a type mismatch.
        if (array.at(i).isNull()) {
            throw DecodeError(DecodeError::Kind::ValueNotFound, elementPath, QString());
        }
        T element{};
        decodeValue(array.at(i), element, elementPath);
        decoded.append(std::move(element));
    }
    out = std::move(decoded);
}

template <class T>
void decodeValue(const QJsonValue& value, QMap<QString, T>& out, const QString& path)
{
    const QJsonObject object = objectOf(value, path);
    QMap<QString, T> decoded;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Built by hand because keyPath takes a Latin-1 literal, while map keys are arbitrary text
        // from the JSON.
        const QString entryPath = path + QLatin1Char('.') + it.key();
        if (it.value().isNull()) {
            throw DecodeError(DecodeError::Kind::ValueNotFound, entryPath, QString());
        }
        T element{};
        decodeValue(it.value(), element, entryPath);
        decoded.insert(it.key(), std::move(element));
    }
    out = std::move(decoded);
}

template <class T>
QJsonValue encodeValue(const QMap<QString, T>& value)
{
    QJsonObject object;
    for (auto it = value.begin(); it != value.end(); ++it) {
        object.insert(it.key(), encodeValue(it.value()));
    }
    return object;
}

template <class T>
uint hashValue(const QMap<QString, T>& value, uint seed)
{
    uint hash = combine(seed, uint(value.size()));
    // QMap iterates in key order, so equal maps feed their entries in the same sequence and get
    // the same hash, whatever the order of insertion.
    for (auto it = value.begin(); it != value.end(); ++it) {
        hash = combine(combine(hash, qHash(it.key(), seed)), hashValue(it.value(), seed));
    }
    return hash;
}

template <class T, std::enable_if_t<IsRecord<T>::value, int>>
void decodeValue(const QJsonValue& value, T& out, const QString& path)
{
    const QJsonObject object = objectOf(value, path);
    // Starts from the member defaults, but these do not stand in for missing keys: a required
    // member without its key throws. Keys of the object that fields() does not list are ignored.
    T decoded{};
    T::fields(
        [&](const char* key, auto member) { decodeField(object, key, decoded.*member, path); });
    out = std::move(decoded);
}

template <class T>
QJsonValue encodeValue(const QVector<T>& value)
{
    QJsonArray array;
    for (const T& element : value) {
        array.append(encodeValue(element));
    }
    return array;
}

template <class T, std::enable_if_t<IsRecord<T>::value, int>>
QJsonValue encodeValue(const T& value)
{
    QJsonObject object;
    // QJsonObject keeps its keys sorted, so the table order does not show in the written JSON.
    T::fields([&](const char* key, auto member) { encodeField(object, key, value.*member); });
    return object;
}

template <class T>
uint hashValue(const QVector<T>& value, uint seed)
{
    // The size goes in first, so an empty vector already differs from the bare seed as a step in
    // the chain.
    uint hash = combine(seed, uint(value.size()));
    for (const T& element : value) {
        hash = combine(hash, hashValue(element, seed));
    }
    return hash;
}

template <class T>
uint hashValue(const std::optional<T>& value, uint seed)
{
    // An empty optional yields the seed itself; a present one starts from seed + 1, so that a
    // value with a zero hash is still mixed in.
    return value ? combine(seed + 1, hashValue(*value, seed)) : seed;
}

template <class T, std::enable_if_t<IsRecord<T>::value, int>>
uint hashValue(const T& value, uint seed)
{
    uint hash = seed;
    T::fields(
        [&](const char*, auto member) { hash = combine(hash, hashValue(value.*member, seed)); });
    return hash;
}

// Compares only the listed members, so one left out of fields() affects neither equality nor the
// hash, and the two stay consistent.
template <class T>
bool fieldsEqual(const T& a, const T& b)
{
    bool equal = true;
    // The visitor cannot stop early, but after the first difference the short-circuit skips the
    // remaining comparisons.
    T::fields([&](const char*, auto member) { equal = equal && a.*member == b.*member; });
    return equal;
}

} // namespace codec

// Decodes a record from a JSON object; throws DecodeError on the first field, in
// table order, that breaks its rule.
template <class T>
T decodeRecord(const QJsonObject& object)
{
    T record{};
    // With an empty root path, error paths begin at the record's own keys.
    codec::decodeValue(QJsonValue(object), record, QString());
    return record;
}

template <class T>
QJsonObject encodeRecord(const T& record)
{
    // A record encodes to an object, so toObject() loses nothing here.
    return codec::encodeValue(record).toObject();
}

// Equality and hashing over a record's field list.
template <class T>
struct Record : RecordTag {
    // Friends defined in the class are found through the record type, which lets QVector
    // comparison and QHash use records as elements and keys.
    friend bool operator==(const T& a, const T& b) { return codec::fieldsEqual(a, b); }
    friend bool operator!=(const T& a, const T& b) { return !(a == b); }
    friend uint qHash(const T& value, uint seed = 0) { return codec::hashValue(value, seed); }
};

} // namespace corvalt::app
