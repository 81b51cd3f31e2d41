// The app-side index: edge resolution, cache files, the project analyzer and the
// text-based cross-file relations, with fake engines that map paths to answers.

#include "AppTestSupport.h"

#include "bridge/EnginePayloadAdapter.h"
#include "model/IndexRecords.h"
#include "services/ProjectIndexBuilder.h"
#include "services/ProjectRelationships.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

IndexFact fact(const QString& kind, const QString& name, const QString& file,
               std::optional<QString> binding = {})
{
    IndexFact f;
    f.kind = kind;
    f.name = name;
    f.file = file;
    f.line = 4;
    f.binding = std::move(binding);
    return f;
}

FileAnalysis withFacts(const QString& path, const QVector<IndexFact>& definitions,
                       const QVector<IndexFact>& imports, const QVector<IndexFact>& calls)
{
    FileAnalysis analysis = FileAnalysis::skeleton(path, path.section('/', -1), "script");
    // Facts must be given a value before the arrow accesses below may fill them.
    analysis.indexFacts = IndexFacts{};
    analysis.indexFacts->definitions = definitions;
    analysis.indexFacts->imports = imports;
    analysis.indexFacts->callSites = calls;
    return analysis;
}

// Puts the six fields of an edge on one line, in a fixed order, so that comparing lists checks the
// fields and the order of the edges together.
QStringList edgeTexts(const QVector<CallEdge>& edges)
{
    QStringList texts;
    for (const CallEdge& edge : edges) {
        texts.append(QStringList{edge.from, edge.to, edge.fromName, edge.toName, edge.confidence,
                                 edge.evidence}
                         .join(' '));
    }
    return texts;
}

// A fake engine that answers --dump-file PATH with the file PATH.json beside the
// script's answers, logs every path, and fails (exit 3) for a missing answer.
QString writeMappingEngine(const TempDir& dir)
{
    // The path is logged before the answer is looked up, so the log also shows runs that end with
    // exit 3. The script appends, and the log file does not exist until the first run.
    return writeFakeEngine(dir, "echo \"$2\" >> '" + dir.filePath("log").toUtf8()
                                    + "'\n"
                                      "answer='"
                                    + dir.filePath("answers").toUtf8()
                                    + "'\"$2.json\"\n"
                                      "[ -f \"$answer\" ] || exit 3\ncat \"$answer\"\n");
}

void writeAnswer(const TempDir& dir, const QString& path, const QByteArray& json)
{
    // The path has to start with a slash: "/p/a.js" becomes answers/p/a.js.json, the same name the
    // script builds from its second argument.
    dir.write("answers" + path + ".json", json);
}

// Pastes its arguments into the JSON without escaping, so the path may hold no quotes or
// backslashes, and symbols and dependencies must already be valid JSON arrays.
QByteArray scriptAnswer(const QString& path, const QByteArray& symbols,
                        const QByteArray& dependencies = "[]", const char* language = "script")
{
    return "{\"path\":\"" + path.toUtf8() + "\",\"fileName\":\"f\",\"language\":\"" + language
           + "\",\"summary\":\"\",\"analysisSourceMode\":\"ast\",\"symbols\":" + symbols
           + ",\"dependencies\":" + dependencies + "}";
}

FileTreeEntry fileEntry(const QString& path, const QString& type)
{
    FileTreeEntry entry;
    entry.id = entry.path = path;
    entry.name = path.section('/', -1);
    entry.fileType = type;
    return entry;
}

} // namespace

TEST(AppSideIndex, ResolvesEdgesByImportBindingAndName)
{
    {
        ProjectIndexBuilder builder("/p");
        builder.buildIndex(
            {withFacts("/p/a.js", {}, {fact("import", "bar", "/p/a.js", QString("foo"))},
                       {fact("call", "foo", "/p/a.js")}),
             withFacts("/q/b.js", {fact("function", "bar", "/q/b.js")}, {}, {}),
             withFacts("/p/c.js", {fact("function", "foo", "/p/c.js")}, {}, {})});
        EXPECT_EQ(edgeTexts(builder.callEdges("/p/a.js")),
                  (QStringList{"/p/a.js /q/b.js foo bar high import_binding",
                               "/p/a.js /p/c.js foo foo medium same_package"}));
    }
    {
        // The import binds foo elsewhere: the calling file's own foo gives no edge.
        ProjectIndexBuilder builder("/p");
        builder.buildIndex({withFacts("/p/a.js", {fact("function", "foo", "/p/a.js")},
                                      {fact("import", "foo", "/p/a.js", QString("foo"))},
                                      {fact("call", "foo", "/p/a.js")}),
                            withFacts("/q/b.js", {fact("function", "foo", "/q/b.js")}, {}, {})});
        EXPECT_EQ(edgeTexts(builder.callEdges("/p/a.js")),
                  (QStringList{"/p/a.js /q/b.js foo foo high import_binding"}));
        // Callers are looked up by the called name and its defining file together; the right name
        // with another file finds nothing.
        EXPECT_EQ(builder.calledByEdges("foo", "/q/b.js").size(), 1);
        EXPECT_TRUE(builder.calledByEdges("foo", "/q/other.js").isEmpty());
    }
    {
        // Covers the weaker kinds of evidence. The import of g has no binding, and the call to g
        // is filed under "/p/./a.js", a different spelling of the caller's path. That edge keeps
        // the spelling as given and rests on the name alone, hence low confidence.
        ProjectIndexBuilder builder("/p");
        const QVector<FileAnalysis> analyses{
            withFacts("/p/a.js", {fact("function", "f", "/p/a.js")},
                      {fact("import", "g", "/p/a.js")},
                      {fact("call", "f", "/p/a.js"), fact("call", "g", "/p/./a.js")}),
            withFacts("/r/x.js", {fact("function", "g", "/r/x.js")}, {}, {})};
        const ProjectIndex first = builder.buildIndex(analyses);
        EXPECT_EQ(edgeTexts(first.resolvedEdges),
                  (QStringList{"/p/a.js /p/a.js f f medium same_file",
                               "/p/./a.js /r/x.js g g low distinctive_name"}));
        // A builder keeps its facts and edges between builds, which is why the other cases start
        // with a fresh one.
        const ProjectIndex second = builder.buildIndex(analyses);
        EXPECT_EQ(second.definitions.size(), 4); // facts duplicated
        // The 2 edges of the first build stay. The second pass sees f and g with 2 definitions and
        // 2 calls apiece, so it adds 2 x 2 for f and 2 x 2 for g, 8 in all.
        EXPECT_EQ(second.resolvedEdges.size(), 2 + 8);
    }
    // Directories are compared as text, without resolving "/./". A trailing slash does not open a
    // new level, so "/a/b/" counts as lying in "/a", and bare file names share one package.
    EXPECT_FALSE(ProjectIndexBuilder::isSamePackage("/p/./a.js", "/p/a.js"));
    EXPECT_TRUE(ProjectIndexBuilder::isSamePackage("/a/b/", "/a/c"));
    EXPECT_TRUE(ProjectIndexBuilder::isSamePackage("a.js", "b.js"));
}

TEST(AppSideIndex, CacheFilesAndDates)
{
    TempDir dir;
    ProjectIndexBuilder builder("/p");
    builder.buildIndex({withFacts("/p/a.js", {fact("function", "f", "/p/a.js")}, {},
                                  {fact("call", "f", "/p/a.js")})});
    const QString path = dir.filePath("cache.json");
    builder.cacheIndex(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written.value("parserVersion").toString(), "1.0");
    EXPECT_EQ(written.value("fileChecksums").toObject(), QJsonObject());
    // Dates are stored as numbers, not as text.
    EXPECT_TRUE(written.value("buildTime").isDouble());
    EXPECT_EQ(written.value("projectRoot").toString(), "/p");

    // Reading back restores the definition of f and its edge to itself, so a loaded index needs no
    // new build.
    const std::optional<ProjectIndex> loaded = ProjectIndexBuilder::loadCachedIndex(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->definitions.size(), 1);
    EXPECT_EQ(loaded->resolvedEdges.size(), 1);

    // Valid JSON that lacks a required key is treated like a missing or empty file: the loader
    // returns no index and does not throw.
    QJsonObject noBuildTime = written;
    noBuildTime.remove("buildTime");
    const QString broken = dir.write("broken.json", QJsonDocument(noBuildTime).toJson());
    for (const QString& unusable :
         {dir.filePath("missing.json"), dir.write("empty.json", ""), broken}) {
        EXPECT_FALSE(ProjectIndexBuilder::loadCachedIndex(unusable).has_value())
            << unusable.toStdString();
    }

    const ProjectIndex index = decodeRecord<ProjectIndex>(
        QJsonDocument::fromJson(
            R"({"definitions":[],"imports":[],"callSites":[],"resolvedEdges":[],"version":"1.0","scanTime":0})")
            .object());
    // Stored dates count from the start of 2001 in UTC, not from 1970, so 0 must decode to that
    // day.
    EXPECT_EQ(index.scanTime, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Unlike the cache loader, decoding a record directly throws. The default version of a fresh
    // index does not stand in for a key missing from the JSON.
    EXPECT_THROW(
        decodeRecord<ProjectIndex>(
            QJsonDocument::fromJson(
                R"({"definitions":[],"imports":[],"callSites":[],"resolvedEdges":[],"scanTime":0})")
                .object()),
        DecodeError);
    const ProjectIndex fresh;
    EXPECT_EQ(fresh.version, "1.0");
    // Allows five seconds either way, since the default scan time is taken from the clock when the
    // index is created.
    EXPECT_LE(qAbs(fresh.scanTime.msecsTo(QDateTime::currentDateTimeUtc())), 5000);
}

TEST(AppSideIndex, AnalyzerRunsTheEngineOncePerSourceFile)
{
    TempDir dir;
    // The analyzer below is given no engine path, so this object has to stay alive while it runs
    // for the fake to be found.
    const ScopedEngine engine(writeMappingEngine(dir));
    writeAnswer(dir, "/p/a.py", scriptAnswer("/p/a.py", "[]"));
    writeAnswer(dir, "/p/c.go", scriptAnswer("/p/c.go", "[]"));
    QVector<double> progress;
    const auto [analyses, index] = ProjectAnalyzer("/p").analyzeProject(
        {fileEntry("/p/a.py", "python"), fileEntry("/p/b.java", "java"), fileEntry("/p/c.go", "go"),
         fileEntry("/p/x.js", "code"), fileEntry("/p/s.scss", "scss")},
        [&](double fraction) { progress.append(fraction); });
    // Progress counts the three files sent to the engine, not the five entries: "code" and "scss"
    // are left out beforehand. The Java file has no answer and fails, yet it still moves progress
    // from 1/3 to 2/3.
    EXPECT_EQ(progress, (QVector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    // A failed file is dropped without ending the run, and the remaining analyses keep the order
    // of the entries.
    ASSERT_EQ(analyses.size(), 2);
    EXPECT_EQ(analyses.at(1).path, "/p/c.go");
    EXPECT_EQ(readLines(dir.filePath("log")), (QStringList{"/p/a.py", "/p/b.java", "/p/c.go"}));

    // With the old log gone, a log file found afterwards could only come from a new engine run.
    QFile::remove(dir.filePath("log"));
    const auto [none, emptyIndex] =
        ProjectAnalyzer("/p").analyzeProject({fileEntry("/p/x.js", "code")});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(emptyIndex.definitions.isEmpty() && emptyIndex.resolvedEdges.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("log")));
}

TEST(ProjectRelationships, AddsImportedCallsAndIncomingCallers)
{
    TempDir dir;
    const QString engine = writeMappingEngine(dir);
    writeAnswer(
        dir, "/p/b.js",
        scriptAnswer(
            "/p/b.js",
            R"([{"kind":"function","name":"bar","line":1,"snippet":"function bar() {}"}])"));
    // Supplies the incoming side: c.js depends on the selected a.js, and the snippet of useIt
    // calls foo. An "include" dependency is enough here.
    writeAnswer(
        dir, "/p/c.js",
        scriptAnswer(
            "/p/c.js",
            R"([{"kind":"function","name":"useIt","line":2,"snippet":"function useIt() { foo(); }"}])",
            R"([{"type":"include","path":"/p/a.js"}])"));
    // /p/d.js has no answer: its analysis fails and is skipped.
    const FileAnalysis selected = EnginePayloadAdapter::decode(scriptAnswer(
        "/p/a.js",
        R"J([{"kind":"function","name":"foo","line":1,"snippet":"function foo() { x . bar (1); bar(2); }"},
            {"kind":"class","name":"K","line":5,"members":[{"kind":"method","name":"m","line":6,"snippet":"bar()"}]}])J",
        R"([{"type":"import","path":"/p/b.js"},{"type":"include","path":"/p/e.js"}])"));
    // The list also holds the selected file and a Python file; neither reaches the engine, as the
    // log check below shows.
    const QVector<FileTreeEntry> entries{fileEntry("/p/a.js", "code"), fileEntry("/p/b.js", "code"),
                                         fileEntry("/p/c.js", "code"), fileEntry("/p/d.js", "code"),
                                         fileEntry("/p/notes.py", "python")};
    const FileAnalysis augmented = ProjectRelationships::augmentSelectedAnalysis(
        selected, "/p", entries, NativeAnalyzer(engine));

    const SymbolItem& foo = augmented.symbols.at(0);
    // The snippet calls bar twice, as "x . bar (1)" and "bar(2)", but the relation is added once.
    ASSERT_EQ(foo.calls.size(), 1);
    EXPECT_EQ(foo.calls.at(0).name, "bar");
    EXPECT_EQ(foo.calls.at(0).detail, "calls imported symbol");
    EXPECT_EQ(foo.calls.at(0).path, QString("/p/b.js"));
    ASSERT_EQ(foo.calledBy.size(), 1);
    EXPECT_EQ(foo.calledBy.at(0).name, "useIt");
    EXPECT_EQ(foo.calledBy.at(0).detail, "called by imported usage");
    // Methods inside a class get relations too, not just top-level symbols.
    EXPECT_EQ(augmented.symbols.at(1).members.at(0).calls.size(), 1);
    // b.js analysed once though imported and listed; the selected file never; e.js not followed.
    EXPECT_EQ(readLines(dir.filePath("log")), (QStringList{"/p/b.js", "/p/c.js", "/p/d.js"}));

    // A selected file in Python comes back unchanged, although its snippets and dependencies are
    // the same as before.
    FileAnalysis python = selected;
    python.language = "python";
    EXPECT_EQ(ProjectRelationships::augmentSelectedAnalysis(python, "/p", entries,
                                                            NativeAnalyzer(engine)),
              python);
    // Takes the name directly before an opening parenthesis, with spaces allowed between, and
    // drops the receiver: "a.b (1)" gives b. "9d()" gives nothing, not even d, because a name
    // cannot start inside a longer word.
    EXPECT_EQ(ProjectRelationships::relationNames("a.b (1); c(); 9d(); x . y(2)"),
              (QSet<QString>{"b", "c", "y"}));
}
