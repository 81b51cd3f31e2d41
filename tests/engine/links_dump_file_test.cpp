/*
 * Runs the engine with --dump-file on one script at a time and checks the JSON it answers with.
 * The shop cases go through dump(), which expects a zero exit code and returns the parsed answer,
 * and then pick single entries out of its lists with entryWith() or flatten the whole list with
 * describeDependencies(). Expected line numbers and paths are tied to the text of the shop
 * fixtures, so an edit there has to be matched here. One case writes a large script of its own and
 * also measures the time taken.
 */
#include "support/HangGuard.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

QVariantMap dump(const QString& relative)
{
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath(QStringLiteral("links/shop/") + relative)});
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a map. A failed run is therefore reported, and the caller goes on with
    // whatever was parsed.
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}

// Returns the first entry whose value under the key equals the text. An empty map means none was
// found; reading from it gives an empty string, 0 or false.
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

    const QVariantMap util =
        entryWith(dependencies, QStringLiteral("target"), QStringLiteral("./lib/util"));
    EXPECT_EQ(util.value(QStringLiteral("path")).toString(), root + QStringLiteral("/lib/util.js"));
    EXPECT_EQ(util.value(QStringLiteral("label")).toString(), QStringLiteral("util.js"));
    EXPECT_TRUE(util.value(QStringLiteral("exists")).toBool());

    const QVariantMap missing =
        entryWith(dependencies, QStringLiteral("target"), QStringLiteral("./lib/missing"));
    // An empty map would also read as false below, so the entry has to be found before its flag
    // says anything.
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_FALSE(missing.value(QStringLiteral("exists")).toBool());

    const QVariantList routes = analysis.value(QStringLiteral("routes")).toList();
    const QVariantMap mount =
        entryWith(routes, QStringLiteral("label"), QStringLiteral("USE /api/products"));
    EXPECT_EQ(mount.value(QStringLiteral("owner")).toString(), QStringLiteral("app"));
    EXPECT_EQ(mount.value(QStringLiteral("line")).toInt(), 9);
    EXPECT_FALSE(
        entryWith(routes, QStringLiteral("label"), QStringLiteral("GET /health")).isEmpty());
    // The search goes by path and not by label, so a route on /old fails the test whatever its
    // method is.
    EXPECT_TRUE(entryWith(routes, QStringLiteral("path"), QStringLiteral("/old")).isEmpty());

    const QVariantList related = analysis.value(QStringLiteral("relatedFiles")).toList();
    // Stops the test on any other size, since at(0) needs an element.
    ASSERT_EQ(related.size(), 1);
    EXPECT_EQ(related.at(0).toMap().value(QStringLiteral("path")).toString(),
              root + QStringLiteral("/tests/app.test.js"));
    EXPECT_EQ(related.at(0).toMap().value(QStringLiteral("type")).toString(),
              QStringLiteral("test"));
}

// "type target bindings exists" of every dependency.
QString describeDependencies(const QVariantList& dependencies)
{
    // Each binding becomes local=imported, so a local name cents for the imported toCents gives
    // "cents=toCents". A dependency without bindings shows "-".
    QStringList lines;
    for (const QVariant& entry : dependencies) {
        const QVariantMap item = entry.toMap();
        QStringList bindings;
        for (const QVariant& binding : item.value(QStringLiteral("bindings")).toList())
            bindings << binding.toMap().value(QStringLiteral("local")).toString() + QLatin1Char('=')
                            + binding.toMap().value(QStringLiteral("imported")).toString();
        // All four texts are passed to one arg() call, which fills the places in a single pass, so
        // a percent sign inside a target is not taken for a place.
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(
                         item.value(QStringLiteral("type")).toString(),
                         item.value(QStringLiteral("target")).toString(),
                         bindings.isEmpty() ? QStringLiteral("-") : bindings.join(QLatin1Char(',')),
                         item.value(QStringLiteral("exists")).toBool() ? QStringLiteral("exists")
                                                                       : QStringLiteral("missing"));
    }
    return lines.join(QLatin1Char('\n'));
}

// One declaration requires ./lib/missing and ./config?v=2; an import names
// ./lib/util#raw. Each declarator binds its own name, and a query or fragment
// does not make a second entry beside the plain target.
TEST(LinksDumpFileTest, ScriptDependenciesAreOnePerTargetWithTheirOwnBindings)
{
    const QVariantList dependencies =
        dump(QStringLiteral("app.js")).value(QStringLiteral("dependencies")).toList();
    // One text comparison covers number, order and content of the entries. ./lib/util is expected
    // twice because its require and its import stay separate entries, each with its own bindings.
    EXPECT_EQ(describeDependencies(dependencies).toStdString(),
              "require express express=default exists\n"
              "require ./lib/util formatPrice=formatPrice,cents=toCents exists\n"
              "require ./lib/missing legacy=default missing\n"
              "require ./config config=default exists\n"
              "require ./routes/products productRoutes=default exists\n"
              "import ./lib/util helpers=default exists");
}

TEST(LinksDumpFileTest, ScriptOfTwentyThousandRoutesAnswersQuickly)
{
    TempDir dir;
    QByteArray text;
    // Every line holds one route, so route n stands on line n, and the 20000 lines of 17 bytes
    // make 340,000 bytes.
    for (int i = 0; i < 20000; ++i)
        text += "app.get('/x', h)\n";
    const QString path = dir.write(QStringLiteral("routes.js"), text);
    QElapsedTimer timer;
    // Started after the file is written, so only the engine run is measured.
    timer.start();
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LT(elapsed, kHangGuardMs);
    EXPECT_TRUE(stoppedByNoTimeLimit(run.json()));
    const QVariantList routes = run.json().value(QStringLiteral("routes")).toList();
    // A short run alone would not show that the whole script was read; the full count does.
    ASSERT_EQ(routes.size(), 20000);
    const QVariantMap last = routes.last().toMap();
    EXPECT_EQ(last.value(QStringLiteral("line")).toInt(), 20000);
    EXPECT_EQ(last.value(QStringLiteral("label")).toString(), QStringLiteral("GET /x"));
}

// The path stays as the file writes it: the /api/products prefix under which app.js mounts this
// router is not added.
TEST(LinksDumpFileTest, MountedRouterFileListsItsRoute)
{
    const QVariantList routes =
        dump(QStringLiteral("routes/products.js")).value(QStringLiteral("routes")).toList();
    const QVariantMap route =
        entryWith(routes, QStringLiteral("label"), QStringLiteral("GET /:id"));
    EXPECT_EQ(route.value(QStringLiteral("owner")).toString(), QStringLiteral("router"));
    EXPECT_EQ(route.value(QStringLiteral("line")).toInt(), 4);
}

} // namespace
