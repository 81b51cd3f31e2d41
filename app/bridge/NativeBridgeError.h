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
    static NativeBridgeError cancelled() { return NativeBridgeError(Case::Cancelled); }
    static NativeBridgeError timedOut() { return NativeBridgeError(Case::TimedOut); }
    static NativeBridgeError invalidResponse() { return NativeBridgeError(Case::InvalidResponse); }
    static NativeBridgeError outputTooLarge() { return NativeBridgeError(Case::OutputTooLarge); }

    Case errorCase() const { return m_case; }
    qint32 status() const { return m_status; }
    const QString& version() const { return m_version; }

    friend bool operator==(const NativeBridgeError& a, const NativeBridgeError& b)
    {
        return a.m_case == b.m_case && a.m_status == b.m_status && a.m_version == b.m_version;
    }
    friend bool operator!=(const NativeBridgeError& a, const NativeBridgeError& b)
    {
        return !(a == b);
    }

private:
    explicit NativeBridgeError(Case errorCase, qint32 status = 0,
                               const QString& version = QString());

    Case m_case;
    qint32 m_status;
    QString m_version;
};

} // namespace corvalt::app
