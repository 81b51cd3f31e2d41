#include "index/IndexInternals.h"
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
#include <QThreadPool>

#include <csignal>
#include <future>
#include <limits>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QVariantMap buildIndex(const QString& root, const QString& cache,
                       const QStringList& environment = {})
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

// The facts a cache file holds, by path; none for an unusable file.
QHash<QString, ProjectIndex::FileFacts> cachedFacts(const QString& cache)
{
    const ProjectIndex::detail::CacheContents contents = ProjectIndex::detail::readCacheFile(cache);
    ProjectIndex::detail::FactsDecoder decoder;
    QHash<QString, ProjectIndex::FileFacts> files;
    for (auto it = contents.entries.cbegin(); it != contents.entries.cend(); ++it) {
        ProjectIndex::FileFacts facts;
        facts.path = it.key();
        facts.size = it->size;
        facts.modified = it->modified;
        EXPECT_TRUE(
            decoder.decode(it->record, ProjectIndex::detail::FactsDepth::Everything, &facts));
        files.insert(it.key(), facts);
    }
    return files;
}

// The cached facts in their map form, by path.
QVariantMap cachedFiles(const QString& cache)
{
    QVariantMap files;
    const QHash<QString, ProjectIndex::FileFacts> facts = cachedFacts(cache);
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        files.insert(it.key(), ProjectIndex::factsToVariant(it.value()));
    return files;
}

void touch(const QString& path, int secondsAhead)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead),
                                 QFileDevice::FileModificationTime));
}

int count(const QVariantMap& stats, const char* key)
{
    return stats.value(QString::fromUtf8(key)).toInt();
}

// The helper processes of `parent`; only those stopped by a signal when
// `stoppedOnly`.
QList<qint64> helpersOf(qint64 parent, bool stoppedOnly)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"),
             {QStringLiteral("-A"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,stat=")});
    ps.waitForFinished();
    QList<qint64> pids;
    for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3 && fields.at(1).toLongLong() == parent
            && (!stoppedOnly || fields.at(2).startsWith('T')))
            pids << fields.at(0).toLongLong();
    }
    return pids;
}

// A stand-in helper that hands each path to the engine's helper mode, except
// that while `flag` exists it prints a torn line at b.js and stops itself, as
// a helper that hangs on one file would.
QString faultingHelper(const TempDir& tools, const QString& flag)
{
    const QString helper = tools.write(
        "helper.sh",
        QStringLiteral("#!/bin/sh\n"
                       "while IFS= read -r path; do\n"
                       "  case \"$path\" in */b.js)\n"
                       "    if [ -e '%1' ]; then printf '{\"path\":'; kill -STOP $$; exit 1; fi;;\n"
                       "  esac\n"
                       "  printf '%s\\n' \"$path\" | '%2' --index-facts\n"
                       "done\n")
            .arg(flag, QStringLiteral(CORVALT_ENGINE_PATH))
            .toUtf8());
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return helper;
}

void startBuild(QProcess& engine, const QString& root, const QString& cache)
{
    engine.start(QStringLiteral(CORVALT_ENGINE_PATH),
                 {QStringLiteral("--root"), root, QStringLiteral("--build-index"),
                  QStringLiteral("--cache"), cache});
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
    const ProjectIndex::detail::CacheContents contents = ProjectIndex::detail::readCacheFile(cache);
    EXPECT_EQ(contents.root, project.path());
    EXPECT_EQ(contents.helper,
              ProjectIndex::detail::helperFingerprint(QStringLiteral(CORVALT_ENGINE_PATH)));
    EXPECT_EQ(cachedFiles(cache).keys(),
              (QStringList{project.filePath("a.js"), project.filePath("b.js"),
                           project.filePath("lib/c.js")}));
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
    EXPECT_EQ(
        cachedFiles(cache).value(project.filePath("b.js")).toMap().value("modified").toLongLong(),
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
    const QHash<QString, ProjectIndex::FileFacts> facts = cachedFacts(cache);
    ASSERT_EQ(facts.size(), 3);
    const QString fingerprint =
        ProjectIndex::detail::helperFingerprint(QStringLiteral(CORVALT_ENGINE_PATH));
    const auto writtenFor = [&](const QString& root, const QString& helper,
                                const QHash<QString, QByteArray>& records = {}) {
        const QString other = cacheDir.filePath("other.json");
        ProjectIndex::detail::writeCache(other, root, helper, facts, records);
        return readAll(other);
    };
    EXPECT_EQ(writtenFor(project.path(), fingerprint), valid);

    // The JSON cache that engines before the binary one wrote for this tree.
    QJsonObject files;
    const QVariantMap maps = cachedFiles(cache);
    for (auto it = maps.cbegin(); it != maps.cend(); ++it)
        files.insert(it.key(), QJsonObject::fromVariantMap(it.value().toMap()));
    const QByteArray earlierJson = QJsonDocument(QJsonObject{{"version", 3},
                                                             {"root", project.path()},
                                                             {"helper", fingerprint},
                                                             {"files", files}})
                                       .toJson(QJsonDocument::Compact);
    QByteArray otherVersion = valid;
    otherVersion[4] = char(otherVersion.at(4) + 1);

    // Each is ignored as a whole, except that one damaged record costs only
    // its own file. A cache of this engine or an earlier one is rewritten; a
    // file that is neither is left as it is, and the answer says so.
    struct Variant {
        const char* title;
        QByteArray content;
        int analysed;
        bool foreign;
    };
    const Variant variants[] = {
        {"truncated", valid.left(valid.size() / 2), 3, false},
        {"lastByteMissing", valid.left(valid.size() - 1), 3, false},
        {"trailingBytes", valid + "x", 3, false},
        {"garbage", QByteArray::fromHex("00ff") + " not a cache at all", 3, true},
        {"empty", "", 3, false},
        {"earlierJson", earlierJson, 3, false},
        {"otherVersion", otherVersion, 3, false},
        {"otherRoot", writtenFor("/somewhere/else", fingerprint), 3, false},
        {"otherEngine", writtenFor(project.path(), "1:2"), 3, false},
        {"damagedRecord",
         writtenFor(project.path(), fingerprint, {{project.filePath("b.js"), "damaged"}}), 1,
         false},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.title);
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(variant.content);
        file.close();
        const QVariantMap stats = buildIndex(project.path(), cache);
        EXPECT_EQ(count(stats, "analysed"), variant.analysed);
        EXPECT_EQ(count(stats, "reusedFromCache"), 3 - variant.analysed);
        EXPECT_EQ(count(stats, "crossFileEdges"), 1);
        EXPECT_EQ(readAll(cache), variant.foreign ? variant.content : valid);
        EXPECT_EQ(stats.contains("cachePath"), !variant.foreign);
        EXPECT_EQ(stats.contains("notices"), variant.foreign);
    }
}

TEST(IndexBuild, HelperKilledMidBatchFailsOnlyItsFile)
{
    TempDir project;
    TempDir tools;
    writeProject(project);
    for (int i = 0; i < 9; ++i)
        project.write(QStringLiteral("lib/d%1.js").arg(i), "function d() {}\n");
    const QString flag = tools.write("fault", "");
    ProjectIndex::BuildOptions options;
    options.root = project.path();
    options.helper = faultingHelper(tools, flag);
    options.cache = tools.filePath("index.json");

    // Every helper that reaches b.js has printed a torn line and is killed;
    // the rest of what it was sent is retried file by file and only b.js ends
    // up failed. With one thread the twelve files go to one helper, unit by
    // unit as it reads them: when b.js arrived with other paths its own retry
    // is killed too, when it arrived alone (the next unit not yet handed on, as
    // on a busy machine) nothing is retried. The answer is the same.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    auto build =
        std::async(std::launch::async, [&options] { return ProjectIndex::build(options); });
    int killed = 0;
    QElapsedTimer timer;
    timer.start();
    while (build.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready
           && timer.elapsed() < 60000) {
        for (const qint64 pid : helpersOf(::getpid(), true)) {
            ::kill(pid_t(pid), SIGKILL);
            ++killed;
        }
    }
    const QVariantMap stats = build.get()->stats;
    pool->setMaxThreadCount(threads);
    EXPECT_GE(killed, 1);
    EXPECT_LE(killed, 2);
    EXPECT_EQ(count(stats, "files"), 12);
    EXPECT_EQ(count(stats, "analysed"), 12);
    EXPECT_EQ(count(stats, "failed"), 1);
    const QVariantMap files = cachedFiles(options.cache);
    const QVariantMap failed = files.value(project.filePath("b.js")).toMap();
    EXPECT_TRUE(failed.value("failed").toBool());
    EXPECT_EQ(failed.value("language"), "");
    // Killed from outside: no stamp of the file, so that it is tried again.
    EXPECT_NE(failed.value("size").toLongLong(), QFileInfo(project.filePath("b.js")).size());
    for (const char* name : {"a.js", "lib/c.js"}) {
        const QVariantMap facts = files.value(project.filePath(QString::fromUtf8(name))).toMap();
        EXPECT_FALSE(facts.contains("failed")) << name;
        EXPECT_FALSE(facts.value("language").toString().isEmpty()) << name;
    }

    // A file whose helpers were killed is analysed again by the next build,
    // unchanged; the others are reused.
    QFile::remove(flag);
    const QVariantMap again = ProjectIndex::build(options)->stats;
    EXPECT_EQ(count(again, "reusedFromCache"), 11);
    EXPECT_EQ(count(again, "analysed"), 1);
    EXPECT_EQ(count(again, "failed"), 0);
    EXPECT_FALSE(
        cachedFiles(options.cache).value(project.filePath("b.js")).toMap().contains("failed"));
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

    // A file whose parse runs to the time limit keeps the first helper busy;
    // the engine is killed while it works.
    project.write(QStringLiteral("src/m0.js"), QByteArray("\"\n").repeated(1000000));
    QProcess engine;
    startBuild(engine, project.path(), cache);
    QList<qint64> stopped;
    QElapsedTimer timer;
    timer.start();
    while (stopped.isEmpty() && timer.elapsed() < 30000 && engine.state() == QProcess::Running) {
        QThread::msleep(10);
        stopped = helpersOf(engine.processId(), false);
    }
    // Stopped first, so that it starts no helper between the listing and the kill.
    ::kill(pid_t(engine.processId()), SIGSTOP);
    stopped = helpersOf(engine.processId(), false);
    engine.kill();
    engine.waitForFinished();
    for (const qint64 pid : qAsConst(stopped))
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_FALSE(stopped.isEmpty());
    EXPECT_TRUE(engine.readAllStandardOutput().isEmpty());
    EXPECT_EQ(readAll(cache), before);
    // No temporary file stays; the journal of what the stopped build analysed may.
    QStringList left = QDir(cacheDir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("index.json.partial"));
    EXPECT_EQ(left, QStringList{"index.json"});
}

TEST(IndexBuild, DefaultCacheLivesInTheUserCacheFolder)
{
    TempDir project;
    TempDir userCache;
    writeProject(project);
    const QVariantMap stats = buildIndex(project.path(), QString(),
                                         {QStringLiteral("XDG_CACHE_HOME=") + userCache.path()});
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(project.path().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
    const QString expected =
        userCache.filePath(QStringLiteral("corvalt/index/%1.cache").arg(digest));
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
    const QString helper = tools.write(
        "helper.sh", "#!/bin/sh\n"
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

// Candidates of the given sizes, named f0.js, f1.js, ... below /p.
QVector<ProjectIndex::detail::Candidate> sizedFiles(const QVector<qint64>& sizes)
{
    QVector<ProjectIndex::detail::Candidate> files;
    for (int i = 0; i < sizes.size(); ++i) {
        ProjectIndex::detail::Candidate file;
        file.path = QStringLiteral("/p/f%1.js").arg(i);
        file.stamp.size = sizes.at(i);
        files.append(file);
    }
    return files;
}

// Work goes out in runs of one folder's files, each at most a sixteenth of a
// worker's share of the weight (each file weighs 2048 more than its bytes) or
// one file where that is more, and at most an eighth of the batch size in
// paths; the heaviest run first, and every file once. The lightest runs, half
// of the weight, go out file by file, so that no file waits in a helper
// behind a slow neighbour while other helpers have nothing to do.
TEST(IndexBuild, WorkGoesOutHeaviestFirstInSmallRunsOfOneFolder)
{
    using ProjectIndex::detail::planWork;
    // Sizes 100, 200, ..., 1000 over 3 threads, each file a run of its own:
    // largest first.
    QVector<qint64> ten;
    for (int i = 0; i < 10; ++i)
        ten << 100 * (i + 1);
    const QVector<ProjectIndex::detail::Candidate> few = sizedFiles(ten);
    QVector<QStringList> expected;
    for (int i = 9; i >= 0; --i)
        expected.append(QStringList{QStringLiteral("/p/f%1.js").arg(i)});
    EXPECT_EQ(planWork(few, 150, 3), expected);
    EXPECT_TRUE(planWork({}, 150, 8).isEmpty());

    struct Case {
        int files;
        int threads;
        int batchSize;
    };
    for (const Case& c : {Case{100, 8, 150}, Case{1000, 8, 150}, Case{1000, 1, 150},
                          Case{3000, 8, 150}, Case{3000, 2, 24}}) {
        QVector<qint64> sizes;
        QVector<ProjectIndex::detail::Candidate> files;
        for (int i = 0; i < c.files; ++i) {
            ProjectIndex::detail::Candidate file;
            file.path = QStringLiteral("/p/d%1/f%2.js").arg(i % 7).arg(i);
            file.stamp.size = (i * 7919) % 50000;
            files.append(file);
        }
        qint64 total = 0;
        QHash<QString, qint64> weights;
        for (const ProjectIndex::detail::Candidate& file : qAsConst(files)) {
            weights.insert(file.path, file.stamp.size + 2048);
            total += file.stamp.size + 2048;
        }
        const qint64 limit = qMax<qint64>(total / (c.threads * 16), 50000 + 2048);
        const QVector<QStringList> units = planWork(files, c.batchSize, c.threads);
        const std::string label = QStringLiteral("%1 files, %2 threads, batches of %3")
                                      .arg(c.files)
                                      .arg(c.threads)
                                      .arg(c.batchSize)
                                      .toStdString();
        QStringList all;
        qint64 previous = std::numeric_limits<qint64>::max();
        // The weight of the units from each one to the end.
        QVector<qint64> fromHere(units.size() + 1, 0);
        for (int i = units.size() - 1; i >= 0; --i) {
            fromHere[i] = fromHere[i + 1];
            for (const QString& path : units.at(i))
                fromHere[i] += weights.value(path);
        }
        for (int i = 0; i < units.size(); ++i) {
            const QStringList& unit = units.at(i);
            if (unit.size() > 1)
                EXPECT_GT(fromHere.at(i), total / 2) << label << ": a light run of " << unit.size();
            qint64 weight = 0;
            for (const QString& path : unit) {
                weight += weights.value(path);
                EXPECT_EQ(QFileInfo(path).path(), QFileInfo(unit.first()).path()) << label;
            }
            EXPECT_LE(weight, previous) << label;
            EXPECT_LE(weight, limit) << label;
            EXPECT_LE(unit.size(), qMax(1, c.batchSize / 8)) << label;
            previous = weight;
            all += unit;
        }
        all.sort();
        QStringList expectedPaths;
        for (const ProjectIndex::detail::Candidate& file : qAsConst(files))
            expectedPaths << file.path;
        expectedPaths.sort();
        EXPECT_EQ(all, expectedPaths) << label;
    }
}

// A chain of script folders, each file importing and calling every function
// of the one before, and all calling one shared function: enough call sites
// that a build on several threads resolves them in several runs, and one
// target whose callers come from all of them.
void writeCallChain(const TempDir& project, int files, int functions)
{
    project.write(QStringLiteral("shared.js"), "export function shared(x) { return x; }\n");
    for (int i = 0; i < files; ++i) {
        QString text = QStringLiteral("import { shared } from '../shared.js';\n"
                                      "export function use%1() { return shared(%1); }\n")
                           .arg(i);
        if (i > 0) {
            QStringList names;
            for (int f = 0; f < functions; ++f)
                names << QStringLiteral("f%1_%2").arg(i - 1).arg(f);
            text += QStringLiteral("import { %1 } from '../p%2/m%3.js';\n")
                        .arg(names.join(QStringLiteral(", ")))
                        .arg((i - 1) / 20)
                        .arg(i - 1);
        }
        for (int f = 0; f < functions; ++f) {
            text += QStringLiteral("export function f%1_%2(x) { return %3; }\n")
                        .arg(i)
                        .arg(f)
                        .arg(i > 0 ? QStringLiteral("f%1_%2(x) + 1").arg(i - 1).arg(f)
                                   : QStringLiteral("x"));
        }
        project.write(QStringLiteral("p%1/m%2.js").arg(i / 20).arg(i).toUtf8(), text.toUtf8());
    }
}

// Facts and tables do not depend on how the files were split or how many
// threads ran.
TEST(IndexBuild, OneThreadAndManyWriteTheSameCache)
{
    TempDir chain;
    writeCallChain(chain, 150, 20);
    struct Case {
        const char* label;
        QString root;
        int leastEdges;
    };
    const Case cases[] = {
        {"fixture", fixturePath(QStringLiteral("index")), 1},
        // 3,130 call sites: resolved in runs when eight threads build.
        {"call chain", chain.path(), 3000},
    };
    TempDir cacheDir;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const Case& test : cases) {
        QByteArray caches[2];
        int done = 0;
        int edges[2] = {0, 0};
        for (const int count : {1, 8}) {
            pool->setMaxThreadCount(count);
            ProjectIndex::BuildOptions options;
            options.root = test.root;
            options.helper = QStringLiteral(CORVALT_ENGINE_PATH);
            options.cache = cacheDir.filePath(
                QStringLiteral("%1-%2.cache").arg(QLatin1String(test.label)).arg(count));
            options.progress = [&done](int files, int) { done = files; };
            const ProjectIndex::SnapshotHandle snapshot = ProjectIndex::build(options);
            EXPECT_EQ(done, snapshot->stats.value("files").toInt()) << test.label;
            caches[count == 1 ? 0 : 1] = readAll(options.cache);
            edges[count == 1 ? 0 : 1] = snapshot->stats.value("crossFileEdges").toInt();
        }
        pool->setMaxThreadCount(threads);
        EXPECT_FALSE(caches[0].isEmpty()) << test.label;
        EXPECT_EQ(caches[0], caches[1]) << test.label;
        EXPECT_GE(edges[0], test.leastEdges) << test.label;
        EXPECT_EQ(edges[0], edges[1]) << test.label;
    }
}

} // namespace
