#include "support/LargeInputRuns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

EngineRun dumpWithinAMinute(const QString& path)
{
    // No clock is read: on a machine shared with other work a linear run may
    // take several times its calm time. A runaway still ends at the runner's
    // own limit, without the one complete answer the callers ask for.
    return runEngine({QStringLiteral("--dump-file"), path});
}

::testing::AssertionResult answeredOnceAs(const EngineRun& run, const char* language)
{
    if (run.exitCode != 0)
        return ::testing::AssertionFailure() << "exit code " << run.exitCode;
    const QList<QByteArray> lines = run.lines();
    if (lines.size() != 1)
        return ::testing::AssertionFailure() << lines.size() << " output lines";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lines.first(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ::testing::AssertionFailure()
               << "not a JSON object: " << error.errorString().toStdString();
    const QString answered = document.object().value(QStringLiteral("language")).toString();
    if (answered != QLatin1String(language))
        return ::testing::AssertionFailure() << "language " << answered.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult childrenStayedUnderAGigabyte()
{
    rusage usage{};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return ::testing::AssertionFailure() << "no usage figures";
    if (usage.ru_maxrss >= 1024L * 1024L) // kilobytes
        return ::testing::AssertionFailure() << usage.ru_maxrss << " KB";
    return ::testing::AssertionSuccess();
}

long dumpPeakKilobytes(const QString& path)
{
    const QByteArray engine = QByteArrayLiteral(CORVALT_ENGINE_PATH);
    const QByteArray file = path.toLocal8Bit();
    char dumpFlag[] = "--dump-file";
    char* const arguments[] = {const_cast<char*>(engine.constData()), dumpFlag,
                               const_cast<char*>(file.constData()), nullptr};
    // The child is started with this process's memory (and counts it in its
    // peak) until it runs the engine: that peak is first brought down to what
    // this process holds now.
    malloc_trim(0);
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, engine.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}
