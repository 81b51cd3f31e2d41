/*
 * Reads shell function bodies by hand-written scans instead of regular expressions.
 * ShellCommandWords hands out command words one by one, resuming after the last word found. The
 * two free functions each answer one question about a whole body: which positional parameters it
 * uses, and whether it names an output command. Text with a lone surrogate half gives no words,
 * parameter numbers or output commands, so validity is settled before scanning. Remembered runs of
 * blanks and flags keep the scans from reading the same stretch again.
 */
#include "parsers/ShellBodies.h"

#include "analysis/TextHelpers.h"

namespace {

// The range from tab to carriage return includes the newline, so a word may follow its separator
// on a later line: after "&&" at a line end, the next line's first word is found.
bool isBlank(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameStart(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isWordChar(char16_t c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Whether `word` (ASCII) stands in the text at `p`.
bool hasWordAt(QStringView text, int p, QLatin1String word)
{
    // Guards the reads below against the end of the text. Word boundaries are not checked here;
    // callers test the neighbouring characters themselves.
    if (word.size() > text.size() - p)
        return false;
    for (int i = 0; i < word.size(); ++i) {
        if (text.at(p + i).unicode() != char16_t(word.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace

// Keeps a bare pointer into the text, and the views from next() point there too: the string must
// outlive them all and stay unchanged. Validity is checked once, for the range alone.
ShellCommandWords::ShellCommandWords(const QString& text, int start, int end)
    : m_text(text.constData()), m_start(start), m_end(end), m_next(start),
      m_valid(QStringView(text).mid(start, end - start).isValidUtf16())
{}

// The word that a search starting at `p` reads (each introducer standing at
// `p` tried in turn), or -1; skipBlanks keeps the pass linear over long runs
// of blank lines, which every line start in them would read again.
QStringView ShellCommandWords::next()
{
    // A regular expression search finds nothing in a body with a lone
    // surrogate half.
    if (!m_valid)
        return {};
    // In "a;b" the first call returns "a" and leaves m_next at 1; the second finds ";" there and
    // returns "b".
    for (int p = m_next; p < m_end; ++p) {
        const int word = commandWordAt(p);
        if (word < 0)
            continue;
        const int wordEnd = nameEnd(word);
        m_next = wordEnd;
        return QStringView(m_text + word, wordEnd - word);
    }
    // Later calls then skip the loop and return the empty view at once.
    m_next = m_end;
    return {};
}

bool ShellCommandWords::startsWith(int p, QLatin1String word) const
{
    // The length test must come first, or the view would reach past the end of the body.
    return word.size() <= m_end - p && QStringView(m_text + p, word.size()) == QLatin1String(word);
}

bool ShellCommandWords::wordAt(int p, QLatin1String word) const
{
    // The edges of the body count as word boundaries; characters outside it are not looked at,
    // even where the text goes on.
    return (p == m_start || !isWordChar(at(p - 1))) && startsWith(p, word)
           && (p + word.size() == m_end || !isWordChar(at(p + word.size())));
}

int ShellCommandWords::skipBlanks(int q)
{
    // Any offset inside a known run has the same end: with a run from 10 to 50, a search from 30
    // returns 50 without reading. The initial -1 values match no offset, and neither does an empty
    // run.
    if (q >= m_runFrom && q < m_runTo)
        return m_runTo;
    int r = q;
    while (r < m_end && isBlank(at(r)))
        ++r;
    m_runFrom = q;
    m_runTo = r;
    return r;
}

int ShellCommandWords::nameEnd(int word) const
{
    // The first character was already accepted as a name start. Colons, dots and hyphens may
    // follow, so "my-tool.sh" is one word.
    int i = word + 1;
    while (i < m_end) {
        const char16_t c = at(i);
        if (!isWordChar(c) && c != ':' && c != '.' && c != '-')
            break;
        ++i;
    }
    return i;
}

int ShellCommandWords::wordAfter(int q)
{
    const int s = skipBlanks(q);
    // A digit, quote, "$" or another separator after the blanks means that no command word starts
    // here.
    if (s >= m_end || !isNameStart(at(s)))
        return -1;
    for (const QLatin1String prefix :
         {QLatin1String("command"), QLatin1String("exec"), QLatin1String("time")}) {
        const int afterPrefix = s + prefix.size();
        // The blank after the prefix keeps "timeout" from being read as "time". One prefix is
        // skipped at most: "exec time foo" gives "time".
        if (startsWith(s, prefix) && afterPrefix < m_end && isBlank(at(afterPrefix))) {
            const int t = skipBlanks(afterPrefix);
            if (t < m_end && isNameStart(at(t)))
                return t;
            // No name follows the prefix, so the prefix is the command itself: "command -v foo"
            // gives "command".
            break;
        }
    }
    return s;
}

int ShellCommandWords::commandWordAt(int p)
{
    int word = -1;
    // A line start is tried before the character itself. If it gives no word, as on a line that
    // opens with "(", the switch below still treats the character as a separator.
    if (p == m_start || at(p - 1) == '\n')
        word = wordAfter(p);
    if (word >= 0)
        return word;
    switch (at(p)) {
    case ';':
    case '(':
    case '{':
    case '`': return wordAfter(p + 1);
    case '&':
    case '|':
        word = wordAfter(p + 1);
        // For "a && b" the search after the first "&" meets the second and fails, so it is tried
        // again past both. A single "&" or "|" is settled by the first try.
        if (word < 0 && p + 1 < m_end && at(p + 1) == at(p))
            word = wordAfter(p + 2);
        return word;
    case '$': return p + 1 < m_end && at(p + 1) == '(' ? wordAfter(p + 2) : -1;
    // The whole-word test also ensures a gap before the next name: "then" and "do" introduce a
    // command, while "done" does not count as "do".
    case 't': return wordAt(p, QLatin1String("then")) ? wordAfter(p + 4) : -1;
    case 'd': return wordAt(p, QLatin1String("do")) ? wordAfter(p + 2) : -1;
    case 'e': return wordAt(p, QLatin1String("else")) ? wordAfter(p + 4) : -1;
    default: return -1;
    }
}

namespace {

// "'[^'\n]*'" replaced by "''" throughout.
QString withSingleQuotesEmptied(const QString& body)
{
    QString text;
    text.reserve(body.size());
    const int size = body.size();
    // Everything before this offset is already in the output. It moves only when a pair is closed,
    // while the search offset also moves past unclosed quotes, which are thus copied with the text
    // around them.
    int copied = 0;
    int from = 0;
    while (true) {
        const int open = body.indexOf(QLatin1Char('\''), from);
        if (open < 0)
            break;
        int close = open + 1;
        while (close < size && body.at(close) != QLatin1Char('\'')
               && body.at(close) != QLatin1Char('\n'))
            ++close;
        if (close >= size || body.at(close) == QLatin1Char('\n')) {
            // Unclosed on its line: the next quote may open a pair of its own.
            from = open + 1;
            continue;
        }
        // "a '$1' b" becomes "a '' b", so a parameter that the shell would not expand is not
        // counted. Double-quoted text stays, as the shell expands parameters there.
        text.append(QStringView(body).mid(copied, open - copied));
        text.append(QLatin1String("''"));
        copied = close + 1;
        from = close + 1;
    }
    text.append(QStringView(body).mid(copied));
    return text;
}

// "\$\{?([1-9])\b" at `dollar`: the digit's offset, or -1.
int positionalDigitAt(QStringView text, int dollar)
{
    const int size = text.size();
    int digit = dollar + 1;
    if (digit < size && text.at(digit) == QLatin1Char('{'))
        ++digit;
    if (digit >= size || text.at(digit) < QLatin1Char('1') || text.at(digit) > QLatin1Char('9'))
        return -1;
    // "$10" and "$1x" are refused because a word character follows the digit, while "${1}" and
    // "${1:-x}" pass. A closing brace is not required.
    if (digit + 1 < size && isAsciiWordChar(text.at(digit + 1)))
        return -1;
    return digit;
}

// Reads "\b(?:local|declare|typeset|readonly)\s+(?:-\w+\s+)*([A-Za-z_]\w*)=["']?"
// followed by a positional parameter, at each keyword in turn.
class LocalParameters {
public:
    explicit LocalParameters(QStringView text) : m_text(text) {}

    // The declaration whose keyword starts at `p`: its name and digit, and
    // the offset of the digit; -1 when there is none.
    int readAt(int p, QString& name, int& digit)
    {
        const int size = m_text.size();
        if (p > 0 && isAsciiWordChar(m_text.at(p - 1)))
            return -1;
        int j = -1;
        // None of these keywords begins another, so their order does not matter; the blank
        // required below rules out longer words such as "locale".
        for (const QLatin1String keyword : {QLatin1String("local"), QLatin1String("declare"),
                                            QLatin1String("typeset"), QLatin1String("readonly")}) {
            if (hasWordAt(m_text, p, keyword)) {
                j = p + keyword.size();
                break;
            }
        }
        if (j < 0 || j >= size || !isBlank(m_text.at(j).unicode()))
            return -1;
        j = skipFlags(skipBlanks(j));
        if (j >= size || !isAsciiIdentifierStart(m_text.at(j)))
            return -1;
        const int nameStart = j;
        while (j < size && isAsciiWordChar(m_text.at(j)))
            ++j;
        if (j >= size || m_text.at(j) != QLatin1Char('='))
            return -1;
        const int nameEnd = j++;
        if (j < size && (m_text.at(j) == QLatin1Char('"') || m_text.at(j) == QLatin1Char('\'')))
            ++j;
        if (j >= size || m_text.at(j) != QLatin1Char('$'))
            return -1;
        const int at = positionalDigitAt(m_text, j);
        if (at < 0)
            return -1;
        // The outputs are written only on success. In 'local dir="$2"' the name spans offsets 6 to
        // 9, giving "dir", the digit is 2 and the returned offset is 12.
        name = m_text.mid(nameStart, nameEnd - nameStart).toString();
        digit = m_text.at(at).unicode() - '0';
        return at;
    }

private:
    int skipBlanks(int j) const
    {
        while (j < m_text.size() && isBlank(m_text.at(j).unicode()))
            ++j;
        return j;
    }

    // Past "(?:-\w+\s+)*" from `j`. Flags are read once: a keyword inside a
    // flag ("-local") starts a search whose flags end where the run read
    // before ends.
    int skipFlags(int j)
    {
        if (j >= m_flagsFrom && j < m_flagsTo)
            return m_flagsTo;
        const int from = j;
        const int size = m_text.size();
        while (j + 1 < size && m_text.at(j) == QLatin1Char('-')
               && isAsciiWordChar(m_text.at(j + 1))) {
            int k = j + 1;
            while (k < size && isAsciiWordChar(m_text.at(k)))
                ++k;
            // A flag counts only with a blank after it. At "-x=1" the run stops on the hyphen,
            // which is no name start, so readAt fails.
            if (k >= size || !isBlank(m_text.at(k).unicode()))
                break;
            j = skipBlanks(k);
        }
        m_flagsFrom = from;
        m_flagsTo = j;
        return j;
    }

    // Not owned: the text must outlive this reader. The remembered flag run below holds for this
    // text alone.
    QStringView m_text;
    int m_flagsFrom = -1;
    int m_flagsTo = -1;
};

} // namespace

ShellParameterUses shellParameterUses(const QString& body, bool knownValid)
{
    ShellParameterUses uses;
    // A pattern search of text with a lone surrogate half finds nothing, and
    // the quotes were not emptied either.
    const bool valid = knownValid || QStringView(body).isValidUtf16();
    const QString text = valid ? withSingleQuotesEmptied(body) : body;
    if (valid) {
        LocalParameters locals(text);
        for (int p = 0; p < text.size(); ++p) {
            // Only the first letters of the four keywords can start a declaration, so other
            // offsets are skipped cheaply.
            const QChar c = text.at(p);
            if (c != QLatin1Char('l') && c != QLatin1Char('d') && c != QLatin1Char('t')
                && c != QLatin1Char('r'))
                continue;
            QString name;
            int digit = 0;
            const int end = locals.readAt(p, name, digit);
            if (end < 0)
                continue;
            uses.declared.insert(digit, name);
            // Goes on after the digit, as a repeated pattern search would; a failed read moves on
            // by one character only.
            p = end;
        }
        // A separate pass, since parameters count whether or not a declaration names them.
        for (int p = 0; p < text.size(); ++p) {
            if (text.at(p) != QLatin1Char('$'))
                continue;
            const int digit = positionalDigitAt(text, p);
            if (digit < 0)
                continue;
            // Keeps the highest number, not how many are used: a body with just "$3" has a count
            // of 3.
            uses.count = qMax(uses.count, text.at(digit).unicode() - '0');
            p = digit;
        }
    }
    // Plain substring searches work on any text, so this is answered for invalid text too, from
    // the body with its quotes still filled.
    uses.remaining = text.contains(QLatin1String("$@")) || text.contains(QLatin1String("${@"))
                     || text.contains(QLatin1String("$*"));
    return uses;
}

bool namesOutputCommand(QStringView text, bool knownValid)
{
    if (!knownValid && !text.isValidUtf16())
        return false;
    const int size = text.size();
    for (int p = 0; p < size; ++p) {
        const QChar c = text.at(p);
        if (c != QLatin1Char('e') && c != QLatin1Char('p') && c != QLatin1Char('c'))
            continue;
        // Only letters, digits and underscores join words here: "concat" does not count as "cat",
        // but "my-cat" does. The word need not stand where a command would.
        if (p > 0 && isAsciiWordChar(text.at(p - 1)))
            continue;
        for (const QLatin1String word :
             {QLatin1String("echo"), QLatin1String("printf"), QLatin1String("cat")}) {
            const int end = p + word.size();
            if (hasWordAt(text, p, word) && (end == size || !isAsciiWordChar(text.at(end))))
                return true;
        }
    }
    return false;
}
