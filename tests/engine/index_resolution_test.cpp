/*
 * Checks which definition a call in one file resolves to in another, and the tables and statistics
 * that a finished index holds. The projects are written by hand as File literals, turned into
 * FileFacts, stored in a Snapshot under their paths and completed by detail::finishSnapshot; only
 * then is resolve() asked for an Edge. A parameterized table covers single calls that need nothing
 * on disk, while the project tie-break uses temporary directories with real marker files. The last
 * tests put call sites into the facts themselves, so that edges are built for the whole project
 * and can be compared with separate resolutions.
 */
#include "index/IndexInternals.h"

#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace ProjectIndex;

namespace {

// Compact builders for hand-made facts.
struct Def {
    QString kind;
    QString name;
    // Empty for a free function or a class, the class name for a method. A constructor repeats its
    // own name here, as in {"constructor", "Invoice", "Invoice", 4}.
    QString owner;
    // The default matters beyond brevity: the line is part of the definition key, so {"function",
    // "main"} gets the key function|main|1, which bare() names as the caller.
    int line = 1;
    bool declaration = false;
    QString scope;
    bool test = false;
};

// One project file. Its path and language are given once and toFacts() repeats them in each
// definition, so the two cannot disagree.
struct File {
    QString path;
    QString language;
    QVector<Def> definitions;
    QVector<Import> imports;
};

// Leaves callSites unset, so a snapshot made from these facts alone has nothing to build edges
// from; tests about edges add the sites to the returned facts.
FileFacts toFacts(const File& file)
{
    FileFacts facts;
    facts.path = file.path;
    facts.language = file.language;
    for (const Def& d : file.definitions) {
        // The key is kind|name|line: {"method", "persist", "Repo", 3} becomes method|persist|3.
        // The owner is not part of it, and the fromKey of a call site must use the same spelling
        // to name its caller.
        facts.definitions.append(
            Definition{file.path, file.language, d.name, d.kind, d.owner,
                       QStringLiteral("%1|%2|%3").arg(d.kind, d.name).arg(d.line), d.line,
                       d.declaration, d.scope, QString(), 0, d.test});
    }
    facts.imports = file.imports;
    return facts;
}

// Builds a finished snapshot from the files. The root matters to the project tie-break, which
// searches upwards from the caller; the other tests keep /p, a path that is never created.
std::shared_ptr<Snapshot> makeSnapshot(const QVector<File>& files,
                                       const QString& root = QStringLiteral("/p"))
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->root = root;
    for (const File& file : files)
        snapshot->files.insert(file.path, toFacts(file));
    // The timer has to be running before it is handed over, because the elapsed time of a
    // QElapsedTimer that was never started is undefined.
    QElapsedTimer timer;
    timer.start();
    // Comes after the loop because the definitions, pairs and name index are derived from the
    // files already inserted. Files added later would be missing from those tables.
    detail::finishSnapshot(*snapshot, detail::BuildFigures(), timer);
    return snapshot;
}

// One call and its expected outcome. The target fields are compared only when evidence is set, so
// unresolved rows leave them empty.
struct ResolveCase {
    const char* title;
    QVector<File> files; // the first file makes the call
    CallSite site;
    const char* evidence; // empty: unresolved
    const char* targetPath;
    const char* targetOwner;
    int targetLine = 0; // 0: not checked
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// ResolveCase. It reads the first character of evidence, which must therefore be a string,
// possibly empty, and not null.
void PrintTo(const ResolveCase& c, std::ostream* os)
{
    *os << c.title << " (" << (*c.evidence ? c.evidence : "unresolved") << ")";
}

// Carries no state of its own. The table runs under the suite name ResolutionSteps/CallResolution,
// so the plain TESTs that also use CallResolution do not mix two fixture classes in one suite.
class CallResolution : public ::testing::TestWithParam<ResolveCase> {};

// Resolves the call from the first file of the case. A miss must leave the edge as it was, and a
// hit must fill the target, the caller's path and the call's line.
TEST_P(CallResolution, EvidenceAndTarget)
{
    const ResolveCase& c = GetParam();
    const auto snapshot = makeSnapshot(c.files);
    Edge edge;
    // A marker that no resolution step produces: if it is gone after a failed resolve(), the edge
    // was written to although nothing was found.
    edge.evidence = QStringLiteral("untouched");
    const bool resolved = snapshot->resolve(c.files.first().path, c.site, &edge);
    if (QString::fromUtf8(c.evidence).isEmpty()) {
        EXPECT_FALSE(resolved);
        EXPECT_EQ(edge.evidence, "untouched");
        return;
    }
    // Fatal, because after an unexpected miss the comparisons below would only report the contents
    // of an unfilled edge.
    ASSERT_TRUE(resolved);
    EXPECT_EQ(edge.evidence, QString::fromUtf8(c.evidence));
    // Confidence follows from the evidence alone: import is high, unique-name is low, and the
    // rest, here qualifier and package, is medium. A new kind of evidence falls under medium
    // unless this expression is extended.
    EXPECT_EQ(edge.confidence, edge.evidence == "import"        ? "high"
                               : edge.evidence == "unique-name" ? "low"
                                                                : "medium");
    EXPECT_EQ(edge.target.path, QString::fromUtf8(c.targetPath));
    // The edge carries the name of the definition, not the one written at the call. The
    // importAlias row calls load, bound to fetchUsers, and expects fetchUsers; another row that
    // calls load would be held to the same target name.
    EXPECT_EQ(edge.target.name, c.site.name == "load" ? "fetchUsers" : c.site.name);
    EXPECT_EQ(edge.target.owner, QString::fromUtf8(c.targetOwner));
    if (c.targetLine)
        EXPECT_EQ(edge.target.line, c.targetLine);
    EXPECT_EQ(edge.fromPath, c.files.first().path);
    EXPECT_EQ(edge.line, c.site.line);
}

CallSite bare(const QString& name)
{
    return CallSite{"function|main|1", "main", "function", 1, name, QString(), 2};
}

// Replaces the key but keeps main in the other caller fields. Cases with this or $this therefore
// depend on fromKey matching a definition in the calling file, since nothing else in the site
// leads to the caller's owner.
CallSite qualified(const QString& name, const QString& qualifier,
                   const QString& fromKey = "function|main|1")
{
    CallSite site = bare(name);
    site.qualifier = qualifier;
    site.fromKey = fromKey;
    return site;
}

// Uses the path both as the written module and as the file it leads to. Imports that lead out of
// the project are spelled out in the table with an empty second field. Bindings go from local name
// to exported name, with * for the whole module.
Import imported(const QString& path, const QHash<QString, QString>& bindings = {})
{
    return Import{path, path, bindings};
}

// Shared import target. Its remove belongs to Client, so a call api.remove through a namespace
// import must miss, while api.list finds the free function.
const File kApi{"/p/api.js",
                "script",
                {{"function", "fetchUsers"}, {"function", "list"}, {"method", "remove", "Client"}},
                {}};

// Many rows come in pairs that show a rule from both sides. A re-export chain through r1, r2 and
// r3 still resolves as import, but with r4 added the call falls back to unique-name. A function
// run is found as package in the caller's folder, yet stays unresolved in /p/x. A claim by an
// outside import ends the search even when the project has a function of that name. New rows must
// list the calling file first and have a title of their own, because GoogleTest rejects duplicate
// test names.
INSTANTIATE_TEST_SUITE_P(
    ResolutionSteps, CallResolution,
    ::testing::Values(
        ResolveCase{"emptyName",
                    {{"/p/a.js", "script", {}, {imported("/p/api.js")}}, kApi},
                    bare(""),
                    "",
                    "",
                    ""},
        ResolveCase{"localDefinitionWins",
                    {{"/p/a.js", "script", {{"function", "list"}}, {imported("/p/api.js")}}, kApi},
                    bare("list"),
                    "",
                    "",
                    ""},
        ResolveCase{
            "importAlias",
            {{"/p/a.js", "script", {}, {imported("/p/api.js", {{"load", "fetchUsers"}})}}, kApi},
            bare("load"),
            "import",
            "/p/api.js",
            ""},
        ResolveCase{
            "defaultBindingLooksUpLocalName",
            {{"/p/a.js", "script", {}, {imported("/p/api.js", {{"fetchUsers", "default"}})}}, kApi},
            bare("fetchUsers"),
            "import",
            "/p/api.js",
            ""},
        ResolveCase{"namespaceImport",
                    {{"/p/a.js", "script", {}, {imported("/p/api.js", {{"api", "*"}})}}, kApi},
                    qualified("list", "api"),
                    "import",
                    "/p/api.js",
                    ""},
        ResolveCase{"namespaceImportSkipsMethods",
                    {{"/p/a.js", "script", {}, {imported("/p/api.js", {{"api", "*"}})}}, kApi},
                    qualified("remove", "api"),
                    "",
                    "",
                    ""},
        ResolveCase{"importedTypeMember",
                    {{"/p/a.js", "script", {}, {imported("/p/repo.js", {{"Repo", "Repo"}})}},
                     {"/p/repo.js", "script", {{"class", "Repo"}, {"method", "find", "Repo"}}, {}}},
                    qualified("find", "Repo"),
                    "import",
                    "/p/repo.js",
                    "Repo"},
        ResolveCase{"outsideImportClaimsName",
                    {{"/p/a.js", "script", {}, {Import{"fs", "", {{"readFile", "readFile"}}}}},
                     {"/p/lib/io.js", "script", {{"function", "readFile"}}, {}}},
                    bare("readFile"),
                    "",
                    "",
                    ""},
        ResolveCase{"outsideImportClaimsQualifierHead",
                    {{"/p/a.js", "script", {}, {Import{"fs", "", {{"fs", "*"}}}}},
                     {"/p/lib/io.js", "script", {{"function", "readFile"}}, {}}},
                    qualified("readFile", "fs.promises"),
                    "",
                    "",
                    ""},
        ResolveCase{"includedDeclarationPairsWithDefinition",
                    {{"/p/main.cpp", "cpp", {}, {imported("/p/net.h")}},
                     {"/p/net.h", "cpp", {{"function", "connect", "", 3, true}}, {}},
                     {"/p/net.cpp", "cpp", {{"function", "connect", "", 9}}, {}}},
                    bare("connect"),
                    "import",
                    "/p/net.cpp",
                    ""},
        ResolveCase{
            "pairedDefinitionInCallingFileEndsResolution",
            {{"/p/main.cpp", "cpp", {{"method", "sanitize", "Util", 20}}, {imported("/p/util.h")}},
             {"/p/util.h", "cpp", {{"method", "sanitize", "Util", 3, true}}, {}},
             {"/p/x/Util.java", "java", {{"method", "sanitize", "Util", 5}}, {}}},
            qualified("sanitize", "Util"),
            "",
            "",
            ""},
        ResolveCase{"scopeMatchesNamespaceQualifier",
                    {{"/p/main.cpp", "cpp", {}, {imported("/p/conn.h")}},
                     {"/p/conn.h",
                      "cpp",
                      {{"function", "connect", "", 3, false, "io"},
                       {"function", "connect", "", 8, false, "net"}},
                      {}}},
                    qualified("connect", "app::net::"),
                    "import",
                    "/p/conn.h",
                    "",
                    8},
        ResolveCase{
            "reExportChainOfThree",
            {{"/p/a.js", "script", {}, {imported("/p/r1.js", {{"Button", "Button"}})}},
             {"/p/r1.js", "script", {}, {imported("/p/r2.js", {{"Button", "Button"}})}},
             {"/p/r2.js", "script", {}, {imported("/p/r3.js", {{"Button", "Button"}})}},
             {"/p/r3.js", "script", {}, {imported("/p/ui/button.js", {{"Button", "Button"}})}},
             {"/p/ui/button.js", "script", {{"component", "Button"}}, {}}},
            bare("Button"),
            "import",
            "/p/ui/button.js",
            ""},
        ResolveCase{
            "reExportChainOfFourFallsBackToName",
            {{"/p/a.js", "script", {}, {imported("/p/r1.js", {{"Button", "Button"}})}},
             {"/p/r1.js", "script", {}, {imported("/p/r2.js", {{"Button", "Button"}})}},
             {"/p/r2.js", "script", {}, {imported("/p/r3.js", {{"Button", "Button"}})}},
             {"/p/r3.js", "script", {}, {imported("/p/r4.js", {{"Button", "Button"}})}},
             {"/p/r4.js", "script", {}, {imported("/p/ui/button.js", {{"Button", "Button"}})}},
             {"/p/ui/button.js", "script", {{"component", "Button"}}, {}}},
            bare("Button"),
            "unique-name",
            "/p/ui/button.js",
            ""},
        ResolveCase{"selfCallByOwner",
                    {{"/p/app/Service.java", "java", {{"method", "persist", "Repo", 3}}, {}},
                     {"/p/x/Repo.java", "java", {{"method", "save", "Repo"}}, {}},
                     {"/p/y/Cart.java", "java", {{"method", "save", "Cart"}}, {}}},
                    qualified("save", "this", "method|persist|3"),
                    "qualifier",
                    "/p/x/Repo.java",
                    "Repo"},
        // $this names the caller's own class: another class's method of the
        // name is not reached, the own class's is.
        ResolveCase{"phpThisOfAnotherClass",
                    {{"/p/app/Service.php", "php", {{"method", "persist", "Other", 3}}, {}},
                     {"/p/x/Repo.php", "php", {{"method", "saveAll", "Repo"}}, {}}},
                    qualified("saveAll", "$this", "method|persist|3"),
                    "",
                    "",
                    ""},
        ResolveCase{"phpThisOfTheOwnClass",
                    {{"/p/app/Service.php", "php", {{"method", "persist", "Repo", 3}}, {}},
                     {"/p/x/Repo.php", "php", {{"method", "saveAll", "Repo"}}, {}}},
                    qualified("saveAll", "$this", "method|persist|3"),
                    "qualifier",
                    "/p/x/Repo.php",
                    "Repo"},
        ResolveCase{"ambiguousMethod",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/x/o.js", "script", {{"method", "total", "A"}}, {}},
                     {"/p/y/o.js", "script", {{"method", "total", "B"}}, {}}},
                    qualified("total", "order"),
                    "",
                    "",
                    ""},
        ResolveCase{"distinctiveMethod",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/x/o.js", "script", {{"method", "computeTotal", "Invoice"}}, {}}},
                    qualified("computeTotal", "order"),
                    "unique-name",
                    "/p/x/o.js",
                    "Invoice"},
        ResolveCase{"fieldCallSkipsCallersOwnType",
                    {{"/p/a.js", "script", {{"method", "refresh", "Invoice", 3}}, {}},
                     {"/p/x/o.js", "script", {{"method", "computeTotal", "Invoice"}}, {}}},
                    qualified("computeTotal", "this.cache", "method|refresh|3"),
                    "",
                    "",
                    ""},
        ResolveCase{"ownTypeNameKeepsOwnMethod",
                    {{"/p/a.js", "script", {{"method", "refresh", "Invoice", 3}}, {}},
                     {"/p/x/o.js", "script", {{"method", "computeTotal", "Invoice"}}, {}}},
                    qualified("computeTotal", "Invoice", "method|refresh|3"),
                    "qualifier",
                    "/p/x/o.js",
                    "Invoice"},
        ResolveCase{
            "testIsNoTarget",
            {{"/p/a.rs", "rust", {}, {}},
             {"/p/x/t.rs", "rust", {{"function", "parse_header", "", 1, false, "", true}}, {}}},
            bare("parse_header"),
            "",
            "",
            ""},
        ResolveCase{"plainMethodNameNotDistinctive",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/x/o.js", "script", {{"method", "totals", "Invoice"}}, {}}},
                    qualified("totals", "order"),
                    "",
                    "",
                    ""},
        ResolveCase{"capitalisedQualifierNeedsOwner",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/x/o.js", "script", {{"method", "computeTotal", "Invoice"}}, {}}},
                    qualified("computeTotal", "Order"),
                    "",
                    "",
                    ""},
        ResolveCase{
            "shortNameElsewhere",
            {{"/p/a.js", "script", {}, {}}, {"/p/x/r.js", "script", {{"function", "run"}}, {}}},
            bare("run"),
            "",
            "",
            ""},
        ResolveCase{
            "genericNameElsewhere",
            {{"/p/a.js", "script", {}, {}}, {"/p/x/r.js", "script", {{"function", "render"}}, {}}},
            bare("render"),
            "",
            "",
            ""},
        ResolveCase{"uniqueName",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/x/r.js", "script", {{"function", "renderChart"}}, {}}},
                    bare("renderChart"),
                    "unique-name",
                    "/p/x/r.js",
                    ""},
        ResolveCase{
            "sameFolderIgnoresName",
            {{"/p/a.js", "script", {}, {}}, {"/p/r.js", "script", {{"function", "run"}}, {}}},
            bare("run"),
            "package",
            "/p/r.js",
            ""},
        ResolveCase{"sameFolderWinsOverOtherFolder",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/f.js", "script", {{"function", "formatDate"}}, {}},
                     {"/p/x/f.js", "script", {{"function", "formatDate"}}, {}}},
                    bare("formatDate"),
                    "package",
                    "/p/f.js",
                    ""},
        ResolveCase{"twoInSameFolder",
                    {{"/p/a.js", "script", {}, {}},
                     {"/p/f.js", "script", {{"function", "formatDate"}}, {}},
                     {"/p/g.js", "script", {{"function", "formatDate"}}, {}}},
                    bare("formatDate"),
                    "",
                    "",
                    ""},
        ResolveCase{"constructorCallPrefersClass",
                    {{"/p/cart/Cart.java", "java", {{"method", "checkout", "Invoice", 3}}, {}},
                     {"/p/billing/Invoice.java",
                      "java",
                      {{"class", "Invoice"}, {"constructor", "Invoice", "Invoice", 4}},
                      {}}},
                    qualified("Invoice", "new", "method|checkout|3"),
                    "unique-name",
                    "/p/billing/Invoice.java",
                    ""},
        ResolveCase{"unreachableHeader",
                    {{"/p/main.cpp", "cpp", {}, {}},
                     {"/p/x/geo.h", "cpp", {{"function", "scaleShape"}}, {}}},
                    bare("scaleShape"),
                    "",
                    "",
                    ""}),
    NamedBy<&ResolveCase::title>());

// Both C# files define find in a class Repo, so the qualifier alone leaves two candidates and the
// project around the caller has to decide.
TEST(CallResolution, QualifierTieBrokenByNearestProject)
{
    // The project markers are looked up on disk, so they are really written. The source files
    // exist only as facts in the snapshot.
    TempDir dir;
    dir.write("One/One.csproj", "<Project/>");
    dir.write("Two/Two.xcodeproj/project.pbxproj", "x");
    // Placed in src, next to lib and not inside it, so that the match cannot come from sharing a
    // folder with Repo.cs.
    const QString caller = dir.filePath("One/src/Caller.cs");
    const QVector<File> files = {
        {caller, "csharp", {}, {}},
        {dir.filePath("One/lib/Repo.cs"), "csharp", {{"method", "find", "Repo"}}, {}},
        {dir.filePath("Two/lib/Repo.cs"), "csharp", {{"method", "find", "Repo"}}, {}}};
    Edge edge;
    // The snapshot is a temporary that is gone after this statement. The edge can still be read
    // below because it holds its target by value.
    ASSERT_TRUE(makeSnapshot(files, dir.path())->resolve(caller, qualified("find", "Repo"), &edge));
    EXPECT_EQ(edge.evidence, "qualifier-project");
    EXPECT_EQ(edge.target.path, dir.filePath("One/lib/Repo.cs"));

    // Without a project marker between the caller and the root there is no tie-break.
    const QString loose = dir.filePath("loose/Caller.cs");
    // Changing the copy leaves files intact for the later check. Only the caller moves, to a
    // folder with no marker, while both candidates stay in their projects.
    QVector<File> withLoose = files;
    withLoose.first().path = loose;
    EXPECT_FALSE(
        makeSnapshot(withLoose, dir.path())->resolve(loose, qualified("find", "Repo"), &edge));
    // The calling path is not in the snapshot and no file defines renderChart; the result must be
    // a plain miss.
    EXPECT_FALSE(
        makeSnapshot(files, dir.path())->resolve("/elsewhere.cs", bare("renderChart"), &edge));

    // The search stops at the root even when the root is written with a
    // trailing slash: a project file above it is never found.
    TempDir outer;
    // This marker lies one level above the root used below. If the search climbed that far, the
    // caller and src/lib/Repo.cs would share the Outer project and the tie would wrongly be broken
    // in favour of that file.
    outer.write("Outer.csproj", "<Project/>");
    outer.write("src/One/One.csproj", "<Project/>");
    const QString inner = outer.filePath("src/loose/Caller.cs");
    const QVector<File> nested = {
        {inner, "csharp", {}, {}},
        {outer.filePath("src/One/lib/Repo.cs"), "csharp", {{"method", "find", "Repo"}}, {}},
        {outer.filePath("src/lib/Repo.cs"), "csharp", {{"method", "find", "Repo"}}, {}}};
    // The caller is in src/loose, so the search may look there and in src, which hold no marker,
    // and must then stop although the root text ends in a slash.
    EXPECT_FALSE(makeSnapshot(nested, outer.filePath("src") + "/")
                     ->resolve(inner, qualified("find", "Repo"), &edge));
}

// The function draw has two definitions, and its declaration in widget.h is paired with the one in
// widget.cpp, the file of the same base name. The function both is defined in a.cpp and b.cpp,
// neither of which matches the header, so it stays unpaired.
TEST(IndexTables, DeclarationPairingAndEdgeTables)
{
    const auto snapshot = makeSnapshot({
        {"/p/widget.h",
         "cpp",
         {{"function", "draw", "", 2, true}, {"function", "both", "", 3, true}},
         {}},
        {"/p/widget.cpp", "cpp", {{"function", "draw", "", 5}}, {}},
        {"/p/other.cpp", "cpp", {{"function", "draw", "", 7}}, {}},
        {"/p/a.cpp", "cpp", {{"function", "both", "", 1}}, {}},
        {"/p/b.cpp", "cpp", {{"function", "both", "", 1}}, {}},
    });
    // Table keys are the path, a bar and the definition key. The default is -1 because 0 is a
    // valid index into definitions; the assertion after it keeps a missing pair from being used as
    // an index.
    const int paired = snapshot->declarationPairs.value("/p/widget.h|function|draw|2", -1);
    ASSERT_GE(paired, 0);
    EXPECT_EQ(snapshot->definitions.at(paired).path, "/p/widget.cpp");
    // The reverse table, from a definition to the declarations paired with it.
    EXPECT_EQ(snapshot->declarationsByKey.value("/p/widget.cpp|function|draw|5").size(), 1);
    EXPECT_FALSE(snapshot->declarationPairs.contains("/p/widget.h|function|both|3"));
    EXPECT_EQ(snapshot->stats.value("declarationsPaired").toInt(), 1);
    // The name index counts declarations as well: one draw in widget.h and one each in widget.cpp
    // and other.cpp make three.
    EXPECT_EQ(snapshot->nameIndex.values("draw").size(), 3);
}

// Repeats the steps of makeSnapshot() because the call sites must be in the facts before
// finishSnapshot() runs.
TEST(IndexTables, StatisticsCountEveryCallSite)
{
    File caller{"/p/a.js",
                "script",
                {{"function", "main"}},
                {imported("/p/api.js", {{"load", "fetchUsers"}})}};
    FileFacts facts = toFacts(caller);
    // Two calls to load resolve through the alias and nothingHere does not. The last site has an
    // empty caller key, as for a call outside any function.
    facts.callSites = {bare("load"), bare("nothingHere"), CallSite{"", "", "", 0, "load", "", 9}};
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->files.insert(facts.path, facts);
    snapshot->files.insert(kApi.path, toFacts(kApi));
    QElapsedTimer timer;
    timer.start();
    detail::finishSnapshot(*snapshot, detail::BuildFigures(), timer);

    EXPECT_EQ(snapshot->stats.value("callSites").toInt(), 3);
    // Each resolved call gives its own edge even when the target is the same, so three sites split
    // into two edges and one unresolved call.
    EXPECT_EQ(snapshot->stats.value("crossFileEdges").toInt(), 2);
    EXPECT_EQ(snapshot->stats.value("unresolvedCallSites").toInt(), 1);
    EXPECT_EQ(snapshot->stats.value("edgesByEvidence").toMap().value("import").toInt(), 2);
    EXPECT_EQ(snapshot->stats.value("edgesByLanguage").toMap().value("script").toInt(), 2);
    EXPECT_EQ(snapshot->outgoing.value("/p/a.js|function|main|1"), QVector<int>{0});
    // With an empty caller key only the path and the bar remain, which keeps calls made outside a
    // function apart from those of main.
    EXPECT_EQ(snapshot->outgoing.value("/p/a.js|"), QVector<int>{1});
    // Both edges end at fetchUsers and are listed in edge order. The extra parentheses keep the
    // comma in the braces from splitting the macro argument.
    EXPECT_EQ(snapshot->incoming.value("/p/api.js|function|fetchUsers|1"), (QVector<int>{0, 1}));
    // Pins the number of statistics, so adding or removing one means changing this figure too.
    EXPECT_EQ(snapshot->stats.size(), 15);
}

// A C++ call through a lower-case receiver has every method of the name as a
// candidate, here many more than the files the caller reaches: only the one
// whose header it includes may remain.
TEST(CallResolution, ManyNamesakesLeaveTheOneReachableThroughItsHeader)
{
    QVector<File> files = {{"/p/main.cpp", "cpp", {}, {imported("/p/geo.h")}},
                           {"/p/geo.h", "cpp", {{"method", "scaleShape", "Shape", 3, true}}, {}},
                           {"/p/geo.cpp", "cpp", {{"method", "scaleShape", "Shape", 8}}, {}},
                           {"/p/other.h", "cpp", {{"method", "scaleShape", "Other", 4, true}}, {}},
                           {"/p/other.cpp", "cpp", {{"method", "scaleShape", "Other", 9}}, {}}};
    // Eight script classes, View0 to View7, each add a scaleShape in a folder the caller does not
    // import. With the two definitions and two declarations in C++ there are twelve entries of
    // that name.
    for (int i = 0; i < 8; ++i)
        files.append({QStringLiteral("/p/web/view%1.js").arg(i),
                      "script",
                      {{"method", "scaleShape", QStringLiteral("View%1").arg(i), 2}},
                      {}});
    const CallSite site = qualified("scaleShape", "shape");
    Edge edge;
    ASSERT_TRUE(makeSnapshot(files)->resolve("/p/main.cpp", site, &edge));
    EXPECT_EQ(edge.evidence, "unique-name");
    EXPECT_EQ(edge.target.path, "/p/geo.cpp");
    EXPECT_EQ(edge.target.line, 8);

    // A second header that leads to a definition leaves two.
    files.first().imports.append(imported("/p/other.h"));
    // Now other.h leads to other.cpp as well, so Shape and Other both remain. Only the return
    // value is checked, as the edge still holds the earlier match.
    EXPECT_FALSE(makeSnapshot(files)->resolve("/p/main.cpp", site, &edge));
}

// A build resolves every call site with what it kept from earlier calls and
// files; each edge must be the one a resolution of that call alone finds.
TEST(IndexTables, BuildEdgesEqualSingleResolutions)
{
    // The files are chosen so that equal sites need different answers. Both Java files have a
    // caller with the key method|main|1, but its owner is Repo in one and Cart in the other, so a
    // result kept under the key alone would be wrong.
    const QVector<File> files = {
        {"/p/a/app.js",
         "script",
         {{"function", "main"}, {"function", "renderChart", "", 4}},
         {imported("/p/lib/api.js", {{"load", "fetchUsers"}})}},
        {"/p/a/page.js", "script", {{"function", "main"}}, {}},
        {"/p/lib/api.js", "script", {{"function", "fetchUsers"}, {"function", "list"}}, {}},
        {"/p/lib/chart.js",
         "script",
         {{"function", "renderChart"}, {"method", "computeTotal", "Invoice", 3}},
         {}},
        {"/p/java/Repo.java",
         "java",
         {{"method", "main", "Repo"}, {"method", "save", "Repo", 5}},
         {}},
        {"/p/java/Cart.java",
         "java",
         {{"method", "main", "Cart"}, {"method", "save", "Cart", 6}},
         {}},
        {"/p/main.cpp", "cpp", {{"function", "main"}}, {imported("/p/geo.h")}},
        {"/p/geo.h", "cpp", {{"function", "scaleShape", "", 2, true}}, {}},
        {"/p/geo.cpp", "cpp", {{"function", "scaleShape", "", 7}}, {}},
    };
    // Each of the nine files gets all seven sites, whether or not they suit its language, which
    // gives 63 calls and many chances for a kept result to leak from one file into the next.
    const QVector<CallSite> sites = {bare("load"),
                                     bare("renderChart"),
                                     qualified("computeTotal", "order"),
                                     qualified("save", "this", "method|main|1"),
                                     bare("scaleShape"),
                                     bare("fetchUsers"),
                                     qualified("list", "api")};
    auto snapshot = std::make_shared<Snapshot>();
    for (const File& file : files) {
        FileFacts facts = toFacts(file);
        facts.callSites = sites;
        snapshot->files.insert(facts.path, facts);
    }
    QElapsedTimer timer;
    timer.start();
    detail::finishSnapshot(*snapshot, detail::BuildFigures(), timer);

    // Edges are compared as text, so a failure shows caller, target, line and evidence in readable
    // form.
    QStringList built;
    for (const Edge& edge : snapshot->edges)
        built << QStringLiteral("%1 %2 -> %3:%4 %5")
                     .arg(edge.fromPath, edge.fromKey, edge.target.path)
                     .arg(edge.target.line)
                     .arg(edge.evidence);
    QStringList alone;
    // The lists are compared in order, so the files must be visited in the order the build uses;
    // any other order would fail even with the same edges.
    for (const QString& path : detail::tableOrder(*snapshot)) {
        for (const CallSite& site : snapshot->files.value(path).callSites) {
            Edge edge;
            // Unresolved calls add no text, just as they add no edge to the snapshot.
            if (snapshot->resolve(path, site, &edge))
                alone << QStringLiteral("%1 %2 -> %3:%4 %5")
                             .arg(edge.fromPath, edge.fromKey, edge.target.path)
                             .arg(edge.target.line)
                             .arg(edge.evidence);
        }
    }
    EXPECT_EQ(built, alone);
    // Calls that differ from file to file: a local renderChart keeps app.js's
    // call at home, while page.js reaches the one beside it.
    EXPECT_TRUE(built.contains("/p/a/page.js function|main|1 -> /p/a/app.js:4 package"));
    // The evidence is left off because filter() matches parts of a string: an edge from app.js to
    // the renderChart in chart.js fails here whatever step found it.
    EXPECT_TRUE(built.filter("/p/a/app.js function|main|1 -> /p/lib/chart.js:1").isEmpty());
    EXPECT_TRUE(built.contains("/p/main.cpp function|main|1 -> /p/geo.cpp:7 import"));
}

} // namespace
