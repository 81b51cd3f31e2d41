// Recognising Kotlin declaration headers without backtracking: a header is
// any number of annotations (a name, optional arguments up to some ')' of the
// same line, then white space), any number of modifier words each followed by
// white space, then a declaration keyword. Whether the rest of a header can
// follow is decided once per offset, from the end of the text backwards.

#include "parsers/KotlinParsing.h"

#include <algorithm>
#include <climits>

namespace {

bool wordIn(const QString& text, int from, int to, const QLatin1String* words, int count)
{
    const QStringRef word(&text, from, to - from);
    return std::any_of(words, words + count, [&](QLatin1String w) { return word == w; });
}

const QLatin1String kMemberModifiers[] = {
    QLatin1String("public"),    QLatin1String("private"),  QLatin1String("protected"),
    QLatin1String("internal"),  QLatin1String("open"),     QLatin1String("abstract"),
    QLatin1String("final"),     QLatin1String("sealed"),   QLatin1String("data"),
    QLatin1String("enum"),      QLatin1String("annotation"), QLatin1String("inner"),
    QLatin1String("value"),     QLatin1String("inline"),   QLatin1String("companion"),
    QLatin1String("override"),  QLatin1String("suspend"),  QLatin1String("operator"),
    QLatin1String("infix"),     QLatin1String("tailrec"),  QLatin1String("external"),
    QLatin1String("lateinit"),  QLatin1String("const"),    QLatin1String("expect"),
    QLatin1String("actual"),
};
const QLatin1String kTopLevelModifiers[] = {
    QLatin1String("public"),   QLatin1String("private"),  QLatin1String("internal"),
    QLatin1String("protected"), QLatin1String("open"),    QLatin1String("abstract"),
    QLatin1String("sealed"),   QLatin1String("data"),     QLatin1String("enum"),
    QLatin1String("annotation"), QLatin1String("inline"), QLatin1String("value"),
    QLatin1String("suspend"),  QLatin1String("operator"), QLatin1String("infix"),
    QLatin1String("tailrec"),  QLatin1String("external"), QLatin1String("const"),
    QLatin1String("expect"),   QLatin1String("actual"),
};
const QLatin1String kMemberKeywords[] = {
    QLatin1String("class"), QLatin1String("interface"), QLatin1String("object"),
    QLatin1String("fun"),   QLatin1String("val"),       QLatin1String("var"),
    QLatin1String("typealias"), QLatin1String("constructor"), QLatin1String("init"),
};
const QLatin1String kTopLevelKeywords[] = {
    QLatin1String("fun"), QLatin1String("class"), QLatin1String("interface"), QLatin1String("object"),
    QLatin1String("val"), QLatin1String("var"),   QLatin1String("typealias"),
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
    const int n = m_text.size();
    m_spaceEnd.assign(size_t(n) + 1, n);
    m_wordEnd.assign(size_t(n) + 1, n);
    m_nameEnd.assign(size_t(n) + 1, n);
    m_ok.assign(size_t(n) + 1, 0);
    m_close.assign(size_t(n) + 1, -1);
    for (int i = n - 1; i >= 0; --i) {
        const QChar c = m_text.at(i);
        m_spaceEnd[size_t(i)] = isPatternSpace(c) ? m_spaceEnd[size_t(i) + 1] : i;
        m_wordEnd[size_t(i)] = isPatternWord(c) ? m_wordEnd[size_t(i) + 1] : i;
        m_nameEnd[size_t(i)] = isPatternWord(c) || c == QLatin1Char('.') ? m_nameEnd[size_t(i) + 1] : i;

        bool ok = false;
        if (c == QLatin1Char('@')) {
            const int end = m_nameEnd[size_t(i) + 1];
            if (end > i + 1) {
                if (end < n && m_text.at(end) == QLatin1Char('('))
                    ok = m_close[size_t(end) + 1] >= 0;
                else
                    ok = end < n && isPatternSpace(m_text.at(end)) && m_ok[size_t(m_spaceEnd[size_t(end)])];
            }
        } else if (isPatternWord(c) && (i == 0 || !isPatternWord(m_text.at(i - 1)))) {
            const int end = m_wordEnd[size_t(i)];
            if (isKeywordAt(i, end))
                ok = true;
            else if (isModifierAt(i, end) && end < n && isPatternSpace(m_text.at(end)))
                ok = m_ok[size_t(m_spaceEnd[size_t(end)])];
        }
        m_ok[size_t(i)] = ok;

        // A ')' closes an annotation's arguments when white space and the
        // rest of a header follow it.
        const bool fits = c == QLatin1Char(')') && i + 1 < n && isPatternSpace(m_text.at(i + 1))
                          && m_ok[size_t(m_spaceEnd[size_t(i) + 1])];
        if (c == QLatin1Char('\n'))
            m_close[size_t(i)] = -1;
        else if (grammar == Grammar::Member)
            m_close[size_t(i)] = fits ? i : m_close[size_t(i) + 1];
        else
            m_close[size_t(i)] = m_close[size_t(i) + 1] >= 0 ? m_close[size_t(i) + 1] : (fits ? i : -1);
    }
}

bool KotlinHeaderTable::isModifierAt(int offset, int wordEnd) const
{
    if (m_grammar == Grammar::TopLevel)
        return wordIn(m_text, offset, wordEnd, kTopLevelModifiers, countOf(kTopLevelModifiers));
    return wordIn(m_text, offset, wordEnd, kMemberModifiers, countOf(kMemberModifiers));
}

bool KotlinHeaderTable::isKeywordAt(int offset, int wordEnd) const
{
    if (m_grammar == Grammar::TopLevel)
        return wordIn(m_text, offset, wordEnd, kTopLevelKeywords, countOf(kTopLevelKeywords));
    return wordIn(m_text, offset, wordEnd, kMemberKeywords, countOf(kMemberKeywords));
}

bool KotlinHeaderTable::startsAt(int offset) const
{
    return offset >= 0 && offset < m_text.size() && m_ok[size_t(offset)];
}

KotlinHeaderTable::Parts KotlinHeaderTable::partsAt(int offset) const
{
    const int n = m_text.size();
    int p = offset;
    while (p < n && m_text.at(p) == QLatin1Char('@')) {
        const int end = m_nameEnd[size_t(p) + 1];
        p = end < n && m_text.at(end) == QLatin1Char('(') ? m_spaceEnd[size_t(m_close[size_t(end) + 1]) + 1]
                                                          : m_spaceEnd[size_t(end)];
    }
    Parts parts;
    parts.annotationsEnd = p;
    // Modifiers are taken while the rest still forms a header; "fun" counts
    // as one only before "interface".
    while (p < n) {
        const int end = m_wordEnd[size_t(p)];
        if (end >= n || !isPatternSpace(m_text.at(end)) || !m_ok[size_t(m_spaceEnd[size_t(end)])])
            break;
        const int next = m_spaceEnd[size_t(end)];
        const bool funModifier = m_grammar == Grammar::Member && QStringRef(&m_text, p, end - p) == QLatin1String("fun")
                                 && QStringRef(&m_text, next, qMin(9, n - next)) == QLatin1String("interface");
        if (!funModifier && !isModifierAt(p, end))
            break;
        p = next;
    }
    parts.keywordStart = p;
    parts.keywordEnd = m_wordEnd[size_t(p)];
    return parts;
}
