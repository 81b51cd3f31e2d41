/*
 * Shared machinery for finding declarations with regexes and cutting out their text. The drivers
 * pick offsets, hand them to a callback and use the match end it returns to decide what to pass
 * over. Small helpers remember earlier answers so that overlapping questions do not reread the
 * text. BraceBlockSnippets turns an offset into a short preview and BraceBodies into a full body;
 * the first pairs braces through a lexer, the second counts raw braces, so they can disagree about
 * braces in comments or strings. The classes that keep a reference to the text need it to outlive
 * them and stay unchanged.
 */
#include "parsers/FallbackFrame.h"

#include "analysis/FactsOnly.h"
#include "links/TextScan.h"

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "relations/RelationPasses.h"
#include "relations/SnippetRelations.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int kBlockSnippetLines = 18;
// A block snippet is a preview: one holding a megabyte-long line would be
// copied whole for every declaration on that line.
constexpr int kBlockSnippetCharacters = 4000;
// A brace that opens inside a comment or literal is paired by reading on from
// it; this far and no further, so that many such braces stay cheap.
constexpr int kStrayBraceReach = 4096;
// Nested bodies are scanned once per level; this many times the text at most.
constexpr int kMemberScanPasses = 8;

} // namespace

QRegularExpression fallbackPattern(const QString& pattern)
{
    // The multiline option lets "^" and "$" match at every line break and not just at the ends of
    // the text.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption);
}

QRegularExpressionMatch matchAt(const QRegularExpression& pattern, const QString& text, int at)
{
    // Passing an offset instead of a substring leaves the preceding text visible to "^" and
    // lookbehinds. The UTF-16 check is off because it would cost a pass over the text on every
    // attempt, so the text must already be valid.
    return pattern.match(text, at, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchoredMatchOption
                             | QRegularExpression::DontCheckSubjectStringMatchOption);
}

bool startsWithAnyOf(const QString& text, int at, std::initializer_list<QLatin1String> words)
{
    const QStringView rest = QStringView(text).mid(at);
    return std::any_of(words.begin(), words.end(),
                       [&rest](QLatin1String word) { return rest.startsWith(word); });
}

void forEachMatch(const QRegularExpression& pattern, const QString& text,
                  const std::function<int(const QRegularExpressionMatch&)>& visit)
{
    int from = 0;
    // The bound is inclusive so that an empty match at the very end of the text is still found.
    while (from <= text.size()) {
        const QRegularExpressionMatch match =
            pattern.match(text, from, QRegularExpression::NormalMatch,
                          QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return;
        const int resume = visit(match);
        if (resume < 0)
            return;
        // The callback can move the search forward but not back: after a match 3..7, a return of 5
        // resumes at 7 and a return of 12 at 12. An empty match moves on by one character, or the
        // loop would find it for ever.
        from =
            qMax(resume, match.capturedEnd() > match.capturedStart() ? match.capturedEnd()
                                                                     : match.capturedStart() + 1);
    }
}

void forEachLineStart(const QString& text, const TextLines& lines, LineLead lead,
                      const std::function<int(const LineStart&)>& attempt)
{
    const int n = text.size();
    int previousEnd = 0;
    bool previousBlank = false;
    int previousStart = -1;
    int blankRunStart = -1; // first blank line after the previous match, in the current run
    for (int line = 1; line <= lines.count(); ++line) {
        const int lineStart = lines.startOf(line);
        // The end leaves out the line feed; the last line has none and ends with the text.
        const int lineEnd = line < lines.count() ? lines.startOf(line + 1) - 1 : n;
        int start = lineStart;
        if (lead == LineLead::AnyWhiteSpace) {
            while (start < lineEnd && isPatternSpace(text.at(start)))
                ++start;
        } else if (lead == LineLead::BlanksAndTabs) {
            while (start < lineEnd
                   && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
                ++start;
        }
        // Only AnyWhiteSpace treats a line as blank. The other leads still try an empty line, with
        // `start` at its end.
        const bool blank = start >= lineEnd && lead == LineLead::AnyWhiteSpace;
        if (blank) {
            // A blank line that begins inside the previous match already belongs to it and cannot
            // start the next one.
            if (blankRunStart < 0 && lineStart >= previousEnd)
                blankRunStart = lineStart;
        } else if (lineStart >= previousEnd) {
            LineStart candidate;
            candidate.start = start;
            // For "\n\n  foo" the attempt gets start 4, lineStart 2 and matchStart 0, since the
            // two blank lines belong to the match.
            candidate.matchStart = blankRunStart >= 0 ? blankRunStart : lineStart;
            candidate.lineStart = lineStart;
            candidate.spaceBefore =
                start > lineStart || (previousBlank && previousStart >= previousEnd);
            const int end = attempt(candidate);
            if (end >= 0)
                previousEnd = end;
        }
        if (!blank)
            blankRunStart = -1;
        previousBlank = blank;
        previousStart = lineStart;
    }
}

void forEachDelimitedStart(const QString& text, QChar delimiter,
                           const std::function<int(int)>& attempt)
{
    const int n = text.size();
    int previousEnd = 0;
    int latestStart = 0; // where the match could begin; -1 when no delimiter leads here
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // The line feed is handled ahead of other white space because it opens a new start, while
        // blanks leave latestStart as it was.
        if (c == QLatin1Char('\n')) {
            latestStart = i + 1;
            continue;
        }
        if (isPatternSpace(c))
            continue;
        // In "a; b c" with ";" as delimiter, "a" and "b" are tried but "c" is not, as "b" leads up
        // to it. If the match at "a" also took the ";", latestStart lies before previousEnd and
        // "b" is passed over, since matches may not share the delimiter.
        if (latestStart >= 0 && latestStart >= previousEnd) {
            const int end = attempt(i);
            if (end >= 0)
                previousEnd = end;
        }
        latestStart = c == delimiter ? i : -1;
    }
}

int SpaceSkipper::from(int at)
{
    if (at != m_at) {
        m_at = at;
        m_end = skipPatternSpace(m_text, at);
    }
    return m_end;
}

bool isWordChar(QChar c)
{
    return isAsciiWordChar(c);
}

bool isIdentifierStart(QChar c)
{
    return isAsciiIdentifierStart(c);
}

int identifierEnd(const QString& text, int at)
{
    // Returning `at` unchanged means no identifier; from the start of "ab1-c" the result is 3.
    if (at >= text.size() || !isIdentifierStart(text.at(at)))
        return at;
    int end = at + 1;
    while (end < text.size() && isWordChar(text.at(end)))
        ++end;
    return end;
}

CharPositions::CharPositions(const QString& text, QChar c)
{
    // The scan runs left to right, so the positions are sorted, as the binary search in firstFrom
    // requires. With positions 4 and 9, firstFrom(5) gives 9 and firstFrom(10) gives -1.
    for (int i = text.indexOf(c); i >= 0; i = text.indexOf(c, i + 1))
        m_positions.push_back(i);
}

int CharPositions::firstFrom(int at) const
{
    const auto found = std::lower_bound(m_positions.cbegin(), m_positions.cend(), at);
    return found == m_positions.cend() ? -1 : *found;
}

BraceBlockSnippets::BraceBlockSnippets(const QString& text, const TextLines& lines)
    : m_text(text), m_lines(lines)
{
    // Every "{" is recorded; those the lexer reads as code are paired.
    BraceLexState state = BraceLexState::Code;
    // The stack holds indexes into m_opens rather than text offsets, so a closing brace can fill
    // its slot in m_closes directly.
    std::vector<size_t> stack;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const int at = i;
        // The state is noted before the step because braceLexStep changes both it and `i`.
        const bool code = state == BraceLexState::Code;
        const QChar brace = braceLexStep(text, i, state);
        // Braces the lexer passed over in a comment or literal (and any it
        // stepped past) are still openings a declaration may point at.
        for (int k = at; k < i; ++k) {
            if (text.at(k) == QLatin1Char('{')) {
                const bool paired = code && k == at && brace == QLatin1Char('{');
                m_opens.push_back(k);
                m_closes.push_back(paired ? -1 : -2);
                if (paired)
                    stack.push_back(m_opens.size() - 1);
            }
        }
        // A closing brace with nothing open is ignored, so it cannot upset later pairs.
        if (brace == QLatin1Char('}') && !stack.empty()) {
            m_closes[stack.back()] = at;
            stack.pop_back();
        }
    }
}

int BraceBlockSnippets::closingBrace(size_t braceIndex) const
{
    const int close = m_closes[braceIndex];
    if (close != -2)
        return close;
    // Read on from a brace the file's own lexing saw in a comment or literal.
    BraceLexState state = BraceLexState::Code;
    // The first step reads the opening brace itself and raises the depth to 1, so the brace that
    // returns it to 0 is the partner. The answer is not stored; each question about such a brace
    // reads again.
    int depth = 0;
    const int open = m_opens[braceIndex];
    const int limit = qMin(m_text.size(), open + kStrayBraceReach);
    int i = open;
    while (i < limit) {
        const int at = i;
        const QChar brace = braceLexStep(m_text, i, state);
        if (brace == QLatin1Char('{'))
            ++depth;
        else if (brace == QLatin1Char('}') && --depth == 0)
            return at;
    }
    return -1;
}

int BraceBlockSnippets::closeOf(int open) const
{
    const auto found = std::lower_bound(m_opens.cbegin(), m_opens.cend(), open);
    // The offset must be exactly that of a "{", unlike in at(), which takes the first opening at
    // or after its start.
    if (found == m_opens.cend() || *found != open)
        return -1;
    return closingBrace(size_t(found - m_opens.cbegin()));
}

QString BraceBlockSnippets::at(int start, int limit) const
{
    const int n = m_text.size();
    if (n == 0 || start < 0 || start >= n)
        return QString();
    const auto found = std::lower_bound(m_opens.cbegin(), m_opens.cend(), start);
    const int close = found == m_opens.cend() ? -1 : closingBrace(size_t(found - m_opens.cbegin()));
    if (close < 0 && limit > start) {
        // The lines of the declaration up to the next one, at most three.
        const int first = m_lines.lineOfOffset(start);
        const int last = qMax(first, qMin(first + 2, m_lines.lineOfOffset(limit) - 1));
        QStringList shown;
        for (int line = first; line <= last; ++line)
            shown << m_lines.snippet(line, 0);
        return shown.join(QLatin1Char('\n'));
    }
    if (close < 0)
        return m_lines.snippet(m_lines.lineOfOffset(start), 2);

    // The block from `start` through its brace, trimmed, without leading noise
    // lines, read only as far as the lines it keeps.
    const int end = close + 1;
    int from = skipPatternSpace(m_text, start);
    while (from < end) {
        int lineEnd = m_text.indexOf(QLatin1Char('\n'), from);
        // The line is cut at the closing brace so that text after the block does not affect the
        // noise test.
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        if (!isBraceSnippetNoiseLine(m_text.midRef(from, lineEnd - from).trimmed().toString()))
            break;
        from = skipPatternSpace(m_text, lineEnd);
    }
    QString block;
    int lineCount = 0;
    int at = from;
    // The loop may enter a 19th line only to learn that there is one; it then returns the 18 lines
    // already gathered plus the dots. A block of exactly 18 lines leaves without them.
    while (at < end && lineCount <= kBlockSnippetLines) {
        int lineEnd = m_text.indexOf(QLatin1Char('\n'), at);
        if (lineEnd < 0 || lineEnd >= end)
            lineEnd = end;
        ++lineCount;
        if (lineCount > kBlockSnippetLines)
            return block + QStringLiteral("\n...");
        if (lineCount > 1)
            block += QLatin1Char('\n');
        // One character beyond the limit is copied so that the size test can see the overflow: a
        // line of a million characters costs a copy of 4001.
        block += m_text.midRef(at, qMin(lineEnd - at, kBlockSnippetCharacters + 1));
        if (block.size() > kBlockSnippetCharacters)
            return block.left(kBlockSnippetCharacters).trimmed() + QStringLiteral(" ...");
        at = lineEnd + 1;
    }
    return block.trimmed();
}

MemberScanBudget::MemberScanBudget(int textSize)
    : m_left(qint64(kMemberScanPasses) * textSize + (1 << 20))
{}

bool MemberScanBudget::take(int bodySize)
{
    // A refusal charges nothing, so a smaller body asked for later may still fit.
    if (bodySize > m_left)
        return false;
    m_left -= bodySize;
    return true;
}

BraceBodies::BraceBodies(const QString& text, const TextLines& lines)
    : m_text(text), m_lines(lines), m_close(size_t(text.size()), -1), m_budget(text.size())
{
    // Counting from an opener finds the same closer as pairing with a stack.
    std::vector<int> open;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('{')) {
            open.push_back(i);
        } else if (text.at(i) == QLatin1Char('}') && !open.empty()) {
            // The innermost open brace takes the closer, and braces in comments and strings count
            // as well. Openings still on the stack at the end keep -1.
            m_close[size_t(open.back())] = i;
            open.pop_back();
        }
    }
}

// In "f{a{b}c}" an afterBrace of 2 gives the body "a{b}c" with end 7; a limit of 4 cuts it to
// "a{".
BraceBody BraceBodies::braceBodyAfter(int afterBrace, int limit)
{
    BraceBody body;
    const int brace = afterBrace - 1;
    body.line = m_lines.lineOfOffset(brace);
    body.end = qMax(afterBrace, 0);
    if (brace < 0 || brace >= m_text.size())
        return body;
    const int close = m_close[size_t(brace)];
    // Entries exist only for "{" offsets, so an afterBrace that does not follow one is treated
    // like an unclosed brace and runs to the end of the text.
    int end = close < 0 ? m_text.size() : close;
    // A limit before afterBrace is raised to it, which gives an empty body rather than a negative
    // length.
    if (limit >= 0)
        end = qMax(afterBrace, qMin(end, limit));
    body.end = end;
    // A body refused by the budget still has its line and end set, so the caller can carry on past
    // it.
    if (!m_budget.take(end - afterBrace))
        return body;
    body.text = m_text.mid(afterBrace, end - afterBrace);
    body.scanned = true;
    return body;
}

QVariantList shiftMemberLines(QVariantList members, int lineShift)
{
    const QString lineKey = QStringLiteral("line");
    for (QVariant& member : members) {
        QVariantMap map = member.toMap();
        // Let go of the list's copy first: a record only the list held is
        // then changed where it is instead of being copied.
        member = QVariant();
        map.insert(lineKey, map.value(lineKey).toInt() + lineShift);
        member = map;
    }
    return members;
}

void pushUniqueSymbol(QSet<QString>& seen, QVariantList& symbols, const QVariantMap& symbol)
{
    const QString name = symbol.value(QStringLiteral("name")).toString();
    // The first symbol of a name stays, so `seen` must be the same set for all calls that fill one
    // list.
    if (name.isEmpty() || seen.contains(name))
        return;
    seen.insert(name);
    symbols.append(symbol);
}

QString topLevelSummary(int count)
{
    return QStringLiteral("%1 top-level symbols").arg(count);
}

void completeFallbackResult(QVariantMap& result, const QString& path, QVariantList symbols,
                            bool linkCalls, const QVariantList& dependencies)
{
    // The order of tests matters: deferLinking is called only when linking is wanted and enabled,
    // and when it returns true the symbols are stored here without the pass.
    if (linkCalls && linkingCallsInFile() && !deferLinking(applySnippetCallRelations))
        symbols = applySnippetCallRelations(symbols);
    result.insert(QStringLiteral("summary"), topLevelSummary(symbols.size()));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("dependencies"), dependencies);
    result.insert(QStringLiteral("relatedFiles"), SymbolParser::findRelatedFiles(path));
}

ParameterListEnds::ParameterListEnds(const QString& text, std::function<int(int)> suffixEnd)
    : m_text(text), m_suffixEnd(std::move(suffixEnd))
{}

int ParameterListEnds::matchEnd(int open)
{
    const int n = m_text.size();
    const int from = open + 1;
    if (from > n)
        return -1;
    auto isStop = [](QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
    };
    // An opening inside the stretch last read has the same stop character ahead of it, so the
    // stored answer serves it too. An opening outside makes the stretch be read afresh.
    if (!(from >= m_segmentStart && from <= m_segmentEnd && m_segmentStart >= 0)) {
        int end = from;
        while (end < n && !isStop(m_text.at(end)))
            ++end;
        m_segmentStart = from;
        m_segmentEnd = end;
        m_lastClose = -1;
        m_lastEnd = -1;
        // The greedy list takes the last ")" of the stretch that the suffix accepts.
        for (int i = end - 1; i >= from; --i) {
            if (m_text.at(i) != QLatin1Char(')'))
                continue;
            const int matchEnd = m_suffixEnd(i);
            if (matchEnd >= 0) {
                m_lastClose = i;
                m_lastEnd = matchEnd;
                break;
            }
        }
    }
    // In "f(a)(b) {", with a suffix that accepts blanks and "{", both openings get the end found
    // after the ")" at 6. When the stored ")" lies before this opening, no usable one follows and
    // the answer is -1.
    return m_lastClose >= from ? m_lastEnd : -1;
}

RunEnds::RunEnds(const QString& text, std::function<bool(QChar)> allowed)
    : m_text(text), m_allowed(std::move(allowed))
{}

int RunEnds::endFrom(int from)
{
    // Everything from m_from up to m_end is allowed, so any position between them shares the end.
    // m_end itself also qualifies, as the run starting there is empty. The predicate must keep
    // giving the same answer for a character.
    if (m_from >= 0 && from >= m_from && from <= m_end)
        return m_end;
    int end = from;
    while (end < m_text.size() && m_allowed(m_text.at(end)))
        ++end;
    m_from = from;
    m_end = end;
    return end;
}

// The extra memo slot lets the offset just past the text be stored like any other.
WordRuns::WordRuns(const QString& text, std::function<bool(const QStringRef&)> inRun)
    : m_text(text), m_inRun(std::move(inRun)), m_memo(size_t(text.size()) + 1, -1)
{}

int WordRuns::runEnd(int at)
{
    const int n = m_text.size();
    std::vector<int> visited;
    int result = n;
    int word = at;
    while (word < n) {
        // A word met on an earlier run already knows its end, and the words passed on the way here
        // share it.
        if (m_memo[size_t(word)] >= 0) {
            result = m_memo[size_t(word)];
            break;
        }
        int end = word;
        while (end < n && !isPatternSpace(m_text.at(end)))
            ++end;
        // White space at `at` makes an empty word, which ends the run on the spot.
        if (end == word || !m_inRun(m_text.midRef(word, end - word))) {
            result = word;
            break;
        }
        visited.push_back(word);
        word = skipPatternSpace(m_text, end);
    }
    // For "a b ; c" with only letters accepted, runEnd(0) is 4 and the words at 0 and 2 both store
    // it, so runEnd(2) needs no scan.
    for (const int start : visited)
        m_memo[size_t(start)] = result;
    // A first word that was rejected is not among the visited ones, so its own answer is stored
    // here.
    if (at <= n)
        m_memo[size_t(at)] = result;
    return result;
}

int wordsPrefixLength(const QStringRef& word, const QStringList& words, int* count)
{
    int at = 0;
    int used = 0;
    bool progressed = true;
    while (progressed && at < word.size()) {
        progressed = false;
        for (const QString& candidate : words) {
            // The first candidate that fits is taken for good: "getsetX" with "get" and "set"
            // gives length 6 and count 2. With "a" listed before "ab", "abc" would stop at 1,
            // which is why no word may be a prefix of another. An empty word would match without
            // advancing and keep the loop running.
            if (word.mid(at).startsWith(candidate)) {
                at += candidate.size();
                ++used;
                progressed = true;
                break;
            }
        }
    }
    if (count)
        *count = used;
    return at;
}
