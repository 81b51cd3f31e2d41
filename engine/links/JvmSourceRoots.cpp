/*
 * Lists the Java and Kotlin source folders of all modules found around a given source root. The
 * root is first traced back to its module, then upwards to the outermost nearby folder with a
 * project file, and from that top a bounded walk collects the src/<set>/<language> folders.
 * Results are shared between calls in a mutex-guarded cache keyed by the top folder, so modules
 * with the same top reuse one listing.
 */
#include "links/JvmSourceRoots.h"

#include "analysis/FileStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// How many folders above a module its project's top may lie.
constexpr int kMaxTopClimb = 4;
// How deep below the top a module folder may lie.
constexpr int kMaxModuleDepth = 4;
// Bounds on what one project's listing may cost and give.
constexpr int kMaxListedFolders = 4000;
constexpr int kMaxSourceRoots = 256;

bool holdsProjectFile(const QDir& folder)
{
    static const QStringList names{QStringLiteral("settings.gradle"),
                                   QStringLiteral("settings.gradle.kts"),
                                   QStringLiteral("pom.xml")};
    for (const QString& name : names) {
        if (fileStatus(folder.absoluteFilePath(name)).regular)
            return true;
    }
    return false;
}

// Folders that hold no module of the project: build output, dependencies,
// tools' own folders.
bool isSkipped(const QString& name)
{
    static const QSet<QString> skipped{QStringLiteral("build"), QStringLiteral("target"),
                                       QStringLiteral("out"),   QStringLiteral("node_modules"),
                                       QStringLiteral("bin"),   QStringLiteral("obj"),
                                       QStringLiteral("src")};
    return name.startsWith(QLatin1Char('.')) || skipped.contains(name);
}

QStringList listSourceRoots(const QString& top)
{
    QStringList roots;
    QStringList folders{top};
    QVector<int> depths{0};
    // Breadth first: `folders` grows while it is walked, and `depths` has to grow in step with it.
    // When the folder bound is hit, the modules nearest the top have already been listed.
    for (int i = 0; i < folders.size() && i < kMaxListedFolders; ++i) {
        const QDir folder(folders.at(i));
        const QStringList names =
            folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        // "src" is read here for its source sets and skipped as a module below, so package folders
        // are never walked.
        if (names.contains(QStringLiteral("src"))) {
            const QDir sources(folder.absoluteFilePath(QStringLiteral("src")));
            const QStringList sets =
                sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QString& set : sets) {
                for (const char* language : {"java", "kotlin"}) {
                    const QString root =
                        sources.absoluteFilePath(set + QLatin1Char('/') + QLatin1String(language));
                    if (roots.size() < kMaxSourceRoots && fileStatus(root).folder)
                        roots.append(root);
                }
            }
        }
        // The top has depth 0, so a folder at depth 4 still gives its own roots but its subfolders
        // are not queued.
        if (depths.at(i) >= kMaxModuleDepth)
            continue;
        for (const QString& name : names) {
            if (!isSkipped(name)) {
                folders.append(folder.absoluteFilePath(name));
                depths.append(depths.at(i) + 1);
            }
        }
    }
    return roots;
}

struct ListedRoots {
    qint64 modifiedNs = 0;
    QStringList roots;
};

} // namespace

QStringList projectModuleSourceRoots(const QString& sourceRoot)
{
    QDir module(sourceRoot);
    // src/<set>/<language>: three folders up is the module.
    for (int i = 0; i < 3; ++i) {
        // From /p/app/src/main/java two steps reach "src", which is checked before the third step
        // goes to /p/app. Any other layout gives no roots.
        if (i == 2 && module.dirName() != QLatin1String("src"))
            return QStringList();
        if (!cdUpFolder(module))
            return QStringList();
    }
    QDir top = module;
    QDir above = module;
    for (int climbed = 0; climbed < kMaxTopClimb && cdUpFolder(above); ++climbed) {
        // The climb goes on past a match and past folders without one, so the outermost project
        // file within reach wins. Without any, the module itself stays the top.
        if (holdsProjectFile(above))
            top = above;
    }
    const QString topPath = top.absolutePath();
    // Read before the listing: if the top folder changes meanwhile, the stored time is already
    // outdated and the next call lists again.
    const qint64 modified = fileStatus(topPath).modifiedNs();

    static QHash<QString, ListedRoots> cache;
    static QMutex mutex;
    {
        QMutexLocker locker(&mutex);
        const auto cached = cache.constFind(topPath);
        // The list is copied out while the lock is held, as another thread's insert could
        // invalidate the iterator.
        if (cached != cache.constEnd() && cached->modifiedNs == modified)
            return cached->roots;
    }
    // Listed without the lock; a second lister of the same top stores an equal list.
    const QStringList roots = listSourceRoots(topPath);
    QMutexLocker locker(&mutex);
    cache.insert(topPath, ListedRoots{modified, roots});
    return roots;
}
