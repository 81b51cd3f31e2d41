#include "index/ProjectIndex.h"

#include "support/EngineRunner.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace ProjectIndex;

// A build that is stopped keeps what it analysed: the next build analyses
// only the rest, says how far the stopped one got, and answers as a build
// from nothing does.

namespace {

constexpr int kFiles = 24;

void writeProject(const TempDir& project)
{
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray next = QByteArray::number((i + 1) % kFiles);
        project.write(QStringLiteral("src/m%1.js").arg(i),
                      "import { f" + next + " } from './m" + next + ".js';\nexport function f"
                          + QByteArray::number(i) + "() { return f" + next + "(); }\n");
    }
}

BuildOptions optionsFor(const QString& root, const QString& cache)
{
    BuildOptions options;
    options.root = root;
    options.cache = cache;
    options.helper = QStringLiteral(CORVALT_ENGINE_PATH);
    options.batchSize = 2;
    return options;
}

QByteArray indexContents(const QString& root, const QString& cache)
{
    const EngineRun run = runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                                     cache, QStringLiteral("--index-contents")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    return run.out;
}

bool anyNoticeHas(const SnapshotHandle& snapshot, const char* part)
{
    return anyContains(snapshot->notices, QString::fromLatin1(part));
}

// A build of the project stopped once its first batch is in.
SnapshotHandle buildStoppedAfterFirstBatch(const QString& root, const QString& cache)
{
    bool cancel = false;
    BuildOptions stopped = optionsFor(root, cache);
    stopped.cancel = &cancel;
    stopped.progress = [&cancel](int, int) { cancel = true; };
    return build(stopped);
}

TEST(StoppedBuild, CancelledBuildIsResumedNotRestarted)
{
    TempDir project;
    TempDir caches;
    writeProject(project);
    const QString cache = caches.filePath(QStringLiteral("index.cache"));

    const SnapshotHandle first = buildStoppedAfterFirstBatch(project.path(), cache);
    ASSERT_FALSE(QFile::exists(cache)) << "a stopped build writes no cache";
    ASSERT_LT(first->files.size(), kFiles);

    const SnapshotHandle resumed = build(optionsFor(project.path(), cache));
    EXPECT_EQ(resumed->files.size(), kFiles);
    const int analysed = resumed->stats.value(QStringLiteral("analysed")).toInt();
    EXPECT_GT(analysed, 0);
    EXPECT_LT(analysed, kFiles) << "what the stopped build analysed is kept";
    EXPECT_TRUE(anyNoticeHas(resumed, "went on from a build that was stopped"))
        << resumed->notices.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(cache));

    // The cache it wrote answers as a cold build, and the next build neither
    // analyses anything nor speaks of a stopped build any more.
    const SnapshotHandle warm = build(optionsFor(project.path(), cache));
    EXPECT_EQ(warm->stats.value(QStringLiteral("analysed")).toInt(), 0);
    EXPECT_FALSE(anyNoticeHas(warm, "stopped"));
    EXPECT_EQ(indexContents(project.path(), cache),
              indexContents(project.path(), caches.filePath(QStringLiteral("cold.cache"))));
}

// A file edited while the build was stopped is analysed again, not taken
// from what the stopped build kept of it.
TEST(StoppedBuild, FileEditedMeanwhileIsAnalysedAgain)
{
    TempDir project;
    TempDir caches;
    writeProject(project);
    const QString cache = caches.filePath(QStringLiteral("index.cache"));
    const SnapshotHandle first = buildStoppedAfterFirstBatch(project.path(), cache);
    ASSERT_FALSE(first->files.isEmpty());
    const QString kept = first->files.constBegin().key();
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("export function addedLater() { return 0; }\n");
    file.close();

    build(optionsFor(project.path(), cache));
    EXPECT_EQ(indexContents(project.path(), cache),
              indexContents(project.path(), caches.filePath(QStringLiteral("cold.cache"))));
    EXPECT_TRUE(indexContents(project.path(), cache).contains("addedLater"));
}

// A build killed outright, at any point after its first batch, leaves
// nothing that a later build answers differently from a cold one.
TEST(StoppedBuild, KilledBuildLeavesNoWrongAnswer)
{
    TempDir project;
    TempDir caches;
    writeProject(project);
    const QString cache = caches.filePath(QStringLiteral("index.cache"));
    QProcess engine;
    engine.start(QStringLiteral(CORVALT_ENGINE_PATH),
                 {QStringLiteral("--root"), project.path(), QStringLiteral("--cache"), cache,
                  QStringLiteral("--build-index"), QStringLiteral("--progress")});
    ASSERT_TRUE(engine.waitForStarted());
    // The first progress report comes after a batch's facts are kept.
    QByteArray progress;
    while (engine.state() == QProcess::Running && !progress.contains('\n')) {
        engine.waitForReadyRead(100);
        progress += engine.readAllStandardError();
    }
    ::kill(pid_t(engine.processId()), SIGKILL);
    engine.waitForFinished();

    // The build that goes on may say how far the killed one got; what it
    // leaves answers as a cold build does.
    const EngineRun resumed =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"), cache,
                   QStringLiteral("--build-index")});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(indexContents(project.path(), cache),
              indexContents(project.path(), caches.filePath(QStringLiteral("cold.cache"))));
}

} // namespace
