/*
 * Measures where a build's time goes and writes it as text lines to the file that an environment
 * variable names; while that is unset or empty, nearly every call returns at once. Figures take
 * two paths: some calls gather them in one mutex-guarded record inside the process, others append
 * a line to the file straight away, which lets separate processes report. beginBuildPhases clears
 * the record and remembers how long the file is. endBuildPhases reads back what was added since,
 * joins it by process id with the spans held in memory, and appends per-helper lines and the
 * summary, so it belongs after the helpers' spans are noted.
 */
#include "index/BuildPhases.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <algorithm>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ProjectIndex {
namespace detail {

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec now = {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 microseconds(const timeval& value)
{
    return qint64(value.tv_sec) * 1000000 + value.tv_usec;
}

const QByteArray& phasesFile()
{
    // Read once, at the first call in this process; a later change to the variable is not seen.
    static const QByteArray file = qgetenv(kBuildPhasesVariable);
    return file;
}

// One line appended whole: lines of several processes never interleave.
void appendLine(const QByteArray& line)
{
    // O_APPEND puts each write at the file's current end, wherever other processes have moved it,
    // so nobody keeps a descriptor or an offset.
    const int fd =
        ::open(phasesFile().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The newline is joined on first so that text and line end go out in a single write.
    const QByteArray whole = line + '\n';
    const ssize_t written = ::write(fd, whole.constData(), size_t(whole.size()));
    Q_UNUSED(written);
    ::close(fd);
}

struct Recording {
    QMutex mutex;
    qint64 startNs = 0;
    // Length of the file when the build began; lines before it belong to earlier builds.
    qint64 fileOffset = 0;
    QVector<HelperSpan> helpers;
    QVector<qint64> workersDone;
    qint64 transferNs = 0;
    qint64 recordsNs = 0;
};

// One instance per process: what a helper process stores here never reaches its parent, which is
// why helpers report through the file.
Recording& recording()
{
    static Recording state;
    return state;
}

qint64 sinceStartMs(qint64 ns)
{
    // Zero means the moment was never noted and is written as -1. With a start of 5000000000, a
    // moment at 5250000000 gives 250.
    return ns <= 0 ? -1 : (ns - recording().startNs) / 1000000;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper middle
// value: 10, 20, 30, 40 gives 30.
qint64 median(QVector<qint64> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

bool recordingBuildPhases()
{
    return !phasesFile().isEmpty();
}

qint64 phaseClockNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

qint64 threadCpuNs()
{
    return clockNs(CLOCK_THREAD_CPUTIME_ID);
}

qint64 processCpuNs()
{
    return clockNs(CLOCK_PROCESS_CPUTIME_ID);
}

// Takes the starting readings that end() subtracts. RUSAGE_CHILDREN counts only children that have
// ended and been waited for, so a child's whole CPU time lands in the phase during which it is
// reaped.
BuildPhase::BuildPhase(const char* name) : m_name(name), m_on(recordingBuildPhases())
{
    if (!m_on)
        return;
    m_wallNs = phaseClockNs();
    rusage self = {};
    rusage children = {};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    m_cpuUs = microseconds(self.ru_utime) + microseconds(self.ru_stime);
    m_childrenUs = microseconds(children.ru_utime) + microseconds(children.ru_stime);
}

BuildPhase::~BuildPhase()
{
    end();
}

void BuildPhase::end()
{
    if (!m_on)
        return;
    // Cleared first so that an explicit end() followed by the destructor writes one line, not two.
    m_on = false;
    rusage self = {};
    rusage children = {};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const qint64 cpuUs = microseconds(self.ru_utime) + microseconds(self.ru_stime) - m_cpuUs;
    const qint64 childrenUs =
        microseconds(children.ru_utime) + microseconds(children.ru_stime) - m_childrenUs;
    appendLine(QByteArray("phase ") + m_name + " start_ms "
               + QByteArray::number(sinceStartMs(m_wallNs)) + " wall_ms "
               + QByteArray::number((phaseClockNs() - m_wallNs) / 1000000) + " cpu_ms "
               + QByteArray::number(cpuUs / 1000) + " children_cpu_ms "
               + QByteArray::number(childrenUs / 1000));
}

void beginBuildPhases()
{
    if (!recordingBuildPhases())
        return;
    Recording& state = recording();
    QMutexLocker locker(&state.mutex);
    state.startNs = phaseClockNs();
    state.helpers.clear();
    state.workersDone.clear();
    state.transferNs = 0;
    state.recordsNs = 0;
    // Taken before the "build" line is written; a file that does not exist yet gives 0.
    state.fileOffset = QFile(QFile::decodeName(phasesFile())).size();
    appendLine("build");
}

void noteHelper(const HelperSpan& span)
{
    if (!recordingBuildPhases())
        return;
    Recording& state = recording();
    QMutexLocker locker(&state.mutex);
    state.helpers.append(span);
}

void noteLauncher(pid_t pid, bool forked, qint64 startNs)
{
    if (!recordingBuildPhases())
        return;
    appendLine("launcher " + QByteArray::number(qint64(pid)) + (forked ? " forked" : " started")
               + " launch_ms " + QByteArray::number(sinceStartMs(startNs)));
}

// Fills the caller's span only, touching neither the record nor the file. Call it before
// noteHelper, which stores the span as it is then.
void noteHelperUsage(HelperSpan& span, const rusage& usage)
{
    span.userUs = microseconds(usage.ru_utime);
    span.systemUs = microseconds(usage.ru_stime);
    span.maxRssKb = usage.ru_maxrss;
}

// Only "records" goes to the records total; any other text is added to the transfer total.
void noteBuildWork(const char* what, qint64 cpuNs)
{
    if (!recordingBuildPhases())
        return;
    Recording& state = recording();
    QMutexLocker locker(&state.mutex);
    (qstrcmp(what, "records") == 0 ? state.recordsNs : state.transferNs) += cpuNs;
}

void noteWorkerDone()
{
    if (!recordingBuildPhases())
        return;
    Recording& state = recording();
    QMutexLocker locker(&state.mutex);
    state.workersDone.append(phaseClockNs());
}

// Writes the raw monotonic clock, which processes on one machine share, so endBuildPhases can
// subtract the launch time its own process took.
void noteHelperReady()
{
    if (!recordingBuildPhases())
        return;
    appendLine("ready " + QByteArray::number(qint64(::getpid())) + ' '
               + QByteArray::number(phaseClockNs()));
}

// The path comes last because it may hold spaces: the reader splits at spaces and uses only words
// 1 and 3, the process id and the CPU time.
void noteFileAnalysed(const QString& path, qint64 bytes, qint64 cpuNs, qint64 wallNs)
{
    if (!recordingBuildPhases())
        return;
    appendLine("file " + QByteArray::number(qint64(::getpid())) + " cpu_us "
               + QByteArray::number(cpuNs / 1000) + " wall_us " + QByteArray::number(wallNs / 1000)
               + " bytes " + QByteArray::number(bytes) + ' ' + QFile::encodeName(path));
}

// Holds the mutex throughout, which is fine because appendLine takes no lock. If the file cannot
// be read back, the summary is still written, from the spans alone.
void endBuildPhases()
{
    if (!recordingBuildPhases())
        return;
    Recording& state = recording();
    QMutexLocker locker(&state.mutex);
    // What the helpers wrote: when each was ready, and each file's cost.
    QHash<qint64, qint64> readyNs;
    QHash<qint64, qint64> analysisNs;
    QHash<qint64, int> files;
    struct FileCost {
        qint64 cpuUs;
        QByteArray line;
    };
    QVector<FileCost> costs;
    QFile file(QFile::decodeName(phasesFile()));
    if (file.open(QIODevice::ReadOnly) && file.seek(state.fileOffset)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 3 && words.at(0) == "ready") {
                readyNs.insert(words.at(1).toLongLong(), words.at(2).toLongLong());
            } else if (words.size() >= 9 && words.at(0) == "file") {
                const qint64 pid = words.at(1).toLongLong();
                const qint64 cpuUs = words.at(3).toLongLong();
                // Back to nanoseconds, the unit this table is divided from below.
                analysisNs[pid] += cpuUs * 1000;
                ++files[pid];
                costs.append({cpuUs, line});
            }
        }
    }
    QVector<qint64> startUp;
    QVector<qint64> firstFacts;
    qint64 helperCpuUs = 0;
    qint64 helperWallUs = 0;
    qint64 analysisUs = 0;
    qint64 maxRss = 0;
    QVector<qint64> rss;
    for (const HelperSpan& span : qAsConst(state.helpers)) {
        // A helper that never reported ready gets 0: it is left out of the start-up figures and
        // shows -1 in its line.
        const qint64 ready = readyNs.value(span.pid, 0);
        if (ready > 0)
            startUp.append((ready - span.launchNs) / 1000);
        if (span.firstOutputNs > 0)
            firstFacts.append((span.firstOutputNs - span.launchNs) / 1000);
        helperCpuUs += span.userUs + span.systemUs;
        helperWallUs += (span.endNs - span.launchNs) / 1000;
        analysisUs += analysisNs.value(span.pid) / 1000;
        maxRss = std::max(maxRss, span.maxRssKb);
        rss.append(span.maxRssKb);
        appendLine("helper " + QByteArray::number(qint64(span.pid)) + " launch_ms "
                   + QByteArray::number(sinceStartMs(span.launchNs)) + " ready_ms "
                   + QByteArray::number(sinceStartMs(ready)) + " first_ms "
                   + QByteArray::number(sinceStartMs(span.firstOutputNs)) + " end_ms "
                   + QByteArray::number(sinceStartMs(span.endNs)) + " user_ms "
                   + QByteArray::number(span.userUs / 1000) + " system_ms "
                   + QByteArray::number(span.systemUs / 1000) + " rss_kb "
                   + QByteArray::number(span.maxRssKb) + " files "
                   + QByteArray::number(files.value(span.pid)) + " analysis_ms "
                   + QByteArray::number(analysisNs.value(span.pid) / 1000000));
    }
    qint64 lastDone = 0;
    for (const qint64 done : qAsConst(state.workersDone))
        lastDone = std::max(lastDone, done);
    // Sums how long each worker sat finished before the last one: ends at 10, 12 and 15 s give 5 +
    // 3 + 0 = 8 s.
    qint64 workerTailUs = 0;
    for (const qint64 done : qAsConst(state.workersDone))
        workerTailUs += (lastDone - done) / 1000;
    // Microseconds to milliseconds with one decimal: 1234 becomes 1.2.
    const auto ms = [](qint64 us) { return QByteArray::number(double(us) / 1000.0, 'f', 1); };
    appendLine("summary helpers " + QByteArray::number(state.helpers.size()) + " workers "
               + QByteArray::number(state.workersDone.size()));
    appendLine("summary helper_startup_ms median " + ms(median(startUp)) + " max "
               + ms(startUp.isEmpty() ? 0 : *std::max_element(startUp.begin(), startUp.end())));
    appendLine(
        "summary helper_first_facts_ms median " + ms(median(firstFacts)) + " max "
        + ms(firstFacts.isEmpty() ? 0 : *std::max_element(firstFacts.begin(), firstFacts.end())));
    // With 5000 ms of wall time, 3000 of CPU and 2400 of analysis, outside_files is 600 and idle
    // is 2000.
    appendLine("summary helper_cpu_ms " + ms(helperCpuUs) + " analysis_ms " + ms(analysisUs)
               + " outside_files_ms " + ms(helperCpuUs - analysisUs) + " helper_wall_ms "
               + ms(helperWallUs) + " idle_ms " + ms(helperWallUs - helperCpuUs));
    appendLine("summary helper_rss_kb median " + QByteArray::number(median(rss)) + " max "
               + QByteArray::number(maxRss));
    appendLine("summary parent_transfer_cpu_ms " + ms(state.transferNs / 1000)
               + " parent_records_cpu_ms " + ms(state.recordsNs / 1000) + " workers_idle_at_end_ms "
               + ms(workerTailUs));
    // Dearest first by CPU time; at most ten of the helpers' lines are then repeated whole behind
    // a new first word.
    std::sort(costs.begin(), costs.end(),
              [](const FileCost& a, const FileCost& b) { return a.cpuUs > b.cpuUs; });
    for (int i = 0; i < std::min(10, int(costs.size())); ++i)
        appendLine("costliest " + costs.at(i).line);
}

} // namespace detail
} // namespace ProjectIndex
