#include "relations/SnippetRelations.h"

#include <QPair>
#include <QRegularExpression>

#include <algorithm>

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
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

QSet<QString> scriptCallNamesFromSnippet(const QString& snippet)
{
    return snippetCallNames(snippet, QString());
}

QSet<QString> snippetCallNames(const QString& snippet, const QString& ownName)
{
    QSet<QString> names;
    if (snippet.isEmpty())
        return names;
    // Where the declaration's own name appears as "name(": its first place on
    // the header line is the declaration itself, not a call.
    QSet<int> ownPositions;
    const QRegularExpression* patterns = callNamePatterns();
    for (int i = 0; i < kCallNamePatternCount; ++i) {
        if (!snippet.contains(kCallNamePatternNeeds[i]))
            continue;
        auto it = patterns[i].globalMatch(snippet);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1);
            if (!ownName.isEmpty() && name == ownName)
                ownPositions.insert(match.capturedStart(1));
            else
                names.insert(name);
        }
    }
    if (!ownPositions.isEmpty()) {
        const QPair<int, int> header = headerLineSpan(snippet);
        const int first = *std::min_element(ownPositions.cbegin(), ownPositions.cend());
        if (first >= header.first && first < header.second)
            ownPositions.remove(first);
        if (!ownPositions.isEmpty())
            names.insert(ownName);
    }
    return names;
}

QVariantList applySnippetCallRelations(const QVariantList& symbols)
{
    return applyNamedCallPass(symbols, [](const QVariantMap& symbol, const RelationLinkPass&) {
        return snippetCallNames(symbol.value(QStringLiteral("snippet")).toString(),
                                symbol.value(QStringLiteral("name")).toString());
    });
}

void linkScriptSnippetCalls(const QVariantList& symbols, RelationLinkPass& pass)
{
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString callerKey = symbolKey(symbol);
        linkCallsByNames(pass, callerKey,
                         snippetCallNames(symbol.value(QStringLiteral("snippet")).toString(),
                                          symbol.value(QStringLiteral("name")).toString()));
    });
}
