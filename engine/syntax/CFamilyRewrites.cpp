#include "syntax/CFamilyRewrites.h"

#include "syntax/CFamilyLists.h"
#include "syntax/CppMacroStatements.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// An argument list is read only when it closes this close.
constexpr int kArgumentSpanLimit = 4000;
// A conditional group inside an expression is read only when it ends this
// close, and all such groups of a file read at most a few times its size.
constexpr int kConditionalSpanLimit = 64 * 1024;

using CFamilyBytes::byteKind;
using CFamilyBytes::isMacroShaped;
using CFamilyBytes::isSpaceOrTab;
using CFamilyBytes::isWhiteSpace;
using CFamilyBytes::isWordByte;
using CFamilyBytes::ListLiterals;
using CFamilyBytes::WordSet;
using CFamilyBytes::writableBytes;

bool contains(const WordSet& words, std::string_view word)
{
    return words.contains(word.data(), int(word.size()));
}

// What the scan asks of a word, from one look-up.
enum ShapeWordClass : quint32 {
    // The alternative spellings of operators, which C gives as macros of
    // <iso646.h> and the C++ grammar reserves.
    OperatorWord = 1u << 0,
    // The words the C++ grammar reserves that C leaves free for names.
    CppOnlyWord = 1u << 1,
    // Words after which a type macro may still open a declaration.
    DeclarationPrefixWord = 1u << 2,
    // Words that open a statement: after a statement macro, never a
    // declarator.
    OpensStatementWord = 1u << 3,
    // Words of C that are no call's name: statements, operators written as
    // words, and the type words.
    LanguageWord = 1u << 4,
    ElseWord = 1u << 5,
    ReturnWord = 1u << 6,
};

CFamilyBytes::WordTable makeShapeWords()
{
    CFamilyBytes::WordTable table;
    table.add(OperatorWord, {"and", "and_eq", "bitand", "bitor", "compl", "not", "not_eq", "or",
                             "or_eq", "xor", "xor_eq"});
    table.add(CppOnlyWord,
              {"catch",     "class",     "co_await", "co_return", "co_yield", "concept",
               "consteval", "constinit", "decltype", "delete",    "explicit", "friend",
               "mutable",   "namespace", "new",      "noexcept",  "operator", "private",
               "protected", "public",    "requires", "template",  "this",     "throw",
               "try",       "typename",  "using",    "virtual"});
    table.add(DeclarationPrefixWord,
              {"static", "extern", "const", "volatile", "inline", "register", "typedef"});
    table.add(OpensStatementWord, {"if", "for", "while", "do", "switch", "return", "goto", "break",
                                   "continue", "else", "case", "default"});
    table.add(LanguageWord, {"if",
                             "while",
                             "for",
                             "switch",
                             "return",
                             "sizeof",
                             "do",
                             "else",
                             "case",
                             "default",
                             "goto",
                             "typeof",
                             "__typeof__",
                             "__typeof",
                             "_Generic",
                             "__attribute__",
                             "__attribute",
                             "asm",
                             "__asm__",
                             "__asm",
                             "_Static_assert",
                             "static_assert",
                             "_Alignof",
                             "alignof",
                             "__alignof__",
                             "defined",
                             "__extension__",
                             "void",
                             "char",
                             "short",
                             "int",
                             "long",
                             "float",
                             "double",
                             "signed",
                             "unsigned",
                             "_Bool",
                             "bool",
                             "struct",
                             "union",
                             "enum",
                             "const",
                             "volatile",
                             "static",
                             "extern",
                             "inline",
                             "register",
                             "typedef",
                             "break",
                             "continue"});
    table.add(ElseWord, {"else"});
    table.add(ReturnWord, {"return"});
    return table;
}

quint32 shapeClasses(std::string_view word)
{
    static const CFamilyBytes::WordTable table = makeShapeWords();
    return table.classes(word.data(), int(word.size()));
}

// Preprocessor lines whose words are no names the grammar reads.
bool isVerbatimDirective(std::string_view directive)
{
    static const WordSet directives = {"include", "include_next", "import", "pragma",
                                       "error",   "warning",      "line",   "ident"};
    return contains(directives, directive);
}

// A call's argument that is a type. `nameStart` and `nameEnd` delimit the
// one name it holds (-1 when it holds only the language's words);
// `firstByte` is its first byte.
struct TypeArgument {
    int firstByte = -1;
    int nameStart = -1;
    int nameEnd = -1;
};

// Whether the bytes [from, to) hold a type and nothing else: qualifiers,
// a tag with its name, the language's type words, or a name with stars or
// qualifiers, the stars last (`const char *`, `struct item`,
// `unsigned long`, `char *const`, `node_t *`). A name alone reads as a
// value and is no such type.
std::optional<TypeArgument> typeArgumentIn(const QByteArray& text, int from, int to)
{
    static const WordSet qualifiers = {"const", "volatile", "restrict", "__restrict"};
    static const WordSet tags = {"struct", "union", "enum"};
    // With the names the grammar reads as built-in types.
    static const WordSet typeWords = {
        "void",    "char",      "short",    "int",       "long",       "float",
        "double",  "signed",    "unsigned", "_Bool",     "bool",       "size_t",
        "ssize_t", "ptrdiff_t", "intptr_t", "uintptr_t", "int8_t",     "int16_t",
        "int32_t", "int64_t",   "uint8_t",  "uint16_t",  "uint32_t",   "uint64_t",
        "char8_t", "char16_t",  "char32_t", "nullptr_t", "max_align_t"};
    TypeArgument type;
    bool tag = false;
    bool tagNamed = false;
    bool builtin = false;
    bool qualified = false;
    bool stars = false;
    bool afterTag = false;
    for (int i = from; i < to;) {
        const char c = text.at(i);
        if (isWhiteSpace(c)) {
            ++i;
            continue;
        }
        if (type.firstByte < 0)
            type.firstByte = i;
        if (c == '*') {
            stars = true;
            ++i;
            continue;
        }
        if (!isWordByte(c) || (c >= '0' && c <= '9'))
            return std::nullopt;
        int end = i;
        while (end < to && isWordByte(text.at(end)))
            ++end;
        const std::string_view word(text.constData() + i, size_t(end - i));
        const bool wasAfterTag = afterTag;
        afterTag = false;
        if (contains(qualifiers, word)) {
            qualified = true;
        } else if (stars) {
            return std::nullopt; // only qualifiers follow the stars
        } else if (contains(tags, word)) {
            if (tag || builtin || type.nameStart >= 0)
                return std::nullopt;
            tag = true;
            afterTag = true;
        } else if (contains(typeWords, word)) {
            if (tag || type.nameStart >= 0)
                return std::nullopt;
            builtin = true;
        } else {
            if (builtin || type.nameStart >= 0 || (tag && !wasAfterTag))
                return std::nullopt;
            type.nameStart = i;
            type.nameEnd = end;
            tagNamed = tag;
        }
        i = end;
    }
    if (type.firstByte < 0 || (tag && !tagNamed))
        return std::nullopt;
    const bool named = type.nameStart >= 0;
    if (tag || builtin || (named && (stars || qualified)))
        return type;
    return std::nullopt;
}

// One pass over the bytes: tokens outside literals, comments and verbatim
// preprocessor lines, with the nesting of braces and the last token kept.
class ShapeRewriter {
public:
    ShapeRewriter(const QByteArray& source, bool cSource)
        : m_out(source), m_size(source.size()), m_data(writableBytes(m_out)), m_cSource(cSource),
          m_operatorWordsAreNames(cSource && !source.contains("iso646.h"))
    {}

    QByteArray run()
    {
        const char* const data = m_data;
        const int size = m_size;
        int i = 0;
        bool lineStart = true;
        // Inside a `#define` or `#if` line up to this offset: names are
        // renamed there, but no macro shape is read.
        int directiveEnd = -1;
        while (i < size) {
            if (directiveEnd >= 0 && i >= directiveEnd) {
                directiveEnd = -1;
                m_boundary = true;
                m_lastWord = LastWord::Other;
                // A directive is no token of the code around it.
                m_lastChar = m_savedLast;
                m_lastButOne = m_savedLastButOne;
            }
            const char c = data[i];
            switch (byteKind(c)) {
            case CFamilyBytes::WordByte:
                if (i == 0 || !isWordByte(data[i - 1])) {
                    lineStart = false;
                    i = handleWord(i, directiveEnd >= 0);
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
                // A "#" on a continued line of a directive belongs to it:
                // read as a directive of its own, each such line would read
                // the rest of the continuation again.
                if (lineStart && directiveEnd < 0) {
                    lineStart = false;
                    i = readDirective(i, directiveEnd);
                    continue;
                }
                break;
            case CFamilyBytes::SlashByte:
                if (const int commentEnd = cppEndOfComment(m_out, i); commentEnd >= 0) {
                    i = commentEnd;
                    continue;
                }
                break;
            case CFamilyBytes::QuoteByte:
                lineStart = false;
                token(false, '"');
                i = cppEndOfLiteral(m_out, i);
                continue;
            default: break;
            }
            // Punctuation, or a byte of the kinds above where it opens
            // nothing: a token of its own.
            lineStart = false;
            punctuation(c, i, directiveEnd >= 0);
            ++i;
        }
        return m_out;
    }

private:
    // The preprocessor line whose "#" is at `hash`: a conditional group in
    // an expression flattened, a linkage line blanked, and either passed
    // over or, in C, read for its names up to `directiveEnd`. Where to go on
    // from.
    int readDirective(int hash, int& directiveEnd)
    {
        const int end = cppEndOfPreprocessorLine(m_out, hash);
        int e = end;
        const std::string_view directive = directiveWord(hash, e);
        const int flattened =
            (directive == "if" || directive == "ifdef" || directive == "ifndef") && inExpression()
                ? flattenConditional(hash)
                : -1;
        if (flattened < 0 && (directive == "ifdef" || directive == "if"))
            blankLanguageLinkage(e, end);
        if (flattened >= 0)
            return flattened;
        if (!m_cSource || isVerbatimDirective(directive)) {
            m_boundary = true;
            m_lastWord = LastWord::Other;
            return end;
        }
        directiveEnd = end;
        m_savedLast = m_lastChar;
        m_savedLastButOne = m_lastButOne;
        return e;
    }

    // The punctuation byte `c` at `at`, as a token.
    void punctuation(char c, int at, bool inDirective)
    {
        if (!inDirective) {
            if (c == '{') {
                ++m_depth;
                // A brace after "=", "," or an opening bracket holds an
                // initialiser's values, not declarations.
                const bool values =
                    m_lastChar == '=' || m_lastChar == ',' || m_lastChar == '(' || m_lastChar == '['
                    || (m_lastChar == '{' && !m_valueBraces.empty() && m_valueBraces.back());
                m_valueBraces.push_back(values);
            } else if (c == '}' && m_depth > 0) {
                --m_depth;
                if (!m_valueBraces.empty())
                    m_valueBraces.pop_back();
            } else if (c == ',' || c == '(') {
                fillMacroArgument(at);
            }
        }
        // A single colon ends a label (`case X:`); `::` is no boundary.
        const bool label = c == ':' && (at + 1 >= m_size || m_data[at + 1] != ':')
                           && (at == 0 || m_data[at - 1] != ':');
        token(c == ';' || c == '{' || c == '}' || label, c);
    }

    // The last token, when it is a word the scan asks about.
    enum class LastWord { Other, DeclarationPrefix, Else, Return };

    static LastWord lastWordOf(quint32 classes)
    {
        if (classes & DeclarationPrefixWord)
            return LastWord::DeclarationPrefix;
        if (classes & ElseWord)
            return LastWord::Else;
        return (classes & ReturnWord) ? LastWord::Return : LastWord::Other;
    }

    void token(bool boundary, char last, LastWord word = LastWord::Other)
    {
        m_boundary = boundary;
        m_lastWord = word;
        m_lastButOne = m_lastChar;
        m_lastChar = last;
    }

    // Whether the code before a preprocessor line stops inside an
    // expression or an initialiser's values, where the grammar reads no
    // directive: after anything but ";", braces of a body and labels (a
    // colon after ")" opens a constructor's initialisers).
    bool inExpression() const
    {
        if (m_lastChar == ';' || m_lastChar == '}')
            return false;
        if (m_lastChar == '{')
            return !m_valueBraces.empty() && m_valueBraces.back();
        if (m_lastChar == ':')
            return m_lastButOne == ')';
        return true;
    }

    // `#ifdef __cplusplus` (or `#if defined(__cplusplus)`) whose one line is
    // `extern "C" {` or its `}`: the grammar reads both halves of the
    // linkage block as the unbalanced braces they are, so the line is
    // blanked. `condition` runs from after the directive word to `end`.
    void blankLanguageLinkage(int condition, int end)
    {
        static const QByteArray guard("__cplusplus");
        const QByteArray test = m_out.mid(condition, end - condition).simplified();
        if (test != guard && test != "defined(" + guard + ")" && test != "defined " + guard
            && test != "defined (" + guard + ")")
            return;
        if (end >= m_size)
            return;
        const int bodyStart = end + 1;
        const int bodyEnd = m_out.indexOf('\n', bodyStart);
        if (bodyEnd < 0)
            return;
        int closeLine = bodyEnd + 1;
        while (closeLine < m_size && isSpaceOrTab(m_data[closeLine]))
            ++closeLine;
        if (!m_out.mid(closeLine, 6).startsWith("#endif"))
            return;
        QByteArray body = m_out.mid(bodyStart, bodyEnd - bodyStart);
        // Comments beside the brace (`}  /* extern "C" */`) are no code.
        for (int open = body.indexOf("/*"); open >= 0; open = body.indexOf("/*", open)) {
            const int close = body.indexOf("*/", open + 2);
            if (close < 0)
                return;
            body.remove(open, close + 2 - open);
        }
        const int comment = body.indexOf("//");
        if (comment >= 0)
            body.truncate(comment);
        body = body.simplified();
        if (body == "extern \"C\" {" || body == "extern \"C\"{" || body == "}")
            blank(bodyStart, bodyEnd);
    }

    // A conditional group that starts at `start` inside an expression keeps
    // its first branch: its directive lines and every later branch are
    // blanked. Where to go on from (the end of the first line), or -1 when
    // the group does not end near enough.
    int flattenConditional(int start)
    {
        const int limit = qMin(m_size, start + kConditionalSpanLimit);
        if (m_flattenBudget <= 0)
            return -1;
        int depth = 0;
        int firstLineEnd = -1;
        int elseStart = -1;
        int pos = start;
        while (pos < limit) {
            int p = pos;
            while (p < m_size && isSpaceOrTab(m_data[p]))
                ++p;
            int next = -1;
            if (p < m_size && m_data[p] == '#') {
                const int end = cppEndOfPreprocessorLine(m_out, p);
                int wordEnd = end;
                const std::string_view directive = directiveWord(p, wordEnd);
                if (directive.substr(0, 2) == "if") {
                    if (depth == 0)
                        firstLineEnd = end;
                    ++depth;
                } else if (directive.substr(0, 2) == "el" && depth == 1 && elseStart < 0) {
                    elseStart = pos;
                } else if (directive == "endif" && --depth == 0) {
                    m_flattenBudget -= end - start;
                    blank(start, firstLineEnd);
                    blank(elseStart >= 0 ? elseStart : pos, end);
                    return firstLineEnd;
                }
                next = end;
            } else {
                next = m_out.indexOf('\n', pos);
            }
            if (next < 0)
                break;
            pos = next + 1;
        }
        m_flattenBudget -= limit - start;
        return -1;
    }

    // The word after the "#" at `hash` (`if`, `define`); `end` comes in as
    // the end of the directive's line and goes out as the end of the word.
    std::string_view directiveWord(int hash, int& end) const
    {
        int d = hash + 1;
        while (d < end && isSpaceOrTab(m_data[d]))
            ++d;
        int e = d;
        while (e < end && isWordByte(m_data[e]))
            ++e;
        end = e;
        return std::string_view(m_out.constData() + d, size_t(e - d));
    }

    // Spaces over [from, to), line feeds kept.
    void blank(int from, int to)
    {
        for (int i = qMax(from, 0); i < qMin(to, m_size); ++i) {
            if (m_data[i] != '\n')
                m_out[i] = ' ';
        }
    }

    // The ")" closing the "(" at `open`, near enough and with no statement
    // punctuation, literal or directive inside; -1 otherwise.
    int closingParen(int open) const
    {
        return CFamilyBytes::closingParenthesis(m_out, open, kArgumentSpanLimit,
                                                {true, false, true}, ListLiterals::Stop);
    }

    // An argument the grammar cannot read, after the "," or "(" at `at`: an
    // empty one (`RB_NEXT(t, , e)`) gets a "0" in its space, one made of a
    // comparison alone (`timercmp(&a, &b, >)`) is written over with "0"s.
    void fillMacroArgument(int at)
    {
        int p = at + 1;
        while (p < m_size && isSpaceOrTab(m_data[p]))
            ++p;
        if (p >= m_size)
            return;
        if (m_data[p] == ',' || (m_data[at] == ',' && m_data[p] == ')')) {
            if (p > at + 1)
                m_out[at + 1] = '0';
            return;
        }
        if (m_data[at] != ',')
            return;
        static const QByteArray comparison("<>=!");
        int q = p;
        while (q < m_size && q - p < 3 && comparison.contains(m_data[q]))
            ++q;
        if (q == p)
            return;
        int r = q;
        while (r < m_size && isSpaceOrTab(m_data[r]))
            ++r;
        if (r < m_size && (m_data[r] == ',' || m_data[r] == ')')) {
            for (int k = p; k < q; ++k)
                m_out[k] = '0';
        }
    }

    int wordEnd(int start) const { return CFamilyBytes::wordEndIn(m_data, start); }

    int handleWord(int start, bool inDirective)
    {
        const int end = wordEnd(start);
        // Read before anything of this word is written over.
        const std::string_view word(m_out.constData() + start, size_t(end - start));
        const quint32 classes = shapeClasses(word);
        const LastWord kind = lastWordOf(classes);
        if (m_cSource
            && ((classes & CppOnlyWord) || (m_operatorWordsAreNames && (classes & OperatorWord)))) {
            m_out[start] = '_';
            token(false, 'w', kind);
            return end;
        }
        if (!m_cSource && !inDirective && word == "new")
            blankArrayOfPointersStars(end);
        const bool opensHere =
            m_boundary || m_lastWord == LastWord::DeclarationPrefix || m_lastWord == LastWord::Else;
        const bool languageWord = classes & LanguageWord;
        // In a C body a call is followed by an operator or what ends it,
        // never by a block or a name: a word in small letters whose list
        // is followed by one is a macro too (`for_each_item(i, list) {`,
        // `ql_elm(node_t) link;`). C++ bodies hold constructors of that shape.
        const bool macroLike = isMacroShaped(word.data(), int(word.size()))
                               || (m_cSource && m_depth > 0 && !languageWord);
        if (!inDirective && opensHere && macroLike) {
            const int next = rewriteMacroUse(end);
            if (next > 0)
                return next;
        }
        // At file level only a C statement made by a macro stands as a call
        // (`define_slab(name, int);`): no declaration lacks its type.
        const bool fileLevelCall = m_depth == 0 && m_cSource && m_boundary;
        if (!inDirective && !languageWord
            && ((m_depth > 0 && callStandsInExpression()) || fileLevelCall))
            readTypeArguments(end, fileLevelCall);
        token(false, 'w', kind);
        return end;
    }

    // Whether a call after the last token is one of an expression or a
    // statement, never a declarator's name: after an operator, an opening
    // bracket, a comma, a cast or `return`, and in C also at a statement's
    // start (C++ bodies declare constructors there).
    bool callStandsInExpression() const
    {
        static const QByteArray operators("=(,!?+-/%|^~[");
        if (m_lastChar == 'w')
            return m_lastWord == LastWord::Return;
        if (operators.contains(m_lastChar) || m_lastChar == ')')
            return true;
        return m_cSource
               && (m_lastChar == ';' || m_lastChar == '{' || m_lastChar == '}'
                   || m_lastChar == ':');
    }

    // The arguments of the call whose name ends at `wordEnd` that are types
    // (`va_arg(ap, const char *)`, `container_of(p, struct item, link)`),
    // which no call of the language takes: one with a name keeps only the
    // name, one of the language's type words alone becomes "0".
    // With `statement`, only when a ";" follows the list.
    void readTypeArguments(int wordEnd, bool statement)
    {
        int open = wordEnd;
        while (open < m_size && isSpaceOrTab(m_data[open]))
            ++open;
        if (open >= m_size || m_data[open] != '(')
            return;
        std::vector<int>& commas = m_commas;
        commas.clear();
        const int close = CFamilyBytes::closingParenthesis(
            m_out, open, kArgumentSpanLimit, {true, false, true}, ListLiterals::Skip, &commas);
        if (close < 0)
            return;
        if (statement) {
            int gap = -1;
            bool crossedLine = false;
            const int after = nextToken(close + 1, gap, crossedLine);
            if (after >= m_size || m_data[after] != ';')
                return;
        }
        commas.push_back(close);
        int from = open + 1;
        for (const int to : commas) {
            rewriteTypeArgument(from, to);
            from = to + 1;
        }
    }

    void rewriteTypeArgument(int from, int to)
    {
        const std::optional<TypeArgument> type = typeArgumentIn(m_out, from, to);
        if (!type)
            return;
        for (int i = from; i < to; ++i) {
            const bool kept = i >= type->nameStart && i < type->nameEnd;
            if (!kept && !isWhiteSpace(m_data[i]))
                m_out[i] = ' ';
        }
        if (type->nameStart < 0)
            m_out[type->firstByte] = '0';
    }

    // `new T*[n]`, an array of pointers, which the grammar cannot read:
    // the stars after the type are blanked (`new T [n]`).
    void blankArrayOfPointersStars(int from)
    {
        int p = from;
        while (p < m_size && isSpaceOrTab(m_data[p]))
            ++p;
        const int nameStart = p;
        while (p < m_size
               && (isWordByte(m_data[p])
                   || (m_data[p] == ':' && p + 1 < m_size && m_data[p + 1] == ':'))) {
            p += m_data[p] == ':' ? 2 : 1;
        }
        if (p == nameStart)
            return;
        const int starsStart = p;
        while (p < m_size && (m_data[p] == '*' || isSpaceOrTab(m_data[p])))
            ++p;
        if (p < m_size && m_data[p] == '['
            && std::memchr(m_out.constData() + starsStart, '*', size_t(p - starsStart)))
            blank(starsStart, p);
    }

    // The first token after `from`, past white space and comments; also the
    // first space or tab met outside a comment (`gap`, -1 for none) and
    // whether a line feed was crossed.
    int nextToken(int from, int& gap, bool& crossedLine) const
    {
        gap = -1;
        crossedLine = false;
        int q = from;
        while (q < m_size) {
            const char c = m_data[q];
            if (c == '\n') {
                crossedLine = true;
                ++q;
            } else if (isSpaceOrTab(c)) {
                if (gap < 0)
                    gap = q;
                ++q;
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
        return q;
    }

    // A macro-shaped word with an argument list at the start of a
    // declaration or statement: the type macro's list blanked, or the
    // statement macro ended by a ";". The position to go on from, or -1
    // when the word is neither.
    int rewriteMacroUse(int wordEnd)
    {
        int open = wordEnd;
        while (open < m_size && isSpaceOrTab(m_data[open]))
            ++open;
        if (open >= m_size || m_data[open] != '(')
            return -1;
        const int close = closingParen(open);
        if (close < 0)
            return -1;
        int gap = -1;
        bool crossedLine = false;
        const int q = nextToken(close + 1, gap, crossedLine);
        if (q >= m_size)
            return -1;
        const char c = m_data[q];
        if (c == '{')
            return endStatementMacro(gap);
        // A declarator on the macro's line (stars, a name, then what ends or
        // continues a declarator) makes it a type; a statement after it, on
        // a later line or opened by a statement word, its body.
        int r = q;
        while (r < m_size && (m_data[r] == '*' || isSpaceOrTab(m_data[r])))
            ++r;
        if (r >= m_size || !isWordByte(m_data[r]) || (m_data[r] >= '0' && m_data[r] <= '9'))
            return -1;
        const int nameEnd = this->wordEnd(r);
        if (shapeClasses(std::string_view(m_out.constData() + r, size_t(nameEnd - r)))
            & OpensStatementWord)
            return endStatementMacro(gap);
        if (crossedLine)
            return c == '*' ? -1 : endStatementMacro(gap);
        int s = nameEnd;
        while (s < m_size && isSpaceOrTab(m_data[s]))
            ++s;
        const char after = s < m_size ? m_data[s] : '\0';
        // At file level a name and a parameter list declare a function the
        // macro gives the type of.
        const bool declarator = after == ';' || after == ',' || after == '=' || after == '['
                                || (after == '(' && m_depth == 0);
        if (!declarator)
            return -1;
        blank(open, close + 1);
        token(false, 'w');
        return close + 1;
    }

    // A ";" over the gap after a statement macro's argument list; -1 at file
    // level, where a block after a macro is the body of a function it
    // defines, or without a gap to write it in.
    int endStatementMacro(int gap)
    {
        if (m_depth == 0 || gap < 0)
            return -1;
        m_out[gap] = ';';
        token(true, ';');
        return gap + 1;
    }

    QByteArray m_out;
    const int m_size;
    // m_out's bytes, written in place.
    char* const m_data;
    const bool m_cSource;
    // In C without <iso646.h>, `and` or `not` is a name like any other.
    const bool m_operatorWordsAreNames;
    // The last token ends a declaration or statement (`;`, `{`, `}`, a
    // preprocessor line), or there was none.
    bool m_boundary = true;
    LastWord m_lastWord = LastWord::Other;
    // The first bytes of the last two tokens ('w' for a word, '"' for a
    // literal), and those before the directive line being read.
    char m_lastChar = ';';
    char m_lastButOne = ';';
    char m_savedLast = ';';
    char m_savedLastButOne = ';';
    int m_depth = 0;
    // For each brace open: whether it holds an initialiser's values.
    std::vector<bool> m_valueBraces;
    // The commas of the argument list being read, kept for the next list.
    std::vector<int> m_commas;
    qint64 m_flattenBudget = 4 * qint64(m_size) + kConditionalSpanLimit;
};

bool isCppMarkWord(std::string_view word)
{
    return word == "template" || word == "namespace" || word == "class" || word == "virtual"
           || word == "public" || word == "private" || word == "protected";
}

// Whether C bytes show a mark of C++ in their code.
bool hasCppMarks(const QByteArray& text)
{
    const int size = text.size();
    int i = 0;
    bool lineStart = true;
    char lastToken = ';';
    while (i < size) {
        const char c = text.at(i);
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (isWhiteSpace(c)) {
            ++i;
        } else if (lineStart && c == '#') {
            i = cppEndOfPreprocessorLine(text, i);
            lastToken = ';';
        } else if (const int commentEnd = c == '/' ? cppEndOfComment(text, i) : -1;
                   commentEnd >= 0) {
            i = commentEnd;
        } else if (c == '"' || c == '\'') {
            lineStart = false;
            lastToken = '"';
            i = cppEndOfLiteral(text, i);
        } else if (c == ':' && i + 1 < size && text.at(i + 1) == ':') {
            return true;
        } else if (isWordByte(c) && (i == 0 || !isWordByte(text.at(i - 1)))) {
            lineStart = false;
            int end = i;
            while (end < size && isWordByte(text.at(end)))
                ++end;
            const std::string_view word(text.constData() + i, size_t(end - i));
            const char before = lastToken;
            lastToken = 'w';
            if (!isCppMarkWord(word)) {
                i = end;
                continue;
            }
            int p = end;
            while (p < size && isWhiteSpace(text.at(p)))
                ++p;
            const char next = p < size ? text.at(p) : '\0';
            if (word == "template" && next == '<')
                return true;
            if ((word == "public" || word == "private" || word == "protected")
                && (before == ';' || before == '{' || before == '}') && next == ':'
                && !(p + 1 < size && text.at(p + 1) == ':'))
                return true;
            if (isWordByte(next) && !(next >= '0' && next <= '9')) {
                if (word == "virtual")
                    return true;
                int q = p;
                while (q < size && isWordByte(text.at(q)))
                    ++q;
                while (q < size && isWhiteSpace(text.at(q)))
                    ++q;
                const char after = q < size ? text.at(q) : '\0';
                if (word == "namespace" && (after == '{' || after == '='))
                    return true;
                if (word == "class" && (after == '{' || after == ':' || after == ';'))
                    return true;
            } else if (word == "namespace" && next == '{') {
                return true;
            }
            i = end;
        } else {
            lineStart = false;
            lastToken = c;
            ++i;
        }
    }
    return false;
}

} // namespace

bool isCSourceFile(const QString& path, const QByteArray& bytes)
{
    if (path.endsWith(QLatin1String(".c")))
        return true;
    return path.endsWith(QLatin1String(".h")) && !hasCppMarks(bytes);
}

QByteArray rewriteCFamilyShapes(const QByteArray& source, bool cSource)
{
    return ShapeRewriter(source, cSource).run();
}

QByteArray restoreRenamedWords(const QByteArray& parsed, const QByteArray& text)
{
    if (parsed.size() != text.size())
        return parsed;
    QByteArray out = parsed;
    const int size = text.size();
    int i = 0;
    while (i < size) {
        if (!isWordByte(text.at(i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end < size && isWordByte(text.at(end)))
            ++end;
        // Only the first byte is renamed: a "_" there over one of the words.
        if (out.at(i) == '_' && text.at(i) != '_') {
            const std::string_view word(text.constData() + i, size_t(end - i));
            if ((shapeClasses(word) & (CppOnlyWord | OperatorWord))
                && std::memcmp(out.constData() + i + 1, word.data() + 1, word.size() - 1) == 0)
                out[i] = text.at(i);
        }
        i = end;
    }
    return out;
}
