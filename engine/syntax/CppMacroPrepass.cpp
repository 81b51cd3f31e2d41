#include "syntax/CppMacroPrepass.h"

#include "analysis/SymbolParser.h"
#include "syntax/CFamilyLists.h"
#include "syntax/CppMacroStatements.h"

#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <string_view>

namespace {

constexpr int kParenSearchLimit = 4000;

using CFamilyBytes::byteKind;
using CFamilyBytes::isWordByte;
using CFamilyBytes::writableBytes;

// Whether a word is written in capitals, digits and underscores and holds an
// underscore, as every macro the patterns below name is: most words of a
// source fail this at once and are never matched against them.
bool isMacroShaped(std::string_view word)
{
    bool underscore = false;
    for (const char c : word) {
        if (c == '_')
            underscore = true;
        else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    }
    return underscore;
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Offset of the ")" closing the "(" at `open`, looking no further than the
// search limit; -1 when there is none.
int matchingParen(const QByteArray& text, int open)
{
    return CFamilyBytes::closingParenthesis(text, open, kParenSearchLimit);
}

// Spaces over [from, to), line feeds kept.
void blank(QByteArray& text, int from, int to)
{
    to = qMin(to, text.size());
    for (int i = qMax(from, 0); i < to; ++i) {
        if (text.at(i) != '\n')
            text[i] = ' ';
    }
}

bool matches(const QRegularExpression& re, std::string_view word)
{
    return re.match(QString::fromLatin1(word.data(), int(word.size()))).hasMatch();
}

bool startsWith(std::string_view word, std::string_view head)
{
    return word.substr(0, head.size()) == head;
}

const QRegularExpression& attributeSuffix()
{
    static const QRegularExpression re(QStringLiteral(
        "^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*_(?:EXPORT|NO_EXPORT|API|DECL|INLINE|FORCE_INLINE|"
        "ALWAYS_INLINE|NOINLINE|CONSTEXPR\\d*|CONSTEVAL|NOEXCEPT|NODISCARD|DEPRECATED|"
        "DEPRECATED_EXPORT|NORETURN|VISIBILITY|HIDDEN|LOCAL|CDECL|STDCALL|UNUSED|MAYBE_UNUSED|"
        "FALLTHROUGH|NO_UNIQUE_ADDRESS)$"));
    return re;
}

const QRegularExpression& wrapperSuffix()
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*_(?:PUBLIC|API|EXPORT|EXTERN|DECLSPEC)$"));
    return re;
}

const QRegularExpression& qtMacro()
{
    static const QRegularExpression re(QStringLiteral("^(?:Q|QML|K)_[A-Z0-9_]+$"));
    return re;
}

const QRegularExpression& namespaceMacro()
{
    static const QRegularExpression re(QStringLiteral(
        "^[A-Z0-9_]*_(?:BEGIN|END)_NAMESPACE[A-Z0-9_]*$|^QT_(?:BEGIN|END)_[A-Z_]+$"));
    return re;
}

// The part of a word after its last underscore: every suffix the patterns
// below end in is one of a few such parts, which a set answers without
// running a pattern over the many constants and names of plain C.
std::string_view lastSegment(std::string_view word)
{
    const size_t underscore = word.rfind('_');
    return underscore == std::string_view::npos ? word : word.substr(underscore + 1);
}

bool contains(const CFamilyBytes::WordSet& words, std::string_view word)
{
    return words.contains(word.data(), int(word.size()));
}

bool mayBeNamespaceMacro(std::string_view word)
{
    return word.find("NAMESPACE") != std::string_view::npos || startsWith(word, "QT_BEGIN_")
           || startsWith(word, "QT_END_");
}

bool mayBeQtMacro(std::string_view word)
{
    return startsWith(word, "Q_") || startsWith(word, "QML_") || startsWith(word, "K_");
}

bool mayBeAttributeMacro(std::string_view word)
{
    static const CFamilyBytes::WordSet tails = {
        "EXPORT",   "API",       "DECL",       "INLINE",   "NOINLINE",    "CONSTEVAL",
        "NOEXCEPT", "NODISCARD", "DEPRECATED", "NORETURN", "VISIBILITY",  "HIDDEN",
        "LOCAL",    "CDECL",     "STDCALL",    "UNUSED",   "FALLTHROUGH", "ADDRESS"};
    const std::string_view tail = lastSegment(word);
    if (contains(tails, tail))
        return true;
    // CONSTEXPR may carry a standard's number.
    if (!startsWith(tail, "CONSTEXPR"))
        return false;
    for (size_t i = 9; i < tail.size(); ++i) {
        if (tail[i] < '0' || tail[i] > '9')
            return false;
    }
    return true;
}

bool mayBeWrapperMacro(std::string_view word)
{
    static const CFamilyBytes::WordSet tails = {"PUBLIC", "API", "EXPORT", "EXTERN", "DECLSPEC"};
    return contains(tails, lastSegment(word));
}

bool isValueMacro(std::string_view word)
{
    static const CFamilyBytes::WordSet valueMacros = {"Q_NULLPTR", "Q_FUNC_INFO", "Q_INT64_C",
                                                      "Q_UINT64_C", "QT_VERSION_CHECK"};
    return contains(valueMacros, word);
}

class MacroBlanker {
public:
    explicit MacroBlanker(const QByteArray& source) : m_out(source), m_data(writableBytes(m_out)) {}

    QByteArray run()
    {
        const int n = m_out.size();
        int i = 0;
        bool lineStart = true;
        const char* const data = m_data;
        while (i < n) {
            const char c = data[i];
            switch (byteKind(c)) {
            case CFamilyBytes::WordByte:
                lineStart = false;
                if (i == 0 || !isWordByte(data[i - 1])) {
                    i = readWord(i);
                } else {
                    m_prevChar = c;
                    ++i;
                }
                continue;
            case CFamilyBytes::SpaceOrTab:
                // An indent leaves the line at its start; elsewhere it is past.
                ++i;
                while (i < n && byteKind(data[i]) == CFamilyBytes::SpaceOrTab)
                    ++i;
                continue;
            case CFamilyBytes::HashByte:
                if (lineStart) {
                    i = cppEndOfPreprocessorLine(m_out, i);
                    m_prevChar = ';';
                    continue;
                }
                break;
            case CFamilyBytes::LineFeed:
                lineStart = true;
                ++i;
                continue;
            case CFamilyBytes::QuoteByte:
                lineStart = false;
                m_prevChar = '"';
                i = cppEndOfLiteral(m_out, i);
                continue;
            case CFamilyBytes::SlashByte:
                if (const int commentEnd = cppEndOfComment(m_out, i); commentEnd >= 0) {
                    lineStart = false;
                    i = commentEnd;
                    continue;
                }
                break;
            default: break;
            }
            lineStart = false;
            if (c != '\r')
                m_prevChar = c;
            ++i;
        }
        return m_out;
    }

private:
    // The word from `start`: handled, and kept as the last token unless it
    // was blanked. Where to go on from.
    int readWord(int start)
    {
        const int n = m_out.size();
        const int end = CFamilyBytes::wordEndIn(m_data, start);
        // Apart from the Qt keywords in small letters, every word handled
        // below is macro-shaped: the others are only tokens.
        const std::string_view word(m_out.constData() + start, size_t(end - start));
        if (!isMacroShaped(word) && word != "signals" && word != "slots" && word != "emit") {
            m_prevChar = 'w';
            m_prevCaseOrReturn = word == "case" || word == "return";
            return end;
        }
        const int next = handleWord(start, end, word);
        // A blanked word is no token: the one before it still stands.
        if (m_data[start] != ' ') {
            m_prevChar = 'w';
            int wordEnd = start;
            while (wordEnd < n && isWordByte(m_data[wordEnd]))
                ++wordEnd;
            const std::string_view kept(m_out.constData() + start, size_t(wordEnd - start));
            m_prevCaseOrReturn = kept == "case" || kept == "return";
        }
        return next;
    }

    // `word`, a view of the source's bytes from `start` to `end`: only bytes
    // from `start` on are written over, after it is read.
    int handleWord(int start, int end, std::string_view word)
    {
        const int n = m_out.size();
        int next = end;
        while (next < n && isSpaceOrTab(m_data[next]))
            ++next;
        const char nextByte = next < n ? m_data[next] : '\0';
        const bool hasParen = nextByte == '(';

        if (isValueMacro(word)) {
            const int close = hasParen ? matchingParen(m_out, next) : end - 1;
            if (close >= 0) {
                blank(m_out, start, close + 1);
                m_out[start] = '0';
                return close + 1;
            }
        }
        if (word == "signals" || word == "Q_SIGNALS") {
            blank(m_out, start, end);
            if (nextByte == ':')
                m_out.replace(start, 6, "public");
            return end;
        }
        if (word == "slots" || word == "Q_SLOTS" || word == "emit" || word == "Q_EMIT") {
            const bool isEmit = word == "emit" || word == "Q_EMIT";
            if (nextByte == ':' || (isEmit && next < n && isWordByte(nextByte)))
                blank(m_out, start, end);
            return end;
        }
        if (mayBeNamespaceMacro(word) && matches(namespaceMacro(), word)) {
            const int close = hasParen ? matchingParen(m_out, next) : -1;
            blank(m_out, start, close >= 0 ? close + 1 : end);
            return end;
        }
        if ((mayBeQtMacro(word) && matches(qtMacro(), word))
            || (mayBeAttributeMacro(word) && !standsAsValue(nextByte)
                && matches(attributeSuffix(), word))) {
            const int close = hasParen ? matchingParen(m_out, next) : -1;
            const int rangeEnd = close >= 0 ? close + 1 : end;
            blank(m_out, start, rangeEnd);
            return rangeEnd;
        }
        if (hasParen && mayBeWrapperMacro(word) && matches(wrapperSuffix(), word))
            return unwrapWrapperMacro(start, next, end);
        return end;
    }

    // NAME_PUBLIC(Type) name  ->  "             Type  name": keeps the wrapped
    // type when a declarator follows it.
    int unwrapWrapperMacro(int start, int open, int wordEnd)
    {
        const int n = m_out.size();
        const int close = matchingParen(m_out, open);
        if (close <= open)
            return wordEnd;
        int after = close + 1;
        while (after < n && isSpaceOrTab(m_data[after]))
            ++after;
        const char follow = after < n ? m_data[after] : '\0';
        const bool declaratorFollows =
            after < n && (isWordByte(follow) || follow == '&' || follow == '*');
        if (!declaratorFollows || std::memchr(m_out.constData() + open, ';', size_t(close - open)))
            return wordEnd;
        blank(m_out, start, open + 1);
        m_out[close] = ' ';
        return open + 1;
    }

    // Whether the word before `nextByte` stands where only a value does:
    // after an operator, `case` or `return`, or alone in an argument or
    // initialiser list (`flags & GRID_HIDDEN`, `f(a, ENV_HIDDEN, b)`). An
    // annotation never stands there; a constant named like one does.
    bool standsAsValue(char nextByte) const
    {
        static const QByteArray operators("=&|~^!?+-%<>");
        if (m_prevChar == 'w')
            return m_prevCaseOrReturn;
        if (operators.contains(m_prevChar))
            return true;
        const bool opensItem =
            m_prevChar == '(' || m_prevChar == ',' || m_prevChar == '{' || m_prevChar == '[';
        return opensItem
               && (nextByte == ',' || nextByte == ')' || nextByte == '}' || nextByte == ']');
    }

    QByteArray m_out;
    // m_out's bytes, written in place.
    char* const m_data;
    // The last token: its first byte ('w' for a word, '"' for a literal).
    char m_prevChar = ';';
    // The last token is the word `case` or `return`.
    bool m_prevCaseOrReturn = false;
};

} // namespace

QByteArray blankCppMacros(const QByteArray& source)
{
    return rewriteCppMacroStatements(MacroBlanker(source).run());
}

QByteArray SymbolParser::cppPrepassed(const QByteArray& source)
{
    return blankCppMacros(source);
}
