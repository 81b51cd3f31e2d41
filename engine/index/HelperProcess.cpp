#include "index/HelperProcess.h"

#include "index/BuildPhases.h"
#include "index/HelperLauncher.h"
#include "index/IndexInternals.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A helper is started with posix_spawn rather than fork: a fork copies the
// page tables of the building engine, whose worker threads then pay for the
// copy-on-write faults and the TLB shootdowns of every helper started beside
// them. The pipes are driven from the calling thread with poll, so the time
// limit covers writing the paths, reading the facts and the exit.

namespace ProjectIndex {
namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAddressLimitVariable[] = "CORVALT_HELPER_ADDRESS_LIMIT_MIB";
constexpr qint64 kMiB = qint64(1) << 20;
// No helper gets less address space than this, however many workers share the
// machine: ordinary files of any size stay far below it.
constexpr qint64 kAddressFloorMiB = 2048;
// A poll never sleeps longer than this, so a stalled exit is noticed soon.
constexpr int kPollSliceMs = 50;
// After reading, let output gather this long before the next read: a helper
// prints one line per file, and waking for each line costs two task switches.
// Where the helper's exit can be waited for, the pause ends with it and may be
// longer; the pipe is widened so that the helper seldom waits on a full one.
constexpr int kReadPauseMs = 5;
constexpr int kReadPauseUntilExitMs = 20;
constexpr int kHelperPipeBytes = 1 << 20;
// A helper that reaches its time limit having used less processor time than
// the limit was starved by other work on the machine, not stuck in its own: it
// is given the time it missed, until the wall time since its start is this
// many times its limit (a helper blocked without using the processor, too).
constexpr int kStarvedLimitFactor = 6;

// A write into the pipe of a helper that has died must fail with EPIPE, not
// end the building engine. Helpers get the default action back (see below).
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A pipe whose ends are not inherited by helpers that other threads start.
bool makePipe(int fds[2])
{
#if defined(__linux__)
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    // Elsewhere the spawn closes every descriptor it is not told to keep
    // (POSIX_SPAWN_CLOEXEC_DEFAULT), which also covers the gap until this mark.
    if (::pipe(fds) != 0)
        return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The processor time the process has used so far, in milliseconds; -1 when
// it cannot be read.
qint64 processCpuMs(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    // The command name may hold spaces and parentheses: fields count from the
    // last ')'. User and system time are the 12th and 13th fields after it.
    const char* at = std::strrchr(text, ')');
    if (!at)
        return -1;
    unsigned long long ticks[2] = {0, 0};
    for (int field = 0; field < 13; ++field) {
        while (*at && *at != ' ')
            ++at;
        while (*at == ' ')
            ++at;
        if (!*at)
            return -1;
        if (field >= 11)
            ticks[field - 11] = std::strtoull(at, nullptr, 10);
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (perSecond <= 0)
        return -1;
    return qint64((ticks[0] + ticks[1]) * 1000 / static_cast<unsigned long long>(perSecond));
}

// How much later than `now` a helper that reached its deadline is stopped:
// zero when it used the processor for all the time it was given, or when the
// wall time since its start is at the last resort.
Clock::duration starvedExtension(pid_t pid, qint64 grantedMs, Clock::time_point started,
                                 Clock::time_point now)
{
    const Clock::time_point lastResort =
        started + std::chrono::milliseconds(grantedMs * kStarvedLimitFactor);
    if (now >= lastResort)
        return Clock::duration::zero();
    const qint64 usedMs = processCpuMs(pid);
    if (usedMs < 0 || usedMs >= grantedMs)
        return Clock::duration::zero();
    const Clock::duration missed =
        std::chrono::milliseconds(qMax<qint64>(grantedMs - usedMs, kPollSliceMs));
    return std::min(missed, lastResort - now);
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<qint64>(0, std::min<qint64>(left, kPollSliceMs)));
}

// A descriptor that becomes readable when the process ends, or -1 where the
// system has none: waiting on it wakes at the exit instead of polling for it.
int exitDescriptor(pid_t pid)
{
#if defined(__linux__) && defined(SYS_pidfd_open)
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Sleeps up to `ms`, or until the process behind `exitFd` ends.
void pauseUnlessEnded(int exitFd, int ms)
{
    if (exitFd < 0) {
        ::usleep(useconds_t(ms) * 1000);
        return;
    }
    pollfd ended{exitFd, POLLIN, 0};
    ::poll(&ended, 1, ms);
}

// Reaps the helper if it has ended by the deadline; true when it was reaped.
// `status` gets its wait status (0 when it cannot be known).
bool reapBy(pid_t pid, Clock::time_point deadline, int exitFd = -1, int* status = nullptr,
            rusage* usage = nullptr)
{
    for (;;) {
        int waited = 0;
        const pid_t done = ::wait4(pid, &waited, WNOHANG, usage);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (status)
                *status = done == pid ? waited : 0;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        if (exitFd >= 0)
            pauseUnlessEnded(exitFd, std::max(1, millisecondsUntil(deadline)));
        else
            ::usleep(1000);
    }
}

// The environment of this process, with the helper's address limit and the
// launcher mark added.
struct HelperEnvironment {
    std::vector<QByteArray> owned;
    std::vector<char*> pointers;

    HelperEnvironment(qint64 addressLimitMiB, bool launcher)
    {
        const QByteArray prefix = QByteArray(kAddressLimitVariable) + '=';
        const QByteArray launcherPrefix = QByteArray(kLauncherVariable) + '=';
        const QByteArray recordsPrefix = QByteArray(kHelperRecordsVariable) + '=';
        owned.reserve(4);
        for (char** entry = environ; entry && *entry; ++entry) {
            const QByteArray text = QByteArray::fromRawData(*entry, int(std::strlen(*entry)));
            if (!text.startsWith(prefix) && !text.startsWith(launcherPrefix)
                && !text.startsWith(recordsPrefix))
                pointers.push_back(*entry);
        }
        if (addressLimitMiB > 0) {
            owned.push_back(prefix + QByteArray::number(addressLimitMiB));
            pointers.push_back(owned.back().data());
        }
        // The building engine reads record lines.
        owned.push_back(recordsPrefix + '1');
        pointers.push_back(owned.back().data());
        if (launcher) {
            owned.push_back(launcherPrefix + '1');
            pointers.push_back(owned.back().data());
            // Resolved once in the launcher, not again in every helper it
            // forks: lazy binding would write each helper's own copy.
            owned.push_back(QByteArrayLiteral("LD_BIND_NOW=1"));
            pointers.push_back(owned.back().data());
        }
        pointers.push_back(nullptr);
    }
};

} // namespace

QByteArray helperInputLine(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    const bool plain = bytes.startsWith('/') && !bytes.contains('\n') && !bytes.contains('\r')
                       && bytes.trimmed().size() == bytes.size();
    return plain ? bytes : '%' + bytes.toPercentEncoding("/");
}

QString pathOfHelperInputLine(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QByteArray bytes =
        trimmed.startsWith('%') ? QByteArray::fromPercentEncoding(trimmed.mid(1)) : trimmed;
    return QFileInfo(QFile::decodeName(bytes)).absoluteFilePath();
}

pid_t spawnHelper(const QByteArray& program, int input, int output, qint64 addressLimitMiB,
                  int launcherSocket)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A descriptor handed on by dup2 loses its close-on-exec mark, unless it
    // already sits where it goes; the socket is opened far above 3 for that.
    if (launcherSocket >= 0)
        posix_spawn_file_actions_adddup2(&actions, launcherSocket, kLauncherDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The helper starts with the default broken-pipe action and no blocked
    // signals, whatever this process and its worker thread have set.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attributes, flags);

    const QByteArray option("--index-facts");
    char* arguments[] = {const_cast<char*>(program.constData()),
                         const_cast<char*>(option.constData()), nullptr};
    HelperEnvironment environment(addressLimitMiB, launcherSocket >= 0);
    pid_t pid = 0;
    const int failure = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments,
                                    environment.pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : 0;
}

qint64 helperAddressLimitMiB(int workers)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kAddressFloorMiB;
    // Half of the machine's memory shared by the helpers that run at once.
    const qint64 physicalMiB = qint64(pages) * qint64(pageSize) / kMiB;
    return std::max(kAddressFloorMiB, physicalMiB / 2 / std::max(1, workers));
}

void applyHelperAddressLimit()
{
    const QByteArray value = qgetenv(kAddressLimitVariable);
    bool ok = false;
    const qint64 limitMiB = value.toLongLong(&ok);
    if (ok)
        applyAddressLimit(limitMiB);
}

bool reapProcessBy(pid_t pid, int waitMs)
{
    const int exitFd = exitDescriptor(pid);
    const bool reaped = reapBy(pid, Clock::now() + std::chrono::milliseconds(waitMs), exitFd);
    if (exitFd >= 0)
        ::close(exitFd);
    return reaped;
}

void applyAddressLimit(qint64 limitMiB)
{
    if (limitMiB <= 0)
        return;
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const rlim_t wanted = rlim_t(limitMiB) * rlim_t(kMiB);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted)
        return;
    limit.rlim_cur =
        (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) ? limit.rlim_max : wanted;
    ::setrlimit(RLIMIT_AS, &limit);
}

HelperRun runHelperProcess(const QString& program, const QByteArray& input, int timeoutMs,
                           qint64 addressLimitMiB, int killGraceMs, HelperLauncher* launcher)
{
    HelperRun run;
    HelperFeed feed;
    feed.more = [&input] {
        HelperInput all;
        all.bytes = input;
        return all;
    };
    feed.output = [&run](const char* data, int size) { run.output.append(data, size); };
    run.end = runFedHelper(program, feed, timeoutMs, 0, addressLimitMiB, killGraceMs, launcher);
    run.started = run.end != HelperEnd::NotStarted;
    return run;
}

HelperEnd runFedHelper(const QString& program, const HelperFeed& feed, int timeoutMs, int perLineMs,
                       qint64 addressLimitMiB, int killGraceMs, HelperLauncher* launcher)
{
    ignoreBrokenPipes();
    int toHelper[2] = {-1, -1};
    int fromHelper[2] = {-1, -1};
    if (!makePipe(toHelper))
        return HelperEnd::NotStarted;
    if (!makePipe(fromHelper)) {
        closeDescriptor(toHelper[0]);
        closeDescriptor(toHelper[1]);
        return HelperEnd::NotStarted;
    }
    HelperSpan span;
    const bool phases = recordingBuildPhases();
    if (phases)
        span.launchNs = phaseClockNs();
    pid_t pid = launcher ? launcher->launch(toHelper[0], fromHelper[1], addressLimitMiB) : 0;
    if (pid <= 0)
        pid = spawnHelper(QFile::encodeName(program), toHelper[0], fromHelper[1], addressLimitMiB);
    closeDescriptor(toHelper[0]);
    closeDescriptor(fromHelper[1]);
    if (pid <= 0) {
        closeDescriptor(toHelper[1]);
        closeDescriptor(fromHelper[0]);
        return HelperEnd::NotStarted;
    }
    // Opened before the helper can be reaped, so it cannot name another process.
    int exitFd = exitDescriptor(pid);

    int writeEnd = toHelper[1];
    int readEnd = fromHelper[0];
#if defined(F_SETPIPE_SZ)
    ::fcntl(readEnd, F_SETPIPE_SZ, kHelperPipeBytes);
#endif
    const int readPauseMs = exitFd >= 0 ? kReadPauseUntilExitMs : kReadPauseMs;
    setNonBlocking(writeEnd);
    setNonBlocking(readEnd);

    const Clock::time_point started = Clock::now();
    Clock::time_point deadline = started + std::chrono::milliseconds(timeoutMs);
    qint64 grantedMs = timeoutMs;
    QByteArray pending;
    qint64 written = 0;
    qint64 linesSent = 0;
    qint64 linesAnswered = 0;
    bool inputEnds = false;
    // The next input, once the helper works on the last line it was sent: it
    // then never waits for this thread, however late that is woken. Each line
    // sent adds to the time limit.
    const auto refill = [&] {
        HelperInput next = feed.more();
        pending = std::move(next.bytes);
        written = 0;
        linesSent += next.lines;
        deadline += std::chrono::milliseconds(qint64(perLineMs) * next.lines);
        grantedMs += qint64(perLineMs) * next.lines;
        inputEnds = next.last || pending.isEmpty();
        if (pending.isEmpty())
            closeDescriptor(writeEnd);
    };
    refill();

    bool killed = false;
    Clock::time_point readDeadline = deadline;
    char buffer[65536];
    // Until the helper closes its output: feed the paths while reading the
    // facts, so that neither side waits on a full pipe.
    while (readEnd >= 0) {
        if (!killed && Clock::now() >= deadline) {
            const Clock::time_point now = Clock::now();
            const Clock::duration extension = starvedExtension(pid, grantedMs, started, now);
            if (extension > Clock::duration::zero()) {
                deadline = now + extension;
                continue;
            }
            // Overran: whatever it wrote before is still read.
            ::kill(pid, SIGKILL);
            killed = true;
            closeDescriptor(writeEnd);
            readDeadline = Clock::now() + std::chrono::milliseconds(killGraceMs);
        }
        if (killed && Clock::now() >= readDeadline)
            break;
        pollfd fds[2];
        int count = 0;
        fds[count++] = pollfd{readEnd, POLLIN, 0};
        const bool sending = writeEnd >= 0 && written < pending.size();
        if (sending)
            fds[count++] = pollfd{writeEnd, POLLOUT, 0};
        const int ready =
            ::poll(fds, nfds_t(count), millisecondsUntil(killed ? readDeadline : deadline));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (fds[0].revents != 0) {
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got > 0) {
                if (phases && span.firstOutputNs == 0)
                    span.firstOutputNs = phaseClockNs();
                linesAnswered += std::count(buffer, buffer + got, '\n');
                feed.output(buffer, int(got));
                if (writeEnd < 0)
                    pauseUnlessEnded(exitFd, readPauseMs);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                closeDescriptor(readEnd);
        }
        if (count == 2 && fds[1].revents != 0) {
            const ssize_t sent =
                ::write(writeEnd, pending.constData() + written, size_t(pending.size() - written));
            if (sent > 0)
                written += sent;
            // Everything sent, or the helper stopped reading: either way it
            // sees the end of its input.
            if ((written >= pending.size() && inputEnds)
                || (sent < 0 && errno != EAGAIN && errno != EINTR))
                closeDescriptor(writeEnd);
        }
        if (writeEnd >= 0 && !inputEnds && written >= pending.size()
            && linesSent - linesAnswered <= 1)
            refill();
    }
    closeDescriptor(writeEnd);
    closeDescriptor(readEnd);

    // Its output is closed; give it the rest of its time to exit.
    int status = 0;
    rusage usage = {};
    if (!killed && !reapBy(pid, deadline, exitFd, &status, &usage)) {
        ::kill(pid, SIGKILL);
        killed = true;
    }
    if (killed)
        reapBy(pid, Clock::now() + std::chrono::milliseconds(killGraceMs), exitFd, nullptr, &usage);
    closeDescriptor(exitFd);
    if (phases) {
        span.pid = pid;
        span.endNs = phaseClockNs();
        noteHelperUsage(span, usage);
        noteHelper(span);
    }
    if (killed)
        return HelperEnd::TimedOut;
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGTERM))
        return HelperEnd::Killed;
    return HelperEnd::Ended;
}

} // namespace detail
} // namespace ProjectIndex
