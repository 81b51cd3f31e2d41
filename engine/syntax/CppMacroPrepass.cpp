#include "syntax/CppMacroPrepass.h"

#include "analysis/SymbolParser.h"
#include "syntax/CFamilyLists.h"
#include "syntax/CppMacroStatements.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace {

constexpr int kParenSearchLimit = 4000;

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a word is written in capitals, digits and underscores and holds an
// underscore, as every macro the patterns below name is: most words of a
// source fail this at once and are never matched against them.
bool isMacroShaped(QLatin1String word)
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

bool matches(const QRegularExpression& re, const QByteArray& word)
{
    return re.match(QString::fromLatin1(word)).hasMatch();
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
QByteArray lastSegment(const QByteArray& word)
{
    return word.mid(word.lastIndexOf('_') + 1);
}

bool mayBeNamespaceMacro(const QByteArray& word)
{
    return word.contains("NAMESPACE") || word.startsWith("QT_BEGIN_") || word.startsWith("QT_END_");
}

bool mayBeQtMacro(const QByteArray& word)
{
    return word.startsWith("Q_") || word.startsWith("QML_") || word.startsWith("K_");
}

bool mayBeAttributeMacro(const QByteArray& word)
{
    static const QSet<QByteArray> tails = {
        "EXPORT",   "API",       "DECL",       "INLINE",   "NOINLINE",    "CONSTEVAL",
        "NOEXCEPT", "NODISCARD", "DEPRECATED", "NORETURN", "VISIBILITY",  "HIDDEN",
        "LOCAL",    "CDECL",     "STDCALL",    "UNUSED",   "FALLTHROUGH", "ADDRESS"};
    const QByteArray tail = lastSegment(word);
    if (tails.contains(tail))
        return true;
    // CONSTEXPR may carry a standard's number.
    if (!tail.startsWith("CONSTEXPR"))
        return false;
    for (int i = 9; i < tail.size(); ++i) {
        if (tail.at(i) < '0' || tail.at(i) > '9')
            return false;
    }
    return true;
}

bool mayBeWrapperMacro(const QByteArray& word)
{
    static const QSet<QByteArray> tails = {"PUBLIC", "API", "EXPORT", "EXTERN", "DECLSPEC"};
    return tails.contains(lastSegment(word));
}

bool isValueMacro(const QByteArray& word)
{
    static const QSet<QByteArray> valueMacros = {"Q_NULLPTR", "Q_FUNC_INFO", "Q_INT64_C",
                                                 "Q_UINT64_C", "QT_VERSION_CHECK"};
    return valueMacros.contains(word);
}

class MacroBlanker {
public:
    explicit MacroBlanker(const QByteArray& source) : m_out(source) {}

    QByteArray run()
    {
        const int n = m_out.size();
        int i = 0;
        bool lineStart = true;
        while (i < n) {
            const char c = m_out.at(i);
            if (lineStart && isSpaceOrTab(c)) {
                ++i;
            } else if (lineStart && c == '#') {
                i = cppEndOfPreprocessorLine(m_out, i);
                m_prevChar = ';';
            } else if (c == '\n') {
                lineStart = true;
                ++i;
            } else if (c == '"' || c == '\'') {
                lineStart = false;
                m_prevChar = '"';
                i = cppEndOfLiteral(m_out, i);
            } else if (const int commentEnd = cppEndOfComment(m_out, i); commentEnd >= 0) {
                lineStart = false;
                i = commentEnd;
            } else if (isWordByte(c) && (i == 0 || !isWordByte(m_out.at(i - 1)))) {
                lineStart = false;
                const int next = handleWord(i);
                // A blanked word is no token: the one before it still stands.
                if (m_out.at(i) != ' ') {
                    m_prevChar = 'w';
                    int end = i;
                    while (end < n && isWordByte(m_out.at(end)))
                        ++end;
                    m_prevWord = m_out.mid(i, end - i);
                }
                i = next;
            } else {
                lineStart = false;
                if (!isSpaceOrTab(c) && c != '\r')
                    m_prevChar = c;
                ++i;
            }
        }
        return m_out;
    }

private:
    int handleWord(int start)
    {
        const int n = m_out.size();
        int end = start;
        while (end < n && isWordByte(m_out.at(end)))
            ++end;
        // Apart from the Qt keywords in small letters, every word handled
        // below is macro-shaped.
        const QLatin1String text(m_out.constData() + start, end - start);
        if (!isMacroShaped(text) && text != QLatin1String("signals")
            && text != QLatin1String("slots") && text != QLatin1String("emit"))
            return end;
        const QByteArray word = m_out.mid(start, end - start);
        int next = end;
        while (next < n && isSpaceOrTab(m_out.at(next)))
            ++next;
        const char nextByte = next < n ? m_out.at(next) : '\0';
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
        while (after < n && isSpaceOrTab(m_out.at(after)))
            ++after;
        const char follow = after < n ? m_out.at(after) : '\0';
        const bool declaratorFollows =
            after < n && (isWordByte(follow) || follow == '&' || follow == '*');
        if (!declaratorFollows || m_out.mid(open, close - open).contains(';'))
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
            return m_prevWord == "case" || m_prevWord == "return";
        if (operators.contains(m_prevChar))
            return true;
        const bool opensItem =
            m_prevChar == '(' || m_prevChar == ',' || m_prevChar == '{' || m_prevChar == '[';
        return opensItem
               && (nextByte == ',' || nextByte == ')' || nextByte == '}' || nextByte == ']');
    }

    QByteArray m_out;
    // The last token: its first byte ('w' for a word, '"' for a literal).
    char m_prevChar = ';';
    QByteArray m_prevWord;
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
