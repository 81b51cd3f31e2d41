#pragma once

// Running one helper copy of the engine in helper mode, and the address-space
// limit that every helper runs under.

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

namespace ProjectIndex {
namespace detail {

class HelperLauncher;

// How a helper run ended. A run cut short by a limit of time or killed from
// outside says nothing about the files it had: they are worth another try
// later. A helper that exits or crashes by itself does so on a file.
enum class HelperEnd {
    // The program could not be started; nothing was written or read.
    NotStarted,
    // It exited, or a signal of its own doing (a fault, an abort) ended it.
    Ended,
    // It overran its time limit and was killed.
    TimedOut,
    // Something else killed or stopped it (SIGKILL or SIGTERM not sent here).
    Killed,
};

// Whether files a helper run left without facts are worth trying again.
inline bool endedByLimit(HelperEnd end)
{
    return end != HelperEnd::Ended;
}

struct HelperRun {
    // False when the program could not be started; nothing was then written
    // or read.
    bool started = false;
    HelperEnd end = HelperEnd::NotStarted;
    // Everything the helper wrote to its standard output, also when it crashed
    // or was killed.
    QByteArray output;
};

// One path as a line of a helper's input, without its line feed: the path's
// bytes as the file system spells them, or, where those could not travel as
// one line that a helper reads back unchanged (a line feed or carriage
// return in them, white space at either end, no leading slash), "%" and the
// bytes percent-encoded. An absolute path never begins with "%".
QByteArray helperInputLine(const QString& path);

// The path a line of a helper's input names (absolute as given, relative to
// the working directory otherwise); empty for a blank line.
QString pathOfHelperInputLine(const QByteArray& line);

// Starts `program` with the single argument --index-facts, writes `input` to
// its standard input and closes it, and collects its standard output until it
// ends. A helper still running after `timeoutMs` is killed; what it wrote
// within `killGraceMs` after that is kept. Standard error goes to the null
// device. `addressLimitMiB` (when above 0) is handed to the helper, which
// applies it to itself before it analyses anything.
// With a `launcher` the helper is forked from it; when it cannot, the helper
// is started directly.
HelperRun runHelperProcess(const QString& program, const QByteArray& input, int timeoutMs,
                           qint64 addressLimitMiB, int killGraceMs,
                           HelperLauncher* launcher = nullptr);

// Input handed to a helper that is fed as it goes: some lines of paths, and
// whether they are the last (its standard input is then closed once they
// are written). No lines and `last` ends the input at once.
struct HelperInput {
    QByteArray bytes;
    int lines = 0;
    bool last = true;
};
// How a fed helper gets its input and hands back its output: `more` is asked
// for the next input first at the start and then each time the helper has
// answered all but the last line sent so far, so that the next input is
// waiting when it finishes that one; `output` receives what it writes, piece
// by piece as it arrives.
struct HelperFeed {
    std::function<HelperInput()> more;
    std::function<void(const char* data, int size)> output;
};
// Like runHelperProcess, for a helper fed through `feed`: its time limit is
// `timeoutMs` plus `perLineMs` for every line sent. NotStarted when it could
// not be started; `more` is then never asked.
HelperEnd runFedHelper(const QString& program, const HelperFeed& feed, int timeoutMs, int perLineMs,
                       qint64 addressLimitMiB, int killGraceMs, HelperLauncher* launcher = nullptr);

// Starts `program --index-facts` with its standard input and output on the
// given descriptors (the null device when below 0) and standard error on the
// null device; with `launcherSocket` at 0 or above, as a launcher serving
// requests on that socket. 0 when it cannot start.
pid_t spawnHelper(const QByteArray& program, int input, int output, qint64 addressLimitMiB,
                  int launcherSocket = -1);

// Waits up to `waitMs` for a child to end and reaps it; true when it did.
bool reapProcessBy(pid_t pid, int waitMs);

// The address space each of `workers` helpers running at once may reserve:
// half of physical memory shared among them, never below a floor that no
// ordinary file comes near. The engine reserves far more address space than
// it touches (heap steps, allocator arenas, stacks), so this is a bound on
// runaway files, not a memory budget.
qint64 helperAddressLimitMiB(int workers);

// In a helper: lowers this process's address-space limit to the one its
// parent handed over, if any. An allocation past it then fails instead of
// taking the machine's memory.
void applyHelperAddressLimit();
// Lowers this process's address-space limit to `limitMiB` (none when 0).
void applyAddressLimit(qint64 limitMiB);

} // namespace detail
} // namespace ProjectIndex
