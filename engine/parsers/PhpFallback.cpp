// The regex analyser of PHP, run where a file's syntax tree is damaged: classes,
// traits and interfaces with their members, free functions, and "const"
// constants.

#include "analysis/SymbolParser.h"
#include "analysis/FactsOnly.h"
#include "analysis/TextHelpers.h"
#include "links/TextScan.h"
#include "parsers/FallbackFrame.h"
#include "relations/CallbackRelations.h"
#include "relations/RelationPasses.h"
#include "relations/SnippetRelations.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSnippetLines = 10;

struct ClassHead {
    int start = 0;
    int brace = -1;
    QString kind;
    QString name;
};

struct FunctionHead {
    int start = 0;
    int end = 0; // where the parameter list opens
    QString name;
};

// The lines from the one holding `start` to the one holding `end`, at most
// ten of them, and a line "..." when the range holds more.
QString lineSpanSnippet(const QString& text, const TextLines& lines, int start, int end)
{
    const int first = lines.lineOfOffset(start);
    const int last = qMax(first, lines.lineOfOffset(end));
    const int shown = qMin(last, first + kSnippetLines - 1);
    const int begin = lines.startOf(first);
    const int stop = shown < lines.count() ? lines.startOf(shown + 1) - 1 : text.size();
    QString snippet = text.mid(begin, stop - begin);
    if (last > shown)
        snippet += QStringLiteral("\n...");
    return snippet;
}

// The first of `starts` (sorted) after `at`, or `fallback`.
int nextStartAfter(const std::vector<int>& starts, int at, int fallback)
{
    const auto found = std::upper_bound(starts.cbegin(), starts.cend(), at);
    return found == starts.cend() ? fallback : *found;
}

} // namespace

QVariantMap SymbolParser::parsePhp(const QString& path, const QString& text) const
{
    const TextLines lines(text);
    BraceBodies bodies(text, lines);
    QVariantList symbols;

    // Class-like heads up to the first "{" after the name, however far.
    static const QRegularExpression classHead = fallbackPattern(QStringLiteral(
        "((?:abstract\\s++|final\\s++)?+(?:class|trait|interface))\\s++([A-Za-z_]\\w*+)"));
    ForwardFinder openBrace(text, QStringLiteral("{"));
    std::vector<ClassHead> classes;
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
        classes.push_back({at.start, brace, kind, match.captured(2)});
        return brace + 1;
    });

    static const QRegularExpression functionHead =
        fallbackPattern(QStringLiteral("function\\s++&?+\\s*+([A-Za-z_]\\w*+)\\s*+\\("));
    std::vector<FunctionHead> functions;
    forEachLineStart(text, lines, LineLead::AnyWhiteSpace, [&](const LineStart& at) {
        if (!startsWithAnyOf(text, at.start, {QLatin1String("function")}))
            return -1;
        const QRegularExpressionMatch match = matchAt(functionHead, text, at.start);
        if (!match.hasMatch())
            return -1;
        functions.push_back({at.start, match.capturedEnd(), match.captured(1)});
        return match.capturedEnd();
    });

    // A body ends where its braces close, or at the line of the next
    // declaration when that comes first: one that never closes, or closes
    // only after later declarations, must not take them in.
    std::vector<int> classStarts;
    std::vector<int> headStarts;
    for (const ClassHead& head : classes) {
        classStarts.push_back(lines.startOf(lines.lineOfOffset(head.start)));
        headStarts.push_back(classStarts.back());
    }
    for (const FunctionHead& head : functions)
        headStarts.push_back(lines.startOf(lines.lineOfOffset(head.start)));
    std::sort(headStarts.begin(), headStarts.end());

    std::vector<std::pair<int, int>> classSpans;
    for (const ClassHead& head : classes) {
        const int limit = nextStartAfter(classStarts, head.start, text.size());
        const BraceBody body = bodies.braceBodyAfter(head.brace + 1, limit);
        const QVariantList members =
            body.scanned ? shiftMemberLines(parseClassMembers(body.text, QStringLiteral("php")),
                                            body.line - 1)
                         : QVariantList();
        classSpans.emplace_back(head.start, body.end);
        symbols.append(makeSymbol(head.kind, head.name, lines.lineOfOffset(head.start), QString(),
                                  members, QString()));
    }

    // Function heads inside a class body are its methods; the others are
    // free functions, each with the text of its own body as its snippet.
    const BraceBlockSnippets blocks(text, lines);
    const CharPositions braces(text, QLatin1Char('{'));
    size_t span = 0;
    for (const FunctionHead& head : functions) {
        while (span < classSpans.size() && classSpans[span].second < head.start)
            ++span;
        if (span < classSpans.size() && classSpans[span].first <= head.start)
            continue;
        const int limit = nextStartAfter(headStarts, head.start, text.size() + 1) - 1;
        int end = limit;
        const int brace = braces.firstFrom(head.end);
        if (brace >= 0 && brace < limit) {
            const int close = blocks.closeOf(brace);
            if (close >= 0)
                end = qMin(end, close);
        }
        symbols.append(makeSymbol(QStringLiteral("function"), head.name,
                                  lines.lineOfOffset(head.start), QString(), QVariantList(),
                                  lineSpanSnippet(text, lines, head.start, end)));
    }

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
    if (linkingCallsInFile() && !deferLinking(link))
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
