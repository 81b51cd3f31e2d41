// The regex fallback of C#: type heads, methods and implicitly typed locals,
// all top-level, completed with using directives and minimal-API routes.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"
#include "parsers/MethodHeads.h"

#include <QFileInfo>

// Reads the text in three passes over its line starts: types, then methods, then `var`
// declarations. The passes share one symbol list, one set of symbols already seen and one line
// index, so a later pass adds to what the earlier ones gathered. In each pass the callback returns
// the offset where its match ended, or -1 when nothing matched at that line start. The list then
// completes the result skeleton together with the dependencies, and the routes go in last.
QVariantMap SymbolParser::parseCSharp(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    const BraceBlockSnippets blocks(text, lines);
    QSet<QString> seen;
    QVariantList symbols;

    // Types: any modifiers (also written together), the keyword, the name.
    static const QStringList typeModifiers = {
        QStringLiteral("public"),   QStringLiteral("protected"), QStringLiteral("private"),
        QStringLiteral("internal"), QStringLiteral("abstract"),  QStringLiteral("sealed"),
        QStringLiteral("partial"),  QStringLiteral("static"),
    };
    static const QStringList typeKeywords = {
        QStringLiteral("class"),  QStringLiteral("interface"), QStringLiteral("record"),
        QStringLiteral("struct"), QStringLiteral("enum"),
    };
    // A word belongs to the run only if modifiers cover it whole: `publicstatic` does (12 of 12
    // characters), `publicclass` does not (6 of 11).
    WordRuns modifierWords(text, [](const QStringRef& word) {
        return wordsPrefixLength(word, typeModifiers) == word.size();
    });
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        const int word = modifierWords.runEnd(at.start);
        if (word >= text.size())
            return -1;
        // The word that ended the run may still begin with modifiers. In `publicclass Foo` 6
        // characters are passed over, so the keyword is looked for at `class`.
        const int keywordStart = word + wordsPrefixLength(text.midRef(word), typeModifiers);
        for (const QString& keyword : typeKeywords) {
            if (!text.midRef(keywordStart).startsWith(keyword))
                continue;
            const int nameStart = skipPatternSpace(text, keywordStart + keyword.size());
            const int nameEnd = identifierEnd(text, nameStart);
            // White space must part keyword and name, so `classic` is no type. Giving up here
            // skips no other keyword, as none of the five begins another.
            if (nameStart == keywordStart + keyword.size() || nameEnd == nameStart)
                return -1;
            pushUniqueSymbol(seen, symbols,
                             makeSymbol(keyword, text.mid(nameStart, nameEnd - nameStart),
                                        lines.lineOfOffset(at.start), QString(), QVariantList(),
                                        blocks.at(at.matchStart)));
            return nameEnd;
        }
        return -1;
    });

    static const QStringList methodModifiers = {
        QStringLiteral("public"),   QStringLiteral("protected"), QStringLiteral("private"),
        QStringLiteral("internal"), QStringLiteral("static"),    QStringLiteral("async"),
        QStringLiteral("virtual"),  QStringLiteral("override"),  QStringLiteral("sealed"),
        QStringLiteral("partial"),
    };
    // Only white space may stand between the closing parenthesis and the brace, so `int F() => 1;`
    // and a bodiless `void F();` are not taken.
    MethodHeads heads(text, methodModifiers, [&text](int close) {
        const int brace = skipPatternSpace(text, close + 1);
        return brace < text.size() && text.at(brace) == QLatin1Char('{') ? brace + 1 : -1;
    });
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        QString name;
        const int end = heads.matchAt(at, name);
        // `else if (x) {` can read as a return type, a name and parameters. Such a head is not
        // recorded, but its end is still returned.
        if (end >= 0 && !isControlStatementName(name))
            pushUniqueSymbol(seen, symbols,
                             makeSymbol(QStringLiteral("method"), name,
                                        lines.lineOfOffset(at.start), QString(), QVariantList(),
                                        blocks.at(at.matchStart)));
        return end;
    });

    // The possessive quantifiers give nothing back, so a failed match is not retried with shorter
    // names. The `=` is required: `var item in` does not match.
    static const QRegularExpression variable =
        fallbackPattern(QStringLiteral("var\\s++([A-Za-z_]\\w*+)\\s*+="));
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(text, at.start, {QLatin1String("var")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(variable, text, at.start);
        if (!match.hasMatch())
            return -1;
        const int line = lines.lineOfOffset(at.start);
        pushUniqueSymbol(seen, symbols,
                         makeSymbol(QStringLiteral("variable"), match.captured(1), line, QString(),
                                    QVariantList(), lines.snippet(line, 1)));
        return match.capturedEnd();
    });

    QVariantMap result =
        makeResultSkeleton(path, QFileInfo(path).fileName(), QStringLiteral("csharp"));
    completeFallbackResult(result, path, symbols, true, extractCSharpDependencies(text));
    // Routes are taken from the text, not from the symbols, and keep their own key.
    result.insert(QStringLiteral("routes"), extractAspNetRoutes(path, text));
    return result;
}
