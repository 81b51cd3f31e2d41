/*
 * Fills string-keyed maps that stand for dependencies, routes and related files. The makers that
 * extend a context take it by value and write their own keys into it, replacing a value already
 * held under such a key. Named dependencies go through makeDependencyItem as well, and
 * DependencyBindingsMerge later extends the bindings of entries that already sit in a list. Only
 * the merger keeps state from one call to the next.
 */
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
    // An entry without this key reads back as an empty list, so a reader need not tell the two
    // cases apart.
    if (!bindings.isEmpty())
        context.insert(QStringLiteral("bindings"), bindings);
    return context;
}

namespace {

// The line feed keeps the two names apart: local "ab" with imported "c" and local "a" with
// imported "bc" would otherwise share a key.
QString bindingKey(const QVariant& binding)
{
    const QVariantMap map = binding.toMap();
    return map.value(QStringLiteral("local")).toString() + QLatin1Char('\n')
           + map.value(QStringLiteral("imported")).toString();
}

} // namespace

// The key sets are held by entry position, so one merger serves one list, and its entries must not
// be moved or removed between calls.
void DependencyBindingsMerge::add(QVariantList& entries, int index, const QVariantList& bindings,
                                  bool distinct)
{
    if (bindings.isEmpty() || index < 0 || index >= entries.size())
        return;
    static const QString key = QStringLiteral("bindings");
    // Each level is taken out of its holder before it changes, so that it is
    // the only copy and grows where it is.
    QVariantMap entry = entries[index].toMap();
    entries[index] = QVariant();
    QVariantList held = entry.take(key).toList();
    if (!distinct) {
        held += bindings;
    } else {
        // The set is built from the entry's own bindings at the first distinct call for that
        // position; later distinct calls look up and extend the same set.
        auto known = m_held.find(index);
        if (known == m_held.end()) {
            known = m_held.insert(index, QSet<QString>());
            for (const QVariant& binding : qAsConst(held))
                known->insert(bindingKey(binding));
        }
        // The set grows within the loop, so a binding given twice in one call is also appended
        // once.
        for (const QVariant& binding : bindings) {
            const QString bound = bindingKey(binding);
            if (!known->contains(bound)) {
                known->insert(bound);
                held.append(binding);
            }
        }
    }
    if (!held.isEmpty())
        entry.insert(key, held);
    held = QVariantList();
    entries[index] = entry;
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

// A route without a path reads as an empty string and is therefore kept.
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

// The file is marked as existing without a look at the disk, so the caller must have found it
// first.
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
    // Starting from the full length lets each mark only shorten the cut. For "./a#x?y" the query
    // is at 5 and the fragment at 3, so the cut falls at 3 and "./a" remains.
    int cut = target.size();
    const int query = target.indexOf(QLatin1Char('?'));
    const int fragment = target.indexOf(QLatin1Char('#'));
    if (query >= 0)
        cut = qMin(cut, query);
    if (fragment >= 0)
        cut = qMin(cut, fragment);
    return target.left(cut).trimmed();
}
