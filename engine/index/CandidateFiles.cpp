#include "index/IndexInternals.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Which files below a folder take part in the project index.

namespace ProjectIndex {

namespace {

constexpr int kMaxFolderDepth = 24;
constexpr qint64 kMaxFileSize = 2 * 1024 * 1024;

bool isSkippedFolderName(const QString& name)
{
    static const QSet<QString> skippedFolderNames = {QStringLiteral(".git"),
                                                     QStringLiteral("node_modules"),
                                                     QStringLiteral("dist"),
                                                     QStringLiteral("build"),
                                                     QStringLiteral(".next"),
                                                     QStringLiteral(".nuxt"),
                                                     QStringLiteral("coverage"),
                                                     QStringLiteral("vendor"),
                                                     QStringLiteral("__pycache__"),
                                                     QStringLiteral(".venv"),
                                                     QStringLiteral("venv"),
                                                     QStringLiteral("target"),
                                                     QStringLiteral(".build"),
                                                     QStringLiteral("DerivedData"),
                                                     QStringLiteral("bower_components"),
                                                     QStringLiteral(".gradle"),
                                                     QStringLiteral("bin"),
                                                     QStringLiteral("obj")};
    return skippedFolderNames.contains(name)
           || (name.size() >= 2 && name.startsWith(QLatin1Char('.')));
}

bool hasIndexedSuffix(const QString& fileName)
{
    static const QSet<QString> indexedSuffixes = {
        QStringLiteral("php"),  QStringLiteral("js"),     QStringLiteral("mjs"),
        QStringLiteral("cjs"),  QStringLiteral("jsx"),    QStringLiteral("ts"),
        QStringLiteral("mts"),  QStringLiteral("cts"),    QStringLiteral("tsx"),
        QStringLiteral("py"),   QStringLiteral("java"),   QStringLiteral("cs"),
        QStringLiteral("rs"),   QStringLiteral("swift"),  QStringLiteral("go"),
        QStringLiteral("c"),    QStringLiteral("cc"),     QStringLiteral("cpp"),
        QStringLiteral("cxx"),  QStringLiteral("h"),      QStringLiteral("hh"),
        QStringLiteral("hpp"),  QStringLiteral("hxx"),    QStringLiteral("m"),
        QStringLiteral("mm"),   QStringLiteral("vb"),     QStringLiteral("sql"),
        QStringLiteral("sh"),   QStringLiteral("bash"),   QStringLiteral("qml"),
        QStringLiteral("html"), QStringLiteral("htm"),    QStringLiteral("aspx"),
        QStringLiteral("ascx"), QStringLiteral("master"), QStringLiteral("ashx"),
        QStringLiteral("asmx"), QStringLiteral("asax"),   QStringLiteral("kt"),
        QStringLiteral("kts"),  QStringLiteral("rb"),     QStringLiteral("scss"),
        QStringLiteral("less")};
    // The same suffixes packed one ASCII letter a byte, so that the common
    // case needs no string of its own.
    static const QSet<quint64> packedSuffixes = [] {
        QSet<quint64> packed;
        for (const QString& suffix : indexedSuffixes) {
            quint64 value = 0;
            for (const QChar c : suffix)
                value = (value << 8) | c.unicode();
            packed.insert(value);
        }
        return packed;
    }();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const int length = fileName.size() - dot - 1;
    if (length <= 8) {
        quint64 value = 0;
        bool ascii = true;
        for (int i = dot + 1; i < fileName.size() && ascii; ++i) {
            const ushort unit = fileName.at(i).unicode();
            ascii = unit < 0x80;
            value = (value << 8) | (unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
        }
        if (ascii)
            return packedSuffixes.contains(value);
    }
    // Lowering beyond ASCII may change the length or give ASCII letters.
    return indexedSuffixes.contains(fileName.mid(dot + 1).toLower());
}

// A .NET or Xcode project file or folder, which call resolution looks for.
bool isProjectMarker(const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* suffix : {".csproj", ".vbproj", ".fsproj", ".xcodeproj"}) {
        const size_t size = std::strlen(suffix);
        if (length >= size && ::strncasecmp(name + length - size, suffix, size) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace detail {

QVector<Candidate> candidatesWithStamps(const QString& folder, int limit, QStringList* markers,
                                        CandidateCuts* cuts)
{
    QVector<Candidate> result;
    struct Entry {
        QString name;
        bool folder = false;
        // The mode says this process may read it, with no doubt left: it owns
        // the file and the owner may read it (an access list never narrows
        // the owner's own entry).
        bool ownReadable = false;
        FileStamp stamp;
    };
    const uid_t self = ::geteuid();
    // One lstat per entry, as the directory listing gives it: symbolic links
    // are never followed, so the walk stays inside the folder and cannot loop;
    // the depth bound keeps the recursion shallow.
    // Once the list is full the walk goes on only to learn whether any file
    // was left out: it stops at the first one, which a later folder may hold.
    bool full = false;
    std::function<void(const QString&, int)> walkFolder = [&](const QString& path, int depth) {
        if (full)
            return;
        if (depth > kMaxFolderDepth) {
            if (cuts) {
                if (cuts->deepFolders == 0)
                    cuts->firstDeepFolder = path;
                ++cuts->deepFolders;
            }
            return;
        }
        DIR* dir = ::opendir(QFile::encodeName(path).constData());
        if (!dir) {
            // The root has a notice of its own; a folder below it is told
            // here, so that its files are not dropped without a word.
            if (cuts && depth > 0) {
                if (cuts->unreadableFolders == 0) {
                    cuts->firstUnreadableFolder = path;
                    cuts->folderError = errno;
                }
                ++cuts->unreadableFolders;
            }
            return;
        }
        const int descriptor = ::dirfd(dir);
        // Moved, not copied, as it grows.
        std::vector<Entry> entries;
        entries.reserve(64);
        while (const dirent* item = ::readdir(dir)) {
            if (markers && isProjectMarker(item->d_name))
                markers->append(path + QLatin1Char('/') + QFile::decodeName(item->d_name));
            // Hidden entries, "." and ".." among them, are never listed.
            if (item->d_name[0] == '.')
                continue;
            struct stat info;
            if (::fstatat(descriptor, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            Entry entry;
            if (S_ISDIR(info.st_mode)) {
                entry.folder = true;
            } else if (S_ISREG(info.st_mode)) {
                // Fifos, sockets and devices are never listed.
                entry.stamp.size = info.st_size;
                entry.stamp.modified =
                    qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
                entry.ownReadable = info.st_uid == self && (info.st_mode & S_IRUSR);
            } else {
                continue;
            }
            entry.name = QFile::decodeName(item->d_name);
            entries.push_back(std::move(entry));
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        for (const Entry& entry : entries) {
            if (full)
                return;
            if (entry.folder) {
                if (!isSkippedFolderName(entry.name))
                    walkFolder(prefix + entry.name, depth + 1);
                continue;
            }
            if (!hasIndexedSuffix(entry.name) || entry.stamp.size > kMaxFileSize
                || entry.name.contains(QLatin1String(".min.")))
                continue;
            if (result.size() >= limit) {
                // One more file than the list may hold: the list was cut.
                if (cuts)
                    cuts->filesLeftOut = true;
                full = true;
                return;
            }
            Candidate candidate{prefix + entry.name, entry.stamp};
            // A file that cannot be read is indexed as failed, never from
            // facts a cache holds of it. The system is asked only where the
            // mode leaves a doubt: a question per file costs a warm request
            // about as much as listing the folders.
            if (!entry.ownReadable
                && ::access(QFile::encodeName(candidate.path).constData(), R_OK) != 0) {
                candidate.readError = errno;
                if (cuts) {
                    if (cuts->unreadableFiles == 0) {
                        cuts->firstUnreadableFile = candidate.path;
                        cuts->fileError = errno;
                    }
                    ++cuts->unreadableFiles;
                }
            }
            result.append(std::move(candidate));
        }
    };
    walkFolder(QFileInfo(folder).absoluteFilePath(), 0);
    return result;
}

QStringList CandidateCuts::notices(int limit) const
{
    QStringList messages;
    if (filesLeftOut)
        messages << QStringLiteral("The project has more than %1 files to index; only the first "
                                   "%1 were indexed.")
                        .arg(limit);
    if (deepFolders > 0)
        messages << QStringLiteral("Folders more than %1 levels deep were not indexed (%2 left "
                                   "out, the first %3).")
                        .arg(kMaxFolderDepth)
                        .arg(deepFolders)
                        .arg(firstDeepFolder);
    if (unreadableFolders > 0)
        messages << QStringLiteral("Folders that could not be read were not indexed (%1 left "
                                   "out, the first %2: %3).")
                        .arg(unreadableFolders)
                        .arg(firstUnreadableFolder,
                             QString::fromLocal8Bit(std::strerror(folderError)));
    if (unreadableFiles > 0)
        messages << QStringLiteral("Files that could not be read were indexed as failed (%1 of "
                                   "them, the first %2: %3).")
                        .arg(unreadableFiles)
                        .arg(firstUnreadableFile, QString::fromLocal8Bit(std::strerror(fileError)));
    return messages;
}

QVector<int> candidatePlacesByPath(const QVector<Candidate>& candidates)
{
    QVector<int> sorted(candidates.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(),
              [&](int a, int b) { return candidates.at(a).path < candidates.at(b).path; });
    return sorted;
}

} // namespace detail

QStringList candidateFiles(const QString& folder, int limit)
{
    QStringList result;
    for (const detail::Candidate& candidate : detail::candidatesWithStamps(folder, limit))
        result.append(candidate.path);
    return result;
}

} // namespace ProjectIndex
