#include "extractors/ScriptExtraction.h"

#include "analysis/FactsOnly.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolParser.h"
#include "links/ScriptDependencies.h"
#include "relations/Relations.h"
#include "relations/SnippetRelations.h"
#include "syntax/AstFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

QString nodeValueText(TSNode node, const QByteArray& utf8)
{
    const QString text = trimmedTextOf(node, utf8);
    if (text.size() >= 2) {
        const QChar first = text.front();
        if (first == text.back()
            && (first == QLatin1Char('`') || first == QLatin1Char('\'')
                || first == QLatin1Char('"')))
            return text.mid(1, text.size() - 2);
    }
    return text;
}

QString scriptCallableKind(const QString& name, bool jsxOrTsx)
{
    if (name.startsWith(QLatin1String("use")))
        return QStringLiteral("hook");
    if (jsxOrTsx && !name.isEmpty()) {
        const uint first = name.toUcs4().value(0);
        const bool upper = first < 0x80 ? (first >= 'A' && first <= 'Z')
                                        : QChar::category(first) == QChar::Letter_Uppercase;
        if (upper)
            return QStringLiteral("component");
    }
    return QStringLiteral("function");
}

TSNode unwrapScriptExpression(TSNode node)
{
    for (int level = 0; level < 4; ++level) {
        if (ts_node_is_null(node))
            break;
        const QString type = typeOf(node);
        if (type != QLatin1String("parenthesized_expression")
            && type != QLatin1String("unary_expression")
            && type != QLatin1String("await_expression"))
            break;
        node = firstNamedChild(node);
    }
    return node;
}

namespace {

QString routeKey(const QVariantMap& route)
{
    return QStringLiteral("%1|%2|%3")
        .arg(route.value(QStringLiteral("method")).toString(),
             route.value(QStringLiteral("path")).toString())
        .arg(route.value(QStringLiteral("line")).toInt());
}

// Text-level dependencies the tree walk did not list.
void mergeTextDependencies(ScriptExtractionState& state, TSNode root)
{
    // Only requires may stand inside functions; most files call none.
    const FunctionSpans spans = state.text.contains(QLatin1String("require"))
                                    ? scriptFunctionSpans(root, state.utf8)
                                    : FunctionSpans();
    state.dependencies += textDependencyLinksNotListed(
        state.path, state.text, state.seenDependencyKeys, spans, state.dependencies);
}

// Text-level routes whose method and path no listed route has, where the
// tree is damaged. A whole tree has judged every call by its receiver, its
// arguments and how its result is used; the text scan cannot tell a request
// from a registration, so it speaks only for calls the tree did not judge.
// The listed pairs are kept in a set so that a file of many routes merges in
// linear time.
void mergeTextRoutes(ScriptExtractionState& state, bool damagedTree)
{
    const auto pairOf = [](const QVariantMap& route) {
        return route.value(QStringLiteral("method")).toString() + QLatin1Char('\n')
               + route.value(QStringLiteral("path")).toString();
    };
    // In test code the tree has judged every call by what it passes.
    if (state.testFile || !damagedTree)
        return;
    QSet<QString> listed;
    for (const QVariant& entry : qAsConst(state.routes))
        listed.insert(pairOf(entry.toMap()));
    const QVariantList found = SymbolParser::extractExpressRoutes(state.text);
    for (const QVariant& entry : found) {
        const QVariantMap route = entry.toMap();
        const QString pair = pairOf(route);
        if (listed.contains(pair) || state.judgedRouteKeys.contains(routeKey(route))
            || (state.browserScript
                && !state.serverObjects.contains(route.value(QStringLiteral("owner")).toString())))
            continue;
        listed.insert(pair);
        state.routes.append(entry);
    }
}

// The manifest beside a package entry file, or an empty map.
QVariantMap packageSummaryFor(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName() != QLatin1String("index.js"))
        return QVariantMap();
    QFile manifest(info.dir().absoluteFilePath(QStringLiteral("package.json")));
    if (!manifest.exists() || !manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return QVariantMap();
    QByteArray bytes = manifest.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return SymbolParser::extractPackageSummary(manifest.fileName(), QString::fromUtf8(bytes));
}

} // namespace

QVariantMap SymbolParser::parseScriptLikeTreeSitter(const QString& path, const QString& text,
                                                    const QString& language) const
{
    const QString fileName = QFileInfo(path).fileName();
    ScriptExtractionState state;
    state.utf8 = text.toUtf8();
    state.text = text;
    state.path = path;
    state.language = language;
    state.jsxOrTsx = language == QLatin1String("jsx") || language == QLatin1String("tsx");
    state.testFile = isScriptTestFile(path);
    {
        const QString lowered = path.toLower();
        state.ambient = lowered.endsWith(QLatin1String(".d.ts"))
                        || lowered.endsWith(QLatin1String(".d.mts"))
                        || lowered.endsWith(QLatin1String(".d.cts"));
    }
    readScriptRouteEvidence(state);

    QVariantMap result = makeResultSkeleton(path, fileName, language);
    int symbolCount = 0;
    {
        AstDocument document(languageForName(language), astParseBytes(state.utf8));
        if (!document.ok())
            return result;
        const TSNode root = document.root();
        result.insert(QStringLiteral("analysisHasAstErrors"), document.hasError());

        walkScriptStatements(state, root, 0);
        markListedExports(state);
        if (countOnlyExtraction(document))
            return countedSymbolsResult(result, state.symbols);
        QSet<QString> seenRouteKeys;
        for (const QVariant& route : qAsConst(state.routes))
            seenRouteKeys.insert(routeKey(route.toMap()));
        collectServerRoutes(state, root, seenRouteKeys);

        result.insert(QStringLiteral("quickLinks"),
                      findHtmlConsumersForAsset(path, QStringLiteral("script")));
        mergeTextDependencies(state, root);
        result.insert(QStringLiteral("dependencies"), state.dependencies);
        mergeTextRoutes(state, document.hasError());
        result.insert(QStringLiteral("routes"), state.routes);
        result.insert(QStringLiteral("relatedFiles"), findRelatedFiles(path));

        if (!state.symbols.isEmpty() && linkingCallsInFile()) {
            RelationLinkPass pass;
            collectSymbolsByKey(state.symbols, pass.keyIndex, pass.nameIndex);
            collectSymbolScopes(state.symbols, pass);
            linkScriptCalls(root, QString(), state.utf8, pass, state.functionOwnerKeys,
                            state.jsxOrTsx);
            linkScriptSnippetCalls(state.symbols, pass);
            // Without the pass's copies the tree is the only holder of its
            // symbols, and the relations are written into them in place.
            pass.releaseSymbols();
            state.symbols =
                applyRelationsToSymbols(std::move(state.symbols), pass.outgoing, pass.incoming);
        }
        symbolCount = state.symbols.size();
        // The result holds the only reference, so later passes change it in place.
        result.insert(QStringLiteral("symbols"), state.symbols);
        state.symbols = QVariantList();
    }
    const QVariantMap summary = packageSummaryFor(path);
    if (!summary.isEmpty())
        result.insert(QStringLiteral("packageSummary"), summary);
    result.insert(QStringLiteral("summary"),
                  QStringLiteral("%1 top-level symbols").arg(symbolCount));
    return result;
}
