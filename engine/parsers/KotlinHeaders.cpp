// Recognising Kotlin declaration headers without backtracking: a header is
// any number of annotations (a name, optional arguments up to some ')' of the
// same line, then white space), any number of modifier words each followed by
// white space, then a declaration keyword. Whether the rest of a header can
// follow is decided once per offset, from the end of the text backwards.

#include "parsers/KotlinParsing.h"

#include <algorithm>
#include <climits>

namespace {

// The lengths and first letters a list of lower-case words has, so that most
// words of a file are told apart without comparing them with each one.
struct WordShape {
    int shortest = INT_MAX;
    int longest = 0;
    quint32 firstLetters = 0;
};

WordShape shapeOf(const QLatin1String* words, int count)
{
    WordShape shape;
    for (int i = 0; i < count; ++i) {
        shape.shortest = qMin(shape.shortest, words[i].size());
        shape.longest = qMax(shape.longest, words[i].size());
        shape.firstLetters |= 1u << (words[i].at(0).toLatin1() - 'a');
    }
    return shape;
}

bool wordIn(const QString& text, int from, int to, const QLatin1String* words, int count,
            const WordShape& shape)
{
    const int length = to - from;
    if (length < shape.shortest || length > shape.longest)
        return false;
    const ushort first = text.at(from).unicode();
    if (first < 'a' || first > 'z' || !(shape.firstLetters & (1u << (first - 'a'))))
        return false;
    const QStringRef word(&text, from, length);
    return std::any_of(words, words + count, [&](QLatin1String w) { return word == w; });
}

const QLatin1String kMemberModifiers[] = {
    QLatin1String("public"),   QLatin1String("private"),    QLatin1String("protected"),
    QLatin1String("internal"), QLatin1String("open"),       QLatin1String("abstract"),
    QLatin1String("final"),    QLatin1String("sealed"),     QLatin1String("data"),
    QLatin1String("enum"),     QLatin1String("annotation"), QLatin1String("inner"),
    QLatin1String("value"),    QLatin1String("inline"),     QLatin1String("companion"),
    QLatin1String("override"), QLatin1String("suspend"),    QLatin1String("operator"),
    QLatin1String("infix"),    QLatin1String("tailrec"),    QLatin1String("external"),
    QLatin1String("lateinit"), QLatin1String("const"),      QLatin1String("expect"),
    QLatin1String("actual"),
};
const QLatin1String kTopLevelModifiers[] = {
    QLatin1String("public"),     QLatin1String("private"),  QLatin1String("internal"),
    QLatin1String("protected"),  QLatin1String("open"),     QLatin1String("abstract"),
    QLatin1String("sealed"),     QLatin1String("data"),     QLatin1String("enum"),
    QLatin1String("annotation"), QLatin1String("inline"),   QLatin1String("value"),
    QLatin1String("suspend"),    QLatin1String("operator"), QLatin1String("infix"),
    QLatin1String("tailrec"),    QLatin1String("external"), QLatin1String("const"),
    QLatin1String("expect"),     QLatin1String("actual"),
};
const QLatin1String kMemberKeywords[] = {
    QLatin1String("class"),     QLatin1String("interface"),   QLatin1String("object"),
    QLatin1String("fun"),       QLatin1String("val"),         QLatin1String("var"),
    QLatin1String("typealias"), QLatin1String("constructor"), QLatin1String("init"),
};
const QLatin1String kTopLevelKeywords[] = {
    QLatin1String("fun"),       QLatin1String("class"), QLatin1String("interface"),
    QLatin1String("object"),    QLatin1String("val"),   QLatin1String("var"),
    QLatin1String("typealias"),
};

template <typename T, int N>
constexpr int countOf(const T (&)[N])
{
    return N;
}

} // namespace

FirstAtMostIndex::FirstAtMostIndex(const QVector<int>& values) : m_size(values.size())
{
    m_min.assign(size_t(4) * size_t(qMax(m_size, 1)), INT_MAX);
    // Built bottom-up over an explicit list of ranges, so no recursion is
    // needed however many values there are.
    struct Range {
        int node, lo, hi;
        bool done;
    };
    if (m_size == 0)
        return;
    std::vector<Range> stack{{1, 0, m_size - 1, false}};
    while (!stack.empty()) {
        Range r = stack.back();
        stack.pop_back();
        if (r.lo == r.hi) {
            m_min[size_t(r.node)] = values.at(r.lo);
            continue;
        }
        const int mid = (r.lo + r.hi) / 2;
        if (r.done) {
            m_min[size_t(r.node)] = qMin(m_min[size_t(2 * r.node)], m_min[size_t(2 * r.node + 1)]);
            continue;
        }
        stack.push_back({r.node, r.lo, r.hi, true});
        stack.push_back({2 * r.node, r.lo, mid, false});
        stack.push_back({2 * r.node + 1, mid + 1, r.hi, false});
    }
}

int FirstAtMostIndex::find(int from, int limit) const
{
    if (from < 0)
        from = 0;
    if (from >= m_size)
        return -1;
    return find(1, 0, m_size - 1, from, limit);
}

// Depth is the logarithm of the number of values.
int FirstAtMostIndex::find(int node, int lo, int hi, int from, int limit) const
{
    if (hi < from || m_min[size_t(node)] > limit)
        return -1;
    if (lo == hi)
        return lo;
    const int mid = (lo + hi) / 2;
    const int left = find(2 * node, lo, mid, from, limit);
    return left >= 0 ? left : find(2 * node + 1, mid + 1, hi, from, limit);
}

KotlinHeaderTable::KotlinHeaderTable(const QString& blanked, Grammar grammar)
    : m_text(blanked), m_grammar(grammar)
{
    // Three bytes per code unit: the tables of a large file stay small.
    const int n = m_text.size();
    m_ok.assign(size_t(n) + 1, 0);
    m_okAfterSpace.assign(size_t(n) + 1, 0);
    m_hasClose.assign(size_t(n) + 1, 0);
    int wordEnd = n; // end of the \w run starting at i + 1, then at i
    int nameEnd = n; // the same for [\w.]
    for (int i = n - 1; i >= 0; --i) {
        const QChar c = m_text.at(i);
        bool ok = false;
        if (c == QLatin1Char('@')) {
            const int end = nameEnd;
            if (end > i + 1) {
                if (end < n && m_text.at(end) == QLatin1Char('('))
                    ok = m_hasClose[size_t(end) + 1];
                else
                    ok = end < n && isPatternSpace(m_text.at(end)) && m_okAfterSpace[size_t(end)];
            }
        }
        wordEnd = isPatternWord(c) ? wordEnd : i;
        nameEnd = isPatternWord(c) || c == QLatin1Char('.') ? nameEnd : i;
        if (isPatternWord(c) && (i == 0 || !isPatternWord(m_text.at(i - 1)))) {
            if (isKeywordAt(i, wordEnd))
                ok = true;
            else if (isModifierAt(i, wordEnd) && wordEnd < n && isPatternSpace(m_text.at(wordEnd)))
                ok = m_okAfterSpace[size_t(wordEnd)];
        }
        m_ok[size_t(i)] = ok;
        m_okAfterSpace[size_t(i)] = isPatternSpace(c) ? m_okAfterSpace[size_t(i) + 1] : ok;
        m_hasClose[size_t(i)] =
            c != QLatin1Char('\n') && (closesArguments(i) || m_hasClose[size_t(i) + 1]);
    }
}

// A ')' closes an annotation's arguments when white space and the rest of a
// header follow it.
bool KotlinHeaderTable::closesArguments(int offset) const
{
    return m_text.at(offset) == QLatin1Char(')') && offset + 1 < m_text.size()
           && isPatternSpace(m_text.at(offset + 1)) && m_okAfterSpace[size_t(offset) + 1];
}

bool KotlinHeaderTable::isModifierAt(int offset, int wordEnd) const
{
    static const WordShape topLevel = shapeOf(kTopLevelModifiers, countOf(kTopLevelModifiers));
    static const WordShape member = shapeOf(kMemberModifiers, countOf(kMemberModifiers));
    if (m_grammar == Grammar::TopLevel)
        return wordIn(m_text, offset, wordEnd, kTopLevelModifiers, countOf(kTopLevelModifiers),
                      topLevel);
    return wordIn(m_text, offset, wordEnd, kMemberModifiers, countOf(kMemberModifiers), member);
}

bool KotlinHeaderTable::isKeywordAt(int offset, int wordEnd) const
{
    static const WordShape topLevel = shapeOf(kTopLevelKeywords, countOf(kTopLevelKeywords));
    static const WordShape member = shapeOf(kMemberKeywords, countOf(kMemberKeywords));
    if (m_grammar == Grammar::TopLevel)
        return wordIn(m_text, offset, wordEnd, kTopLevelKeywords, countOf(kTopLevelKeywords),
                      topLevel);
    return wordIn(m_text, offset, wordEnd, kMemberKeywords, countOf(kMemberKeywords), member);
}

bool KotlinHeaderTable::startsAt(int offset) const
{
    return offset >= 0 && offset < m_text.size() && m_ok[size_t(offset)];
}

KotlinHeaderTable::Parts KotlinHeaderTable::partsAt(int offset) const
{
    const int n = m_text.size();
    auto wordEndFrom = [&](int at, bool dots) {
        while (at < n
               && (isPatternWord(m_text.at(at)) || (dots && m_text.at(at) == QLatin1Char('.'))))
            ++at;
        return at;
    };
    int p = offset;
    while (p < n && m_text.at(p) == QLatin1Char('@')) {
        const int end = wordEndFrom(p + 1, true);
        if (end >= n || m_text.at(end) != QLatin1Char('(')) {
            p = skipPatternSpace(m_text, end);
            continue;
        }
        // Members take the first fitting ')' of the line, column-0 headers
        // the last.
        int close = -1;
        for (int r = end + 1; r < n && m_text.at(r) != QLatin1Char('\n'); ++r) {
            if (closesArguments(r)) {
                close = r;
                if (m_grammar == Grammar::Member)
                    break;
            }
        }
        p = skipPatternSpace(m_text, close + 1);
    }
    Parts parts;
    parts.annotationsEnd = p;
    // Modifiers are taken while the rest still forms a header; "fun" counts
    // as one only before "interface".
    while (p < n) {
        const int end = wordEndFrom(p, false);
        if (end >= n || !isPatternSpace(m_text.at(end)) || !m_okAfterSpace[size_t(end)])
            break;
        const int next = skipPatternSpace(m_text, end);
        const bool funModifier =
            m_grammar == Grammar::Member && QStringRef(&m_text, p, end - p) == QLatin1String("fun")
            && QStringRef(&m_text, next, qMin(9, n - next)) == QLatin1String("interface");
        if (!funModifier && !isModifierAt(p, end))
            break;
        p = next;
    }
    parts.keywordStart = p;
    parts.keywordEnd = wordEndFrom(p, false);
    return parts;
}
