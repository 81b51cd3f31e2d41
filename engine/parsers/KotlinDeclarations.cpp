// The declaration walk of Kotlin files: headers found in the blanked text,
// each bounded by the next header at its own or a smaller indentation, type
// bodies walked for their members, callable bodies recorded for the call
// scan.

#include "parsers/KotlinParsing.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Type bodies nested deeper than this are not walked: hostile nesting can
// neither exhaust the stack nor make every level rescan the text.
constexpr int kMaxTypeNesting = 256;
// A longer declaration is cut after ten lines and closed with a line of three dots.
constexpr int kMaxSnippetLines = 10;
// A snippet line longer than this is cut: one line can hold thousands of
// declarations, and each would otherwise carry the whole line.
constexpr int kMaxSnippetLineLength = 500;
// How many code units after the keyword the name pattern sees. The bound keeps one match cheap,
// and a backquoted name must close within it.
constexpr int kIdentifierReach = 200;
// Wider than the reach for a name, since a property's type and its "=", "by" or "{" have to fit in
// as well.
constexpr int kPropertyReach = 400;

bool isIdentifierStart(QChar c)
{
    return isPatternWord(c) && !c.isDigit();
}

// The kinds whose braces hold members to walk. A typealias has the kind "type" and is left out, as
// it has no body.
bool isTypeKind(const QString& kind)
{
    return kind == QLatin1String("class") || kind == QLatin1String("interface")
           || kind == QLatin1String("object") || kind == QLatin1String("enum")
           || kind == QLatin1String("annotation");
}

bool isPlainIdentifier(const QStringRef& text)
{
    // The empty check comes first because at(0) needs a character. A digit may follow but not
    // lead: "x1" passes, "1x" does not.
    if (text.isEmpty() || !isIdentifierStart(text.at(0)))
        return false;
    return std::all_of(text.begin(), text.end(), isPatternWord);
}

// The name that ends just before a function's '(' and what stands before it.
struct FunctionHead {
    // Doubles as the cache key: -1 equals no real offset, so the first request is computed.
    int paren = -1;
    bool valid = false;
    int nameStart = 0;
    int nameEnd = 0;
    int dot = -1;      // the '.' before the name of an extension, else -1
    int scannedTo = 0; // nothing but white space lies in [scannedTo, nameStart) when dot < 0
};

// Walks one file. Symbols are returned up the recursion, nested in their type, while bodies of
// every depth are gathered flat in `out`. The cached head, the finder and the indentation are
// shared by all levels, which works because the walk moves forward through the text. The source is
// held by reference and must outlive the walk.
class KotlinWalk {
public:
    explicit KotlinWalk(const KotlinSource& source) : source(source), text(source.blanked) {}

    // The symbols whose headers lie in [from, to). `owner` is the name of the enclosing type,
    // empty at the top level; constructors take it as their name.
    QVariantList walk(int from, int to, int depth, const QString& owner);

    KotlinDeclarations out;

private:
    int regionEndOf(int start, const KotlinHeaderTable::Parts& parts, int to, int depth);
    const FunctionHead& functionHead(int paren);
    int indentationAt(int offset);
    // Also sets `membersFrom`, the offset at which ordinary members may begin after the entries.
    QVariantList enumEntries(int bodyStart, int bodyEnd, int& membersFrom) const;
    QString declarationSnippet(int first, int last, int from) const;

    const KotlinSource& source;
    // Blanking keeps the length, so an offset found here also addresses `source.raw`, from which
    // backquoted names and snippets are read.
    const QString& text;
    FunctionHead lastHead; // headers before one '(' share it
    // Headers are met in text order, so each search for a '(' goes on from
    // the last, and lines are counted once.
    ForwardFinder openParens{text, QStringLiteral("(")};
    // Lines are numbered from 1, so 0 means that no indentation has been measured yet.
    int indentLine = 0;
    int indent = 0;
};

int KotlinWalk::indentationAt(int offset)
{
    // Measured on the line that holds the offset, in code units, so a tab counts as one. Several
    // headers on one line share the cached value.
    const int line = source.lineOf(offset);
    if (line != indentLine) {
        indentLine = line;
        const int start = source.lines.startOf(line);
        indent = source.skipBlanks(start) - start;
    }
    return indent;
}

int KotlinWalk::regionEndOf(int start, const KotlinHeaderTable::Parts& parts, int to, int depth)
{
    // Inside a type the indentation decides, and the search starts after this keyword so that the
    // header does not find itself.
    if (depth > 0)
        return source.nextSiblingHeader(parts.keywordEnd, to, indentationAt(parts.keywordStart));
    // `start` may itself be in the sorted list, so the search is for a strictly greater offset:
    // with starts 0, 40 and 90, the region of 40 ends at 90. A lower bound would give 40 and an
    // empty region.
    const auto next =
        std::upper_bound(source.topLevelStarts.begin(), source.topLevelStarts.end(), start);
    return next == source.topLevelStarts.end() ? to : qMin(*next, to);
}

// Reads backwards from the '(' once per parenthesis, however many headers
// before it search for it.
const FunctionHead& KotlinWalk::functionHead(int paren)
{
    if (lastHead.paren == paren)
        return lastHead;
    FunctionHead head;
    head.paren = paren;
    int end = paren;
    // Kotlin allows white space between the name and its parenthesis.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    int start = end;
    if (end > 0 && text.at(end - 1) == QLatin1Char('`')) {
        start = end - 1;
        while (start > 0 && text.at(start - 1) != QLatin1Char('`')
               && text.at(start - 1) != QLatin1Char('.'))
            --start;
        // A backquoted name holding a dot is cut at that dot, which leaves
        // no valid name.
        head.valid = start > 0 && start < end - 1 && text.at(start - 1) == QLatin1Char('`');
        // Takes in the opening backquote: for "fun `a_b`(" the name spans offsets 4 to 9, both
        // quotes included, and is later read from the raw text in the same form.
        --start;
    } else {
        while (start > 0 && isPatternWord(text.at(start - 1)))
            --start;
        head.valid = isPlainIdentifier(QStringRef(&text, start, end - start));
    }
    head.nameStart = start;
    head.nameEnd = end;
    // A '.' before the name, even across white space or a line break, marks an extension.
    // Otherwise `scannedTo` tells the caller how far back the gap before the name reaches.
    int before = start;
    while (before > 0 && text.at(before - 1).isSpace())
        --before;
    head.scannedTo = before;
    if (before > 0 && text.at(before - 1) == QLatin1Char('.'))
        head.dot = before - 1;
    lastHead = head;
    return lastHead;
}

QVariantList KotlinWalk::enumEntries(int bodyStart, int bodyEnd, int& membersFrom) const
{
    // First pass: a ';' outside brackets ends the entry list. Without one the whole body is
    // entries, and `membersFrom` stays at the end, so the later member walk finds an empty range.
    int listEnd = bodyEnd;
    membersFrom = bodyEnd;
    int depth = 0;
    for (int i = bodyStart + 1; i < bodyEnd; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}')) {
            if (depth > 0)
                --depth;
        } else if (c == QLatin1Char(';') && depth == 0) {
            listEnd = i;
            membersFrom = i + 1;
            break;
        }
    }

    // Second pass: the list is split at commas outside brackets. "RED(1), GREEN { ... }" gives RED
    // and GREEN, as arguments and entry bodies never reach `part`.
    QVariantList entries;
    QString part;         // the code units of one entry outside brackets
    QVector<int> offsets; // where each of them stands
    auto takePart = [&]() {
        int end = part.size();
        while (end > 0 && part.at(end - 1).isSpace())
            --end;
        // Only the last word counts, which drops annotations in front of the entry: "@Deprecated
        // RED" yields RED. After a trailing comma or in an empty body the word is empty and no
        // entry is made.
        int start = end;
        while (start > 0 && !part.at(start - 1).isSpace())
            --start;
        const QStringRef name(&part, start, end - start);
        if (isPlainIdentifier(name)) {
            // The entry's own line: an earlier text holding the same name
            // does not move it.
            const int line = source.lineOf(offsets.at(start));
            entries.append(SymbolParser::makeSymbol(QStringLiteral("enum member"), name.toString(),
                                                    line, QString(), QVariantList(),
                                                    source.lines.snippet(line, 0)));
        }
        part.clear();
        // Must be emptied together with `part`: the two run in parallel, index by index.
        offsets.clear();
    };
    depth = 0;
    for (int i = bodyStart + 1; i < listEnd; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        if ((c == QLatin1Char(')') || c == QLatin1Char('}')) && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (c == QLatin1Char(',')) {
            takePart();
            continue;
        }
        part.append(c);
        offsets.append(i);
    }
    // The last entry needs no comma after it, so it is taken here.
    takePart();
    return entries;
}

// `from` is where the declaration starts: a long first line is shown from
// there, so that a declaration far along its line still shows itself.
QString KotlinWalk::declarationSnippet(int first, int last, int from) const
{
    // `first` and `last` count lines from 0, while startOf() counts from 1, hence the added ones
    // below.
    QStringList taken;
    const QString& raw = source.raw;
    for (int k = first; k <= last && k < source.lines.count() && taken.size() < kMaxSnippetLines;
         ++k) {
        int start = source.lines.startOf(k + 1);
        // Leaves out the line feed; the last line has none to leave out and runs to the end of the
        // text.
        const int end = k + 1 < source.lines.count() ? source.lines.startOf(k + 2) - 1 : raw.size();
        const bool later = k == first && from > start && from < end;
        // Moving the start can make the rest short enough. With 1200 units and a declaration at
        // 900, the last 300 are shown after "... "; with one at 100, 500 units are shown with dots
        // on both sides.
        if (end - start > kMaxSnippetLineLength && later)
            start = from;
        if (end - start > kMaxSnippetLineLength)
            taken.append((later ? QStringLiteral("... ") : QString())
                         + raw.mid(start, kMaxSnippetLineLength) + QStringLiteral(" ..."));
        else if (later && start == from)
            taken.append(QStringLiteral("... ") + raw.mid(start, end - start));
        else
            taken.append(raw.mid(start, end - start));
    }
    if (last - first > kMaxSnippetLines - 1)
        taken.append(QStringLiteral("..."));
    return taken.join(QLatin1Char('\n'));
}

QVariantList KotlinWalk::walk(int from, int to, int depth, const QString& owner)
{
    // Both patterns are anchored to the text just after the keyword, so they cannot pick up a name
    // further on. They are static to be compiled once.
    static const QRegularExpression identifier(QStringLiteral(R"(^\s*([A-Za-z_]\w*|`[^`]+`))"));
    // Skips type parameters and a receiver, then captures the name and the optional type. What
    // ends the match ("=", "by", "{", "get", a line break or the end of the window) tells below
    // whether an initializer follows.
    static const QRegularExpression propertyName(QStringLiteral(
        R"(^\s*(?:<[^>]*>\s*)?(?:[\w.<>?]+\.)?([A-Za-z_]\w*)\s*(?::\s*([^=\n{]+?))?\s*(?:=|by\b|\n|$|\{|get\b))"));

    QVariantList result;
    int pos = from;
    while (pos < to) {
        const int start = source.nextMemberHeader(pos, to);
        if (start < 0)
            break;
        const int headerFirst = source.skipBlanks(start);
        const KotlinHeaderTable::Parts parts = source.memberHeaders.partsAt(headerFirst);
        // The header begins in this range but its keyword lies beyond it, so it is not a member
        // here.
        if (parts.keywordStart >= to)
            break;
        const int keywordEnd = parts.keywordEnd;
        const QString keyword = text.mid(parts.keywordStart, keywordEnd - parts.keywordStart);
        // The header falls into three adjoining pieces: "@Inject private val x" gives the
        // annotations "@Inject", the modifiers "private" and the keyword "val".
        const QString annotations = kotlinSimplified(text, headerFirst, parts.annotationsEnd);
        const QString modifiers = kotlinSimplified(text, parts.annotationsEnd, parts.keywordStart);
        // The symbol's line is that of the keyword; its snippet starts at the annotations, which
        // may stand on earlier lines.
        const int line = source.lineOf(parts.keywordStart);
        const int regionEnd = regionEndOf(start, parts, to, depth);

        // An init block makes no symbol. It is stepped over as a whole, so that its local
        // variables are not listed as members of the type.
        if (keyword == QLatin1String("init")) {
            int k = keywordEnd;
            while (k < to && text.at(k).isSpace())
                ++k;
            if (k < regionEnd && text.at(k) == QLatin1Char('{')) {
                const int close = source.closerOf(k);
                if (close >= 0 && close < regionEnd) {
                    pos = close + 1;
                    continue;
                }
            }
            // No block closes within the region: go on after the statement, which still moves
            // `pos` past the keyword.
            pos = kotlinStatementEnd(text, keywordEnd, to) + 1;
            continue;
        }

        // Annotations and modifiers open the detail text; the branches below and the signature
        // scan extend it.
        QString detail = (annotations + QLatin1Char(' ') + modifiers).simplified();
        QString kind;
        QString name;
        int afterName = keywordEnd;
        int initializerStart = -1; // a property's, after its "=" or "by"
        if (keyword == QLatin1String("class") || keyword == QLatin1String("interface")
            || keyword == QLatin1String("object") || keyword == QLatin1String("typealias")) {
            if (keyword == QLatin1String("typealias"))
                kind = QStringLiteral("type");
            else if (modifiers.contains(QLatin1String("enum")))
                kind = QStringLiteral("enum");
            else if (keyword == QLatin1String("class")
                     && modifiers.contains(QLatin1String("annotation")))
                kind = QStringLiteral("annotation");
            else
                kind = keyword;
            const QRegularExpressionMatch match =
                identifier.match(text.midRef(keywordEnd, kIdentifierReach));
            if (match.hasMatch()) {
                // A backquoted name is blanked to one word: read it as written.
                name = source.raw.mid(keywordEnd + match.capturedStart(1), match.capturedLength(1));
                // A typealias gets no signature scan, so it needs no position after its name.
                if (kind != QLatin1String("type"))
                    afterName = keywordEnd + match.capturedEnd(1);
            } else if (keyword == QLatin1String("object")
                       && modifiers.contains(QLatin1String("companion"))) {
                // Kotlin's own default name for a companion without one. Any other object without
                // a name stays nameless and is passed over below.
                name = QStringLiteral("Companion");
            }
        } else if (keyword == QLatin1String("fun")) {
            kind = depth > 0 && !owner.isEmpty() ? QStringLiteral("method")
                                                 : QStringLiteral("function");
            int k = keywordEnd;
            while (k < regionEnd && text.at(k).isSpace())
                ++k;
            // Type parameters are skipped first, since a bound such as "<T : () -> Unit>" holds a
            // '(' that is not the parameter list.
            if (k < regionEnd && text.at(k) == QLatin1Char('<')) {
                const int close = source.closerOf(k);
                k = close >= 0 && close < regionEnd ? close + 1 : k + 1;
            }
            const int paren = openParens.find(k);
            if (paren >= 0 && paren < regionEnd) {
                const FunctionHead& head = functionHead(paren);
                // In "fun <T> List<T>.second()" `k` stands after the first '>', so the receiver
                // reads "List<T>". A '.' before `k` belongs to the type parameters or to earlier
                // text.
                if (head.dot >= k) {
                    if (head.valid) {
                        name = source.raw.mid(head.nameStart, head.nameEnd - head.nameStart);
                        detail = (detail + QStringLiteral(" extension of ")
                                  + text.mid(k, head.dot - k).trimmed())
                                     .simplified();
                    }
                } else if (head.valid && head.nameStart >= k && head.scannedTo <= k) {
                    name = source.raw.mid(head.nameStart, head.nameEnd - head.nameStart);
                }
                // The signature scan starts at the '(' and reads the parameters from there.
                afterName = paren;
            }
        } else if (keyword == QLatin1String("constructor")) {
            kind = QStringLiteral("constructor");
            name = owner.isEmpty() ? QStringLiteral("constructor") : owner;
        } else {
            // Whether a property is a constant rests on the "const" modifier alone; a plain "val"
            // stays a property.
            kind = modifiers.contains(QLatin1String("const")) ? QStringLiteral("constant")
                                                              : QStringLiteral("property");
            const QRegularExpressionMatch match =
                propertyName.match(text.midRef(keywordEnd, kPropertyReach));
            if (match.hasMatch()) {
                name = match.captured(1);
                // The initializer or delegate, whose calls are the property's.
                if (text.at(keywordEnd + match.capturedEnd(0) - 1) == QLatin1Char('=')
                    || match.captured(0).endsWith(QLatin1String("by")))
                    initializerStart = keywordEnd + match.capturedEnd(0);
                // For "private val size: Int = 3" the detail becomes "private val: Int"; without a
                // written type it ends at the keyword.
                const QString type = match.captured(2).simplified();
                detail = (detail + QLatin1Char(' ') + keyword
                          + (type.isEmpty() ? QString() : QStringLiteral(": ") + type))
                             .simplified();
            }
        }
        // Only the keyword is skipped, not the region, so declarations that follow closely are
        // still found.
        if (name.isEmpty()) {
            pos = keywordEnd;
            continue;
        }

        KotlinSignature signature;
        const bool hasSignature = kind != QLatin1String("property")
                                  && kind != QLatin1String("constant")
                                  && kind != QLatin1String("type");
        if (hasSignature) {
            signature = scanKotlinSignature(source, kind, afterName, regionEnd, detail);
            detail = signature.detail;
        } else {
            // A property has no signature to scan; it ends with its statement, but not beyond its
            // region.
            signature.endOffset = kotlinStatementEnd(text, keywordEnd, regionEnd);
        }

        // Properties declared in the primary constructor come before the members of the body.
        QVariantList members = signature.constructorProperties;
        if (isTypeKind(kind) && signature.bodyStart >= 0
            && text.at(signature.bodyStart) == QLatin1Char('{')) {
            int membersFrom = signature.bodyStart + 1;
            if (kind == QLatin1String("enum"))
                members += enumEntries(signature.bodyStart, signature.bodyEnd, membersFrom);
            // At the limit the type is still listed, with its constructor properties and enum
            // entries, but its body is not walked.
            if (depth + 1 < kMaxTypeNesting)
                members += walk(membersFrom, signature.bodyEnd, depth + 1, name);
        }

        const int first = source.lineOf(start) - 1;
        // An end offset that is negative or before the start counts as the start, so the last line
        // never precedes the first.
        const int last = source.lineOf(qMax(qMax(start, signature.endOffset), 0)) - 1;
        QVariantMap symbol = SymbolParser::makeSymbol(kind, name, line, detail, members,
                                                      declarationSnippet(first, last, start));
        symbol.insert(QStringLiteral("endLine"), last + 1);
        if (kind == QLatin1String("function") || kind == QLatin1String("method")
            || kind == QLatin1String("constructor")) {
            QVariantMap returns;
            // A block body without a written return type returns Unit in Kotlin.
            returns.insert(QStringLiteral("text"), signature.returnType.isEmpty()
                                                       ? QStringLiteral("Unit")
                                                       : signature.returnType);
            symbol.insert(QStringLiteral("parameters"), signature.parameters);
            symbol.insert(QStringLiteral("returns"), QVariantList{returns});
            symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("parser"));
            // A declaration without a body, such as an abstract function, has nothing to scan and
            // adds no record.
            if (signature.bodyStart >= 0) {
                // Default values are read with the body: their calls are the
                // function's.
                const int scanFrom = signature.parametersStart >= 0 ? signature.parametersStart
                                                                    : signature.bodyStart;
                // The names of parameters with a function type travel with the body: "times: Int,
                // block: () -> Unit" gives only "block".
                QStringList functionParameters;
                for (const QVariant& parameter : qAsConst(signature.parameters)) {
                    const QVariantMap entry = parameter.toMap();
                    if (entry.value(QStringLiteral("type"))
                            .toString()
                            .contains(QLatin1String("->")))
                        functionParameters << entry.value(QStringLiteral("name")).toString();
                }
                out.bodies.append({symbolKey(symbol), scanFrom,
                                   qMax(signature.bodyEnd, signature.bodyStart),
                                   functionParameters});
            }
        } else if (initializerStart >= 0 && initializerStart <= signature.endOffset) {
            out.bodies.append({symbolKey(symbol), initializerStart, signature.endOffset, {}});
        }
        result.append(symbol);
        // Resuming after the whole declaration keeps local functions and variables of a body out
        // of the symbols, and the keyword's end guarantees progress.
        pos = qMax(keywordEnd, signature.endOffset + 1);
    }
    return result;
}

} // namespace

// Runs the walk over the whole blanked text at depth 0 without an owner, so functions found at
// this level are "function" rather than "method".
KotlinDeclarations walkKotlinDeclarations(const KotlinSource& source)
{
    KotlinWalk walk(source);
    walk.out.symbols = walk.walk(0, source.blanked.size(), 0, QString());
    // A member of a local object is not moved implicitly on return; without std::move the symbols
    // and bodies would be copied.
    return std::move(walk.out);
}
