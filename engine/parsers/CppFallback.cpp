// The regex fallback of C and C++: class and struct heads and function
// definitions, completed with the file's includes.
//
// A function head is an optional template head, words of word characters,
// colons, angle brackets, tildes, asterisks and ampersands each followed by
// white space, the name, and the parameter list up to the last ")" before the
// next ";", "{" or "}" that a brace, "const {" or a line end follows. It is
// read by hand: the chain of words is judged once per word, however many
// lines start inside it, so a file of one-word lines costs one pass.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"

#include <QFileInfo>
#include <QPair>
#include <QVector>

#include <vector>

namespace {

bool isHeadChar(QChar c)
{
    return isWordChar(c) || c == QLatin1Char(':') || c == QLatin1Char('<') || c == QLatin1Char('>')
           || c == QLatin1Char('~') || c == QLatin1Char('*') || c == QLatin1Char('&');
}

// Where "\s*$" can end after `from`, given the white space runs to `to`: the
// last line feed of the run, or the text end.
int lineEndWithin(const QString& text, int from, int to)
{
    if (to >= text.size())
        return text.size();
    for (int i = to - 1; i >= from; --i) {
        if (text.at(i) == QLatin1Char('\n'))
            return i;
    }
    return -1;
}

// "\s*(?:const\s*)?(?:\{|$)" after the ")" at `close`: the match end or -1.
int cppSuffixEnd(const QString& text, int close)
{
    const int n = text.size();
    const int after = close + 1;
    const int word = skipPatternSpace(text, after);
    if (word < n && text.at(word) == QLatin1Char('{'))
        return word + 1;
    if (text.midRef(word).startsWith(QLatin1String("const"))) {
        const int next = skipPatternSpace(text, word + 5);
        if (next < n && text.at(next) == QLatin1Char('{'))
            return next + 1;
        const int end = lineEndWithin(text, word + 5, next);
        if (end >= 0)
            return end;
    }
    return lineEndWithin(text, after, word);
}

// The stretches of a text that lie inside function bodies: a "{" whose last
// punctuation before it (words passed over, so "const" or a macro may stand
// between) is ")", and every brace within it. One forward scan; comments,
// literals and preprocessor lines are passed over. A body that never closes
// runs to the end of the text.
class FunctionBodies {
public:
    explicit FunctionBodies(const QString& text)
    {
        const int n = text.size();
        std::vector<bool> open; // whether each open brace is in a function body
        QChar lastPunct;
        int bodyStart = -1;
        bool lineStart = true;
        int i = 0;
        while (i < n) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\n')) {
                lineStart = true;
                ++i;
                continue;
            }
            if (isPatternSpace(c)) {
                ++i;
                continue;
            }
            if (lineStart && c == QLatin1Char('#')) {
                while (i < n && text.at(i) != QLatin1Char('\n')) {
                    if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    ++i;
                }
                continue;
            }
            lineStart = false;
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                const int close = text.indexOf(QLatin1String("*/"), i + 2);
                i = close < 0 ? n : close + 2;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                const int feed = text.indexOf(QLatin1Char('\n'), i);
                i = feed < 0 ? n : feed;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                ++i;
                while (i < n && text.at(i) != c && text.at(i) != QLatin1Char('\n'))
                    i += text.at(i) == QLatin1Char('\\') ? 2 : 1;
                ++i;
                lastPunct = c;
            } else if (isWordChar(c)) {
                while (i < n && isWordChar(text.at(i)))
                    ++i;
            } else {
                if (c == QLatin1Char('{')) {
                    const bool body =
                        (!open.empty() && open.back()) || lastPunct == QLatin1Char(')');
                    if (body && (open.empty() || !open.back()))
                        bodyStart = i;
                    open.push_back(body);
                } else if (c == QLatin1Char('}') && !open.empty()) {
                    const bool body = open.back();
                    open.pop_back();
                    if (body && (open.empty() || !open.back()))
                        m_stretches.append({bodyStart, i});
                }
                lastPunct = c;
                ++i;
            }
        }
        if (!open.empty() && open.back())
            m_stretches.append({bodyStart, n});
    }

    // Asked with offsets that never decrease.
    bool contains(int offset)
    {
        while (m_next < m_stretches.size() && m_stretches.at(m_next).second < offset)
            ++m_next;
        return m_next < m_stretches.size() && m_stretches.at(m_next).first < offset;
    }

private:
    QVector<QPair<int, int>> m_stretches;
    int m_next = 0;
};

// Whether a declarator follows the type name that ends at `nameEnd`
// ("struct window_pane *wp;"): the head only uses the type.
bool declaratorFollows(const QString& text, int nameEnd)
{
    const int at = skipPatternSpace(text, nameEnd);
    if (at >= text.size())
        return false;
    const QChar c = text.at(at);
    return isIdentifierStart(c) || c == QLatin1Char('*') || c == QLatin1Char('&')
           || c == QLatin1Char('(');
}

// Whether the line at `start` holds only a macro-shaped word (`TEST_END`,
// `NS_ASSUME_NONNULL_BEGIN`): such a line ends what stands before it, so no
// head starts on it.
bool isBareMacroLine(const QString& text, int start)
{
    const int n = text.size();
    int end = start;
    bool underscore = false;
    int capitals = 0;
    while (end < n && isWordChar(text.at(end))) {
        const QChar c = text.at(end);
        if (c == QLatin1Char('_'))
            underscore = true;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            ++capitals;
        else if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
        ++end;
    }
    if (!underscore || capitals < 2)
        return false;
    while (end < n
           && (text.at(end) == QLatin1Char(' ') || text.at(end) == QLatin1Char('\t')
               || text.at(end) == QLatin1Char('\r')))
        ++end;
    return end >= n || text.at(end) == QLatin1Char('\n');
}

class CppFunctionHeads {
public:
    explicit CppFunctionHeads(const QString& text)
        : m_text(text), m_words(text,
                                [](const QStringRef& word) {
                                    return std::all_of(word.cbegin(), word.cend(), isHeadChar);
                                }),
          m_closeAngle(text, QStringLiteral(">")), m_spaces(text),
          m_parameters(text, [&text](int close) { return cppSuffixEnd(text, close); })
    {}

    // The match end of a head at `start` (the first character of its line), or -1.
    int matchAt(int start, QString& name)
    {
        if (m_text.midRef(start).startsWith(QLatin1String("template"))) {
            const int angle = skipPatternSpace(m_text, start + 8);
            if (angle < m_text.size() && m_text.at(angle) == QLatin1Char('<')) {
                const int close = m_closeAngle.find(angle + 1);
                if (close > angle + 1) {
                    const int end = headFrom(m_spaces.from(close + 1), name);
                    if (end >= 0)
                        return end;
                }
            }
        }
        return headFrom(start, name);
    }

private:
    int headFrom(int start, QString& name)
    {
        const int n = m_text.size();
        int firstEnd = start;
        while (firstEnd < n && isHeadChar(m_text.at(firstEnd)))
            ++firstEnd;
        if (firstEnd == start || firstEnd >= n || !isPatternSpace(m_text.at(firstEnd)))
            return -1;
        const int second = skipPatternSpace(m_text, firstEnd);
        if (second >= n || !isHeadChar(m_text.at(second)))
            return -1;
        // The chain of words ends at the first word that is not all head
        // characters; the name is that word's leading part or the word before.
        const int stop = m_words.runEnd(second);
        int nameStart = 0;
        int nameEnd = 0;
        if (stop < n && isHeadChar(m_text.at(stop))) {
            nameStart = stop;
            nameEnd = stop;
            while (nameEnd < n && isHeadChar(m_text.at(nameEnd)))
                ++nameEnd;
        } else {
            nameEnd = stop;
            while (nameEnd > second && isPatternSpace(m_text.at(nameEnd - 1)))
                --nameEnd;
            nameStart = nameEnd;
            while (nameStart > second && !isPatternSpace(m_text.at(nameStart - 1)))
                --nameStart;
        }
        const QChar lead = m_text.at(nameStart);
        if (!(isIdentifierStart(lead) || lead == QLatin1Char('~')))
            return -1;
        for (int i = nameStart + 1; i < nameEnd; ++i) {
            if (!isWordChar(m_text.at(i)))
                return -1;
        }
        const int paren = skipPatternSpace(m_text, nameEnd);
        if (paren >= n || m_text.at(paren) != QLatin1Char('('))
            return -1;
        const int end = m_parameters.matchEnd(paren);
        if (end >= 0)
            name = m_text.mid(nameStart, nameEnd - nameStart);
        return end;
    }

    const QString& m_text;
    WordRuns m_words;
    ForwardFinder m_closeAngle;
    SpaceSkipper m_spaces;
    ParameterListEnds m_parameters;
};

} // namespace

QVariantMap SymbolParser::parseCppLike(const QString& path, const QString& text,
                                       const QString& language) const
{
    const TextLines lines(text);
    const BraceBlockSnippets blocks(text, lines);
    // Heads are read from the code alone: a comment's prose (`is not
    // complete (or error)`) or a literal's text is never a head. The copy
    // keeps every offset, so lines and snippets come from the text.
    const QString code = blankCFamilyNoise(text);
    QSet<QString> seen;
    QVariantList symbols;

    static const QRegularExpression classHead =
        fallbackPattern(QStringLiteral("(class|struct)\\s++([A-Za-z_]\\w*+)"));
    // A local variable of a struct type is no definition of it.
    FunctionBodies bodies(code);
    forEachLineStart(code, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(code, at.start, {QLatin1String("class"), QLatin1String("struct")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(classHead, code, at.start);
        if (!match.hasMatch())
            return -1;
        if (isCFamilyKeyword(match.captured(2)))
            return -1;
        if (declaratorFollows(code, match.capturedEnd()) && bodies.contains(at.start))
            return match.capturedEnd();
        const QString kind = match.captured(1) == QLatin1String("struct") ? QStringLiteral("struct")
                                                                          : QStringLiteral("class");
        pushUniqueSymbol(seen, symbols,
                         makeSymbol(kind, match.captured(2), lines.lineOfOffset(at.start),
                                    QString(), QVariantList(), blocks.at(at.matchStart)));
        return match.capturedEnd();
    });

    CppFunctionHeads heads(code);
    forEachLineStart(code, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (isBareMacroLine(code, at.start))
            return -1;
        QString name;
        const int end = heads.matchAt(at.start, name);
        if (end >= 0 && !isCFamilyKeyword(name))
            pushUniqueSymbol(seen, symbols,
                             makeSymbol(QStringLiteral("function"), name,
                                        lines.lineOfOffset(at.start), QString(), QVariantList(),
                                        blocks.at(at.matchStart)));
        return end;
    });

    QVariantMap result = makeResultSkeleton(path, QFileInfo(path).fileName(), language);
    completeFallbackResult(result, path, symbols, false, extractCppDependencies(path, text));
    return result;
}
