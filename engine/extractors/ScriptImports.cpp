#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"
#include "parsers/WebLinkRecords.h"
#include "links/ScriptDependencies.h"

#include <QDir>
#include <QFileInfo>

void addScriptDependency(ScriptExtractionState& state, const QString& rawTarget,
                         const QString& type, int line, const QString& snippet,
                         const QVariantList& bindings)
{
    // Keyed like the text-level scan so that its entries merge with these.
    const QString target = normalizeLinkedAssetTarget(rawTarget);
    const QString key = type + QLatin1Char('|') + target;
    const auto seen = state.seenDependencyKeys.constFind(key);
    if (seen != state.seenDependencyKeys.constEnd()) {
        QVariantMap kept = state.dependencies.at(*seen).toMap();
        mergeDependencyBindings(kept, bindings);
        state.dependencies[*seen] = kept;
        return;
    }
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
