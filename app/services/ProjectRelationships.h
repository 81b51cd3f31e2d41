#pragma once

#include "bridge/NativeAnalyzer.h"
#include "model/WorkspaceRecords.h"

namespace corvalt::app::ProjectRelationships {

// Adds cross-file relations to one script file's analysis from text alone: calls
// into the files it imports and callers in the script files that import it. Other
// files are analysed alone, one engine run at a time. Nothing in the app's
// commands uses it.
FileAnalysis augmentSelectedAnalysis(const FileAnalysis& analysis, const QString& rootPath,
                                     const QVector<FileTreeEntry>& entries,
                                     const NativeAnalyzer& analyzer);

// The names a text calls: "name(" and ". name (".
QSet<QString> relationNames(const QString& text);

} // namespace corvalt::app::ProjectRelationships
