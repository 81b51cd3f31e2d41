// The signature of one Kotlin type, function or constructor: type
// parameters, primary constructor, parameter list, supertypes or return type,
// and the form and extent of its body.

#include "parsers/KotlinParsing.h"

#include "analysis/SymbolParser.h"
#include "parsers/FallbackFrame.h"
#include "syntax/SignatureParts.h"

#include <QRegularExpression>

namespace {

// Reads one declaration header from the blanked text, starting just after its name, into a
// KotlinSignature. A single position moves forward past the type parameters, the constructor
// keyword and the parameter list, and the header is then followed to the character that ends it.
// The text in between gives the return type or the supertypes, and the ending character decides
// the form of the body. Long jumps over brackets use the closers kept by KotlinSource, while
// helpers that walk a stretch of text count their own depth.
constexpr int kMaxDefaultLength = 60;
// The constructor keyword, with its modifiers and annotations, is looked for in this many
// characters only, so the match for one type never runs on through the file.
constexpr int kConstructorKeywordReach = 80;

bool isCallableKind(const QString& kind)
{
    return kind == QLatin1String("function") || kind == QLatin1String("method");
}

// Steps over spaces and tabs but not line feeds, so a '(' on the next line is not taken for the
// parameter list of this declaration.
int skipBlanks(const QString& text, int from, int end)
{
    while (from < end && (text.at(from) == QLatin1Char(' ') || text.at(from) == QLatin1Char('\t')))
        ++from;
    return from;
}

// The pieces between the commas outside brackets; every piece before a comma
// counts, even an empty one, the last only when it holds something.
QStringList splitParameterText(const QString& text)
{
    QStringList pieces;
    int depth = 0;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('<') || c == QLatin1Char('[')
            || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('>') || c == QLatin1Char(']')
                   || c == QLatin1Char('}')) {
            // The '>' of an arrow has no opener. In "f: () -> Unit, n: Int" the depth is already 0
            // there and must stay 0, or the comma after Unit would not split.
            if (depth > 0)
                --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            pieces.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // A trailing comma leaves nothing here, so "a: Int," gives one piece and not two.
    const QString last = text.mid(start).trimmed();
    if (!last.isEmpty())
        pieces.append(last);
    return pieces;
}

// Where `val name` or `var name` stands in the blanked text from `from` on,
// or -1: a property declared on its own line of the list belongs to that line.
int propertyNameAt(const QString& text, const QString& name, int from, int end)
{
    // Cutting the text at the end of the list keeps a later use of the name out, and since the cut
    // starts at offset 0, the positions found are still offsets of the whole text.
    const QStringRef list = text.leftRef(end);
    for (int at = list.indexOf(name, from); at >= 0; at = list.indexOf(name, at + 1)) {
        const int after = at + name.size();
        // Only whole words count: for the name "id", both "idx" and "valid" are passed over.
        if ((at > 0 && isWordChar(text.at(at - 1)))
            || (after < text.size() && isWordChar(text.at(after))))
            continue;
        int word = at;
        while (word > from && text.at(word - 1).isSpace())
            --word;
        // The keyword must be set apart by white space, start at or after `from`, and not be the
        // tail of a longer word. In "(val id" with `from` 1, the name is at 5, the walk back stops
        // at 4, and characters 1 to 3 read "val", so 5 is returned.
        if (word < at && word - 3 >= from
            && (text.midRef(word - 3, 3) == QLatin1String("val")
                || text.midRef(word - 3, 3) == QLatin1String("var"))
            && (word - 3 == 0 || !isWordChar(text.at(word - 4))))
            return at;
    }
    return -1;
}

// Adds each readable piece of the list to the parameters, and for kinds other than functions also
// records val and var entries as properties. `text` has its white space collapsed, so its offsets
// say nothing about the source; that is why a property's line is searched for again in the blanked
// text.
void readParameters(const KotlinSource& source, const QString& kind, int open, const QString& text,
                    KotlinSignature& out)
{
    // The groups are modifiers, val or var, name, type and default. The type is matched lazily, so
    // it ends before the first '=' with text after it: "private val id: Int = 5" gives "private ",
    // "val ", "id", "Int" and "5".
    static const QRegularExpression parameter(QStringLiteral(
        R"(^(?:@[\w.]+(?:\([^)]*\))?\s+)*((?:(?:vararg|noinline|crossinline|private|public|protected|internal|override|open)\s+)*)(val\s+|var\s+)?([A-Za-z_]\w*)\s*:\s*(.+?)(?:\s*=\s*(.+))?$)"));
    const int line = source.lineOf(open);
    int from = open + 1;
    for (const QString& piece : splitParameterText(text)) {
        const QRegularExpressionMatch match = parameter.match(piece);
        if (!match.hasMatch())
            continue;
        QString type = match.captured(4).trimmed();
        if (match.captured(1).contains(QLatin1String("vararg")))
            type = QStringLiteral("vararg ") + type;
        QVariantMap entry = makeSignatureParameter(match.captured(3), type);
        const QString defaultValue = match.captured(5);
        if (!defaultValue.isEmpty())
            entry.insert(QStringLiteral("default"), defaultValue.trimmed().left(kMaxDefaultLength));
        out.parameters.append(entry);
        // In a function's list val and var declare no property, so only the other kinds go on.
        if (!match.captured(2).isEmpty() && !isCallableKind(kind)) {
            const QString detail =
                (match.captured(2).trimmed() + QStringLiteral(": ") + type).simplified();
            const int close = source.closerOf(open);
            const int at = propertyNameAt(source.blanked, match.captured(3), from,
                                          close >= 0 ? close : source.blanked.size());
            // Moving past each property found makes the next search start behind it, so an earlier
            // mention of the next name is not picked up.
            if (at >= 0)
                from = at + match.captured(3).size();
            // A property that cannot be located gets the line of the opening bracket.
            const int own = at >= 0 ? source.lineOf(at) : line;
            out.constructorProperties.append(
                SymbolParser::makeSymbol(QStringLiteral("property"), match.captured(3), own, detail,
                                         QVariantList(), source.lines.snippet(own, 0)));
        }
    }
}

// Where the header that starts at `from` ends: at an '=' or '{' outside
// brackets, or at a line feed unless the next line goes on with ':', '{',
// '=' or "where". `terminated` is false when the region ended first.
int headerEnd(const QString& text, int from, int regionEnd, bool& terminated)
{
    terminated = false;
    if (from >= regionEnd)
        return from;
    int depth = 0;
    int i = from;
    while (i < regionEnd) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('>')) {
            // Depth stays at 0 for the '>' of an arrow, so the '{' in ": (Int) -> Unit {" is still
            // seen as outside brackets.
            if (depth > 0)
                --depth;
        } else if (depth == 0 && (c == QLatin1Char('=') || c == QLatin1Char('{'))) {
            terminated = true;
            return i;
        } else if (depth == 0 && c == QLatin1Char('\n')) {
            terminated = true;
            if (i == regionEnd - 1)
                return i;
            // Blank lines are skipped as well, so the header may go on after several line feeds.
            int k = i + 1;
            while (k < regionEnd && text.at(k).isSpace())
                ++k;
            if (k >= regionEnd)
                return i;
            const QChar first = text.at(k);
            const bool continues =
                first == QLatin1Char(':') || first == QLatin1Char('{') || first == QLatin1Char('=')
                || QStringRef(&text, k, qMin(5, text.size() - k)) == QLatin1String("where");
            if (!continues)
                return i;
            // The header goes on, so the line feed did not end it; if the region now runs out, the
            // caller must see false.
            terminated = false;
            // Only white space lies between: every line feed there would
            // look ahead to the same line.
            i = k;
            continue;
        }
        ++i;
    }
    return regionEnd;
}

} // namespace

// `afterName` is the offset just past the name and `regionEnd` is exclusive. The steps follow the
// order of Kotlin syntax, each starting where the last one stopped, and a part that is absent
// leaves the position unmoved.
KotlinSignature scanKotlinSignature(const KotlinSource& source, const QString& kind, int afterName,
                                    int regionEnd, const QString& detail)
{
    static const QRegularExpression constructorKeyword(QStringLiteral(
        R"(^(?:(?:private|public|internal|protected)\s+)?(?:@\w+\s+)*constructor\b)"));
    const QString& text = source.blanked;
    KotlinSignature out;
    out.detail = detail;

    int p = skipBlanks(text, afterName, regionEnd);
    if (p < regionEnd && text.at(p) == QLatin1Char('<')) {
        // For "Box<T>(val x: T)" this jumps from '<' to '('. Without a closer inside the region
        // the position stays on '<', and no parameter list is read.
        const int close = source.closerOf(p);
        if (close >= 0 && close < regionEnd)
            p = skipBlanks(text, close + 1, regionEnd);
    }
    if (!isCallableKind(kind) && kind != QLatin1String("constructor") && p < regionEnd) {
        const QRegularExpressionMatch match =
            constructorKeyword.match(text.midRef(p, kConstructorKeywordReach));
        if (match.hasMatch())
            p = skipBlanks(text, p + match.capturedLength(), regionEnd);
    }

    int q = p;
    if (p < regionEnd && text.at(p) == QLatin1Char('(')) {
        out.parametersStart = p;
        int close = source.closerOf(p);
        QString parameterText;
        if (close >= 0 && close < regionEnd)
            parameterText = kotlinSimplified(text, p + 1, close);
        else
            close = p;
        readParameters(source, kind, p, parameterText, out);
        q = skipBlanks(text, close + 1, regionEnd);
    }

    bool terminated = false;
    const int end = headerEnd(text, q, regionEnd, terminated);
    const QString tail = kotlinSimplified(text, q, end);
    if (tail.startsWith(QLatin1Char(':'))) {
        QString rest = tail.mid(1);
        // The simplified tail has single spaces, so a where clause on its own line is found too:
        // ": T where T : Any" leaves "T".
        const int where = rest.indexOf(QLatin1String(" where "));
        if (where >= 0)
            rest.truncate(where);
        rest = rest.trimmed();
        if (isCallableKind(kind))
            out.returnType = rest;
        else if (!rest.isEmpty())
            out.detail = (detail + QStringLiteral(" : ") + rest).simplified();
    }

    out.endOffset = end;
    // Without a terminator there is no body to read, and the second test keeps the access to `end`
    // below within the text. A header ended by a line feed passes here but matches neither branch,
    // so it gets no body.
    if (!terminated || end >= text.size())
        return out;
    if (text.at(end) == QLatin1Char('=')) {
        int from = end + 1;
        // Line feeds are skipped too, since the expression may start on the line after the '='.
        while (from < regionEnd && text.at(from).isSpace())
            ++from;
        out.bodyStart = end;
        out.bodyEnd = kotlinStatementEnd(text, from, regionEnd);
        out.endOffset = out.bodyEnd;
        // An expression body may omit its type, as in "fun f() = 1"; the marker tells this apart
        // from a block function that states none.
        if (isCallableKind(kind) && out.returnType.isEmpty())
            out.returnType = QStringLiteral("inferred");
    } else if (text.at(end) == QLatin1Char('{')) {
        const int close = source.closerOf(end);
        out.bodyStart = end;
        // The body ends on the '}' itself, or on the last character of the region when the closer
        // is missing or lies beyond it.
        out.bodyEnd = close >= 0 && close < regionEnd ? close : regionEnd - 1;
        out.endOffset = out.bodyEnd;
    }
    return out;
}
