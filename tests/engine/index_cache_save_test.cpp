#include "index/IndexInternals.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// A cache written in two steps (the file records while the tables are still
// resolved, then the tables) is the one a single step writes, also when the
// sections of the definitions are encoded while the calls are resolved; a
// save that is never finished leaves the old cache as it was and no temporary
// file.

using namespace ProjectIndex;

namespace {

struct SaveCase {
    const char* label;
    bool finished;
    // The sections of the definitions are encoded while the calls are resolved.
    bool definitionsAhead;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.label;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CacheSaveSteps : public ::testing::TestWithParam<SaveCase> {};

TEST_P(CacheSaveSteps, ReplaceTheCacheOnlyWhenFinished)
{
    const SaveCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = QStringLiteral("/p");
    QHash<QString, FileFacts> files;
    for (int i = 0; i < 40; ++i) {
        FileFacts facts;
        facts.path = QStringLiteral("/p/f%1.js").arg(i);
        facts.language = QStringLiteral("js");
        facts.size = 10 + i;
        facts.modified = 1000 + i;
        Definition function;
        function.path = facts.path;
        function.language = facts.language;
        function.name = QStringLiteral("run%1").arg(i % 7);
        function.kind = QStringLiteral("function");
        function.key = QStringLiteral("function|%1|1").arg(function.name);
        function.line = 1;
        facts.definitions.append(function);
        CallSite site;
        site.fromKey = function.key;
        site.fromName = function.name;
        site.fromKind = function.kind;
        site.fromLine = 1;
        site.name = QStringLiteral("run%1").arg((i + 1) % 7);
        site.line = 2;
        facts.callSites.append(site);
        if (i % 5 == 0)
            facts.routes.append(
                QVariantMap{{QStringLiteral("method"), QStringLiteral("GET")},
                            {QStringLiteral("path"), QStringLiteral("/r%1").arg(i)}});
        files.insert(facts.path, facts);
    }
    Snapshot finished;
    finished.root = root;
    finished.files = files;
    QElapsedTimer timer;
    timer.start();
    detail::finishSnapshot(finished, detail::BuildFigures(), timer);

    const QString oneStep = folder.filePath(QStringLiteral("one"));
    ASSERT_TRUE(detail::writeCache(oneStep, root, QStringLiteral("helper"), files, {}, &finished)
                    .isEmpty());
    const QString cache = folder.filePath(QStringLiteral("cache"));
    // An older cache of one file.
    QHash<QString, FileFacts> earlier;
    earlier.insert(files.cbegin().key(), files.cbegin().value());
    ASSERT_TRUE(
        detail::writeCache(cache, root, QStringLiteral("helper"), earlier, {}, nullptr).isEmpty());
    const QByteArray old = readAll(cache);
    // The records may be written before the caller has its tables; what
    // they are written from outlives the save.
    const QHash<QString, QByteArray> noRecords;
    auto save = std::make_unique<detail::CacheSave>(cache, root, QStringLiteral("helper"), files,
                                                    noRecords, QString());
    Snapshot resolved;
    if (c.definitionsAhead) {
        resolved.root = root;
        resolved.files = files;
        detail::finishSnapshot(
            resolved, BuildTables::Everything, detail::BuildFigures(), timer,
            [&save](const Snapshot& indexed) { save->definitionsIndexed(indexed); });
        ASSERT_EQ(resolved.edges.size(), finished.edges.size());
    }
    if (c.finished)
        EXPECT_TRUE(save->finish(c.definitionsAhead ? resolved : finished).isEmpty());
    save.reset();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("cache"), QStringLiteral("one")}));
    if (c.finished) {
        EXPECT_EQ(readAll(cache), readAll(oneStep));
        EXPECT_EQ(detail::readCacheFile(cache).entries.size(), files.size());
    } else {
        EXPECT_EQ(readAll(cache), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CacheSaveSteps,
                         ::testing::Values(SaveCase{"finished", true, false},
                                           SaveCase{"abandoned", false, false},
                                           SaveCase{"finishedDefinitionsAhead", true, true},
                                           SaveCase{"abandonedDefinitionsAhead", false, true}),
                         NamedBy<&SaveCase::label>());

} // namespace
