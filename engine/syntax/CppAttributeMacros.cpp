#include "syntax/CppAttributeMacros.h"

#include "syntax/CppMacroStatements.h"

#include <QSet>

#include <vector>

namespace {

// An argument list is blanked with its macro only when it closes this close.
constexpr int kArgumentSpanLimit = 4000;

enum class TokenKind { Word, Punct, Literal };

struct Token {
    int start = 0;
    int end = 0;
    TokenKind kind = TokenKind::Punct;
};

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Words of the language that never name a declaration: a parenthesis after
// one of them is no parameter list, and none of them is a declarator.
bool isStatementKeyword(const QByteArray& word)
{
    static const QSet<QByteArray> words = {"if",         "else",       "while",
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
                                           "__alignof",  "__alignof__"};
    return words.contains(word);
}

// Words that may stand before a declaration's type, or between its type
// words, without being the type.
bool isSpecifierKeyword(const QByteArray& word)
{
    static const QSet<QByteArray> words = {
        "static",     "extern",        "inline",        "virtual",   "explicit",
        "friend",     "constexpr",     "consteval",     "constinit", "typedef",
        "register",   "mutable",       "thread_local",  "const",     "volatile",
        "struct",     "union",         "enum",          "class",     "typename",
        "signed",     "unsigned",      "_Thread_local", "_Noreturn", "__inline",
        "__inline__", "__forceinline", "__extension__", "__thread",  "restrict",
        "__restrict", "__restrict__"};
    return words.contains(word);
}

// Built-in type words: never a declarator's name.
bool isBuiltinType(const QByteArray& word)
{
    static const QSet<QByteArray> words = {"void",    "int",      "char",     "short", "long",
                                           "float",   "double",   "bool",     "_Bool", "wchar_t",
                                           "char8_t", "char16_t", "char32_t", "auto"};
    return words.contains(word);
}

// Qualifiers that may follow a parameter list before what ends the head.
bool isTrailingQualifier(const QByteArray& word)
{
    static const QSet<QByteArray> words = {"const", "volatile", "override", "final", "noexcept"};
    return words.contains(word);
}

// "__" words the grammar reads itself.
bool isGrammarWord(const QByteArray& word)
{
    static const QSet<QByteArray> words = {"__alignof",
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
                                           "__FUNCTION__"};
    return words.contains(word);
}

// A word in capitals, digits and underscores with at least two letters, or
// one of "__" and small letters that the grammar does not know.
bool isAnnotationShaped(const QByteArray& word)
{
    if (word.size() < 2)
        return false;
    if (word.startsWith("__")) {
        bool small = false;
        for (const char c : word) {
            if (c >= 'a' && c <= 'z')
                small = true;
            else if (!(c >= '0' && c <= '9') && c != '_')
                return false;
        }
        return small && !isGrammarWord(word);
    }
    if (word.at(0) >= '0' && word.at(0) <= '9')
        return false;
    int letters = 0;
    for (const char c : word) {
        if (c >= 'A' && c <= 'Z')
            ++letters;
        else if (!(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return letters >= 2;
}

bool startsWithDoubleUnderscore(const QByteArray& word)
{
    return word.startsWith("__");
}

// The significant tokens of a C/C++ text: words, punctuation (with "::",
// "->" and "&&" as one) and literals; preprocessor lines and comments are
// left out. Skipping follows the macro pre-pass's own scan.
std::vector<Token> tokenize(const QByteArray& text)
{
    std::vector<Token> tokens;
    const int n = text.size();
    int i = 0;
    bool lineStart = true;
    while (i < n) {
        const char c = text.at(i);
        if (lineStart && isSpaceOrTab(c)) {
            ++i;
        } else if (lineStart && c == '#') {
            while (i < n && text.at(i) != '\n') {
                if (text.at(i) == '\\' && i + 1 < n && text.at(i + 1) == '\n')
                    ++i;
                ++i;
            }
        } else if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (c == '"' || c == '\'') {
            lineStart = false;
            const int start = i++;
            while (i < n) {
                const char d = text.at(i);
                if (d == '\\') {
                    i += 2;
                    continue;
                }
                ++i;
                if (d == c || d == '\n')
                    break;
            }
            i = qMin(i, n);
            tokens.push_back({start, i, TokenKind::Literal});
        } else if (const int commentEnd = cppEndOfComment(text, i); commentEnd >= 0) {
            lineStart = false;
            i = commentEnd;
        } else if (isWordByte(c)) {
            lineStart = false;
            const int start = i;
            while (i < n && isWordByte(text.at(i)))
                ++i;
            tokens.push_back({start, i, TokenKind::Word});
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            lineStart = false;
            ++i;
        } else {
            lineStart = false;
            const char next = i + 1 < n ? text.at(i + 1) : '\0';
            const bool pair =
                (c == ':' && next == ':') || (c == '-' && next == '>') || (c == '&' && next == '&');
            tokens.push_back({i, i + (pair ? 2 : 1), TokenKind::Punct});
            i += pair ? 2 : 1;
        }
    }
    return tokens;
}

class AnnotationBlanker {
public:
    explicit AnnotationBlanker(const QByteArray& source)
        : m_text(source), m_tokens(tokenize(source)), m_close(m_tokens.size(), -1)
    {
        matchParentheses();
    }

    QByteArray run()
    {
        // Open brackets: whether each is the parameter list of a declarator.
        std::vector<bool> brackets;
        int previous = -1; // the last token left in place
        bool afterParameters = false;
        const int count = int(m_tokens.size());
        for (int t = 0; t < count; ++t) {
            const Token& token = m_tokens[size_t(t)];
            if (isMacroInStringConcatenation(t, previous)) {
                blank(token.start, token.end);
                continue;
            }
            if (isMacroCallInStringConcatenation(t, previous)) {
                const int after = afterArguments(t);
                blank(token.start, m_tokens[size_t(after - 1)].end);
                t = after - 1;
                continue;
            }
            if (token.kind == TokenKind::Word && isAnnotationShaped(wordAt(t))) {
                const int after = afterArguments(t);
                if (isAnnotationPosition(t, after, previous, afterParameters,
                                         !brackets.empty() && brackets.back())) {
                    blank(token.start, m_tokens[size_t(after - 1)].end);
                    t = after - 1;
                    continue;
                }
            } else if ((afterParameters && isAnnotationAfterParameters(t, previous))
                       || isAnnotationBeforeFunctionName(t, previous)) {
                const int after = afterArguments(t);
                blank(token.start, m_tokens[size_t(after - 1)].end);
                t = after - 1;
                continue;
            }
            // What this token tells of the ones after it.
            bool stillAfterParameters = false;
            if (isPunct(t, "(")) {
                brackets.push_back(isDeclaratorParenthesis(previous));
            } else if (isPunct(t, "[") || isPunct(t, "{")) {
                brackets.push_back(false);
            } else if (isPunct(t, ")")) {
                stillAfterParameters = !brackets.empty() && brackets.back();
                if (!brackets.empty())
                    brackets.pop_back();
            } else if (isPunct(t, "]") || isPunct(t, "}")) {
                if (!brackets.empty())
                    brackets.pop_back();
            } else if (afterParameters
                       && ((token.kind == TokenKind::Word && isTrailingQualifier(wordAt(t)))
                           || isPunct(t, "&") || isPunct(t, "&&"))) {
                stillAfterParameters = true;
            }
            afterParameters = stillAfterParameters;
            previous = t;
        }
        return m_text;
    }

private:
    // A view of the word's bytes, read while nothing is blanked: the scan
    // looks at several words per token, and a copy of each cost more than
    // the look-ups it served.
    QByteArray wordAt(int t) const
    {
        const Token& token = m_tokens[size_t(t)];
        return QByteArray::fromRawData(m_text.constData() + token.start, token.end - token.start);
    }

    bool isWord(int t) const
    {
        return t >= 0 && t < int(m_tokens.size()) && m_tokens[size_t(t)].kind == TokenKind::Word;
    }

    bool isPunct(int t, const char* punct) const
    {
        if (t < 0 || t >= int(m_tokens.size()) || m_tokens[size_t(t)].kind != TokenKind::Punct)
            return false;
        const Token& token = m_tokens[size_t(t)];
        const int length = int(qstrlen(punct));
        return token.end - token.start == length
               && qstrncmp(m_text.constData() + token.start, punct, uint(length)) == 0;
    }

    // A word that names something: not a keyword of statements or specifiers.
    bool isNameWord(int t) const
    {
        if (!isWord(t))
            return false;
        const QByteArray word = wordAt(t);
        return !isStatementKeyword(word) && !isSpecifierKeyword(word) && !isBuiltinType(word);
    }

    bool isAnnotationWord(int t) const { return isWord(t) && isAnnotationShaped(wordAt(t)); }

    void matchParentheses()
    {
        std::vector<int> open;
        for (int t = 0; t < int(m_tokens.size()); ++t) {
            if (isPunct(t, "(")) {
                open.push_back(t);
            } else if (isPunct(t, ")") && !open.empty()) {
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
        if (isPunct(t + 1, "(") && m_close[size_t(t + 1)] > 0)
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
            return !isStatementKeyword(wordAt(ahead));
        return isPunct(ahead, "*") || isPunct(ahead, "&") || isPunct(ahead, "&&")
               || isPunct(ahead, "::") || isPunct(ahead, "~") || isPunct(ahead, ">");
    }

    // A type and then a declarator start at `t`: specifier words, one type
    // word, then a word, "*", "&" or "::". With `capitalsBefore` (the word
    // before is in capitals, not a "__" word) a macro-shaped type word does
    // not count: "HANDLE WINAPI Open(" more likely has its annotation second.
    bool typeThenDeclarator(int t, bool capitalsBefore) const
    {
        while (isWord(t) && isSpecifierKeyword(wordAt(t)))
            ++t;
        if (!isWord(t) || isStatementKeyword(wordAt(t)))
            return false;
        if (capitalsBefore && isAnnotationWord(t) && !startsWithDoubleUnderscore(wordAt(t)))
            return false;
        return isWord(t + 1) || isPunct(t + 1, "*") || isPunct(t + 1, "&") || isPunct(t + 1, "&&")
               || isPunct(t + 1, "::");
    }

    bool isDeclarationStart(int previous) const
    {
        if (previous < 0)
            return true;
        if (isPunct(previous, ";") || isPunct(previous, "{") || isPunct(previous, "}"))
            return true;
        // public: and the like
        if (isPunct(previous, ":") && isWord(previous - 1)) {
            const QByteArray access = wordAt(previous - 1);
            return access == "public" || access == "private" || access == "protected";
        }
        return isWord(previous) && isSpecifierKeyword(wordAt(previous));
    }

    bool isStringLiteral(int t) const
    {
        return t >= 0 && t < int(m_tokens.size()) && m_tokens[size_t(t)].kind == TokenKind::Literal
               && m_text.at(m_tokens[size_t(t)].start) == '"';
    }

    // The word at `t` names something and stands right after a string
    // literal (`previous`), not as the language name of extern "C", the
    // literal operator's suffix (`operator "" _km`) or a suffix written
    // against the literal.
    bool isNameRightAfterLiteral(int t, int previous) const
    {
        if (previous != t - 1 || !isStringLiteral(previous) || !isNameWord(t))
            return false;
        if (isWord(previous - 1)
            && (wordAt(previous - 1) == "extern" || wordAt(previous - 1) == "operator"))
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
        return isStringLiteral(t + 1) || isPunct(t + 1, ",") || isPunct(t + 1, ")")
               || isPunct(t + 1, ";") || isPunct(t + 1, "}") || isPunct(t + 1, "]")
               || isPunct(t + 1, ":");
    }

    // The same with an argument list ("Features " FEATURE(256) " "): a call
    // never stands right after a literal either. A list that holds a call
    // stays, since its calls are real ones (`"# Server" FMTARGS("v:%s",
    // version(), ...)`), and so does the literal operator (`operator ""
    // _km(...)`), which names a function there.
    bool isMacroCallInStringConcatenation(int t, int previous) const
    {
        if (!isPunct(t + 1, "(") || !isNameRightAfterLiteral(t, previous))
            return false;
        const int after = afterArguments(t);
        if (after == t + 1)
            return false;
        for (int a = t + 2; a < after - 1; ++a) {
            if (isPunct(a, "("))
                return false;
        }
        return isStringLiteral(after) || isPunct(after, ",") || isPunct(after, ")")
               || isPunct(after, ";") || isPunct(after, "}") || isPunct(after, "]");
    }

    bool isAnnotationPosition(int t, int after, int previous, bool afterParameters,
                              bool inParameters) const
    {
        const bool capitals = !startsWithDoubleUnderscore(wordAt(t));
        const int rest = afterAnnotations(after);
        // class LOCKABLE Mutex {
        if (isWord(previous)
            && (wordAt(previous) == "class" || wordAt(previous) == "struct"
                || wordAt(previous) == "union")) {
            return isNameWord(rest)
                   && ((isPunct(rest + 1, "{") || isPunct(rest + 1, ":"))
                       || (isWord(rest + 1) && wordAt(rest + 1) == "final"));
        }
        // void Lock() EXCLUSIVE_LOCK_FUNCTION();  Lock(Mutex* mu) ACQUIRE(mu) : mu_(mu)
        if (afterParameters) {
            return isPunct(rest, ";") || isPunct(rest, "{") || isPunct(rest, "=")
                   || isPunct(rest, ":") || (isWord(rest) && isTrailingQualifier(wordAt(rest)));
        }
        // (__unused int fd, ...
        if (inParameters && (isPunct(previous, "(") || isPunct(previous, ",")))
            return typeThenDeclarator(after, capitals);
        // (int argc __unused, ...
        if (inParameters && (isNameWord(previous) || isPunct(previous, "]"))
            && (isWord(previous - 1) || isPunct(previous - 1, "*") || isPunct(previous - 1, "&")
                || isPunct(previous - 1, "]") || isPunct(previous - 1, ">"))
            && (isPunct(rest, ",") || isPunct(rest, ")")))
            return true;
        // (char *UNUSED dest, size_t UNUSED n)  a parameter's type and its
        // name never stand on either side of anything else.
        if (inParameters && capitals && after == t + 1
            && (isPunct(previous, "*") || isNameWord(previous)
                || (isWord(previous) && isBuiltinType(wordAt(previous))))
            && isNameWord(rest) && (isPunct(rest + 1, ",") || isPunct(rest + 1, ")")))
            return true;
        // __dead void fatal(...
        if (isDeclarationStart(previous))
            return typeThenDeclarator(after, capitals);
        // int count_ GUARDED_BY(mu_);  std::set<K> keys_ GUARDED_BY(mu_);
        // T* const t_ GUARDED_BY(mu_);
        if ((after > t + 1 || !capitals) && isNameWord(previous)
            && ((isWord(previous - 1) && !isStatementKeyword(wordAt(previous - 1))
                 && (!isSpecifierKeyword(wordAt(previous - 1)) || wordAt(previous - 1) == "const"
                     || wordAt(previous - 1) == "volatile"))
                || isPunct(previous - 1, "*") || isPunct(previous - 1, "&")
                || isPunct(previous - 1, ">"))
            && (isPunct(rest, ";") || isPunct(rest, "=") || isPunct(rest, ",")))
            return true;
        // Stats stats_[kLevels] GUARDED_BY(mu_);
        if (after > t + 1 && isPunct(previous, "]") && isPunct(rest, ";"))
            return true;
        // void NORETURN die(const char *err, ...);  a built-in type and a
        // name never stand on either side of anything else.
        if (capitals && after == t + 1 && isWord(previous) && isBuiltinType(wordAt(previous))
            && isNameWord(rest) && isPunct(rest + 1, "("))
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
        if (!isPunct(t + 1, "(") || !isWord(t))
            return false;
        if (!isPunct(previous, "*")
            && !(isWord(previous) && (isBuiltinType(wordAt(previous)) || isNameWord(previous))))
            return false;
        if (!isNameWord(t))
            return false;
        const int after = afterArguments(t);
        if (after <= t + 3 || !isNameWord(after) || !isPunct(after + 1, "("))
            return false;
        // Only numbers in the list: a parameter list (`void Lock() A();`)
        // holds types and names.
        for (int a = t + 2; a < after - 1; ++a) {
            const char first = m_text.at(m_tokens[size_t(a)].start);
            if (!isPunct(a, ",") && !(isWord(a) && first >= '0' && first <= '9'))
                return false;
        }
        return true;
    }

    bool isAnnotationAfterParameters(int t, int previous) const
    {
        if (!isNameWord(t) || isTrailingQualifier(wordAt(t)) || wordAt(t) == "requires")
            return false;
        // Right after the list or a qualifier: after "&&" the list was a
        // call's (`f(a) && g(b);`), however its name was preceded.
        if (!isPunct(previous, ")") && !(isWord(previous) && isTrailingQualifier(wordAt(previous))))
            return false;
        const int after = afterArguments(t);
        if (after == t + 1)
            return false;
        const int rest = afterAnnotations(after);
        return isPunct(rest, ";") || isPunct(rest, "{");
    }

    // Spaces over [from, to), line feeds kept.
    void blank(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            if (m_text.at(i) != '\n')
                m_text[i] = ' ';
        }
    }

    QByteArray m_text;
    std::vector<Token> m_tokens;
    // For each "(" token, its ")" within the span limit, else -1.
    std::vector<int> m_close;
};

} // namespace

QByteArray blankCppAttributeMacros(const QByteArray& source)
{
    return AnnotationBlanker(source).run();
}
