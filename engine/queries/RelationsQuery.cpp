/*
 * Reports, for each definition a name stands for, the symbols that an analysis of its file lists
 * under the requested relation. The index supplies the definitions and the analyser supplies the
 * symbols; the two are matched by name and line. For "calledBy" the answer also carries call sites
 * of the same plain name that the snapshot cannot resolve, kept apart from the linked callers
 * because they may belong to another definition.
 */
#include "queries/AgentQueries.h"
#include "queries/QueryInternals.h"

#include <QHash>
#include <QVector>

namespace AgentQueries {

namespace {

const QString kCalledBy = QStringLiteral("calledBy");

// The symbol of a definition: same name and line, searched depth first
// through "members"; an empty map when the analysis has none.
QVariantMap findSymbol(const QVariantList& symbols, const ProjectIndex::Definition& definition)
{
    // Filled in reverse because takeLast pops from the end: symbols [a, b] are stored as b, a, so
    // a is visited first.
    QVector<QVariant> stack(symbols.crbegin(), symbols.crend());
    while (!stack.isEmpty()) {
        const QVariantMap symbol = stack.takeLast().toMap();
        // The line tells apart definitions that share a name, such as overloads. If the analysis
        // puts the symbol on another line than the index does, nothing matches.
        if (symbol.value(QStringLiteral("name")).toString() == definition.name
            && symbol.value(QStringLiteral("line")).toInt() == definition.line)
            return symbol;
        const QVariantList members = symbol.value(QStringLiteral("members")).toList();
        // Also pushed in reverse, so the members are visited in source-list order and before the
        // symbol's next sibling.
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            stack.append(*it);
    }
    return QVariantMap();
}

// Call sites of a plain name that the index leaves unresolved.
struct LooseCalls {
    int count = 0;
    QVariantList callers; // filled only when asked for
};

// Walks the call sites of every file in the snapshot, so its cost grows with the whole project and
// not with the number of matches.
LooseCalls unresolvedCallsOf(const ProjectIndex::Snapshot& snapshot, const QDir& rootDir,
                             const QString& name, bool listCallers)
{
    LooseCalls loose;
    for (auto file = snapshot.files.cbegin(); file != snapshot.files.cend(); ++file) {
        for (const ProjectIndex::CallSite& site : file.value().callSites) {
            if (site.name != name)
                continue;
            // Only whether resolve succeeds matters here; the edge it fills in is discarded.
            ProjectIndex::Edge edge;
            if (snapshot.resolve(file.key(), site, &edge))
                continue;
            ++loose.count;
            // The count goes on even when the callers are not collected.
            if (!listCallers)
                continue;
            loose.callers.append(QVariantMap{
                {QStringLiteral("name"),
                 site.fromName.isEmpty() ? QStringLiteral("(top level)") : site.fromName},
                {QStringLiteral("kind"), site.fromKind},
                {QStringLiteral("path"), detail::relative(rootDir, snapshot.root, file.key())},
                {QStringLiteral("line"), site.line},
                {QStringLiteral("confidence"), QStringLiteral("low, unresolved")},
            });
        }
    }
    return loose;
}

} // namespace

QVariantList relationsOf(const ProjectIndex::SnapshotHandle& snapshot, const QString& name,
                         const QString& relation, const AnalyseFile& analyse, bool listLooseCallers)
{
    if (!snapshot)
        return QVariantList();
    const QString& root = snapshot->root;
    const QDir rootDir(root);
    const detail::DefinitionLookup lookup = detail::lookupDefinitions(*snapshot, name);
    const bool calledBy = relation == kCalledBy;

    // Keyed by path, so several definitions in one file share a single analysis.
    QHash<QString, QVariantMap> analyses;
    // Every definition reports the same unresolved calls: one scan per query.
    LooseCalls loose;
    // A separate flag is needed because a count of 0 is also a valid scan result and must not
    // trigger another scan.
    bool looseScanned = false;
    QVariantList results;
    for (int position : lookup.positions) {
        const ProjectIndex::Definition& definition = snapshot->definitions.at(position);
        auto analysis = analyses.constFind(definition.path);
        if (analysis == analyses.cend()) {
            // Without an analyser the file counts as one without symbols.
            const QVariantMap augmented =
                analyse ? ProjectIndex::augmentAnalysis(analyse(definition.path), snapshot)
                        : QVariantMap();
            // An empty result is stored too, so the analyser is not called again for that file.
            analysis = analyses.insert(definition.path, augmented);
        }
        // When no symbol is found the map is empty: the definition is still reported, without a
        // signature and with an empty relation list.
        const QVariantMap symbol =
            findSymbol(analysis.value().value(QStringLiteral("symbols")).toList(), definition);
        const QString definitionPath = detail::relative(rootDir, root, definition.path);

        QVariantList entries;
        // The relation is used directly as the key into the symbol, so one that the symbol lacks
        // gives an empty list, not an error.
        for (const QVariant& value : symbol.value(relation).toList()) {
            const QVariantMap related = value.toMap();
            // A related symbol without a path is taken to be in the definition's own file.
            const QString relatedPath = related.value(QStringLiteral("path")).toString();
            entries.append(QVariantMap{
                {QStringLiteral("name"), related.value(QStringLiteral("name"))},
                {QStringLiteral("kind"), related.value(QStringLiteral("kind"))},
                {QStringLiteral("path"), relatedPath.isEmpty()
                                             ? definitionPath
                                             : detail::relative(rootDir, root, relatedPath)},
                {QStringLiteral("line"), related.value(QStringLiteral("line"))},
                {QStringLiteral("confidence"), related.value(QStringLiteral("confidence"))},
            });
        }

        // Reads like "function Owner.run(a: T) -> R @ src/x.cpp:12"; %2 and %3 touch so that the
        // signature follows the name directly. One arg call fills all five places in a single
        // pass, so a "%1" inside a signature or path is not replaced in turn.
        QVariantMap result{
            {QStringLiteral("definition"),
             QStringLiteral("%1 %2%3 @ %4:%5")
                 .arg(definition.kind, detail::shownName(definition), detail::signatureOf(symbol),
                      definitionPath, QString::number(definition.line))},
            {relation, entries},
        };
        if (calledBy) {
            if (symbol.contains(QStringLiteral("calledByTotal")))
                result.insert(QStringLiteral("calledByTotal"),
                              symbol.value(QStringLiteral("calledByTotal")));
            if (!looseScanned) {
                // Searches by the plain name without its owner, so for "A.run" unresolved calls to
                // any "run" are counted. That makes the result the same for every position in the
                // lookup.
                loose = unresolvedCallsOf(*snapshot, rootDir, lookup.lookupName, listLooseCallers);
                looseScanned = true;
            }
            // Both keys are left out when there is nothing to report, so a missing
            // "unlinkedCallSites" means that the scan found none.
            if (loose.count > 0)
                result.insert(QStringLiteral("unlinkedCallSites"), loose.count);
            if (listLooseCallers && !loose.callers.isEmpty())
                result.insert(QStringLiteral("looseCalledBy"), loose.callers);
        }
        results.append(result);
    }
    return results;
}

} // namespace AgentQueries
