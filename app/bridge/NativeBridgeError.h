#pragma once

#include "model/AppError.h"

namespace corvalt::app {

// What can go wrong between starting the engine and holding a usable answer.
class NativeBridgeError : public AppError {
public:
    enum class Case {
        Failed,
        RuntimeRequiresMacOS,
        HelperMissing,
        Cancelled,
        TimedOut,
        InvalidResponse,
        OutputTooLarge
    };

    static NativeBridgeError failed(qint32 status);
    static NativeBridgeError runtimeRequiresMacOS(const QString& version);
    static NativeBridgeError helperMissing() { return NativeBridgeError(Case::HelperMissing); }
    // The same case when CORVALT_ENGINE names the engine: the message blames the
    // variable, which points to nothing or to something that cannot run.
    static NativeBridgeError helperMissingAt(const QString& namedPath, bool exists);
    static NativeBridgeError cancelled() { return NativeBridgeError(Case::Cancelled); }
    static NativeBridgeError timedOut() { return NativeBridgeError(Case::TimedOut); }
    static NativeBridgeError invalidResponse() { return NativeBridgeError(Case::InvalidResponse); }
    static NativeBridgeError outputTooLarge() { return NativeBridgeError(Case::OutputTooLarge); }

    Case errorCase() const { return m_case; }
    qint32 status() const { return m_status; }
    const QString& version() const { return m_version; }
    // The path CORVALT_ENGINE named, for helperMissingAt; empty otherwise.
    const QString& namedPath() const { return m_namedPath; }

    friend bool operator==(const NativeBridgeError& a, const NativeBridgeError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status && a.m_version == b.m_version
               && a.m_namedPath == b.m_namedPath;
    }
    friend bool operator!=(const NativeBridgeError& a, const NativeBridgeError& b)
    {
        return !(a == b);
    }

private:
    explicit NativeBridgeError(Case errorCase, qint32 status = 0,
                               const QString& version = QString(),
                               const QString& message = QString());

    Case m_case;
    qint32 m_status;
    QString m_version;
    QString m_namedPath;
};

} // namespace corvalt::app
