// The regex fallback of Java: class, interface and enum heads, each with the
// methods of its own brace body, completed with the file's imports.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"
#include "parsers/MethodHeads.h"

#include <QFileInfo>

#include <vector>

namespace {

// A method is a member of this many enclosing types at most: real code nests
// a few deep, hostile text thousands.
constexpr int kMaxLendingDepth = 32;

// One type head and the extent of its body. The first pass of parseJava fills everything except
// members; the second pass adds those by comparing offsets. Without an opening brace both bounds
// are the text size, so no method can fall inside; with an unclosed brace only bodyEnd is, and the
// body runs to the end of the text.
struct JavaType {
    QString kind;
    QString name;
    int line = 0;
    int matchStart = 0;
    int bodyStart = 0; // offset of the body's "{", or the text size
    int bodyEnd = 0;   // offset of its "}", or the text size
    QVariantList members;
};

// "\s*(?:throws\s+[^{]+)?\{" after the ")" at `close`.
int javaSuffixEnd(const QString& text, const CharPositions& braces, int close)
{
    const int word = skipPatternSpace(text, close + 1);
    if (word < text.size() && text.at(word) == QLatin1Char('{'))
        return word + 1;
    if (!text.midRef(word).startsWith(QLatin1String("throws")))
        return -1;
    // At least one white space must follow `throws`, and at least one character must stand between
    // that space and the brace. With `throws` at offset 0, `throws E {` has clause 6 and its brace
    // at 9, so 10 is returned; `throws {` has its brace at 7, which is not beyond clause + 1, and
    // is refused.
    const int clause = word + 6;
    if (skipPatternSpace(text, clause) == clause)
        return -1;
    const int brace = braces.firstFrom(clause + 1);
    return brace > clause + 1 ? brace + 1 : -1;
}

} // namespace

QVariantMap SymbolParser::parseJava(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    const BraceBlockSnippets blocks(text, lines);
    const CharPositions braces(text, QLatin1Char('{'));

    std::vector<JavaType> types;
    // The possessive quantifiers never give characters back, so a line that fails to match is
    // given up without backtracking.
    static const QRegularExpression typeHead = fallbackPattern(QStringLiteral(
        "(?:(?:public|protected|private|abstract|final)\\s*+)?+(class|interface|enum)\\s++([A-Za-z_]\\w*+)"));
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        // A plain prefix test spares the regular expression on lines that cannot begin a type
        // head; -1 reports that nothing matched here.
        if (!startsWithAnyOf(text, at.start,
                             {QLatin1String("public"), QLatin1String("protected"),
                              QLatin1String("private"), QLatin1String("abstract"),
                              QLatin1String("final"), QLatin1String("class"),
                              QLatin1String("interface"), QLatin1String("enum")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(typeHead, text, at.start);
        if (!match.hasMatch())
            return -1;
        JavaType type;
        const QString keyword = match.captured(1);
        type.kind = keyword == QLatin1String("class") ? QStringLiteral("class") : keyword;
        type.name = match.captured(2);
        type.line = lines.lineOfOffset(at.start);
        type.matchStart = at.matchStart;
        // The body starts at the first brace after the name, which steps over `extends` and
        // `implements` clauses. Heads arrive in text order, so bodyStart never decreases from one
        // entry of `types` to the next; the sweep over the methods depends on that.
        const int brace = braces.firstFrom(match.capturedEnd());
        const int close = brace < 0 ? -1 : blocks.closeOf(brace);
        type.bodyStart = brace < 0 ? text.size() : brace;
        type.bodyEnd = close < 0 ? text.size() : close;
        types.push_back(type);
        return match.capturedEnd();
    });

    // Methods, once over the whole text; each joins the types whose body holds it.
    static const QStringList modifiers = {
        QStringLiteral("public"),       QStringLiteral("protected"), QStringLiteral("private"),
        QStringLiteral("static"),       QStringLiteral("final"),     QStringLiteral("abstract"),
        QStringLiteral("synchronized"), QStringLiteral("native"),
    };
    MethodHeads heads(text, modifiers,
                      [&](int close) { return javaSuffixEnd(text, braces, close); });
    // Indexes into `types` of the bodies around the current method, outermost first. Together with
    // nextType it lets one forward sweep find the owners without testing every type for every
    // method.
    std::vector<size_t> open;
    size_t nextType = 0;
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        QString name;
        const int end = heads.matchAt(at, name);
        // A control statement such as `if (x) {` has the shape of a method head. Its end is
        // returned like that of a real match, but no symbol is made.
        if (end < 0 || isControlStatementName(name))
            return end;
        const int start = at.start;
        // Enter the types whose body opened before this method. Those that closed before the new
        // body are dropped first, so the stack stays nested even when several types open and close
        // between two methods. With A at 10..100 and B at 20..50, a method at 30 finds A and B
        // open, one at 60 only A.
        while (nextType < types.size() && types[nextType].bodyStart < start) {
            while (!open.empty() && types[open.back()].bodyEnd < types[nextType].bodyStart)
                open.pop_back();
            open.push_back(nextType++);
        }
        while (!open.empty() && types[open.back()].bodyEnd <= start)
            open.pop_back();
        const QVariantMap method =
            makeSymbol(QStringLiteral("method"), name, lines.lineOfOffset(start), QString(),
                       QVariantList(), blocks.at(at.matchStart));
        int lent = 0;
        // Innermost type first, so the depth limit cuts off the outermost owners. A method bearing
        // its owner's name is a constructor and is not listed under that owner.
        for (auto it = open.rbegin(); it != open.rend() && lent < kMaxLendingDepth; ++it, ++lent) {
            JavaType& owner = types[*it];
            if (owner.bodyEnd > start && owner.name != name)
                owner.members.append(method);
        }
        return end;
    });

    // Built only now because the members are complete after the second pass. Nested types become
    // entries of this flat list too, in the order of their heads.
    QVariantList symbols;
    for (const JavaType& type : types)
        symbols.append(makeSymbol(type.kind, type.name, type.line, QString(), type.members,
                                  blocks.at(type.matchStart)));

    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("java"));
    completeFallbackResult(result, path, symbols, true, extractJavaDependencies(text));
    return result;
}
