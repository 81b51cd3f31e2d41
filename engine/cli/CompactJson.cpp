#include "cli/CompactJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QJsonValue>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(QByteArray& out, uint unit)
{
    const char escape[] = {'\\',
                           'u',
                           hexDigit((unit >> 12) & 0xf),
                           hexDigit((unit >> 8) & 0xf),
                           hexDigit((unit >> 4) & 0xf),
                           hexDigit(unit & 0xf)};
    out.append(escape, int(sizeof escape));
}

// The rest of a JSON string from `from` on, closing quote included: the
// escapes of QJsonDocument (the two-character forms for quote, backslash,
// backspace, form feed, line feed, carriage return and tab, \u00XX for the
// other control characters), other characters as UTF-8, and a \uXXXX escape
// for a surrogate without its partner.
void appendStringFrom(QByteArray& out, const QString& text, int from)
{
    const ushort* data = reinterpret_cast<const ushort*>(text.constData());
    const int size = text.size();
    int plainStart = from;
    auto flushPlain = [&](int end) {
        if (end > plainStart) {
            const int length = end - plainStart;
            const int at = out.size();
            out.resize(at + length);
            char* target = out.data() + at;
            for (int i = 0; i < length; ++i)
                target[i] = char(data[plainStart + i]);
        }
    };
    for (int i = from; i < size; ++i) {
        const uint unit = data[i];
        if (unit >= 0x20 && unit < 0x80 && unit != '"' && unit != '\\')
            continue;
        flushPlain(i);
        plainStart = i + 1;
        if (unit < 0x80) {
            switch (unit) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case 0x8: out.append("\\b", 2); break;
            case 0xc: out.append("\\f", 2); break;
            case 0xa: out.append("\\n", 2); break;
            case 0xd: out.append("\\r", 2); break;
            case 0x9: out.append("\\t", 2); break;
            default:
                out.append("\\u00", 4);
                out.append(hexDigit(unit >> 4));
                out.append(hexDigit(unit & 0xf));
            }
        } else if (unit < 0x800) {
            out.append(char(0xc0 | (unit >> 6)));
            out.append(char(0x80 | (unit & 0x3f)));
        } else if (unit < 0xd800 || unit > 0xdfff) {
            out.append(char(0xe0 | (unit >> 12)));
            out.append(char(0x80 | ((unit >> 6) & 0x3f)));
            out.append(char(0x80 | (unit & 0x3f)));
        } else if (unit < 0xdc00 && i + 1 < size && data[i + 1] >= 0xdc00
                   && data[i + 1] <= 0xdfff) {
            const uint code = 0x10000 + ((unit - 0xd800) << 10) + (data[i + 1] - 0xdc00);
            out.append(char(0xf0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3f)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
            out.append(char(0x80 | (code & 0x3f)));
            ++i;
            plainStart = i + 1;
        } else {
            appendUnicodeEscape(out, unit);
        }
    }
    flushPlain(size);
    out.append('"');
}

// A JSON string. Most strings are plain ASCII with nothing to escape: those
// are copied in one pass into room made once; the first character that needs
// more hands the rest to appendStringFrom.
void appendString(QByteArray& out, const QString& text)
{
    const ushort* data = reinterpret_cast<const ushort*>(text.constData());
    const int size = text.size();
    const int at = out.size();
    out.resize(at + size + 2);
    char* target = out.data() + at;
    *target++ = '"';
    int i = 0;
    for (; i < size; ++i) {
        const uint unit = data[i];
        if (unit < 0x20 || unit >= 0x80 || unit == '"' || unit == '\\')
            break;
        target[i] = char(unit);
    }
    if (i == size) {
        target[size] = '"';
        return;
    }
    out.resize(at + 1 + i);
    appendStringFrom(out, text, i);
}

// A value of a type the writer does not handle itself, converted as
// QJsonObject::fromVariantMap converts it and written by QJsonDocument.
void appendThroughQt(QByteArray& out, const QVariant& value)
{
    QJsonArray holder;
    holder.append(QJsonValue::fromVariant(value));
    const QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2); // without the brackets
}

// One open container of the explicit stack; records can nest deeply.
struct Frame {
    const QVariantMap* map = nullptr;
    QVariantMap::const_iterator next;
    const QVariantList* list = nullptr;
    int index = 0;
    bool first = true;
    // Where the text of a shared map began in the buffer; -1 when it is not
    // being kept.
    int keptFrom = -1;
};

// Names a non-empty map for as long as it lives: the address of its first
// value. Copies of one map share their nodes, so they share the name.
const void* mapIdentity(const QVariantMap& map)
{
    return &map.constBegin().value();
}

} // namespace

void writeCompactJson(const QVariantMap& map, const JsonSink& sink)
{
    // The text leaves in pieces of about this size: a large file's answer is
    // tens of megabytes, which would otherwise be held whole before writing.
    constexpr int kPieceBytes = 64 * 1024;
    QByteArray out;
    // Reserved, so that emptying it after each piece keeps the buffer.
    out.reserve(2 * kPieceBytes);
    std::vector<Frame> stack;
    // The text of maps that several lists hold (the linkers give every caller
    // of a target the same relation record): written once, then copied. The
    // tree outlives the writer, so the names stay unique while they are used.
    QHash<const void*, QByteArray> keptText;
    bool keeping = false; // a frame on the stack keeps its text
    auto open = [&](const QVariant* value, bool mayKeep) {
        // Returns whether `value` was a container: written whole, or now on
        // the stack.
        switch (value->userType()) {
        case QMetaType::QVariantMap: {
            const auto* child = static_cast<const QVariantMap*>(value->constData());
            const bool shared = mayKeep && !child->isEmpty() && !child->isDetached();
            if (shared) {
                const auto kept = keptText.constFind(mapIdentity(*child));
                if (kept != keptText.constEnd()) {
                    out.append(kept.value());
                    return true;
                }
            }
            Frame frame;
            if (shared && !keeping) {
                frame.keptFrom = out.size();
                keeping = true;
            }
            out.append('{');
            frame.map = child;
            frame.next = child->constBegin();
            stack.push_back(frame);
            return true;
        }
        case QMetaType::QVariantList: {
            out.append('[');
            Frame frame;
            frame.list = static_cast<const QVariantList*>(value->constData());
            stack.push_back(frame);
            return true;
        }
        default: return false;
        }
    };
    auto appendScalar = [&](const QVariant& value) {
        switch (value.userType()) {
        case QMetaType::UnknownType: out.append("null", 4); break;
        case QMetaType::Bool:
            if (*static_cast<const bool*>(value.constData()))
                out.append("true", 4);
            else
                out.append("false", 5);
            break;
        case QMetaType::Int:
            out.append(QByteArray::number(*static_cast<const int*>(value.constData())));
            break;
        case QMetaType::UInt:
            out.append(QByteArray::number(*static_cast<const uint*>(value.constData())));
            break;
        case QMetaType::LongLong: {
            // Qt writes JSON numbers as doubles: exact up to 2^53 only.
            const qlonglong number = *static_cast<const qlonglong*>(value.constData());
            constexpr qlonglong exact = qlonglong(1) << 53;
            if (number >= -exact && number <= exact)
                out.append(QByteArray::number(number));
            else
                appendThroughQt(out, value);
            break;
        }
        case QMetaType::QString:
            appendString(out, *static_cast<const QString*>(value.constData()));
            break;
        case QMetaType::QStringList: {
            const auto& strings = *static_cast<const QStringList*>(value.constData());
            out.append('[');
            for (int i = 0; i < strings.size(); ++i) {
                if (i > 0)
                    out.append(',');
                appendString(out, strings.at(i));
            }
            out.append(']');
            break;
        }
        default: appendThroughQt(out, value);
        }
    };

    const QVariant root = map;
    // The root is shared with `root` itself, and never written twice.
    open(&root, false);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool done = top.map ? top.next == top.map->constEnd() : top.index == top.list->size();
        if (done) {
            out.append(top.map ? '}' : ']');
            if (top.keptFrom >= 0) {
                keptText.insert(mapIdentity(*top.map), out.mid(top.keptFrom));
                keeping = false;
            }
            stack.pop_back();
            continue;
        }
        if (!top.first)
            out.append(',');
        top.first = false;
        const QVariant* value = nullptr;
        if (top.map) {
            appendString(out, top.next.key());
            out.append(':');
            value = &top.next.value();
            ++top.next;
        } else {
            value = &top.list->at(top.index++);
        }
        // `top` may dangle once a frame is pushed.
        if (!open(value, true))
            appendScalar(*value);
        // A kept map's text stays in the buffer until its end.
        if (out.size() >= kPieceBytes && !keeping) {
            sink(out);
            out.resize(0);
        }
    }
    if (!out.isEmpty())
        sink(out);
}

QByteArray compactJson(const QVariantMap& map)
{
    QByteArray text;
    writeCompactJson(map, [&text](const QByteArray& piece) { text.append(piece); });
    return text;
}
