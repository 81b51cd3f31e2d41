#pragma once

#include "model/IndexRecords.h"
#include "model/WorkspaceRecords.h"

#include <functional>
#include <optional>
#include <utility>

namespace corvalt::app {

// Collects the index facts of file analyses and resolves cross-file call edges by
// import binding and by name. Nothing in the app's commands uses it.
class ProjectIndexBuilder {
public:
    explicit ProjectIndexBuilder(QString projectRoot);

    // Appends the facts (a second call duplicates them) and resolves edges again.
    ProjectIndex buildIndex(const QVector<FileAnalysis>& analyses);
    QVector<CallEdge> callEdges(const QString& path) const;
    QVector<CallEdge> calledByEdges(const QString& name, const QString& path) const;

    // Writes the cache file in place, replacing what is there; throws AppError.
    void cacheIndex(const QString& path) const;
    static std::optional<ProjectIndex> loadCachedIndex(const QString& path);

    // Same folder as text: /a/b/c.js is in /a/b; nothing is normalised.
    static bool isSamePackage(const QString& a, const QString& b);

private:
    void resolveEdges();

    QString m_projectRoot;
    ProjectIndex m_index;
};

// Analyses every source file of a scan, one engine run after another, and builds
// the app-side index from the results.
class ProjectAnalyzer {
public:
    explicit ProjectAnalyzer(QString projectRoot);

    std::pair<QVector<FileAnalysis>, ProjectIndex>
    analyzeProject(const QVector<FileTreeEntry>& fileEntries,
                   const std::function<void(double)>& progress = {}) const;

    static bool isSourceFile(const QString& fileType);

private:
    QString m_projectRoot;
};

} // namespace corvalt::app
