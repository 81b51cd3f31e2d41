/*
 * Turns a failure case and its payload into the two texts an AppError carries, a sentence for the
 * user and a short description. The factories here and in the header go through one private
 * constructor, which calls messageOf and descriptionOf to feed the base class. Only Failed reads
 * the status and only RuntimeRequiresMacOS reads the version; for the other cases both helpers
 * ignore them.
 */
#include "bridge/NativeBridgeError.h"

namespace corvalt::app {

namespace {

QString messageOf(NativeBridgeError::Case errorCase, qint32 status, const QString& version)
{
    using Case = NativeBridgeError::Case;
    switch (errorCase) {
    case Case::Failed: return QStringLiteral("Analysis engine exited with status %1.").arg(status);
    case Case::RuntimeRequiresMacOS:
        // Only a packaged engine's minimum-macos.json asks for a version, and
        // only a macOS system has one to compare; on Linux the gate never refuses.
        return QStringLiteral("This analysis engine was built for macOS %1 or later (its "
                              "minimum-macos.json says so). Rebuild it for this system.")
            .arg(version);
    case Case::HelperMissing:
        return QStringLiteral(
            "Analysis engine is missing. Run scripts/build.sh and keep corvalt-engine beside the app.");
    case Case::Cancelled: return QStringLiteral("Analysis cancelled.");
    case Case::TimedOut: return QStringLiteral("Analysis engine exceeded its time limit.");
    case Case::InvalidResponse: return QStringLiteral("Analysis engine returned invalid JSON.");
    // Leaves the switch for the return below it, so the function ends in a value on each path.
    // With no default label, a compiler can still warn when a case is added to the enum.
    case Case::OutputTooLarge: break;
    }
    return QStringLiteral("Analysis engine returned too much data.");
}

// Keeps the payload in the text: failed(3) gives "failed(3)" here and "Analysis engine exited with
// status 3." from messageOf.
QString descriptionOf(NativeBridgeError::Case errorCase, qint32 status, const QString& version)
{
    using Case = NativeBridgeError::Case;
    switch (errorCase) {
    case Case::Failed: return QStringLiteral("failed(%1)").arg(status);
    case Case::RuntimeRequiresMacOS:
        return QStringLiteral("runtimeRequiresMacOS(\"%1\")").arg(version);
    case Case::HelperMissing: return QStringLiteral("helperMissing");
    case Case::Cancelled: return QStringLiteral("cancelled");
    case Case::TimedOut: return QStringLiteral("timedOut");
    case Case::InvalidResponse: return QStringLiteral("invalidResponse");
    case Case::OutputTooLarge: break;
    }
    return QStringLiteral("outputTooLarge");
}

} // namespace

// A non-empty message replaces only the user's sentence; the description still comes from the
// case, so helperMissingAt is described as plain helperMissing.
NativeBridgeError::NativeBridgeError(Case errorCase, qint32 status, const QString& version,
                                     const QString& message)
    : AppError(message.isEmpty() ? messageOf(errorCase, status, version) : message,
               descriptionOf(errorCase, status, version)),
      m_case(errorCase), m_status(status), m_version(version)
{}

NativeBridgeError NativeBridgeError::helperMissingAt(const QString& namedPath, bool exists)
{
    NativeBridgeError error(
        Case::HelperMissing, 0, QString(),
        exists
            ? QStringLiteral("CORVALT_ENGINE points to %1, which is not an executable file.")
                  .arg(namedPath)
            : QStringLiteral("CORVALT_ENGINE points to %1, which does not exist.").arg(namedPath));
    // Set afterwards because the constructor takes no path. Equality compares this path but not
    // the message, so two errors for one path are equal even if exists differed.
    error.m_namedPath = namedPath;
    return error;
}

NativeBridgeError NativeBridgeError::failed(qint32 status)
{
    return NativeBridgeError(Case::Failed, status);
}

NativeBridgeError NativeBridgeError::runtimeRequiresMacOS(const QString& version)
{
    return NativeBridgeError(Case::RuntimeRequiresMacOS, 0, version);
}

} // namespace corvalt::app
