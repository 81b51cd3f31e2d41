#include "index/ProjectIndex.h"
#include "support/EngineRunner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

QVariantMap buildIndex(const QString& root, const QString& cache, const QStringList& environment = {})
{
    QStringList arguments{QStringLiteral("--root"), root, QStringLiteral("--build-index")};
    if (!cache.isEmpty())
        arguments << QStringLiteral("--cache") << cache;
    const EngineRun run = runEngine(arguments, QByteArray(), QString(), environment);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    return run.json();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap cachedFiles(const QString& cache)
{
    return QJsonDocument::fromJson(readAll(cache)).object().toVariantMap().value("files").toMap();
}

void touch(const QString& path, int secondsAhead)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead), QFileDevice::FileModificationTime));
}

int count(const QVariantMap& stats, const char* key)
{
    return stats.value(QString::fromUtf8(key)).toInt();
}

// The helpers of an engine that stopped at the file named by the
// CORVALT_INDEX_FACTS_FAULT hook.
QList<qint64> stoppedHelpers(qint64 engine)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-A"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,stat=")});
    ps.waitForFinished();
    QList<qint64> pids;
    for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3 && fields.at(1).toLongLong() == engine && fields.at(2).startsWith('T'))
            pids << fields.at(0).toLongLong();
    }
    return pids;
}

void startBuild(QProcess& engine, const QString& root, const QString& cache, const QString& faultFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALT_INDEX_FACTS_FAULT"), faultFile);
    engine.setProcessEnvironment(environment);
    engine.start(QStringLiteral(CORVALT_ENGINE_PATH),
                 {QStringLiteral("--root"), root, QStringLiteral("--build-index"), QStringLiteral("--cache"), cache});
    ASSERT_TRUE(engine.waitForStarted());
}

// Three scripts and a stylesheet, which is no candidate.
void writeProject(const TempDir& project)
{
    project.write("a.js", "import { b } from './b.js';\nfunction a() { b(); }\n");
    project.write("b.js", "export function b() {}\n");
    project.write("lib/c.js", "function c() {}\n");
    project.write("style.css", ".x {}\n");
}

TEST(IndexBuild, ReusesUnchangedFilesAndRewritesOnlyAfterAnalysis)
{
    TempDir project;
    TempDir cacheDir;
    writeProject(project);
    const QString cache = cacheDir.filePath("index.json");

    const QVariantMap cold = buildIndex(project.path(), cache);
    EXPECT_EQ(count(cold, "files"), 3);
    EXPECT_EQ(count(cold, "analysed"), 3);
    EXPECT_EQ(count(cold, "reusedFromCache"), 0);
    EXPECT_EQ(count(cold, "failed"), 0);
    EXPECT_EQ(cold.value("cachePath"), cache);
    EXPECT_EQ(cold.size(), 15);
    const QByteArray written = readAll(cache);
    const QJsonObject document = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(document.value("version").toInt(), 3);
    EXPECT_EQ(document.value("root").toString(), project.path());
    EXPECT_EQ(document.value("files").toObject().keys(),
              (QStringList{project.filePath("a.js"), project.filePath("b.js"), project.filePath("lib/c.js")}));
    const QDateTime writtenAt = QFileInfo(cache).lastModified();

    QThread::msleep(20);
    const QVariantMap warm = buildIndex(project.path(), cache);
    EXPECT_EQ(count(warm, "reusedFromCache"), 3);
    EXPECT_EQ(count(warm, "analysed"), 0);
    EXPECT_EQ(readAll(cache), written);
    EXPECT_EQ(QFileInfo(cache).lastModified(), writtenAt);

    touch(project.filePath("b.js"), 10);
    const QVariantMap touched = buildIndex(project.path(), cache);
    EXPECT_EQ(count(touched, "analysed"), 1);
    EXPECT_EQ(count(touched, "reusedFromCache"), 2);
    EXPECT_EQ(cachedFiles(cache).size(), 3);
    EXPECT_EQ(cachedFiles(cache).value(project.filePath("b.js")).toMap().value("modified").toLongLong(),
              QFileInfo(project.filePath("b.js")).lastModified().toMSecsSinceEpoch());

    // The engine writes nothing into the project.
    QStringList projectFiles;
    QDirIterator it(project.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        projectFiles << QDir(project.path()).relativeFilePath(it.next());
    projectFiles.sort();
    EXPECT_EQ(projectFiles, (QStringList{"a.js", "b.js", "lib/c.js", "style.css"}));
}

TEST(IndexBuild, UnusableCacheIsIgnoredAndRebuilt)
{
    TempDir project;
    TempDir cacheDir;
    writeProject(project);
    const QString cache = cacheDir.filePath("index.json");
    buildIndex(project.path(), cache);
    const QByteArray valid = readAll(cache);
    QJsonObject document = QJsonDocument::fromJson(valid).object();

    struct Variant {
        const char* title;
        QByteArray content;
    };
    const auto changed = [&](const char* key, const QJsonValue& value) {
        QJsonObject copy = document;
        copy.insert(QString::fromUtf8(key), value);
        return QJsonDocument(copy).toJson(QJsonDocument::Compact);
    };
    const Variant variants[] = {
        {"truncated", valid.left(valid.size() / 2)},
        {"garbage", QByteArray("\x00\xff not json at all", 20)},
        {"array", "[1,2,3]"},
        {"empty", ""},
        {"oldVersion", changed("version", 2)},
        {"otherRoot", changed("root", "/somewhere/else")},
        {"otherEngine", changed("helper", "1:2")},
        {"filesNotObject", changed("files", "x")},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.title);
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(variant.content);
        file.close();
        const QVariantMap stats = buildIndex(project.path(), cache);
        EXPECT_EQ(count(stats, "analysed"), 3);
        EXPECT_EQ(count(stats, "reusedFromCache"), 0);
        EXPECT_EQ(cachedFiles(cache).size(), 3);
    }
}

TEST(IndexBuild, HelperKilledMidBatchFailsOnlyItsFile)
{
    TempDir project;
    TempDir cacheDir;
    writeProject(project);
    const QString cache = cacheDir.filePath("index.json");

    // Every helper that reaches b.js (the batch's, then b.js's own retry) has
    // printed a torn line and is killed; the rest of the batch is retried file
    // by file and only b.js ends up failed.
    QProcess engine;
    startBuild(engine, project.path(), cache, QStringLiteral("b.js"));
    int killed = 0;
    QElapsedTimer timer;
    timer.start();
    while (!engine.waitForFinished(20) && timer.elapsed() < 60000) {
        for (const qint64 pid : stoppedHelpers(engine.processId())) {
            ::kill(pid_t(pid), SIGKILL);
            ++killed;
        }
    }
    EXPECT_EQ(killed, 2);
    const QVariantMap stats = QJsonDocument::fromJson(engine.readAllStandardOutput()).object().toVariantMap();
    EXPECT_EQ(count(stats, "files"), 3);
    EXPECT_EQ(count(stats, "analysed"), 3);
    EXPECT_EQ(count(stats, "failed"), 1);
    const QVariantMap files = cachedFiles(cache);
    const QVariantMap failed = files.value(project.filePath("b.js")).toMap();
    EXPECT_TRUE(failed.value("failed").toBool());
    EXPECT_EQ(failed.value("language"), "");
    EXPECT_EQ(failed.value("size").toLongLong(), QFileInfo(project.filePath("b.js")).size());
    for (const char* name : {"a.js", "lib/c.js"}) {
        const QVariantMap facts = files.value(project.filePath(QString::fromUtf8(name))).toMap();
        EXPECT_FALSE(facts.contains("failed")) << name;
        EXPECT_FALSE(facts.value("language").toString().isEmpty()) << name;
    }

    // A failed file is reused as failed until it changes.
    const QVariantMap again = buildIndex(project.path(), cache);
    EXPECT_EQ(count(again, "reusedFromCache"), 3);
    EXPECT_EQ(count(again, "failed"), 0);
    touch(project.filePath("b.js"), 10);
    const QVariantMap retried = buildIndex(project.path(), cache);
    EXPECT_EQ(count(retried, "analysed"), 1);
    EXPECT_FALSE(cachedFiles(cache).value(project.filePath("b.js")).toMap().contains("failed"));
}

TEST(IndexBuild, BuildKilledMidwayLeavesOldCacheIntact)
{
    TempDir project;
    TempDir cacheDir;
    for (int i = 0; i < 600; ++i)
        project.write(QStringLiteral("src/m%1.js").arg(i), "function f() { return 1; }\n");
    const QString cache = cacheDir.filePath("index.json");
    buildIndex(project.path(), cache);
    const QByteArray before = readAll(cache);
    ASSERT_FALSE(before.isEmpty());
    for (int i = 0; i < 600; ++i)
        touch(project.filePath(QStringLiteral("src/m%1.js").arg(i)), 10);

    // Kill the engine while a helper of its first batch waits at m0.js.
    QProcess engine;
    startBuild(engine, project.path(), cache, QStringLiteral("m0.js"));
    QList<qint64> stopped;
    QElapsedTimer timer;
    timer.start();
    while (stopped.isEmpty() && timer.elapsed() < 30000 && engine.state() == QProcess::Running) {
        QThread::msleep(10);
        stopped = stoppedHelpers(engine.processId());
    }
    engine.kill();
    engine.waitForFinished();
    for (const qint64 pid : qAsConst(stopped))
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_FALSE(stopped.isEmpty());
    EXPECT_TRUE(engine.readAllStandardOutput().isEmpty());
    EXPECT_EQ(readAll(cache), before);
    EXPECT_EQ(QDir(cacheDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"index.json"});
}

TEST(IndexBuild, DefaultCacheLivesInTheUserCacheFolder)
{
    TempDir project;
    TempDir userCache;
    writeProject(project);
    const QVariantMap stats = buildIndex(project.path(), QString(), {QStringLiteral("XDG_CACHE_HOME=") + userCache.path()});
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(project.path().toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString expected = userCache.filePath(QStringLiteral("corvalt/index/%1.json").arg(digest));
    EXPECT_EQ(stats.value("cachePath"), expected);
    EXPECT_EQ(cachedFiles(expected).size(), 3);
}

TEST(IndexBuild, MissingRootGivesEmptyIndexWithoutCache)
{
    TempDir cacheDir;
    const QString cache = cacheDir.filePath("index.json");
    const QVariantMap stats = buildIndex(cacheDir.filePath("missing"), cache);
    EXPECT_EQ(count(stats, "files"), 0);
    EXPECT_EQ(count(stats, "analysed"), 0);
    EXPECT_EQ(stats.value("edgesByEvidence").toMap(), QVariantMap());
    EXPECT_FALSE(QFile::exists(cache));
}

TEST(IndexBuild, OptionsBoundCancelAndReportTheBuild)
{
    TempDir project;
    TempDir cacheDir;
    writeProject(project);
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = QStringLiteral(CORVALT_ENGINE_PATH);
    options.cache = cacheDir.filePath("index.json");

    // One path per batch, at most two files: progress after every batch.
    options.batchSize = 1;
    options.maxFiles = 2;
    QList<QPair<int, int>> progress;
    options.progress = [&](int done, int total) { progress.append({done, total}); };
    const ProjectIndex::SnapshotHandle limited = ProjectIndex::build(options);
    EXPECT_EQ(limited->stats.value("files").toInt(), 2);
    EXPECT_EQ(progress.size(), 2);
    EXPECT_EQ(progress.last(), qMakePair(2, 2));

    // A build cancelled before it starts runs no helper and writes no cache.
    QFile::remove(options.cache);
    options.maxFiles = 20000;
    options.progress = nullptr;
    const bool cancelled = true;
    options.cancel = &cancelled;
    const ProjectIndex::SnapshotHandle stopped = ProjectIndex::build(options);
    EXPECT_EQ(stopped->stats.value("files").toInt(), 0);
    EXPECT_EQ(stopped->stats.value("analysed").toInt(), 3);
    EXPECT_FALSE(QFile::exists(options.cache));

    // A helper that cannot start fails every file, and the build still completes.
    options.cancel = nullptr;
    options.helper = project.filePath("no-such-engine");
    const ProjectIndex::SnapshotHandle failed = ProjectIndex::build(options);
    EXPECT_EQ(failed->stats.value("files").toInt(), 3);
    EXPECT_EQ(failed->stats.value("failed").toInt(), 3);
    for (const ProjectIndex::FileFacts& facts : failed->files)
        EXPECT_TRUE(facts.failed && facts.language.isEmpty() && facts.size > 0);
}

TEST(IndexBuild, StoresTheStampTheHelperReadBeforeAnalysing)
{
    TempDir project;
    TempDir tools;
    writeProject(project);
    // A stand-in helper that mixes stray text into its output and reports each
    // file as it was before a change: size 1, modified at 5 ms.
    const QString helper = tools.write("helper.sh", "#!/bin/sh\n"
                                                    "while IFS= read -r path; do\n"
                                                    "  echo 'stray text'\n"
                                                    "  printf '{\"path\":\"%s\",\"language\":\"script\",\"size\":1,"
                                                    "\"modified\":5,\"defs\":[],\"imports\":[],\"sites\":[]}\\n' \"$path\"\n"
                                                    "done\n");
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = helper;
    options.cache = tools.filePath("index.json");

    const ProjectIndex::SnapshotHandle first = ProjectIndex::build(options);
    EXPECT_EQ(first->stats.value("failed").toInt(), 0);
    const ProjectIndex::FileFacts facts = first->files.value(project.filePath("a.js"));
    EXPECT_EQ(facts.language, "script");
    EXPECT_EQ(facts.modified, 5);
    EXPECT_EQ(facts.size, 1);
    // What the helper read is older than the file: the next build analyses it again.
    EXPECT_EQ(ProjectIndex::build(options)->stats.value("analysed").toInt(), 3);
}

} // namespace
