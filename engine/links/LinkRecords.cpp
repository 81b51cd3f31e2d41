#include "links/LinkRecords.h"

#include "analysis/AnalysisRecords.h"

#include <QFileInfo>

QVariantMap makeImportBinding(const QString& local, const QString& imported)
{
    QVariantMap binding;
    binding.insert(QStringLiteral("local"), local.trimmed());
    binding.insert(QStringLiteral("imported"), imported.trimmed());
    return binding;
}

QVariantMap makeDependencyItem(QVariantMap context, const QString& target, const QString& type,
                               const QString& label, const QString& path, bool exists,
                               const QVariantList& bindings)
{
    context.insert(QStringLiteral("target"), target);
    context.insert(QStringLiteral("type"), type);
    context.insert(QStringLiteral("label"), label);
    context.insert(QStringLiteral("path"), path);
    context.insert(QStringLiteral("exists"), exists);
    if (!bindings.isEmpty())
        context.insert(QStringLiteral("bindings"), bindings);
    return context;
}

void mergeDependencyBindings(QVariantMap& entry, const QVariantList& bindings)
{
    if (bindings.isEmpty())
        return;
    QVariantList merged = entry.value(QStringLiteral("bindings")).toList();
    const int before = merged.size();
    for (const QVariant& binding : bindings) {
        if (!merged.contains(binding))
            merged.append(binding);
    }
    if (merged.size() != before)
        entry.insert(QStringLiteral("bindings"), merged);
}

QVariantMap makeNamedDependencyItem(const QString& sourcePath, const QString& sourceLanguage,
                                    int line, const QString& snippet, const QString& word,
                                    const QString& name)
{
    QVariantMap context =
        makeSourceContextItem(sourcePath, sourceLanguage, line, snippet, word,
                              QStringLiteral("line_excerpt"), QStringLiteral("none"));
    // Handed on, so that the item is written into the context's own record.
    return makeDependencyItem(std::move(context), name, word, name, QString(), true);
}

QVariantMap makeRouteItem(QVariantMap context, const QString& owner, const QString& method,
                          const QString& path, const QString& handler)
{
    if (!owner.isEmpty())
        context.insert(QStringLiteral("owner"), owner);
    if (!handler.isEmpty())
        context.insert(QStringLiteral("handler"), handler);
    context.insert(QStringLiteral("method"), method);
    context.insert(QStringLiteral("path"), path);
    context.insert(QStringLiteral("label"), method + QLatin1Char(' ') + path);
    return context;
}

QVariantList withoutClientUrls(const QVariantList& routes)
{
    QVariantList kept;
    kept.reserve(routes.size());
    for (const QVariant& route : routes) {
        if (!route.toMap().value(QStringLiteral("path")).toString().contains(QLatin1String("://")))
            kept.append(route);
    }
    return kept;
}

QVariantMap makeRelatedFileItem(const QString& absolutePath, const QString& type)
{
    QVariantMap item;
    item.insert(QStringLiteral("path"), absolutePath);
    item.insert(QStringLiteral("type"), type);
    item.insert(QStringLiteral("label"), QFileInfo(absolutePath).fileName());
    item.insert(QStringLiteral("exists"), true);
    return item;
}

QString normalizeLinkedAssetTarget(const QString& target)
{
    int cut = target.size();
    const int query = target.indexOf(QLatin1Char('?'));
    const int fragment = target.indexOf(QLatin1Char('#'));
    if (query >= 0)
        cut = qMin(cut, query);
    if (fragment >= 0)
        cut = qMin(cut, fragment);
    return target.left(cut).trimmed();
}
