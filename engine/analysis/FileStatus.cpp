#include "analysis/FileStatus.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <sys/stat.h>

namespace {

struct StatusMemo {
    bool open = false;
    bool batch = false; // answers outlive each analysis while set
    quint64 number = 0;
    quint64 opened = 0;
    QHash<QString, FileStatus> known;
};

// Far more paths than the analyses of one batch of files probe; past it the
// answers start again, so a batch's memory stays bounded.
constexpr int kMostBatchAnswers = 200000;

StatusMemo& memo()
{
    static thread_local StatusMemo state;
    return state;
}

FileStatus statusFromSystem(const QString& path)
{
    FileStatus status;
    struct stat buffer = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &buffer) != 0)
        return status;
#if defined(__APPLE__)
    const timespec& modified = buffer.st_mtimespec;
#else
    const timespec& modified = buffer.st_mtim;
#endif
    status.exists = true;
    status.regular = S_ISREG(buffer.st_mode);
    status.folder = S_ISDIR(buffer.st_mode);
    status.size = qint64(buffer.st_size);
    status.modifiedSeconds = qint64(modified.tv_sec);
    status.modifiedNanoseconds = qint64(modified.tv_nsec);
    return status;
}

} // namespace

FileStatus fileStatus(const QString& path)
{
    StatusMemo& state = memo();
    if (!state.open)
        return statusFromSystem(path);
    const auto known = state.known.constFind(path);
    if (known != state.known.constEnd())
        return *known;
    const FileStatus status = statusFromSystem(path);
    state.known.insert(path, status);
    return status;
}

FileStatus freshFileStatus(const QString& path)
{
    const FileStatus status = statusFromSystem(path);
    StatusMemo& state = memo();
    if (state.open)
        state.known.insert(path, status);
    return status;
}

bool cdUpFolder(QDir& folder)
{
    const QString path = folder.absolutePath();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QLatin1String("/"))
        return false;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (!fileStatus(parent).folder)
        return false;
    folder.setPath(parent);
    return true;
}

int foldersUnder(const QString& root, const QStringList& parts, int limit)
{
    QString folder = root;
    int count = 0;
    while (count < limit) {
        folder += QLatin1Char('/') + parts.at(count);
        if (!fileStatus(folder).folder)
            break;
        ++count;
    }
    return count;
}

quint64 analysisNumber()
{
    return memo().number;
}

FileStatusScope::FileStatusScope()
{
    StatusMemo& state = memo();
    if (!state.open) {
        state.open = true;
        state.number = ++state.opened;
        m_owner = true;
        if (state.known.size() > kMostBatchAnswers)
            state.known.clear();
    }
}

FileStatusScope::~FileStatusScope()
{
    if (!m_owner)
        return;
    StatusMemo& state = memo();
    state.open = false;
    state.number = 0;
    if (!state.batch)
        state.known.clear();
}

FileStatusBatchScope::FileStatusBatchScope()
{
    StatusMemo& state = memo();
    if (!state.batch && !state.open) {
        state.batch = true;
        m_owner = true;
    }
}

FileStatusBatchScope::~FileStatusBatchScope()
{
    if (!m_owner)
        return;
    StatusMemo& state = memo();
    state.batch = false;
    if (!state.open)
        state.known.clear();
}
