/*
 * Links the symbols of one script file to those of other files by matching names in source
 * snippets. augmentSelectedAnalysis collects the files it imports and the script files that depend
 * on it, running each analysis through a cache that lives for one call. From these it builds a
 * table of imported symbols and a list of possible callers, and augmentSymbol applies both to
 * every symbol and its members. A link means that names are equal, not that a binding was
 * resolved.
 */
#include "services/ProjectRelationships.h"

#include "model/SymbolTree.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvalt::app::ProjectRelationships {

namespace {

// Tested against an analysis's language as well as a tree entry's type; "code" is the type
// ProjectScanner gives to JavaScript and TypeScript extensions.
bool isScriptWord(const QString& word)
{
    static const QSet<QString> words{QStringLiteral("script"), QStringLiteral("jsx"),
                                     QStringLiteral("ts"), QStringLiteral("tsx"),
                                     QStringLiteral("code")};
    return words.contains(word);
}

// Every symbol before its members, depth first.
QVector<const SymbolItem*> flattenedSymbols(const QVector<SymbolItem>& symbols)
{
    QVector<const SymbolItem*> flat;
    // The callback never reports a match, so the search goes through the whole tree. The pointers
    // hold only while the given symbols stay unchanged.
    findSymbol(symbols, [&flat](const SymbolItem& symbol) {
        flat.append(&symbol);
        return false;
    });
    return flat;
}

QHash<QString, SymbolRelationItem> symbolRelations(const FileAnalysis& analysis)
{
    QHash<QString, SymbolRelationItem> relations;
    for (const SymbolItem* symbol : flattenedSymbols(analysis.symbols)) {
        SymbolRelationItem relation;
        relation.kind = symbol->kind;
        relation.name = symbol->name;
        relation.line = symbol->line;
        relation.detail = symbol->detail;
        relation.snippet = symbol->snippet;
        relation.path = symbol->path.value_or(analysis.path);
        relation.language = symbol->language.value_or(analysis.language);
        relation.snippetKind = symbol->snippetKind;
        relation.diagnosticsMode = symbol->diagnosticsMode;
        // Keyed by name alone: a later symbol replaces an earlier one, so a member named like its
        // parent takes the parent's place.
        relations.insert(symbol->name, relation);
    }
    return relations;
}

SymbolRelationItem relationFrom(const SymbolRelationItem& other, const QString& detail)
{
    SymbolRelationItem relation = other;
    // One imported symbol can end up under several callers, so each copy gets an id of its own.
    relation.id = QUuid::createUuid();
    relation.detail = detail;
    return relation;
}

QSet<QString> namesOf(const QVector<SymbolRelationItem>& relations)
{
    QSet<QString> names;
    for (const SymbolRelationItem& relation : relations) {
        names.insert(relation.name);
    }
    return names;
}

// A symbol of a referencing file that may be a caller. Its called names are worked out beforehand
// because it is tested against every symbol of the selected file.
struct Incoming {
    QString path;
    SymbolRelationItem relation;
    QSet<QString> calledNames; // of the relation's snippet, matched once
};

SymbolItem augmentSymbol(const SymbolItem& symbol,
                         const QHash<QString, SymbolRelationItem>& imported,
                         const QVector<Incoming>& incoming)
{
    // Members nest no deeper than the decoded answer, which Qt's parser bounds.
    SymbolItem augmented = symbol;
    // Members are replaced in the copy, so the given symbol stays as it was.
    for (SymbolItem& member : augmented.members) {
        member = augmentSymbol(member, imported, incoming);
    }
    const QSet<QString> callNames = namesOf(augmented.calls);
    // Taken before anything is added: a caller the analysis already names is not repeated, but
    // callers of the same name from two files are both listed.
    const QSet<QString> callerNames = namesOf(augmented.calledBy);
    QStringList called = relationNames(augmented.snippet).values();
    // A set has no fixed order; sorting keeps the added calls in the same order from run to run.
    std::sort(called.begin(), called.end());
    for (const QString& name : called) {
        const auto found = imported.constFind(name);
        if (!callNames.contains(name) && found != imported.constEnd()) {
            augmented.calls.append(
                relationFrom(found.value(), QStringLiteral("calls imported symbol")));
        }
    }
    for (const Incoming& pair : incoming) {
        if (pair.calledNames.contains(augmented.name)
            && !callerNames.contains(pair.relation.name)) {
            augmented.calledBy.append(
                relationFrom(pair.relation, QStringLiteral("called by imported usage")));
        }
    }
    return augmented;
}

} // namespace

// The text is matched, not parsed: "a.load(x) + run (y)" gives load and run, but "if (" gives "if"
// too. Such words matter only where a symbol bears that name.
QSet<QString> relationNames(const QString& text)
{
    // Possessive forms: no backtracking over long identifiers or spaces.
    static const QRegularExpression plainCall(
        QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*+)\\s*+\\("));
    static const QRegularExpression memberCall(
        QStringLiteral("\\.\\s*+([A-Za-z_][A-Za-z0-9_]*+)\\s*+\\("));
    QSet<QString> names;
    for (const QRegularExpression* pattern : {&plainCall, &memberCall}) {
        QRegularExpressionMatchIterator matches = pattern->globalMatch(text);
        while (matches.hasNext()) {
            names.insert(matches.next().captured(1));
        }
    }
    return names;
}

FileAnalysis augmentSelectedAnalysis(const FileAnalysis& analysis, const QString& rootPath,
                                     const QVector<FileTreeEntry>& entries,
                                     const NativeAnalyzer& analyzer)
{
    Q_UNUSED(rootPath) // every other file is analysed alone
    if (!isScriptWord(analysis.language) || analysis.path.isEmpty()) {
        return analysis;
    }
    QHash<QString, FileAnalysis> analyses{{analysis.path, analysis}};
    // The pointer leads into the hash, and the next insertion may move the entries. Callers
    // therefore copy or finish with the result before asking again.
    const auto analysisOf = [&](const QString& path) -> const FileAnalysis* {
        auto found = analyses.constFind(path);
        if (found == analyses.constEnd()) {
            try {
                found = analyses.insert(
                    path,
                    analyzer.analyzeFile(path, std::nullopt, std::make_shared<AnalysisRequest>()));
            } catch (const std::exception&) {
                return nullptr; // skipped; a later request tries again
            }
        }
        return &found.value();
    };

    QVector<FileAnalysis> importedAnalyses;
    for (const DependencyItem& dependency : analysis.dependencies) {
        if ((dependency.type == QLatin1String("import")
             || dependency.type == QLatin1String("require"))
            && dependency.path && !dependency.path->isEmpty()) {
            if (const FileAnalysis* found = analysisOf(*dependency.path)) {
                importedAnalyses.append(*found);
            }
        }
    }
    // Every script file in the tree is analysed here to learn its dependencies, so the cost grows
    // with the project. Files already analysed as imports come from the cache.
    QVector<FileAnalysis> referencing;
    for (const FileTreeEntry& entry : entries) {
        if (entry.isDirectory || !isScriptWord(entry.fileType) || entry.path == analysis.path) {
            continue;
        }
        const FileAnalysis* other = analysisOf(entry.path);
        if (other != nullptr
            && std::any_of(
                other->dependencies.begin(), other->dependencies.end(),
                [&](const DependencyItem& d) { return d.path && *d.path == analysis.path; })) {
            referencing.append(*other);
        }
    }

    QHash<QString, SymbolRelationItem> imported;
    for (const FileAnalysis& file : importedAnalyses) {
        const QHash<QString, SymbolRelationItem> relations = symbolRelations(file);
        for (auto it = relations.begin(); it != relations.end(); ++it) {
            // When two imported files define the same name, the later dependency wins.
            imported.insert(it.key(), it.value());
        }
    }
    QVector<Incoming> incoming;
    for (const FileAnalysis& file : referencing) {
        for (const SymbolRelationItem& relation : symbolRelations(file)) {
            incoming.append(Incoming{file.path, relation, relationNames(relation.snippet)});
        }
    }

    FileAnalysis augmented = analysis;
    for (SymbolItem& symbol : augmented.symbols) {
        symbol = augmentSymbol(symbol, imported, incoming);
    }
    return augmented;
}

} // namespace corvalt::app::ProjectRelationships
