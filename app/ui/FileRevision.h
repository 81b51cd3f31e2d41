#pragma once

#include "model/FileAnalysis.h"

#include <optional>

namespace corvalt::app {

// The state of one file on disk: modification time, size and inode. A file whose
// attributes cannot be read is {absent, 0, 0}.
struct FileRevision {
    std::optional<qint64> modifiedNanoseconds;
    quint64 size = 0;
    quint64 inode = 0;

    static FileRevision of(const QString& path);

    friend bool operator==(const FileRevision& a, const FileRevision& b)
    {
        return a.modifiedNanoseconds == b.modifiedNanoseconds && a.size == b.size
               && a.inode == b.inode;
    }
    friend bool operator!=(const FileRevision& a, const FileRevision& b) { return !(a == b); }
};

// One entry of the analysis cache.
struct CachedAnalysis {
    FileRevision revision;
    FileAnalysis analysis;
    bool indexed = false;
};

} // namespace corvalt::app
