#pragma once

// Fixed-width little-endian numbers, length-prefixed UTF-8 strings and
// embedded lists of maps in compact JSON: the pieces of the binary index
// cache file.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QVariantList>
#include <QtEndian>

#include <cstring>

namespace ProjectIndex {
namespace detail {

class RecordWriter {
public:
    explicit RecordWriter(QByteArray& out) : m_out(out) {}

    void u8(quint8 value) { m_out.append(char(value)); }
    void u32(quint32 value)
    {
        const quint32 little = qToLittleEndian(value);
        m_out.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    void i64(qint64 value)
    {
        const qint64 little = qToLittleEndian(value);
        m_out.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    void string(const QString& value) { bytes(value.toUtf8()); }
    void bytes(const QByteArray& value)
    {
        u32(quint32(value.size()));
        m_out.append(value);
    }
    void variants(const QVariantList& list)
    {
        if (list.isEmpty()) {
            u32(0);
            return;
        }
        bytes(QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
    }

private:
    QByteArray& m_out;
};

// Reads bounds-checked values; once a read runs past the end every later read
// gives an empty value and ok() stays false.
class RecordReader {
public:
    RecordReader(const char* data, qint64 size) : m_start(data), m_at(data), m_end(data + size) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }
    // Bytes read so far.
    qint64 position() const { return m_at - m_start; }
    void skip(qint64 size) { take(size); }

    quint8 u8()
    {
        if (!take(1))
            return 0;
        return quint8(m_at[-1]);
    }
    quint32 u32()
    {
        if (!take(4))
            return 0;
        return qFromLittleEndian<quint32>(m_at - 4);
    }
    qint64 i64()
    {
        if (!take(8))
            return 0;
        return qFromLittleEndian<qint64>(m_at - 8);
    }
    // The UTF-8 bytes of the next string, left where they are, and their
    // count (0 and null for an empty string).
    const char* rawString(int* length)
    {
        const quint32 size = u32();
        *length = 0;
        if (size == 0 || !take(size))
            return nullptr;
        *length = int(size);
        return m_at - size;
    }
    void skipString()
    {
        int length = 0;
        rawString(&length);
    }
    QString string()
    {
        int length = 0;
        const char* from = rawString(&length);
        return QString::fromUtf8(from, length);
    }
    QByteArray bytes()
    {
        const quint32 length = u32();
        if (length == 0 || !take(length))
            return QByteArray();
        return QByteArray::fromRawData(m_at - length, int(length));
    }
    QVariantList variants()
    {
        const QByteArray data = bytes();
        if (data.isEmpty())
            return QVariantList();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            m_ok = false;
            return QVariantList();
        }
        return document.array().toVariantList();
    }
    // A count of records that each take at least minimumSize bytes; a count the
    // rest of the data cannot hold marks the reader failed and gives 0.
    int count(qint64 minimumSize)
    {
        const quint32 value = u32();
        if (!m_ok || qint64(value) * minimumSize > m_end - m_at) {
            m_ok = false;
            return 0;
        }
        return int(value);
    }

private:
    bool take(qint64 size)
    {
        if (!m_ok || size > m_end - m_at) {
            m_ok = false;
            m_at = m_end;
            return false;
        }
        m_at += size;
        return true;
    }

    const char* m_start;
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

} // namespace detail
} // namespace ProjectIndex
