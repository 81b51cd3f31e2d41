#pragma once

#include <QByteArray>

// Byte classes the C-family text passes share.
namespace CFamilyBytes {

// What each byte value can start in a scan of C-family text. The scans
// dispatch on it: one load answers what a chain of comparisons did.
enum ByteKind : quint8 {
    OtherByte,
    WordByte,   // a letter, a digit or "_"
    LineFeed,   // "\n"
    SpaceOrTab, // " " or "\t"
    OtherBlank, // "\r", "\f" or "\v"
    HashByte,   // "#"
    SlashByte,  // "/"
    QuoteByte,  // '"' or "'"
    AtByte,     // "@"
};

struct ByteKinds {
    quint8 ofByte[256];
    constexpr ByteKinds() : ofByte()
    {
        for (int c = 0; c < 256; ++c) {
            quint8 kind = OtherByte;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_')
                kind = WordByte;
            else if (c == '\n')
                kind = LineFeed;
            else if (c == ' ' || c == '\t')
                kind = SpaceOrTab;
            else if (c == '\r' || c == '\f' || c == '\v')
                kind = OtherBlank;
            else if (c == '#')
                kind = HashByte;
            else if (c == '/')
                kind = SlashByte;
            else if (c == '"' || c == '\'')
                kind = QuoteByte;
            else if (c == '@')
                kind = AtByte;
            ofByte[c] = kind;
        }
    }
};

inline constexpr ByteKinds kByteKinds{};

inline ByteKind byteKind(char c)
{
    return ByteKind(kByteKinds.ofByte[uchar(c)]);
}

inline bool isWordByte(char c)
{
    return byteKind(c) == WordByte;
}

// A blank other than a line feed.
inline bool isBlankKind(ByteKind kind)
{
    return kind == SpaceOrTab || kind == OtherBlank;
}

// The end of the run of blanks other than line feeds from `from`, one past
// the byte at `from`: none of them is a token.
inline int endOfBlankRun(const char* data, int from, int size)
{
    ++from;
    while (from < size && isBlankKind(byteKind(data[from])))
        ++from;
    return from;
}

inline bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

inline bool isWhiteSpace(char c)
{
    return isSpaceOrTab(c) || c == '\n' || c == '\f' || c == '\v';
}

// Capitals, digits and underscores, with an underscore and two capitals: the
// way C spells a macro. A word in capitals without an underscore is as often
// a type (`DWORD`, `HRESULT`) and is left alone.
inline bool isMacroShaped(const char* text, int size)
{
    bool underscore = false;
    int capitals = 0;
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '_')
            underscore = true;
        else if (c >= 'A' && c <= 'Z')
            ++capitals;
        else if (c < '0' || c > '9')
            return false;
    }
    return underscore && capitals >= 2 && !(text[0] >= '0' && text[0] <= '9');
}

// The end of the word from `from` in `terminated`, bytes followed by a
// "\0" as an array's own bytes always are (writableBytes): the "\0" stops
// the scan, which needs no bound.
inline int wordEndIn(const char* terminated, int from)
{
    while (isWordByte(terminated[from]))
        ++from;
    return from;
}

// The bytes of `text` to read and write in place: its own copy, made once
// before a scan so that the scan reads bytes rather than the array's
// accessors. Null for an empty text, which is left as it is.
inline char* writableBytes(QByteArray& text)
{
    return text.isEmpty() ? nullptr : text.data();
}

} // namespace CFamilyBytes

// C, C++ and Objective-C bytes with two macro shapes rewritten for the
// grammar, length and line feeds kept (every offset and row is the input's):
// - an enum head made by a macro, `typedef NS_ENUM(NSUInteger, Name) {` (any
//   macro-shaped word whose last part is ENUM or OPTIONS, with an argument
//   list and then a brace), reads `enum Name {`; with one argument the enum
//   has no name;
// - a line that holds only a macro-shaped word, with or without an argument
//   list and without a semicolon, standing between two declarations
//   (`NS_ASSUME_NONNULL_BEGIN`, `TEST_END`), is blanked: it is no part of the
//   declaration after it.
// Objective-C, which a header may hold, is blanked too, whatever its C or C++
// reading would be worth: at the start of a row at file level, an
// `@interface`, `@protocol` or `@implementation` through its `@end`, and
// `@class`, `@import`, `@compatibility_alias` and a protocol declared ahead
// through the ";" on their row; any other `@end`. Preprocessor lines (kept
// inside blanked declarations), literals and comments are untouched.
QByteArray rewriteCppMacroStatements(const QByteArray& source);

// Position of the line feed that ends the preprocessor line running through
// `from` (continuations included), or the end of the text.
int cppEndOfPreprocessorLine(const QByteArray& text, int from);

// Position after the comment that starts at `at`: past the "*/" of a block
// comment (the end of the text when it has none), at the line feed that ends
// a line comment. -1 when no comment starts there.
int cppEndOfComment(const QByteArray& text, int at);

// Position after the closing quote of the literal opened at `open`, or after
// the line feed that ends it unterminated.
int cppEndOfLiteral(const QByteArray& text, int open);
