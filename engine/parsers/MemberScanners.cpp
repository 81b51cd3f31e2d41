// The member scanners of class bodies and object literals that the script and
// PHP fallbacks hand each body they cut out of a file. A file of thousands of
// classes hands thousands of bodies, so every pattern is built once.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "parsers/FallbackFrame.h"
#include "links/TextScan.h"

#include <QSet>

namespace {

// Lists the members of a class body or object literal by matching patterns over its text, without
// parsing it. Each kind of member has its own pass over the whole body, so the result is ordered
// by pass and not by position. Line numbers are counted within the body handed in, because the
// line table is built from it. Where a parameter list must be crossed, a pattern matches only up
// to its '(' and the finders check what follows.
const QString kMethod = QStringLiteral("method");
const QString kProperty = QStringLiteral("property");

QVariantMap member(const QString& kind, const QString& name, int line, const QString& snippet)
{
    return SymbolParser::makeSymbol(kind, name, line, QString(), QVariantList(), snippet);
}

// The end of "\s*<literal>" at `at`, or -1.
int literalAfterSpace(const QString& text, SpaceSkipper& spaces, int at, const QString& literal)
{
    // The result is the offset just after the literal, which callers use as the end of their
    // match. With ")  {" and the ')' at 5, `at` is 6, the brace is at 8 and 9 is returned.
    const int start = spaces.from(at);
    return text.midRef(start).startsWith(literal) ? start + literal.size() : -1;
}

// Methods "name(...) {" at the starts `forEachDelimitedStart` gives: the
// parameter list ends at its first ")".
void scanBraceMethods(const QString& body, QChar delimiter, const TextLines& lines,
                      const BraceBlockSnippets& blocks, QVariantList& members)
{
    // The possessive quantifiers never give characters back, so a name without a '(' after it
    // fails at once instead of being retried in shorter forms.
    static const QRegularExpression head =
        fallbackPattern(QStringLiteral("(?:async\\s+)?([A-Za-z_]\\w*+)\\s*+\\("));
    ForwardFinder closeParen(body, QStringLiteral(")"));
    SpaceSkipper spaces(body);
    // The callback answers -1 when no method begins at this start, and otherwise the offset where
    // the matched head ends.
    forEachDelimitedStart(body, delimiter, [&](int start) {
        const QRegularExpressionMatch match = matchAt(head, body, start);
        if (!match.hasMatch())
            return -1;
        const int close = closeParen.find(match.capturedEnd());
        // In "run(a) {" the pattern ends at 4, the ')' is at 5 and the '{' at 7, so the head ends
        // at 8. A call such as "run(a);" has no brace there and is refused.
        const int end =
            close < 0 ? -1 : literalAfterSpace(body, spaces, close + 1, QStringLiteral("{"));
        if (end < 0)
            return -1;
        const QString name = match.captured(1);
        // Statements like "if (x) {" have the same shape as a method. They add no member, but
        // their end is still returned, as the head did match.
        if (!isControlKeywordName(name))
            members.append(member(kMethod, name, lines.lineOfOffset(start), blocks.at(start)));
        return end;
    });
}

// Methods come first, then the fields, which are known only through assignments to "this.name".
// Names are not compared, so a field assigned in two places is listed twice.
QVariantList scriptClassMembers(const QString& body)
{
    const TextLines lines(body);
    const BraceBlockSnippets blocks(body, lines);
    QVariantList members;
    scanBraceMethods(body, QLatin1Char(';'), lines, blocks, members);
    static const QRegularExpression property =
        fallbackPattern(QStringLiteral("this\\.([A-Za-z_]\\w*+)\\s*+="));
    forEachMatch(property, body, [&](const QRegularExpressionMatch& match) {
        members.append(member(kProperty, match.captured(1),
                              lines.lineOfOffset(match.capturedStart()), QString()));
        return match.capturedEnd();
    });
    return members;
}

// Methods, properties and constants are gathered in three passes, in that order.
QVariantList phpClassMembers(const QString& body)
{
    const TextLines lines(body);
    QVariantList members;
    auto collect = [&](const QRegularExpression& pattern, const QString& kind,
                       const QString& prefix) {
        forEachMatch(pattern, body, [&](const QRegularExpressionMatch& match) {
            // The patterns capture the bare name, so the "$" of a property is put back through the
            // prefix.
            members.append(member(kind, prefix + match.captured(1),
                                  lines.lineOfOffset(match.capturedStart()), QString()));
            return match.capturedEnd();
        });
    };
    // Visibility is optional here, but a name is required, so an anonymous "function (" gives no
    // method.
    static const QRegularExpression method =
        fallbackPattern(QStringLiteral("(?:(?:public|protected|private)\\s*+)?+(?:static\\s++)?"
                                       "function\\s++([A-Za-z_]\\w*+)\\s*+\\("));
    // Visibility is required, unlike for methods; it is what tells a declared property from a
    // variable used inside a method.
    static const QRegularExpression property = fallbackPattern(
        QStringLiteral("(?:public|protected|private)\\s++(?:static\\s++)?\\$([A-Za-z_]\\w*+)"));
    static const QRegularExpression constant = fallbackPattern(
        QStringLiteral("(?:(?:public|protected|private)\\s*+)?+const\\s++([A-Z_]\\w*+)"));
    collect(method, kMethod, QString());
    collect(property, kProperty, QStringLiteral("$"));
    collect(constant, QStringLiteral("constant"), QString());
    return members;
}

} // namespace

// Any mode other than "js" and "php" gives an empty list.
QVariantList SymbolParser::parseClassMembers(const QString& body, const QString& mode)
{
    if (mode == QLatin1String("js"))
        return scriptClassMembers(body);
    if (mode == QLatin1String("php"))
        return phpClassMembers(body);
    return QVariantList();
}

// Runs from the most specific form to the least: brace methods, arrow functions, function values,
// then any "name:". The last pattern also fits the heads of the two forms before it, so the order
// and the set of names keep a function from being listed again as a plain property.
QVariantList SymbolParser::parseObjectMembers(const QString& body)
{
    const TextLines lines(body);
    const BraceBlockSnippets blocks(body, lines);
    QVariantList members;
    scanBraceMethods(body, QLatin1Char(','), lines, blocks, members);

    // Arrow-function properties: "name: (...) =>".
    {
        static const QRegularExpression head =
            fallbackPattern(QStringLiteral("([A-Za-z_]\\w*+)\\s*+:\\s*+(?:async\\s*+)?+\\("));
        ForwardFinder closeParen(body, QStringLiteral(")"));
        SpaceSkipper spaces(body);
        forEachDelimitedStart(body, QLatin1Char(','), [&](int start) {
            const QRegularExpressionMatch match = matchAt(head, body, start);
            if (!match.hasMatch())
                return -1;
            const int close = closeParen.find(match.capturedEnd());
            // The arrow is what separates a function from a value in brackets: "size: (2)" is
            // refused here and becomes a plain property later.
            const int end =
                close < 0 ? -1 : literalAfterSpace(body, spaces, close + 1, QStringLiteral("=>"));
            if (end < 0)
                return -1;
            const QString name = match.captured(1);
            if (!isControlKeywordName(name)) {
                const int line = lines.lineOfOffset(start);
                // An arrow function need not have a braced body, so its snippet is taken from its
                // line and not from the block table.
                members.append(
                    member(QStringLiteral("function"), name, line, lines.snippet(line, 0)));
            }
            return end;
        });
    }

    // Function-valued properties, then plain properties, each once per name.
    QSet<QString> names;
    // Names from the first two passes are entered before the remaining scans, which skip a name
    // already held.
    for (const QVariant& entry : qAsConst(members))
        names.insert(entry.toMap().value(QStringLiteral("name")).toString());
    auto scanNamed = [&](const QRegularExpression& head, const QString& kind, bool keywordsAllowed,
                         bool blockSnippet) {
        forEachDelimitedStart(body, QLatin1Char(','), [&](int start) {
            const QRegularExpressionMatch match = matchAt(head, body, start);
            if (!match.hasMatch())
                return -1;
            const QString name = match.captured(1);
            if ((keywordsAllowed || !isControlKeywordName(name)) && !names.contains(name)) {
                names.insert(name);
                members.append(member(kind, name, lines.lineOfOffset(start),
                                      blockSnippet ? blocks.at(start) : QString()));
            }
            // The end is returned for skipped names too, since the head matched whether or not it
            // added a member.
            return match.capturedEnd();
        });
    };
    // The word boundary keeps "cb: functionList" out, leaving it to the plain pattern.
    static const QRegularExpression functionProperty =
        fallbackPattern(QStringLiteral("([A-Za-z_]\\w*+)\\s*+:\\s*+(?:async\\s*+)?+function\\b"));
    static const QRegularExpression plainProperty =
        fallbackPattern(QStringLiteral("([A-Za-z_]\\w*+)\\s*+:"));
    // This scan must run before the plain one: for "go: function() {}, n: 1" it takes go as a
    // method, and the next adds only n. Control keywords are valid as plain keys, so only the
    // second scan allows them.
    scanNamed(functionProperty, kMethod, false, true);
    scanNamed(plainProperty, kProperty, true, false);
    return members;
}
