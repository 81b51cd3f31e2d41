#include "index/BuildJournal.h"
#include "index/ContentHash.h"
#include "index/RecordCoding.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A build that is stopped (the app's time limit, a kill) keeps what its
// helpers delivered: each batch's facts are appended to a journal beside the
// cache as they arrive, one write a batch, so the next build analyses only the
// rest. The cache itself is written whole or not at all; the journal goes once
// a cache is saved.
//
// Layout: "CVJ1", then frames. A frame is its kind (u32), its payload's
// length (u32), the payload and the XXH64 of kind, length and payload. The
// first frame names the root and the engine; a plan frame lists the paths a
// build set out to analyse; a facts frame holds one file's stamp and record.
// A frame cut short by a kill, or damaged, ends the journal there.

namespace ProjectIndex {
namespace detail {

namespace {

constexpr char kJournalMagic[4] = {'C', 'V', 'J', '1'};
enum FrameKind : quint32 { HeadFrame = 1, PlanFrame = 2, FactsFrame = 3 };
// A journal larger than this is not read: a project's facts come nowhere near.
constexpr qint64 kMaxJournalSize = qint64(4) << 30;

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray frame(FrameKind kind, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 16);
    RecordWriter writer(out);
    writer.u32(kind);
    writer.u32(quint32(payload.size()));
    out.append(payload);
    RecordWriter(out).i64(qint64(ContentHash::of(out.constData(), out.size())));
    return out;
}

QByteArray headPayload(const QString& root, const QString& fingerprint)
{
    QByteArray payload;
    RecordWriter writer(payload);
    writer.string(root);
    writer.string(fingerprint);
    return payload;
}

// The whole file when it is a regular file that is no link; empty otherwise.
QByteArray readRegularFile(const QString& path)
{
    const int fd =
        ::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray data;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && status.st_size <= kMaxJournalSize) {
        data.resize(int(qMin<qint64>(status.st_size, std::numeric_limits<int>::max())));
        qint64 filled = 0;
        while (filled < data.size()) {
            const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        // A journal that shrank meanwhile ends where its bytes end.
        data.truncate(int(filled));
    }
    ::close(fd);
    return data;
}

bool isJournal(const QByteArray& data)
{
    return data.size() >= 4 && std::memcmp(data.constData(), kJournalMagic, 4) == 0;
}

// Whether the entry at `path` is a regular file that starts as a journal.
bool startsAsJournal(const QString& path)
{
    const int fd =
        ::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char start[4] = {};
    struct stat status;
    const bool journal = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                         && ::read(fd, start, 4) == 4 && std::memcmp(start, kJournalMagic, 4) == 0;
    ::close(fd);
    return journal;
}

} // namespace

QString buildJournalPath(const QString& cachePath)
{
    return cachePath + QStringLiteral(".partial");
}

BuildJournalContents readBuildJournal(const QString& cachePath, const QString& root,
                                      const QString& fingerprint)
{
    BuildJournalContents contents;
    const QByteArray data = readRegularFile(buildJournalPath(cachePath));
    if (!isJournal(data))
        return contents;
    contents.present = true;
    const QByteArray head = headPayload(root, fingerprint);
    qint64 at = 4;
    bool first = true;
    while (data.size() - at >= 16) {
        RecordReader lengths(data.constData() + at, 8);
        const quint32 kind = lengths.u32();
        const quint32 length = lengths.u32();
        if (qint64(length) > data.size() - at - 16)
            break;
        const char* payload = data.constData() + at + 8;
        const quint64 stored = qFromLittleEndian<quint64>(payload + length);
        if (ContentHash::of(data.constData() + at, 8 + qint64(length)) != stored)
            break;
        at += 16 + qint64(length);
        if (first) {
            // Another root or another engine: nothing of it is used.
            if (kind != HeadFrame || QByteArray::fromRawData(payload, int(length)) != head)
                return contents;
            contents.matches = true;
            first = false;
            continue;
        }
        RecordReader reader(payload, length);
        if (kind == PlanFrame) {
            const int count = reader.count(4);
            for (int i = 0; i < count && reader.ok(); ++i) {
                const QString path = reader.string();
                contents.planned.insert(path);
                contents.pending.insert(path);
            }
        } else if (kind == FactsFrame) {
            const QString path = reader.string();
            CacheEntry entry;
            entry.size = reader.i64();
            entry.modified = reader.i64();
            const QByteArray record = reader.bytes();
            if (!reader.ok() || path.isEmpty())
                continue;
            // Copied: the entry outlives the bytes read here.
            entry.record = QByteArray(record.constData(), record.size());
            contents.entries.insert(path, entry);
            contents.pending.remove(path);
        }
    }
    return contents;
}

BuildJournal::~BuildJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BuildJournal::open(const QString& cachePath, const QString& root, const QString& fingerprint,
                        bool continuing)
{
    const QByteArray name = nativeName(buildJournalPath(cachePath));
    if (continuing) {
        m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        return m_fd >= 0;
    }
    // Only a journal is replaced; any other entry under the name stays.
    struct stat status;
    if (::lstat(name.constData(), &status) == 0) {
        if (!startsAsJournal(buildJournalPath(cachePath)))
            return false;
        ::unlink(name.constData());
    }
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (m_fd < 0)
        return false;
    QByteArray start(kJournalMagic, 4);
    start += frame(HeadFrame, headPayload(root, fingerprint));
    return writeWhole(start);
}

void BuildJournal::plan(const QStringList& paths)
{
    QByteArray payload;
    RecordWriter writer(payload);
    writer.u32(quint32(paths.size()));
    for (const QString& path : paths)
        writer.string(path);
    writeWhole(frame(PlanFrame, payload));
}

void BuildJournal::append(const QVector<FileFacts>& facts, const QVector<QByteArray>& records)
{
    QByteArray out;
    for (int i = 0; i < facts.size() && i < records.size(); ++i) {
        // A file that failed is analysed again by the next build anyway.
        if (facts.at(i).failed)
            continue;
        QByteArray payload;
        RecordWriter writer(payload);
        writer.string(facts.at(i).path);
        writer.i64(facts.at(i).size);
        writer.i64(facts.at(i).modified);
        writer.bytes(records.at(i));
        out += frame(FactsFrame, payload);
    }
    if (!out.isEmpty())
        writeWhole(out);
}

bool BuildJournal::writeWhole(const QByteArray& bytes)
{
    QMutexLocker locker(&m_mutex);
    if (m_fd < 0)
        return false;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A full disk or a write limit: the journal stops here; a frame cut
            // short is where a later read stops.
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        written += put;
    }
    return true;
}

void removeBuildJournal(const QString& cachePath)
{
    const QString path = buildJournalPath(cachePath);
    if (startsAsJournal(path))
        ::unlink(nativeName(path).constData());
}

} // namespace detail
} // namespace ProjectIndex
