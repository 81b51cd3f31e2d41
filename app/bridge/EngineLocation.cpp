/*
 * Finds the engine executable and checks the version file that may lie near it. helperPath and
 * missingEngine both branch on whether CORVALT_ENGINE is set, so the error matches the lookup that
 * failed. checkRuntimeGate chains the version functions: read the file, take its greatest version,
 * compare it with the running one and throw on a refusal. No result is cached between calls.
 */
#include "bridge/EngineLocation.h"

#include "bridge/NativeBridgeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

namespace corvalt::app::engine_location {

namespace {

bool isExecutableFile(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    // stat follows symbolic links, so a link to an executable counts. The regular-file test is
    // needed because directories commonly pass X_OK too.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(native.constData(), X_OK) == 0;
}

QString applicationFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Without an application object the kernel's link to the running program is resolved instead:
    // /opt/app/corvalt gives /opt/app.
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

QString namedEngine()
{
    // A relative value is taken from the working folder; an absolute one stays as it is.
    return QDir::current().absoluteFilePath(qEnvironmentVariable("CORVALT_ENGINE"));
}

} // namespace

std::optional<QString> helperPath()
{
    if (qEnvironmentVariableIsSet("CORVALT_ENGINE")) {
        const QString named = namedEngine();
        return isExecutableFile(named) ? std::optional<QString>(QDir::cleanPath(named))
                                       : std::nullopt;
    }
    const QString folder = applicationFolder();
    for (const QString& candidate :
         {folder + QStringLiteral("/corvalt-engine"),
          folder + QStringLiteral("/EngineRuntime/bin/corvalt-engine")}) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

NativeBridgeError missingEngine()
{
    if (!qEnvironmentVariableIsSet("CORVALT_ENGINE")) {
        return NativeBridgeError::helperMissing();
    }
    // The flag separates a path where nothing exists from one that exists but cannot be run.
    const QString named = QDir::cleanPath(namedEngine());
    return NativeBridgeError::helperMissingAt(named, QFileInfo::exists(named));
}

QString VersionTriple::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

bool operator<(const VersionTriple& a, const VersionTriple& b)
{
    return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}

VersionTriple versionTriple(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    QVector<qint64> numbers;
    for (const QString& part : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok);
        // toLongLong accepts surrounding spaces and the pattern does not. A rejected part is
        // skipped without leaving a gap, so "1.x.3" collects 1 and 3 and becomes 1.3.0.
        if (ok && decimal.match(part).hasMatch()) {
            numbers.append(number);
        }
    }
    // Missing places are filled with zeros, which keeps the three reads below in range.
    numbers.resize(qMax(numbers.size(), 3));
    return VersionTriple{numbers.at(0), numbers.at(1), numbers.at(2)};
}

std::optional<VersionTriple> requiredVersion(const QByteArray& versionFile)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(versionFile, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    std::optional<VersionTriple> greatest;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            // One value that is not a string voids the whole file, even after valid versions.
            return std::nullopt;
        }
        const VersionTriple version = versionTriple(it.value().toString());
        if (!greatest || *greatest < version) {
            greatest = version;
        }
    }
    return greatest;
}

std::optional<VersionTriple> runningMacOSVersion()
{
    return std::nullopt;
}

std::optional<QString> refusedVersion(const std::optional<VersionTriple>& required,
                                      const std::optional<VersionTriple>& running)
{
    // Equal versions pass: 14.0.0 required refuses 13.6.1 but accepts 14.0.0.
    if (!required || !running || !(*running < *required)) {
        return std::nullopt;
    }
    return required->text();
}

void checkRuntimeGate(const QString& enginePath)
{
    // For /opt/app/EngineRuntime/bin/corvalt-engine this is
    // /opt/app/EngineRuntime/minimum-macos.json. A file that cannot be opened sets no requirement.
    const QString versionPath = QFileInfo(enginePath)
                                    .absoluteDir()
                                    .absoluteFilePath(QStringLiteral("../minimum-macos.json"));
    QFile file(QDir::cleanPath(versionPath));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const std::optional<QString> refused =
        refusedVersion(requiredVersion(file.readAll()), runningMacOSVersion());
    if (refused) {
        throw NativeBridgeError::runtimeRequiresMacOS(*refused);
    }
}

} // namespace corvalt::app::engine_location
