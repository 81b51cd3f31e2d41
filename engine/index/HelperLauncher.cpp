#include "index/HelperLauncher.h"

#include "index/BuildPhases.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>
#endif

namespace ProjectIndex {
namespace detail {

namespace {

// How long a launch may take before the launcher is given up for this build;
// a fork of the small launcher takes a few milliseconds.
constexpr int kReplyTimeoutMs = 10000;
constexpr int kExitGraceMs = 2000;

struct LaunchRequest {
    qint64 addressLimitMiB = 0;
};

// One request on the socket: its fixed part and room for two descriptors.
struct RequestMessage {
    iovec part;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message = {};

    explicit RequestMessage(LaunchRequest& request) : part{&request, sizeof request}
    {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    RequestMessage(const RequestMessage&) = delete;
    RequestMessage& operator=(const RequestMessage&) = delete;
};

bool sendRequest(int socket, LaunchRequest request, int input, int output)
{
    RequestMessage sending(request);
    cmsghdr* header = CMSG_FIRSTHDR(&sending.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int descriptors[2] = {input, output};
    std::memcpy(CMSG_DATA(header), descriptors, sizeof descriptors);
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &sending.message, MSG_NOSIGNAL);
        if (sent == ssize_t(sizeof request))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// The next request and its two descriptors; false at the end of the stream
// or on anything malformed.
bool receiveRequest(int socket, LaunchRequest& request, int descriptors[2])
{
    RequestMessage received(request);
    msghdr& message = received.message;
    ssize_t got = 0;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    const bool whole = got == ssize_t(sizeof request) && header && header->cmsg_level == SOL_SOCKET
                       && header->cmsg_type == SCM_RIGHTS
                       && header->cmsg_len == CMSG_LEN(2 * sizeof(int))
                       && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (header && header->cmsg_type == SCM_RIGHTS) {
        std::memcpy(descriptors, CMSG_DATA(header), 2 * sizeof(int));
        if (!whole) {
            ::close(descriptors[0]);
            ::close(descriptors[1]);
        }
    }
    return whole;
}

bool readWhole(int fd, void* data, size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

bool writeWhole(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += size_t(sent);
    }
    return true;
}

// What a helper forked from this process runs, once the engine says.
struct ForkableHelper {
    std::mutex mutex;
    std::function<int()> main;
};

ForkableHelper& forkableHelper()
{
    static ForkableHelper state;
    return state;
}

#if defined(__linux__)
// Forking copies threads' state only of the caller; a launcher that somehow
// runs a second thread could hand a helper a lock held for ever.
bool singleThreaded()
{
    return QDir(QStringLiteral("/proc/self/task"))
               .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
               .size()
           == 1;
}

// A copy of this process whose parent is the launcher's parent, the building
// engine, which then waits for it and kills it like any helper it started.
pid_t forkForParent()
{
    return pid_t(::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

[[noreturn]] void runLaunchedHelper(int socket, const LaunchRequest& request,
                                    const int descriptors[2],
                                    const std::function<int()>& helperMain)
{
    ::close(socket);
    ::dup2(descriptors[0], STDIN_FILENO);
    ::dup2(descriptors[1], STDOUT_FILENO);
    ::close(descriptors[0]);
    ::close(descriptors[1]);
    applyAddressLimit(request.addressLimitMiB);
    const int status = helperMain();
    std::fflush(stdout);
    std::_Exit(status);
}

int serveLaunches(int socket, const std::function<int()>& helperMain)
{
    const bool canFork = singleThreaded();
    for (;;) {
        LaunchRequest request;
        int descriptors[2] = {-1, -1};
        if (!receiveRequest(socket, request, descriptors)) {
            // The building engine closed its end: the build is over.
            return 0;
        }
        const pid_t child = canFork ? forkForParent() : -1;
        if (child == 0)
            runLaunchedHelper(socket, request, descriptors, helperMain);
        ::close(descriptors[0]);
        ::close(descriptors[1]);
        const qint32 reply = child > 0 ? qint32(child) : 0;
        if (!writeWhole(socket, &reply, sizeof reply))
            return 0;
    }
}

// A launcher forked from this single-threaded process, serving `launcherEnd`
// as an exec'd one would: its standard streams on the null device, signals
// as a new program has them, helpers that write records. 0 when it cannot.
pid_t forkLauncher(int launcherEnd, int buildEnd, const std::function<int()>& helperMain)
{
    // Nothing written but not yet flushed is written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid < 0 ? 0 : pid;
    ::close(buildEnd);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setenv(kHelperRecordsVariable, "1", 1);
    std::_Exit(serveLaunches(launcherEnd, helperMain));
}
#endif

} // namespace

bool HelperLauncher::servesProgram(const QString& program)
{
#if defined(__linux__)
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return !self.isEmpty() && QFileInfo(program).canonicalFilePath() == self;
#else
    Q_UNUSED(program);
    return false;
#endif
}

void HelperLauncher::forkHelpersRunning(std::function<int()> helperMain)
{
    ForkableHelper& state = forkableHelper();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.main = std::move(helperMain);
}

std::unique_ptr<HelperLauncher> HelperLauncher::start(const QString& program)
{
#if defined(__linux__)
    std::function<int()> helperMain;
    {
        ForkableHelper& state = forkableHelper();
        std::lock_guard<std::mutex> lock(state.mutex);
        helperMain = state.main;
    }
    const bool forked = helperMain && servesProgram(program) && singleThreaded();
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;
    // Kept clear of the descriptor it is handed on as (see spawnHelper).
    const int launcherEnd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
    ::close(sockets[1]);
    pid_t pid = 0;
    const qint64 startNs = phaseClockNs();
    if (launcherEnd >= 0)
        pid = forked ? forkLauncher(launcherEnd, sockets[0], helperMain)
                     : spawnHelper(QFile::encodeName(program), -1, -1, 0, launcherEnd);
    if (launcherEnd >= 0)
        ::close(launcherEnd);
    if (pid <= 0) {
        ::close(sockets[0]);
        return nullptr;
    }
    noteLauncher(pid, forked, startNs);
    return std::unique_ptr<HelperLauncher>(new HelperLauncher(sockets[0], pid));
#else
    Q_UNUSED(program);
    return nullptr;
#endif
}

HelperLauncher::~HelperLauncher()
{
    // The launcher ends when its request stream does.
    ::close(m_socket);
    if (!reapProcessBy(m_pid, kExitGraceMs)) {
        ::kill(m_pid, SIGKILL);
        reapProcessBy(m_pid, kExitGraceMs);
    }
}

pid_t HelperLauncher::launch(int input, int output, qint64 addressLimitMiB)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_broken)
        return 0;
    LaunchRequest request;
    request.addressLimitMiB = addressLimitMiB;
    qint32 reply = 0;
    if (!sendRequest(m_socket, request, input, output)
        || !readWhole(m_socket, &reply, sizeof reply, kReplyTimeoutMs)) {
        // A launcher that stops answering serves no further batch of this
        // build; they start their helpers directly.
        m_broken = true;
        ::kill(m_pid, SIGKILL);
        return 0;
    }
    if (reply <= 0) {
        m_broken = true;
        return 0;
    }
    return pid_t(reply);
}

int runHelperOrLauncher(const std::function<int()>& helperMain)
{
#if defined(__linux__)
    if (qEnvironmentVariableIsSet(kLauncherVariable)) {
        // A launcher's standard streams are the null device; it only forks.
        const int socket = ::fcntl(kLauncherDescriptor, F_DUPFD_CLOEXEC, 10);
        ::close(kLauncherDescriptor);
        if (socket < 0)
            return 1;
        return serveLaunches(socket, helperMain);
    }
#endif
    applyHelperAddressLimit();
    return helperMain();
}

} // namespace detail
} // namespace ProjectIndex
