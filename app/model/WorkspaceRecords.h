#pragma once

#include "model/FileAnalysis.h"

#include <QHash>
#include <QStringList>

namespace corvalt::app {

// One row of the file tree; its id is its absolute path.
struct FileTreeEntry : Record<FileTreeEntry> {
    QString id;
    QString name;
    QString path;
    bool isDirectory = false;
    qint64 depth = 0;
    bool expanded = false;
    bool hasChildren = false;
    QString fileType;

    template <class F>
    static void fields(F&& field)
    {
        field("id", &FileTreeEntry::id);
        field("name", &FileTreeEntry::name);
        field("path", &FileTreeEntry::path);
        field("isDirectory", &FileTreeEntry::isDirectory);
        field("depth", &FileTreeEntry::depth);
        field("expanded", &FileTreeEntry::expanded);
        field("hasChildren", &FileTreeEntry::hasChildren);
        field("fileType", &FileTreeEntry::fileType);
    }
};

struct ProjectSummary : Record<ProjectSummary> {
    QMap<QString, qint64> fileTypeCounts;
    qint64 totalFiles = 0;
    qint64 totalDirectories = 0;
    QString mainEntryPoint;

    static const ProjectSummary& empty();

    template <class F>
    static void fields(F&& field)
    {
        field("fileTypeCounts", &ProjectSummary::fileTypeCounts);
        field("totalFiles", &ProjectSummary::totalFiles);
        field("totalDirectories", &ProjectSummary::totalDirectories);
        field("mainEntryPoint", &ProjectSummary::mainEntryPoint);
    }
};

// A folder whose listing the scan cut: how many of its entries it kept looking at,
// of how many there are.
struct ListingCut {
    qint64 shown = 0;
    qint64 total = 0;

    // "2,000 of 2,500 files shown"
    QString note() const;
};

// Files of one folder that the tree leaves out because their type is not
// analysed: how many, and the first few suffixes among them.
struct UnsupportedFiles {
    qint64 count = 0;
    QStringList suffixes;
    // The folder lists nothing else: opened, it shows no rows.
    bool onlyThese = false;

    void add(const QString& name);
    // "3 files of unsupported types: .svelte"
    QString note() const;
};

// The result of one folder scan: rows in display order, counts, the first file,
// the folders cut by the per-folder listing limit, by path, the folders that
// could not be read (the root among them), by path, with the system's reason, and
// the files left out for their type.
struct ProjectScanResult {
    QVector<FileTreeEntry> entries;
    ProjectSummary projectSummary;
    QString selectedPath;
    QHash<QString, ListingCut> cutFolders;
    QHash<QString, QString> unreadableFolders;
    // By folder path, for the folders that hold such files.
    QHash<QString, UnsupportedFiles> unsupportedFiles;
};

// What the code pane shows.
struct SnippetPayload : Record<SnippetPayload> {
    QString kind;
    QString name;
    QString path;
    QString language;
    qint64 line = 0;
    QString snippet;
    QString detail;
    QString snippetKind;
    QString diagnosticsMode;
    bool isTruncated = false;
    QString displaySnippet;
    QVector<DiagnosticItem> diagnostics;
    // Not coded: the notice that stands for a file that is not text.
    bool isBinary = false;

    // Shown before anything is selected.
    static const SnippetPayload& empty();

    template <class F>
    static void fields(F&& field)
    {
        field("kind", &SnippetPayload::kind);
        field("name", &SnippetPayload::name);
        field("path", &SnippetPayload::path);
        field("language", &SnippetPayload::language);
        field("line", &SnippetPayload::line);
        field("snippet", &SnippetPayload::snippet);
        field("detail", &SnippetPayload::detail);
        field("snippetKind", &SnippetPayload::snippetKind);
        field("diagnosticsMode", &SnippetPayload::diagnosticsMode);
        field("isTruncated", &SnippetPayload::isTruncated);
        field("displaySnippet", &SnippetPayload::displaySnippet);
        field("diagnostics", &SnippetPayload::diagnostics);
    }
};

// One inspected file within its project, with a JSON form.
struct CLIState : RecordTag {
    QString rootPath;
    ProjectSummary projectSummary;
    QString selectedPath;
    QString selectedRelativePath;
    FileAnalysis selectedFileData;
    SnippetPayload selectedSnippet;
    QVector<FileTreeEntry> fileSystem;

    template <class F>
    static void fields(F&& field)
    {
        field("rootPath", &CLIState::rootPath);
        field("projectSummary", &CLIState::projectSummary);
        field("selectedPath", &CLIState::selectedPath);
        field("selectedRelativePath", &CLIState::selectedRelativePath);
        field("selectedFileData", &CLIState::selectedFileData);
        field("selectedSnippet", &CLIState::selectedSnippet);
        field("fileSystem", &CLIState::fileSystem);
    }
};

} // namespace corvalt::app
