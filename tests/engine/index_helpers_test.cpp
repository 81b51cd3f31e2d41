#include "index/HelperLauncher.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"
#include "index/ProjectIndex.h"
#include "support/EngineRunner.h"

#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <csignal>
#include <future>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// How an index build starts its helper processes: how many, under which
// address-space limit, and what a helper that ran out of memory leaves.

namespace {

// A stand-in helper that logs its start with the address limit it was handed,
// then prints facts for each path: failed facts for oom.js, as a helper whose
// analysis ran out of memory does.
QString loggingHelper(const TempDir& tools)
{
    const QString helper = tools.write(
        "helper.sh",
        QStringLiteral(
            "#!/bin/sh\n"
            "echo \"${CORVALT_HELPER_ADDRESS_LIMIT_MIB:-none}\" >> '%1'\n"
            "while IFS= read -r path; do\n"
            "  case \"$path\" in\n"
            "  */oom.js) printf '{\"path\":\"%s\",\"language\":\"\",\"size\":1,\"modified\":5,"
            "\"failed\":true,\"defs\":[],\"imports\":[],\"sites\":[]}\\n' \"$path\" ;;\n"
            "  *) printf '{\"path\":\"%s\",\"language\":\"script\",\"size\":1,\"modified\":5,"
            "\"defs\":[{\"n\":\"f\",\"k\":\"function\",\"l\":1}],\"imports\":[],\"sites\":[]}\\n' "
            "\"$path\" ;;\n"
            "  esac\n"
            "done\n")
            .arg(tools.filePath("starts.log"))
            .toUtf8());
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return helper;
}

QList<QByteArray> loggedStarts(const TempDir& tools)
{
    QFile log(tools.filePath("starts.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return log.readAll().trimmed().split('\n');
}

// A project of 100 files starts one helper per worker thread at most, each
// under the address limit for that many workers; a file whose analysis ran
// out of memory is stored failed and counted.
TEST(IndexHelpers, SmallProjectStartsAtMostOneHelperPerThreadUnderTheLimit)
{
    TempDir project;
    TempDir tools;
    for (int i = 0; i < 99; ++i)
        project.write(QStringLiteral("src/m%1.js").arg(i), QByteArray(100 + 37 * i, 'x'));
    project.write("oom.js", "function f() {}\n");
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = loggingHelper(tools);
    options.cache = tools.filePath("index.json");

    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(8);
    const QVariantMap stats = ProjectIndex::build(options)->stats;
    pool->setMaxThreadCount(threads);

    EXPECT_EQ(stats.value("files").toInt(), 100);
    EXPECT_EQ(stats.value("failed").toInt(), 1);
    const QList<QByteArray> starts = loggedStarts(tools);
    EXPECT_GE(starts.size(), 1);
    EXPECT_LE(starts.size(), 8);
    const qint64 limit = ProjectIndex::detail::helperAddressLimitMiB(8);
    EXPECT_GE(limit, 2048);
    for (const QByteArray& start : starts)
        EXPECT_EQ(start.toLongLong(), limit) << start.constData();
}

// Helpers are scaled to the work: a project of a hundred small files starts
// at most two helpers, not one per thread.
TEST(IndexHelpers, HelpersAreScaledToTheWork)
{
    const auto startsFor = [](int files, int bytesEach) {
        TempDir project;
        TempDir tools;
        for (int i = 0; i < files; ++i)
            project.write(QStringLiteral("src/m%1.js").arg(i), QByteArray(bytesEach, 'x'));
        ProjectIndex::BuildOptions options;
        options.root = project.path();
        options.helper = loggingHelper(tools);
        options.cache = tools.filePath("index.json");
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(8);
        ProjectIndex::build(options);
        pool->setMaxThreadCount(threads);
        return loggedStarts(tools).size();
    };
    const int starts = startsFor(100, 100);
    EXPECT_GE(starts, 1);
    EXPECT_LE(starts, 2);
}

// While one helper is held up by a slow file, the other workers' helpers
// take the other files: only the one unit handed on with the slow file, so
// that its helper would not wait for its next path, waits behind it. The
// stand-in helper holds slow.js until the test releases it, which it does
// once all but one of the other files are answered (or after ten seconds,
// when more wait).
TEST(IndexHelpers, ASlowFileHoldsUpNoOtherFile)
{
    TempDir project;
    TempDir tools;
    // The largest file, so it goes out first.
    project.write("slow.js", QByteArray(20000, ' '));
    constexpr int kOthers = 24;
    for (int i = 0; i < kOthers; ++i)
        project.write(QStringLiteral("src/m%1.js").arg(i), "function m() {}\n");
    const QString answered = tools.filePath("answered.log");
    const QString release = tools.filePath("release");
    const QString helper = tools.write(
        "helper.sh",
        QStringLiteral(
            "#!/bin/sh\n"
            "while IFS= read -r path; do\n"
            "  case \"$path\" in */slow.js)\n"
            "    while [ ! -e '%2' ]; do sleep 0.02; done;;\n"
            "  *) echo \"$path\" >> '%1';;\n"
            "  esac\n"
            "  printf '{\"path\":\"%s\",\"language\":\"script\",\"size\":1,\"modified\":5,"
            "\"defs\":[],\"imports\":[],\"sites\":[]}\\n' \"$path\"\n"
            "done\n")
            .arg(answered, release)
            .toUtf8());
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = helper;
    options.cache = tools.filePath("index.cache");

    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    auto build =
        std::async(std::launch::async, [&options] { return ProjectIndex::build(options); });
    const auto answeredCount = [&answered] {
        QFile log(answered);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    };
    QElapsedTimer timer;
    timer.start();
    while (answeredCount() < kOthers - 1 && timer.elapsed() < 10000)
        QThread::msleep(20);
    const int beforeRelease = answeredCount();
    tools.write("release", "");
    const QVariantMap stats = build.get()->stats;
    pool->setMaxThreadCount(threads);
    EXPECT_GE(beforeRelease, kOthers - 1);
    EXPECT_EQ(stats.value("files").toInt(), kOthers + 1);
    EXPECT_EQ(stats.value("failed").toInt(), 0);
}

// The helper lowers its own soft limit to what it was handed, and ignores a
// value that is not a positive number or that would raise the limit.
TEST(IndexHelpers, HelperAppliesTheAddressLimitItWasHanded)
{
    struct rlimit original = {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &original), 0);
    const auto softLimitAfter = [](const QByteArray& value) {
        qputenv("CORVALT_HELPER_ADDRESS_LIMIT_MIB", value);
        ProjectIndex::detail::applyHelperAddressLimit();
        struct rlimit now = {};
        ::getrlimit(RLIMIT_AS, &now);
        return now.rlim_cur;
    };
    // Far above what the test process uses, and below any sane hard limit.
    const rlim_t wanted = rlim_t(512) << 30;
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max < wanted)
        GTEST_SKIP() << "hard address-space limit below 512 GiB";
    for (const QByteArray& ignored : {QByteArray("0"), QByteArray("-5"), QByteArray("lots")})
        EXPECT_EQ(softLimitAfter(ignored), original.rlim_cur) << ignored.constData();
    EXPECT_EQ(softLimitAfter(QByteArray::number(qint64(wanted >> 20))), wanted);
    // Never raised again by a larger value.
    EXPECT_EQ(softLimitAfter(QByteArray::number(qint64(wanted >> 19))), wanted);
    qunsetenv("CORVALT_HELPER_ADDRESS_LIMIT_MIB");
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &original), 0);
}

// Helpers forked by the launcher are children of the building process: each
// answers on its own pipes under the limit it was handed, and is waited for and
// killed like a helper started directly.
TEST(IndexHelpers, LaunchedHelpersAreChildrenOfTheBuildUnderTheirLimit)
{
    TempDir project;
    const QString source = project.write("a.js", "function alpha() { beta(); }\n");
    std::unique_ptr<ProjectIndex::detail::HelperLauncher> launcher =
        ProjectIndex::detail::HelperLauncher::start(QStringLiteral(CORVALT_ENGINE_PATH));
    ASSERT_TRUE(launcher);
    struct Launched {
        pid_t pid = 0;
        int input = -1;
        int output = -1;
    };
    const auto launch = [&launcher](qint64 limitMiB) {
        int toHelper[2];
        int fromHelper[2];
        Launched run;
        if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0)
            return run;
        run.pid = launcher->launch(toHelper[0], fromHelper[1], limitMiB);
        ::close(toHelper[0]);
        ::close(fromHelper[1]);
        run.input = toHelper[1];
        run.output = fromHelper[0];
        return run;
    };
    const auto procField = [](pid_t pid, const char* file, const QByteArray& label) {
        QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
        if (!status.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(label))
                return line.mid(label.size()).simplified();
        }
        return QByteArray();
    };

    const Launched helper = launch(3072);
    ASSERT_GT(helper.pid, 0);
    EXPECT_EQ(procField(helper.pid, "status", "PPid:").toLongLong(), qint64(::getpid()));
    const QByteArray request = source.toUtf8() + '\n';
    ASSERT_EQ(::write(helper.input, request.constData(), size_t(request.size())),
              ssize_t(request.size()));
    QByteArray answer;
    char buffer[4096];
    while (!answer.contains('\n')) {
        const ssize_t got = ::read(helper.output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        answer.append(buffer, int(got));
    }
    // A launched helper writes its facts as a record line for the build.
    ProjectIndex::detail::FactsDecoder decoder;
    ProjectIndex::FileFacts facts;
    QByteArray record;
    ASSERT_TRUE(
        ProjectIndex::detail::readHelperRecordLine(answer.trimmed(), decoder, &facts, &record))
        << answer.constData();
    EXPECT_EQ(facts.path, source);
    ASSERT_EQ(facts.definitions.size(), 1);
    EXPECT_EQ(facts.definitions.at(0).name, QStringLiteral("alpha"));
    EXPECT_EQ(record, ProjectIndex::detail::encodeFacts(facts));
    // It answered, so the limit is in place.
    EXPECT_TRUE(procField(helper.pid, "limits", "Max address space")
                    .startsWith(QByteArray::number(qint64(3072) << 20)));
    ::close(helper.input);
    ::close(helper.output);
    int status = 0;
    ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Launched hung = launch(0);
    ASSERT_GT(hung.pid, 0);
    ::kill(hung.pid, SIGKILL);
    ASSERT_EQ(::waitpid(hung.pid, &status, 0), hung.pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(hung.input);
    ::close(hung.output);
}

// The real helper under the limit an eight-thread build hands it analyses
// ordinary files as without it.
TEST(IndexHelpers, OrdinaryFilesNeverMeetTheLimit)
{
    const QString file = fixturePath(QStringLiteral("index/products/server.js"));
    ASSERT_TRUE(QFile::exists(file));
    const QByteArray input = file.toUtf8() + '\n';
    const EngineRun free = runEngine({QStringLiteral("--index-facts")}, input);
    const EngineRun limited = runEngine({QStringLiteral("--index-facts")}, input, QString(),
                                        {QStringLiteral("CORVALT_HELPER_ADDRESS_LIMIT_MIB=%1")
                                             .arg(ProjectIndex::detail::helperAddressLimitMiB(8))});
    EXPECT_EQ(limited.exitCode, 0);
    ASSERT_EQ(limited.lines().size(), 1);
    EXPECT_FALSE(limited.json().contains("failed"));
    EXPECT_EQ(limited.out, free.out);
}

// The resident set of a running process in MiB, from /proc.
qint64 residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// A helper that has just analysed a damaged file whose error recovery took a
// hundred megabytes does not keep them while it waits for its next path.
TEST(IndexHelpers, HelperHandsBackTheMemoryOfALargeFile)
{
    TempDir project;
    const QString small = project.write("small.js", "function f() {}\n");
    const QString damaged =
        project.write("damaged.java", QByteArray(128 * 1024 / 2, 'a').replace("a", "a<"));
    QProcess helper;
    helper.start(QStringLiteral(CORVALT_ENGINE_PATH), {QStringLiteral("--index-facts")});
    ASSERT_TRUE(helper.waitForStarted());
    const auto analyse = [&helper](const QString& path) {
        helper.write(path.toUtf8() + '\n');
        while (!helper.canReadLine() && helper.waitForReadyRead(60000)) {
        }
        return helper.readLine();
    };
    ASSERT_FALSE(analyse(small).isEmpty());
    const qint64 before = residentMiB(helper.processId());
    ASSERT_FALSE(analyse(damaged).isEmpty());
    const qint64 after = residentMiB(helper.processId());
    helper.closeWriteChannel();
    helper.waitForFinished();
    ASSERT_GT(before, 0);
    EXPECT_LE(after, before + 40) << "resident before " << before << " MiB";
}

} // namespace

namespace {

QString executable(const TempDir& tools, const QString& name, const QByteArray& script)
{
    const QString path = tools.write(name, script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

struct HelperEndCase {
    const char* label;
    const char* script;
    ProjectIndex::detail::HelperEnd end;
};

void PrintTo(const HelperEndCase& value, std::ostream* out)
{
    *out << value.label;
}

class HelperEnds : public testing::TestWithParam<HelperEndCase> {};

} // namespace

// How a helper ended decides whether the files it left without facts are
// tried again: a limit of time (its own time limit, a kill from outside) or a
// helper that never started says nothing about the files; an exit or a fault
// of its own does.
TEST_P(HelperEnds, HelperRunSaysHowItEnded)
{
    TempDir tools;
    const QString helper =
        executable(tools, "helper.sh", QByteArray("#!/bin/sh\nulimit -c 0\n") + GetParam().script);
    const ProjectIndex::detail::HelperRun run =
        ProjectIndex::detail::runHelperProcess(helper, "/x.js\n", 1500, 0, 200);
    EXPECT_EQ(int(run.end), int(GetParam().end));
    EXPECT_EQ(run.started, run.end != ProjectIndex::detail::HelperEnd::NotStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, HelperEnds,
    testing::Values(HelperEndCase{"exitsWithoutAnswer", "read path\nexit 0\n",
                                  ProjectIndex::detail::HelperEnd::Ended},
                    HelperEndCase{"exitsWithError", "read path\nexit 3\n",
                                  ProjectIndex::detail::HelperEnd::Ended},
                    HelperEndCase{"faults", "read path\nkill -SEGV $$\nsleep 5\n",
                                  ProjectIndex::detail::HelperEnd::Ended},
                    HelperEndCase{"aborts", "read path\nkill -ABRT $$\nsleep 5\n",
                                  ProjectIndex::detail::HelperEnd::Ended},
                    HelperEndCase{"overrunsItsTime", "read path\nexec sleep 30\n",
                                  ProjectIndex::detail::HelperEnd::TimedOut},
                    // Past its limit having used no processor time, as when
                    // other work starves it: it is given the time it missed.
                    HelperEndCase{"waitsPastItsTimeWithoutTheProcessor",
                                  "read path\nsleep 3\nexit 0\n",
                                  ProjectIndex::detail::HelperEnd::Ended},
                    // Using the processor all along, it is stopped.
                    HelperEndCase{"spinsPastItsTime", "read path\nwhile :; do :; done\n",
                                  ProjectIndex::detail::HelperEnd::TimedOut},
                    HelperEndCase{"killedFromOutside", "read path\nkill -KILL $$\nsleep 5\n",
                                  ProjectIndex::detail::HelperEnd::Killed},
                    HelperEndCase{"stoppedFromOutside", "read path\nkill -TERM $$\nsleep 5\n",
                                  ProjectIndex::detail::HelperEnd::Killed}),
    [](const testing::TestParamInfo<HelperEndCase>& info) { return info.param.label; });

TEST(IndexHelpers, HelperThatCannotStartSaysSo)
{
    TempDir tools;
    const ProjectIndex::detail::HelperRun run = ProjectIndex::detail::runHelperProcess(
        tools.filePath("missing-helper"), "/x.js\n", 1500, 0, 200);
    EXPECT_FALSE(run.started);
    EXPECT_EQ(int(run.end), int(ProjectIndex::detail::HelperEnd::NotStarted));
}

// A file whose helper was killed from outside (as on a starved machine) is
// stored failed for this build only: the next build analyses it again and
// keeps its facts. A file whose helper faults on it by itself stays failed,
// and reused, until it changes; the files beside both keep their facts.
TEST(IndexHelpers, FailureByALimitOfTimeIsTriedAgainNextBuild)
{
    TempDir project;
    TempDir tools;
    project.write("a.js", "function a() {}\n");
    project.write("killed.js", "function k() {}\n");
    project.write("crash.js", "function c() {}\n");
    project.write("z.js", "function z() {}\n");
    const QString starved = tools.write("starved", "");
    // The same program in both builds, so the cache stays valid: only the
    // mark file says whether the machine is starved.
    const QString helper = executable(
        tools, "helper.sh",
        QStringLiteral("#!/bin/sh\n"
                       "ulimit -c 0\n"
                       "while IFS= read -r path; do\n"
                       "  case \"$path\" in\n"
                       "  */killed.js) [ -e '%1' ] && kill -KILL $$ ;;\n"
                       "  */crash.js) kill -SEGV $$ ;;\n"
                       "  esac\n"
                       // The file's own stamp, as a real helper reports it.
                       "  printf '{\"path\":\"%s\",\"language\":\"script\",\"size\":%s,"
                       "\"modified\":%s,\"defs\":[{\"n\":\"f\",\"k\":\"function\",\"l\":1}],"
                       "\"imports\":[],\"sites\":[]}\\n' \"$path\" \"$(stat -c %s \"$path\")\" "
                       "\"$(date -r \"$path\" +%s%3N)\"\n"
                       "done\n")
            .arg(starved)
            .toUtf8());
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = helper;
    options.cache = tools.filePath("index.cache");

    const ProjectIndex::SnapshotHandle first = ProjectIndex::build(options);
    EXPECT_EQ(first->stats.value("files").toInt(), 4);
    EXPECT_EQ(first->stats.value("failed").toInt(), 2);
    EXPECT_TRUE(first->files.value(project.filePath("killed.js")).failed);
    EXPECT_TRUE(first->files.value(project.filePath("crash.js")).failed);
    EXPECT_FALSE(first->files.value(project.filePath("a.js")).failed);
    EXPECT_FALSE(first->files.value(project.filePath("z.js")).failed);

    QFile::remove(starved);
    const ProjectIndex::SnapshotHandle second = ProjectIndex::build(options);
    EXPECT_EQ(second->stats.value("analysed").toInt(), 1);
    EXPECT_EQ(second->stats.value("reusedFromCache").toInt(), 3);
    EXPECT_EQ(second->stats.value("failed").toInt(), 1);
    EXPECT_FALSE(second->files.value(project.filePath("killed.js")).failed);
    EXPECT_EQ(second->files.value(project.filePath("killed.js")).definitions.size(), 1);
    EXPECT_TRUE(second->files.value(project.filePath("crash.js")).failed);

    // Nothing left to try again: the third build reuses everything.
    const ProjectIndex::SnapshotHandle third = ProjectIndex::build(options);
    EXPECT_EQ(third->stats.value("analysed").toInt(), 0);
    EXPECT_EQ(third->stats.value("reusedFromCache").toInt(), 4);
    EXPECT_EQ(third->stats.value("failed").toInt(), 1);
}

// A helper of a build hands each file's facts over as its cache record, on
// one line whatever the path holds; the building engine reads back the very
// facts, and refuses a line cut short or any other line.
TEST(IndexHelpers, RecordLinesCarryTheFactsWhole)
{
    ProjectIndex::FileFacts facts;
    facts.path = QStringLiteral("/tmp/odd\nname/caf\u00e9 \u4e2d.ts");
    facts.language = QStringLiteral("ts");
    facts.size = 12345;
    facts.modified = 1700000000123;
    ProjectIndex::Definition definition;
    definition.name = QStringLiteral("load");
    definition.kind = QStringLiteral("function");
    definition.line = 3;
    definition.signature = QStringLiteral("(id: string)");
    facts.definitions.append(definition);
    ProjectIndex::Import import;
    import.target = QStringLiteral("./store");
    import.bindings.insert(QStringLiteral("get"), QStringLiteral("get"));
    facts.imports.append(import);
    ProjectIndex::CallSite site;
    site.fromKey = QStringLiteral("function|load|3");
    site.name = QStringLiteral("get");
    site.line = 4;
    facts.callSites.append(site);
    facts.http.append(QVariantMap{{QStringLiteral("method"), QStringLiteral("GET")},
                                  {QStringLiteral("path"), QStringLiteral("/api/items")}});

    const QByteArray line = ProjectIndex::detail::helperRecordLine(facts);
    EXPECT_FALSE(line.contains('\n'));
    ProjectIndex::detail::FactsDecoder decoder;
    ProjectIndex::FileFacts back;
    QByteArray record;
    ASSERT_TRUE(ProjectIndex::detail::readHelperRecordLine(line, decoder, &back, &record));
    EXPECT_EQ(back.path, facts.path);
    EXPECT_EQ(back.size, facts.size);
    EXPECT_EQ(back.modified, facts.modified);
    EXPECT_EQ(record, ProjectIndex::detail::encodeFacts(facts));
    EXPECT_EQ(ProjectIndex::detail::encodeFacts(back), record);
    ASSERT_EQ(back.callSites.size(), 1);
    EXPECT_EQ(back.callSites.at(0).fromName, QStringLiteral("load"));
    EXPECT_EQ(back.definitions.at(0).path, facts.path);

    for (const QByteArray& wrong : {line.left(line.size() - 8), line.left(1), QByteArray("R%%%"),
                                    QByteArray("{\"path\":\"/tmp/a.js\"}"), QByteArray()}) {
        ProjectIndex::FileFacts none;
        QByteArray noRecord;
        EXPECT_FALSE(ProjectIndex::detail::readHelperRecordLine(wrong, decoder, &none, &noRecord))
            << wrong.constData();
    }
}
