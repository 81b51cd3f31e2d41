/*
 * Turns JSON values into typed C++ values and back, and words the errors raised on the way. Bytes
 * pass through parseDocument to a root value, objectOf or arrayOf opens a container, and the
 * scalar decodeValue overloads check a value before they assign it, so a failed read leaves the
 * caller's variable as it was. A value of the wrong shape raises a DecodeError that carries its
 * path, while malformed text raises a plain AppError. The UUID and date encoders write the same
 * forms that their readers accept.
 */
#include "model/JsonCodec.h"

#include <QJsonDocument>
#include <QVariant>

#include <cmath>

namespace corvalt::app {

namespace {

QString kindWord(DecodeError::Kind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later.
    switch (kind) {
    case DecodeError::Kind::KeyNotFound: return QStringLiteral("keyNotFound");
    case DecodeError::Kind::ValueNotFound: return QStringLiteral("valueNotFound");
    case DecodeError::Kind::TypeMismatch: return QStringLiteral("typeMismatch");
    case DecodeError::Kind::DataCorrupted: break;
    }
    return QStringLiteral("dataCorrupted");
}

QString shownPath(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("(root)") : path;
}

// The detail must fit the sentence of its kind: an expected type after "is not" for TypeMismatch,
// a whole predicate for DataCorrupted, as in "id is not a valid UUID." The other two kinds ignore
// it.
QString decodeMessage(DecodeError::Kind kind, const QString& path, const QString& detail)
{
    const QString where = shownPath(path);
    switch (kind) {
    case DecodeError::Kind::KeyNotFound:
        return QStringLiteral("The data couldn't be read because the key %1 is missing.")
            .arg(where);
    case DecodeError::Kind::ValueNotFound:
        return QStringLiteral("The data couldn't be read because %1 is null.").arg(where);
    case DecodeError::Kind::TypeMismatch:
        // Both texts go in through one arg() call, so a path that itself contains %2 is not
        // substituted again.
        return QStringLiteral("The data couldn't be read because %1 is not %2.").arg(where, detail);
    case DecodeError::Kind::DataCorrupted: break;
    }
    return QStringLiteral("The data couldn't be read because %1 is %2.").arg(where, detail);
}

// Gives the compact form, such as typeMismatch(line, a whole number within 64 bits), or just
// keyNotFound(name) when the detail is empty.
QString decodeDescription(DecodeError::Kind kind, const QString& path, const QString& detail)
{
    QStringList parts{shownPath(path)};
    if (!detail.isEmpty()) {
        parts.append(detail);
    }
    return kindWord(kind) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Does not return, so code after a failed check can rely on the value having the expected type.
[[noreturn]] void mismatch(const QString& path, const char* expected)
{
    throw DecodeError(DecodeError::Kind::TypeMismatch, path, QString::fromLatin1(expected));
}

} // namespace

DecodeError::DecodeError(Kind kind, const QString& path, const QString& detail)
    : AppError(decodeMessage(kind, path, detail), decodeDescription(kind, path, detail)),
      m_kind(kind), m_path(path)
{}

namespace codec {

QString keyPath(const QString& parent, const char* key)
{
    return parent.isEmpty() ? QString::fromLatin1(key)
                            : parent + QLatin1Char('.') + QLatin1String(key);
}

QString indexPath(const QString& parent, int index)
{
    return parent + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Qt keeps integers written without fraction or exponent exactly; anything
    // else arrives as a double and must be whole and inside the 64-bit range.
    const QVariant variant = value.toVariant();
    if (variant.userType() == QMetaType::LongLong || variant.userType() == QMetaType::Int) {
        return variant.toLongLong();
    }
    const double number = value.toDouble();
    // As a double 2^63 is exact, but it is one above the largest qint64, so the upper bound is
    // excluded while -2^63 is allowed.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // These tests must come before the cast below, because converting a double outside the range
    // of qint64 is undefined behaviour. 1e3 passes as 1000; 1.5 fails since its truncation is 1.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -kLimit
        || number >= kLimit) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

bool isUuidText(const QString& text)
{
    // With the length settled first, at(i) stays in range for all 36 positions.
    if (text.size() != 36) {
        return false;
    }
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-')) {
                return false;
            }
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

void decodeValue(const QJsonValue& value, QString& out, const QString& path)
{
    if (!value.isString()) {
        mismatch(path, "a string");
    }
    out = value.toString();
}

void decodeValue(const QJsonValue& value, qint64& out, const QString& path)
{
    const std::optional<qint64> number = wholeNumber(value);
    if (!number) {
        mismatch(path, "a whole number within 64 bits");
    }
    out = *number;
}

void decodeValue(const QJsonValue& value, bool& out, const QString& path)
{
    if (!value.isBool()) {
        mismatch(path, "a Boolean");
    }
    out = value.toBool();
}

void decodeValue(const QJsonValue& value, double& out, const QString& path)
{
    if (!value.isDouble()) {
        mismatch(path, "a number");
    }
    out = value.toDouble();
}

void decodeValue(const QJsonValue& value, QUuid& out, const QString& path)
{
    if (!value.isString()) {
        mismatch(path, "a string");
    }
    const QString text = value.toString();
    // Checked beforehand because QUuid turns malformed text into a null UUID without reporting it,
    // and also takes text in braces.
    if (!isUuidText(text)) {
        throw DecodeError(DecodeError::Kind::DataCorrupted, path,
                          QStringLiteral("not a valid UUID"));
    }
    out = QUuid(text);
}

// Dates are seconds, with fraction, since 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMsecs = Q_INT64_C(978307200000);

void decodeValue(const QJsonValue& value, QDateTime& out, const QString& path)
{
    // The negated comparison also turns away NaN, and the bound keeps the milliseconds below 1e15,
    // well inside qint64.
    if (!value.isDouble() || !(std::abs(value.toDouble()) < 1e12)) {
        mismatch(path, "a date in seconds");
    }
    // Rounds to the nearest millisecond: 1.5 becomes 978307200000 + 1500 = 978307201500.
    out = QDateTime::fromMSecsSinceEpoch(
        kReferenceDateMsecs + qint64(std::llround(value.toDouble() * 1000.0)), Qt::UTC);
}

QJsonValue parseDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw AppError(
            QStringLiteral(
                "The data couldn't be read because it isn't in the correct format (%1 at offset %2).")
                .arg(error.errorString())
                .arg(error.offset),
            QStringLiteral("dataCorrupted(invalid JSON: %1 at offset %2)")
                .arg(error.errorString())
                .arg(error.offset));
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QJsonObject parseDocumentObject(const QByteArray& bytes)
{
    // The empty path stands for the root, so another root type is reported as "(root) is not an
    // object".
    return objectOf(parseDocument(bytes), QString());
}

QJsonArray arrayOf(const QJsonValue& value, const QString& path)
{
    if (!value.isArray()) {
        mismatch(path, "an array");
    }
    return value.toArray();
}

QJsonObject objectOf(const QJsonValue& value, const QString& path)
{
    if (!value.isObject()) {
        mismatch(path, "an object");
    }
    return value.toObject();
}

QJsonValue encodeValue(const QString& value)
{
    return value;
}

QJsonValue encodeValue(qint64 value)
{
    return QJsonValue(value);
}

QJsonValue encodeValue(bool value)
{
    return value;
}

QJsonValue encodeValue(double value)
{
    return value;
}

QJsonValue encodeValue(const QUuid& value)
{
    // Without braces the text has 36 characters, which isUuidText accepts in either case.
    return value.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue encodeValue(const QDateTime& value)
{
    // Reverses the decoding: 978307201500 gives 1500 / 1000.0 = 1.5, and dates before the
    // reference come out negative.
    return double(value.toMSecsSinceEpoch() - kReferenceDateMsecs) / 1000.0;
}

} // namespace codec

} // namespace corvalt::app
