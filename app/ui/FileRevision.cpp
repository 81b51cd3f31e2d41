/*
 * Captures a file's state in one stat call, so that two readings can be compared.
 */
#include "ui/FileRevision.h"

#include <QFile>

#include <sys/stat.h>

namespace corvalt::app {

FileRevision FileRevision::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    FileRevision revision;
    // Keeps the fraction of a second, so writes within one second can differ.
    revision.modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    revision.size = quint64(info.st_size);
    revision.inode = quint64(info.st_ino);
    return revision;
}

} // namespace corvalt::app
