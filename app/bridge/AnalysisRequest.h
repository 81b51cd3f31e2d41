#pragma once

#include "bridge/NativeBridgeError.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace corvalt::app {

// A cancellable handle on one engine run. Callers share it by pointer and compare
// requests by identity; a stopped request stays stopped, so every job makes a new one.
class AnalysisRequest {
public:
    AnalysisRequest() = default;
    AnalysisRequest(const AnalysisRequest&) = delete;
    AnalysisRequest& operator=(const AnalysisRequest&) = delete;

    // Stops the request with the reason "cancelled"; callable from any thread, any
    // number of times, before, during or after a run.
    void cancel();

private:
    friend class NativeAnalyzer;
    friend class ChildRun;

    using Clock = std::chrono::steady_clock;

    // Records the reason (the first one wins) and asks a running child to end.
    void stop(const NativeBridgeError& reason);
    void stopLocked(const NativeBridgeError& reason);
    void terminateLocked();

    std::mutex m_lock;
    std::condition_variable m_changed;
    // The running child; cleared under the lock before the child is reaped, so the
    // delayed SIGKILL can never reach a reused process id.
    pid_t m_process = 0;
    std::optional<NativeBridgeError> m_cancellation;
    std::optional<Clock::time_point> m_terminatedAt;
};

using AnalysisRequestPtr = std::shared_ptr<AnalysisRequest>;

} // namespace corvalt::app
