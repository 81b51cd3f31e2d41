#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvalt::app {
class NativeBridgeError;
}

namespace corvalt::app::engine_location {

// The engine to run, found afresh on every request: CORVALT_ENGINE when set (and
// nothing else then), else beside the app's executable. The working folder and the
// analysed project are never searched, so a project cannot plant an engine.
std::optional<QString> helperPath();

// The error for a request that found no engine: when CORVALT_ENGINE is set it says
// what the variable points to, else that no engine sits beside the app.
NativeBridgeError missingEngine();

struct VersionTriple {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    QString text() const;
    friend bool operator<(const VersionTriple& a, const VersionTriple& b);
};

// "14" is 14.0.0, "13.5.1.9" 13.5.1, "14..2" 14.2.0, "beta" 0.0.0.
VersionTriple versionTriple(const QString& text);

// The greatest version the version file asks for; nothing when the file is not a
// JSON object of strings or is empty, which lets every run proceed.
std::optional<VersionTriple> requiredVersion(const QByteArray& versionFile);

// The running system's macOS version as the gate compares it. Linux has none, so
// there is nothing to compare and the gate never refuses: a minimum-macos.json
// beside the engine (the file a macOS package carries; nothing here writes one)
// is still read, for the packaged layout's sake, but stops no engine.
std::optional<VersionTriple> runningMacOSVersion();

// The refusal for a system older than the requirement, or nothing.
std::optional<QString> refusedVersion(const std::optional<VersionTriple>& required,
                                      const std::optional<VersionTriple>& running);

// Reads the version file beside the engine and throws runtimeRequiresMacOS when the
// running system is too old, which on Linux it never is.
void checkRuntimeGate(const QString& enginePath);

} // namespace corvalt::app::engine_location
