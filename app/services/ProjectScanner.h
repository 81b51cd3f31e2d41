#pragma once

#include "model/WorkspaceRecords.h"

#include <functional>
#include <optional>

#include <dirent.h>

namespace corvalt::app {

// Turns a project folder into the file tree: one walk, folders first in display
// order, type words, counts and the file to show first. Runs off the GUI thread.
class ProjectScanner {
public:
    int maxDepth = 64;
    int maxNodes = 50000;
    int maxEntriesPerDirectory = 2000;
    // Opens one folder's listing, or answers null with errno set. Tests stand in
    // for it to make a folder unreadable to whoever runs them, root included.
    std::function<DIR*(const char* path)> openFolder = ::opendir;

    ProjectScanResult scan(const QString& rootPath,
                           const std::optional<QString>& selectedPath = std::nullopt) const;

    // The type word of a kept file, or nothing when the file is not listed.
    static std::optional<QString> fileTypeOf(const QString& name);
    static bool shouldIgnoreDirectory(const QString& name);
    static QString chooseMainEntryPoint(const QString& root, const QStringList& candidates);
    static int score(const QString& path, const QString& root);
    // Whether a path below the root is test code, by its folders and file name.
    static bool isTestPath(const QString& relativePath);

private:
    // The best of the files whose first bytes show a way into the program (a
    // main function, a __main__ test, an app factory), or the empty string.
    static QString entryByEvidence(const QString& root, const QStringList& candidates);
};

} // namespace corvalt::app
