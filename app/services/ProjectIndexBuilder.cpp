/*
 * Gathers definitions, imports and call sites from per-file analyses and links them into call
 * edges, each with a confidence and the kind of evidence behind it. ProjectAnalyzer drives the
 * work: it picks the source files of a scan, analyses them in turn, gives the results to a builder
 * and copies each file's outgoing edges back into its analysis. The builder keeps its state in
 * m_index, so edge queries and the cache writer have something to work on only after buildIndex
 * has run.
 */
#include "services/ProjectIndexBuilder.h"

#include "bridge/NativeAnalyzer.h"
#include "services/WorkspaceSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

namespace corvalt::app {

ProjectIndexBuilder::ProjectIndexBuilder(QString projectRoot)
    : m_projectRoot(std::move(projectRoot))
{}

// Analyses without index facts add nothing. The caller gets a copy, while m_index stays behind for
// callEdges, calledByEdges and cacheIndex.
ProjectIndex ProjectIndexBuilder::buildIndex(const QVector<FileAnalysis>& analyses)
{
    for (const FileAnalysis& analysis : analyses) {
        if (analysis.indexFacts) {
            m_index.definitions += analysis.indexFacts->definitions;
            m_index.imports += analysis.indexFacts->imports;
            m_index.callSites += analysis.indexFacts->callSites;
        }
    }
    // Has to wait until all facts are in: a call in the first file may lead to a definition in the
    // last.
    resolveEdges();
    m_index.scanTime = QDateTime::currentDateTimeUtc();
    return m_index;
}

void ProjectIndexBuilder::resolveEdges()
{
    // Positions are kept per name because several files may define the same one. They stay valid
    // since only resolvedEdges grows below.
    QHash<QString, QVector<int>> definitionsByName;
    for (int i = 0; i < m_index.definitions.size(); ++i) {
        definitionsByName[m_index.definitions.at(i).name].append(i);
    }
    QHash<QString, QVector<int>> importsByFile;
    for (int i = 0; i < m_index.imports.size(); ++i) {
        importsByFile[m_index.imports.at(i).file].append(i);
    }
    // (from, toName) of every import-binding edge held, earlier builds included.
    QSet<QPair<QString, QString>> boundCalls;
    for (const CallEdge& edge : m_index.resolvedEdges) {
        if (edge.evidence == QLatin1String("import_binding")) {
            boundCalls.insert({edge.from, edge.toName});
        }
    }
    const QString high = QStringLiteral("high");
    const QString medium = QStringLiteral("medium");
    for (const IndexFact& call : m_index.callSites) {
        const QVector<int> named = definitionsByName.value(call.name);
        for (const int importIndex : importsByFile.value(call.file)) {
            const IndexFact& import = m_index.imports.at(importIndex);
            // The call must use the import's local name, while the definition is sought under the
            // imported one. With name "load" bound as "fetch", a call to fetch leads to
            // definitions of load.
            if (!import.binding || *import.binding != call.name) {
                continue;
            }
            for (const int definitionIndex : definitionsByName.value(import.name)) {
                const IndexFact& definition = m_index.definitions.at(definitionIndex);
                // The calling file's own definition is what the import shadows.
                if (definition.file == call.file) {
                    continue;
                }
                m_index.resolvedEdges.append(CallEdge(call.file, definition.file, call.name,
                                                      definition.name, high,
                                                      QStringLiteral("import_binding"), call.line));
                boundCalls.insert({call.file, definition.name});
            }
        }
        for (const int definitionIndex : named) {
            const IndexFact& definition = m_index.definitions.at(definitionIndex);
            // An import is stronger evidence than an equal name, so once a file has a bound edge
            // to a name, other definitions of that name are no longer guessed for it.
            if (boundCalls.contains({call.file, definition.name})) {
                continue;
            }
            // A call in /p/a/x.js to a name defined in /p/a/y.js is medium, same_package; defined
            // in /p/b/y.js it is low, distinctive_name.
            const bool sameFile = definition.file == call.file;
            const bool samePackage = !sameFile && isSamePackage(definition.file, call.file);
            m_index.resolvedEdges.append(
                CallEdge(call.file, definition.file, call.name, definition.name,
                         sameFile || samePackage ? medium : QStringLiteral("low"),
                         sameFile      ? QStringLiteral("same_file")
                         : samePackage ? QStringLiteral("same_package")
                                       : QStringLiteral("distinctive_name"),
                         call.line));
        }
    }
}

bool ProjectIndexBuilder::isSamePackage(const QString& a, const QString& b)
{
    const auto parent = [](QString path) {
        // The size check keeps "/" itself from being chopped to nothing.
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            return QString();
        }
        // For "/x.js" the part left of the slash is empty, which would look like a bare file name
        // without a folder.
        return slash == 0 ? QStringLiteral("/") : path.left(slash);
    };
    return parent(a) == parent(b);
}

QVector<CallEdge> ProjectIndexBuilder::callEdges(const QString& path) const
{
    QVector<CallEdge> edges;
    for (const CallEdge& edge : m_index.resolvedEdges) {
        if (edge.from == path) {
            edges.append(edge);
        }
    }
    return edges;
}

// Needs both name and path, as either alone may match unrelated edges. The name is the defined
// one, not a local alias used at the call.
QVector<CallEdge> ProjectIndexBuilder::calledByEdges(const QString& name, const QString& path) const
{
    QVector<CallEdge> edges;
    for (const CallEdge& edge : m_index.resolvedEdges) {
        if (edge.to == path && edge.toName == name) {
            edges.append(edge);
        }
    }
    return edges;
}

void ProjectIndexBuilder::cacheIndex(const QString& path) const
{
    IndexCache cache;
    cache.projectRoot = m_projectRoot;
    cache.buildTime = QDateTime::currentDateTimeUtc();
    cache.parserVersion = QStringLiteral("1.0");
    cache.index = m_index;
    QFile file(path);
    // Encoded before the file is opened, so a failure in encoding leaves the old cache
    // untruncated.
    const QByteArray bytes = QJsonDocument(encodeRecord(cache)).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size()) {
        throw AppError(
            QStringLiteral("The index cache could not be written: %1").arg(file.errorString()),
            QStringLiteral("writeFailed(%1)").arg(file.errorString()));
    }
}

// An unreadable file and one that does not decode both give nullopt, so the caller can treat
// either as having no cache.
std::optional<ProjectIndex> ProjectIndexBuilder::loadCachedIndex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    try {
        return decodeRecord<IndexCache>(codec::parseDocumentObject(file.readAll())).index;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

ProjectAnalyzer::ProjectAnalyzer(QString projectRoot) : m_projectRoot(std::move(projectRoot)) {}

bool ProjectAnalyzer::isSourceFile(const QString& fileType)
{
    static const QSet<QString> words{
        QStringLiteral("swift"),  QStringLiteral("typescript"), QStringLiteral("javascript"),
        QStringLiteral("python"), QStringLiteral("java"),       QStringLiteral("csharp"),
        QStringLiteral("rust"),   QStringLiteral("go"),         QStringLiteral("cpp"),
        QStringLiteral("c"),      QStringLiteral("php"),        QStringLiteral("ruby"),
        QStringLiteral("kotlin"), QStringLiteral("shell"),      QStringLiteral("sql"),
        QStringLiteral("html"),   QStringLiteral("css"),        QStringLiteral("json"),
        QStringLiteral("yaml"),   QStringLiteral("toml")};
    return words.contains(fileType);
}

std::pair<QVector<FileAnalysis>, ProjectIndex>
ProjectAnalyzer::analyzeProject(const QVector<FileTreeEntry>& fileEntries,
                                const std::function<void(double)>& progress) const
{
    // Pointers into the caller's list, gathered first so that progress has a total to divide by.
    QVector<const FileTreeEntry*> sources;
    for (const FileTreeEntry& entry : fileEntries) {
        if (!entry.isDirectory && isSourceFile(entry.fileType)) {
            sources.append(&entry);
        }
    }
    const NativeAnalyzer analyzer;
    QVector<FileAnalysis> analyses;
    for (int i = 0; i < sources.size(); ++i) {
        try {
            analyses.append(analyzer.analyzeFile(sources.at(i)->path));
        } catch (const std::exception&) {
            // A file that fails is left out; the others still count.
        }
        // Reported after failed files too, so four sources give 0.25, 0.5, 0.75 and 1. Without
        // sources there is no call and no division by zero.
        if (progress) {
            progress(double(i + 1) / double(sources.size()));
        }
    }
    ProjectIndexBuilder builder(m_projectRoot);
    const ProjectIndex index = builder.buildIndex(analyses);
    // Edges exist only once all files are indexed, hence the second pass. The analysis path must
    // equal, as text, the file named in its call sites.
    for (FileAnalysis& analysis : analyses) {
        analysis.callEdges = builder.callEdges(analysis.path);
    }
    return {analyses, index};
}

} // namespace corvalt::app
