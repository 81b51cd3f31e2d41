#include "index/IndexInternals.h"
#include "queries/AgentQueries.h"

#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ProjectIndex;

namespace {

// The project's files with cross-file calls (script imports, C++ calls
// through a header), HTTP calls that reach a mounted route, and C++
// declarations paired with their definitions.
const char* const kProjectFiles[] = {
    "web/util.js",          "web/cart.js",     "web/checkout.js",   "web/server.js",
    "web/routes/orders.js", "native/widget.h", "native/widget.cpp", "native/main.cpp",
};

BuildOptions optionsFor(const QString& root, const QString& cache)
{
    BuildOptions options;
    options.root = root;
    options.cache = cache;
    options.helper = QStringLiteral(CORVALT_ENGINE_PATH);
    return options;
}

bool isStored(const TablesHandle& tables)
{
    return tables && !dynamic_cast<const detail::SnapshotView*>(tables.get());
}

EngineRun fileRequest(const QString& root, const QString& cache, const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"),
                                     cache, QStringLiteral("--path"), path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    return run;
}

QVariantMap entryNamed(const QVariantList& entries, const QString& name)
{
    for (const QVariant& entry : entries) {
        if (entry.toMap().value(QStringLiteral("name")) == name)
            return entry.toMap();
    }
    return {};
}

QVariantMap symbolNamed(const QVariantMap& analysis, const QString& name)
{
    return entryNamed(analysis.value(QStringLiteral("symbols")).toList(), name);
}

// The paths of the entries of one relation list of a symbol.
QStringList relationPaths(const QVariantMap& analysis, const QString& symbol, const char* key)
{
    QStringList paths;
    for (const QVariant& entry : symbolNamed(analysis, symbol).value(QLatin1String(key)).toList())
        paths.append(QDir(analysis.value(QStringLiteral("path")).toString())
                         .relativeFilePath(entry.toMap().value(QStringLiteral("path")).toString()));
    paths.sort();
    return paths;
}

TEST(WarmIndex, StoredTablesAnswerAsTheSnapshotInMemory)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const BuildOptions options = optionsFor(root, cacheDir.filePath("index.cache"));
    const SnapshotHandle snapshot = build(options);
    ASSERT_GT(snapshot->edges.size(), 0);
    ASSERT_GT(snapshot->httpEdges.size(), 0);
    ASSERT_GT(snapshot->declarationPairs.size(), 0);

    const TablesHandle stored = openIndex(options);
    ASSERT_TRUE(isStored(stored));
    for (const char* name : kProjectFiles) {
        SCOPED_TRACE(name);
        const EngineRun dump = runEngine({QStringLiteral("--dump-file"), project.filePath(name)});
        const QVariantMap analysis = dump.json();
        ASSERT_FALSE(analysis.isEmpty());
        EXPECT_EQ(augmentAnalysis(analysis, *stored), augmentAnalysis(analysis, snapshot));
    }

    // What the stored tables gave: callers, callees through a mounted route and
    // its handler, and both sides of a declaration pair.
    const auto augmented = [&](const char* name) {
        return augmentAnalysis(
            runEngine({QStringLiteral("--dump-file"), project.filePath(name)}).json(), *stored);
    };
    const QVariantMap util = augmented("web/util.js");
    EXPECT_EQ(relationPaths(util, "formatPrice", "calledBy"),
              (QStringList{"../cart.js", "../checkout.js", "../routes/orders.js"}));
    const QVariantMap cart = augmented("web/cart.js");
    const QVariantList orderCalls = symbolNamed(cart, "loadOrders").value("calls").toList();
    EXPECT_FALSE(entryNamed(orderCalls, "GET /orders/:customer").isEmpty());
    EXPECT_FALSE(entryNamed(orderCalls, "listOrders").isEmpty());
    const QVariantMap header = augmented("native/widget.h");
    EXPECT_EQ(symbolNamed(header, "scaleWidth").value("definition").toMap().value("path"),
              project.filePath("native/widget.cpp"));
    EXPECT_EQ(relationPaths(header, "scaleWidth", "calledBy"), (QStringList{"../main.cpp"}));
}

TEST(WarmIndex, WarmFileRequestPrintsWhatTheColdOneDid)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    for (const char* name : {"web/routes/orders.js", "native/widget.cpp"}) {
        SCOPED_TRACE(name);
        // A fresh cache each time: the first request builds in memory.
        const QString cache = cacheDir.filePath(QString::fromUtf8(name).replace('/', '_'));
        const EngineRun cold = fileRequest(root, cache, project.filePath(name));
        ASSERT_TRUE(isStored(openIndex(optionsFor(root, cache))));
        const EngineRun warm = fileRequest(root, cache, project.filePath(name));
        EXPECT_EQ(warm.out, cold.out);
        EXPECT_TRUE(warm.out.contains("called from")) << warm.out.constData();
    }
}

TEST(WarmIndex, ChangedFilesArePickedUpAndDeletedFilesLoseTheirEdges)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const QString cache = cacheDir.filePath("index.cache");
    const QString util = project.filePath("web/util.js");
    const QString checkout = project.filePath("web/checkout.js");
    fileRequest(root, cache, util);

    // Edit two files: a new function, and a new call of it.
    QFile utilFile(util);
    ASSERT_TRUE(utilFile.open(QIODevice::Append));
    utilFile.write("\nexport function roundPrice(value) {\n  return Math.round(value);\n}\n");
    utilFile.close();
    project.write("web/checkout.js", "import { formatPrice, roundPrice } from './util.js';\n"
                                     "\n"
                                     "export function showTotal(lines) {\n"
                                     "  return formatPrice(roundPrice(lines.length));\n"
                                     "}\n");
    // Twice: the first request refreshes the cache, the second reads its tables.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        const QVariantMap edited = fileRequest(root, cache, util).json();
        EXPECT_EQ(relationPaths(edited, "roundPrice", "calledBy"), (QStringList{"../checkout.js"}));
        const QVariantMap caller = fileRequest(root, cache, checkout).json();
        EXPECT_EQ(relationPaths(caller, "showTotal", "calls"),
                  (QStringList{"../util.js", "../util.js"}));
    }
    EXPECT_TRUE(isStored(openIndex(optionsFor(root, cache))));

    ASSERT_TRUE(QFile::remove(checkout));
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        const QVariantMap remaining = fileRequest(root, cache, util).json();
        EXPECT_EQ(relationPaths(remaining, "roundPrice", "calledBy"), QStringList());
        EXPECT_EQ(relationPaths(remaining, "formatPrice", "calledBy"),
                  (QStringList{"../cart.js", "../routes/orders.js"}));
        EXPECT_EQ(remaining.value("projectIndex").toMap().value("files"), 7);
    }
    EXPECT_TRUE(isStored(openIndex(optionsFor(root, cache))));
}

TEST(WarmIndex, WarmSearchRanksAsAFreshBuild)
{
    TempDir project;
    TempDir cacheDir;
    // Names defined in several files, members beside top-level functions of
    // their name, a C++ declaration with its definition, and a name beyond ASCII.
    const QString root = copyFixture(project, QStringLiteral("index/namesakes"));
    const BuildOptions options = optionsFor(root, cacheDir.filePath("index.cache"));
    const SnapshotHandle fresh = build(options);
    const TablesHandle stored = openIndex(options);
    ASSERT_TRUE(isStored(stored));

    struct Query {
        const char* text;
        const char* kinds;
        int hits;
    };
    const Query queries[] = {
        {"formatPrice", "", 6},
        {"price", "", 7},
        {"fp", "", 6},
        {"cart total", "method", 4},
        {"CART", "class,function", 4},
        {"cart", "file", 4},
        {"größe", "", 1},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.text);
        const QString text = QString::fromUtf8(query.text);
        const QStringList kinds{QString::fromUtf8(query.kinds)};
        const QVariantList warm = AgentQueries::searchSymbols(*stored, text, kinds, {}, {}, 50);
        EXPECT_EQ(warm.size(), query.hits);
        EXPECT_EQ(warm, AgentQueries::searchSymbols(fresh, text, kinds, {}, {}, 50));
    }

    // Namesakes of equal score come by path; a member named alike follows.
    const QVariantList hits =
        AgentQueries::searchSymbols(*stored, QStringLiteral("formatPrice"), {QString()}, {}, {}, 3);
    QStringList paths;
    for (const QVariant& hit : hits)
        paths.append(hit.toMap().value("path").toString());
    EXPECT_EQ(paths, (QStringList{"admin/cart.js", "native/cart.cpp", "shop/cart.js"}));

    // End to end: the first request builds the index, the second reads the
    // names it stored, and both print the same bytes.
    const QStringList request{QStringLiteral("--root"),   root,
                              QStringLiteral("--cache"),  cacheDir.filePath("cli.cache"),
                              QStringLiteral("--search"), QStringLiteral("cart")};
    const EngineRun cold = runEngine(request);
    ASSERT_TRUE(isStored(openIndex(optionsFor(root, cacheDir.filePath("cli.cache")))));
    const EngineRun warm = runEngine(request);
    EXPECT_EQ(warm.exitCode, 0);
    EXPECT_EQ(warm.out, cold.out);
    EXPECT_TRUE(warm.out.contains("\"Cart.total\"")) << warm.out.constData();

    // A new definition is found by the next search, and by the one after,
    // which reads the names stored again.
    QFile edited(project.filePath("admin/cart.js"));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("\nexport function cartLabel(cart) {\n  return cart.name;\n}\n");
    edited.close();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(runEngine(request).out.contains("\"cartLabel\""));
    }
    EXPECT_TRUE(isStored(openIndex(optionsFor(root, cacheDir.filePath("cli.cache")))));
}

TEST(WarmIndex, ProjectFileMarkersInvalidateTheStoredTables)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = copyFixture(project, QStringLiteral("index/warm"));
    const BuildOptions options = optionsFor(root, cacheDir.filePath("index.cache"));
    build(options);
    ASSERT_TRUE(isStored(openIndex(options)));

    // Resolution prefers candidates of the caller's own .NET or Xcode project,
    // so a new project file may change the edges although no source changed.
    project.write("native/Widgets.csproj", "<Project />\n");
    EXPECT_FALSE(isStored(openIndex(options)));
    EXPECT_TRUE(isStored(openIndex(options)));
    QFile::remove(project.filePath("native/Widgets.csproj"));
    EXPECT_FALSE(isStored(openIndex(options)));
    EXPECT_TRUE(isStored(openIndex(options)));
}

} // namespace
