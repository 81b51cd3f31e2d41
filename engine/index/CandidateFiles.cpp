#include "index/ProjectIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>

// Which files below a folder take part in the project index.

namespace ProjectIndex {

namespace {

constexpr int kMaxFolderDepth = 24;
constexpr qint64 kMaxFileSize = 2 * 1024 * 1024;

bool isSkippedFolderName(const QString& name)
{
    static const QSet<QString> skippedFolderNames = {
        QStringLiteral(".git"), QStringLiteral("node_modules"), QStringLiteral("dist"),
        QStringLiteral("build"), QStringLiteral(".next"), QStringLiteral(".nuxt"),
        QStringLiteral("coverage"), QStringLiteral("vendor"), QStringLiteral("__pycache__"),
        QStringLiteral(".venv"), QStringLiteral("venv"), QStringLiteral("target"),
        QStringLiteral(".build"), QStringLiteral("DerivedData"), QStringLiteral("bower_components"),
        QStringLiteral(".gradle"), QStringLiteral("bin"), QStringLiteral("obj")};
    return skippedFolderNames.contains(name) || (name.size() >= 2 && name.startsWith(QLatin1Char('.')));
}

bool hasIndexedSuffix(const QString& fileName)
{
    static const QSet<QString> indexedSuffixes = {
        QStringLiteral("php"), QStringLiteral("js"), QStringLiteral("mjs"), QStringLiteral("cjs"),
        QStringLiteral("jsx"), QStringLiteral("ts"), QStringLiteral("mts"), QStringLiteral("cts"),
        QStringLiteral("tsx"), QStringLiteral("py"), QStringLiteral("java"), QStringLiteral("cs"),
        QStringLiteral("rs"), QStringLiteral("swift"), QStringLiteral("go"), QStringLiteral("c"),
        QStringLiteral("cc"), QStringLiteral("cpp"), QStringLiteral("cxx"), QStringLiteral("h"),
        QStringLiteral("hh"), QStringLiteral("hpp"), QStringLiteral("hxx"), QStringLiteral("m"),
        QStringLiteral("mm"), QStringLiteral("vb"), QStringLiteral("sql"), QStringLiteral("sh"),
        QStringLiteral("bash"), QStringLiteral("qml"), QStringLiteral("html"), QStringLiteral("htm"),
        QStringLiteral("aspx"), QStringLiteral("ascx"), QStringLiteral("master"), QStringLiteral("ashx"),
        QStringLiteral("asmx"), QStringLiteral("asax"), QStringLiteral("kt"), QStringLiteral("kts"),
        QStringLiteral("rb"), QStringLiteral("scss"), QStringLiteral("less")};
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    return indexedSuffixes.contains(suffix);
}

} // namespace

QStringList candidateFiles(const QString& folder, int limit)
{
    QStringList result;
    // Symbolic links are never followed, so the walk stays inside the folder and
    // cannot loop; the depth bound keeps the recursion shallow.
    std::function<void(const QString&, int)> walkFolder = [&](const QString& path, int depth) {
        if (depth > kMaxFolderDepth || result.size() >= limit)
            return;
        // No QDir::System: fifos, sockets and devices are never listed.
        QFileInfoList entries = QDir(path).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.fileName() < b.fileName();
        });
        for (const QFileInfo& entry : qAsConst(entries)) {
            if (result.size() >= limit)
                return;
            if (entry.isSymLink())
                continue;
            const QString name = entry.fileName();
            if (entry.isDir()) {
                if (!isSkippedFolderName(name))
                    walkFolder(entry.absoluteFilePath(), depth + 1);
                continue;
            }
            if (!entry.isFile() || !hasIndexedSuffix(name) || entry.size() > kMaxFileSize
                || name.contains(QLatin1String(".min.")))
                continue;
            result.append(entry.absoluteFilePath());
        }
    };
    walkFolder(QFileInfo(folder).absoluteFilePath(), 0);
    return result;
}

} // namespace ProjectIndex
