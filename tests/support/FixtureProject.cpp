/*
 * Runs the engine on one fixture project, with the cache file in a temporary folder of the object,
 * so that repeated run() calls share it and it disappears with the object.
 */
#include "support/FixtureProject.h"

#include <QDir>

#include <gtest/gtest.h>

FixtureProject::FixtureProject(const QString& fixture)
    : m_root(QDir(fixturePath(fixture)).absolutePath())
{}

QString FixtureProject::file(const char* relative) const
{
    return m_root + QLatin1Char('/') + QString::fromUtf8(relative);
}

QVariantMap FixtureProject::run(const QStringList& mode) const
{
    const EngineRun run =
        runEngine(QStringList{QStringLiteral("--root"), m_root, QStringLiteral("--cache"),
                              m_cache.filePath(QStringLiteral("index.cache"))}
                  + mode);
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}
