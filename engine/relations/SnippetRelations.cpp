#include "relations/SnippetRelations.h"

#include <QRegularExpression>

#include "analysis/AnalysisRecords.h"
#include "relations/RelationPasses.h"
#include "relations/SymbolTreeWalk.h"

QSet<QString> scriptCallNamesFromSnippet(const QString& snippet)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(QStringLiteral("\\.\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\(")),
        QRegularExpression(
            QStringLiteral("\\[\\s*\\$this\\s*,\\s*['\"]([A-Za-z_][A-Za-z0-9_]*)['\"]\\s*\\]")),
    };
    QSet<QString> names;
    if (snippet.isEmpty())
        return names;
    for (const QRegularExpression& pattern : patterns) {
        auto it = pattern.globalMatch(snippet);
        while (it.hasNext())
            names.insert(it.next().captured(1));
    }
    return names;
}

QVariantList applySnippetCallRelations(const QVariantList& symbols)
{
    return applyNamedCallPass(symbols, [](const QVariantMap& symbol, const RelationLinkPass&) {
        return scriptCallNamesFromSnippet(symbol.value(QStringLiteral("snippet")).toString());
    });
}

void linkScriptSnippetCalls(const QVariantList& symbols, RelationLinkPass& pass)
{
    forEachSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString callerKey = symbolKey(symbol);
        const QSet<QString> names =
            scriptCallNamesFromSnippet(symbol.value(QStringLiteral("snippet")).toString());
        for (const QString& name : names)
            linkCallByName(pass, callerKey, name);
    });
}
