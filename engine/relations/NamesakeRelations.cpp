/*
 * Decides whether a new relation repeats one already held under the same kind and name. Entries
 * are only appended, so a position in the list stays valid and the hash tables can refer to
 * entries by it. Up to the scan limit a query compares against each entry; past it, queries go
 * through line and hash tables that later additions keep up to date. A matching hash is confirmed
 * on the text before it counts, so collisions cost time but do not change the answer.
 */
#include "relations/NamesakeRelations.h"

namespace {

// Below this size a group is scanned; above it the hashes pay off.
constexpr int kScanLimit = 16;

// Hashes are polynomials in this base, reduced modulo 2^64 by unsigned wraparound, so the
// subtraction in the rolling step stays exact.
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
    // The weight of a window's first character, needed to take that character out again when the
    // window moves on.
    const quint64 top = power(length - 1);
    quint64 hash = 0;
    for (int i = 0; i < length; ++i)
        hash = hash * kBase + data[i].unicode();
    // A visitor that returns true ends the walk.
    if (visit(0, hash))
        return;
    for (int start = 1; start + length <= text.size(); ++start) {
        // With length 2 over "abc", the hash of "ab" is a * kBase + b. Taking off a * kBase leaves
        // b, and b * kBase + c is the hash of "bc", so each step costs the same whatever the
        // length.
        hash =
            (hash - data[start - 1].unicode() * top) * kBase + data[start + length - 1].unicode();
        if (visit(start, hash))
            return;
    }
}

quint64 wholeHash(const QString& text)
{
    quint64 hash = 0;
    // Going through the window walk makes a whole snippet hash exactly like an equal window inside
    // a longer text, which both lookups depend on. Empty text has no window and yields 0.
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

// The index is copied deeply, so the two groups can grow apart; its positions fit the copy because
// the entries keep their order.
NamesakeRelations::NamesakeRelations(const NamesakeRelations& other)
    : m_entries(other.m_entries), m_hasEmptySnippet(other.m_hasEmptySnippet),
      m_index(other.m_index ? std::make_unique<Index>(*other.m_index) : nullptr)
{}

NamesakeRelations& NamesakeRelations::operator=(const NamesakeRelations& other)
{
    // Copies into a temporary, then moves from it, so the index is cloned in one place only.
    if (this != &other)
        *this = NamesakeRelations(other);
    return *this;
}

bool NamesakeRelations::areDuplicates(int line, const QString& trimmedSnippet, int otherLine,
                                      const QString& otherTrimmedSnippet)
{
    return (line > 0 && otherLine > 0 && qAbs(otherLine - line) <= 1)
           || compatible(otherTrimmedSnippet, trimmedSnippet);
}

bool NamesakeRelations::hasDuplicate(int line, const QString& trimmedSnippet)
{
    if (m_entries.isEmpty())
        return false;
    if (!m_index) {
        // The group holds at least one entry here, so an empty snippet on either side is enough
        // for a duplicate.
        if (trimmedSnippet.isEmpty() || m_hasEmptySnippet)
            return true;
        for (const Entry& entry : m_entries) {
            if ((line > 0 && entry.line > 0 && qAbs(entry.line - line) <= 1)
                || compatible(entry.snippet, trimmedSnippet))
                return true;
        }
        return false;
    }
    const QSet<int>& lines = m_index->lines;
    if (line > 0 && (lines.contains(line - 1) || lines.contains(line) || lines.contains(line + 1)))
        return true;
    if (trimmedSnippet.isEmpty() || m_hasEmptySnippet)
        return true;
    return containsShorterEntry(trimmedSnippet) || isInsideLongerEntry(trimmedSnippet);
}

void NamesakeRelations::add(int line, const QString& trimmedSnippet)
{
    if (trimmedSnippet.isEmpty())
        m_hasEmptySnippet = true;
    m_entries.append(Entry{line, trimmedSnippet});
    const int position = m_entries.size() - 1;
    if (m_index) {
        index(position);
    } else if (position + 1 > kScanLimit) {
        // Reached on adding the 17th entry: all 17 are indexed at once, and later additions index
        // only themselves.
        m_index = std::make_unique<Index>();
        for (int i = 0; i <= position; ++i)
            index(i);
    }
}

void NamesakeRelations::index(int position)
{
    const Entry& entry = m_entries[position];
    if (entry.line > 0)
        m_index->lines.insert(entry.line);
    const QString& snippet = entry.snippet;
    if (snippet.isEmpty())
        return;
    m_index->snippetsByLength[snippet.size()][wholeHash(snippet)].append(position);
    // Window tables exist only for lengths already queried. Each must take in the new entry, or a
    // later query of that length would miss it.
    for (auto it = m_index->windowsByLength.begin(); it != m_index->windowsByLength.end(); ++it)
        indexWindows(it.key(), it.value(), position);
}

void NamesakeRelations::indexWindows(int windowLength, QHash<quint64, int>& windows,
                                     int position) const
{
    forEachWindow(snippetAt(position), windowLength, [&](int, quint64 hash) {
        windows.insert(hash, position); // later entries replace earlier ones; any one will do
        return false;
    });
}

// Whether an entry equals the snippet or lies inside it.
bool NamesakeRelations::containsShorterEntry(const QString& snippet) const
{
    const QHash<int, Hashes>& snippetsByLength = m_index->snippetsByLength;
    for (auto byLength = snippetsByLength.cbegin(); byLength != snippetsByLength.cend();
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
                // Equal hashes do not prove equal text, so the characters are compared as well.
                if (window == snippetAt(position)) {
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
    QHash<int, QHash<quint64, int>>& windowsByLength = m_index->windowsByLength;
    auto windows = windowsByLength.find(snippet.size());
    // The first query of this length pays for hashing such windows in every entry; later ones
    // reuse the table.
    if (windows == windowsByLength.end()) {
        windows = windowsByLength.insert(snippet.size(), QHash<quint64, int>());
        for (int i = 0; i < m_entries.size(); ++i)
            indexWindows(snippet.size(), windows.value(), i);
    }
    const auto candidate = windows.value().constFind(wholeHash(snippet));
    // Equal texts have equal hashes, so a missing hash proves that no entry holds the snippet.
    if (candidate == windows.value().constEnd())
        return false;
    if (snippetAt(candidate.value()).contains(snippet))
        return true;
    // Two texts with one hash: settle it by scanning.
    for (const Entry& entry : m_entries) {
        if (entry.snippet.contains(snippet))
            return true;
    }
    return false;
}
