#include "bridge/AnalysisRequest.h"

#include <signal.h>

namespace corvalt::app {

void AnalysisRequest::cancel()
{
    stop(NativeBridgeError::cancelled());
}

void AnalysisRequest::stop(const NativeBridgeError& reason)
{
    std::lock_guard<std::mutex> guard(m_lock);
    stopLocked(reason);
}

void AnalysisRequest::stopLocked(const NativeBridgeError& reason)
{
    if (m_cancellation) {
        return;
    }
    m_cancellation = reason;
    terminateLocked();
}

void AnalysisRequest::terminateLocked()
{
    if (m_process == 0 || m_terminatedAt) {
        return;
    }
    ::kill(-m_process, SIGTERM); // the child's whole process group
    // The run's watchdog sends SIGKILL 0.25 s later if the child still runs.
    m_terminatedAt = Clock::now();
    m_changed.notify_all();
}

} // namespace corvalt::app
