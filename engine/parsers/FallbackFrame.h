#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <vector>

class TextLines;

// The pieces the regex fallbacks share. The fallbacks match their patterns
// against the raw text; a pattern that would start with "^\s*" is tried once
// per line, at the line's first non-white character, so runs of blank lines
// cost one pass, and every pattern is written so that one attempt costs no
// more than the text it matches.

// A pattern of one fallback call (multi-line, ASCII classes).
QRegularExpression fallbackPattern(const QString& pattern);

// The match of `pattern` starting exactly at `at` (no match when it fails).
QRegularExpressionMatch matchAt(const QRegularExpression& pattern, const QString& text, int at);

// Whether the text at `at` starts with one of `words`. A pattern that can only
// match from one of its words is tried where this holds, not on every line.
bool startsWithAnyOf(const QString& text, int at, std::initializer_list<QLatin1String> words);

// Every match of `pattern` from `from` on, left to right, without overlaps;
// `visit` returns where the search resumes (the match end for plain passes).
void forEachMatch(const QRegularExpression& pattern, const QString& text,
                  const std::function<int(const QRegularExpressionMatch&)>& visit);

// Where a declaration anchored at a line start may begin.
enum class LineLead {
    AnyWhiteSpace, // "^\s*": blank lines above count as part of the match
    BlanksAndTabs, // "^[ \t]*"
    None,          // "^": the first column
};

// One place a line-anchored pattern is tried.
struct LineStart {
    int start = 0;            // first character the declaration may begin with
    int matchStart = 0;       // where the whole match begins (blank lines above included)
    int lineStart = 0;        // offset of that character's line
    bool spaceBefore = false; // white space from an allowed line start leads up to `start`
};

// Tries `attempt` at each line's lead in text order, the way a global match
// of the anchored pattern would: lines that begin inside the previous match
// are passed over. `attempt` returns the match end, or -1.
void forEachLineStart(const QString& text, const TextLines& lines, LineLead lead,
                      const std::function<int(const LineStart&)>& attempt);

// The same for patterns that begin "(?:^|[\n<delimiter>])\s*": the attempt
// gets each first non-white character that follows the text start, a line
// feed or the delimiter across white space only.
void forEachDelimitedStart(const QString& text, QChar delimiter,
                           const std::function<int(int)>& attempt);

bool isWordChar(QChar c);

// skipPatternSpace for callers whose positions repeat (several matches that end at
// one shared closing character): the last answer is kept, so a long run of
// white space after that character is read once.
class SpaceSkipper {
public:
    explicit SpaceSkipper(const QString& text) : m_text(text) {}
    int from(int at);

private:
    const QString& m_text;
    int m_at = -1;
    int m_end = -1;
};
bool isIdentifierStart(QChar c);
// The end of the identifier "[A-Za-z_]\w*" at `at`, or `at` when none starts there.
int identifierEnd(const QString& text, int at);

// Sorted positions of one character, for "the first at or after" questions
// asked in any order.
class CharPositions {
public:
    CharPositions(const QString& text, QChar c);
    int firstFrom(int at) const; // -1 when none
private:
    std::vector<int> m_positions;
};

// snippetFromBraceBlock for many declarations of one text, each answered
// without reading the text beyond its own block: braces are paired once, with
// comments and literals passed over as that function does. Long blocks are cut.
class BraceBlockSnippets {
public:
    BraceBlockSnippets(const QString& text, const TextLines& lines);
    // With `limit` (the next declaration's offset), a block that never
    // closes ends before the line that holds it: run on, it would take in
    // every later declaration's calls as its own.
    QString at(int start, int limit = -1) const;
    // The brace that closes the "{" at `open`, as the snippets pair it, or -1.
    int closeOf(int open) const;

private:
    int closingBrace(size_t braceIndex) const;

    const QString& m_text;
    const TextLines& m_lines;
    std::vector<int> m_opens;  // every "{" of the text
    std::vector<int> m_closes; // its closing brace, -1 unclosed, -2 not in code
};

// Bounds the member scans of one file: nested bodies are scanned again for
// every level, so hostile nesting could otherwise cost the square of the text.
class MemberScanBudget {
public:
    explicit MemberScanBudget(int textSize);
    // True (and charged) when a body of this size may still be scanned.
    bool take(int bodySize);

private:
    qint64 m_left;
};

// The text between the brace just before `afterBrace` and the brace that
// brings the count of braces back to zero (the rest of the text when none
// does, or `limit` when that comes first), the line of that brace and the
// offset the body stops at. Braces are paired once per text; the body is cut
// only while the budget lasts (`scanned` false otherwise).
struct BraceBody {
    QString text;
    int line = 1;
    int end = 0;
    bool scanned = false;
};
class BraceBodies {
public:
    BraceBodies(const QString& text, const TextLines& lines);
    BraceBody braceBodyAfter(int afterBrace, int limit = -1);

private:
    const QString& m_text;
    const TextLines& m_lines;
    std::vector<int> m_close; // per "{" offset: its closing "}" or -1
    MemberScanBudget m_budget;
};

// Members of the file lines of a body: each member's line, counted from the
// body's first line, moved by `lineShift`.
QVariantList shiftMemberLines(QVariantList members, int lineShift);

// Appends a symbol unless its name is empty or already taken.
void pushUniqueSymbol(QSet<QString>& seen, QVariantList& symbols, const QVariantMap& symbol);

// "%1 top-level symbols".
QString topLevelSummary(int count);

// Completes a fallback's result: the symbols (with snippet call relations
// when `linkCalls`), the dependencies, the related files and the summary.
void completeFallbackResult(QVariantMap& result, const QString& path, QVariantList symbols,
                            bool linkCalls, const QVariantList& dependencies);

// The parameter list "\([^;{}]*\)" and what must follow it: for the "(" at
// `open`, the last ")" before the next ";", "{" or "}" after which `suffixEnd`
// (taking the offset of that ")") matches. Answers for openings in text order
// read each stretch between those characters once.
class ParameterListEnds {
public:
    ParameterListEnds(const QString& text, std::function<int(int)> suffixEnd);
    // The end of the whole match, or -1.
    int matchEnd(int open);

private:
    const QString& m_text;
    std::function<int(int)> m_suffixEnd;
    int m_segmentEnd = -1; // stretch last read: its end
    int m_segmentStart = -1;
    int m_lastClose = -1; // its last usable ")" and the match end after it
    int m_lastEnd = -1;
};

// The end of the run of allowed characters that starts at `from`, for
// positions asked in rising order: a run is read once, not once per question.
class RunEnds {
public:
    RunEnds(const QString& text, std::function<bool(QChar)> allowed);
    int endFrom(int from);

private:
    const QString& m_text;
    std::function<bool(QChar)> m_allowed;
    int m_from = -1;
    int m_end = -1;
};

// Words separated by white space, each word a maximal run of non-white
// characters: `runEnd(at)`, for `at` at the start of a word, is the start of
// the first word from there on that `inRun` rejects, or the text size. Each
// word is judged once, however many runs pass over it.
class WordRuns {
public:
    WordRuns(const QString& text, std::function<bool(const QStringRef&)> inRun);
    int runEnd(int at);

private:
    const QString& m_text;
    std::function<bool(const QStringRef&)> m_inRun;
    std::vector<int> m_memo;
};

// The length of the longest prefix of `word` made only of whole `words`
// (none of which is a prefix of another), and how many were used.
int wordsPrefixLength(const QStringRef& word, const QStringList& words, int* count = nullptr);
