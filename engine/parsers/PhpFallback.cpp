// The regex analyser of PHP, run where a file's syntax tree is damaged: classes,
// traits and interfaces with their members, and "const" constants.

#include "analysis/SymbolParser.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"
#include "relations/CallbackRelations.h"
#include "relations/RelationPasses.h"
#include "relations/SnippetRelations.h"

#include <QFileInfo>

QVariantMap SymbolParser::parsePhp(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    BraceBodies bodies(text, lines);
    QVariantList symbols;

    // Class-like heads up to the first "{" after the name, however far.
    static const QRegularExpression classHead = fallbackPattern(QStringLiteral(
        "((?:abstract\\s++|final\\s++)?+(?:class|trait|interface))\\s++([A-Za-z_]\\w*+)"));
    ForwardFinder openBrace(text, QStringLiteral("{"));
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(text, at.start,
                             {QLatin1String("abstract"), QLatin1String("final"),
                              QLatin1String("class"), QLatin1String("trait"),
                              QLatin1String("interface")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(classHead, text, at.start);
        if (!match.hasMatch())
            return -1;
        const int brace = openBrace.find(match.capturedEnd());
        if (brace < 0)
            return -1;
        const QString keyword = match.captured(1);
        const QString kind = keyword.contains(QLatin1String("trait")) ? QStringLiteral("trait")
                             : keyword.contains(QLatin1String("interface"))
                                 ? QStringLiteral("interface")
                                 : QStringLiteral("class");
        const BraceBody body = bodies.braceBodyAfter(brace + 1);
        const QVariantList members =
            body.scanned ? shiftMemberLines(parseClassMembers(body.text, QStringLiteral("php")),
                                            body.line - 1)
                         : QVariantList();
        symbols.append(makeSymbol(kind, match.captured(2), lines.lineOfOffset(at.start), QString(),
                                  members, QString()));
        return brace + 1;
    });

    static const QRegularExpression constant =
        fallbackPattern(QStringLiteral("const\\s++([A-Z_]\\w*+)\\s*+="));
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(text, at.start, {QLatin1String("const")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(constant, text, at.start);
        if (!match.hasMatch())
            return -1;
        symbols.append(makeSymbol(QStringLiteral("constant"), match.captured(1),
                                  lines.lineOfOffset(at.start), QString(), QVariantList(),
                                  QString()));
        return match.capturedEnd();
    });

    // Without snippets these find nothing today; they keep the fallback's
    // records on the same footing as every other PHP producer.
    const SymbolTreeLink link = [](const QVariantList& unlinked) {
        return applyNamedCallPasses(unlinked, {phpCallbackCalleeNames(), snippetCallNamesOf});
    };
    if (!deferLinking(link))
        symbols = link(symbols);

    QVariantMap result;
    result.insert(QStringLiteral("path"), path);
    result.insert(QStringLiteral("fileName"), QFileInfo(path).fileName());
    result.insert(QStringLiteral("language"), QStringLiteral("php"));
    result.insert(QStringLiteral("symbols"), symbols);
    result.insert(QStringLiteral("quickLinks"), QVariantList());
    result.insert(QStringLiteral("cssSummary"), QVariantMap());
    result.insert(QStringLiteral("summary"), topLevelSummary(symbols.size()));
    return result;
}
