#include "index/IndexInternals.h"
#include "index/CacheMappingGuard.h"
#include "index/StaleTemporaries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

// Where the index cache may live and how it is touched: the engine reads and
// writes only its own cache file, never through a link, never a pipe, device
// or socket, and never inside the project it analyses. Opening never waits.

namespace ProjectIndex {
namespace detail {

namespace {

using DeviceAndNode = QPair<quint64, quint64>;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString notUsed(const QString& path, const char* reason)
{
    return QStringLiteral("The index cache was not used: %1 %2.")
        .arg(path, QString::fromUtf8(reason));
}

QString notSaved(const QString& what)
{
    return QStringLiteral("The index cache could not be saved: %1.").arg(what);
}

// Opens a file for reading without following a final link and without
// waiting on a pipe or device; -1 unless it is a regular file.
int openRegularFile(const QString& path)
{
    const int fd =
        ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folders of the project as the file system identifies them, so that a
// spelling through links or another case still matches.
QSet<DeviceAndNode> projectFolders(const QStringList& folders)
{
    QSet<DeviceAndNode> ids;
    for (const QString& folder : folders) {
        struct stat status;
        if (::stat(nativePath(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            ids.insert({quint64(status.st_dev), quint64(status.st_ino)});
    }
    return ids;
}

// Whether a folder (absolute, possibly not there yet) is one of the project
// folders or lies below one. Links are resolved first, so a link in the
// folder's path cannot lead into the project unseen; the part that does not
// exist yet holds no link.
bool liesInProject(const QString& folder, const QSet<DeviceAndNode>& project)
{
    if (project.isEmpty())
        return false;
    QString existing = QDir::cleanPath(folder);
    QString canonical = QFileInfo(existing).canonicalFilePath();
    while (canonical.isEmpty()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return false;
        existing = parent;
        canonical = QFileInfo(existing).canonicalFilePath();
    }
    // A canonical path holds no link, so its parents are the real ones.
    for (QString at = canonical;;) {
        struct stat status;
        if (::stat(nativePath(at).constData(), &status) == 0
            && project.contains({quint64(status.st_dev), quint64(status.st_ino)}))
            return true;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return false;
        at = parent;
    }
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/corvalt/index");
}

// Whether a path lies directly in the engine's own cache folder, where every
// name is the engine's to use.
bool inOwnFolder(const QString& path)
{
    return QFileInfo(path).absolutePath() == QDir::cleanPath(cacheFolder());
}

// Whether a file is the JSON cache of version 3 that earlier engines wrote:
// one compact object, keys sorted: "files", then "helper" with the engine's
// size and time, "root" and "version" 3 at its end.
bool isJsonCache(const char* data, qint64 size)
{
    static const QByteArray jsonStart = QByteArrayLiteral("{\"files\":{");
    static const QRegularExpression jsonEnd(QStringLiteral(
        "\\},\"helper\":\"[0-9]+:-?[0-9]+\",\"root\":\"(?:[^\"\\\\]|\\\\.)*\",\"version\":3\\}$"));
    // Enough for the helper and any root path the file system allows.
    constexpr qint64 kTail = 64 * 1024;
    const qint64 tailSize = qMin(size, kTail);
    return QByteArray::fromRawData(data, int(qMin<qint64>(size, jsonStart.size()))) == jsonStart
           && jsonEnd.match(QString::fromUtf8(data + size - tailSize, int(tailSize))).hasMatch();
}

// Why the entry at the cache path must be left alone; empty when it is
// absent, empty or already a cache of this engine. In the engine's own cache
// folder any regular file may be replaced; elsewhere only one that an engine
// wrote, of this format or an earlier one.
QString refusalOfEntry(const QString& path)
{
    struct stat status;
    if (::lstat(nativePath(path).constData(), &status) != 0) {
        // Absent, or below something that is no folder: nothing to read, and
        // writing will say why it failed.
        if (errno == ENOENT || errno == ENOTDIR)
            return QString();
        return notUsed(path, "cannot be read");
    }
    if (S_ISLNK(status.st_mode))
        return notUsed(path, "is a symbolic link");
    if (S_ISDIR(status.st_mode))
        return notUsed(path, "is a folder");
    if (S_ISFIFO(status.st_mode))
        return notUsed(path, "is a named pipe");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return notUsed(path, "is a device");
    if (S_ISSOCK(status.st_mode))
        return notUsed(path, "is a socket");
    if (!S_ISREG(status.st_mode))
        return notUsed(path, "is not a regular file");
    // An empty file holds nothing to lose (a name made ready with mktemp).
    if (status.st_size == 0 || inOwnFolder(path))
        return QString();
    const std::shared_ptr<const MappedCache> mapped = mapCacheFile(path);
    if (!mapped)
        return notUsed(path, "cannot be read");
    if (!isCacheOfThisEngine(mapped->data, mapped->size)
        && !isJsonCache(mapped->data, mapped->size))
        return notUsed(path, "is not an index cache of this engine");
    return QString();
}

// Whether the process may write to an existing entry: the permission test,
// and at least one write bit, which the superuser's permission test ignores.
bool writable(const QString& path, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
           && ::access(nativePath(path).constData(), W_OK) == 0;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the cache folder with its parents; the notice when it cannot.
QString makeFolder(const QString& folder)
{
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return QString();
    // The nearest part of the path that exists says why.
    for (QString at = folder;;) {
        struct stat status;
        if (::stat(nativePath(at).constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return notSaved(QStringLiteral("%1 is not a folder").arg(at));
            break;
        }
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return notSaved(QStringLiteral("the folder %1 cannot be created").arg(folder));
}

// Writes the pieces in order, many to a system call: a cache holds a
// record per file, and a call per record costs more than the copying.
bool writeAllPieces(int fd, const QByteArrayList& pieces)
{
    constexpr int kPiecesPerCall = 512;
    constexpr qint64 kBytesPerCall = qint64(1) << 30;
    iovec vector[kPiecesPerCall];
    int next = 0;
    qint64 offset = 0;
    while (next < pieces.size()) {
        int count = 0;
        qint64 bytes = 0;
        for (int i = next; i < pieces.size() && count < kPiecesPerCall && bytes < kBytesPerCall;
             ++i) {
            const QByteArray& piece = pieces.at(i);
            const qint64 from = i == next ? offset : 0;
            const qint64 length = qMin<qint64>(piece.size() - from, kBytesPerCall - bytes);
            if (length <= 0)
                continue;
            vector[count].iov_base = const_cast<char*>(piece.constData() + from);
            vector[count].iov_len = size_t(length);
            ++count;
            bytes += length;
        }
        if (count == 0)
            return true;
        const ssize_t written = ::writev(fd, vector, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        qint64 left = written;
        while (next < pieces.size() && pieces.at(next).size() - offset <= left) {
            left -= pieces.at(next).size() - offset;
            offset = 0;
            ++next;
        }
        offset += left;
    }
    return true;
}

// Why the project root cannot be indexed; empty when it is a folder.
QString rootProblem(const QString& root)
{
    struct stat status;
    if (::stat(nativePath(root).constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("The project root %1 does not exist.").arg(root);
        return QStringLiteral("The project root %1 cannot be read.").arg(root);
    }
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("The project root %1 is not a folder.").arg(root);
    // A folder that cannot be listed would look like an empty project.
    if (::access(nativePath(root).constData(), R_OK | X_OK) != 0)
        return QStringLiteral("The project root %1 cannot be read (%2).")
            .arg(root, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

} // namespace

MappedCache::~MappedCache()
{
    if (!data)
        return;
    unguardCacheMapping(data);
    ::munmap(const_cast<char*>(data), size_t(size));
}

namespace {

// The extended attribute that marks a cache file whose checksums all held.
constexpr char kVerifiedAttribute[] = "user.corvalt.verified";

QByteArray identityOf(const struct stat& status)
{
#if defined(__APPLE__)
    const auto& modified = status.st_mtimespec;
#else
    const auto& modified = status.st_mtim;
#endif
    return QByteArray::number(quint64(status.st_dev)) + ':'
           + QByteArray::number(quint64(status.st_ino)) + ':'
           + QByteArray::number(qint64(status.st_size)) + ':'
           + QByteArray::number(qint64(modified.tv_sec)) + '.'
           + QByteArray::number(qint64(modified.tv_nsec));
}

QByteArray verifiedMark(int fd)
{
    char value[256];
#if defined(__APPLE__)
    const ssize_t got = ::fgetxattr(fd, kVerifiedAttribute, value, sizeof value, 0, 0);
#else
    const ssize_t got = ::fgetxattr(fd, kVerifiedAttribute, value, sizeof value);
#endif
    return got > 0 ? QByteArray(value, int(got)) : QByteArray();
}

} // namespace

std::shared_ptr<const MappedCache> mapCacheFile(const QString& path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return nullptr;
    struct stat status;
    auto mapped = std::make_shared<MappedCache>();
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        // Mapped rather than read: a request touches only the pages it uses.
        void* at = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            mapped->data = static_cast<const char*>(at);
            mapped->size = status.st_size;
            mapped->identity = identityOf(status);
            mapped->verified = verifiedMark(fd) == mapped->identity;
            guardCacheMapping(mapped->data, mapped->size);
            cutMappedCacheForTest(nativePath(path).constData());
        }
    }
    ::close(fd);
    return mapped->data ? mapped : nullptr;
}

void markCacheVerified(const QString& path, const MappedCache& mapped)
{
    if (mapped.verified || mapped.identity.isEmpty() || cacheCutWhileRead())
        return;
    // By path, so that the mark goes on the file and not through a link; a
    // file put there meanwhile has another identity, which the mark names.
    const QByteArray name = nativePath(path);
#if defined(__APPLE__)
    ::setxattr(name.constData(), kVerifiedAttribute, mapped.identity.constData(),
               size_t(mapped.identity.size()), 0, XATTR_NOFOLLOW);
#else
    ::lsetxattr(name.constData(), kVerifiedAttribute, mapped.identity.constData(),
                size_t(mapped.identity.size()), 0);
#endif
}

namespace {

// The name of a root's cache in the engine's folder, without its suffix.
QString defaultCacheStem(const QString& root)
{
    const QByteArray digest =
        QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex();
    return cacheFolder() + QLatin1Char('/') + QString::fromLatin1(digest.left(16));
}

// Earlier engines named the cache ".json"; the file is binary now. The old
// file in the engine's own folder is the engine's and is removed, so that no
// stale copy stays behind; anything but a regular file is left alone.
void removeEarlierDefaultCache(const QString& root)
{
    const QByteArray earlier = nativePath(defaultCacheStem(root) + QStringLiteral(".json"));
    struct stat status;
    if (::lstat(earlier.constData(), &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(earlier.constData());
}

} // namespace

bool cacheFolderTakesWrites(const QString& cachePath)
{
    const QString folder = QFileInfo(cachePath).absolutePath();
    struct stat status;
    return ::stat(nativePath(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && writable(folder, status);
}

QString defaultCachePath(const QString& root)
{
    return defaultCacheStem(root) + QStringLiteral(".cache");
}

CacheTarget cacheTarget(const BuildOptions& options, const QString& root)
{
    CacheTarget target;
    const bool byDefault = options.cache.isEmpty();
    target.path = byDefault ? defaultCachePath(root) : options.cache;
    // A root that is no folder has nothing to index: the answer says so, and
    // no cache (nor the default cache folder) is made for it.
    target.refusal = rootProblem(root);
    if (!target.refusal.isEmpty())
        return target;
    // What was read of a cache cut short may be zeros: the request answers
    // from a fresh analysis and leaves the file to the next one.
    if (cacheCutWhileRead()) {
        target.refusal = notUsed(target.path, "changed while it was read");
        return target;
    }
    QStringList folders{root};
    for (const QString& extra : options.extraPaths)
        folders.append(QFileInfo(extra).absoluteFilePath());
    // A path that ends in a separator names a folder, whether or not it is
    // there: refused before anything is created for it.
    if (!byDefault && target.path.endsWith(QLatin1Char('/'))) {
        target.refusal = notUsed(target.path, "is a folder");
        return target;
    }
    const QString folder = QFileInfo(target.path).absolutePath();
    // The user's own cache folder is the engine's, even when the project
    // holds it (a home folder opened whole): only a path given by hand can
    // point the cache at a project file.
    if (!byDefault && liesInProject(folder, projectFolders(folders))) {
        target.refusal = notUsed(target.path, "lies inside the project");
        return target;
    }
    target.refusal = refusalOfEntry(target.path);
    if (byDefault && target.refusal.isEmpty()) {
        QDir().mkpath(folder);
        removeEarlierDefaultCache(root);
    }
    return target;
}

QString CacheFileReplacement::open(const QString& path)
{
    m_path = path;
    const QString folder = QFileInfo(path).absolutePath();
    const QString folderProblem = makeFolder(folder);
    if (!folderProblem.isEmpty())
        return folderProblem;
    struct stat status;
    if (::stat(nativePath(folder).constData(), &status) != 0 || !writable(folder, status))
        return notSaved(QStringLiteral("the folder %1 is read-only").arg(folder));
    if (::lstat(nativePath(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && !writable(path, status))
        return notSaved(QStringLiteral("%1 is read-only").arg(path));

    // A new file of a name no other process uses, created exclusively so that
    // nothing planted under that name is followed or overwritten; renamed
    // over the cache only once it is complete, so concurrent builds and a
    // build killed midway never leave a partly written cache behind.
    removeStaleTemporaries(path);
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_temporary = QStringLiteral("%1.%2.%3.tmp")
                          .arg(path, QString::number(::getpid()),
                               QString::number(QRandomGenerator::global()->generate(), 16));
        m_fd = ::open(nativePath(m_temporary).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return notSaved(
            QStringLiteral("%1 cannot be created (%2)").arg(m_temporary, systemError(errno)));
    return QString();
}

CacheFileReplacement::~CacheFileReplacement()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(nativePath(m_temporary).constData());
}

void CacheFileReplacement::skip(qint64 bytes)
{
    if (m_fd >= 0 && m_error == 0 && ::lseek(m_fd, off_t(bytes), SEEK_CUR) < 0)
        m_error = errno;
}

void CacheFileReplacement::append(const QByteArrayList& pieces)
{
    if (m_fd >= 0 && m_error == 0 && !writeAllPieces(m_fd, pieces))
        m_error = errno ? errno : EIO;
}

void CacheFileReplacement::startWriteOut()
{
#if defined(__linux__)
    if (m_fd >= 0 && m_error == 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void CacheFileReplacement::writeHead(const QByteArray& head)
{
    if (m_fd >= 0 && m_error == 0 && ::lseek(m_fd, 0, SEEK_SET) != 0)
        m_error = errno;
    append({head});
}

QString CacheFileReplacement::commit()
{
    if (m_fd < 0)
        return notSaved(QStringLiteral("%1 cannot be created").arg(m_temporary));
    int error = m_error;
    // On disk before the rename, so that a crash leaves the old cache or the
    // new one, never an empty file under the cache's name.
    if (error == 0 && ::fsync(m_fd) != 0)
        error = errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error != 0) {
        ::unlink(nativePath(m_temporary).constData());
        return notSaved(
            QStringLiteral("writing %1 failed (%2)").arg(m_temporary, systemError(error)));
    }
    // Records copied from a cache cut short may be zeros.
    if (cacheCutWhileRead()) {
        ::unlink(nativePath(m_temporary).constData());
        return notUsed(m_path, "changed while it was read");
    }
    // Looked at again: something may have been put there while writing.
    const QString refusal = refusalOfEntry(m_path);
    if (!refusal.isEmpty()) {
        ::unlink(nativePath(m_temporary).constData());
        return refusal;
    }
    if (::rename(nativePath(m_temporary).constData(), nativePath(m_path).constData()) != 0) {
        error = errno;
        ::unlink(nativePath(m_temporary).constData());
        return notSaved(
            QStringLiteral("%1 cannot be replaced (%2)").arg(m_path, systemError(error)));
    }
    return QString();
}

QString replaceCacheFile(const QString& path, const QByteArrayList& pieces)
{
    CacheFileReplacement file;
    const QString problem = file.open(path);
    if (!problem.isEmpty())
        return problem;
    file.append(pieces);
    return file.commit();
}

} // namespace detail

QVariantList noticeItems(const QStringList& messages)
{
    QVariantList items;
    for (const QString& message : messages)
        items.append(QVariantMap{{QStringLiteral("severity"), QStringLiteral("warning")},
                                 {QStringLiteral("message"), message}});
    return items;
}

} // namespace ProjectIndex
