/*
 * Asks the project queries about definitions, routes, callers and outlines and compares the
 * answers as variants or compact JSON text. The index-based tests start from a snapshot built from
 * a fixture folder or a temporary project; where a fixture does not hold the case, the snapshot is
 * copied, extended by hand and wrapped in a new handle. Relation queries also take a callback that
 * parses a file on demand, and the tests count its calls. The outline tests use no index: analysis
 * JSON goes through the condenser, and the condensed map through the text renderer.
 */
#include "analysis/SymbolParser.h"
#include "queries/AgentQueries.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The cache goes into a directory of its own, so the index is not written among the files it
// describes. CORVALT_ENGINE_PATH has to expand to a string literal, since QStringLiteral accepts
// nothing else.
ProjectIndex::SnapshotHandle buildSnapshot(const QString& root, const TempDir& cacheDir)
{
    ProjectIndex::BuildOptions options;
    options.root = root;
    options.helper = QStringLiteral(CORVALT_ENGINE_PATH);
    options.cache = cacheDir.filePath(QStringLiteral("index.json"));
    return ProjectIndex::build(options);
}

ProjectIndex::SnapshotHandle fixtureSnapshot(const char* name, const TempDir& cacheDir)
{
    return buildSnapshot(fixturePath(QStringLiteral("queries/") + QLatin1String(name)), cacheDir);
}

// The text has to hold a JSON object. A syntax error or a top-level array gives an empty map and
// raises no failure here, so a slip in a case's JSON shows up later, as a mismatch of the compared
// values.
QVariantMap json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).toVariant().toMap();
}

// The strings of a list, for comparisons where the order is open.
QSet<QString> asSet(const QVariant& list)
{
    const QStringList strings = list.toStringList();
    return QSet<QString>(strings.cbegin(), strings.cend());
}

// QVariantMap keeps its keys sorted, so the order in which a test writes them does not matter,
// while the order of lists does. Going through JSON also evens out types: an int 3 and a number 3
// read from JSON both print as 3. Pass maps or lists only; other variants give an empty document,
// and two of those would compare as equal.
QString compact(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

const SymbolParser& parser()
{
    static const SymbolParser instance;
    return instance;
}

// --- definitions -----------------------------------------------------------

TEST(AgentDefinitions, PlainAndOwnerQualifiedNames)
{
    TempDir cacheDir;
    const ProjectIndex::SnapshotHandle snapshot = fixtureSnapshot("definitions", cacheDir);
    const QVariantList expected{QVariantMap{{"name", "UserService.findAll"},
                                            {"kind", "method"},
                                            {"path", "src/user.ts"},
                                            {"line", 3},
                                            {"language", "ts"},
                                            {"signature", "(id: string)"}}};
    EXPECT_EQ(compact(AgentQueries::findDefinitions(snapshot, "UserService.findAll")),
              compact(expected));
    EXPECT_EQ(compact(AgentQueries::findDefinitions(snapshot, ".findAll")), compact(expected));
    EXPECT_EQ(compact(AgentQueries::findDefinitions(snapshot, "findAll")), compact(expected));
    // An owner that does not fit is not ignored: Other.findAll finds nothing although findAll
    // exists. The empty name does not mean everything, and an owner with a dot but no name does
    // not list that owner's members.
    for (const char* unknown : {"Other.findAll", "nope", "", "UserService."})
        EXPECT_TRUE(AgentQueries::findDefinitions(snapshot, QLatin1String(unknown)).isEmpty())
            << unknown;
}

// Prototypes are the only declarations; a hand-made one stands in for them.
TEST(AgentDefinitions, DeclarationsAreListedAndSortedByPathAndLine)
{
    TempDir cacheDir;
    ProjectIndex::Snapshot snapshot = *fixtureSnapshot("definitions", cacheDir);
    ProjectIndex::Definition prototype;
    prototype.path = snapshot.root + QStringLiteral("/include/db.h");
    prototype.language = QStringLiteral("cpp");
    prototype.name = QStringLiteral("query");
    prototype.kind = QStringLiteral("function");
    prototype.line = 9;
    prototype.declaration = true;
    snapshot.definitions.append(prototype);
    // The index keeps positions in the definitions list under a name. The append has to come
    // first: only then is size() - 1 the new entry. The fixture's own query stays reachable under
    // the same name, which is why two results are expected.
    snapshot.nameIndex.insert(prototype.name, snapshot.definitions.size() - 1);
    const auto handle = std::make_shared<const ProjectIndex::Snapshot>(snapshot);

    const QVariantList found = AgentQueries::findDefinitions(handle, "query");
    ASSERT_EQ(found.size(), 2);
    const QVariantMap declaration = found.at(0).toMap();
    EXPECT_EQ(declaration.value("path").toString(), QStringLiteral("include/db.h"));
    // Comparing with QVariant(true) also rules out a missing key, which would give an invalid
    // variant. The real definition carries no such key at all, rather than one set to false.
    EXPECT_EQ(declaration.value("declaration"), QVariant(true));
    EXPECT_FALSE(declaration.contains("signature"));
    const QVariantMap definition = found.at(1).toMap();
    EXPECT_EQ(definition.value("path").toString(), QStringLiteral("src/db.ts"));
    EXPECT_FALSE(definition.contains("declaration"));
}

TEST(AgentDefinitions, NullSnapshotGivesEmptyLists)
{
    const ProjectIndex::SnapshotHandle none;
    int analysed = 0;
    const AgentQueries::AnalyseFile analyse = [&](const QString&) {
        ++analysed;
        return QVariantMap();
    };
    EXPECT_TRUE(AgentQueries::findDefinitions(none, "findAll").isEmpty());
    EXPECT_TRUE(AgentQueries::routes(none).isEmpty());
    EXPECT_TRUE(AgentQueries::relationsOf(none, "findAll", "calledBy", analyse, true).isEmpty());
    EXPECT_TRUE(AgentQueries::searchSymbols(none, "findAll", {}, {}, {}, 10).isEmpty());
    EXPECT_EQ(analysed, 0);
}

// --- routes ----------------------------------------------------------------

TEST(AgentRoutes, EndpointsWithMountsAndHttpCallers)
{
    TempDir cacheDir;
    const ProjectIndex::SnapshotHandle snapshot = fixtureSnapshot("routes", cacheDir);
    const QVariantList routes = AgentQueries::routes(snapshot);
    ASSERT_EQ(routes.size(), 2) << compact(routes).toStdString();
    const QVariantMap users = routes.at(0).toMap();
    EXPECT_EQ(users.value("route").toString(), QStringLiteral("GET /users"));
    EXPECT_EQ(users.value("path").toString(), QStringLiteral("routes/users.js"));
    EXPECT_EQ(users.value("line").toInt(), 2);
    // The prefix is reported beside the route and not joined to it: the route stays GET /users,
    // not GET /api/users.
    EXPECT_EQ(users.value("mountedUnder").toStringList(), QStringList{"/api"});
    // A call outside a function gets (top level) in place of a caller's name.
    EXPECT_EQ(asSet(users.value("calledFrom")),
              (QSet<QString>{"(top level) @ web/app.js:1", "loadUsers @ web/app.js:3"}));
    const QVariantMap login = routes.at(1).toMap();
    EXPECT_EQ(login.value("route").toString(), QStringLiteral("POST /login"));
    EXPECT_EQ(login.value("line").toInt(), 3);
    EXPECT_FALSE(login.contains("calledFrom"));
}

// The route text is the method, one space and the path. With an empty method that gives "
// /health", and the leading space is part of the result, so it must not be trimmed.
TEST(AgentRoutes, EmptyMethodKeepsItsSpace)
{
    TempDir cacheDir;
    ProjectIndex::Snapshot snapshot = *fixtureSnapshot("routes", cacheDir);
    const QString server = snapshot.root + QStringLiteral("/server/app.js");
    snapshot.files[server].routes.append(
        QVariantMap{{"method", ""}, {"path", "/health"}, {"line", 7}});
    const QVariantList routes =
        AgentQueries::routes(std::make_shared<const ProjectIndex::Snapshot>(snapshot));
    ASSERT_EQ(routes.size(), 3);
    const QVariantMap health = routes.at(2).toMap();
    EXPECT_EQ(health.value("route").toString(), QStringLiteral(" /health"));
    EXPECT_EQ(health.value("path").toString(), QStringLiteral("server/app.js"));
    EXPECT_FALSE(health.contains("mountedUnder"));
}

// --- relations -------------------------------------------------------------

class AgentRelations : public ::testing::Test {
protected:
    void SetUp() override { m_snapshot = fixtureSnapshot("definitions", m_cacheDir); }

    // Asks for the bare name findAll through a callback that really parses the file and first adds
    // one to the count for its path. Passing true for loose asks for the unresolved callers by
    // name as well as by number.
    QVariantList relationsOf(const QString& relation, bool loose)
    {
        return AgentQueries::relationsOf(
            m_snapshot, "findAll", relation,
            [this](const QString& path) {
                ++m_analysed[path];
                return parser().parseFile(path);
            },
            loose);
    }

    TempDir m_cacheDir;
    ProjectIndex::SnapshotHandle m_snapshot;
    QHash<QString, int> m_analysed;
};

TEST_F(AgentRelations, CallersWithUnresolvedSameNameCalls)
{
    const QVariantList results = relationsOf("calledBy", true);
    ASSERT_EQ(results.size(), 1);
    const QVariantMap result = results.first().toMap();
    // Parameters and return type in this title come from parsing the file: without an analyser, as
    // tested below, it is just method UserService.findAll @ src/user.ts:3.
    EXPECT_EQ(result.value("definition").toString(),
              QStringLiteral(
                  "method UserService.findAll(id: string) -> Promise<string[]> @ src/user.ts:3"));
    QSet<QString> callers;
    for (const QVariant& entry : result.value("calledBy").toList())
        callers << entry.toMap().value("name").toString() + QLatin1Char('@')
                       + entry.toMap().value("path").toString();
    EXPECT_TRUE(callers.contains(QStringLiteral("loadUsers@web/app.ts")));
    EXPECT_EQ(result.value("unlinkedCallSites").toInt(), 2);
    // The two unlinked sites counted above are the two entries expected here, each marked as low
    // confidence because the call was not resolved to this definition.
    QSet<QString> loose;
    for (const QVariant& entry : result.value("looseCalledBy").toList()) {
        const QVariantMap caller = entry.toMap();
        EXPECT_EQ(caller.value("confidence").toString(), QStringLiteral("low, unresolved"));
        loose << QStringLiteral("%1 @ %2:%3")
                     .arg(caller.value("name").toString(), caller.value("path").toString(),
                          caller.value("line").toString());
    }
    EXPECT_EQ(loose,
              (QSet<QString>{"other @ scripts/loose.js:2", "(top level) @ scripts/loose.js:4"}));
    // One file was parsed, and once. The callers stand in web/app.ts and scripts/loose.js, so
    // their names and lines did not need a parse of each of those files.
    EXPECT_EQ(m_analysed.size(), 1);
    for (int count : m_analysed)
        EXPECT_EQ(count, 1);
}

TEST_F(AgentRelations, LooseCallersOnlyWhenAskedAndOnlyForCallers)
{
    const QVariantMap counted = relationsOf("calledBy", false).value(0).toMap();
    EXPECT_EQ(counted.value("unlinkedCallSites").toInt(), 2);
    EXPECT_FALSE(counted.contains("looseCalledBy"));

    // Loose is true here as well, yet it has no effect on callees: none of the caller keys may
    // appear.
    const QVariantMap calls = relationsOf("calls", true).value(0).toMap();
    for (const char* key : {"calledByTotal", "unlinkedCallSites", "looseCalledBy"})
        EXPECT_FALSE(calls.contains(QLatin1String(key))) << key;
    QSet<QString> callees;
    for (const QVariant& entry : calls.value("calls").toList())
        callees << entry.toMap().value("name").toString() + QLatin1Char('@')
                       + entry.toMap().value("path").toString();
    EXPECT_EQ(callees, QSet<QString>{"query@src/db.ts"});
}

TEST_F(AgentRelations, WithoutAnAnalyserTheSymbolIsNotFound)
{
    // A default-made callback stands for having no parser. The definition is still reported, but
    // its title lacks parameters and return type and calledBy stays empty. The unlinked count is
    // still 2, since it comes from the snapshot.
    const QVariantList results = AgentQueries::relationsOf(
        m_snapshot, "UserService.findAll", "calledBy", AgentQueries::AnalyseFile(), false);
    ASSERT_EQ(results.size(), 1);
    const QVariantMap result = results.first().toMap();
    EXPECT_EQ(result.value("definition").toString(),
              QStringLiteral("method UserService.findAll @ src/user.ts:3"));
    EXPECT_TRUE(result.value("calledBy").toList().isEmpty());
    EXPECT_EQ(result.value("unlinkedCallSites").toInt(), 2);
}

// Every definition reports the same unresolved calls; they are looked at once.
TEST_F(AgentRelations, ManyDefinitionsAndManyUnresolvedCallsAnswerInGoodTime)
{
    TempDir project;
    TempDir cacheDir;
    QByteArray classes;
    // All 200 methods share the name run, and the callers below name no owner, so no call can be
    // tied to one of them.
    for (int i = 0; i < 200; ++i)
        classes += "class Runner" + QByteArray::number(i) + " {\n  run() {}\n}\n";
    project.write(QStringLiteral("lib/runners.js"), classes);
    // Call sites count once per name and caller: one caller each.
    QByteArray callers;
    for (int i = 0; i < 10000; ++i)
        callers += "function caller" + QByteArray::number(i) + "() { run(); }\n";
    project.write(QStringLiteral("scripts/calls.js"), callers);
    const ProjectIndex::SnapshotHandle snapshot = buildSnapshot(project.path(), cacheDir);

    // Started after the build, so only the query is timed.
    QElapsedTimer timer;
    timer.start();
    int analysed = 0;
    const QVariantList results = AgentQueries::relationsOf(
        snapshot, "run", "calledBy",
        [&](const QString& path) {
            ++analysed;
            return parser().parseFile(path);
        },
        false);
    // Walking the calls again for every definition would mean 200 * 10000 = 2,000,000 visits; one
    // shared pass needs 10000.
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    ASSERT_EQ(results.size(), 200);
    for (const QVariant& result : results)
        EXPECT_EQ(result.toMap().value("unlinkedCallSites").toInt(), 10000);
    // The 200 definitions stand in one file, so one parse has to serve them all.
    EXPECT_EQ(analysed, 1);
}

// --- outline ---------------------------------------------------------------

struct OutlineCase {
    // Becomes part of the test's name through NamedBy, so it has to be unique within the table and
    // made of letters, digits or underscores.
    const char* name;
    const char* analysis; // JSON, files under /p
    // Keys the analysis lacks are not all treated alike: language, summary and mode are written as
    // null, symbols as an empty list, and the others tried here are left out.
    const char* outline;  // JSON of the expected outline
};

// GoogleTest looks this up through the argument's namespace, so it has to stand beside the type.
// Without it a failure would show the struct's raw bytes.
void PrintTo(const OutlineCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rows pin limits. An endLine is kept only when larger than line: 9 after 5 stays, 3 after 3
// and 0 after 4 go. A detail of 80 characters is kept and one of 81 is dropped whole, not cut.
// Members go four levels deep, so l3 stays and l4 goes. The far call at src/b.ts:7 occurs twice
// and is listed once, while a call without a path or within the same file is given by name alone.
// Paths outside /p stay absolute.
const OutlineCase kOutlineCases[] = {
    {"endLineOnlyWhenAfterTheLine",
     R"({"path":"/p/a.ts","symbols":[{"kind":"function","name":"a","line":3,"endLine":3},
        {"kind":"function","name":"b","line":4,"endLine":0},{"kind":"function","name":"c","line":5,"endLine":9}]})",
     R"({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[
        {"kind":"function","name":"a","line":3},{"kind":"function","name":"b","line":4},
        {"kind":"function","name":"c","line":5,"endLine":9}]})"},
    {"detailUpToEightyCharacters",
     R"({"path":"/p/a.ts","symbols":[
        {"kind":"class","name":"a","line":1,"detail":"12345678901234567890123456789012345678901234567890123456789012345678901234567890"},
        {"kind":"class","name":"b","line":2,"detail":"123456789012345678901234567890123456789012345678901234567890123456789012345678901"}]})",
     R"({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[
        {"kind":"class","name":"a","line":1,"detail":"12345678901234567890123456789012345678901234567890123456789012345678901234567890"},
        {"kind":"class","name":"b","line":2}]})"},
    {"confidenceBelowHighOnly",
     R"({"path":"/p/a.ts","symbols":[{"kind":"f","name":"a","line":1,"confidence":"high"},
        {"kind":"f","name":"b","line":2,"confidence":""},{"kind":"f","name":"c","line":3,"confidence":"medium"},
        {"kind":"f","name":"d","line":4,"confidence":"low"}]})",
     R"({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[
        {"kind":"f","name":"a","line":1},{"kind":"f","name":"b","line":2},
        {"kind":"f","name":"c","line":3,"confidence":"medium"},{"kind":"f","name":"d","line":4,"confidence":"low"}]})"},
    {"fourLevelsOfMembers",
     R"({"path":"/p/a.ts","symbols":[{"kind":"k","name":"l0","line":1,"members":[{"kind":"k","name":"l1","line":2,
        "members":[{"kind":"k","name":"l2","line":3,"members":[{"kind":"k","name":"l3","line":4,
        "members":[{"kind":"k","name":"l4","line":5}]}]}]}]}]})",
     R"({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[{"kind":"k","name":"l0","line":1,
        "members":[{"kind":"k","name":"l1","line":2,"members":[{"kind":"k","name":"l2","line":3,
        "members":[{"kind":"k","name":"l3","line":4}]}]}]}]})"},
    {"relationNamesAcrossFilesOnce",
     R"({"path":"/p/src/a.ts","symbols":[{"kind":"function","name":"a","line":1,
        "calls":[{"name":"near","line":5},{"name":"self","path":"/p/src/a.ts","line":6},
                 {"name":"far","path":"/p/src/b.ts","line":7},{"name":"far","path":"/p/src/b.ts","line":7}],
        "calledBy":[{"name":"out","path":"/elsewhere/c.ts","line":2}],"calledByTotal":412}]})",
     R"({"path":"src/a.ts","language":null,"summary":null,"mode":null,"symbols":[{"kind":"function","name":"a","line":1,
        "calls":["near","self","far @ src/b.ts:7"],"calledBy":["out @ /elsewhere/c.ts:2"],"calledByTotal":412}]})"},
    {"signatures",
     R"J({"path":"/p/a.ts","symbols":[
        {"kind":"f","name":"a","line":1,"parameters":[{"name":"path","type":"string"},{"name":"retries","type":"int","default":3},
          {"text":"...rest"}],"returns":[{"text":"Result"},{"text":"Other"}]},
        {"kind":"f","name":"b","line":2,"parameters":[{"name":"x","default":""}],"returns":[{"text":"1 (line 4)"},{"text":"int"}]},
        {"kind":"f","name":"c","line":3,"parameters":[]},
        {"kind":"f","name":"d","line":4,"returns":[{"text":"int"}]}]})J",
     R"J({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[
        {"kind":"f","name":"a","line":1,"signature":"(path: string, retries: int = 3, ...rest) -> Result"},
        {"kind":"f","name":"b","line":2,"signature":"(x = ) -> int"},
        {"kind":"f","name":"c","line":3,"signature":"()"},{"kind":"f","name":"d","line":4}]})J"},
    {"importsRoutesAndHttpCalls",
     R"({"path":"/p/src/a.ts","language":"ts","summary":"s","analysisSourceMode":"ast","symbols":[],
        "dependencies":[{"target":"./util","path":"/p/src/util.ts"},{"target":"lodash","path":""}],
        "routes":[{"method":"POST","path":"/login","line":8},
                  {"label":"GET /users","line":12,"calledFrom":[{"name":"loadUsers","path":"/p/web/app.js","line":30}]}],
        "httpCalls":[{"method":"GET","url":"/api/users","line":3,"routes":[{"name":"GET /users","path":"/p/srv.js","line":2}]}]})",
     R"({"path":"src/a.ts","language":"ts","summary":"s","mode":"ast","symbols":[],
        "imports":["./util -> src/util.ts","lodash"],
        "routes":["POST /login  L8","GET /users  L12  <- loadUsers @ web/app.js:30"],
        "httpCalls":["GET /api/users  L3  -> GET /users @ srv.js:2"]})"},
    {"damagedLinesKeptEvenEmpty", R"({"path":"/p/a.ts","analysisDamagedLines":[]})",
     R"({"path":"a.ts","language":null,"summary":null,"mode":null,"symbols":[],"damagedLines":[]})"},
};

class AgentOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(AgentOutline, CondensesTheAnalysis)
{
    const QVariantMap outline =
        AgentQueries::outline(json(GetParam().analysis), QStringLiteral("/p"));
    EXPECT_EQ(compact(outline), compact(json(GetParam().outline)));
}

INSTANTIATE_TEST_SUITE_P(AnalysisToOutline, AgentOutline, ::testing::ValuesIn(kOutlineCases),
                         NamedBy<&OutlineCase::name>());

// --- outline text ----------------------------------------------------------

TEST(AgentOutlineText, RendersOneLinePerFact)
{
    // This goes through both steps, so it also checks that the renderer reads the keys the
    // condenser writes. The total of 412 is printed although only one caller is listed.
    const QVariantMap analysis =
        json(R"({"path":"/p/src/user.ts","language":"ts","analysisSourceMode":"ast",
        "summary":"1 top-level symbols",
        "symbols":[{"kind":"class","name":"UserService","line":3,"endLine":40,"members":[
          {"kind":"method","name":"findAll","line":10,"endLine":20,"detail":"async",
           "parameters":[{"name":"id","type":"string"}],"returns":[{"text":"User[]"}],
           "calls":[{"name":"query","path":"/p/src/db.ts","line":7},{"name":"format","line":12}],
           "calledBy":[{"name":"loadUsers","path":"/p/web/app.ts","line":30}],"calledByTotal":412}]}],
        "dependencies":[{"target":"./db","path":"/p/src/db.ts"}],
        "routes":[{"label":"GET /users","line":12}]})");
    const QString text =
        AgentQueries::outlineText(AgentQueries::outline(analysis, QStringLiteral("/p")));
    EXPECT_EQ(text.toStdString(), "src/user.ts (ts, ast): 1 top-level symbols\n"
                                  "class UserService  L3-40\n"
                                  "  method findAll(id: string) -> User[]  L10-20  [async]\n"
                                  "      calls: query @ src/db.ts:7, format\n"
                                  "      called by: loadUsers @ web/app.ts:30 (412 in total)\n"
                                  "imports:\n"
                                  "  ./db -> src/db.ts\n"
                                  "routes:\n"
                                  "  GET /users  L12");
}

TEST(AgentOutlineText, HeaderDamagedLinesAndBareSymbols)
{
    const QString damaged = AgentQueries::outlineText(json(R"({"path":"a.py","language":"python",
        "mode":"recovered","summary":"2 top-level symbols","damagedLines":[4,9],
        "symbols":[{"kind":"function","name":"go","line":5}]})"));
    EXPECT_EQ(damaged.toStdString(), "a.py (python, recovered): 2 top-level symbols\n"
                                     "damaged lines (repaired around): 4, 9\n"
                                     "function go  L5");
    // An absent summary leaves the colon and the space after it, and absent symbols add no further
    // line.
    EXPECT_EQ(
        AgentQueries::outlineText(json(R"({"path":"a.py","language":"python","mode":"ast"})")),
        QStringLiteral("a.py (python, ast): "));
}

} // namespace
