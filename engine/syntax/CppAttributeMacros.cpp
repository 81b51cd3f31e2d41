#include "syntax/CppAttributeMacros.h"

#include "syntax/CFamilyLists.h"
#include "syntax/CppMacroStatements.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// An argument list is blanked with its macro only when it closes this close.
constexpr int kArgumentSpanLimit = 4000;

enum class TokenKind : quint8 { Word, Punct, Literal };

// What the scan asks of a word, found once when the text is read. A word
// blanked since answers none of it, as its spaces would.
enum WordClass : quint32 {
    StatementKeyword = 1u << 0,
    SpecifierKeyword = 1u << 1,
    BuiltinType = 1u << 2,
    TrailingQualifier = 1u << 3,
    GrammarWord = 1u << 4,
    AnnotationShaped = 1u << 5,
    DoubleUnderscore = 1u << 6,
    TagWord = 1u << 7,            // class, struct, union
    FinalWord = 1u << 8,          // final
    AccessWord = 1u << 9,         // public, private, protected
    LinkageOrOperator = 1u << 10, // extern, operator
    RequiresWord = 1u << 11,      // requires
    ConstOrVolatile = 1u << 12,   // const, volatile
    StringLiteral = 1u << 13,     // a literal token opened by '"'
    // A word whose classes from the table below are not read yet: most
    // words are never asked about, so the table is read on the first ask.
    Unread = 1u << 14,
};

// The classes the table of the language's words gives.
constexpr quint32 kKeywordClasses =
    StatementKeyword | SpecifierKeyword | BuiltinType | TrailingQualifier | GrammarWord | TagWord
    | FinalWord | AccessWord | LinkageOrOperator | RequiresWord | ConstOrVolatile;

// A punctuation token as one number: its byte, and the second byte of "::",
// "->" and "&&" above it.
constexpr quint16 punctCode(char first, char second = '\0')
{
    return quint16(uchar(first) | (uchar(second) << 8));
}

struct Token {
    int start = 0;
    int end = 0;
    TokenKind kind = TokenKind::Punct;
    quint16 punct = 0; // punctCode of a punctuation token left in place
    quint32 classes = 0;
};

using CFamilyBytes::isWordByte;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The language's words with the classes each belongs to.
CFamilyBytes::WordTable makeKeywordTable()
{
    CFamilyBytes::WordTable table;
    // Words of the language that never name a declaration: a
    // parenthesis after one of them is no parameter list, and none of
    // them is a declarator.
    table.add(StatementKeyword, {"if",         "else",       "while",
                                 "for",        "do",         "switch",
                                 "case",       "default",    "return",
                                 "goto",       "break",      "continue",
                                 "sizeof",     "alignof",    "decltype",
                                 "typeof",     "__typeof__", "__typeof",
                                 "catch",      "throw",      "new",
                                 "delete",     "co_return",  "co_yield",
                                 "co_await",   "noexcept",   "static_assert",
                                 "_Generic",   "alignas",    "__attribute__",
                                 "__declspec", "asm",        "__asm__",
                                 "__asm",      "defined",    "operator",
                                 "template",   "typename",   "using",
                                 "namespace",  "public",     "private",
                                 "protected",  "and",        "or",
                                 "not",        "xor",        "bitand",
                                 "bitor",      "_Alignas",   "_Static_assert",
                                 "__alignof",  "__alignof__"});
    // Words that may stand before a declaration's type, or between its
    // type words, without being the type.
    table.add(SpecifierKeyword,
              {"static",     "extern",        "inline",        "virtual",   "explicit",
               "friend",     "constexpr",     "consteval",     "constinit", "typedef",
               "register",   "mutable",       "thread_local",  "const",     "volatile",
               "struct",     "union",         "enum",          "class",     "typename",
               "signed",     "unsigned",      "_Thread_local", "_Noreturn", "__inline",
               "__inline__", "__forceinline", "__extension__", "__thread",  "restrict",
               "__restrict", "__restrict__"});
    // Built-in type words: never a declarator's name.
    table.add(BuiltinType, {"void", "int", "char", "short", "long", "float", "double", "bool",
                            "_Bool", "wchar_t", "char8_t", "char16_t", "char32_t", "auto"});
    // Qualifiers that may follow a parameter list before what ends the
    // head.
    table.add(TrailingQualifier, {"const", "volatile", "override", "final", "noexcept"});
    // "__" words the grammar reads itself.
    table.add(GrammarWord, {"__alignof",
                            "__alignof__",
                            "__asm",
                            "__asm__",
                            "__attribute",
                            "__attribute__",
                            "__based",
                            "__cdecl",
                            "__clrcall",
                            "__declspec",
                            "__except",
                            "__extension__",
                            "__fastcall",
                            "__finally",
                            "__forceinline",
                            "__inline",
                            "__inline__",
                            "__leave",
                            "__restrict",
                            "__restrict__",
                            "__sptr",
                            "__stdcall",
                            "__thiscall",
                            "__thread",
                            "__try",
                            "__unaligned",
                            "__uptr",
                            "__vectorcall",
                            "__volatile__",
                            "__typeof__",
                            "__typeof",
                            "__ptr32",
                            "__ptr64",
                            "__int8",
                            "__int16",
                            "__int32",
                            "__int64",
                            "__int128",
                            "__auto_type",
                            "__func__",
                            "__PRETTY_FUNCTION__",
                            "__FUNCTION__"});
    table.add(TagWord, {"class", "struct", "union"});
    table.add(FinalWord, {"final"});
    table.add(AccessWord, {"public", "private", "protected"});
    table.add(LinkageOrOperator, {"extern", "operator"});
    table.add(RequiresWord, {"requires"});
    table.add(ConstOrVolatile, {"const", "volatile"});
    return table;
}

// A word in capitals, digits and underscores with at least two letters, or
// one of "__" and small letters that the grammar does not know.
bool isAnnotationShaped(const char* word, int size, quint32 classes)
{
    if (size < 2)
        return false;
    if (word[0] == '_' && word[1] == '_') {
        bool small = false;
        for (int i = 0; i < size; ++i) {
            const char c = word[i];
            if (c >= 'a' && c <= 'z')
                small = true;
            else if (!(c >= '0' && c <= '9') && c != '_')
                return false;
        }
        return small && !(classes & GrammarWord);
    }
    if (word[0] >= '0' && word[0] <= '9')
        return false;
    int letters = 0;
    for (int i = 0; i < size; ++i) {
        const char c = word[i];
        if (c >= 'A' && c <= 'Z')
            ++letters;
        else if (!(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return letters >= 2;
}

const CFamilyBytes::WordTable& keywords()
{
    static const CFamilyBytes::WordTable table = makeKeywordTable();
    return table;
}

// The classes of the word [start, end) of `text` that its shape gives; the
// table is read now only for a "__" word, whose shape depends on it.
quint32 wordClasses(const char* text, int start, int end)
{
    const char* word = text + start;
    const int size = end - start;
    const bool underscores = size >= 2 && word[0] == '_' && word[1] == '_';
    quint32 classes = underscores ? keywords().classes(word, size) | DoubleUnderscore : Unread;
    if (isAnnotationShaped(word, size, classes))
        classes |= AnnotationShaped;
    return classes;
}

// The significant tokens of a C/C++ text: words, punctuation (with "::",
// "->" and "&&" as one) and literals; preprocessor lines and comments are
// left out. Skipping follows the macro pre-pass's own scan. `text` holds
// its own bytes (writableBytes), which end in a "\0".
std::vector<Token> tokenize(const QByteArray& text)
{
    // Grown by hand and cut to size at the end: the append stays inline.
    std::vector<Token> tokens(size_t(text.size() / 8 + 16));
    size_t count = 0;
    const auto append = [&tokens, &count](const Token& token) {
        if (count == tokens.size())
            tokens.resize(tokens.size() * 2);
        tokens[count++] = token;
    };
    const char* data = text.constData();
    const int n = text.size();
    int i = 0;
    bool lineStart = true;
    while (i < n) {
        const char c = data[i];
        switch (CFamilyBytes::byteKind(c)) {
        case CFamilyBytes::WordByte: {
            lineStart = false;
            const int start = i;
            i = CFamilyBytes::wordEndIn(data, i + 1);
            append({start, i, TokenKind::Word, 0, wordClasses(data, start, i)});
            continue;
        }
        case CFamilyBytes::SpaceOrTab:
            // A line's indent leaves it at its start; elsewhere it is past.
            ++i;
            while (i < n && isSpaceOrTab(data[i]))
                ++i;
            continue;
        case CFamilyBytes::HashByte:
            if (lineStart) {
                while (i < n && data[i] != '\n') {
                    if (data[i] == '\\' && i + 1 < n && data[i + 1] == '\n')
                        ++i;
                    ++i;
                }
                continue;
            }
            break;
        case CFamilyBytes::LineFeed:
            lineStart = true;
            ++i;
            continue;
        case CFamilyBytes::QuoteByte: {
            lineStart = false;
            const int start = i++;
            while (i < n) {
                const char d = data[i];
                if (d == '\\') {
                    i += 2;
                    continue;
                }
                ++i;
                if (d == c || d == '\n')
                    break;
            }
            i = qMin(i, n);
            append({start, i, TokenKind::Literal, 0, c == '"' ? quint32(StringLiteral) : 0u});
            continue;
        }
        case CFamilyBytes::SlashByte:
            if (const int commentEnd = cppEndOfComment(text, i); commentEnd >= 0) {
                lineStart = false;
                i = commentEnd;
                continue;
            }
            break;
        case CFamilyBytes::OtherBlank:
            lineStart = false;
            ++i;
            continue;
        default: break;
        }
        // Punctuation, with "::", "->" and "&&" as one token.
        lineStart = false;
        const char next = i + 1 < n ? data[i + 1] : '\0';
        const bool pair =
            (c == ':' && next == ':') || (c == '-' && next == '>') || (c == '&' && next == '&');
        append(
            {i, i + (pair ? 2 : 1), TokenKind::Punct, pair ? punctCode(c, next) : punctCode(c), 0});
        i += pair ? 2 : 1;
    }
    tokens.resize(count);
    return tokens;
}

class AnnotationBlanker {
public:
    explicit AnnotationBlanker(const QByteArray& source)
        : m_text(source), m_data(CFamilyBytes::writableBytes(m_text)), m_tokens(tokenize(m_text)),
          m_count(int(m_tokens.size())), m_close(m_tokens.size(), -1)
    {
        matchParentheses();
    }

    QByteArray run()
    {
        // Open brackets: whether each is the parameter list of a declarator.
        // Bytes rather than bits: one is pushed and popped per bracket.
        std::vector<char> brackets;
        int previous = -1; // the last token left in place
        bool afterParameters = false;
        const int count = m_count;
        for (int t = 0; t < count; ++t) {
            const Token& token = m_tokens[size_t(t)];
            // Both string shapes need a literal right before: most tokens
            // have none.
            const bool afterLiteral = previous == t - 1 && isStringLiteral(previous);
            if (afterLiteral && isMacroInStringConcatenation(t, previous)) {
                blank(t, t);
                continue;
            }
            if (afterLiteral && isMacroCallInStringConcatenation(t, previous)) {
                const int after = afterArguments(t);
                blank(t, after - 1);
                t = after - 1;
                continue;
            }
            if (token.classes & AnnotationShaped) {
                const int after = afterArguments(t);
                if (isAnnotationPosition(t, after, previous, afterParameters,
                                         !brackets.empty() && brackets.back())) {
                    blank(t, after - 1);
                    t = after - 1;
                    continue;
                }
            } else if ((afterParameters && isAnnotationAfterParameters(t, previous))
                       || (isPunct(t + 1, punctCode('('))
                           && isAnnotationBeforeFunctionName(t, previous))) {
                const int after = afterArguments(t);
                blank(t, after - 1);
                t = after - 1;
                continue;
            }
            // What this token tells of the ones after it.
            bool stillAfterParameters = false;
            switch (token.punct) {
            case punctCode('('): brackets.push_back(isDeclaratorParenthesis(previous)); break;
            case punctCode('['):
            case punctCode('{'): brackets.push_back(false); break;
            case punctCode(')'):
                stillAfterParameters = !brackets.empty() && brackets.back();
                if (!brackets.empty())
                    brackets.pop_back();
                break;
            case punctCode(']'):
            case punctCode('}'):
                if (!brackets.empty())
                    brackets.pop_back();
                break;
            default:
                stillAfterParameters =
                    afterParameters
                    && ((classesOf(t) & TrailingQualifier) || token.punct == punctCode('&')
                        || token.punct == punctCode('&', '&'));
                break;
            }
            afterParameters = stillAfterParameters;
            previous = t;
        }
        return m_text;
    }

private:
    // The classes of the token at `t`, the table read for it if it was not.
    quint32 classesOf(int t) const
    {
        Token& token = m_tokens[size_t(t)];
        if (token.classes & Unread) {
            // The word's bytes are as read: a blanked token is never Unread.
            token.classes =
                (token.classes & ~quint32(Unread))
                | keywords().classes(m_text.constData() + token.start, token.end - token.start);
        }
        return token.classes;
    }

    // Whether the token at `t` is a word of any of `classes`.
    bool hasClass(int t, quint32 classes) const
    {
        if (t < 0 || t >= m_count)
            return false;
        return ((classes & kKeywordClasses) ? classesOf(t) : m_tokens[size_t(t)].classes) & classes;
    }

    bool isWord(int t) const
    {
        return t >= 0 && t < m_count && m_tokens[size_t(t)].kind == TokenKind::Word;
    }

    bool isPunct(int t, quint16 code) const
    {
        return t >= 0 && t < m_count && m_tokens[size_t(t)].punct == code;
    }

    // A word that names something: not a keyword of statements or specifiers.
    bool isNameWord(int t) const
    {
        if (!isWord(t))
            return false;
        return !(classesOf(t) & (StatementKeyword | SpecifierKeyword | BuiltinType));
    }

    bool isAnnotationWord(int t) const { return hasClass(t, AnnotationShaped); }

    void matchParentheses()
    {
        std::vector<int> open;
        for (int t = 0; t < m_count; ++t) {
            const quint16 punct = m_tokens[size_t(t)].punct;
            if (punct == punctCode('(')) {
                open.push_back(t);
            } else if (punct == punctCode(')') && !open.empty()) {
                const int o = open.back();
                open.pop_back();
                if (m_tokens[size_t(t)].start - m_tokens[size_t(o)].start <= kArgumentSpanLimit)
                    m_close[size_t(o)] = t;
            }
        }
    }

    // The token after the word at `t` and the argument list right after it.
    int afterArguments(int t) const
    {
        if (isPunct(t + 1, punctCode('(')) && m_close[size_t(t + 1)] > 0)
            return m_close[size_t(t + 1)] + 1;
        return t + 1;
    }

    // The first token after a run of annotation words (with their arguments)
    // from `t`.
    int afterAnnotations(int t) const
    {
        while (isAnnotationWord(t))
            t = afterArguments(t);
        return t;
    }

    // The "(" after the token `before` opens a declarator's parameter list:
    // a name that follows a type word, "*", "&", "::", "~" or ">".
    bool isDeclaratorParenthesis(int before) const
    {
        if (!isNameWord(before))
            return false;
        const int ahead = before - 1;
        if (isWord(ahead))
            return !hasClass(ahead, StatementKeyword);
        return isPunct(ahead, punctCode('*')) || isPunct(ahead, punctCode('&'))
               || isPunct(ahead, punctCode('&', '&')) || isPunct(ahead, punctCode(':', ':'))
               || isPunct(ahead, punctCode('~')) || isPunct(ahead, punctCode('>'));
    }

    // A type and then a declarator start at `t`: specifier words, one type
    // word, then a word, "*", "&" or "::". With `capitalsBefore` (the word
    // before is in capitals, not a "__" word) a macro-shaped type word does
    // not count: "HANDLE WINAPI Open(" more likely has its annotation second.
    bool typeThenDeclarator(int t, bool capitalsBefore) const
    {
        while (hasClass(t, SpecifierKeyword))
            ++t;
        if (!isWord(t) || hasClass(t, StatementKeyword))
            return false;
        if (capitalsBefore && isAnnotationWord(t) && !hasClass(t, DoubleUnderscore))
            return false;
        return isWord(t + 1) || isPunct(t + 1, punctCode('*')) || isPunct(t + 1, punctCode('&'))
               || isPunct(t + 1, punctCode('&', '&')) || isPunct(t + 1, punctCode(':', ':'));
    }

    bool isDeclarationStart(int previous) const
    {
        if (previous < 0)
            return true;
        if (isPunct(previous, punctCode(';')) || isPunct(previous, punctCode('{'))
            || isPunct(previous, punctCode('}')))
            return true;
        // public: and the like
        if (isPunct(previous, punctCode(':')) && isWord(previous - 1))
            return hasClass(previous - 1, AccessWord);
        return hasClass(previous, SpecifierKeyword);
    }

    bool isStringLiteral(int t) const { return hasClass(t, StringLiteral); }

    // The word at `t` names something and stands right after a string
    // literal (`previous`), not as the language name of extern "C", the
    // literal operator's suffix (`operator "" _km`) or a suffix written
    // against the literal.
    bool isNameRightAfterLiteral(int t, int previous) const
    {
        if (previous != t - 1 || !isStringLiteral(previous) || !isNameWord(t))
            return false;
        if (hasClass(previous - 1, LinkageOrOperator))
            return false;
        const char first = m_text.at(m_tokens[size_t(t)].start);
        return m_tokens[size_t(previous)].end != m_tokens[size_t(t)].start
               || (first >= 'A' && first <= 'Z');
    }

    // A name right after a string literal, before another literal or what
    // ends an expression: nothing but a macro that expands to a literal
    // stands there ("%" PRIu64 "\n", "[-t pane] " CMD_TARGET_USAGE,). The
    // grammar reads a name before a literal, not after one. A suffix written
    // against the literal ("km"_len, "x"s) and the language name of extern
    // "C" are no such names; a name against the literal that starts with a
    // capital ("%"PRIuMAX) is no suffix: those start with "_" or a small
    // letter.
    bool isMacroInStringConcatenation(int t, int previous) const
    {
        if (!isNameRightAfterLiteral(t, previous))
            return false;
        return isStringLiteral(t + 1) || isPunct(t + 1, punctCode(','))
               || isPunct(t + 1, punctCode(')')) || isPunct(t + 1, punctCode(';'))
               || isPunct(t + 1, punctCode('}')) || isPunct(t + 1, punctCode(']'))
               || isPunct(t + 1, punctCode(':'));
    }

    // The same with an argument list ("Features " FEATURE(256) " "): a call
    // never stands right after a literal either. A list that holds a call
    // stays, since its calls are real ones (`"# Server" FMTARGS("v:%s",
    // version(), ...)`), and so does the literal operator (`operator ""
    // _km(...)`), which names a function there.
    bool isMacroCallInStringConcatenation(int t, int previous) const
    {
        if (!isPunct(t + 1, punctCode('(')) || !isNameRightAfterLiteral(t, previous))
            return false;
        const int after = afterArguments(t);
        if (after == t + 1)
            return false;
        for (int a = t + 2; a < after - 1; ++a) {
            if (isPunct(a, punctCode('(')))
                return false;
        }
        return isStringLiteral(after) || isPunct(after, punctCode(','))
               || isPunct(after, punctCode(')')) || isPunct(after, punctCode(';'))
               || isPunct(after, punctCode('}')) || isPunct(after, punctCode(']'));
    }

    bool isAnnotationPosition(int t, int after, int previous, bool afterParameters,
                              bool inParameters) const
    {
        const bool capitals = !hasClass(t, DoubleUnderscore);
        const int rest = afterAnnotations(after);
        // class LOCKABLE Mutex {
        if (hasClass(previous, TagWord)) {
            return isNameWord(rest)
                   && ((isPunct(rest + 1, punctCode('{')) || isPunct(rest + 1, punctCode(':')))
                       || hasClass(rest + 1, FinalWord));
        }
        // void Lock() EXCLUSIVE_LOCK_FUNCTION();  Lock(Mutex* mu) ACQUIRE(mu) : mu_(mu)
        if (afterParameters) {
            return isPunct(rest, punctCode(';')) || isPunct(rest, punctCode('{'))
                   || isPunct(rest, punctCode('=')) || isPunct(rest, punctCode(':'))
                   || hasClass(rest, TrailingQualifier);
        }
        // (__unused int fd, ...
        if (inParameters
            && (isPunct(previous, punctCode('(')) || isPunct(previous, punctCode(','))))
            return typeThenDeclarator(after, capitals);
        // (int argc __unused, ...
        if (inParameters && (isNameWord(previous) || isPunct(previous, punctCode(']')))
            && (isWord(previous - 1) || isPunct(previous - 1, punctCode('*'))
                || isPunct(previous - 1, punctCode('&')) || isPunct(previous - 1, punctCode(']'))
                || isPunct(previous - 1, punctCode('>')))
            && (isPunct(rest, punctCode(',')) || isPunct(rest, punctCode(')'))))
            return true;
        // (char *UNUSED dest, size_t UNUSED n)  a parameter's type and its
        // name never stand on either side of anything else.
        if (inParameters && capitals && after == t + 1
            && (isPunct(previous, punctCode('*')) || isNameWord(previous)
                || hasClass(previous, BuiltinType))
            && isNameWord(rest)
            && (isPunct(rest + 1, punctCode(',')) || isPunct(rest + 1, punctCode(')'))))
            return true;
        // __dead void fatal(...
        if (isDeclarationStart(previous))
            return typeThenDeclarator(after, capitals);
        // int count_ GUARDED_BY(mu_);  std::set<K> keys_ GUARDED_BY(mu_);
        // T* const t_ GUARDED_BY(mu_);
        if ((after > t + 1 || !capitals) && isNameWord(previous)
            && ((isWord(previous - 1) && !hasClass(previous - 1, StatementKeyword)
                 && (!hasClass(previous - 1, SpecifierKeyword)
                     || hasClass(previous - 1, ConstOrVolatile)))
                || isPunct(previous - 1, punctCode('*')) || isPunct(previous - 1, punctCode('&'))
                || isPunct(previous - 1, punctCode('>')))
            && (isPunct(rest, punctCode(';')) || isPunct(rest, punctCode('='))
                || isPunct(rest, punctCode(','))))
            return true;
        // Stats stats_[kLevels] GUARDED_BY(mu_);
        if (after > t + 1 && isPunct(previous, punctCode(']')) && isPunct(rest, punctCode(';')))
            return true;
        // void NORETURN die(const char *err, ...);  a built-in type and a
        // name never stand on either side of anything else.
        if (capitals && after == t + 1 && hasClass(previous, BuiltinType) && isNameWord(rest)
            && isPunct(rest + 1, punctCode('(')))
            return true;
        return false;
    }

    // A word in small letters with an argument list after a declarator's
    // parameter list, before the ";" or the body that ends its head
    // (`void fatal(const char *, ...) printflike(1, 2);`): nothing but an
    // annotation stands there. The qualifiers and clauses of the language
    // that take a list (`noexcept(...)`, `requires(...)`) are no such word.
    // A word in small letters with an argument list of numbers between a
    // return type and a function's name (`static int printflike(2, 3)`
    // before `fmt_line(...`, `char * printflike(1, 2) fmt(`): a call never
    // stands right before a name, after a type word or a pointer's "*".
    bool isAnnotationBeforeFunctionName(int t, int previous) const
    {
        // Tried on most words: the checks that read no word come first.
        if (!isPunct(t + 1, punctCode('(')) || !isWord(t))
            return false;
        if (!isPunct(previous, punctCode('*'))
            && !(hasClass(previous, BuiltinType) || isNameWord(previous)))
            return false;
        if (!isNameWord(t))
            return false;
        const int after = afterArguments(t);
        if (after <= t + 3 || !isNameWord(after) || !isPunct(after + 1, punctCode('(')))
            return false;
        // Only numbers in the list: a parameter list (`void Lock() A();`)
        // holds types and names.
        for (int a = t + 2; a < after - 1; ++a) {
            const char first = m_text.at(m_tokens[size_t(a)].start);
            if (!isPunct(a, punctCode(',')) && !(isWord(a) && first >= '0' && first <= '9'))
                return false;
        }
        return true;
    }

    bool isAnnotationAfterParameters(int t, int previous) const
    {
        if (!isNameWord(t) || hasClass(t, TrailingQualifier | RequiresWord))
            return false;
        // Right after the list or a qualifier: after "&&" the list was a
        // call's (`f(a) && g(b);`), however its name was preceded.
        if (!isPunct(previous, punctCode(')')) && !hasClass(previous, TrailingQualifier))
            return false;
        const int after = afterArguments(t);
        if (after == t + 1)
            return false;
        const int rest = afterAnnotations(after);
        return isPunct(rest, punctCode(';')) || isPunct(rest, punctCode('{'));
    }

    // Spaces over the tokens [first, last], line feeds kept. What is blanked
    // is no keyword, punctuation or literal any more.
    void blank(int first, int last)
    {
        char* const text = m_data;
        for (int i = m_tokens[size_t(first)].start; i < m_tokens[size_t(last)].end; ++i) {
            if (text[i] != '\n')
                text[i] = ' ';
        }
        for (int t = first; t <= last; ++t) {
            m_tokens[size_t(t)].punct = 0;
            m_tokens[size_t(t)].classes = 0;
        }
    }

    QByteArray m_text;
    // m_text's bytes, written in place.
    char* const m_data;
    // Mutable for the classes read on the first ask.
    mutable std::vector<Token> m_tokens;
    const int m_count;
    // For each "(" token, its ")" within the span limit, else -1.
    std::vector<int> m_close;
};

} // namespace

QByteArray blankCppAttributeMacros(const QByteArray& source)
{
    return AnnotationBlanker(source).run();
}
