#pragma once

// Starting helper copies of the engine cheaply. Loading the engine and Qt
// again for every batch costs tens of milliseconds of processor time a helper,
// several times more when helpers start side by side; a launcher, one helper
// copy started once per build that stays single-threaded and never analyses
// anything, forks each batch's helper from its already loaded image instead.
// A launched helper is a child of the building engine (not of the launcher),
// so it is waited for, timed and killed like one started directly.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

#include <sys/types.h>

namespace ProjectIndex {
namespace detail {

// A launcher is the engine started in helper mode with this variable set; it
// finds its end of the request socket at this descriptor.
constexpr char kLauncherVariable[] = "CORVALT_HELPER_LAUNCHER";
constexpr int kLauncherDescriptor = 3;

class HelperLauncher {
public:
    // True when `program` is this very executable: only the engine speaks the
    // launcher's protocol, and only on Linux.
    static bool servesProgram(const QString& program);
    // A launcher running `program`, a copy of the engine; null when it cannot
    // be started. When `program` is this very executable, this process has
    // been given its helper's main and still runs a single thread, the
    // launcher is forked from this process instead of started anew.
    static std::unique_ptr<HelperLauncher> start(const QString& program);
    // In the engine itself: what a helper forked from this process runs.
    // Starting a program costs its loading, linking and set-up, tens of
    // milliseconds before the first file on a busy machine; a fork of a
    // process that has done all that costs well under one.
    static void forkHelpersRunning(std::function<int()> helperMain);
    ~HelperLauncher();
    HelperLauncher(const HelperLauncher&) = delete;
    HelperLauncher& operator=(const HelperLauncher&) = delete;

    // Starts one helper reading `input` and writing `output` under the given
    // address-space limit (none when 0); its process id, or 0 when the
    // launcher could not start it (the caller then starts it directly).
    pid_t launch(int input, int output, qint64 addressLimitMiB);

private:
    HelperLauncher(int socket, pid_t pid) : m_socket(socket), m_pid(pid) {}

    std::mutex m_mutex;
    int m_socket = -1;
    pid_t m_pid = 0;
    bool m_broken = false;
};

// In a helper copy of the engine: when started as a launcher, serves launch
// requests until the building engine goes away, each launched helper running
// `helperMain` on its own pipes, and returns the launcher's exit status;
// otherwise runs `helperMain` itself.
int runHelperOrLauncher(const std::function<int()>& helperMain);

} // namespace detail
} // namespace ProjectIndex
