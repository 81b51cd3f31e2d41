/*
 * Turns paths, analysed items and file contents into the payloads a snippet pane shows. The item
 * overloads only choose fields and fallbacks, then meet in the long snippetPayload, which fills
 * the placeholder and the truncation flag. An analysed file goes first to filePreviewPayload and
 * falls back to its summary. Previews and excerpts both get their bytes from readRegularFile,
 * which caps the size and refuses anything but regular files. Nothing is cached between calls, so
 * each call sees the file as it is on disk at that moment.
 */
#include "services/WorkspaceSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalt::app::WorkspaceSupport {

namespace {

// filePreviewPayload reads up to the first limit, but tests for NUL and shows only the bytes
// within the second.
constexpr qint64 kPreviewReadBytes = 32768;
constexpr int kPreviewTextBytes = 16384;
// An excerpt at a line: a few lines above it, more below, from at most this much
// of the file.
constexpr qint64 kExcerptReadBytes = 8 * 1024 * 1024;
constexpr qint64 kExcerptLinesAbove = 12;
constexpr qint64 kExcerptLines = 60;

// A NUL byte does not occur in text.
bool looksBinary(const QByteArray& bytes)
{
    return bytes.contains('\0');
}

// Works on the text alone: a line starting with three dots anywhere counts, as do three dots at
// the very end.
bool endsInCutMarker(const QString& snippet)
{
    return snippet.contains(QStringLiteral("\n...")) || snippet.endsWith(QStringLiteral("..."));
}

// The closing slash makes a prefix test stop at a folder boundary, so /a/b does not claim /a/bc.
// The root folder "/" stays as it is, since "//" would match nothing.
QString withSlash(const QString& root)
{
    return root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

} // namespace

// Gives an absolute path with symbolic links followed when the path exists. When realpath fails,
// for instance because the file is gone, the result is the cleaned path with its links unresolved,
// so callers get a usable path either way.
QString resolvePath(const QString& path, const QString& relativeTo)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir(relativeTo).filePath(path);
    const QString cleaned = QDir::cleanPath(absolute);
    // realpath writes up to PATH_MAX bytes into a buffer supplied by the caller, so the array must
    // not be smaller.
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(cleaned).constData(), resolved) != nullptr) {
        return QFile::decodeName(resolved);
    }
    return cleaned;
}

// Answers an empty string for the root itself, the part below the root for a path inside it, and
// an absolute path for one outside.
QString relativePath(const QString& path, const QString& root)
{
    if (path.isEmpty() || path == root) {
        return QString();
    }
    // The plain text comparison comes first because it needs no file system access and keeps the
    // names as the caller wrote them.
    if (path.startsWith(withSlash(root))) {
        return path.mid(withSlash(root).size());
    }
    // The two may spell one place differently through links. With root /link pointing to /data,
    // the path /data/x fails the text test above but gives "x" once both sides are resolved.
    const QString here = QDir::currentPath();
    const QString resolvedPath = resolvePath(path, here);
    const QString resolvedRoot = resolvePath(root, here);
    if (resolvedPath == resolvedRoot) {
        return QString();
    }
    if (resolvedPath.startsWith(withSlash(resolvedRoot))) {
        return resolvedPath.mid(withSlash(resolvedRoot).size());
    }
    return resolvedPath;
}

SnippetPayload snippetPayload(const QString& kind, const QString& name, const QString& path,
                              const QString& language, qint64 line, const QString& snippet,
                              const QString& detail, const QString& snippetKind,
                              const QString& diagnosticsMode)
{
    SnippetPayload payload;
    payload.kind = kind;
    payload.name = name;
    payload.path = path;
    payload.language = language;
    payload.line = line;
    payload.snippet = snippet.isEmpty() ? QStringLiteral("No snippet available.") : snippet;
    payload.detail = detail;
    payload.snippetKind = snippetKind;
    payload.diagnosticsMode = diagnosticsMode;
    // Tested on the snippet passed in, not on the placeholder that may have replaced it.
    payload.isTruncated = endsInCutMarker(snippet);
    payload.displaySnippet = payload.snippet;
    return payload;
}

// Symbols and relations fill the pane alike.
template <class Item>
SnippetPayload symbolLikePayload(const Item& item, const QString& fallbackPath,
                                 const QString& fallbackLanguage)
{
    return snippetPayload(item.kind, item.name, item.path.value_or(fallbackPath),
                          item.language.value_or(fallbackLanguage), item.line, item.snippet,
                          item.detail, item.snippetKind.value_or(QStringLiteral("line_excerpt")),
                          item.diagnosticsMode.value_or(QStringLiteral("none")));
}

// The kind, name and line come from the item, while a missing path or language is taken from the
// fallbacks, normally those of the file being shown.
SnippetPayload snippetPayload(const SymbolItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage)
{
    return symbolLikePayload(item, fallbackPath, fallbackLanguage);
}

SnippetPayload snippetPayload(const SymbolRelationItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage)
{
    return symbolLikePayload(item, fallbackPath, fallbackLanguage);
}

// Dependencies carry no language of their own here, so the fallback is used as given. An empty
// detail is built from the type: type "import" gives "import dependency".
SnippetPayload snippetPayload(const DependencyItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage)
{
    return snippetPayload(
        QStringLiteral("dependency"), item.label, item.path.value_or(fallbackPath),
        fallbackLanguage, item.line, item.snippet,
        item.detail.isEmpty() ? item.type + QStringLiteral(" dependency") : item.detail,
        item.snippetKind.value_or(QStringLiteral("line_excerpt")),
        item.diagnosticsMode.value_or(QStringLiteral("none")));
}

SnippetPayload snippetPayload(const RouteItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage)
{
    // The item's path belongs to the route and only serves the label, such as "GET /users" when no
    // label is set. The file path is therefore always the fallback.
    return snippetPayload(QStringLiteral("route"),
                          item.label.isEmpty() ? item.method + QLatin1Char(' ') + item.path
                                               : item.label,
                          fallbackPath, fallbackLanguage, item.line, item.snippet,
                          item.detail.isEmpty() ? QStringLiteral("route") : item.detail,
                          item.snippetKind.value_or(QStringLiteral("line_excerpt")),
                          item.diagnosticsMode.value_or(QStringLiteral("none")));
}

SnippetPayload snippetPayload(const QuickLinkItem& item, const QString& fallbackPath,
                              const QString& fallbackLanguage)
{
    return snippetPayload(item.type, item.label, item.sourcePath.value_or(fallbackPath),
                          item.sourceLanguage.value_or(fallbackLanguage), item.line, item.snippet,
                          item.detail.isEmpty() ? item.target : item.detail,
                          QStringLiteral("line_excerpt"), QStringLiteral("none"));
}

// Tries the file's own text first, then the summary, then the empty payload. A folder always ends
// up at its summary, because readRegularFile refuses directories.
SnippetPayload snippetPayload(const FileAnalysis& analysis)
{
    // A skipped analysis shows its summary, which a preview of the file would otherwise hide.
    if (!analysis.summary.startsWith(QStringLiteral("Analysis skipped"))) {
        if (std::optional<SnippetPayload> preview =
                filePreviewPayload(analysis.path, analysis.fileName, analysis.language)) {
            return *preview;
        }
    }
    if (!analysis.summary.isEmpty()) {
        // A folder's summary (one that could not be read included) is a folder's.
        const bool folder = analysis.language == QLatin1String("folder");
        SnippetPayload payload = snippetPayload(
            folder ? QStringLiteral("folder") : QStringLiteral("file"), analysis.fileName,
            analysis.path, folder ? QString() : analysis.language, 0, analysis.summary, QString(),
            QStringLiteral("context_excerpt"), QStringLiteral("none"));
        return payload;
    }
    return SnippetPayload::empty();
}

// Answers null when the file cannot be opened or is not a regular file, and an empty array when it
// is regular but has no bytes. At most maxBytes come back, so a caller that must detect an
// oversized file asks for one byte more than its limit, as SnippetText does.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    // Non-blocking open and a check of the opened file: a FIFO named like a source
    // file must not stall the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<QByteArray> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        QByteArray bytes;
        // One byte beyond the reported size leaves room for the read that meets the end of the
        // file. A 100-byte file gets a 101-byte buffer, fills 100, reads 0 and is truncated to
        // 100.
        bytes.resize(int(qMin<qint64>(maxBytes, qMax<qint64>(info.st_size, 0) + 1)));
        qint64 total = 0;
        while (total < bytes.size()) {
            const ssize_t count = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            // A signal interrupted the call before any data arrived, so the same read is repeated.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // Zero is the end of the file. An error also stops here, and the bytes read so far are
            // kept.
            if (count <= 0) {
                break;
            }
            total += count;
        }
        bytes.truncate(int(total));
        content = bytes;
    }
    ::close(fd);
    return content;
}

std::optional<SnippetPayload> filePreviewPayload(const QString& path, const QString& name,
                                                 const QString& language, int maxLines)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> read = readRegularFile(path, kPreviewReadBytes);
    // Unreadable, special and empty files all answer null, which lets the FileAnalysis overload
    // fall back to the summary.
    if (!read || read->isEmpty()) {
        return std::nullopt;
    }
    if (looksBinary(read->left(kPreviewTextBytes))) {
        SnippetPayload payload =
            snippetPayload(QStringLiteral("file"), name, path, QString(), 0, binaryFileNotice(name),
                           QString(), QStringLiteral("file_preview"), QStringLiteral("none"));
        payload.isBinary = true;
        return payload;
    }
    // Invalid or cut UTF-8 becomes U+FFFD.
    const QString text = QString::fromUtf8(read->left(kPreviewTextBytes));
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A carriage return and line feed count as one character: no split there.
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r'))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last split is an item too, even when empty: "a\nb\n" gives three items,
    // and that count is compared with maxLines.
    lines.append(text.mid(start));
    const bool cut = lines.size() > maxLines || read->size() >= kPreviewTextBytes;
    QString shown = lines.mid(0, maxLines).join(QLatin1Char('\n'));
    if (cut) {
        shown += QStringLiteral("\n...");
    }
    // Filled directly rather than through snippetPayload, so the flag follows the limits above and
    // not dots that happen to stand in the file.
    SnippetPayload payload;
    payload.kind = QStringLiteral("file");
    payload.name = name;
    payload.path = path;
    payload.language = language;
    payload.line = 1;
    payload.snippet = shown;
    payload.displaySnippet = shown;
    payload.snippetKind = QStringLiteral("file_preview");
    payload.diagnosticsMode = QStringLiteral("none");
    payload.isTruncated = cut;
    return payload;
}

QString binaryFileNotice(const QString& name)
{
    return name + QStringLiteral(" is a binary file; it has no text to preview.");
}

// Lines are numbered from 1. The whole read is tested for NUL, not just its beginning as in the
// preview.
std::optional<FileExcerpt> fileExcerptAt(const QString& path, const QString& name,
                                         const QString& language, qint64 line)
{
    const std::optional<QByteArray> read = readRegularFile(path, kExcerptReadBytes);
    if (!read || line < 1 || looksBinary(*read)) {
        return std::nullopt;
    }
    const qint64 first = qMax<qint64>(1, line - kExcerptLinesAbove);
    const qint64 last = first + kExcerptLines - 1;
    // One pass over the bytes: every line end (LF, CR LF, lone CR) counts once.
    qint64 number = 1;
    int start = -1;
    int end = read->size();
    const char* bytes = read->constData();
    for (int i = 0; i < read->size(); ++i) {
        // Must come before the line end test, so that an empty first line starts at its own line
        // feed. The check on start keeps later bytes of that line from moving it.
        if (number == first && start < 0) {
            start = i;
        }
        // In a CR LF pair only the LF ends the line, otherwise the pair would count twice. A CR as
        // the last byte ends a line by itself.
        const bool lineEnd =
            bytes[i] == '\n'
            || (bytes[i] == '\r' && (i + 1 >= read->size() || bytes[i + 1] != '\n'));
        if (lineEnd) {
            // Stops before the line end, so the excerpt has no trailing line feed. If this line is
            // never reached, end stays at the end of the bytes.
            if (number == last) {
                end = i;
                break;
            }
            ++number;
        }
    }
    if (start < 0) {
        // If number equals first, the bytes stopped right after the preceding line end: the line
        // exists but is empty.
        if (number < first || read->isEmpty()) {
            return std::nullopt; // the file has fewer lines
        }
        start = read->size();
    }
    const QString text = QString::fromUtf8(read->mid(start, end - start));
    FileExcerpt excerpt;
    excerpt.payload = snippetPayload(QStringLiteral("file"), name, path, language, line, text,
                                     QStringLiteral("Line %1").arg(line),
                                     QStringLiteral("line_excerpt"), QStringLiteral("none"));
    // Overrides the guess made from the text, since dots in the source itself are not a cut mark.
    excerpt.payload.isTruncated = false;
    excerpt.focusLine = line - first + 1;
    return excerpt;
}

// Extensions are matched without regard to case, and one not in the table gives an empty string.
QString languageForPath(const QString& path)
{
    static const QHash<QString, QString> languages{
        {QStringLiteral("swift"), QStringLiteral("swift")},
        {QStringLiteral("js"), QStringLiteral("script")},
        {QStringLiteral("mjs"), QStringLiteral("script")},
        {QStringLiteral("cjs"), QStringLiteral("script")},
        {QStringLiteral("jsx"), QStringLiteral("jsx")},
        {QStringLiteral("ts"), QStringLiteral("ts")},
        {QStringLiteral("tsx"), QStringLiteral("tsx")},
        {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("rs"), QStringLiteral("rust")},
        {QStringLiteral("php"), QStringLiteral("php")},
        {QStringLiteral("java"), QStringLiteral("java")},
        {QStringLiteral("cs"), QStringLiteral("csharp")},
        {QStringLiteral("cpp"), QStringLiteral("cpp")},
        {QStringLiteral("cc"), QStringLiteral("cpp")},
        {QStringLiteral("cxx"), QStringLiteral("cpp")},
        {QStringLiteral("hpp"), QStringLiteral("cpp")},
        {QStringLiteral("h"), QStringLiteral("cpp")},
        {QStringLiteral("css"), QStringLiteral("css")},
        {QStringLiteral("scss"), QStringLiteral("css")},
        {QStringLiteral("sass"), QStringLiteral("css")},
        {QStringLiteral("less"), QStringLiteral("css")},
        {QStringLiteral("html"), QStringLiteral("html")},
        {QStringLiteral("htm"), QStringLiteral("html")},
        {QStringLiteral("json"), QStringLiteral("json")},
    };
    return languages.value(pathExtension(path).toLower());
}

QString pathExtension(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start an extension, so ".gitignore" has none, while "a.tar.gz" gives
    // "gz".
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace corvalt::app::WorkspaceSupport
