/*
 * Records the dependencies found by the tree walk and marks which function bodies are not module
 * code. A dependency is reduced to a normalized target, looked up by type and target, and then
 * either merged into its earlier record or located on disk and appended. The function spans come
 * from one walk over the tree, in which a call marks its module-code callbacks before the walk
 * reaches them.
 */
#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "parsers/WebLinkRecords.h"
#include "links/ScriptDependencies.h"
#include "syntax/AstFrame.h"

#include <QDir>
#include <QFileInfo>

void addScriptDependency(ScriptExtractionState& state, const QString& rawTarget,
                         const QString& type, int line, const QString& snippet,
                         const QVariantList& bindings)
{
    // Keyed like the text-level scan so that its entries merge with these.
    const QString target = normalizeLinkedAssetTarget(rawTarget);
    // The type is part of the key, so one target reached in two ways, say by an import and by a
    // require, gets two records.
    const QString key = type + QLatin1Char('|') + target;
    const auto seen = state.seenDependencyKeys.constFind(key);
    if (seen != state.seenDependencyKeys.constEnd()) {
        // A repeat adds its bindings to the first record and stops here, so the line and excerpt
        // stay those of the first occurrence.
        state.dependencyBindings.add(state.dependencies, *seen, bindings, true);
        return;
    }
    // The size before the append is the new record's index; nothing may be added to the list
    // between here and the append below, or later repeats would merge into the wrong record.
    state.seenDependencyKeys.insert(key, state.dependencies.size());

    const QString excerpt = snippet.isEmpty() ? snippetFromLine(state.text, line, 0) : snippet;
    const QVariantMap context = makeSourceContextItem(
        state.path, state.language, line, excerpt, QStringLiteral("%1 dependency").arg(type),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));

    if (!state.pathFolder)
        state.pathFolder.emplace(QFileInfo(state.path).absolutePath());
    const ScriptTargetLocation location =
        locateScriptTarget(*state.pathFolder, target, ScriptTargetCandidates::SyntaxTree, target);
    state.dependencies.append(makeDependencyItem(context, target, type, location.label,
                                                 location.path, location.exists, bindings));
}

FunctionSpans scriptFunctionSpans(TSNode root, const QByteArray& utf8)
{
    static const QSet<QString> functionTypes{
        QStringLiteral("function_declaration"), QStringLiteral("generator_function_declaration"),
        QStringLiteral("function_expression"),  QStringLiteral("function"),
        QStringLiteral("generator_function"),   QStringLiteral("arrow_function"),
        QStringLiteral("method_definition")};
    // Start bytes of the functions whose bodies are module code, marked at
    // their call, which the walk meets first.
    QSet<uint32_t> moduleCode;
    return FunctionSpans::collect(root, [&](TSNode node) {
        const QString type = QString::fromLatin1(ts_node_type(node));
        if (type == QLatin1String("call_expression")) {
            const TSNode callee = unwrapScriptExpression(fieldOf(node, "function"));
            // For `(function () {})()` unwrapping removes the parentheses, so the byte stored is
            // that of the function node itself, the same one the final test looks up.
            if (functionTypes.contains(typeOf(callee)))
                moduleCode.insert(ts_node_start_byte(callee));
            QVector<TSNode> callbacks;
            for (const TSNode argument : namedChildrenOf(fieldOf(node, "arguments")))
                if (functionTypes.contains(typeOf(argument)))
                    callbacks.append(argument);
            // The wrapper check cuts text from the source, so it runs just for calls that pass an
            // inline function.
            if (!callbacks.isEmpty() && isWrapperCall(node, utf8))
                for (const TSNode callback : qAsConst(callbacks))
                    moduleCode.insert(ts_node_start_byte(callback));
            return false;
        }
        // A marked function is not a span itself, but functions nested in it are still judged on
        // their own: in `$(function () { function a() {} })` the outer body is module code and `a`
        // gives a span.
        return functionTypes.contains(type) && !moduleCode.contains(ts_node_start_byte(node));
    });
}
