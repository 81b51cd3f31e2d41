#include "syntax/CppMacroStatements.h"

#include "syntax/CFamilyLists.h"

#include <cstring>
#include <limits>
#include <string_view>

namespace {

// An argument list is read only when it closes this close.
constexpr int kArgumentSpanLimit = 4000;
// An enum head's list (a type and a name) is short; a word that merely looks
// like one is not read far, however often it stands in the text.
constexpr int kEnumHeadSpanLimit = 256;

using CFamilyBytes::byteKind;
using CFamilyBytes::ByteKind;
using CFamilyBytes::isMacroShaped;
using CFamilyBytes::isSpaceOrTab;
using CFamilyBytes::isWhiteSpace;
using CFamilyBytes::isWordByte;
using CFamilyBytes::WordSet;
using CFamilyBytes::writableBytes;

bool contains(const WordSet& words, std::string_view word)
{
    return words.contains(word.data(), int(word.size()));
}

// Whether the macro-shaped word names an enum head: its last part is ENUM or
// OPTIONS (`NS_ENUM`, `NS_CLOSED_ENUM`, `NS_ERROR_ENUM`, `CF_OPTIONS`).
bool isEnumHeadMacro(std::string_view word)
{
    const size_t underscore = word.rfind('_');
    const std::string_view tail =
        underscore == std::string_view::npos ? word : word.substr(underscore + 1);
    return tail == "ENUM" || tail == "OPTIONS";
}

// Words that open a declaration or a statement: the bare macro line before
// one of them cannot be its type.
bool opensDeclaration(std::string_view word)
{
    static const WordSet words = {
        "typedef",       "extern",     "static",    "inline",         "struct",
        "union",         "enum",       "class",     "namespace",      "template",
        "using",         "const",      "volatile",  "virtual",        "friend",
        "explicit",      "constexpr",  "public",    "private",        "protected",
        "void",          "int",        "char",      "short",          "long",
        "float",         "double",     "signed",    "unsigned",       "bool",
        "_Bool",         "auto",       "register",  "return",         "if",
        "for",           "while",      "do",        "switch",         "goto",
        "__attribute__", "__declspec", "_Noreturn", "_Static_assert", "static_assert",
        "__extension__", "typename",   "export"};
    return contains(words, word);
}

class StatementRewriter {
public:
    explicit StatementRewriter(const QByteArray& source)
        : m_out(source), m_size(source.size()), m_data(writableBytes(m_out))
    {}

    QByteArray run()
    {
        const char* const data = m_data;
        const int size = m_size;
        int i = 0;
        bool lineStart = true;
        while (i < size) {
            const char c = data[i];
            switch (byteKind(c)) {
            case CFamilyBytes::WordByte:
                if (i == 0 || !isWordByte(data[i - 1])) {
                    i = handleWord(i, lineStart);
                    lineStart = false;
                    continue;
                }
                break;
            case CFamilyBytes::LineFeed:
                lineStart = true;
                ++i;
                continue;
            case CFamilyBytes::SpaceOrTab:
            case CFamilyBytes::OtherBlank: i = CFamilyBytes::endOfBlankRun(data, i, size); continue;
            case CFamilyBytes::HashByte:
                if (lineStart) {
                    i = cppEndOfPreprocessorLine(m_out, i);
                    continue;
                }
                break;
            case CFamilyBytes::SlashByte:
                if (const int commentEnd = cppEndOfComment(m_out, i); commentEnd >= 0) {
                    // A comment is no token: a macro after it on its line is
                    // still the first thing there.
                    i = commentEnd;
                    continue;
                }
                break;
            case CFamilyBytes::QuoteByte:
                lineStart = false;
                token(false);
                i = cppEndOfLiteral(m_out, i);
                continue;
            case CFamilyBytes::AtByte:
                if (i + 1 < size && isWordByte(data[i + 1])) {
                    i = handleObjcDirective(i, lineStart);
                    lineStart = false;
                    continue;
                }
                break;
            default: break;
            }
            // Punctuation, or a byte of the kinds above where it opens
            // nothing: a token of its own.
            lineStart = false;
            if (c == '{')
                ++m_depth;
            else if (c == '}' && m_depth > 0)
                --m_depth;
            token(c == ';' || c == '{' || c == '}', c == '{');
            ++i;
        }
        return m_out;
    }

private:
    // An Objective-C directive (`@end`, `@interface`) from the "@" at `at`,
    // which stands between declarations. Where to go on from.
    int handleObjcDirective(int at, bool lineStart)
    {
        int end = CFamilyBytes::wordEndIn(m_data, at + 1);
        const int declarationEnd = lineStart && m_depth == 0 ? objcDeclarationEnd(at, end) : -1;
        if (declarationEnd > 0) {
            const QByteArray declaration = m_out.mid(at, declarationEnd - at);
            blankKeepingDirectives(at, declarationEnd);
            keepPropertyDeclarators(at, declaration);
            end = declarationEnd;
        } else if (std::string_view(m_data + at, size_t(end - at)) == "@end") {
            // `@end` closes what the grammar never saw open: left in, it
            // reads as a declaration named `end`.
            blank(at, end);
        }
        token(true);
        return end;
    }

    void token(bool boundary, bool openBrace = false, int wordStart = -1, int wordEnd = -1)
    {
        m_boundary = boundary;
        m_afterOpenBrace = openBrace;
        m_lastWordStart = wordStart;
        m_lastWordEnd = wordEnd;
    }

    // The ")" closing the "(" at `open`, near enough and with no statement
    // punctuation inside; -1 otherwise. `sameLine` also refuses a line feed.
    // `commas` receives the list's own commas.
    int closingParen(int open, bool sameLine, int limit = kArgumentSpanLimit,
                     std::vector<int>* commas = nullptr) const
    {
        return CFamilyBytes::closingParenthesis(m_out, open, limit, {true, sameLine, false},
                                                CFamilyBytes::ListLiterals::Plain, commas);
    }

    // The end of the Objective-C declaration whose directive is the word
    // from `at` ("@") to `wordEnd`, at the start of a row at file level,
    // which no C or C++ grammar reads: an interface, protocol or
    // implementation through its "@end", a class list, module import, alias
    // or protocol declared ahead through the ";" on its row. -1 for any other
    // directive and for one without its end.
    int objcDeclarationEnd(int at, int wordEnd)
    {
        static const WordSet blocks = {"interface", "protocol", "implementation"};
        static const WordSet statements = {"class", "import", "compatibility_alias", "protocol"};
        // The bytes stay as they are while the word is read.
        const std::string_view word(m_out.constData() + at + 1, size_t(wordEnd - at - 1));
        const int rowEnd = [&] {
            const int feed = m_out.indexOf('\n', wordEnd);
            return feed < 0 ? m_size : feed;
        }();
        // A protocol with a ";" on its row is declared ahead, not defined.
        const bool statement =
            contains(statements, word)
            && (word != "protocol"
                || std::memchr(m_out.constData() + wordEnd, ';', size_t(rowEnd - wordEnd)));
        if (!statement && !contains(blocks, word))
            return -1;
        // No "@end" follows a block that found none: later ones look no further.
        if (!statement && wordEnd >= m_noObjcEndFrom)
            return -1;
        bool rowStart = false;
        for (int i = wordEnd; i < m_size;) {
            const char c = m_data[i];
            if (c == '\n') {
                if (statement)
                    return -1;
                rowStart = true;
                ++i;
            } else if (isWhiteSpace(c)) {
                ++i;
            } else if (const int commentEnd = cppEndOfComment(m_out, i); commentEnd >= 0) {
                i = commentEnd;
            } else if (c == '"' || c == '\'') {
                rowStart = false;
                i = cppEndOfLiteral(m_out, i);
            } else if (rowStart && c == '#') {
                i = cppEndOfPreprocessorLine(m_out, i);
            } else if (statement && c == ';') {
                return i + 1;
            } else if (!statement && rowStart && c == '@' && i + 4 <= m_size
                       && std::memcmp(m_out.constData() + i + 1, "end", 3) == 0
                       && (i + 4 >= m_size || !isWordByte(m_data[i + 4]))) {
                return i + 4;
            } else {
                rowStart = false;
                ++i;
            }
        }
        if (!statement)
            m_noObjcEndFrom = wordEnd;
        return -1;
    }

    // Blanks like `blank`, except the preprocessor lines in the span, which
    // stay paired with those around it.
    void blankKeepingDirectives(int from, int to)
    {
        bool rowStart = false;
        for (int i = from; i < to;) {
            const char c = m_data[i];
            if (rowStart && c == '#') {
                i = cppEndOfPreprocessorLine(m_out, i);
                continue;
            }
            if (c == '\n')
                rowStart = true;
            else if (!isWhiteSpace(c))
                rowStart = false;
            if (c != '\n' && c != '\r')
                m_out[i] = ' ';
            ++i;
        }
    }

    // Writes back, over a blanked `declaration` that started at `from`, the
    // declarator of each `@property` at the start of a row: what follows its
    // attribute list up to its ";" reads as the declaration of a variable of
    // its type (`SDImageCache *shared;`), as the property's name is listed.
    // A block type (`void (^done)(void)`), which C++ cannot read, stays blank.
    void keepPropertyDeclarators(int from, const QByteArray& declaration)
    {
        static const QByteArray property = "@property";
        const int size = declaration.size();
        for (int at = declaration.indexOf(property); at >= 0;
             at = declaration.indexOf(property, at + property.size())) {
            int rowStart = at;
            while (rowStart > 0 && isSpaceOrTab(declaration.at(rowStart - 1)))
                --rowStart;
            const int after = at + property.size();
            if ((rowStart > 0 && declaration.at(rowStart - 1) != '\n')
                || (after < size && isWordByte(declaration.at(after))))
                continue;
            // The attribute list and the declarator, on the property's row.
            const int feed = declaration.indexOf('\n', after);
            const int rowEnd = feed < 0 ? size : feed;
            int start = after;
            while (start < rowEnd && isSpaceOrTab(declaration.at(start)))
                ++start;
            if (start < rowEnd && declaration.at(start) == '(') {
                while (start < rowEnd && declaration.at(start) != ')')
                    ++start;
                ++start;
            }
            int end = start;
            while (end < rowEnd && isDeclaratorByte(declaration.at(end)))
                ++end;
            if (end >= rowEnd || declaration.at(end) != ';')
                continue;
            for (int i = start; i <= end; ++i)
                m_out[from + i] = declaration.at(i);
        }
    }

    // What a property's type and name are written with; a block type's "^"
    // and "(", which C++ cannot read, are not among them.
    static bool isDeclaratorByte(char c)
    {
        return isWordByte(c) || isSpaceOrTab(c) || c == '*' || c == '<' || c == '>' || c == ','
               || c == ':';
    }

    // Spaces over [from, to), line feeds kept.
    void blank(int from, int to)
    {
        for (int i = qMax(from, 0); i < qMin(to, m_size); ++i) {
            if (m_data[i] != '\n')
                m_out[i] = ' ';
        }
    }

    int handleWord(int start, bool lineStart)
    {
        const int end = CFamilyBytes::wordEndIn(m_data, start);
        if (isMacroShaped(m_out.constData() + start, end - start)) {
            const std::string_view word(m_out.constData() + start, size_t(end - start));
            if (isEnumHeadMacro(word)) {
                const int next = rewriteEnumHead(start, end);
                if (next > 0)
                    return next;
            }
            if (lineStart && m_boundary) {
                const int stop = bareStatementEnd(end);
                if (stop > 0 && standsBeforeDeclaration(stop)) {
                    // Blanked words are no tokens: what stood before them
                    // still stands before the next.
                    blank(start, stop);
                    return stop;
                }
            }
        }
        token(false, false, start, end);
        return end;
    }

    // `[typedef] NAME_ENUM(Type, Name) {` becomes `enum Name {` in place; the
    // position after the argument list, or -1 when the word heads no enum.
    int rewriteEnumHead(int start, int end)
    {
        int open = end;
        while (open < m_size && isSpaceOrTab(m_data[open]))
            ++open;
        if (open >= m_size || m_data[open] != '(')
            return -1;
        std::vector<int> commas;
        const int close = closingParen(open, false, kEnumHeadSpanLimit, &commas);
        if (close < 0)
            return -1;
        int brace = close + 1;
        while (brace < m_size && isWhiteSpace(m_data[brace]))
            ++brace;
        if (brace >= m_size || m_data[brace] != '{')
            return -1;
        // The name follows the last comma; without one the enum has none.
        const int comma = commas.empty() ? -1 : commas.back();
        int nameStart = close;
        int nameEnd = close;
        if (comma >= 0) {
            nameStart = comma + 1;
            while (nameStart < close && isWhiteSpace(m_data[nameStart]))
                ++nameStart;
            nameEnd = nameStart;
            while (nameEnd < close && isWordByte(m_data[nameEnd]))
                ++nameEnd;
            int rest = nameEnd;
            while (rest < close && isWhiteSpace(m_data[rest]))
                ++rest;
            const bool identifier =
                nameEnd > nameStart && !(m_data[nameStart] >= '0' && m_data[nameStart] <= '9');
            if (!identifier || rest != close)
                return -1;
        }
        if (m_lastWordStart >= 0
            && std::string_view(m_out.constData() + m_lastWordStart,
                                size_t(m_lastWordEnd - m_lastWordStart))
                   == "typedef")
            blank(m_lastWordStart, m_lastWordEnd);
        blank(start, end);
        m_out.replace(start, 4, "enum");
        blank(open, nameStart);
        blank(nameEnd, close + 1);
        token(false);
        return close + 1;
    }

    // Where a bare macro statement that starts its line ends (after the word
    // or its argument list), when only white space or a comment follows it
    // on its line; -1 otherwise.
    int bareStatementEnd(int wordEnd) const
    {
        int p = wordEnd;
        while (p < m_size && isSpaceOrTab(m_data[p]))
            ++p;
        int stop = wordEnd;
        if (p < m_size && m_data[p] == '(') {
            const int close = closingParen(p, true);
            if (close < 0)
                return -1;
            stop = close + 1;
            p = stop;
        }
        while (p < m_size) {
            const char c = m_data[p];
            if (isSpaceOrTab(c)) {
                ++p;
            } else if (c == '/' && p + 1 < m_size && m_data[p + 1] == '*') {
                const int close = m_out.indexOf("*/", p + 2);
                const int feed = m_out.indexOf('\n', p);
                if (close < 0 || (feed >= 0 && feed < close))
                    return -1;
                p = close + 2;
            } else {
                const bool endsLine =
                    c == '\n' || (c == '/' && p + 1 < m_size && m_data[p + 1] == '/');
                return endsLine ? stop : -1;
            }
        }
        return stop;
    }

    // Whether what follows a bare macro line starts a declaration or
    // statement of its own, so that the macro cannot be part of it: the end
    // of the text, an Objective-C directive, a closing brace (unless the
    // macro is all a brace pair holds: an enum's one constant), a word that
    // opens a declaration, another macro, or a type word with a declarator
    // after it.
    bool standsBeforeDeclaration(int from) const
    {
        int q = from;
        bool lineStart = false;
        while (q < m_size) {
            const char c = m_data[q];
            if (c == '\n') {
                lineStart = true;
                ++q;
            } else if (isWhiteSpace(c)) {
                ++q;
            } else if (lineStart && c == '#') {
                q = cppEndOfPreprocessorLine(m_out, q);
            } else if (c == '/' && q + 1 < m_size && m_data[q + 1] == '*') {
                const int close = m_out.indexOf("*/", q + 2);
                q = close < 0 ? m_size : close + 2;
            } else if (c == '/' && q + 1 < m_size && m_data[q + 1] == '/') {
                const int feed = m_out.indexOf('\n', q);
                q = feed < 0 ? m_size : feed;
            } else {
                break;
            }
        }
        if (q >= m_size)
            return true;
        const char c = m_data[q];
        if (c == '@')
            return true;
        if (c == '}')
            return !m_afterOpenBrace;
        if (!isWordByte(c) || (c >= '0' && c <= '9'))
            return false;
        int end = q;
        while (end < m_size && isWordByte(m_data[end]))
            ++end;
        const std::string_view word(m_out.constData() + q, size_t(end - q));
        if (opensDeclaration(word) || isMacroShaped(word.data(), int(word.size())))
            return true;
        int r = end;
        while (r < m_size && isWhiteSpace(m_data[r]))
            ++r;
        if (r >= m_size)
            return false;
        const char d = m_data[r];
        return isWordByte(d) || d == '*' || d == '&' || d == '<'
               || (d == ':' && r + 1 < m_size && m_data[r + 1] == ':');
    }

    QByteArray m_out;
    const int m_size;
    // m_out's bytes, written in place.
    char* const m_data;
    // The last token ends a declaration or statement (`;`, `{`, `}`, an
    // Objective-C directive), or there was none.
    bool m_boundary = true;
    // The last token is a "{".
    bool m_afterOpenBrace = false;
    // The last token, when it is a word.
    int m_lastWordStart = -1;
    int m_lastWordEnd = -1;
    // Braces open around the current token.
    int m_depth = 0;
    // Where an Objective-C block was found with no "@end" after it.
    int m_noObjcEndFrom = std::numeric_limits<int>::max();
};

} // namespace

QByteArray rewriteCppMacroStatements(const QByteArray& source)
{
    return StatementRewriter(source).run();
}

int cppEndOfPreprocessorLine(const QByteArray& text, int from)
{
    const int size = text.size();
    int i = from;
    while (i < size) {
        if (text.at(i) == '\\' && i + 1 < size
            && (text.at(i + 1) == '\n'
                || (text.at(i + 1) == '\r' && i + 2 < size && text.at(i + 2) == '\n'))) {
            i += text.at(i + 1) == '\n' ? 2 : 3;
            continue;
        }
        if (text.at(i) == '\n')
            return i;
        ++i;
    }
    return size;
}

int cppEndOfComment(const QByteArray& text, int at)
{
    const int size = text.size();
    if (at + 1 >= size || text.at(at) != '/')
        return -1;
    if (text.at(at + 1) == '*') {
        const int close = text.indexOf("*/", at + 2);
        return close < 0 ? size : close + 2;
    }
    if (text.at(at + 1) == '/') {
        const int feed = text.indexOf('\n', at);
        return feed < 0 ? size : feed;
    }
    return -1;
}

int cppEndOfLiteral(const QByteArray& text, int open)
{
    const int size = text.size();
    const char quote = text.at(open);
    int i = open + 1;
    while (i < size) {
        const char c = text.at(i);
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote || c == '\n')
            return i + 1;
        ++i;
    }
    return size;
}
