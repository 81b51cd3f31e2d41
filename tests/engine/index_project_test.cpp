/*
 * Runs the engine on small fixture projects and checks the links it finds between files: function
 * calls through imports, and HTTP calls that reach routes. A typical test copies or writes a
 * project into a temporary folder, builds its index into a cache file in a second folder, and then
 * asks for single files. Those requests name the same cache as the build, so the order of the runs
 * matters. Links are mostly checked from both ends, once in the caller's file and once in the file
 * that is called. One test compares answers from a filled cache with answers from an empty one.
 */
#include "support/EngineRunner.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A copy of an index fixture project.
QString indexFixture(const TempDir& dir, const QString& name = QStringLiteral("calls"))
{
    // The default name copies the fixture `index/calls`. Working on a copy lets a test change
    // files, such as their modification time, without touching the fixture.
    return copyFixture(dir, QStringLiteral("index/") + name);
}

// Runs the engine once, with the mode arguments placed after the root and the cache, and parses
// its answer. The exit code and the single output line are checked with EXPECT, so a failed run is
// reported and the caller still gets a map to go on with. Passing the same cache path again is
// what lets a later run reuse the work of an earlier one.
QVariantMap runProject(const QString& root, const QString& cache, const QStringList& mode)
{
    const EngineRun run = runEngine(
        QStringList{QStringLiteral("--root"), root, QStringLiteral("--cache"), cache} + mode);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines().size(), 1);
    return run.json();
}

// Returns the first symbol of that name. When there is none it returns an empty map, so the
// caller's expectations on its values fail instead of the test crashing.
QVariantMap symbolNamed(const QVariantMap& analysis, const QString& name)
{
    for (const QVariant& entry : analysis.value(QStringLiteral("symbols")).toList()) {
        if (entry.toMap().value(QStringLiteral("name")) == name)
            return entry.toMap();
    }
    return {};
}

// Picks the first entry for the file, comparing the path as a whole. A missing entry gives an
// empty map, as in symbolNamed.
QVariantMap entryWithPath(const QVariantList& entries, const QString& path)
{
    for (const QVariant& entry : entries) {
        if (entry.toMap().value(QStringLiteral("path")) == path)
            return entry.toMap();
    }
    return {};
}

// The steps depend on each other: the cold build fills the cache, the warm build takes all three
// files from it, the changed time forces one file to be analysed again, and the file requests then
// read the same edge from both of its ends.
TEST(ProjectIndex, CrossFileCallsThroughBuildReuseAndFileRequests)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = indexFixture(project);
    const QString cache = cacheDir.filePath(QStringLiteral("index.json"));
    const QString a = project.filePath(QStringLiteral("a.js"));
    const QString b = project.filePath(QStringLiteral("b.js"));

    const QVariantMap cold = runProject(root, cache, {QStringLiteral("--build-index")});
    EXPECT_EQ(cold.value("files").toInt(), 3);
    EXPECT_EQ(cold.value("analysed").toInt(), 3);
    EXPECT_EQ(cold.value("failed").toInt(), 0);
    EXPECT_EQ(cold.value("crossFileEdges").toInt(), 1);
    EXPECT_EQ(cold.value("edgesByEvidence").toMap(), (QVariantMap{{"import", 1}}));
    EXPECT_EQ(cold.value("edgesByLanguage").toMap(), (QVariantMap{{"script", 1}}));
    // In this fixture each call site is either a cross-file edge or unresolved, so the two counts
    // must add up to the total.
    EXPECT_EQ(cold.value("callSites").toInt(),
              cold.value("crossFileEdges").toInt() + cold.value("unresolvedCallSites").toInt());

    const QVariantMap warm = runProject(root, cache, {QStringLiteral("--build-index")});
    EXPECT_EQ(warm.value("reusedFromCache").toInt(), 3);
    EXPECT_EQ(warm.value("analysed").toInt(), 0);
    EXPECT_EQ(warm.value("crossFileEdges").toInt(), 1);

    // Setting a file time in Qt needs an open file, and ReadWrite opens it without truncating it.
    // The content stays the same, so the modification time alone has to trigger the new analysis.
    QFile touched(b);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Ten seconds ahead is enough to differ from the time seen by the first build, even on a file
    // system with coarse time stamps.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10),
                                    QFileDevice::FileModificationTime));
    touched.close();
    const QVariantMap afterTouch = runProject(root, cache, {QStringLiteral("--build-index")});
    // Only the touched file is analysed again, and the other two of the three still come from the
    // cache.
    EXPECT_EQ(afterTouch.value("analysed").toInt(), 1);
    EXPECT_EQ(afterTouch.value("reusedFromCache").toInt(), 2);

    const QVariantMap caller = runProject(root, cache, {QStringLiteral("--path"), a});
    EXPECT_EQ(caller.value("projectIndex").toMap(),
              (QVariantMap{{"files", 3}, {"crossFileEdges", 1}}));
    const QVariantMap callee =
        entryWithPath(symbolNamed(caller, QStringLiteral("renderUser")).value("calls").toList(), b);
    EXPECT_EQ(callee.value("name"), "formatUser");
    EXPECT_EQ(callee.value("line"), 1);
    EXPECT_EQ(callee.value("detail"), "calls into b.js (import)");
    EXPECT_EQ(callee.value("confidence"), "high");

    const QVariantMap called = runProject(root, cache, {QStringLiteral("--path"), b});
    // The same edge seen from the called file: the entry now names the caller and its path.
    const QVariantMap callerEntry = entryWithPath(
        symbolNamed(called, QStringLiteral("formatUser")).value("calledBy").toList(), a);
    EXPECT_EQ(callerEntry.value("name"), "renderUser");
    EXPECT_EQ(callerEntry.value("kind"), "function");
    EXPECT_EQ(callerEntry.value("line"), 3);
    EXPECT_EQ(callerEntry.value("detail"), "called from a.js (import)");
    EXPECT_EQ(callerEntry.value("confidence"), "high");
}

TEST(ProjectIndex, RelationsNameAFileThatOthersShareByItsLastFolders)
{
    // Four blocks.js: the texts say which one, by the fewest folders that tell
    // it apart; a name no other file has stays a name.
    TempDir project;
    TempDir cacheDir;
    const QString cache = cacheDir.filePath(QStringLiteral("index.json"));
    project.write("server/api/blocks.js", "export function loadBlocks() { return 1; }\n");
    // Nothing imports this file. It makes `api/blocks.js` ambiguous, so the server's file needs
    // one more folder in its name.
    project.write("client/api/blocks.js", "export function clientBlocks() { return 3; }\n");
    project.write("server/model/blocks.js", "export function saveBlocks() { return 2; }\n");
    project.write("lib/util.js", "export function fmt() { return 4; }\n");
    const QString web =
        project.write("web/blocks.js",
                      "import { loadBlocks } from '../server/api/blocks.js';\n"
                      "import { saveBlocks } from '../server/model/blocks.js';\n"
                      "import { fmt } from '../lib/util.js';\n"
                      "export function render() { return loadBlocks() + saveBlocks() + fmt(); }\n");
    runProject(project.path(), cache, {QStringLiteral("--build-index")});
    const QVariantMap answer = runProject(project.path(), cache, {QStringLiteral("--path"), web});
    QStringList details;
    for (const QVariant& call :
         symbolNamed(answer, QStringLiteral("render")).value("calls").toList())
        details.append(call.toMap().value(QStringLiteral("detail")).toString());
    details.sort();
    // `model/blocks.js` is unique with one folder, `api/blocks.js` exists under both server and
    // client and so needs `server/` too, and `util.js` is the only file of its name.
    EXPECT_EQ(details, (QStringList{"calls into model/blocks.js (import)",
                                    "calls into server/api/blocks.js (import)",
                                    "calls into util.js (import)"}));

    const QVariantMap called = runProject(
        project.path(), cache,
        {QStringLiteral("--path"), project.filePath(QStringLiteral("server/api/blocks.js"))});
    const QVariantList callers =
        symbolNamed(called, QStringLiteral("loadBlocks")).value("calledBy").toList();
    // The exact size also makes the call to first() below valid.
    ASSERT_EQ(callers.size(), 1);
    EXPECT_EQ(callers.first().toMap().value("detail"), "called from web/blocks.js (import)");
}

TEST(ProjectIndex, HttpCallReachesMountedRouteAcrossFiles)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = indexFixture(project, QStringLiteral("http"));
    const QString cache = cacheDir.filePath(QStringLiteral("index.json"));
    const QString client = project.filePath(QStringLiteral("public/client.js"));
    const QString routes = project.filePath(QStringLiteral("routes/users.js"));

    const QVariantMap stats = runProject(root, cache, {QStringLiteral("--build-index")});
    EXPECT_EQ(stats.value("httpCalls").toInt(), 1);
    EXPECT_EQ(stats.value("httpEdges").toInt(), 1);

    // The client's fetch of /api/users reaches GET /users, mounted under /api.
    const QVariantMap caller = runProject(root, cache, {QStringLiteral("--path"), client});
    // Taking value(0) of an empty list gives an invalid variant that converts to an empty map, so
    // a missing call shows up as a mismatch and not as an out-of-range access.
    const QVariantList matched =
        caller.value("httpCalls").toList().value(0).toMap().value("routes").toList();
    // Comparing the whole list means that a second route or an additional key in the entry fails
    // as well.
    EXPECT_EQ(
        matched,
        (QVariantList{QVariantMap{
            {"name", "GET /users"}, {"path", routes}, {"line", 4}, {"confidence", "medium"}}}));
    // The route is also listed among the calls of the function that encloses the fetch, where its
    // kind sets it apart from a function callee.
    const QVariantMap route = entryWithPath(
        symbolNamed(caller, QStringLiteral("loadUsers")).value("calls").toList(), routes);
    EXPECT_EQ(route.value("kind"), "route");
    EXPECT_EQ(route.value("detail"), "http GET /api/users -> route in users.js");

    const QVariantMap served = runProject(root, cache, {QStringLiteral("--path"), routes});
    // The reverse direction: the first route of the file lists the client function, with the
    // client's own path and line.
    const QVariantList callers =
        served.value("routes").toList().value(0).toMap().value("calledFrom").toList();
    EXPECT_EQ(callers, (QVariantList{QVariantMap{{"name", "loadUsers"},
                                                 {"path", client},
                                                 {"line", 2},
                                                 {"detail", "http GET /api/users"},
                                                 {"confidence", "medium"}}}));
}

TEST(ProjectIndex, TemplateAndConcatenatedClientUrlsReachTheirRoute)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = indexFixture(project, QStringLiteral("products"));
    const QString cache = cacheDir.filePath(QStringLiteral("index.json"));
    const QString client = project.filePath(QStringLiteral("client.js"));
    const QString server = project.filePath(QStringLiteral("server.js"));

    // Alone, the client lists both calls with their enclosing functions.
    const EngineRun dumped = runEngine({QStringLiteral("--dump-file"), client});
    // Names are collected and sorted, so the check does not depend on the order of the calls in
    // the answer.
    QStringList callers;
    for (const QVariant& entry : dumped.json().value("httpCalls").toList()) {
        const QVariantMap call = entry.toMap();
        EXPECT_EQ(call.value("method"), "GET");
        EXPECT_EQ(call.value("fromKind"), "function");
        callers << call.value("fromName").toString();
    }
    callers.sort();
    EXPECT_EQ(callers, (QStringList{"fetchProduct", "loadProduct"}));

    const QVariantMap stats = runProject(root, cache, {QStringLiteral("--build-index")});
    // One edge for each of the two client calls. The loop below then checks where each call leads.
    EXPECT_EQ(stats.value("httpEdges").toInt(), 2);

    const QVariantMap caller = runProject(root, cache, {QStringLiteral("--path"), client});
    for (const QVariant& entry : caller.value("httpCalls").toList()) {
        const QVariantList routes = entry.toMap().value("routes").toList();
        // Exactly one route per call, checked with ASSERT because first() is used on the list
        // right after.
        ASSERT_EQ(routes.size(), 1);
        EXPECT_EQ(routes.first().toMap().value("path"), server);
        EXPECT_EQ(routes.first().toMap().value("line"), 4);
    }

    const QVariantMap served = runProject(root, cache, {QStringLiteral("--path"), server});
    QStringList servedCallers;
    for (const QVariant& entry :
         served.value("routes").toList().value(0).toMap().value("calledFrom").toList())
        servedCallers << entry.toMap().value("name").toString();
    servedCallers.sort();
    EXPECT_EQ(servedCallers, (QStringList{"fetchProduct", "loadProduct"}));

    // The matching trace goes to standard error only.
    const EngineRun traced =
        runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"), cache,
                   QStringLiteral("--path"), client},
                  QByteArray(), QString(), {QStringLiteral("CORVALT_DEBUG_HTTP=1")});
    EXPECT_EQ(traced.exitCode, 0);
    // The answer must remain a single line on standard output, so that turning the trace on does
    // not disturb whoever parses it.
    EXPECT_EQ(traced.lines().size(), 1);
    EXPECT_FALSE(traced.err.isEmpty());
    // The same request without the variable has to leave standard error empty.
    EXPECT_TRUE(runEngine({QStringLiteral("--root"), root, QStringLiteral("--cache"), cache,
                           QStringLiteral("--path"), client})
                    .err.isEmpty());
}

// A warm request reads the cache and builds only what it answers from; its
// answer is the one a cold request gives.
TEST(ProjectIndex, WarmRequestsAnswerAsColdOnes)
{
    // The fixture folder is used in place, since this test changes no project file and keeps its
    // caches in temporary folders. Its root covers the other fixtures as subfolders, such as
    // `calls` and `http`.
    const QString root = fixturePath(QStringLiteral("index"));
    const QList<QStringList> requests = {
        {QStringLiteral("--search"), QStringLiteral("a")},
        {QStringLiteral("--search"), QStringLiteral("user"), QStringLiteral("--kind"),
         QStringLiteral("function,file")},
        {QStringLiteral("--search"), QStringLiteral("zzqqxx")},
        {QStringLiteral("--path"), root + QStringLiteral("/calls/b.js")},
        {QStringLiteral("--path"), root + QStringLiteral("/http/routes/users.js")},
        {QStringLiteral("--build-index")},
    };
    TempDir warmCache;
    const QString shared = warmCache.filePath(QStringLiteral("index.json"));
    // Fills the shared cache before the loop, so that every warm request below finds it complete.
    runProject(root, shared, {QStringLiteral("--build-index")});
    for (const QStringList& request : requests) {
        // Adds the request to any failure message, since all of them pass through the same
        // expectations.
        SCOPED_TRACE(request.join(QLatin1Char(' ')).toStdString());
        // A new folder in each round means the cold run never finds a cache left by an earlier
        // request.
        TempDir coldCache;
        QVariantMap cold =
            runProject(root, coldCache.filePath(QStringLiteral("index.json")), request);
        QVariantMap warm = runProject(root, shared, request);
        // Two empty maps would compare equal, so the cold answer must hold something for the
        // comparison to mean anything.
        EXPECT_FALSE(cold.isEmpty());
        if (request.first() == QStringLiteral("--build-index")) {
            // The warm build must take from the cache as many files as the cold build counted in
            // the project.
            EXPECT_EQ(warm.value(QStringLiteral("reusedFromCache")),
                      cold.value(QStringLiteral("files")));
            // These values differ between a cold and a warm build by nature: how many files were
            // analysed or reused, the time taken and the cache's location. They are removed from
            // both sides so that all the remaining statistics must match.
            for (const char* key : {"analysed", "reusedFromCache", "buildMs", "cachePath"}) {
                cold.remove(QString::fromUtf8(key));
                warm.remove(QString::fromUtf8(key));
            }
        }
        EXPECT_EQ(warm, cold);
    }
}

TEST(ProjectIndex, EveryVerbOfARouteChainReceivesItsClientCalls)
{
    TempDir project;
    TempDir cacheDir;
    const QString root = indexFixture(project, QStringLiteral("chains"));
    const QString cache = cacheDir.filePath(QStringLiteral("index.json"));
    const QString client = project.filePath(QStringLiteral("client.js"));
    const QString routes = project.filePath(QStringLiteral("routes/productRoutes.js"));

    runProject(root, cache, {QStringLiteral("--build-index")});
    const QVariantMap caller = runProject(root, cache, {QStringLiteral("--path"), client});
    QStringList matched;
    for (const QVariant& entry : caller.value("httpCalls").toList()) {
        const QVariantMap call = entry.toMap();
        for (const QVariant& route : call.value("routes").toList()) {
            EXPECT_EQ(route.toMap().value("path"), routes);
            // Adds one line per linked route, so a call without a route leaves the list short and
            // a call with two makes it too long.
            matched << QStringLiteral("%1 -> %2 @%3")
                           .arg(call.value("method").toString(),
                                route.toMap().value("name").toString())
                           .arg(route.toMap().value("line").toInt());
        }
    }
    EXPECT_EQ(matched,
              (QStringList{"POST -> POST / @6", "DELETE -> DELETE /:id @7", "PUT -> PUT /:id @7"}));
}

} // namespace
