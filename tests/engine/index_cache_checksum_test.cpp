#include "index/ContentHash.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QFile>

#include <sys/xattr.h>

#include <gtest/gtest.h>

// A cache file whose bytes changed after it was written is damage, however
// well formed the changed bytes look: the next request analyses the project
// again and answers as a fresh build would.

namespace {

using ProjectIndex::detail::ContentHash;

TEST(ContentHash, GivesTheStandardValuesInAnyPieces)
{
    EXPECT_EQ(ContentHash::of("", 0), 0xEF46DB3751D8E999ULL);
    EXPECT_EQ(ContentHash::of("a", 1), 0xD24EC4F1A98C6E5BULL);
    EXPECT_EQ(ContentHash::of("abc", 3), 0x44BC2CF5AD770999ULL);
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text.append(char(i * 131 + 7));
    const quint64 whole = ContentHash::of(text.constData(), text.size());
    for (const int step : {1, 3, 31, 32, 33, 200}) {
        ContentHash pieces;
        for (int at = 0; at < text.size(); at += step)
            pieces.add(text.constData() + at, qMin(step, text.size() - at));
        EXPECT_EQ(pieces.value(), whole) << step;
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray lengthPrefixed(const QByteArray& text)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(text.size());
    return bytes + text;
}

// Where to change one byte of a valid cache of the project. The stored HTTP
// edges are found by their route's key (file|line|route); each caller in them
// carries its name.
struct Damage {
    const char* label;
    std::function<int(const QByteArray& cache, const QString& root)> at;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.label;
}

int routeKeyAt(const QByteArray& cache, const QString& root)
{
    return cache.indexOf(
        (root + QStringLiteral("/web/routes/orders.js|5|GET /orders/:customer")).toUtf8());
}

const Damage kDamages[] = {
    {"path in a route's key",
     [](const QByteArray& cache, const QString& root) {
         const int key = routeKeyAt(cache, root);
         return key < 0 ? -1 : key + root.toUtf8().size() + int(qstrlen("/web/routes/o"));
     }},
    {"route in a route's key",
     [](const QByteArray& cache, const QString& root) {
         const int key = cache.indexOf("|5|GET /orders/:customer", routeKeyAt(cache, root));
         return key < 0 ? -1 : key + int(qstrlen("|5|GET /o"));
     }},
    {"caller's name of a route",
     [](const QByteArray& cache, const QString& root) {
         const int name = cache.indexOf(lengthPrefixed("loadOrders"), routeKeyAt(cache, root));
         return name < 0 ? -1 : name + 4 + int(qstrlen("loadOrder"));
     }},
    {"caller's line of a route",
     [](const QByteArray& cache, const QString& root) {
         // After the name: the kind, the caller's own line, then the call's.
         const int name = cache.indexOf(lengthPrefixed("loadOrders") + lengthPrefixed("function"),
                                        routeKeyAt(cache, root));
         return name < 0 ? -1
                         : name + 4 + int(qstrlen("loadOrders")) + 4 + int(qstrlen("function")) + 4;
     }},
};

class CacheDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CacheDamageTest, OneChangedByteRebuildsAndAnswersAsBefore)
{
    TempDir project;
    TempDir outside;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const QString cache = outside.filePath("index.cache");
    const QStringList request{QStringLiteral("--root"),  root,
                              QStringLiteral("--cache"), cache,
                              QStringLiteral("--path"),  project.filePath("web/routes/orders.js")};
    const EngineRun cold = runEngine(request);
    ASSERT_EQ(cold.exitCode, 0);
    const QVariantMap expected = cold.json();
    // The route is called from the cart's loadOrders.
    const QVariantList routes = expected.value("routes").toList();
    ASSERT_EQ(routes.size(), 1);
    const QVariantList callers = routes.first().toMap().value("calledFrom").toList();
    ASSERT_EQ(callers.size(), 1);
    EXPECT_EQ(callers.first().toMap().value("name"), "loadOrders");
    const QByteArray valid = readAll(cache);
    ASSERT_FALSE(valid.isEmpty());

    const int at = GetParam().at(valid, root);
    ASSERT_GT(at, 0);
    QByteArray damaged = valid;
    damaged[at] = char(damaged.at(at) ^ 0x01);
    writeAll(cache, damaged);

    const EngineRun again = runEngine(request);
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.json(), expected);
    // Analysed again and written anew, as the first build wrote it.
    EXPECT_EQ(readAll(cache), valid);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CacheDamageTest, ::testing::ValuesIn(kDamages),
                         NamedBy<&Damage::label>());

} // namespace

namespace {

// A search reads only the stored names, and verifies them.
TEST(CacheDamage, ChangedNameRebuildsTheSearch)
{
    TempDir project;
    TempDir outside;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const QString cache = outside.filePath("index.cache");
    const QStringList search{QStringLiteral("--root"),   root,
                             QStringLiteral("--cache"),  cache,
                             QStringLiteral("--search"), QStringLiteral("listOrders")};
    const EngineRun cold = runEngine(search);
    ASSERT_EQ(cold.exitCode, 0);
    const QVariantMap expected = cold.json();
    ASSERT_FALSE(expected.value("results").toList().isEmpty());
    const QByteArray valid = readAll(cache);
    // The stored names come after every other place that holds the name.
    const int at = valid.lastIndexOf("listOrders");
    ASSERT_GT(at, 0);
    QByteArray damaged = valid;
    damaged[at + 1] = char(damaged.at(at + 1) ^ 0x01);
    writeAll(cache, damaged);

    const EngineRun again = runEngine(search);
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.json(), expected);
    EXPECT_EQ(readAll(cache), valid);
}

// A request that found every checksum to hold marks the file, so that the
// next requests do not read it whole again; a write to the file voids the
// mark, and damage made after a marked request is caught as before.
TEST(CacheDamage, DamageAfterAVerifiedRequestIsCaught)
{
    TempDir project;
    TempDir outside;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const QString cache = outside.filePath("index.cache");
    const QStringList request{QStringLiteral("--root"),  root,
                              QStringLiteral("--cache"), cache,
                              QStringLiteral("--path"),  project.filePath("web/routes/orders.js")};
    const EngineRun cold = runEngine(request);
    ASSERT_EQ(cold.exitCode, 0);
    const QVariantMap expected = cold.json();
    const EngineRun warm = runEngine(request);
    ASSERT_EQ(warm.exitCode, 0);
    EXPECT_EQ(warm.json(), expected);
    char mark[256];
    const ssize_t marked = ::getxattr(QFile::encodeName(cache).constData(), "user.corvalt.verified",
                                      mark, sizeof mark);
    if (marked <= 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    // Marked requests answer alike.
    EXPECT_EQ(runEngine(request).json(), expected);

    const QByteArray valid = readAll(cache);
    const int at = valid.indexOf("loadOrders");
    ASSERT_GT(at, 0);
    QByteArray damaged = valid;
    damaged[at + 2] = char(damaged.at(at + 2) ^ 0x01);
    writeAll(cache, damaged);
    const EngineRun again = runEngine(request);
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.json(), expected);
    EXPECT_EQ(readAll(cache), valid);
}

} // namespace
