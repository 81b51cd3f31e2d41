#include "support/EngineRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

// A file analysed alone (--dump-file) and within its project (--path) lists
// the same symbols: the project adds relations, never declarations.

namespace {

void describe(const QVariantList& symbols, QStringList& out, int depth = 0)
{
    for (const QVariant& entry : symbols) {
        const QVariantMap s = entry.toMap();
        out << QStringLiteral("%1 %2 %3 @%4 %5")
                   .arg(depth)
                   .arg(s.value("kind").toString(), s.value("name").toString())
                   .arg(s.value("line").toInt())
                   .arg(s.value("snippet").toString());
        if (depth < 8)
            describe(s.value("members").toList(), out, depth + 1);
    }
}

QStringList symbolsOf(const QVariantMap& analysis)
{
    QStringList out;
    describe(analysis.value("symbols").toList(), out);
    return out;
}

TEST(DumpAndPathAgree, EveryFileOfMixedProjectsListsTheSameSymbols)
{
    TempDir dir;
    // Projects of many languages, one root holding them all, so that the
    // index has cross-file relations to add.
    for (const char* fixture : {"relations", "index/calls", "mern", "receivers", "qml", "go",
                                "java", "kotlin", "ruby", "swift", "vbnet", "sql", "shell"})
        copyFixture(dir, QString::fromLatin1(fixture));
    TempDir cacheDir;
    const QString cachePath = cacheDir.filePath(QStringLiteral("index.cache"));
    int compared = 0;
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QVariantMap alone = dumpFileJson(path);
        const EngineRun project =
            runEngine({QStringLiteral("--root"), dir.path(), QStringLiteral("--cache"), cachePath,
                       QStringLiteral("--path"), path});
        ASSERT_EQ(project.exitCode, 0) << path.toStdString();
        EXPECT_EQ(symbolsOf(project.json()), symbolsOf(alone)) << path.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

} // namespace
