#pragma once

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace CFamilyBytes {

// What a parenthesised list may not hold before its ")" for a reader to
// take it.
struct ListStops {
    bool statement = false; // ";", "{" or "}"
    bool lineFeed = false;  // a line break
    bool directive = false; // a "#"
};

// How a reader treats a quote inside the list.
enum class ListLiterals {
    Plain, // as any other byte
    Stop,  // the list is not taken
    Skip,  // the literal is passed over whole: brackets and commas in it do not count
};

// The ")" closing the "(" at `open`, no further than `limit` bytes after it;
// -1 when there is none, when `open` holds no "(", or when a stop comes
// first. `commas`, when given, receives the "," standing at the list's own
// depth, in order.
int closingParenthesis(const QByteArray& text, int open, int limit, ListStops stops = {},
                       ListLiterals literals = ListLiterals::Plain,
                       std::vector<int>* commas = nullptr);

// A fixed set of words, asked about bytes in place: the passes ask it about
// most words of a file, where a copy and a hash of each cost more than the
// answer. Words are kept by length and first byte.
class WordSet {
public:
    WordSet(std::initializer_list<const char*> words);

    bool contains(const char* text, int size) const;
    bool contains(const QByteArray& word) const { return contains(word.constData(), word.size()); }

private:
    static constexpr int kMaxLength = 31;
    // The words of each length and first byte (its low six bits), one after
    // another.
    std::vector<QByteArray> m_buckets;
};

} // namespace CFamilyBytes
