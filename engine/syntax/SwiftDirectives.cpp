/*
 * Goes through the text line by line and blanks each line whose first character after spaces and
 * tabs is a `#` directly followed by a directive word. Reading stays on the input while writing
 * goes to a copy made at the first hit, and equal offsets in both tie them together.
 */
#include "syntax/SwiftDirectives.h"

#include <cstring>

namespace {

bool isIdentifierByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a directive word starts at `at` (just after its "#") and ends there.
bool startsDirective(const char* at, const char* end)
{
    static const char* const words[] = {"if", "elseif", "else", "endif"};
    for (const char* word : words) {
        const std::size_t length = std::strlen(word);
        // The length test keeps memcmp inside the line. The byte after the word must not continue
        // an identifier: `#iffy` is no `if`, and `#elseif` fails on "else" but matches its own
        // entry.
        if (std::size_t(end - at) >= length && std::memcmp(at, word, length) == 0
            && (at + length == end || !isIdentifierByte(at[length])))
            return true;
    }
    return false;
}

} // namespace

QByteArray blankSwiftDirectiveLines(const QByteArray& bytes)
{
    QByteArray out;
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* line = begin; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (!lineEnd)
            lineEnd = end;
        const char* first = line;
        while (first < lineEnd && (*first == ' ' || *first == '\t'))
            ++first;
        if (first < lineEnd && *first == '#' && startsDirective(first + 1, lineEnd)) {
            if (out.isNull())
                out = bytes;
            char* target = out.data() + (first - begin);
            for (const char* at = first; at < lineEnd; ++at, ++target) {
                if (*at != '\r')
                    *target = ' ';
            }
        }
        line = lineEnd + 1;
    }
    return out.isNull() ? bytes : out;
}
