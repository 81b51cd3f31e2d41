#pragma once

#include <QString>
#include <QtGlobal>

class QDir;
class QStringList;

// What one stat of a path tells (links followed): whether it exists, what it
// is, its size and its modification time.
struct FileStatus {
    bool exists = false;
    bool regular = false;
    bool folder = false;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    // Milliseconds since the epoch, as QFileInfo::lastModified gives them,
    // without converting through local time (that consults the time zone
    // files at every call).
    qint64 modifiedMs() const { return modifiedSeconds * 1000 + modifiedNanoseconds / 1000000; }
    qint64 modifiedNs() const { return modifiedSeconds * 1000000000 + modifiedNanoseconds; }
};

// The status of `path`. While a FileStatusScope is open on this thread, each
// path is asked of the system once and later questions are answered from that
// answer: one file's analysis asks about its own file, its import targets and
// its folders several times over.
FileStatus fileStatus(const QString& path);

// The status of `path` asked of the system now, whatever an open scope holds;
// the scope keeps it for later questions.
FileStatus freshFileStatus(const QString& path);

// QDir::cdUp for an absolute folder, with the parent's existence as a folder
// taken from fileStatus: false at the root or when the parent is no folder.
bool cdUpFolder(QDir& folder);

// How many leading segments of `parts` (at most `limit`) name folders under
// `root`, asked through fileStatus: no file lies below the first one that is
// missing, so a library import (java.util.List) costs one probe per root
// instead of one per candidate, and imports of one file share their leading
// folders.
int foldersUnder(const QString& root, const QStringList& parts, int limit);

// A number of this thread's current FileStatusScope (one analysis), different
// for each outermost scope; 0 outside any.
quint64 analysisNumber();

// Opens the memo of fileStatus for this thread until it is destroyed. A scope
// opened inside another one shares the outer memo.
class FileStatusScope {
public:
    FileStatusScope();
    ~FileStatusScope();
    FileStatusScope(const FileStatusScope&) = delete;
    FileStatusScope& operator=(const FileStatusScope&) = delete;

private:
    bool m_owner = false;
};

// Keeps the memo's answers from one FileStatusScope to the next on this
// thread until it is destroyed: the files of a batch come a folder at a
// time, and their imports probe the same folders and candidates file after
// file. What a file's analysis reads of other paths is then as of the
// batch's first probe, which no later analysis of the batch revisits; a
// file's own status is asked afresh (freshFileStatus). Opened outside any
// FileStatusScope; one opened inside a batch does nothing.
class FileStatusBatchScope {
public:
    FileStatusBatchScope();
    ~FileStatusBatchScope();
    FileStatusBatchScope(const FileStatusBatchScope&) = delete;
    FileStatusBatchScope& operator=(const FileStatusBatchScope&) = delete;

private:
    bool m_owner = false;
};
