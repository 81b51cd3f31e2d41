#include "cli/CompactJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The text being written. Bytes go straight into room made ahead, instead of
// through a QByteArray call per character: a large file's answer is tens of
// megabytes written a few bytes at a time.
class Output {
public:
    Output() { grow(0); }

    // At least `count` writable bytes at the end of the text.
    char* room(int count)
    {
        if (m_capacity - m_used < count)
            grow(count);
        return m_base + m_used;
    }

    void advance(int count) { m_used += count; }
    int size() const { return m_used; }
    const char* at(int offset) const { return m_base + offset; }

    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }

    void put(const char* bytes, int count)
    {
        std::memcpy(room(count), bytes, size_t(count));
        m_used += count;
    }

    // Hands the text so far to `sink` as an ordinary array and empties it,
    // keeping its storage.
    void flushTo(const JsonSink& sink)
    {
        m_store.resize(m_used);
        sink(m_store);
        m_used = 0;
        m_store.resize(m_capacity);
        m_base = m_store.data(); // a sink that kept the piece has it to itself
    }

private:
    void grow(int count)
    {
        constexpr int kLeast = 128 * 1024;
        m_capacity = qMax(kLeast, qMax(2 * m_capacity, m_used + count));
        m_store.resize(m_capacity);
        m_base = m_store.data();
    }

    QByteArray m_store; // sized to the capacity; the first m_used bytes are text
    char* m_base = nullptr;
    int m_used = 0;
    int m_capacity = 0;
};

// Text written once and copied whenever the same object comes again, looked
// up by the object's address: open addressing over one byte store, so that
// tens of thousands of entries cost no allocation each. The objects outlive
// the writer, so an address names one object throughout.
class TextByAddress {
public:
    explicit TextByAddress(int maxEntries) : m_maxEntries(maxEntries) {}

    // The text kept for `address`, or false.
    bool find(const void* address, const char*& text, int& length) const
    {
        if (m_slots.empty())
            return false;
        for (size_t i = indexOf(address);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (!slot.address)
                return false;
            if (slot.address == address) {
                text = m_bytes.data() + slot.offset;
                length = slot.length;
                return true;
            }
        }
    }

    void insert(const void* address, const char* text, int length)
    {
        if (m_count >= m_maxEntries)
            return;
        if (2 * (m_count + 1) > m_slots.size())
            rehash();
        size_t i = indexOf(address);
        while (m_slots[i].address)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = Slot{address, m_bytes.size(), length};
        m_bytes.append(text, size_t(length));
        ++m_count;
    }

private:
    struct Slot {
        const void* address = nullptr;
        size_t offset = 0;
        int length = 0;
    };

    size_t indexOf(const void* address) const
    {
        const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(address));
        return size_t((bits >> 3) * 0x9e3779b97f4a7c15ull >> 32) & (m_slots.size() - 1);
    }

    void rehash()
    {
        std::vector<Slot> old(qMax<size_t>(64, 2 * m_slots.size()));
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (!slot.address)
                continue;
            size_t i = indexOf(slot.address);
            while (m_slots[i].address)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::string m_bytes;
    size_t m_count = 0;
    size_t m_maxEntries;
};

// QVariant's own type and data accessors are calls into the library; the
// writer asks them of every value. These read the same fields in place.
int typeOf(const QVariant& value)
{
    return int(value.data_ptr().type);
}

const void* dataOf(const QVariant& value)
{
    const QVariant::Private& d = value.data_ptr();
    return d.is_shared ? d.data.shared->ptr : static_cast<const void*>(&d.data.c);
}

template <typename T>
const T& valueOf(const QVariant& value)
{
    return *static_cast<const T*>(dataOf(value));
}

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(Output& out, uint unit)
{
    const char escape[] = {'\\',
                           'u',
                           hexDigit((unit >> 12) & 0xf),
                           hexDigit((unit >> 8) & 0xf),
                           hexDigit((unit >> 4) & 0xf),
                           hexDigit(unit & 0xf)};
    out.put(escape, int(sizeof escape));
}

bool isPlain(uint unit)
{
    return unit >= 0x20 && unit < 0x80 && unit != '"' && unit != '\\';
}

// Copies the leading units of `data` that are written as themselves
// (printable ASCII other than quote and backslash) to `target`, one byte
// each, and returns how many there were. `target` has room for `size` bytes.
int copyPlainUnits(const ushort* data, int size, char* target)
{
    int i = 0;
#if defined(__SSE2__)
    // Eight units at a time, narrowed to bytes with signed saturation: a unit
    // past ASCII becomes a byte that is negative or 0xff, so one signed
    // comparison with the space finds control characters and non-ASCII alike.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i bytes = _mm_packus_epi16(units, units);
        const __m128i special = _mm_or_si128(
            _mm_cmplt_epi8(bytes, space),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + i), bytes);
        const int mask = _mm_movemask_epi8(special) & 0xff;
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < size; ++i) {
        const uint unit = data[i];
        if (!isPlain(unit))
            break;
        target[i] = char(unit);
    }
    return i;
}

// The rest of a JSON string from `from` on, closing quote included: the
// escapes of QJsonDocument (the two-character forms for quote, backslash,
// backspace, form feed, line feed, carriage return and tab, \u00XX for the
// other control characters), other characters as UTF-8, and a \uXXXX escape
// for a surrogate without its partner.
void appendStringFrom(Output& out, const QString& text, int from)
{
    const ushort* data = reinterpret_cast<const ushort*>(text.constData());
    const int size = text.size();
    for (int i = from; i < size; ++i) {
        const uint unit = data[i];
        if (isPlain(unit)) {
            const int count = copyPlainUnits(data + i, size - i, out.room(size - i));
            out.advance(count);
            i += count - 1;
            continue;
        }
        if (unit < 0x80) {
            switch (unit) {
            case '"': out.put("\\\"", 2); break;
            case '\\': out.put("\\\\", 2); break;
            case 0x8: out.put("\\b", 2); break;
            case 0xc: out.put("\\f", 2); break;
            case 0xa: out.put("\\n", 2); break;
            case 0xd: out.put("\\r", 2); break;
            case 0x9: out.put("\\t", 2); break;
            default: {
                const char escape[] = {
                    '\\', 'u', '0', '0', hexDigit(unit >> 4), hexDigit(unit & 0xf)};
                out.put(escape, int(sizeof escape));
            }
            }
        } else if (unit < 0x800) {
            char* target = out.room(2);
            target[0] = char(0xc0 | (unit >> 6));
            target[1] = char(0x80 | (unit & 0x3f));
            out.advance(2);
        } else if (unit < 0xd800 || unit > 0xdfff) {
            char* target = out.room(3);
            target[0] = char(0xe0 | (unit >> 12));
            target[1] = char(0x80 | ((unit >> 6) & 0x3f));
            target[2] = char(0x80 | (unit & 0x3f));
            out.advance(3);
        } else if (unit < 0xdc00 && i + 1 < size && data[i + 1] >= 0xdc00
                   && data[i + 1] <= 0xdfff) {
            const uint code = 0x10000 + ((unit - 0xd800) << 10) + (data[i + 1] - 0xdc00);
            char* target = out.room(4);
            target[0] = char(0xf0 | (code >> 18));
            target[1] = char(0x80 | ((code >> 12) & 0x3f));
            target[2] = char(0x80 | ((code >> 6) & 0x3f));
            target[3] = char(0x80 | (code & 0x3f));
            out.advance(4);
            ++i;
        } else {
            appendUnicodeEscape(out, unit);
        }
    }
    out.put('"');
}

// A JSON string. Most strings are plain ASCII with nothing to escape: those
// are copied in one pass into room made once; the first character that needs
// more hands the rest to appendStringFrom.
void appendString(Output& out, const QString& text)
{
    const ushort* data = reinterpret_cast<const ushort*>(text.constData());
    const int size = text.size();
    char* target = out.room(size + 2);
    *target++ = '"';
    const int plain = copyPlainUnits(data, size, target);
    if (plain == size) {
        target[size] = '"';
        out.advance(size + 2);
        return;
    }
    out.advance(1 + plain);
    appendStringFrom(out, text, plain);
}

// A whole number as QByteArray::number writes it.
template <typename Number>
void appendNumber(Output& out, Number number)
{
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end;
    using Unsigned = typename std::make_unsigned<Number>::type;
    const bool negative = number < 0;
    Unsigned magnitude = negative ? Unsigned(0) - Unsigned(number) : Unsigned(number);
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--first = '-';
    out.put(first, int(end - first));
}

// A value of a type the writer does not handle itself, converted as
// QJsonObject::fromVariantMap converts it and written by QJsonDocument.
void appendThroughQt(Output& out, const QVariant& value)
{
    QJsonArray holder;
    holder.append(QJsonValue::fromVariant(value));
    const QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    out.put(text.constData() + 1, text.size() - 2); // without the brackets
}

void appendScalar(Output& out, const QVariant& value)
{
    switch (typeOf(value)) {
    case QMetaType::UnknownType: out.put("null", 4); break;
    case QMetaType::Bool:
        if (valueOf<bool>(value))
            out.put("true", 4);
        else
            out.put("false", 5);
        break;
    case QMetaType::Int: appendNumber(out, valueOf<int>(value)); break;
    case QMetaType::UInt: appendNumber(out, valueOf<uint>(value)); break;
    case QMetaType::LongLong: {
        // Qt writes JSON numbers as doubles: exact up to 2^53 only.
        const qlonglong number = valueOf<qlonglong>(value);
        constexpr qlonglong exact = qlonglong(1) << 53;
        if (number >= -exact && number <= exact)
            appendNumber(out, number);
        else
            appendThroughQt(out, value);
        break;
    }
    case QMetaType::QString: appendString(out, valueOf<QString>(value)); break;
    case QMetaType::QStringList: {
        const auto& strings = valueOf<QStringList>(value);
        out.put('[');
        for (int i = 0; i < strings.size(); ++i) {
            if (i > 0)
                out.put(',');
            appendString(out, strings.at(i));
        }
        out.put(']');
        break;
    }
    default: appendThroughQt(out, value);
    }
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

// The text leaves in pieces of about this size: a large file's answer is
// tens of megabytes, which would otherwise be held whole before writing.
constexpr int kPieceBytes = 64 * 1024;

// Writes a map or list and everything below it onto `out`.
void writeTree(Output& out, const QVariant& root, const JsonSink& sink)
{
    std::vector<Frame> stack;
    // The text of maps that several lists hold (the linkers give every caller
    // of a target the same relation record): written once, then copied.
    TextByAddress keptText(1 << 30);
    // Each key's text with its colon, by the address of the key's characters:
    // records repeat a few dozen keys, each of which is shared by all its
    // records. Keys made one per record are only kept up to a bound.
    TextByAddress keyText(4096);
    bool keeping = false; // a frame on the stack keeps its text
    auto open = [&](const QVariant& value, bool mayKeep) {
        // Returns whether `value` was a container: written whole, or now on
        // the stack.
        switch (typeOf(value)) {
        case QMetaType::QVariantMap: {
            const auto& child = valueOf<QVariantMap>(value);
            const bool shared = mayKeep && !child.isEmpty() && !child.isDetached();
            if (shared) {
                const char* text = nullptr;
                int length = 0;
                if (keptText.find(mapIdentity(child), text, length)) {
                    out.put(text, length);
                    return true;
                }
            }
            Frame frame;
            if (shared && !keeping) {
                frame.keptFrom = out.size();
                keeping = true;
            }
            out.put('{');
            frame.map = &child;
            frame.next = child.constBegin();
            stack.push_back(frame);
            return true;
        }
        case QMetaType::QVariantList: {
            out.put('[');
            Frame frame;
            frame.list = &valueOf<QVariantList>(value);
            stack.push_back(frame);
            return true;
        }
        default: return false;
        }
    };
    auto appendKey = [&](const QString& key) {
        const void* address = key.constData();
        const char* text = nullptr;
        int length = 0;
        if (keyText.find(address, text, length)) {
            out.put(text, length);
            return;
        }
        const int from = out.size();
        appendString(out, key);
        out.put(':');
        keyText.insert(address, out.at(from), out.size() - from);
    };

    // The root is shared with the caller's copy, and never written twice.
    open(root, false);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool done = top.map ? top.next == top.map->constEnd() : top.index == top.list->size();
        if (done) {
            out.put(top.map ? '}' : ']');
            if (top.keptFrom >= 0) {
                keptText.insert(mapIdentity(*top.map), out.at(top.keptFrom),
                                out.size() - top.keptFrom);
                keeping = false;
            }
            stack.pop_back();
            continue;
        }
        if (!top.first)
            out.put(',');
        top.first = false;
        const QVariant* value = nullptr;
        if (top.map) {
            appendKey(top.next.key());
            value = &top.next.value();
            ++top.next;
        } else {
            value = &top.list->at(top.index++);
        }
        // `top` may dangle once a frame is pushed.
        if (!open(*value, true))
            appendScalar(out, *value);
        // A kept map's text stays in the buffer until its end.
        if (out.size() >= kPieceBytes && !keeping)
            out.flushTo(sink);
    }
}

} // namespace

void writeCompactJson(const QVariantMap& map, const JsonSink& sink)
{
    Output out;
    writeTree(out, QVariant(map), sink);
    if (out.size() > 0)
        out.flushTo(sink);
}

struct CompactJsonWriter::State {
    explicit State(JsonSink s) : sink(std::move(s)) {}
    JsonSink sink;
    Output out;
    // Per open container, whether nothing has been written into it yet.
    std::vector<bool> empty;
    bool afterKey = false;
};

CompactJsonWriter::CompactJsonWriter(JsonSink sink) : m_state(new State(std::move(sink))) {}

CompactJsonWriter::~CompactJsonWriter()
{
    if (m_state->out.size() > 0)
        m_state->out.flushTo(m_state->sink);
}

void CompactJsonWriter::beforeValue()
{
    State& state = *m_state;
    if (state.afterKey) {
        state.afterKey = false;
        return;
    }
    if (!state.empty.empty()) {
        if (!state.empty.back())
            state.out.put(',');
        state.empty.back() = false;
    }
}

void CompactJsonWriter::beginObject()
{
    beforeValue();
    m_state->out.put('{');
    m_state->empty.push_back(true);
}

void CompactJsonWriter::endObject()
{
    m_state->out.put('}');
    m_state->empty.pop_back();
    if (m_state->out.size() >= kPieceBytes)
        m_state->out.flushTo(m_state->sink);
}

void CompactJsonWriter::beginArray()
{
    beforeValue();
    m_state->out.put('[');
    m_state->empty.push_back(true);
}

void CompactJsonWriter::endArray()
{
    m_state->out.put(']');
    m_state->empty.pop_back();
}

void CompactJsonWriter::key(QLatin1String name)
{
    beforeValue();
    Output& out = m_state->out;
    out.put('"');
    out.put(name.data(), name.size());
    out.put("\":", 2);
    m_state->afterKey = true;
}

void CompactJsonWriter::key(const QString& name)
{
    beforeValue();
    appendString(m_state->out, name);
    m_state->out.put(':');
    m_state->afterKey = true;
}

void CompactJsonWriter::value(const QString& text)
{
    beforeValue();
    appendString(m_state->out, text);
}

void CompactJsonWriter::value(int number)
{
    beforeValue();
    appendNumber(m_state->out, number);
}

void CompactJsonWriter::value(qint64 number)
{
    beforeValue();
    appendScalar(m_state->out, QVariant(qlonglong(number)));
}

void CompactJsonWriter::value(bool flag)
{
    beforeValue();
    if (flag)
        m_state->out.put("true", 4);
    else
        m_state->out.put("false", 5);
}

void CompactJsonWriter::value(const QVariantList& list)
{
    beforeValue();
    writeTree(m_state->out, QVariant(list), m_state->sink);
}

QByteArray compactJson(const QVariantMap& map)
{
    QByteArray text;
    writeCompactJson(map, [&text](const QByteArray& piece) { text.append(piece); });
    return text;
}
