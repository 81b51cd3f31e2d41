#include "relations/SnippetRelations.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <vector>

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"
#include "relations/RelationLinkTable.h"
#include "relations/RelationPasses.h"

namespace {

// What a snippet must contain for each pattern below to match at all: most
// snippets are turned away from a pattern without running it.
const QLatin1String kCallNamePatternNeeds[] = {
    QLatin1String("("),
    QLatin1String("."),
    QLatin1String("$this"),
};

const QRegularExpression* callNamePatterns()
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(QStringLiteral("\\.\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(
            QStringLiteral("\\[\\s*\\$this\\s*,\\s*['\"]([A-Za-z_][A-Za-z0-9_]*)['\"]\\s*\\]")),
    };
    return patterns;
}
constexpr int kCallNamePatternCount = 3;
// The first two patterns are also matched by scanCallNames, which gives the
// same names without running them.
constexpr int kScannedPatternCount = 2;

// What one pass over a snippet tells of it: whether it holds a surrogate,
// and which patterns it holds what they need for (as kCallNamePatternNeeds).
struct SnippetMarks {
    bool surrogate = false;
    bool needs[kCallNamePatternCount] = {};
};

SnippetMarks markSnippet(const QString& snippet)
{
    SnippetMarks marks;
    bool dollar = false;
    for (const QChar c : snippet) {
        const ushort unit = c.unicode();
        if (unit == '(')
            marks.needs[0] = true;
        else if (unit == '.')
            marks.needs[1] = true;
        else if (unit == '$')
            dollar = true;
        else if (c.isSurrogate())
            marks.surrogate = true;
    }
    marks.needs[2] = dollar && snippet.contains(kCallNamePatternNeeds[2]);
    return marks;
}

// What the space class of the patterns matches: ASCII only, as the patterns
// are compiled without Unicode properties (so are their word classes).
bool isSpaceUnit(ushort unit)
{
    return unit == ' ' || (unit >= '\t' && unit <= '\r');
}

// The matches of the first pattern (`member` false: an identifier that
// starts a word, then "(") or the second (`member`: ".", the identifier, then
// "("), white space allowed before the parenthesis and after the dot; each
// reported as found(start, length) of its identifier. No two matches of
// either pattern can overlap, so each candidate place is tested on its own.
template <typename Found>
void scanCallNames(const QString& text, bool member, Found found)
{
    const ushort* data = text.utf16();
    const int size = text.size();
    int i = 0;
    while (i < size) {
        int start = i;
        if (member) {
            if (data[i] != '.') {
                ++i;
                continue;
            }
            start = i + 1;
            while (start < size && isSpaceUnit(data[start]))
                ++start;
            if (start >= size || !isAsciiIdentifierStart(QChar(data[start]))) {
                i = start;
                continue;
            }
        } else if (!isAsciiIdentifierStart(QChar(data[i]))
                   || (i > 0 && isAsciiWordChar(QChar(data[i - 1])))) {
            ++i;
            continue;
        }
        int end = start + 1;
        while (end < size && isAsciiWordChar(QChar(data[end])))
            ++end;
        int next = end;
        while (next < size && isSpaceUnit(data[next]))
            ++next;
        if (next < size && data[next] == '(')
            found(start, end - start);
        i = end;
    }
}

// The span of the declaration's own header line: the first line that is not
// blank and not an annotation or attribute line (@Override, [HttpGet], #[test]).
QPair<int, int> headerLineSpan(const QString& snippet)
{
    int start = 0;
    while (start < snippet.size()) {
        int end = snippet.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = snippet.size();
        const QStringRef line = snippet.midRef(start, end - start).trimmed();
        const bool decoration = line.startsWith(QLatin1Char('@'))
                                || line.startsWith(QLatin1Char('['))
                                || line.startsWith(QLatin1String("#["));
        if (!line.isEmpty() && !decoration)
            return {start, end};
        start = end + 1;
    }
    return {0, 0};
}

} // namespace

namespace {

// A call written after a path ("Type::make", "a::Type::make", "self::make"),
// the path ending at `at` (after its "::"), as the tree linkers read it.
CallName snippetPathCallAt(const QString& snippet, int at, const QStringRef& name)
{
    int from = at;
    while (from > 0) {
        const QChar c = snippet.at(from - 1);
        if (!isAsciiWordChar(c) && c != QLatin1Char(':') && c != QLatin1Char('<')
            && c != QLatin1Char('>') && c != QLatin1Char('\\') && c != QLatin1Char('$'))
            break;
        --from;
    }
    const QString path = snippet.mid(from, at - 2 - from);
    const QString last = path.section(QLatin1String("::"), -1).section(QLatin1Char('\\'), -1);
    if (last == QLatin1String("self") || last == QLatin1String("static"))
        return callNameThrough(name.toString(), QStringLiteral("self"));
    return callNameFromCalleeText(path + QStringLiteral("::") + name);
}

// What a call found at `start` in a snippet is made on: the receiver before
// a ".", "->" or "?." in front of the name, as its last word, or
// "(expression)" when no word ends there (a call's result, a literal).
CallName snippetReceiverAt(const QString& snippet, int start, const QStringRef& name)
{
    int at = start;
    while (at > 0 && isSpaceUnit(snippet.at(at - 1).unicode()))
        --at;
    if (at > 1 && snippet.at(at - 1) == QLatin1Char(':') && snippet.at(at - 2) == QLatin1Char(':'))
        return snippetPathCallAt(snippet, at, name);
    if (at > 0 && snippet.at(at - 1) == QLatin1Char('.'))
        at -= (at > 1 && snippet.at(at - 2) == QLatin1Char('?')) ? 2 : 1;
    else if (at > 1 && snippet.at(at - 1) == QLatin1Char('>')
             && snippet.at(at - 2) == QLatin1Char('-'))
        at -= 2;
    else
        return bareCallName(name.toString());
    while (at > 0 && isSpaceUnit(snippet.at(at - 1).unicode()))
        --at;
    int word = at;
    while (word > 0
           && (isAsciiWordChar(snippet.at(word - 1)) || snippet.at(word - 1) == QLatin1Char('$')))
        --word;
    const QString receiver =
        word < at ? snippet.mid(word, at - word) : QStringLiteral("(expression)");
    return callNameThrough(name.toString(), receiver);
}

// True when the name at `start` is declared there, not called: the word
// before it is a keyword that names a function ("function inner(",
// "def inner(", "func inner(", "fun inner(", "fn inner(", "function* gen(").
// A function's snippet shows the functions nested in it that way, and it does
// not call them by declaring them.
bool isDeclaredAt(const QString& snippet, int start)
{
    static const QSet<QString> keywords = {
        QStringLiteral("function"), QStringLiteral("def"), QStringLiteral("func"),
        QStringLiteral("fun"),      QStringLiteral("fn"),
    };
    int end = start;
    while (
        end > 0
        && (isSpaceUnit(snippet.at(end - 1).unicode()) || snippet.at(end - 1) == QLatin1Char('*')))
        --end;
    if (end == start)
        return false;
    int word = end;
    // The longest keyword is eight letters: no further look back is needed.
    while (word > 0 && end - word <= 8 && isAsciiWordChar(snippet.at(word - 1)))
        --word;
    if (word == end || end - word > 8 || (word > 0 && isAsciiWordChar(snippet.at(word - 1))))
        return false;
    // A keyword reached through a dot or "->" is a member, never a keyword.
    if (word > 0
        && (snippet.at(word - 1) == QLatin1Char('.') || snippet.at(word - 1) == QLatin1Char('>')))
        return false;
    return keywords.contains(snippet.mid(word, end - word));
}

// True when the name at `start` begins a method written in script's short
// form (`run() {`, `async load(id): Promise<T> {` in an object literal or a
// class): its parameter list is followed by a body, never so a call's
// arguments.
bool isShorthandMethodAt(const QString& snippet, int start, int length)
{
    int i = start + length;
    while (i < snippet.size() && isSpaceUnit(snippet.at(i).unicode()))
        ++i;
    if (i >= snippet.size() || snippet.at(i) != QLatin1Char('('))
        return false;
    int depth = 0;
    for (; i < snippet.size(); ++i) {
        const QChar c = snippet.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            break;
    }
    if (i >= snippet.size())
        return false;
    bool annotated = false;
    for (++i; i < snippet.size(); ++i) {
        const QChar c = snippet.at(i);
        if (c == QLatin1Char('{'))
            return true;
        if (c == QLatin1Char(':') && !annotated) {
            annotated = true;
            continue;
        }
        if (isSpaceUnit(c.unicode()) && c != QLatin1Char('\n'))
            continue;
        // A return type runs to the body's brace.
        if (!annotated || c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('=')
            || c == QLatin1Char(','))
            return false;
    }
    return false;
}

// Every call name of the snippet as snippetCallNames finds them, repeats
// included, appended to `names` as views of `snippet` (or of `ownName`);
// with `calls`, each also as the call it is, receiver included.
void appendSnippetCallNames(const QString& snippet, const QString& ownName,
                            std::vector<QStringRef>& names, std::vector<CallName>* calls = nullptr,
                            bool script = false)
{
    if (snippet.isEmpty())
        return;
    // Where the declaration's own name appears as "name(": its first place on
    // the header line is the declaration itself, not a call.
    int ownCount = 0;
    int firstOwn = -1;
    int firstOwnCount = 0;
    const auto found = [&](int start, int length) {
        const QStringRef name = snippet.midRef(start, length);
        if (!ownName.isEmpty() && name == ownName) {
            ++ownCount;
            if (firstOwn < 0 || start < firstOwn) {
                firstOwn = start;
                firstOwnCount = 1;
            } else if (start == firstOwn) {
                ++firstOwnCount;
            }
        } else if (!isDeclaredAt(snippet, start)
                   && !(script && isShorthandMethodAt(snippet, start, length))) {
            names.push_back(name);
            if (calls)
                calls->push_back(snippetReceiverAt(snippet, start, name));
        }
    };
    const QRegularExpression* patterns = callNamePatterns();
    // A text the regular expressions refuse as UTF-16 gives no names; the
    // scan below would read it unit by unit.
    const SnippetMarks marks = markSnippet(snippet);
    const bool plainScan = !marks.surrogate;
    for (int i = 0; i < kCallNamePatternCount; ++i) {
        if (!marks.needs[i])
            continue;
        if (plainScan && i < kScannedPatternCount) {
            scanCallNames(snippet, i == 1, found);
            continue;
        }
        auto it = patterns[i].globalMatch(snippet);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            found(match.capturedStart(1), match.capturedLength(1));
        }
    }
    if (ownCount > 0) {
        const QPair<int, int> header = headerLineSpan(snippet);
        // Every other place of the name is a call.
        const bool declaredOnHeader = firstOwn >= header.first && firstOwn < header.second;
        if (!declaredOnHeader || firstOwnCount < ownCount) {
            names.push_back(QStringRef(&ownName));
            if (calls)
                calls->push_back(bareCallName(ownName));
        }
    }
}

// Types whose snippet is their whole body.
bool isTypeDeclarationKind(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("class"),  QStringLiteral("interface"), QStringLiteral("enum"),
        QStringLiteral("struct"), QStringLiteral("trait"),     QStringLiteral("protocol"),
        QStringLiteral("type"),   QStringLiteral("namespace"), QStringLiteral("module"),
    };
    return kinds.contains(kind);
}

} // namespace

QSet<QString> scriptCallNamesFromSnippet(const QString& snippet)
{
    return snippetCallNames(snippet, QString());
}

QSet<QString> snippetCallNames(const QString& snippet, const QString& ownName)
{
    std::vector<QStringRef> found;
    appendSnippetCallNames(snippet, ownName, found);
    QSet<QString> names;
    for (const QStringRef& name : found)
        names.insert(name.toString());
    return names;
}

QVector<CallName> snippetCallNamesOf(const QVariantMap& symbol, const QString& key,
                                     const RelationLinkPass& pass)
{
    std::vector<QStringRef> names;
    std::vector<CallName> calls;
    const QString snippet = symbol.value(QStringLiteral("snippet")).toString();
    const QString ownName = symbol.value(QStringLiteral("name")).toString();
    appendSnippetCallNames(snippet, ownName, names, &calls);
    if (pass.treeLinked) {
        calls.erase(
            std::remove_if(calls.begin(), calls.end(),
                           [&](const CallName& call) { return !pass.snippetMayLink(key, call); }),
            calls.end());
    }
    std::sort(calls.begin(), calls.end());
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    return QVector<CallName>(calls.begin(), calls.end());
}

QVariantList applySnippetCallRelations(const QVariantList& symbols)
{
    return applyNamedCallPass(symbols, snippetCallNamesOf);
}

QVariantList finishSnippetCallRelations(QVariantList symbols, RelationLinkPass& pass)
{
    return finishNamedCallPasses(std::move(symbols), pass, {snippetCallNamesOf});
}

void linkScriptSnippetCalls(const QVariantList& symbols, RelationLinkPass& pass)
{
    static const QString kSnippet = QStringLiteral("snippet");
    static const QString kName = QStringLiteral("name");
    static const QString kKind = QStringLiteral("kind");
    RelationLinkTable& table = pass.linkTable();
    std::vector<QStringRef> names; // reused for every symbol
    std::vector<CallName> calls;   // likewise
    SymbolOccurrenceKeys occurrences;
    forEachHeldSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString key = occurrences.next(symbolKey(symbol));
        // A class's snippet holds its methods' declarations, not calls.
        if (isTypeDeclarationKind(symbol.value(kKind).toString()))
            return;
        const QString* snippet = storedString(symbol, kSnippet);
        const QString* name = storedString(symbol, kName);
        const QString snippetText = snippet ? QString() : symbol.value(kSnippet).toString();
        const QString nameText = name ? QString() : symbol.value(kName).toString();
        names.clear();
        calls.clear();
        appendSnippetCallNames(snippet ? *snippet : snippetText, name ? *name : nameText, names,
                               &calls, true);
        if (calls.empty())
            return;
        // In name order, each once, as linkCallsByNames links them.
        std::sort(calls.begin(), calls.end());
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        const int caller = table.slotFor(key);
        for (const CallName& callee : calls) {
            if (!pass.snippetMayLink(key, callee))
                continue;
            const auto scoped = callee.throughReceiver ? pass.scopedTargets.constEnd()
                                                       : pass.scopedTargets.constFind(callee.name);
            if (scoped == pass.scopedTargets.constEnd())
                table.linkCallThrough(pass, caller, callee, false);
            else if (!scoped->isEmpty())
                table.linkCallTo(pass, caller, table.indexedSlotFor(*scoped), false);
        }
    });
}
