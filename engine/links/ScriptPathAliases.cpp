#include "links/ScriptPathAliases.h"

#include "analysis/FileStatus.h"
#include "weblinks/PageCacheFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QVector>

namespace {

// A config chain longer than this is cut there; so is one that comes back
// to a file it has read.
constexpr int kMaxExtendsDepth = 8;
// How many folders above a file are searched for its config, and above a
// config for the project's top.
constexpr int kMaxFolderClimb = 64;
// Configs larger than this are not read: a config is a few hundred bytes.
constexpr qint64 kMaxConfigBytes = 1024 * 1024;

struct PathPattern {
    QString pattern;
    QStringList substitutions;
};

// One file of a config chain as it was when read.
struct Stamp {
    QString path;
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// What a config chain says about module lookup, with every folder absolute.
struct AliasSettings {
    bool hasBaseUrl = false;
    QString baseUrl;
    bool hasPaths = false;
    QString pathsFolder; // the folder of the config that wrote `paths`
    QVector<PathPattern> paths;
    QVector<Stamp> chain;
};

// The text of a config as JSON: comments outside strings removed, and a comma
// that only a closing brace or bracket follows dropped, as tsconfig allows.
QByteArray plainJson(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c == '"') {
            out.append(c);
            for (++i; i < size; ++i) {
                out.append(text.at(i));
                if (text.at(i) == '\\' && i + 1 < size)
                    out.append(text.at(++i));
                else if (text.at(i) == '"')
                    break;
            }
        } else if (c == '/' && i + 1 < size && text.at(i + 1) == '/') {
            while (i < size && text.at(i) != '\n')
                ++i;
            out.append('\n');
        } else if (c == '/' && i + 1 < size && text.at(i + 1) == '*') {
            const int end = text.indexOf("*/", i + 2);
            i = end < 0 ? size : end + 1;
            out.append(' ');
        } else if (c == '}' || c == ']') {
            int last = out.size() - 1;
            while (last >= 0
                   && (out.at(last) == ' ' || out.at(last) == '\t' || out.at(last) == '\n'
                       || out.at(last) == '\r'))
                --last;
            if (last >= 0 && out.at(last) == ',')
                out[last] = ' ';
            out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool isInside(const QString& path, const QString& folder)
{
    return path == folder
           || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder
                                                                : folder + QLatin1Char('/'));
}

// Whether the folder is the root of a workspace of packages (an npm or Yarn
// `workspaces` list, pnpm or Lerna): its packages' configs extend the ones
// it holds.
bool isWorkspaceRoot(const QDir& folder)
{
    if (fileStatus(folder.absoluteFilePath(QStringLiteral("pnpm-workspace.yaml"))).regular
        || fileStatus(folder.absoluteFilePath(QStringLiteral("lerna.json"))).regular)
        return true;
    const QString manifest = folder.absoluteFilePath(QStringLiteral("package.json"));
    const FileStatus status = fileStatus(manifest);
    if (!status.regular || status.size > kMaxConfigBytes)
        return false;
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QJsonDocument::fromJson(file.readAll()).object().contains(QStringLiteral("workspaces"));
}

// The folder above which a config may not reach: the nearest one that holds
// ".git", else the nearest workspace root, else the config's own.
QString projectTop(const QString& configFolder)
{
    QDir folder(configFolder);
    QString workspace;
    for (int climbed = 0; climbed < kMaxFolderClimb; ++climbed) {
        if (fileStatus(folder.absoluteFilePath(QStringLiteral(".git"))).exists)
            return folder.absolutePath();
        if (workspace.isEmpty() && isWorkspaceRoot(folder))
            workspace = folder.absolutePath();
        if (!cdUpFolder(folder))
            break;
    }
    return workspace.isEmpty() ? configFolder : workspace;
}

// The config file an `extends` value names, or empty when it names none
// inside `top`.
QString extendedConfig(const QString& configFolder, const QString& value, const QString& top)
{
    QStringList candidates;
    const bool filePath = value.startsWith(QLatin1String("./"))
                          || value.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(value);
    if (filePath) {
        const QString base = QDir::cleanPath(QDir(configFolder).filePath(value));
        candidates << base << base + QStringLiteral(".json");
    } else if (!value.isEmpty()) {
        // A package's config, from the nearest node_modules that has it.
        QDir folder(configFolder);
        for (int climbed = 0; climbed < kMaxFolderClimb && isInside(folder.absolutePath(), top);
             ++climbed) {
            const QString base =
                QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("node_modules/") + value));
            candidates << base << base + QStringLiteral(".json")
                       << base + QStringLiteral("/tsconfig.json");
            if (!cdUpFolder(folder))
                break;
        }
    }
    const QString canonicalTop = QFileInfo(top).canonicalFilePath();
    for (const QString& candidate : qAsConst(candidates)) {
        if (!fileStatus(candidate).regular)
            continue;
        // Through links too: what the config names must lie in the project.
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (isInside(candidate, top) && !canonicalTop.isEmpty()
            && isInside(canonical, canonicalTop))
            return candidate;
        return QString();
    }
    return QString();
}

void readChain(const QString& configPath, const QString& top, int depth, QSet<QString>& visited,
               AliasSettings& settings)
{
    if (depth >= kMaxExtendsDepth || visited.contains(configPath))
        return;
    visited.insert(configPath);
    const FileStatus status = fileStatus(configPath);
    if (!status.regular || status.size > kMaxConfigBytes)
        return;
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    settings.chain.append(Stamp{configPath, status.size, status.modifiedNs()});
    const QJsonObject config = QJsonDocument::fromJson(plainJson(file.readAll())).object();
    const QString folder = QFileInfo(configPath).absolutePath();

    // What a config extends comes first; its own options then replace those.
    const QJsonValue extends = config.value(QStringLiteral("extends"));
    QStringList bases;
    if (extends.isString())
        bases << extends.toString();
    for (const QJsonValue& base : extends.toArray())
        bases << base.toString();
    for (const QString& base : qAsConst(bases)) {
        const QString basePath = extendedConfig(folder, base.trimmed(), top);
        if (!basePath.isEmpty())
            readChain(basePath, top, depth + 1, visited, settings);
    }

    const QJsonObject options = config.value(QStringLiteral("compilerOptions")).toObject();
    const QJsonValue baseUrl = options.value(QStringLiteral("baseUrl"));
    if (baseUrl.isString()) {
        settings.hasBaseUrl = true;
        settings.baseUrl = QDir::cleanPath(QDir(folder).filePath(baseUrl.toString()));
    }
    const QJsonValue paths = options.value(QStringLiteral("paths"));
    if (paths.isObject()) {
        settings.hasPaths = true;
        settings.pathsFolder = folder;
        settings.paths.clear();
        const QJsonObject table = paths.toObject();
        for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
            PathPattern pattern{entry.key(), {}};
            for (const QJsonValue& substitution : entry.value().toArray()) {
                if (substitution.isString())
                    pattern.substitutions << substitution.toString();
            }
            // A pattern may hold one "*" at most.
            if (pattern.pattern.count(QLatin1Char('*')) <= 1)
                settings.paths.append(pattern);
        }
    }
}

bool chainUnchanged(const AliasSettings& settings)
{
    for (const Stamp& stamp : settings.chain) {
        const FileStatus status = fileStatus(stamp.path);
        if (!status.regular || status.size != stamp.size || status.modifiedNs() != stamp.modifiedNs)
            return false;
    }
    return true;
}

AliasSettings settingsOf(const QString& configPath)
{
    static QHash<QString, AliasSettings> cache;
    static QMutex mutex;
    {
        QMutexLocker locker(&mutex);
        const auto cached = cache.constFind(configPath);
        if (cached != cache.constEnd() && chainUnchanged(*cached))
            return *cached;
    }
    // Read without the lock; a second reader of the same config stores equal settings.
    AliasSettings settings;
    QSet<QString> visited;
    readChain(configPath, projectTop(QFileInfo(configPath).absolutePath()), 0, visited, settings);
    QMutexLocker locker(&mutex);
    cache.insert(configPath, settings);
    return settings;
}

// The nearest tsconfig.json or jsconfig.json at or above `folder`.
QString nearestConfig(const QString& folder)
{
    static const QStringList names{QStringLiteral("tsconfig.json"),
                                   QStringLiteral("jsconfig.json")};
    QDir at(folder);
    for (int climbed = 0; climbed < kMaxFolderClimb; ++climbed) {
        for (const QString& name : names) {
            const QString path = at.absoluteFilePath(name);
            if (WebLinks::folderMayHoldEntry(at.absolutePath(), name) && fileStatus(path).regular)
                return path;
        }
        if (!cdUpFolder(at))
            break;
    }
    return QString();
}

} // namespace

ScriptAliasBases scriptAliasBases(const QString& folder, const QString& specifier)
{
    ScriptAliasBases result;
    if (specifier.isEmpty() || specifier.startsWith(QLatin1String("./"))
        || specifier.startsWith(QLatin1String("../")) || specifier.startsWith(QLatin1Char('/')))
        return result;
    // The imports of one file all ask from its folder.
    thread_local quint64 askedIn = 0;
    thread_local QString askedFolder;
    thread_local QString askedConfig;
    if (analysisNumber() == 0 || askedIn != analysisNumber() || askedFolder != folder) {
        askedIn = analysisNumber();
        askedFolder = folder;
        askedConfig = nearestConfig(folder);
    }
    const QString config = askedConfig;
    if (config.isEmpty())
        return result;
    const AliasSettings settings = settingsOf(config);

    if (settings.hasPaths) {
        const PathPattern* best = nullptr;
        QString matched;
        int bestPrefix = -1;
        for (const PathPattern& pattern : settings.paths) {
            const int star = pattern.pattern.indexOf(QLatin1Char('*'));
            if (star < 0) {
                if (pattern.pattern == specifier) {
                    best = &pattern;
                    matched.clear();
                    break;
                }
                continue;
            }
            const QStringRef prefix = pattern.pattern.leftRef(star);
            const QStringRef suffix = pattern.pattern.midRef(star + 1);
            if (star > bestPrefix && specifier.size() >= prefix.size() + suffix.size()
                && specifier.startsWith(prefix) && specifier.endsWith(suffix)) {
                best = &pattern;
                bestPrefix = star;
                matched =
                    specifier.mid(prefix.size(), specifier.size() - prefix.size() - suffix.size());
            }
        }
        if (best) {
            const QDir base(settings.hasBaseUrl ? settings.baseUrl : settings.pathsFolder);
            for (QString substitution : best->substitutions) {
                const int star = substitution.indexOf(QLatin1Char('*'));
                if (star >= 0)
                    substitution.replace(star, 1, matched);
                result.bases << QDir::cleanPath(base.filePath(substitution));
            }
            // "*" alone also matches every package name.
            result.claimed = best->pattern != QLatin1String("*");
        }
    }
    if (settings.hasBaseUrl)
        result.bases << QDir::cleanPath(QDir(settings.baseUrl).filePath(specifier));
    return result;
}
