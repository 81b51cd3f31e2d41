#include "support/EngineRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// What cannot be read is told, with the reason: a file given alone, a file
// or a folder of an indexed project, and the project root itself.

namespace {

TEST(UnreadableFile, DumpFileSaysWhy)
{
    TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/folder.js");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = dir.filePath(QStringLiteral("pipe.js"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.py")), QStringLiteral("No such file or directory")},
        {folder, QStringLiteral("Is a directory")},
        {fifo, QStringLiteral("Not a regular file")},
    };
    for (const Case& c : cases) {
        // A pipe with no writer would block a reader for ever: the answer
        // must come at once, so the run has a short time limit.
        QProcess engine;
        engine.start(QStringLiteral(CORVALT_ENGINE_PATH), {QStringLiteral("--dump-file"), c.path});
        ASSERT_TRUE(engine.waitForFinished(20000)) << c.path.toStdString();
        const QVariantMap analysis =
            QJsonDocument::fromJson(engine.readAllStandardOutput()).object().toVariantMap();
        EXPECT_EQ(analysis.value("summary").toString(), QStringLiteral("Unable to read file"));
        EXPECT_TRUE(
            noticesOf(analysis).contains(QStringLiteral("Unable to read file: ") + c.reason))
            << c.path.toStdString() << ": " << noticesOf(analysis).join('\n').toStdString();
    }
    // Near miss: a readable file has no such notice.
    const QVariantMap readable = dumpFileJson(dir.write("ok.py", "def ok():\n    return 1\n"));
    EXPECT_FALSE(anyContains(noticesOf(readable), QStringLiteral("Unable to read file")));
}

// Runs the engine as a user that file permissions bind: the root user reads
// every file whatever its mode, so a test run as root drops to "nobody".
EngineRun runBoundByPermissions(const QStringList& arguments)
{
    QStringList program{QStringLiteral(CORVALT_ENGINE_PATH)};
    if (::geteuid() == 0)
        program = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QStringLiteral(CORVALT_ENGINE_PATH)};
    QProcess engine;
    engine.start(program.first(), program.mid(1) + arguments);
    EngineRun run;
    if (!engine.waitForFinished(120000))
        return run;
    run.exitCode = engine.exitCode();
    run.out = engine.readAllStandardOutput();
    run.err = engine.readAllStandardError();
    return run;
}

// Whether the engine can run as that user: setpriv may be missing, and a
// build inside a folder only root may enter cannot be run by "nobody".
bool canDropPermissions()
{
    if (::geteuid() != 0)
        return true;
    const EngineRun probe = runBoundByPermissions({QStringLiteral("--help")});
    return probe.exitCode == 0 && !probe.out.isEmpty();
}

// A project every user may enter, as a user that permissions bind needs.
void openToAll(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

class UnreadableIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!canDropPermissions())
            GTEST_SKIP() << "no way to run the engine without the root user's rights";
        openToAll(dir.path());
        project = dir.path() + QStringLiteral("/project");
        dir.write("project/src/a.js", "export function alpha() { return 1; }\n");
        dir.write("project/src/b.js", "export function beta() { return 2; }\n");
        dir.write("project/locked/c.js", "export function gamma() { return 3; }\n");
        for (const char* folder : {"project", "project/src", "project/locked"})
            openToAll(dir.filePath(QString::fromLatin1(folder)));
        cache = dir.filePath(QStringLiteral("index.cache"));
    }

    QVariantMap build()
    {
        const EngineRun run = runBoundByPermissions({QStringLiteral("--root"), project,
                                                     QStringLiteral("--build-index"),
                                                     QStringLiteral("--cache"), cache});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return run.json();
    }

    TempDir dir;
    QString project;
    QString cache;
};

// A file that cannot be read counts as failed and is named, also when a
// warm cache holds facts of it from when it could be read.
TEST_F(UnreadableIndex, UnreadableFileCountsAsFailed)
{
    const QVariantMap first = build();
    EXPECT_EQ(first.value("failed").toInt(), 0);
    EXPECT_EQ(first.value("files").toInt(), 3);
    ::chmod(QFile::encodeName(dir.filePath("project/src/b.js")).constData(), 0);
    const QVariantMap second = build();
    EXPECT_EQ(second.value("failed").toInt(), 1);
    EXPECT_EQ(second.value("files").toInt(), 3);
    EXPECT_TRUE(anyContains(noticesOf(second, "notices"), QStringLiteral("could not be read")))
        << noticesOf(second, "notices").join('\n').toStdString();
    // Readable again: analysed again, not kept as failed.
    ::chmod(QFile::encodeName(dir.filePath("project/src/b.js")).constData(), 0644);
    const QVariantMap third = build();
    EXPECT_EQ(third.value("failed").toInt(), 0);
    EXPECT_FALSE(anyContains(noticesOf(third, "notices"), QStringLiteral("could not be read")));
}

// A file that could be read at a warm build and no longer can is not found
// by a search that the cache could answer alone, and is found again once it
// can be read.
TEST_F(UnreadableIndex, SearchDropsAFileThatBecameUnreadable)
{
    build();
    const auto searchHits = [this](const char* query) {
        const EngineRun run =
            runBoundByPermissions({QStringLiteral("--root"), project, QStringLiteral("--cache"),
                                   cache, QStringLiteral("--search"), QString::fromLatin1(query)});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        QStringList names;
        for (const QVariant& result : run.json().value(QStringLiteral("results")).toList())
            names.append(result.toMap().value(QStringLiteral("name")).toString());
        return names;
    };
    ASSERT_TRUE(searchHits("beta").contains(QStringLiteral("beta")));
    ::chmod(QFile::encodeName(dir.filePath("project/src/b.js")).constData(), 0);
    // Twice: the first request refreshes the cache, the second reads it.
    EXPECT_FALSE(searchHits("beta").contains(QStringLiteral("beta")));
    EXPECT_FALSE(searchHits("beta").contains(QStringLiteral("beta")));
    EXPECT_TRUE(searchHits("alpha").contains(QStringLiteral("alpha")));
    ::chmod(QFile::encodeName(dir.filePath("project/src/b.js")).constData(), 0644);
    EXPECT_TRUE(searchHits("beta").contains(QStringLiteral("beta")));
}

// A folder that cannot be listed is named, not dropped without a word.
TEST_F(UnreadableIndex, UnreadableFolderIsTold)
{
    ::chmod(QFile::encodeName(dir.filePath("project/locked")).constData(), 0);
    const QVariantMap stats = build();
    EXPECT_EQ(stats.value("files").toInt(), 2);
    EXPECT_TRUE(anyContains(noticesOf(stats, "notices"), QStringLiteral("could not be read")))
        << noticesOf(stats, "notices").join('\n').toStdString();
    ::chmod(QFile::encodeName(dir.filePath("project/locked")).constData(), 0777);
}

// A root that cannot be read is told, not answered as an empty project.
TEST_F(UnreadableIndex, UnreadableRootIsTold)
{
    ::chmod(QFile::encodeName(project).constData(), 0);
    const QVariantMap stats = build();
    EXPECT_TRUE(anyContains(noticesOf(stats, "notices"), QStringLiteral("cannot be read")))
        << noticesOf(stats, "notices").join('\n').toStdString();
    ::chmod(QFile::encodeName(project).constData(), 0777);
}

} // namespace
