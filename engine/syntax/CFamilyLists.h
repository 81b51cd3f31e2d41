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

// Fixed words, each with the classes (bits) it belongs to, asked about bytes
// in place: the passes ask about most words of a file, where a copy and a
// hash of each cost more than the answer. Words are kept by length and first
// byte.
class WordTable {
public:
    WordTable() = default;
    WordTable(quint32 classes, std::initializer_list<const char*> words) { add(classes, words); }

    // Adds `classes` to each of `words`.
    void add(quint32 classes, std::initializer_list<const char*> words);

    // The classes of the word [text, text + size), 0 for a word not listed.
    quint32 classes(const char* text, int size) const
    {
        // Most words share no length and first byte with any listed word.
        if (size <= 0 || size > kMaxLength
            || !(m_present[size_t(size)] >> (uchar(text[0]) & 63) & 1))
            return 0;
        for (const Entry& entry : m_buckets[bucket(text, size)]) {
            int k = 0;
            while (k < size && entry.word[k] == text[k])
                ++k;
            if (k == size)
                return entry.classes;
        }
        return 0;
    }

private:
    static constexpr int kMaxLength = 31;

    struct Entry {
        const char* word;
        quint32 classes;
    };

    static size_t bucket(const char* text, int size)
    {
        return size_t(size * 64 + (uchar(text[0]) & 63));
    }

    // For each length, a bit for each bucket that holds a word.
    quint64 m_present[kMaxLength + 1] = {};
    std::vector<std::vector<Entry>> m_buckets =
        std::vector<std::vector<Entry>>((kMaxLength + 1) * 64);
};

// A fixed set of words, asked about bytes in place.
class WordSet {
public:
    WordSet(std::initializer_list<const char*> words) : m_table(1, words) {}

    bool contains(const char* text, int size) const { return m_table.classes(text, size) != 0; }
    bool contains(const QByteArray& word) const { return contains(word.constData(), word.size()); }

private:
    WordTable m_table;
};

} // namespace CFamilyBytes
