#include "extractors/ScriptExtraction.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/TextHelpers.h"
#include "links/LinkRecords.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The file a relative module specifier names beside the analysed file: the
// first existing candidate, else the normalised base path.
QString resolveRelativeTarget(const QString& sourcePath, const QString& target)
{
    const QString base =
        QDir::cleanPath(QFileInfo(sourcePath).absolutePath() + QLatin1Char('/') + target);
    static const QStringList suffixes{QString(),          QStringLiteral(".js"),
                                      QStringLiteral(".json"), QStringLiteral(".ts"),
                                      QStringLiteral(".tsx"),  QStringLiteral("/index.js"),
                                      QStringLiteral("/index.ts")};
    for (const QString& suffix : suffixes) {
        const QString candidate = base + suffix;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return base;
}

} // namespace

void addScriptDependency(ScriptExtractionState& state, const QString& target, const QString& type,
                         int line, const QString& snippet, const QVariantList& bindings)
{
    const QString key = type + QLatin1Char('|') + target;
    if (state.seenDependencyKeys.contains(key))
        return;
    state.seenDependencyKeys.insert(key);

    const QString excerpt = snippet.isEmpty() ? snippetFromLine(state.text, line, 0) : snippet;
    const QVariantMap context = makeSourceContextItem(
        state.path, state.language, line, excerpt, QStringLiteral("%1 dependency").arg(type),
        QStringLiteral("line_excerpt"), QStringLiteral("none"));

    QString label = target;
    QString resolved;
    bool exists = true;
    if (target.startsWith(QLatin1String("./")) || target.startsWith(QLatin1String("../"))) {
        resolved = resolveRelativeTarget(state.path, target);
        exists = QFileInfo::exists(resolved);
        label = QFileInfo(resolved).fileName();
        if (label.isEmpty())
            label = target;
    }
    state.dependencies.append(
        makeDependencyItem(context, target, type, label, resolved, exists, bindings));
}
