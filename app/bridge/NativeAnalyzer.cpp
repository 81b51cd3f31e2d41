/*
 * Runs the engine as a child process and decodes what it prints. The public calls build an
 * argument list and go through run, which finds and checks the engine and hands over to a
 * ChildRun. Its execute starts the child, reads the pipes on the calling thread and leaves the
 * time limit and the delayed SIGKILL to a watchdog thread. Both threads and a cancelling caller
 * meet in the AnalysisRequest, whose lock guards the process id, the stop reason and the finished
 * flag. The child is reaped and the watchdog joined before a result or a stop reason is handed
 * back.
 */
#include "bridge/NativeAnalyzer.h"

#include "bridge/EngineLocation.h"
#include "bridge/EnginePayloadAdapter.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvalt::app {

namespace {

using namespace std::chrono_literals;

// The time a child has to end by itself after SIGTERM before watch sends SIGKILL to its group.
constexpr auto kKillDelay = 250ms;

// Takes the code as an argument because calls made on the way here may overwrite errno.
AppError systemError(const QString& what, const char* caseName, int code)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    return AppError(what + QStringLiteral(": ") + reason + QLatin1Char('.'),
                    QString::fromLatin1(caseName) + QLatin1Char('(') + reason + QLatin1Char(')'));
}

// The app's environment without the loader's search-path variables, so the engine
// loads its own libraries.
std::vector<QByteArray> childEnvironment()
{
    static const QByteArrayList dropped{"DYLD_LIBRARY_PATH", "DYLD_FRAMEWORK_PATH",
                                        "LD_LIBRARY_PATH"};
    std::vector<QByteArray> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const QByteArray text(*entry);
        // The whole name before "=" has to match, so a variable that merely starts with one of
        // these names is kept.
        if (!dropped.contains(text.left(text.indexOf('=')))) {
            entries.push_back(text);
        }
    }
    return entries;
}

// The pointers lead into the buffers of texts, so that vector must outlive them and stay
// unchanged. The closing null is the end mark that argv and environment arrays need.
std::vector<char*> pointersTo(std::vector<QByteArray>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads the engine's standard error for its progress lines ("indexed 1050 of
// 4000 files"); anything else it writes is dropped, and a line longer than any
// progress line is never held whole.
class ProgressLines {
public:
    explicit ProgressLines(const NativeAnalyzer::IndexProgress& progress) : m_progress(progress) {}

    // A read may end in the middle of a line, so the unfinished part stays in m_line for the next
    // call: "indexed 10" followed by "50 of 4000 files" and a newline reports 1050 and 4000. Text
    // after the last newline is not reported.
    void append(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                if (!m_overlong) {
                    report(m_line);
                }
                m_line.clear();
                m_overlong = false;
            } else if (m_line.size() < kLongestLine) {
                m_line.append(data[i]);
            } else {
                // The 257th character marks the line. Its first 256 stay stored until the newline,
                // which then drops them unreported.
                m_overlong = true;
            }
        }
    }

private:
    static constexpr qsizetype kLongestLine = 256;

    // The callback runs on the thread reading the pipes, without the request's lock, so it may
    // call cancel(); while it runs, no output is read. At most 15 digits per number keeps both
    // within qint64.
    void report(const QByteArray& line) const
    {
        static const QRegularExpression pattern(
            QStringLiteral("^indexed (\\d{1,15}) of (\\d{1,15}) files$"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line.trimmed()));
        if (match.hasMatch()) {
            m_progress(match.captured(1).toLongLong(), match.captured(2).toLongLong());
        }
    }

    const NativeAnalyzer::IndexProgress& m_progress;
    QByteArray m_line;
    bool m_overlong = false;
};

} // namespace

// One child process of a request: launch, read, time limit, stop and reap.
class ChildRun {
public:
    // The deadline is set here, so the time spent launching counts towards the limit.
    ChildRun(AnalysisRequest& request, std::chrono::duration<double> limit,
             const NativeAnalyzer::IndexProgress& progress)
        : m_request(request), m_progress(progress),
          m_deadline(AnalysisRequest::Clock::now()
                     + std::chrono::duration_cast<AnalysisRequest::Clock::duration>(limit))
    {}

    QByteArray execute(const QString& engine, const QStringList& arguments);

private:
    pid_t launch(const QString& engine, const QStringList& arguments, int outputFd, int errorFd);
    void watch();
    // Reads the output to its end, and the error stream for progress when it is
    // open; returns the errno of a failed read, or 0.
    int readOutput(int outputFd, int errorFd, QByteArray& output);

    AnalysisRequest& m_request;
    const NativeAnalyzer::IndexProgress& m_progress;
    AnalysisRequest::Clock::time_point m_deadline;
    bool m_finished = false; // guarded by the request's lock
};

// Starts the child and records its id in the request, or throws the stop reason or a launch error
// with no child left behind. The descriptors stay open for the caller to close.
pid_t ChildRun::launch(const QString& engine, const QStringList& arguments, int outputFd,
                       int errorFd)
{
    std::vector<QByteArray> argumentTexts{QFile::encodeName(engine)};
    for (const QString& argument : arguments) {
        argumentTexts.push_back(argument.toUtf8());
    }
    std::vector<char*> argv = pointersTo(argumentTexts);
    // The texts behind both pointer arrays are locals that live until posix_spawn has returned.
    std::vector<QByteArray> environmentTexts = childEnvironment();
    std::vector<char*> envp = pointersTo(environmentTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps its standard output
    // while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    if (errorFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    // Its own process group, so stopping it also stops whatever it started that
    // still holds the output pipe; signal dispositions and mask start clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec. If the app ignored SIGTERM, the child would
    // too, and stopping it would have to wait for the SIGKILL.
    for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // Zero makes the child's own id the group id, which is what kill with a negative process id
    // relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF
                                              | POSIX_SPAWN_SETSIGMASK);

    // Held from the check until the id is stored. A cancel() is then either seen here or finds the
    // process to signal; between the two it would find id 0 and send nothing.
    std::unique_lock<std::mutex> lock(m_request.m_lock);
    if (m_request.m_cancellation) {
        const NativeBridgeError reason = *m_request.m_cancellation;
        lock.unlock();
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        throw reason;
    }
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (result != 0) {
        lock.unlock();
        throw systemError(QStringLiteral("The analysis engine could not be started"),
                          "launchFailed", result);
    }
    m_request.m_process = pid;
    return pid;
}

// Sleeps until the next thing is due and checks afresh after each wake-up, which also covers
// spurious ones. With a limit of 5 s, the pass at 5 s records the timeout and sends SIGTERM, the
// next waits until 5.25 s, and SIGKILL follows if the child is still there. The waits release the
// lock, so others can stop or finish the run meanwhile.
void ChildRun::watch()
{
    std::unique_lock<std::mutex> lock(m_request.m_lock);
    bool killSent = false;
    while (!m_finished) {
        const auto now = AnalysisRequest::Clock::now();
        if (m_request.m_terminatedAt && !killSent) {
            const auto killAt = *m_request.m_terminatedAt + kKillDelay;
            if (now >= killAt) {
                if (m_request.m_process != 0) {
                    ::kill(-m_request.m_process, SIGKILL);
                }
                killSent = true;
            } else {
                m_request.m_changed.wait_until(lock, killAt);
            }
        } else if (!m_request.m_cancellation) {
            if (now >= m_deadline) {
                // The lock is already held and is not recursive, so stop() would deadlock here.
                m_request.stopLocked(NativeBridgeError::timedOut());
            } else {
                m_request.m_changed.wait_until(lock, m_deadline);
            }
        } else {
            // Nothing is left to time; execute wakes this wait when it sets m_finished.
            m_request.m_changed.wait(lock);
        }
    }
}

int ChildRun::readOutput(int outputFd, int errorFd, QByteArray& output)
{
    std::optional<ProgressLines> progress;
    if (errorFd >= 0) {
        progress.emplace(m_progress);
    }
    std::vector<char> buffer(NativeAnalyzer::kReadSize);
    pollfd streams[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    // Until the output ends; the error stream is read alongside while it is open.
    while (streams[0].fd >= 0) {
        // No timeout is needed: when the watchdog stops the process group, the write ends close
        // and the output ends. An interrupted poll is simply repeated.
        const int ready = ::poll(streams, streams[1].fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            // errno is saved before the lock and the kill can change it. terminateLocked records
            // no reason, so the request is not marked as stopped and execute reports the read
            // error.
            const int code = errno;
            std::lock_guard<std::mutex> guard(m_request.m_lock);
            m_request.terminateLocked();
            return code;
        }
        // A hang-up or error also sets revents; the read then returns the remaining data, the end
        // or the error.
        if (streams[1].fd >= 0 && streams[1].revents != 0) {
            const ssize_t count = ::read(streams[1].fd, buffer.data(), buffer.size());
            if (count > 0) {
                progress->append(buffer.data(), count);
            } else if (count == 0 || errno != EINTR) {
                // poll skips negative descriptors. A closed pipe left in the list would wake it at
                // once on every pass. execute still holds the real descriptor and closes it.
                streams[1].fd = -1; // ended, or unreadable: progress is only a report
            }
        }
        // Only the error stream woke the poll, and reading the output now could block.
        if (streams[0].revents == 0) {
            continue;
        }
        const ssize_t count = ::read(outputFd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            // The error is thrown by the caller, but the child is still stopped and
            // reaped.
            const int code = errno;
            std::lock_guard<std::mutex> guard(m_request.m_lock);
            m_request.terminateLocked();
            return code;
        }
        if (count == 0) {
            break;
        }
        output.append(buffer.data(), int(count));
        // Tested after appending, so the output can exceed the cap by up to one read. The result
        // is still 0: execute throws the recorded reason, which is an earlier cancellation if
        // there was one.
        if (output.size() > NativeAnalyzer::kOutputCap) {
            m_request.stop(NativeBridgeError::outputTooLarge());
            break;
        }
    }
    return 0;
}

QByteArray ChildRun::execute(const QString& engine, const QStringList& arguments)
{
    int fds[2];
    // Close-on-exec keeps other processes the app starts from inheriting the write end, which
    // would hold the output open after the engine has gone.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw systemError(QStringLiteral("The analysis engine could not be started"),
                          "launchFailed", errno);
    }
    // Standard error is read only by a run that reports progress.
    int errorFds[2] = {-1, -1};
    if (m_progress && ::pipe2(errorFds, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw systemError(QStringLiteral("The analysis engine could not be started"),
                          "launchFailed", code);
    }
    // Can run more than once: a closed descriptor is set to -1 and skipped the next time.
    const auto closeAll = [&] {
        for (int* fd : {&fds[0], &fds[1], &errorFds[0], &errorFds[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    };
    pid_t pid = 0;
    try {
        pid = launch(engine, arguments, fds[1], errorFds[1]);
    } catch (...) {
        closeAll();
        throw;
    }
    ::close(fds[1]);
    // readOutput sees the end of the output only once this process has closed its own write end as
    // well. The -1 keeps closeAll from closing a number that may have been reused.
    fds[1] = -1;
    if (errorFds[1] >= 0) {
        ::close(errorFds[1]);
        errorFds[1] = -1;
    }
    // Started after a successful launch, so the error paths above have no thread to join.
    std::thread watchdog([this] { watch(); });

    QByteArray output;
    // A failure is kept as a number and thrown after the join, because destroying a thread that is
    // still joinable ends the program.
    const int readError = readOutput(fds[0], errorFds[0], output);
    // Closed before the wait: a child still writing after the cap gets a broken pipe instead of
    // blocking on a full one.
    closeAll();

    // Wait without reaping: the id stays the child's until it is cleared below.
    siginfo_t info{};
    // The lock is free during this wait, so cancel() and the watchdog can still signal a child
    // that has closed its output but keeps running.
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    std::optional<NativeBridgeError> reason;
    {
        // One locked step clears the id, reaps, marks the end and copies the reason, so no signal
        // can fall between them. waitpid returns at once since the child has already exited.
        std::lock_guard<std::mutex> guard(m_request.m_lock);
        m_request.m_process = 0;
        m_request.m_terminatedAt.reset();
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_finished = true;
        reason = m_request.m_cancellation;
        m_request.m_changed.notify_all();
    }
    // Joined after the lock is released, because watch needs it to see m_finished.
    watchdog.join();

    // The order decides what the caller learns: a read error first, then the stop reason, then the
    // exit status. A child that exits with 0 after being cancelled still throws.
    if (readError != 0) {
        throw systemError(QStringLiteral("The analysis engine's output could not be read"),
                          "readFailed", readError);
    }
    if (reason) {
        throw *reason;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // This holds for index builds as well: a successful run has to print something.
        if (output.isEmpty()) {
            throw NativeBridgeError::invalidResponse();
        }
        return output;
    }
    // Exit code 3 reports 3, and death by signal 11 reports 11.
    throw NativeBridgeError::failed(WIFEXITED(status)     ? WEXITSTATUS(status)
                                    : WIFSIGNALED(status) ? WTERMSIG(status)
                                                          : status);
}

NativeAnalyzer::NativeAnalyzer(std::optional<QString> executable, std::optional<double> timeLimit)
    : m_executable(std::move(executable)), m_timeLimit(timeLimit)
{}

std::optional<QString> NativeAnalyzer::helperURL()
{
    return engine_location::helperPath();
}

// Every engine call passes through here and blocks until the child has ended. A time limit given
// to the constructor replaces the timeout of the individual call.
QByteArray NativeAnalyzer::run(const QStringList& arguments, double timeout,
                               AnalysisRequest& request, const IndexProgress& progress) const
{
    // A given executable skips the search, but the version gate below still applies to it.
    const std::optional<QString> engine = m_executable ? m_executable : helperURL();
    if (!engine) {
        throw engine_location::missingEngine();
    }
    engine_location::checkRuntimeGate(*engine);
    ChildRun child(request, std::chrono::duration<double>(m_timeLimit.value_or(timeout)), progress);
    return child.execute(*engine, arguments);
}

FileAnalysis NativeAnalyzer::analyzeFile(const QString& path,
                                         const std::optional<QString>& rootPath,
                                         const AnalysisRequestPtr& request) const
{
    // The request is dereferenced, so it must not be null. With a root the file is analysed inside
    // its project, without one on its own, each under its own time limit.
    const QByteArray output =
        rootPath ? run({QStringLiteral("--root"), *rootPath, QStringLiteral("--path"), path},
                       kAnalyzeInProjectSeconds, *request)
                 : run({QStringLiteral("--dump-file"), path}, kAnalyzeAloneSeconds, *request);
    return EnginePayloadAdapter::decode(output);
}

void NativeAnalyzer::buildIndex(const QString& rootPath, const AnalysisRequestPtr& request) const
{
    // The output is discarded; a failure shows as an exception.
    run({QStringLiteral("--root"), rootPath, QStringLiteral("--build-index")}, kBuildIndexSeconds,
        *request);
}

void NativeAnalyzer::buildIndex(const QString& rootPath, const AnalysisRequestPtr& request,
                                const IndexProgress& progress) const
{
    // An empty callback takes the plain form, which leaves out "--progress" and sends the child's
    // standard error to /dev/null.
    if (!progress) {
        buildIndex(rootPath, request);
        return;
    }
    run({QStringLiteral("--root"), rootPath, QStringLiteral("--build-index"),
         QStringLiteral("--progress")},
        kBuildIndexSeconds, *request, progress);
}

QVector<SymbolSearchResult> NativeAnalyzer::search(const QString& query, const QString& rootPath,
                                                   const QString& kinds,
                                                   const AnalysisRequestPtr& request) const
{
    // Each text is one argument and no shell is involved, so spaces and quotes in the query arrive
    // unchanged.
    const QByteArray output = run({QStringLiteral("--root"), rootPath, QStringLiteral("--search"),
                                   query, QStringLiteral("--kind"), kinds},
                                  kSearchSeconds, *request);
    return decodeRecord<SymbolSearchResponse>(codec::parseDocumentObject(output)).results;
}

} // namespace corvalt::app
