/*
 * Finds a list's closing bracket by counting depth byte by byte, and fills the buckets WordTable's
 * inline look-up reads; the two share no state.
 */
#include "syntax/CFamilyLists.h"

#include "syntax/CppMacroStatements.h"

#include <cstring>

namespace CFamilyBytes {

int closingParenthesis(const QByteArray& text, int open, int limit, ListStops stops,
                       ListLiterals literals, std::vector<int>* commas)
{
    if (open < 0 || open >= text.size() || text.at(open) != '(')
        return -1;
    // The extra 1 keeps a ")" exactly `limit` bytes on in reach: open 10, limit 5 gives end 16.
    const int end = qMin(text.size(), open + limit + 1);
    int depth = 0;
    int i = open;
    while (i < end) {
        const char c = text.at(i);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i;
        } else if (c == ',') {
            // Commas pushed before a stop stay there when -1 is returned; the caller clears the
            // vector.
            if (commas && depth == 1)
                commas->push_back(i);
        } else if (c == '"' || c == '\'') {
            if (literals == ListLiterals::Stop)
                return -1;
            if (literals == ListLiterals::Skip) {
                i = cppEndOfLiteral(text, i);
                continue;
            }
        } else if ((stops.statement && (c == ';' || c == '{' || c == '}'))
                   || (stops.lineFeed && c == '\n') || (stops.directive && c == '#')) {
            return -1;
        }
        ++i;
    }
    return -1;
}

void WordTable::add(quint32 classes, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        const int size = int(qstrlen(word));
        Q_ASSERT(size > 0 && size <= kMaxLength);
        std::vector<Entry>& entries = m_buckets[bucket(word, size)];
        bool found = false;
        for (Entry& entry : entries) {
            // A bucket holds words of one length, so `size` bytes never overrun an entry; classes
            // 8 then 16 merge to 24.
            if (std::memcmp(entry.word, word, size_t(size)) == 0) {
                entry.classes |= classes;
                found = true;
            }
        }
        // Only the pointer is kept, so the words must outlive the table.
        if (!found)
            entries.push_back({word, classes});
        // Without this bit classes() answers 0 before reading the bucket.
        m_present[size] |= quint64(1) << (uchar(word[0]) & 63);
    }
}

} // namespace CFamilyBytes
