/*
 * Finds calls by name in Objective-C, shell and VB.NET text with patterns and character scans, and
 * attaches them to an analysis that already lists the text's symbols. applyTextCallSites drives
 * it: the text is blanked of noise first, then line tables and bracket pairs are built from that
 * blanked text, so every offset and line number refers to the same string. A first pass walks the
 * symbol tree, marks the lines symbols take up and gives each owner the sites of its body. A
 * second pass collects from the runs of lines left unmarked, so it has to come after the first.
 * Both passes go through collectRange, which picks the language's collector, and siteListFor,
 * which drops repeats and applies the limit.
 */
#include "relations/TextCallSites.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"
#include "relations/ObjcMessageSelector.h"
#include "relations/ShellNoiseBlanker.h"

namespace {

// One call as a collector finds it, repeats included. The qualifier depends on the language: a
// receiver's name, "(expression)" for an Objective-C receiver that is not a plain word, "new" for
// a VB construction, or empty for a bare call.
struct TextCallSite {
    QString name;
    QString qualifier;
    int line = 0;
};
using TextCallSites = std::vector<TextCallSite>;

// Both limits count distinct sites, after repeats are dropped: this one for each owner symbol, the
// next for all lines outside symbols together.
constexpr int kSymbolSiteLimit = 200;
constexpr int kModuleSiteLimit = 300;
// Symbols below this depth keep their members untouched.
constexpr int kDeepestVisitedDepth = 3;

// ASCII is decided by range tests; other characters fall back to Unicode's letters and numbers, so
// a receiver with accented letters is still read as one word.
bool isObjcWordChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
               || u == '_';
    return c.isLetterOrNumber();
}

// The blanked text of one file with its line table.
struct BlankedSource {
    QString text;
    QStringList lines;
    // Starts as the table of an empty string; applyTextCallSites replaces it once `text` holds the
    // blanked source.
    TextLines lineTable{QString()};
    // The "[" / "]" pairs, filled for objc.
    NestingPairs brackets;

    int lineCount() const { return lines.size(); }

    int lineAt(int offset) const { return lineTable.lineOfOffset(offset); }
};

// Reads lines `first` to `last` in two scans, message sends and then C-style calls, so `out` is
// not in source order. When siteListFor reaches its limit, the C calls of the range are therefore
// dropped before its sends.
void collectObjcSites(const BlankedSource& source, int first, int last, TextCallSites& out)
{
    // The lookbehind refuses a name that follows a dot, an arrow, "@" or a colon, and keeps a
    // match from starting inside a word. `p->run(` and `@selector(` give nothing, while `f(g(x))`
    // gives both f and g, because a match ends at its own "(".
    static const QRegularExpression cCall(QStringLiteral("(?<![\\w.>@:])([A-Za-z_]\\w*)\\s*\\("));
    // Words that can stand before "(" but are not listed as calls. The comparison is
    // case-sensitive, and the set applies to C-style calls alone, not to message selectors.
    static const QSet<QString> keywords = {
        QStringLiteral("if"),
        QStringLiteral("for"),
        QStringLiteral("while"),
        QStringLiteral("switch"),
        QStringLiteral("return"),
        QStringLiteral("sizeof"),
        QStringLiteral("typeof"),
        QStringLiteral("catch"),
        QStringLiteral("selector"),
        QStringLiteral("encode"),
        QStringLiteral("protocol"),
        QStringLiteral("synchronized"),
        QStringLiteral("autoreleasepool"),
        QStringLiteral("defined"),
        QStringLiteral("NSLog"),
        QStringLiteral("assert"),
        QStringLiteral("__typeof__"),
        QStringLiteral("__typeof"),
        QStringLiteral("dispatch_async"),
    };
    const QString& text = source.text;
    const int length = text.size();
    // A range that starts past the last line becomes empty at the text's end. `rangeEnd` is
    // exclusive: it is the start of the line after `last`, or the text's length when `last` is the
    // final line or beyond.
    const int rangeStart = first <= source.lineCount() ? source.lineTable.startOf(first) : length;
    int rangeEnd = last < source.lineCount() ? source.lineTable.startOf(last + 1) : length;
    rangeEnd = qMin(rangeEnd, length);

    // Moves one character at a time rather than jumping to the closing bracket, so nested sends
    // are met too: `[[Foo alloc] init]` is read first at the outer "[" and then at the inner one.
    for (int open = rangeStart; open < rangeEnd; ++open) {
        if (text.at(open) != QLatin1Char('['))
            continue;
        const int close = source.brackets.match[size_t(open)];
        // A send counts only when its bracket has a partner that does not lie past the range; one
        // running on into later lines outside the range is left out.
        if (close < 0 || close > rangeEnd
            || source.brackets.depth[size_t(open)] > kDeepestReadObjcSend)
            continue;
        const QString selector = objcMessageSelector(text, open, close);
        if (selector.isEmpty())
            continue;
        // The receiver is a plain name only if a word starts right after "[" and white space
        // follows it. `[foo bar]` gives "foo"; in `[[Foo alloc] init]` the outer run is empty, and
        // in `[self.view show]` it stops at the dot, so both keep "(expression)".
        int runEnd = open + 1;
        while (runEnd < close && isObjcWordChar(text.at(runEnd)))
            ++runEnd;
        QString qualifier = QStringLiteral("(expression)");
        if (runEnd > open + 1 && runEnd < close && text.at(runEnd).isSpace())
            qualifier = text.mid(open + 1, runEnd - open - 1);
        out.push_back({selector, qualifier, source.lineAt(open)});
    }

    if (rangeEnd <= rangeStart)
        return;
    // The slice starts at a line start, so the lookbehind loses sight of nothing but a line break.
    // Match positions are relative to the slice, which is why `rangeStart` is added back before
    // the line is looked up.
    auto it = cCall.globalMatch(text.mid(rangeStart, rangeEnd - rangeStart));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (keywords.contains(name))
            continue;
        out.push_back({name, QString(), source.lineAt(rangeStart + match.capturedStart(1))});
    }
}

// Reads each line by itself with three patterns: constructions, `Call` statements, then names
// before "(". One call may be pushed twice, as `Call Foo(1)` is by the last two patterns; both
// entries have the same qualifier and name, so siteListFor keeps one.
void collectVbSites(const QStringList& lines, int first, int last, TextCallSites& out)
{
    static const QRegularExpression call(
        QStringLiteral("(?<![\\w.])(?:([A-Za-z_]\\w*)\\.)?([A-Za-z_]\\w*)\\s*\\("));
    static const QRegularExpression construct(QStringLiteral("\\bNew\\s+([A-Za-z_][\\w.]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression callStatement(
        QStringLiteral("^\\s*Call\\s+(?:([A-Za-z_]\\w*)\\.)?([A-Za-z_]\\w*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Entries must be lower case: VB names ignore case, and the found name is lowered before it is
    // looked up here.
    static const QSet<QString> keywords = {
        QStringLiteral("if"),      QStringLiteral("elseif"),     QStringLiteral("while"),
        QStringLiteral("for"),     QStringLiteral("select"),     QStringLiteral("case"),
        QStringLiteral("ctype"),   QStringLiteral("directcast"), QStringLiteral("trycast"),
        QStringLiteral("cint"),    QStringLiteral("cstr"),       QStringLiteral("cdbl"),
        QStringLiteral("cbool"),   QStringLiteral("clng"),       QStringLiteral("cdate"),
        QStringLiteral("cobj"),    QStringLiteral("cdec"),       QStringLiteral("csng"),
        QStringLiteral("cshort"),  QStringLiteral("cbyte"),      QStringLiteral("cchar"),
        QStringLiteral("gettype"), QStringLiteral("nameof"),     QStringLiteral("addressof"),
        QStringLiteral("sub"),     QStringLiteral("function"),   QStringLiteral("new"),
        QStringLiteral("not"),     QStringLiteral("and"),        QStringLiteral("or"),
        QStringLiteral("andalso"), QStringLiteral("orelse"),     QStringLiteral("return"),
        QStringLiteral("dim"),     QStringLiteral("as"),         QStringLiteral("of"),
        QStringLiteral("using"),   QStringLiteral("with"),       QStringLiteral("catch"),
        QStringLiteral("when"),    QStringLiteral("until"),      QStringLiteral("is"),
        QStringLiteral("isnot"),   QStringLiteral("typeof"),     QStringLiteral("throw"),
        QStringLiteral("handles"), QStringLiteral("implements"), QStringLiteral("property"),
        QStringLiteral("get"),     QStringLiteral("set"),        QStringLiteral("in"),
        QStringLiteral("to"),      QStringLiteral("step"),       QStringLiteral("do"),
        QStringLiteral("loop"),    QStringLiteral("then"),       QStringLiteral("else"),
        QStringLiteral("iif"),     QStringLiteral("synclock"),   QStringLiteral("raiseevent"),
    };
    // Line numbers count from 1 while the list counts from 0, hence the clamping at both ends and
    // the `i - 1` below.
    const int end = qMin(last, int(lines.size()));
    for (int i = qMax(first, 1); i <= end; ++i) {
        const QString& line = lines.at(i - 1);
        // Where the constructed type names start on this line, so that the general call pattern
        // does not list `New Foo(1)` a second time as a plain call of Foo.
        QSet<int> constructionColumns;
        auto constructions = construct.globalMatch(line);
        while (constructions.hasNext()) {
            const QRegularExpressionMatch match = constructions.next();
            const QString typeName = match.captured(1);
            // Only the last dotted part is kept. For `New Ns.Foo(1)` the dot is at 2, so the name
            // is "Foo" and its column is the match's start plus 3, just where the call pattern's
            // second group begins. Without a dot, -1 + 1 gives 0 and the whole name is used.
            const int dot = typeName.lastIndexOf(QLatin1Char('.'));
            out.push_back({typeName.mid(dot + 1), QStringLiteral("new"), i});
            constructionColumns.insert(match.capturedStart(1) + dot + 1);
        }
        const QRegularExpressionMatch statement = callStatement.match(line);
        // Needed for the form without parentheses, `Call Foo`, which the pattern for names before
        // "(" cannot see.
        if (statement.hasMatch())
            out.push_back({statement.captured(2), statement.captured(1), i});
        auto calls = call.globalMatch(line);
        while (calls.hasNext()) {
            const QRegularExpressionMatch match = calls.next();
            const QString name = match.captured(2);
            if (keywords.contains(name.toLower())
                || constructionColumns.contains(match.capturedStart(2)))
                continue;
            // A view, not a copy: a long line holds many calls.
            const QStringRef before = line.leftRef(match.capturedStart(0)).trimmed();
            // Skips event names after `RaiseEvent` and types in declarations: in `Dim x As List(Of
            // String)` the text before "List" ends with " As". The space in " As" keeps a word
            // that merely ends in those letters from counting.
            if (before.endsWith(QLatin1String("RaiseEvent"), Qt::CaseInsensitive)
                || before.endsWith(QLatin1String(" As"), Qt::CaseInsensitive))
                continue;
            out.push_back({name, match.captured(1), i});
        }
    }
}

// Shell's blank characters: tab, line feed, vertical tab, form feed, carriage
// return and space.
bool isShellBlank(ushort u)
{
    return u == ' ' || (u >= 9 && u <= 13);
}

// The length of the command separator at `at` (";", "&&", "||", "|", "$(",
// "`", "{", "(", ")", "}"), 0 when none starts there.
int shellSeparatorAt(const QString& line, int at)
{
    // Two-character separators are consumed whole, so the "(" of "$(" does not open another
    // segment. A single "&" returns 0 and splits nothing, which keeps `2>&1` in one piece. At the
    // line's end `next` is 0, so a trailing "|" has length 1.
    const ushort u = line.at(at).unicode();
    const ushort next = at + 1 < line.size() ? line.at(at + 1).unicode() : 0;
    switch (u) {
    case ';':
    case '`':
    case '{':
    case '(':
    case ')':
    case '}': return 1;
    case '|': return next == '|' ? 2 : 1;
    case '&': return next == '&' ? 2 : 0;
    case '$': return next == '(' ? 2 : 0;
    default: return 0;
    }
}

// A name a command can have: a letter or underscore, then letters, digits,
// underscores, colons, dots or dashes (ASCII only).
bool isShellCommandName(QStringView word)
{
    const auto isLetter = [](ushort u) {
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
    };
    // The first character settles most other words: an option such as `-x`, a variable such as
    // `$cmd` and a path such as `./run` or `/bin/ls` all fail here and give no site.
    if (word.isEmpty() || !isLetter(word.at(0).unicode()))
        return false;
    for (const QChar c : word.mid(1)) {
        const ushort u = c.unicode();
        if (!isLetter(u) && !(u >= '0' && u <= '9') && u != ':' && u != '.' && u != '-')
            return false;
    }
    return true;
}

void collectShellSites(const QStringList& lines, int first, int last, TextCallSites& out)
{
    // Words after which the segment's command is still to come; the scan steps over them.
    static const QSet<QString> prefixes = {
        QStringLiteral("if"),    QStringLiteral("then"),    QStringLiteral("else"),
        QStringLiteral("elif"),  QStringLiteral("while"),   QStringLiteral("until"),
        QStringLiteral("do"),    QStringLiteral("!"),       QStringLiteral("time"),
        QStringLiteral("exec"),  QStringLiteral("command"), QStringLiteral("builtin"),
        QStringLiteral("nohup"), QStringLiteral("eval"),
    };
    // Words that end the search of their segment without a site, so the words after them are not
    // taken for commands either.
    static const QSet<QString> nonCommands = {
        QStringLiteral("fi"),       QStringLiteral("done"),     QStringLiteral("esac"),
        QStringLiteral("for"),      QStringLiteral("case"),     QStringLiteral("in"),
        QStringLiteral("function"), QStringLiteral("select"),   QStringLiteral("local"),
        QStringLiteral("export"),   QStringLiteral("declare"),  QStringLiteral("readonly"),
        QStringLiteral("typeset"),  QStringLiteral("return"),   QStringLiteral("exit"),
        QStringLiteral("set"),      QStringLiteral("unset"),    QStringLiteral("shift"),
        QStringLiteral("source"),   QStringLiteral("."),        QStringLiteral("test"),
        QStringLiteral("["),        QStringLiteral("[["),       QStringLiteral("]]"),
        QStringLiteral("]"),        QStringLiteral("echo"),     QStringLiteral("printf"),
        QStringLiteral("cd"),       QStringLiteral("true"),     QStringLiteral("false"),
        QStringLiteral("break"),    QStringLiteral("continue"), QStringLiteral("trap"),
    };
    // The first word of each segment between separators that is neither a
    // prefix nor an assignment is the segment's command. One pass over each
    // line, no lists of segments or words.
    const int end = qMin(last, int(lines.size()));
    for (int i = qMax(first, 1); i <= end; ++i) {
        const QString& line = lines.at(i - 1);
        const int length = line.size();
        int at = 0;
        while (at <= length) {
            // The segment runs from `at` to the next separator or the line's end.
            int segmentEnd = at;
            int separator = 0;
            // The assignment in the condition keeps the length of the separator that stopped the
            // scan. If the line's end stops it instead, `separator` is 0, and the loop below
            // leaves before using it.
            while (segmentEnd < length && (separator = shellSeparatorAt(line, segmentEnd)) == 0)
                ++segmentEnd;
            int word = at;
            while (word < segmentEnd) {
                while (word < segmentEnd && isShellBlank(line.at(word).unicode()))
                    ++word;
                if (word >= segmentEnd)
                    break;
                int wordEnd = word;
                while (wordEnd < segmentEnd && !isShellBlank(line.at(wordEnd).unicode()))
                    ++wordEnd;
                const QString text = line.mid(word, wordEnd - word);
                word = wordEnd;
                // In `if FOO=1 grep x | sort`, "if" is a prefix and "FOO=1" holds "=", so both are
                // passed over and grep is the first segment's command. After the one-character
                // "|", the second segment gives sort.
                if (prefixes.contains(text) || text.contains(QLatin1Char('=')))
                    continue;
                if (!nonCommands.contains(text) && isShellCommandName(text))
                    out.push_back({text, QString(), i});
                // Whether or not it was listed, the first word that is not passed over decides the
                // segment; what follows it is arguments.
                break;
            }
            if (segmentEnd >= length)
                break;
            at = segmentEnd + separator;
        }
    }
}

// Keeps the first site of each qualifier and name, in the order collected, with that first site's
// line. `cut` is only ever set to true, never cleared, so one flag can gather the result of many
// calls.
QVariantList siteListFor(const TextCallSites& sites, int limit, bool* cut)
{
    QVariantList list;
    QSet<QString> seen;
    for (const TextCallSite& site : sites) {
        if (site.name.isEmpty())
            continue;
        // The qualifier is part of the identity: constructing Foo gives "new|Foo" and calling it
        // gives "|Foo", two separate entries.
        const QString key = site.qualifier + QLatin1Char('|') + site.name;
        if (seen.contains(key))
            continue;
        // Tested after the repeat check, so a list that is exactly full and then meets only
        // repeats is not reported as cut.
        if (list.size() >= limit) {
            // A distinct site past the limit: the list leaves it out.
            if (cut)
                *cut = true;
            break;
        }
        seen.insert(key);
        list.append(makeCallSiteItem(site.name, site.line, site.qualifier));
    }
    return list;
}

// Both line numbers are inclusive and count from 1; a range whose end lies before its start gives
// no sites. Any language other than the two named is read as shell, so the caller has to reject
// unsupported ones first.
TextCallSites collectRange(const BlankedSource& source, const QString& language, int first,
                           int last)
{
    TextCallSites sites;
    first = qMax(first, 1);
    if (last < first)
        return sites;
    if (language == QLatin1String("objc"))
        collectObjcSites(source, first, last, sites);
    else if (language == QLatin1String("vbnet"))
        collectVbSites(source.lines, first, last, sites);
    else
        collectShellSites(source.lines, first, last, sites);
    return sites;
}

} // namespace

bool isTextCallSiteOwnerKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("function"),  QStringLiteral("method"),   QStringLiteral("constructor"),
        QStringLiteral("procedure"), QStringLiteral("operator"), QStringLiteral("property"),
        QStringLiteral("event"),
    };
    return kinds.contains(kind);
}

// A single pass with two states, inside a string or not. The quotes that delimit a string stay and
// its contents become spaces. Since the string state is tested before comments, the apostrophe in
// "it's" does not start one.
QString blankVbNoise(const QString& text)
{
    // Decisions are read from `text` and written only to `out`, so characters already blanked
    // cannot affect later tests.
    QString out = text;
    const int length = text.size();
    bool inString = false;
    bool atLineStart = true;
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            // An open string carries over the line break, and then the next line does not count as
            // a fresh start where REM could begin a comment.
            atLineStart = !inString;
            continue;
        }
        if (inString) {
            if (c == QLatin1Char('"')) {
                // A doubled quote is an escaped quote, not the end. Six characters `"a""b"` come
                // out as a quote, four spaces and a quote; the extra step of `i` keeps the second
                // quote of the pair from closing the string.
                if (i + 1 < length && text.at(i + 1) == QLatin1Char('"')) {
                    out[i] = QLatin1Char(' ');
                    out[++i] = QLatin1Char(' ');
                } else {
                    inString = false;
                }
            } else {
                out[i] = QLatin1Char(' ');
            }
            continue;
        }
        // REM is a comment only as the first word of a line and only when white space or the
        // text's end follows, so `Remove(x)` stays code. The qMin keeps the view within the text
        // near its end.
        const bool remComment = atLineStart
                                && QStringRef(&text, i, qMin(3, length - i))
                                           .compare(QLatin1String("REM"), Qt::CaseInsensitive)
                                       == 0
                                && (i + 3 >= length || text.at(i + 3).isSpace());
        if (c == QLatin1Char('\'') || remComment) {
            while (i < length && text.at(i) != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
            --i; // the line feed is handled by the next round
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        if (!c.isSpace())
            atLineStart = false;
    }
    return out;
}

QVariantMap applyTextCallSites(QVariantMap analysis, const QString& text, const QString& language)
{
    BlankedSource source;
    if (language == QLatin1String("objc")) {
        source.text = blankCFamilyNoise(text);
    } else if (language == QLatin1String("shell")) {
        ShellNoiseBlanker blanker(text);
        blanker.scanCode(0, QChar());
        source.text = blanker.text;
    } else if (language == QLatin1String("vbnet")) {
        source.text = blankVbNoise(text);
    } else {
        return analysis;
    }
    // The order matters: lines, line table and bracket pairs all have to come from the text after
    // blanking, since the collectors mix offsets and line numbers from them.
    source.lines = source.text.split(QLatin1Char('\n'));
    source.lineTable = TextLines(source.text);
    if (language == QLatin1String("objc"))
        source.brackets = matchNestingPairs(source.text, QLatin1Char('['), QLatin1Char(']'));

    // Lines count from 1, with a spare slot at each end for symbols whose line is missing,
    // negative or past the text. Ten lines give 12 slots with `lastMark` 11; slots 0 and 11 are
    // never read as lines below.
    std::vector<bool> marked(size_t(source.lineCount() + 2), false);
    const int lastMark = int(marked.size()) - 1;

    // Taken out, so that the list alone holds the symbols and the sites are
    // written into them in place.
    QVariantList symbols = analysis.take(QStringLiteral("symbols")).toList();
    bool ownerSitesCut = false;
    updateSymbolTree(
        symbols,
        [&](QVariantMap& symbol, int) {
            const int line = symbol.value(QStringLiteral("line")).toInt();
            const int endLine = symbol.value(QStringLiteral("endLine")).toInt();
            // Every visited symbol has its first line marked, whatever its kind, so that a
            // declaration such as `Foo(` is not taken for a module call. The other lines of a
            // non-owner, such as a class, stay open unless an owner within covers them.
            marked[size_t(qBound(0, line, lastMark))] = true;
            // An owner that ends on its first line, or has no `endLine` (read as 0), gets no sites
            // of its own.
            if (!isTextCallSiteOwnerKind(symbol.value(QStringLiteral("kind")).toString())
                || endLine <= line)
                return;
            // The line numbers come from the analysis unchecked, so both ends are held within
            // `marked`.
            for (int l = qMax(line, 0); l <= endLine && l <= lastMark; ++l)
                marked[size_t(l)] = true;
            // Starts below the declaration line, where `Sub Foo(x)` would otherwise be listed as
            // Foo calling itself.
            const QVariantList sites =
                siteListFor(collectRange(source, language, line + 1, endLine), kSymbolSiteLimit,
                            &ownerSitesCut);
            if (!sites.isEmpty())
                symbol.insert(QStringLiteral("callSites"), sites);
        },
        [](int depth) { return depth < kDeepestVisitedDepth; });
    // Has to follow the walk, since the list was taken out of the analysis; an analysis that came
    // without symbols gets an empty list.
    analysis.insert(QStringLiteral("symbols"), symbols);

    TextCallSites moduleSites;
    int runStart = 0;
    // Runs one step past the last line so that a run reaching the end is closed too. With six
    // lines and 3 and 4 marked, the runs are 1 to 2 and 5 to 6, the second collected when `line`
    // is 7. A `runStart` of 0 means no run is open.
    for (int line = 1; line <= source.lineCount() + 1; ++line) {
        const bool open = line <= source.lineCount() && !marked[size_t(line)];
        if (open && runStart == 0)
            runStart = line;
        if (!open && runStart != 0) {
            const TextCallSites run = collectRange(source, language, runStart, line - 1);
            moduleSites.insert(moduleSites.end(), run.begin(), run.end());
            runStart = 0;
        }
    }
    bool moduleSitesCut = false;
    // All runs are joined before this, so a call repeated in separate stretches of the file is
    // listed once and the limit holds for the file as a whole.
    const QVariantList moduleList = siteListFor(moduleSites, kModuleSiteLimit, &moduleSitesCut);
    if (!moduleList.isEmpty())
        analysis.insert(QStringLiteral("moduleCallSites"), moduleList);
    // One notice covers all owners, however many of their lists were cut.
    if (ownerSitesCut)
        appendListCutNotice(analysis, QStringLiteral("call sites of each function"),
                            kSymbolSiteLimit);
    if (moduleSitesCut)
        appendListCutNotice(analysis, QStringLiteral("call sites outside functions"),
                            kModuleSiteLimit);
    return analysis;
}
