#include "support/LargeInputRuns.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <sys/resource.h>

EngineRun dumpWithinAMinute(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_LT(timer.elapsed(), 60000);
    return run;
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
