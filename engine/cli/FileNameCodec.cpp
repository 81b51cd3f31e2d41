#include "cli/FileNameCodec.h"

#include <QTextCodec>

#include <mutex>
#include <vector>

namespace {

// The characters that stand for the bytes 0x80 to 0xff that are not part of
// valid UTF-8.
constexpr ushort kEscapeBase = 0xef00;
constexpr ushort kFirstEscape = 0xef80;
constexpr ushort kLastEscape = 0xefff;

bool isContinuation(uchar byte)
{
    return (byte & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence at `bytes` (at most `available`
// bytes), 0 when there is none there. Overlong forms, surrogates, code points
// past U+10FFFF and the escape characters themselves are not valid here: their
// bytes are escaped one by one, so that each escape character comes from one
// byte only.
int sequenceLength(const uchar* bytes, int available, uint& codePoint)
{
    const uchar lead = bytes[0];
    int length = 0;
    uint least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3f);
    }
    if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)
        || (codePoint >= kFirstEscape && codePoint <= kLastEscape))
        return 0;
    return length;
}

// How many bytes at the end of `bytes` begin a sequence that the next piece
// may complete: when text comes in pieces, they wait for it.
int unfinishedTail(const uchar* bytes, int size)
{
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = bytes[size - back];
        if (isContinuation(byte))
            continue;
        const int needed = byte >= 0xf0 && byte <= 0xf4   ? 4
                           : byte >= 0xe0 && byte <= 0xef ? 3
                           : byte >= 0xc2 && byte <= 0xdf ? 2
                                                          : 0;
        return needed > back ? back : 0;
    }
    return 0;
}

QString decode(const uchar* bytes, int size)
{
    QString text(size, Qt::Uninitialized);
    ushort* out = reinterpret_cast<ushort*>(text.data());
    int written = 0;
    for (int i = 0; i < size;) {
        uint codePoint = 0;
        const int length = sequenceLength(bytes + i, size - i, codePoint);
        if (length == 0) {
            out[written++] = ushort(kEscapeBase + bytes[i]);
            ++i;
            continue;
        }
        if (codePoint >= 0x10000) {
            out[written++] = ushort(0xd800 + ((codePoint - 0x10000) >> 10));
            out[written++] = ushort(0xdc00 + ((codePoint - 0x10000) & 0x3ff));
        } else {
            out[written++] = ushort(codePoint);
        }
        i += length;
    }
    text.truncate(written);
    return text;
}

// Writes the UTF-8 form of `codePoint` at `out` and moves it past the bytes.
void putUtf8(char*& out, uint codePoint)
{
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = char(0xc0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        *out++ = char(0xe0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
        *out++ = char(0x80 | (codePoint & 0x3f));
    } else {
        *out++ = char(0xf0 | (codePoint >> 18));
        *out++ = char(0x80 | ((codePoint >> 12) & 0x3f));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
        *out++ = char(0x80 | (codePoint & 0x3f));
    }
}

// Encodes `units`; a high surrogate at the very end is left for the next
// piece when `keepTail` is set, and its position is returned in `tail`.
// Every path the process opens or looks up passes through here, so the bytes
// are written into room made once (three bytes per unit at most).
QByteArray encode(const ushort* units, int size, bool keepTail, int& tail, int& invalid)
{
    QByteArray out(size * 3, Qt::Uninitialized);
    char* const begin = out.data();
    char* at = begin;
    tail = -1;
    for (int i = 0; i < size; ++i) {
        const uint unit = units[i];
        if (unit < 0x80) {
            *at++ = char(unit);
        } else if (unit >= kFirstEscape && unit <= kLastEscape) {
            *at++ = char(unit - kEscapeBase);
        } else if (unit >= 0xd800 && unit <= 0xdbff) {
            if (i + 1 < size && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
                putUtf8(at, 0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00));
                ++i;
            } else if (i + 1 == size && keepTail) {
                tail = i;
            } else {
                *at++ = '?';
                ++invalid;
            }
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            *at++ = '?';
            ++invalid;
        } else {
            putUtf8(at, unit);
        }
    }
    out.truncate(int(at - begin));
    return out;
}

class FileNameCodec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("x-corvalt-file-names"); }
    int mibEnum() const override { return -4711; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override
    {
        // Bytes of a sequence that the previous piece ended in.
        QByteArray bytes;
        if (state && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars; ++i)
                bytes.append(char(state->state_data[i]));
            state->remainingChars = 0;
        }
        bytes.append(in, length);
        const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
        int size = int(bytes.size());
        if (state) {
            const int tail = unfinishedTail(data, size);
            for (int i = 0; i < tail; ++i)
                state->state_data[i] = data[size - tail + i];
            state->remainingChars = tail;
            size -= tail;
        }
        return decode(data, size);
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override
    {
        // A high surrogate that the previous piece ended in comes first.
        std::vector<ushort> units;
        const ushort* data = reinterpret_cast<const ushort*>(in);
        int size = length;
        if (state && state->remainingChars > 0) {
            units.push_back(ushort(state->state_data[0]));
            units.insert(units.end(), data, data + length);
            state->remainingChars = 0;
            data = units.data();
            size = int(units.size());
        }
        int tail = -1;
        int invalid = 0;
        const QByteArray out = encode(data, size, state != nullptr, tail, invalid);
        if (state) {
            state->invalidChars += invalid;
            if (tail >= 0) {
                state->state_data[0] = data[tail];
                state->remainingChars = 1;
            }
        }
        return out;
    }
};

QTextCodec* fileNameCodec()
{
    // Codecs are owned by Qt once made; this one lives as long as the process.
    static QTextCodec* const codec = new FileNameCodec;
    return codec;
}

} // namespace

void installFileNameCodec()
{
    static std::once_flag once;
    std::call_once(once, [] { QTextCodec::setCodecForLocale(fileNameCodec()); });
}

QString decodeFileName(const QByteArray& bytes)
{
    return decode(reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size()));
}

QByteArray encodeFileName(const QString& name)
{
    int tail = -1;
    int invalid = 0;
    return encode(reinterpret_cast<const ushort*>(name.constData()), name.size(), false, tail,
                  invalid);
}
