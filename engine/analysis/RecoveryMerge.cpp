/*
 * Folds a heuristic analysis into a syntax-tree one, with the syntax-tree side as the base.
 * Symbols go through the symbol merge and then the tree normalising; the other lists are joined by
 * a text key, so an extra entry is appended only when its key is new. Summaries only fill gaps,
 * the error flag is set if either side had it, and the notice is added last, to the merged result.
 */
#include "analysis/RecoveryMerge.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolMerge.h"

#include <QSet>

namespace {

QString dependencyMergeKey(const QVariantMap& dependency)
{
    return dependency.value(QStringLiteral("target")).toString() + QLatin1Char('|')
           + dependency.value(QStringLiteral("line")).toString();
}

// The base entries, then each extra entry whose key no earlier entry has.
template <typename KeyOf>
QVariantList appendUniqueByKey(const QVariantList& base, const QVariantList& extra, KeyOf keyOf)
{
    // Duplicates already inside the base are kept; the keys only decide which extra entries get
    // in.
    QVariantList result = base;
    QSet<QString> keys;
    for (const QVariant& entry : base)
        keys.insert(keyOf(entry.toMap()));
    for (const QVariant& entry : extra) {
        const QString key = keyOf(entry.toMap());
        if (keys.contains(key))
            continue;
        // Recording the key also drops a later extra entry that repeats this one.
        keys.insert(key);
        result.append(entry);
    }
    return result;
}

} // namespace

QVariantMap mergeRecoveredAnalysis(QVariantMap base, QVariantMap heuristic,
                                   const QString& noticeText)
{
    const QString symbolsKey = QStringLiteral("symbols");
    // Both lists are taken out first and the merged list is handed over: the
    // records a merge or the normalising replaces are then freed as it goes.
    QVariantList merged =
        mergeSymbolLists(base.take(symbolsKey).toList(), heuristic.take(symbolsKey).toList());
    base.insert(symbolsKey, normalizeSymbolTree(std::move(merged)));

    const QString dependenciesKey = QStringLiteral("dependencies");
    base.insert(dependenciesKey,
                appendUniqueByKey(base.value(dependenciesKey).toList(),
                                  heuristic.value(dependenciesKey).toList(), dependencyMergeKey));

    for (const QString& key :
         {QStringLiteral("routes"), QStringLiteral("quickLinks"), QStringLiteral("relatedFiles")}) {
        base.insert(
            key, mergeUniqueFlatEntries(base.value(key).toList(), heuristic.value(key).toList()));
    }

    for (const QString& key : {QStringLiteral("packageSummary"), QStringLiteral("cssSummary")}) {
        // A summary is taken whole or not at all: one field on the base side is enough to keep the
        // heuristic one out.
        if (base.value(key).toMap().isEmpty() && !heuristic.value(key).toMap().isEmpty())
            base.insert(key, heuristic.value(key).toMap());
    }

    const QString summaryKey = QStringLiteral("summary");
    const QString heuristicSummary = heuristic.value(summaryKey).toString();
    if (base.value(summaryKey).toString().trimmed().isEmpty()
        && !heuristicSummary.trimmed().isEmpty())
        base.insert(summaryKey, heuristicSummary);

    const QString errorsKey = QStringLiteral("analysisHasAstErrors");
    base.insert(errorsKey, base.value(errorsKey).toBool() || heuristic.value(errorsKey).toBool());

    appendParserAnalysisNotice(base, QStringLiteral("warning"), noticeText);
    return base;
}

QVariantList mergeUniqueFlatEntries(const QVariantList& base, const QVariantList& extra)
{
    return appendUniqueByKey(base, extra, flatEntryMergeKey);
}

QString flatEntryMergeKey(const QVariantMap& entry)
{
    const QString name = entry.value(QStringLiteral("name")).toString();
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(entry.value(QStringLiteral("type")).toString(),
             entry.value(QStringLiteral("target")).toString(),
             entry.value(QStringLiteral("path")).toString(),
             entry.value(QStringLiteral("label")).toString(),
             name.isEmpty() ? entry.value(QStringLiteral("method")).toString() : name,
             QString::number(entry.value(QStringLiteral("line")).toInt()));
}
