#include "analysis/SourceText.h"

#include "analysis/FileStatus.h"

#include <limits>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMinReadBytes = 4096;
constexpr qint64 kMaxBufferBytes = std::numeric_limits<int>::max() - 1;

// Reads `fd` to its end into `bytes`. The buffer starts one byte longer than
// the stated size, so that a file which still has that size ends in one read.
void readToEnd(int fd, qint64 statedSize, QByteArray& bytes)
{
    qint64 filled = 0;
    bytes.resize(int(qBound(kMinReadBytes, statedSize + 1, kMaxBufferBytes)));
    while (true) {
        if (filled == bytes.size()) {
            if (filled >= kMaxBufferBytes)
                break;
            bytes.resize(int(qMin(filled * 2, kMaxBufferBytes)));
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += count;
        // A short read that reaches the stated size is the file's end.
        if (filled == statedSize && filled < bytes.size())
            break;
    }
    bytes.resize(int(filled));
}

} // namespace

bool openSourceFile(QFile& file, const QFileInfo& info)
{
    // An empty name would make Qt complain on standard error.
    if (file.fileName().isEmpty() || (info.exists() && !info.isFile()))
        return false;
    // Not QIODevice::Text: that drops every carriage return, and a lone one
    // (old Mac line ends) would glue lines together.
    return file.open(QIODevice::ReadOnly);
}

SourceRead readSourceBytes(const QString& path, qint64 sizeLimit, QByteArray& bytes, qint64& size,
                           QString* reason)
{
    const FileStatus status = fileStatus(path);
    size = status.size;
    const auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return SourceRead::Unreadable;
    };
    if (path.isEmpty())
        return refuse(QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Never opened: a pipe would block the engine, a device feed it forever.
    if (status.exists && status.folder)
        return refuse(QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (status.exists && !status.regular)
        return refuse(QStringLiteral("Not a regular file"));
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // What was opened may not be what was looked at (the path changed in
    // between): only a regular file is read.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const bool folder = S_ISDIR(opened.st_mode);
        ::close(fd);
        return refuse(folder ? QString::fromLocal8Bit(std::strerror(EISDIR))
                             : QStringLiteral("Not a regular file"));
    }
    if (status.regular && status.size > sizeLimit) {
        ::close(fd);
        return SourceRead::TooLarge;
    }
    readToEnd(fd, status.size, bytes);
    ::close(fd);
    return SourceRead::Read;
}

QString decodeSourceBytes(QByteArray bytes)
{
    if (bytes.isNull())
        return QString();
    // Most files hold no carriage return: searching for one byte is far
    // cheaper than a pattern search for the pair.
    // A carriage return alone (old Mac line ends) ends a line too; turned into
    // a line feed, one byte for one, so that every offset stays where it was
    // and every line count sees the line.
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size()))) {
        bytes.replace("\r\n", "\n");
        bytes.replace('\r', '\n');
    }
    // The text stops at the first NUL byte, as the QByteArray overload of
    // fromUtf8 stops there; found with memchr rather than its byte loop.
    const char* data = bytes.constData();
    const void* nul = std::memchr(data, '\0', size_t(bytes.size()));
    const int size = nul ? int(static_cast<const char*>(nul) - data) : bytes.size();
    return QString::fromUtf8(data, size);
}

bool readSourceText(const QString& path, QString& text)
{
    QByteArray bytes;
    qint64 size = 0;
    if (readSourceBytes(path, std::numeric_limits<qint64>::max(), bytes, size) != SourceRead::Read)
        return false;
    text = decodeSourceBytes(std::move(bytes));
    return true;
}
