#include "index/StaleTemporaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>

namespace ProjectIndex {
namespace detail {

void removeStaleTemporaries(const QString& cachePath)
{
    const QFileInfo cache(cachePath);
    const QDir folder = cache.absoluteDir();
    const QString prefix = cache.fileName() + QLatin1Char('.');
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix)
                                     + QStringLiteral("([0-9]+)\\.[0-9a-f]+\\.tmp$"));
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qlonglong pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid != qlonglong(pid_t(pid)))
            continue;
        // Only a process that no longer exists: one that runs, or that this
        // user may not signal, may still be writing.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status;
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(path.constData());
    }
}

} // namespace detail
} // namespace ProjectIndex
