#include "relations/NamesakeRelations.h"

namespace {

// Below this size a group is scanned; above it the hashes pay off.
constexpr int kScanLimit = 16;

constexpr quint64 kBase = 1000003ULL;

quint64 power(int exponent)
{
    quint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= kBase;
    return result;
}

// Calls visit(start, hash) for every window of `length` characters.
template <typename Visit>
void forEachWindow(const QString& text, int length, Visit visit)
{
    if (length <= 0 || length > text.size())
        return;
    const QChar* data = text.constData();
    const quint64 top = power(length - 1);
    quint64 hash = 0;
    for (int i = 0; i < length; ++i)
        hash = hash * kBase + data[i].unicode();
    if (visit(0, hash))
        return;
    for (int start = 1; start + length <= text.size(); ++start) {
        hash =
            (hash - data[start - 1].unicode() * top) * kBase + data[start + length - 1].unicode();
        if (visit(start, hash))
            return;
    }
}

quint64 wholeHash(const QString& text)
{
    quint64 hash = 0;
    forEachWindow(text, text.size(), [&hash](int, quint64 value) {
        hash = value;
        return true;
    });
    return hash;
}

bool compatible(const QString& left, const QString& right)
{
    return left.isEmpty() || right.isEmpty() || left == right || left.contains(right)
           || right.contains(left);
}

} // namespace

bool NamesakeRelations::hasDuplicate(int line, const QString& trimmedSnippet)
{
    if (m_snippets.empty())
        return false;
    if (line > 0
        && (m_lines.contains(line - 1) || m_lines.contains(line) || m_lines.contains(line + 1)))
        return true;
    if (trimmedSnippet.isEmpty() || m_hasEmptySnippet)
        return true;
    if (!m_indexed) {
        for (const QString& snippet : m_snippets) {
            if (compatible(snippet, trimmedSnippet))
                return true;
        }
        return false;
    }
    return containsShorterEntry(trimmedSnippet) || isInsideLongerEntry(trimmedSnippet);
}

void NamesakeRelations::add(int line, const QString& trimmedSnippet)
{
    if (line > 0)
        m_lines.insert(line);
    if (trimmedSnippet.isEmpty())
        m_hasEmptySnippet = true;
    m_snippets.push_back(trimmedSnippet);
    const int position = int(m_snippets.size()) - 1;
    if (m_indexed) {
        index(position);
    } else if (position + 1 > kScanLimit) {
        m_indexed = true;
        for (int i = 0; i <= position; ++i)
            index(i);
    }
}

void NamesakeRelations::index(int position)
{
    const QString& snippet = m_snippets[size_t(position)];
    if (snippet.isEmpty())
        return;
    m_snippetsByLength[snippet.size()][wholeHash(snippet)].append(position);
    for (auto it = m_windowsByLength.begin(); it != m_windowsByLength.end(); ++it)
        indexWindows(it.key(), it.value(), position);
}

void NamesakeRelations::indexWindows(int windowLength, QHash<quint64, int>& windows,
                                     int position) const
{
    forEachWindow(m_snippets[size_t(position)], windowLength, [&](int, quint64 hash) {
        windows.insert(hash, position); // later entries replace earlier ones; any one will do
        return false;
    });
}

// Whether an entry equals the snippet or lies inside it.
bool NamesakeRelations::containsShorterEntry(const QString& snippet) const
{
    for (auto byLength = m_snippetsByLength.cbegin(); byLength != m_snippetsByLength.cend();
         ++byLength) {
        const int length = byLength.key();
        if (length > snippet.size())
            continue;
        const Hashes& hashes = byLength.value();
        bool found = false;
        forEachWindow(snippet, length, [&](int start, quint64 hash) {
            const auto candidates = hashes.constFind(hash);
            if (candidates == hashes.constEnd())
                return false;
            const QStringRef window = snippet.midRef(start, length);
            for (const int position : candidates.value()) {
                if (window == m_snippets[size_t(position)]) {
                    found = true;
                    return true;
                }
            }
            return false;
        });
        if (found)
            return true;
    }
    return false;
}

// Whether a longer entry holds the snippet.
bool NamesakeRelations::isInsideLongerEntry(const QString& snippet)
{
    auto windows = m_windowsByLength.find(snippet.size());
    if (windows == m_windowsByLength.end()) {
        windows = m_windowsByLength.insert(snippet.size(), QHash<quint64, int>());
        for (int i = 0; i < int(m_snippets.size()); ++i)
            indexWindows(snippet.size(), windows.value(), i);
    }
    const auto candidate = windows.value().constFind(wholeHash(snippet));
    if (candidate == windows.value().constEnd())
        return false;
    if (m_snippets[size_t(candidate.value())].contains(snippet))
        return true;
    // Two texts with one hash: settle it by scanning.
    for (const QString& entry : m_snippets) {
        if (entry.contains(snippet))
            return true;
    }
    return false;
}
