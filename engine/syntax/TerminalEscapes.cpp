#include "syntax/TerminalEscapes.h"

#include <cstring>

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool inRange(char c, char low, char high)
{
    return c >= low && c <= high;
}

// The end (one past the last byte) of the sequence that the ESC at `at`
// starts, or -1. `stringsEndBy`, when not -1, is a position no control
// string starting before it can end before: a row that ended one string
// unterminated ends every later one the same way, so no row is searched
// twice.
int escapeSequenceEnd(const char* text, int size, int at, int& stringsEndBy)
{
    int i = at + 1;
    if (i >= size)
        return -1;
    const char introducer = text[i];
    if (introducer == '[') {
        ++i;
        while (i < size && inRange(text[i], 0x30, 0x3f)) // parameters
            ++i;
        while (i < size && inRange(text[i], 0x20, 0x2f)) // intermediates
            ++i;
        return i < size && inRange(text[i], 0x40, 0x7e) ? i + 1 : -1;
    }
    if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^'
        || introducer == '_') {
        if (stringsEndBy > at)
            return -1;
        for (++i; i < size && text[i] != '\n'; ++i) {
            if (text[i] == kBell)
                return i + 1;
            if (text[i] == kEscape && i + 1 < size && text[i + 1] == '\\')
                return i + 2;
        }
        stringsEndBy = i;
        return -1;
    }
    while (i < size && inRange(text[i], 0x20, 0x2f)) // intermediates
        ++i;
    return i < size && inRange(text[i], 0x30, 0x7e) ? i + 1 : -1;
}

} // namespace

QByteArray blankTerminalEscapes(const QByteArray& bytes)
{
    const int size = int(bytes.size());
    const char* first = static_cast<const char*>(std::memchr(bytes.constData(), kEscape, size));
    if (!first)
        return bytes;
    QByteArray out = bytes;
    char* text = out.data();
    int stringsEndBy = -1;
    int at = int(first - bytes.constData());
    while (at < size) {
        const int end = escapeSequenceEnd(text, size, at, stringsEndBy);
        if (end >= 0)
            std::memset(text + at, ' ', std::size_t(end - at));
        const int from = end >= 0 ? end : at + 1;
        const void* next = from < size ? std::memchr(text + from, kEscape, size - from) : nullptr;
        if (!next)
            break;
        at = int(static_cast<const char*>(next) - text);
    }
    return out;
}
