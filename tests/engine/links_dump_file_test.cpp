#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QVariantMap dump(const QString& relative)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), fixturePath(QStringLiteral("links/shop/") + relative)});
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}

QVariantMap entryWith(const QVariantList& list, const QString& key, const QString& value)
{
    for (const QVariant& entry : list) {
        if (entry.toMap().value(key).toString() == value)
            return entry.toMap();
    }
    return QVariantMap();
}

TEST(LinksDumpFileTest, ScriptListsResolvedDependenciesRoutesAndTests)
{
    const QString root = QDir(fixturePath(QStringLiteral("links/shop"))).absolutePath();
    const QVariantMap analysis = dump(QStringLiteral("app.js"));
    const QVariantList dependencies = analysis.value(QStringLiteral("dependencies")).toList();

    const QVariantMap util = entryWith(dependencies, QStringLiteral("target"), QStringLiteral("./lib/util"));
    EXPECT_EQ(util.value(QStringLiteral("path")).toString(), root + QStringLiteral("/lib/util.js"));
    EXPECT_EQ(util.value(QStringLiteral("label")).toString(), QStringLiteral("util.js"));
    EXPECT_TRUE(util.value(QStringLiteral("exists")).toBool());

    const QVariantMap missing =
        entryWith(dependencies, QStringLiteral("target"), QStringLiteral("./lib/missing"));
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_FALSE(missing.value(QStringLiteral("exists")).toBool());

    const QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
    const QVariantMap mount = entryWith(routes, QStringLiteral("label"), QStringLiteral("USE /api/products"));
    EXPECT_EQ(mount.value(QStringLiteral("owner")).toString(), QStringLiteral("app"));
    EXPECT_EQ(mount.value(QStringLiteral("line")).toInt(), 9);
    EXPECT_FALSE(entryWith(routes, QStringLiteral("label"), QStringLiteral("GET /health")).isEmpty());
    EXPECT_TRUE(entryWith(routes, QStringLiteral("path"), QStringLiteral("/old")).isEmpty());

    const QVariantList related = analysis.value(QStringLiteral("relatedFiles")).toList();
    ASSERT_EQ(related.size(), 1);
    EXPECT_EQ(related.at(0).toMap().value(QStringLiteral("path")).toString(),
              root + QStringLiteral("/tests/app.test.js"));
    EXPECT_EQ(related.at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("test"));
}

TEST(LinksDumpFileTest, MountedRouterFileListsItsRoute)
{
    const QVariantList routes = dump(QStringLiteral("routes/products.js")).value(QStringLiteral("routes")).toList();
    const QVariantMap route = entryWith(routes, QStringLiteral("label"), QStringLiteral("GET /:id"));
    EXPECT_EQ(route.value(QStringLiteral("owner")).toString(), QStringLiteral("router"));
    EXPECT_EQ(route.value(QStringLiteral("line")).toInt(), 4);
}

} // namespace
