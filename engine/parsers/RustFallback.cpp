// The regex fallback of Rust: functions, struct, enum and trait heads and impl
// blocks, all top-level, completed with use and mod declarations.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"

#include <QFileInfo>

namespace {

// Colons and angle brackets count as part of a type's name, so `fmt::Display` and `Vec<T>` are
// read whole; a comma, a space or "&" ends the name.
bool isPathChar(QChar c)
{
    return isWordChar(c) || c == QLatin1Char(':') || c == QLatin1Char('<') || c == QLatin1Char('>');
}

// "[A-Za-z_][\w:<>]*" at `at`: its end, or `at`.
int typePathEnd(const QString& text, int at)
{
    if (at >= text.size() || !isIdentifierStart(text.at(at)))
        return at;
    int end = at + 1;
    while (end < text.size() && isPathChar(text.at(end)))
        ++end;
    return end;
}

// The type an impl block at `at` (just after "impl") is for, with the match end.
int implTarget(const QString& text, int at, ForwardFinder& closeAngle, SpaceSkipper& spaces,
               QString& name)
{
    const int n = text.size();
    int p = at;
    const int angle = skipPatternSpace(text, p);
    if (angle < n && text.at(angle) == QLatin1Char('<')) {
        const int close = closeAngle.find(angle + 1);
        // Turns away a missing ">" as well as an empty `<>`: both leave `close` no further than
        // the character after "<".
        if (close <= angle + 1)
            return -1;
        p = close + 1;
    }
    // "\s+Type\s*\{", optionally after "\s+Trait\s+for".
    const int first = spaces.from(p);
    // White space must follow "impl" or its generics. For a word such as `implicit`, `p` stands on
    // the second "i", nothing is skipped, and the match fails.
    if (first == p)
        return -1;
    const int firstEnd = typePathEnd(text, first);
    if (firstEnd == first)
        return -1;
    const int forWord = skipPatternSpace(text, firstEnd);
    // In `impl Display for Cart {` the first path is `Display`, "for" comes after a space, and
    // `Cart` becomes the name. When the part after "for" does not fit, control falls through to
    // the plain form, which then fails because it meets "for" where it needs the brace.
    if (forWord > firstEnd && text.midRef(forWord).startsWith(QLatin1String("for"))) {
        const int target = skipPatternSpace(text, forWord + 3);
        const int targetEnd = typePathEnd(text, target);
        const int brace = skipPatternSpace(text, targetEnd);
        if (target > forWord + 3 && targetEnd > target && brace < n
            && text.at(brace) == QLatin1Char('{')) {
            name = text.mid(target, targetEnd - target);
            return brace + 1;
        }
    }
    const int brace = skipPatternSpace(text, firstEnd);
    if (brace >= n || text.at(brace) != QLatin1Char('{'))
        return -1;
    name = text.mid(first, firstEnd - first);
    return brace + 1;
}

} // namespace

// Three walks over the text run one after another, so symbols are gathered in groups: functions,
// then structs, enums and traits, then impl blocks. The function walk allows leading white space,
// so it also takes the methods inside impl blocks, as symbols without a parent.
QVariantMap SymbolParser::parseRust(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    const BraceBlockSnippets blocks(text, lines);
    const int n = text.size();
    QSet<QString> seen;
    QVariantList symbols;
    auto push = [&](const QString& kind, const QString& name, const LineStart& at,
                    const QString& detail) {
        // The three walks share `seen`. The line number comes from `at.start`, where the
        // declaration's first word stands, but the block is looked up from `at.matchStart`.
        pushUniqueSymbol(seen, symbols,
                         makeSymbol(kind, name, lines.lineOfOffset(at.start), detail,
                                    QVariantList(), blocks.at(at.matchStart)));
    };

    // Functions: optional generics up to their first ">", then the list's "(".
    static const QRegularExpression function =
        fallbackPattern(QStringLiteral("(pub\\s++)?+fn\\s++([A-Za-z_]\\w*+)\\s*+"));
    ForwardFinder closeAngle(text, QStringLiteral(">"));
    SpaceSkipper spaces(text);
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        // A plain prefix test spares the regex on lines that cannot match; -1 is the callback's
        // answer for "no declaration here".
        if (!startsWithAnyOf(text, at.start, {QLatin1String("pub"), QLatin1String("fn")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(function, text, at.start);
        if (!match.hasMatch())
            return -1;
        int paren = match.capturedEnd();
        // For `fn map<T>(x: T)` the pattern stops at "<"; the finder gives the ">", and `paren`
        // moves past it and any spaces to the "(".
        if (paren < n && text.at(paren) == QLatin1Char('<')) {
            const int close = closeAngle.find(paren + 1);
            if (close <= paren + 1)
                return -1;
            paren = spaces.from(close + 1);
        }
        if (paren >= n || text.at(paren) != QLatin1Char('('))
            return -1;
        push(QStringLiteral("function"), match.captured(2), at,
             match.capturedLength(1) > 0 ? QStringLiteral("public") : QString());
        return paren + 1;
    });

    static const QRegularExpression type =
        fallbackPattern(QStringLiteral("(?:pub\\s++)?+(struct|enum|trait)\\s++([A-Za-z_]\\w*+)"));
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(text, at.start,
                             {QLatin1String("pub"), QLatin1String("struct"), QLatin1String("enum"),
                              QLatin1String("trait")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(type, text, at.start);
        if (!match.hasMatch())
            return -1;
        // The captured keyword is itself the symbol's kind. The pattern ends with the name, so
        // `struct Unit;` counts without a body.
        push(match.captured(1), match.captured(2), at, QString());
        return match.capturedEnd();
    });

    ForwardFinder implAngle(text, QStringLiteral(">"));
    SpaceSkipper implSpaces(text);
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!text.midRef(at.start).startsWith(QLatin1String("impl")))
            return -1;
        QString name;
        const int end = implTarget(text, at.start + 4, implAngle, implSpaces, name);
        if (end >= 0)
            push(QStringLiteral("impl"), name, at, QString());
        return end;
    });

    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("rust"));
    completeFallbackResult(result, path, symbols, true, extractRustDependencies(text));
    return result;
}
