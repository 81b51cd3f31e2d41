/*
 * Checks what augmentAnalysis adds to one file's analysis from a project snapshot: callees and
 * callers in other files, links between declarations and definitions, and HTTP calls joined to the
 * routes that serve them. The tests build analyses by hand as nested maps, turn them into facts,
 * and let finishSnapshot derive edges and mounts from the complete set. An original analysis then
 * goes through augmentAnalysis together with the snapshot, and the returned map is inspected.
 */
#include "index/IndexInternals.h"

#include "support/EngineRunner.h"

#include <gtest/gtest.h>

using namespace ProjectIndex;

namespace {

QVariantMap symbol(const QString& kind, const QString& name, int line,
                   const QVariantMap& extra = {})
{
    // The fixed keys are inserted after extra, so they win if extra has a key of the same name.
    QVariantMap map = extra;
    map.insert(QStringLiteral("kind"), kind);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("line"), line);
    return map;
}

QVariantMap analysis(const QString& path, const QString& language, const QVariantMap& extra)
{
    QVariantMap map = extra;
    map.insert(QStringLiteral("path"), path);
    map.insert(QStringLiteral("language"), language);
    return map;
}

QVariantList callSites(const QString& name, int line)
{
    return {QVariantMap{{"name", name}, {"line", line}}};
}

QVariantMap importOf(const QString& path, const QString& local)
{
    // Local and imported name are the same, so a call to the local name is looked up under that
    // very name in the target file; renamed imports are not covered here.
    return {{"target", path},
            {"path", path},
            {"bindings", QVariantList{QVariantMap{{"local", local}, {"imported", local}}}}};
}

// A snapshot made the way a build makes it, from the analyses of its files.
SnapshotHandle snapshotOf(const QString& root, const QList<QVariantMap>& analyses)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = root;
    for (const QVariantMap& entry : analyses) {
        const FileFacts facts = factsFromAnalysis(entry, 0, 0);
        snapshot->files.insert(facts.path, facts);
    }
    QElapsedTimer timer;
    timer.start();
    // Has to follow the loop: edges and mounts join facts of different files, so the set must be
    // complete by now.
    detail::finishSnapshot(*snapshot, detail::BuildFigures(), timer);
    return snapshot;
}

// Gives the first match, or an empty map when the name is missing. Lookups on that map give empty
// values, so a check for emptiness alone does not show that the symbol was found.
QVariantMap symbolNamed(const QVariantMap& result, const QString& name)
{
    for (const QVariant& entry : result.value("symbols").toList()) {
        if (entry.toMap().value("name") == name)
            return entry.toMap();
    }
    return {};
}

TEST(Augmentation, NullSnapshotLeavesAnalysisAlone)
{
    const QVariantMap input =
        analysis("/p/a.js", "script", {{"symbols", QVariantList{symbol("function", "f", 1)}}});
    // Without a snapshot the result must equal the input exactly, with not even a projectIndex
    // entry added.
    EXPECT_EQ(augmentAnalysis(input, nullptr), input);
}

TEST(Augmentation, CalleesAndCallersAcrossFiles)
{
    TempDir dir;
    const QString app = dir.write("app.js", "x");
    const QString util = dir.write("lib/util.js", "x");
    const QVariantMap utilAnalysis =
        analysis(util, "script", {{"symbols", QVariantList{symbol("function", "formatUser", 2)}}});
    const QVariantMap appAnalysis = analysis(
        app, "script",
        {{"symbols",
          QVariantList{symbol("function", "main", 3, {{"callSites", callSites("formatUser", 4)}}),
                       symbol("function", "again", 8,
                              {{"callSites", callSites("formatUser", 9)},
                               {"calls", QVariantList{QVariantMap{{"name", "formatUser"},
                                                                  {"path", util}}}}})}},
         {"moduleCallSites", callSites("formatUser", 20)},
         {"dependencies", QVariantList{importOf(util, "formatUser")}}});
    const SnapshotHandle snapshot = snapshotOf(dir.path(), {utilAnalysis, appAnalysis});
    ASSERT_EQ(snapshot->edges.size(), 3);

    const QVariantMap caller = augmentAnalysis(appAnalysis, snapshot);
    const QVariantList calls = symbolNamed(caller, "main").value("calls").toList();
    ASSERT_EQ(calls.size(), 1);
    const QVariantMap callee = calls.first().toMap();
    EXPECT_EQ(callee.value("detail"), "calls into util.js (import)");
    EXPECT_EQ(callee.value("confidence"), "high");
    EXPECT_EQ(callee.value("sourceMode"), "ast");
    EXPECT_EQ(callee.value("path"), util);
    EXPECT_EQ(callee.value("sourcePath"), util);
    EXPECT_EQ(callee.value("language"), "script");
    EXPECT_EQ(callee.value("line"), 2);
    EXPECT_TRUE(callee.contains("owner"));
    EXPECT_TRUE(callee.value("calledBy").toList().isEmpty());
    EXPECT_FALSE(callee.contains("snippet"));
    // A callee already listed with the same name and path is not added again.
    EXPECT_EQ(symbolNamed(caller, "again").value("calls").toList().size(), 1);
    EXPECT_EQ(caller.value("projectIndex").toMap(),
              (QVariantMap{{"files", 2}, {"crossFileEdges", 3}}));

    const QVariantMap target = augmentAnalysis(utilAnalysis, snapshot);
    const QVariantMap formatUser = symbolNamed(target, "formatUser");
    EXPECT_TRUE(formatUser.value("members").toList().isEmpty());
    QStringList callers;
    for (const QVariant& entry : formatUser.value("calledBy").toList()) {
        const QVariantMap map = entry.toMap();
        callers << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(map.value("kind").toString(), map.value("name").toString(),
                            map.value("line").toString(), map.value("detail").toString(),
                            map.value("language").toString());
        EXPECT_FALSE(map.contains("owner"));
    }
    // Functions are given with their own lines, 3 and 8, not with those of their calls, 4 and 9.
    // The top level has no symbol to point at, so the line of the call, 20, is used.
    EXPECT_EQ(callers,
              (QStringList{"function main 3 called from app.js (import) script",
                           "function again 8 called from app.js (import) script",
                           "module (top level of app.js) 20 called from app.js (import) script"}));

    // The file's own calls into itself never show as callers.
    const QVariantMap self = augmentAnalysis(appAnalysis, snapshot);
    EXPECT_TRUE(symbolNamed(self, "main").value("calledBy").toList().isEmpty());
}

TEST(Augmentation, CallersBeyondTheLimitAreCounted)
{
    // The limit of 400 applies to callers from other files; the local caller already in the
    // analysis comes on top. With 400 the list has 400 + 1 = 401 entries, nothing is cut and no
    // total is given. With 401 the list stays at 401 entries, and calledByTotal is 401 + 1 = 402.
    for (const int callerCount : {400, 401}) {
        SCOPED_TRACE(callerCount);
        QList<QVariantMap> analyses;
        const QVariantMap chart = analysis(
            "/p/chart.js", "script",
            {{"symbols",
              QVariantList{symbol(
                  "function", "renderChart", 1,
                  {{"calledBy", QVariantList{QVariantMap{{"name", "local"}, {"line", 5}}}}})}}});
        analyses << chart;
        for (int i = 0; i < callerCount; ++i) {
            // Each caller sits in its own file and imports nothing, so the edge to renderChart has
            // to be found by the name alone.
            analyses << analysis(
                QStringLiteral("/p/callers/c%1.js").arg(i), "script",
                {{"symbols", QVariantList{symbol("function", QStringLiteral("caller%1").arg(i), 1,
                                                 {{"callSites", callSites("renderChart", 2)}})}}});
        }
        const QVariantMap result = augmentAnalysis(chart, snapshotOf("/p", analyses));
        const QVariantMap renderChart = symbolNamed(result, "renderChart");
        EXPECT_EQ(renderChart.value("calledBy").toList().size(), 401);
        if (callerCount == 400)
            EXPECT_FALSE(renderChart.contains("calledByTotal"));
        else
            EXPECT_EQ(renderChart.value("calledByTotal").toInt(), 402);
    }
}

TEST(Augmentation, DeclarationsAndDefinitionsPointAtEachOther)
{
    TempDir dir;
    const QString widgetH = dir.write("widget.h", "x");
    const QVariantMap header = analysis(
        widgetH, "cpp",
        {{"symbols", QVariantList{symbol("function", "draw", 2, {{"detail", "declaration"}})}}});
    // The header's draw is marked by its detail "declaration"; this one has no such detail and
    // counts as the definition.
    const QVariantMap source = analysis(dir.write("widget.cpp", "x"), "cpp",
                                        {{"symbols", QVariantList{symbol("function", "draw", 7)}}});
    // main.cpp reaches draw through its include of widget.h.
    const QVariantMap main = analysis(
        dir.write("app/main.cpp", "x"), "cpp",
        {{"symbols",
          QVariantList{symbol("function", "run", 1, {{"callSites", callSites("draw", 2)}})}},
         {"dependencies", QVariantList{QVariantMap{{"target", "widget.h"}, {"path", widgetH}}}}});
    const SnapshotHandle snapshot = snapshotOf(dir.path(), {header, source, main});
    // The one edge is the call in main.cpp; the link between declaration and definition is not
    // counted as an edge.
    ASSERT_EQ(snapshot->edges.size(), 1);

    const QVariantMap declaration = symbolNamed(augmentAnalysis(header, snapshot), "draw");
    EXPECT_EQ(declaration.value("definition").toMap().value("detail"), "defined in widget.cpp");
    EXPECT_EQ(declaration.value("definition").toMap().value("confidence"), "medium");
    ASSERT_EQ(declaration.value("calledBy").toList().size(), 1);
    EXPECT_EQ(declaration.value("calledBy").toList().first().toMap().value("detail"),
              "called from main.cpp (import)");

    const QVariantMap definition = symbolNamed(augmentAnalysis(source, snapshot), "draw");
    ASSERT_EQ(definition.value("declaredIn").toList().size(), 1);
    EXPECT_EQ(definition.value("declaredIn").toList().first().toMap().value("detail"),
              "declared in widget.h");
    // main.cpp includes just the header, yet the definition lists the caller too, so the call has
    // to be carried over from the declaration.
    EXPECT_EQ(definition.value("calledBy").toList().size(), 1);
    EXPECT_FALSE(definition.contains("definition"));
}

TEST(Augmentation, HttpCallsRoutesAndHandlers)
{
    TempDir dir;
    const QString server = dir.write("server.js", "x");
    const QString users = dir.write("routes/users.js", "x");
    const QString client = dir.write("public/client.js", "x");
    // The USE entry mounts a router: its snippet names apiRouter, and the import ties that name to
    // users.js. Routes of that file therefore get the prefix /api, and its /users answers the
    // client's /api/users.
    const QVariantMap serverAnalysis =
        analysis(server, "script",
                 {{"routes", QVariantList{QVariantMap{{"method", "USE"},
                                                      {"path", "/api"},
                                                      {"line", 3},
                                                      {"snippet", "app.use('/api', apiRouter);"}}}},
                  {"dependencies", QVariantList{importOf(users, "apiRouter")}}});
    const QVariantMap usersAnalysis = analysis(
        users, "script",
        {{"routes", QVariantList{QVariantMap{{"method", "GET"}, {"path", "/users"}, {"line", 10}}}},
         {"symbols", QVariantList{symbol("class", "Thing", 11), symbol("function", "listUsers", 14),
                                  symbol("function", "far", 15)}}});
    const QVariantMap clientAnalysis = analysis(
        client, "script",
        {{"symbols", QVariantList{symbol("function", "load", 5)}},
         {"httpCalls",
          QVariantList{QVariantMap{{"method", "GET"},
                                   {"url", "/api/users"},
                                   {"line", 7},
                                   {"fromName", "load"},
                                   {"fromKind", "function"},
                                   {"fromLine", 5}},
                       QVariantMap{{"method", "GET"}, {"url", "/nowhere"}, {"line", 9}}}}});
    const SnapshotHandle snapshot =
        snapshotOf(dir.path(), {serverAnalysis, usersAnalysis, clientAnalysis});
    EXPECT_EQ(snapshot->mounts.value(users), QStringList{"/api"});
    ASSERT_EQ(snapshot->httpEdges.size(), 1);
    // This count covers both calls, the unmatched one too, while httpEdges has the single match.
    EXPECT_EQ(snapshot->stats.value("httpCalls").toInt(), 2);

    const QVariantMap caller = augmentAnalysis(clientAnalysis, snapshot);
    QStringList details;
    for (const QVariant& entry : symbolNamed(caller, "load").value("calls").toList())
        details << entry.toMap().value("kind").toString() + " "
                       + entry.toMap().value("name").toString() + ": "
                       + entry.toMap().value("detail").toString();
    // One HTTP call adds two entries: the route it reaches and the function that handles it. The
    // route is named by its own path, without the mount prefix.
    EXPECT_EQ(details, (QStringList{"route GET /users: http GET /api/users -> route in users.js",
                                    "function listUsers: handles GET /users"}));
    const QVariantList httpCalls = caller.value("httpCalls").toList();
    EXPECT_EQ(
        httpCalls.at(0).toMap().value("routes").toList(),
        (QVariantList{QVariantMap{
            {"name", "GET /users"}, {"path", users}, {"line", 10}, {"confidence", "medium"}}}));
    // An unmatched call gets no routes key at all, rather than an empty list.
    EXPECT_FALSE(httpCalls.at(1).toMap().contains("routes"));

    const QVariantMap served = augmentAnalysis(usersAnalysis, snapshot);
    EXPECT_EQ(served.value("routes").toList().first().toMap().value("calledFrom").toList(),
              (QVariantList{QVariantMap{{"name", "load"},
                                        {"path", client},
                                        {"line", 7},
                                        {"detail", "http GET /api/users"},
                                        {"confidence", "medium"}}}));
    const QVariantList handlerCallers = symbolNamed(served, "listUsers").value("calledBy").toList();
    ASSERT_EQ(handlerCallers.size(), 1);
    EXPECT_EQ(handlerCallers.first().toMap().value("detail"),
              "called from client.js (http GET /api/users)");
    EXPECT_TRUE(symbolNamed(served, "far").value("calledBy").toList().isEmpty());
    EXPECT_TRUE(symbolNamed(served, "Thing").value("calledBy").toList().isEmpty());

    // A file without HTTP links keeps its routes as they were.
    const QVariantMap plain = augmentAnalysis(serverAnalysis, snapshot);
    EXPECT_EQ(plain.value("routes"), serverAnalysis.value("routes"));
}

// The verbs of one route() chain share a line; each lists its own callers.
TEST(Augmentation, ChainedVerbsOnOneLineKeepTheirOwnCallers)
{
    TempDir dir;
    const QString items = dir.write("routes/items.js", "x");
    const QString client = dir.write("public/client.js", "x");
    QVariantList routes;
    // Path and line are equal for the three routes, so the method is what tells them apart. Looked
    // up by path and line alone, each would list the callers of all three.
    for (const char* method : {"GET", "PUT", "DELETE"})
        routes << QVariantMap{{"method", method}, {"path", "/items/:id"}, {"line", 5}};
    const QVariantMap itemsAnalysis = analysis(items, "script", {{"routes", routes}});
    QVariantList calls;
    int line = 3;
    for (const char* method : {"GET", "PUT", "DELETE"})
        calls << QVariantMap{{"method", method}, {"url", "/items/*"}, {"line", line++}};
    const QVariantMap clientAnalysis = analysis(client, "script", {{"httpCalls", calls}});
    const SnapshotHandle snapshot = snapshotOf(dir.path(), {itemsAnalysis, clientAnalysis});

    // The client has no symbols and its calls name no function, so the line is what identifies a
    // caller here.
    QStringList callers;
    for (const QVariant& route :
         augmentAnalysis(itemsAnalysis, snapshot).value("routes").toList()) {
        QStringList lines;
        for (const QVariant& caller : route.toMap().value("calledFrom").toList())
            lines << caller.toMap().value("line").toString();
        callers << route.toMap().value("method").toString() + " " + lines.join(",");
    }
    EXPECT_EQ(callers, (QStringList{"GET 3", "PUT 4", "DELETE 5"}));
}

} // namespace
