#pragma once

// Where an index build spends its time, for finding what is serial, idle or
// repeated. Off unless the environment variable CORVALT_BUILD_PHASES names a
// file: the building engine then appends to it a line per phase (wall and
// processor time), per helper (launched, ready, first facts, ended, its own
// processor time and peak memory) and a summary, and each helper appends a
// line per file it analysed. Helpers inherit the variable.
//
//   phase <name> wall_ms <w> cpu_ms <c> children_cpu_ms <k>
//   launcher <pid> forked|started launch_ms <l>
//   helper <pid> launch_ms <l> ready_ms <r> first_ms <f> end_ms <e> user_ms <u> system_ms <s>
//       rss_kb <m> files <n> analysis_ms <a>
//   file <pid> cpu_us <c> wall_us <w> bytes <b> <path>
//   summary <key> <value> ...
//
// Times of day are milliseconds from the start of the build on one monotonic
// clock that every process shares.

#include <QString>

#include <QtGlobal>

#include <sys/types.h>

struct rusage;

namespace ProjectIndex {
namespace detail {

constexpr char kBuildPhasesVariable[] = "CORVALT_BUILD_PHASES";

// Whether phases are being recorded (the variable is set and not empty).
bool recordingBuildPhases();

// The monotonic clock every process reads alike, in nanoseconds.
qint64 phaseClockNs();

// One phase of the building engine, from construction to destruction (or
// `end`). Nothing when not recording.
class BuildPhase {
public:
    explicit BuildPhase(const char* name);
    ~BuildPhase();
    BuildPhase(const BuildPhase&) = delete;
    BuildPhase& operator=(const BuildPhase&) = delete;
    void end();

private:
    const char* m_name;
    bool m_on;
    qint64 m_wallNs = 0;
    qint64 m_cpuUs = 0;
    qint64 m_childrenUs = 0;
};

// The start of a build: later times are told from here, and helper lines
// left from an earlier build in the same file are not read back.
void beginBuildPhases();
// Appends the summary of everything recorded since `beginBuildPhases`.
void endBuildPhases();

// One helper run as the building engine saw it.
struct HelperSpan {
    pid_t pid = 0;
    qint64 launchNs = 0;
    qint64 firstOutputNs = 0;
    qint64 endNs = 0;
    qint64 userUs = 0;
    qint64 systemUs = 0;
    qint64 maxRssKb = 0;
};
void noteHelper(const HelperSpan& span);
// The launcher that helpers are forked from: forked from the building engine
// itself, or started as a program of its own.
void noteLauncher(pid_t pid, bool forked, qint64 startNs);
void noteHelperUsage(HelperSpan& span, const struct rusage& usage);
// Processor time the building engine spent turning helper output into facts
// and records (`what` is "transfer" or "records"), on the calling thread.
void noteBuildWork(const char* what, qint64 cpuNs);
// A worker that ran out of work at this time.
void noteWorkerDone();
// The processor time the calling thread has used, in nanoseconds.
qint64 threadCpuNs();

// In a helper: it is ready to read its first path; and it analysed one file.
void noteHelperReady();
void noteFileAnalysed(const QString& path, qint64 bytes, qint64 cpuNs, qint64 wallNs);
// The processor time this process has used, in nanoseconds.
qint64 processCpuNs();

} // namespace detail
} // namespace ProjectIndex
