/*
 * Checks that an index build stays within its limits and reports what it skipped or could not do.
 * One test calls the candidate walk directly; the others run the engine as a process on a
 * temporary project and search the notices in its JSON answer for a telling phrase. The cache path
 * lies in a temporary folder apart from the project, so tests can also look at what is left on
 * disk. Exit code 0 is expected throughout: a limit that was hit is a notice, not a failure.
 */
#include "index/IndexInternals.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <gtest/gtest.h>

// What a build leaves out, and what it leaves behind, is said in its answer:
// files past the limit, folders past the depth bound, a file outside the
// root, a cache that could not be saved or names a folder.

namespace {

// Each file holds two functions, the first calling the second. For i = 3, src/m3.js gets load3,
// which returns save3(a), and save3, which returns b + 3; arg() replaces each %1 in the text.
void writeProject(const TempDir& project, int files)
{
    for (int i = 0; i < files; ++i)
        project.write(QStringLiteral("src/m%1.js").arg(i),
                      QStringLiteral("export function load%1(a) { return save%1(a); }\n"
                                     "export function save%1(b) { return b + %1; }\n")
                          .arg(i)
                          .toUtf8());
}

// Six files are walked with a limit of five and then of six, to pin the edge: reaching the limit
// exactly leaves nothing out and gives no notice.
TEST(IndexLimits, CandidateWalkSaysWhatItLeftOut)
{
    TempDir project;
    for (int i = 0; i < 6; ++i)
        project.write(QStringLiteral("f%1.js").arg(i), "x\n");
    ProjectIndex::detail::CandidateCuts cuts;
    EXPECT_EQ(ProjectIndex::detail::candidatesWithStamps(project.path(), 5, nullptr, &cuts).size(),
              5);
    EXPECT_TRUE(cuts.filesLeftOut);
    // A fresh object, so the flag set by the first walk cannot show up in the second.
    ProjectIndex::detail::CandidateCuts whole;
    EXPECT_EQ(ProjectIndex::detail::candidatesWithStamps(project.path(), 6, nullptr, &whole).size(),
              6);
    EXPECT_FALSE(whole.filesLeftOut);
    EXPECT_TRUE(whole.notices(6).isEmpty());
    EXPECT_EQ(cuts.notices(5).size(), 1);
}

TEST(IndexLimits, FoldersPastTheDepthBoundAreNamed)
{
    TempDir project;
    QString deep;
    // Builds d0/d1/ and so on to d29/, which puts bottom.js thirty folders below the root. Only
    // top.js is then counted.
    for (int level = 0; level < 30; ++level)
        deep += QStringLiteral("d%1/").arg(level);
    project.write(QStringLiteral("top.js"), "function top() {}\n");
    project.write(deep + QStringLiteral("bottom.js"), "function bottom() {}\n");
    TempDir cache;
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--build-index"),
                   QStringLiteral("--cache"), cache.filePath(QStringLiteral("index.json"))});
    ASSERT_EQ(run.exitCode, 0);
    const QVariantMap stats = run.json();
    EXPECT_EQ(stats.value("files").toInt(), 1);
    EXPECT_TRUE(anyContains(noticesOf(stats, "notices"), QStringLiteral("levels deep")));
    // The cache was written and is named: the notice is about the project.
    EXPECT_FALSE(stats.value("cachePath").toString().isEmpty());
}

TEST(IndexLimits, FileOutsideTheRootIsSaidToBe)
{
    TempDir project;
    writeProject(project, 2);
    TempDir elsewhere;
    const QString outside = elsewhere.write(QStringLiteral("alone.js"), "function alone() {}\n");
    TempDir cache;
    const QString cachePath = cache.filePath(QStringLiteral("index.json"));
    // The counterpart run: a file inside the root must not bring the notice, otherwise the check
    // after the second run would prove little.
    const EngineRun inside = runEngine(
        {QStringLiteral("--root"), project.path(), QStringLiteral("--path"),
         project.filePath(QStringLiteral("src/m0.js")), QStringLiteral("--cache"), cachePath});
    ASSERT_EQ(inside.exitCode, 0);
    EXPECT_FALSE(anyContains(noticesOf(inside.json(), "analysisNotices"),
                             QStringLiteral("outside the project root")));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--path"), outside,
                   QStringLiteral("--cache"), cachePath});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(anyContains(noticesOf(run.json(), "analysisNotices"),
                            QStringLiteral("outside the project root")));
}

TEST(IndexLimits, CachePathEndingInASeparatorCreatesNothing)
{
    TempDir project;
    writeProject(project, 2);
    TempDir cache;
    // Neither folder exists yet. The test looks for "made", the outer one, so even creating the
    // parent folders would fail it.
    const QString folder = cache.filePath(QStringLiteral("made/here/"));
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--build-index"),
                   QStringLiteral("--cache"), folder});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json().value("files").toInt(), 2);
    EXPECT_TRUE(anyContains(noticesOf(run.json(), "notices"), QStringLiteral("not used")));
    EXPECT_FALSE(QFileInfo::exists(cache.filePath(QStringLiteral("made"))));
}

// Lists leftovers named after the cache file, such as index.json.77.1a2b.tmp, in its own folder
// only.
QStringList temporariesBeside(const QString& cachePath)
{
    return QDir(QFileInfo(cachePath).absolutePath())
        .entryList({QFileInfo(cachePath).fileName() + QStringLiteral(".*.tmp")}, QDir::Files);
}

// Under a file-size limit the cache cannot be written: the build still
// answers, says so, and leaves no temporary file.
TEST(IndexLimits, FileSizeLimitLeavesTheCacheUnsavedAndSaysSo)
{
    TempDir project;
    // Sixty files make the index too big for the file-size limit set below; with a few files it
    // might fit and be saved.
    writeProject(project, 60);
    TempDir cache;
    const QString cachePath = cache.filePath(QStringLiteral("index.json"));
    QProcess process;
    // The shell sets the limit and then becomes the engine through exec, so the exit status read
    // later is the engine's own. The first argument after the script is $0, here the engine path,
    // and the rest are "$@". The limit applies to files, not to the pipe that carries the answer.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("ulimit -f 8 && exec \"$0\" \"$@\""),
                   QStringLiteral(CORVALT_ENGINE_PATH), QStringLiteral("--root"), project.path(),
                   QStringLiteral("--build-index"), QStringLiteral("--cache"), cachePath});
    ASSERT_TRUE(process.waitForFinished(120000));
    EngineRun run;
    run.out = process.readAllStandardOutput();
    // exitCode() means nothing after a crash, and going over the limit raises a signal that ends a
    // process by default. Such an end becomes -1 and fails the next check.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    EXPECT_EQ(run.json().value("files").toInt(), 60);
    EXPECT_TRUE(
        anyContains(noticesOf(run.json(), "notices"), QStringLiteral("could not be saved")));
    EXPECT_TRUE(temporariesBeside(cachePath).isEmpty());
}

// Temporary files of engines that died while writing are removed by the next
// build that writes the cache; one whose engine still runs is left alone.
TEST(IndexLimits, TemporariesOfDeadEnginesAreRemoved)
{
    TempDir project;
    writeProject(project, 2);
    TempDir cache;
    const QString cachePath = cache.filePath(QStringLiteral("index.json"));
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    // Has to be read before the process finishes, as QProcess then resets it to 0. The wait that
    // follows also reaps the child, so the id no longer belongs to a process.
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString dead = cachePath + QStringLiteral(".%1.1a2b.tmp").arg(deadPid);
    // Uses the id of the test process itself, which is sure to be running during the build.
    const QString alive = cachePath + QStringLiteral(".%1.3c4d.tmp").arg(::getpid());
    // Carries the dead id but not the cache's name, so it must survive: removal is bound to the
    // cache file, not to the .tmp ending.
    const QString other = cache.filePath(QStringLiteral("notes.%1.5e6f.tmp").arg(deadPid));
    for (const QString& path : {dead, alive, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
    }
    const EngineRun run =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--build-index"),
                   QStringLiteral("--cache"), cachePath});
    ASSERT_EQ(run.exitCode, 0);
    // Shows that this build did write the cache, the condition for clearing leftovers.
    EXPECT_TRUE(QFileInfo::exists(cachePath));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(alive));
    EXPECT_TRUE(QFileInfo::exists(other));
}

} // namespace
