/*
 * Checks that the facts drawn from a file's analysis (definitions, call sites, imports, routes and
 * HTTP calls) are right and survive storage. Hand-built analysis maps go through
 * factsFromAnalysis, and the result is compared directly or after a round trip through the map
 * form, printed as compact JSON, and through the binary record written by encodeFacts and read by
 * FactsDecoder. Later tests write real source files, parse them once in full and once under
 * FactsOnlyScope, and require both analyses to encode to identical bytes. Each test builds its own
 * data; the scope's process state is the one thing that could leak between them.
 */
#include "analysis/FactsOnly.h"
#include "analysis/SymbolParser.h"
#include "index/IndexInternals.h"
#include "index/RecordCoding.h"
#include "index/ProjectIndex.h"

#include "support/EngineRunner.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using namespace ProjectIndex;

namespace {

// The facts read back from their map form (as JSON) and from their record.
std::vector<FileFacts> readBack(const FileFacts& facts, const QByteArray& json)
{
    // The map form goes in first, so index 0 is the JSON copy and index 1 the record copy.
    std::vector<FileFacts> backs{
        factsFromVariant(QJsonDocument::fromJson(json).object().toVariantMap())};
    detail::FactsDecoder decoder;
    FileFacts fromRecord;
    // The record does not carry the file's path, so the caller has to supply it before decoding;
    // the definitions read back take their own path from it.
    fromRecord.path = facts.path;
    // A record that fails to decode adds nothing, so the result then holds one entry. Callers
    // assert a size of 2 before they touch index 1.
    if (decoder.decode(detail::encodeFacts(facts), detail::FactsDepth::Everything, &fromRecord))
        backs.push_back(fromRecord);
    return backs;
}

// Builds one analysis symbol in the shape a parser hands over. Children go in members, and extra
// carries optional fields such as parameters, detail or callSites.
QVariantMap symbol(const QString& kind, const QString& name, int line,
                   const QVariantList& members = {}, const QVariantMap& extra = {})
{
    // Starting from extra means the four fixed fields are inserted last and win over an equal key
    // in extra. The members key is present even when the list is empty.
    QVariantMap map = extra;
    map.insert(QStringLiteral("kind"), kind);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("line"), line);
    map.insert(QStringLiteral("members"), members);
    return map;
}

// A plain call has an empty qualifier and no typeArguments key at all; a test that needs type
// arguments inserts the key afterwards, since absent and 0 mean different things.
QVariantMap call(const QString& name, int line, const QString& qualifier = QString())
{
    return {{"name", name}, {"line", line}, {"qualifier", qualifier}};
}

// Returns the first definition of that name, or null when there is none. The pointer reaches into
// facts, so it is valid only while facts lives unchanged; with duplicate names, later ones cannot
// be reached this way.
const Definition* findDefinition(const FileFacts& facts, const QString& name)
{
    for (const Definition& definition : facts.definitions) {
        if (definition.name == name)
            return &definition;
    }
    return nullptr;
}

// Feeds one analysis with a symbol for each owner, scope and signature rule, then looks the
// results up by name, so the order of definitions does not matter here.
TEST(FactsFromAnalysis, DefinitionsOwnersScopesAndSignatures)
{
    // The position of an entry matters once: the Java check below takes the "decl" symbol by its
    // index, 9. Inserting an entry before it means changing that index.
    const QVariantList symbols = {
        symbol("class", "Outer", 1, {symbol("class", "Inner", 2, {symbol("method", "run", 3)})}),
        symbol("function", "top", 5,
               {symbol("function", "nested", 6), symbol("variable", "local", 7)},
               {{"parameters",
                 QVariantList{QVariantMap{{"name", "x"}, {"type", "int"}, {"default", 0}},
                              QVariantMap{{"name", "y"}, {"type", ""}}}}}),
        symbol("function", "empty", 8, {}, {{"parameters", QVariantList()}}),
        symbol("function", "texty", 9, {},
               {{"parameters", QVariantList{QVariantMap{{"text", "int n"}, {"default", 5}}}}}),
        symbol("class", "Repo", 10,
               {symbol("object", "Companion", 11, {symbol("function", "create", 12)})}),
        symbol("object", "Companion", 14, {symbol("function", "make", 15)}),
        symbol("impl", "Display for Point<T>", 17, {symbol("method", "fmt", 18)}),
        symbol("extension", "Array where Element: Equatable", 20, {symbol("method", "unique", 21)}),
        symbol("category", "NSString (Additions)", 23, {symbol("method", "shout", 24)}),
        symbol("function", "decl", 26, {}, {{"detail", "declaration in namespace app::net"}}),
        symbol("function", "elsewhere", 27, {}, {{"detail", "declaration declared elsewhere"}}),
        symbol("variable", "count", 28),
        symbol("class", "L0", 30,
               {symbol("class", "L1", 31,
                       {symbol("class", "L2", 32,
                               {symbol("class", "L3", 33, {symbol("method", "deep", 34)})})})}),
    };
    // The two trailing numbers are the file's size and modification time; they are handed in by
    // the caller, so no file needs to exist at this path.
    const FileFacts facts = factsFromAnalysis(
        {{"path", "relative/file.cpp"}, {"language", "cpp"}, {"symbols", symbols}}, 42, 1234);

    // A relative path is resolved against the current directory, which is why the expected value
    // is computed at run time.
    EXPECT_EQ(facts.path, QDir::current().absoluteFilePath("relative/file.cpp"));
    EXPECT_EQ(facts.size, 42);
    EXPECT_EQ(facts.modified, 1234);
    EXPECT_FALSE(facts.failed);

    struct Expected {
        const char* name;
        const char* owner;
        const char* signature;
    };
    // Owners are reduced to a bare type name: "Display for Point<T>" gives Point, "Array where
    // Element: Equatable" gives Array, and "NSString (Additions)" gives NSString. A function owns
    // nothing, so "nested" has no owner. A Companion inside Repo passes its members to Repo, while
    // a top-level Companion keeps them. In signatures, an empty type drops the colon, a default of
    // 0 is still printed, and an empty parameter list gives "()" where a missing one gives "".
    const Expected expected[] = {
        {"Outer", "", ""},
        {"Inner", "Outer", ""},
        {"run", "Inner", ""},
        {"top", "", "(x: int = 0, y)"},
        {"nested", "", ""},
        {"empty", "", "()"},
        {"texty", "", "(int n = 5)"},
        {"create", "Repo", ""},
        {"make", "Companion", ""},
        {"fmt", "Point", ""},
        {"unique", "Array", ""},
        {"shout", "NSString", ""},
        {"L3", "L2", ""},
    };
    for (const Expected& e : expected) {
        // Every row shares the same assertion lines, so the trace is what tells a failing row
        // apart.
        SCOPED_TRACE(e.name);
        const Definition* definition = findDefinition(facts, QString::fromUtf8(e.name));
        // An ASSERT leaves the test here, before the pointer is used; an EXPECT would carry on
        // into a null dereference.
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->owner, QString::fromUtf8(e.owner));
        EXPECT_EQ(definition->signature, QString::fromUtf8(e.signature));
    }
    // A top-level variable is a value the search finds; a variable inside a
    // function is not.
    const Definition* count = findDefinition(facts, "count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->kind, QStringLiteral("variable"));
    EXPECT_EQ(findDefinition(facts, "local"), nullptr);
    // Members of a depth-3 symbol are not read.
    EXPECT_EQ(findDefinition(facts, "deep"), nullptr);

    // For a C++ file, the detail "declaration in namespace app::net" sets the declaration mark and
    // also yields the scope, the text after "namespace ".
    const Definition* declaration = findDefinition(facts, "decl");
    ASSERT_NE(declaration, nullptr);
    EXPECT_TRUE(declaration->declaration);
    EXPECT_EQ(declaration->scope, "app::net");
    // A key is kind, name and line joined by "|". It identifies the definition within its file,
    // and call sites use the same form to name their caller.
    EXPECT_EQ(declaration->key, "function|decl|26");
    EXPECT_EQ(declaration->path, facts.path);
    // The detail must do more than begin with the word "declaration": "declaration declared
    // elsewhere" leaves the mark off.
    EXPECT_FALSE(findDefinition(facts, "elsewhere")->declaration);

    // The same detail outside C and C++ is not a declaration.
    const FileFacts java = factsFromAnalysis(
        {{"path", "/p/A.java"}, {"language", "java"}, {"symbols", QVariantList{symbols.at(9)}}}, 0,
        0);
    ASSERT_EQ(java.definitions.size(), 1);
    EXPECT_FALSE(java.definitions.first().declaration);
    // Only the mark depends on the language; the scope is still read from the same detail.
    EXPECT_EQ(java.definitions.first().scope, "app::net");
}

// Covers the lists that are filtered or reshaped on the way in: which imports are kept, how a
// caller is written as a key, and when a route is said to mount a router.
TEST(FactsFromAnalysis, CallSitesImportsHttpCallsAndRoutes)
{
    TempDir dir;
    // This file has to exist on disk, because an import with a path is kept or dropped by what
    // that path leads to.
    const QString util = dir.write("util.js", "export function a() {}\n");
    const QVariantList symbols = {
        symbol("function", "", 12, {}, {{"callSites", QVariantList{call("helper", 13)}}}),
        symbol("variable", "handler", 20, {},
               {{"callSites", QVariantList{call("save", 21, "repo")}}}),
    };
    // Four cases: an existing file with no bindings, a path to nothing, a path to a folder, and an
    // outside module with no path but two bound names. The first and last survive.
    const QVariantList dependencies = {
        QVariantMap{{"target", "./util"}, {"path", util}, {"bindings", QVariantList()}},
        QVariantMap{{"target", "./missing"}, {"path", dir.filePath("missing.js")}},
        QVariantMap{{"target", "./folder"}, {"path", dir.path()}},
        QVariantMap{
            {"target", "fs"},
            {"bindings", QVariantList{QVariantMap{{"local", " Foo "}, {"imported", ""}},
                                      QVariantMap{{"local", "rf"}, {"imported", "readFile"}}}}},
    };
    // The first call names its enclosing function by three separate fields; the second was made
    // outside any function and has none of them.
    const QVariantList httpCalls = {
        QVariantMap{{"method", "GET"},
                    {"url", "/api"},
                    {"fromName", "load"},
                    {"fromKind", "function"},
                    {"fromLine", 7}},
        QVariantMap{{"method", "GET"}, {"url", "/top"}},
    };
    const QVariantList routes = {
        QVariantMap{{"method", "USE"},
                    {"path", "/api"},
                    {"line", 3},
                    {"owner", "app"},
                    {"snippet", "app.use('/api', apiRouter);"}},
        QVariantMap{{"method", "USE"},
                    {"path", "/"},
                    {"line", 4},
                    {"snippet", "app.use('/', express.json())"}},
        QVariantMap{
            {"method", "use"}, {"path", "/x"}, {"line", 5}, {"snippet", "app.use('/x', other)"}},
        QVariantMap{{"method", "GET"}, {"path", "/users"}},
        // A three-line snippet whose neighbouring line mounts another router.
        QVariantMap{
            {"method", "USE"},
            {"path", "/static"},
            {"line", 7},
            {"snippet", "app.use('/api', apiRouter);\napp.use('/static', serveStatic('public'));"}},
        QVariantMap{{"method", "USE"},
                    {"path", "/v2"},
                    {"line", 8},
                    {"mounts", "v2Router"},
                    {"snippet", "app.use('/api', apiRouter);\napp.use('/v2', v2Router);"}},
    };
    const FileFacts facts = factsFromAnalysis({{"path", dir.filePath("app.js")},
                                               {"language", "script"},
                                               {"symbols", symbols},
                                               {"moduleCallSites", QVariantList{call("boot", 30)}},
                                               {"dependencies", dependencies},
                                               {"httpCalls", httpCalls},
                                               {"routes", routes}},
                                              0, 0);

    // The nameless function is no definition; the top-level variable is a value.
    ASSERT_EQ(facts.definitions.size(), 1);
    EXPECT_EQ(facts.definitions.first().name, QStringLiteral("handler"));
    EXPECT_EQ(facts.definitions.first().kind, QStringLiteral("variable"));
    // Call sites of symbols come first, in symbol order, followed by the module's own, so "boot"
    // is last although the analysis holds it in a separate list.
    ASSERT_EQ(facts.callSites.size(), 3);
    // A function without a name yields no definition but still counts as a caller. Its key keeps
    // the empty middle part, giving "function||12".
    EXPECT_EQ(facts.callSites.at(0).fromKey, "function||12");
    EXPECT_EQ(facts.callSites.at(0).fromName, "");
    EXPECT_EQ(facts.callSites.at(1).fromKind, "variable");
    EXPECT_EQ(facts.callSites.at(1).qualifier, "repo");
    // An empty key marks a call made at module level, outside any symbol.
    EXPECT_EQ(facts.callSites.at(2).fromKey, "");
    EXPECT_EQ(facts.callSites.at(2).name, "boot");
    EXPECT_EQ(facts.callSites.at(2).line, 30);

    // Missing files and folders bind nothing and are dropped; outside imports
    // that bind names are kept without a path.
    ASSERT_EQ(facts.imports.size(), 2);
    EXPECT_EQ(facts.imports.at(0).path, util);
    EXPECT_EQ(facts.imports.at(1).path, "");
    // The local name is trimmed, so " Foo " becomes "Foo", and an empty imported name falls back
    // to the local one.
    EXPECT_EQ(facts.imports.at(1).bindings.value("Foo"), "Foo");
    EXPECT_EQ(facts.imports.at(1).bindings.value("rf"), "readFile");

    ASSERT_EQ(facts.http.size(), 2);
    // The three caller fields fold into one key, function + load + 7, of the same form as a call
    // site's fromKey.
    EXPECT_EQ(facts.http.at(0).toMap().value("fromKey"), "function|load|7");
    // With no caller the key is left out altogether rather than stored empty.
    EXPECT_FALSE(facts.http.at(1).toMap().contains("fromKey"));

    ASSERT_EQ(facts.routes.size(), 6);
    const QVariantMap mounted = facts.routes.at(0).toMap();
    // The exact key list shows that the owner and the snippet are dropped once the mounted router
    // has been worked out. QVariantMap sorts its keys, so the order is fixed.
    EXPECT_EQ(mounted.keys(), (QStringList{"line", "method", "mounts", "path"}));
    EXPECT_EQ(mounted.value("mounts"), "apiRouter");
    // The argument here is a call, express.json(), not the name of a router, so nothing is
    // mounted.
    EXPECT_FALSE(facts.routes.at(1).toMap().contains("mounts"));
    EXPECT_FALSE(facts.routes.at(2).toMap().contains("mounts"));
    // A route that arrives without a line still gets the key, holding an invalid value. Code that
    // reads routes must therefore test the value, not just the key's presence.
    EXPECT_TRUE(facts.routes.at(3).toMap().contains("line"));
    EXPECT_FALSE(facts.routes.at(3).toMap().value("line").isValid());
    // Taking the first mount in the snippet would wrongly give apiRouter, which belongs to the
    // neighbouring "/api" line. The route's own line passes a call, so it mounts nothing.
    EXPECT_FALSE(facts.routes.at(4).toMap().contains("mounts"));
    EXPECT_EQ(facts.routes.at(5).toMap().value("mounts"), "v2Router");
}

// Starts from facts filled in by hand, so the map form is tested apart from the analysis step.
TEST(FileFactsMap, WritesCompactKeysAndReadsThemBack)
{
    FileFacts facts;
    facts.path = "/p/a.cpp";
    facts.language = "cpp";
    // Both numbers are beyond 32 bits, so a narrowing to int anywhere on the way would show. They
    // stay well below 2^53, up to which a JSON number held as a double is exact.
    facts.size = 5000000000LL;
    facts.modified = 1700000000123LL;
    // The plain definition leaves every optional field empty and the full one sets them all, which
    // tests both the omission and the storage of each field.
    Definition plain{"/p/a.cpp", "cpp", "run", "function", "", "function|run|3", 3, false, "", ""};
    Definition full{"/p/a.cpp",      "cpp", "save", "method",  "Repo",
                    "method|save|9", 9,     true,   "app::db", "(int id)"};
    facts.definitions = {plain, full};
    facts.imports = {Import{"./b.h", "/p/b.h", {}}, Import{"fs", "", {{"rf", "readFile"}}}};
    facts.callSites = {CallSite{"function|run|3", "run", "function", 3, "save", "repo", 4},
                       CallSite{"", "", "", 0, "boot", "", 10}};
    facts.routes = {QVariantMap{{"method", "GET"}, {"path", "/x"}, {"line", 2}}};

    const QVariantMap map = factsToVariant(facts);
    // What a helper prints and the cache stores: one compact JSON object.
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    // The closing braces are part of the match: empty owner, scope and signature and a false
    // declaration mark must leave no key behind. The path, language and key are not written per
    // definition either.
    EXPECT_TRUE(json.contains("{\"k\":\"function\",\"l\":3,\"n\":\"run\"}")) << json.constData();
    // A module-level call keeps just its line and name, since its caller key and qualifier are
    // empty.
    EXPECT_TRUE(json.contains("{\"l\":10,\"n\":\"boot\"}")) << json.constData();
    EXPECT_FALSE(map.contains("failed"));
    EXPECT_FALSE(map.contains("http"));

    const FileFacts back = factsFromVariant(QJsonDocument::fromJson(json).object().toVariantMap());
    EXPECT_EQ(back.size, facts.size);
    EXPECT_EQ(back.modified, facts.modified);
    ASSERT_EQ(back.definitions.size(), 2);
    const Definition& saved = back.definitions.at(1);
    // Path and language are filled in again from the file's own values, and the key is rebuilt
    // from kind, name and line: "method", "save" and 9 give "method|save|9".
    EXPECT_EQ(saved.path, "/p/a.cpp");
    EXPECT_EQ(saved.language, "cpp");
    EXPECT_EQ(saved.key, "method|save|9");
    EXPECT_TRUE(saved.declaration);
    EXPECT_EQ(saved.owner, "Repo");
    EXPECT_EQ(saved.scope, "app::db");
    EXPECT_EQ(saved.signature, "(int id)");
    ASSERT_EQ(back.imports.size(), 2);
    EXPECT_EQ(back.imports.at(1).bindings.value("rf"), "readFile");
    ASSERT_EQ(back.callSites.size(), 2);
    // The caller's name and line come back out of the stored key "function|run|3".
    EXPECT_EQ(back.callSites.at(0).fromName, "run");
    EXPECT_EQ(back.callSites.at(0).fromLine, 3);
    EXPECT_EQ(back.callSites.at(0).qualifier, "repo");
    EXPECT_EQ(back.routes, facts.routes);
}

// The reader has to accept whatever a map holds: wrong types and unreadable keys turn into empty
// values instead of stopping the read.
TEST(FileFactsMap, FailedFactsAndMalformedInput)
{
    FileFacts failed;
    failed.path = "/p/x.js";
    failed.failed = true;
    const QVariantMap map = factsToVariant(failed);
    // The definition, import and site lists are written even when empty, while routes and http
    // appear only when they hold something, and "failed" only when true.
    EXPECT_EQ(map.keys(), (QStringList{"defs", "failed", "imports", "language", "modified", "path",
                                       "sites", "size"}));
    EXPECT_TRUE(factsFromVariant(map).failed);

    // A string where a list belongs is read as an empty list, and missing keys leave their fields
    // empty.
    const FileFacts empty = factsFromVariant({{"path", "/p/y.js"}, {"defs", "not a list"}});
    EXPECT_FALSE(empty.failed);
    EXPECT_TRUE(empty.definitions.isEmpty());
    EXPECT_TRUE(empty.routes.isEmpty());

    struct KeyCase {
        const char* key;
        const char* kind;
        const char* name;
        int line;
    };
    // A key must split into exactly three parts to be read. "operator|a|b|7" has four, so kind and
    // name stay empty and the line is 0. "function|run|x" has three, so kind and name are kept and
    // only the unreadable line becomes 0.
    const KeyCase keys[] = {{"function|run|12", "function", "run", 12},
                            {"operator|a|b|7", "", "", 0},
                            {"function|run|x", "function", "run", 0}};
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.key);
        const FileFacts facts = factsFromVariant(
            {{"sites", QVariantList{QVariantMap{{"n", "f"}, {"l", 1}, {"f", c.key}}}}});
        ASSERT_EQ(facts.callSites.size(), 1);
        EXPECT_EQ(facts.callSites.first().fromKind, c.kind);
        EXPECT_EQ(facts.callSites.first().fromName, c.name);
        EXPECT_EQ(facts.callSites.first().fromLine, c.line);
    }
    // The mark is not a test for non-zero: a "d" of 2 does not count as a declaration.
    const FileFacts notDeclaration =
        factsFromVariant({{"defs", QVariantList{QVariantMap{{"n", "f"}, {"d", 2}}}}});
    EXPECT_FALSE(notDeclaration.definitions.first().declaration);
}

// The cache's binary record holds what the map form holds.
TEST(FileFactsRecord, EncodesWhatTheMapFormHoldsAndRejectsDamage)
{
    FileFacts facts;
    facts.path = "/p/a.js";
    facts.language = "script";
    facts.failed = true;
    // A negative line checks that the record stores lines as signed numbers, in the definition as
    // well as inside the caller key.
    Definition plain{"/p/a.js",         "script", "run", "function", "",
                     "function|run|-3", -3,       false, "",         ""};
    // The key is left empty on purpose, since reading rebuilds it from kind, name and line, and
    // the accented letter checks that names survive as Unicode text.
    Definition full{"/p/a.js", "script", "s\u00e4ve", "method", "Repo", "", 9, true, "app", "(id)"};
    facts.definitions = {plain, full};
    // Two bindings in one import make the hash order matter, which the byte comparison below
    // relies on.
    facts.imports = {Import{"./b", "/p/b.js", {{"x", "y"}, {"a", "b"}}}, Import{"fs", "", {}}};
    // Sites of one caller follow each other; an anonymous caller's key holds "|".
    facts.callSites = {CallSite{"function|run|-3", "", "", 0, "save", "repo", 4},
                       CallSite{"function|run|-3", "", "", 0, "load", "", 5},
                       CallSite{"operator|a|b|7", "", "", 0, "boot", "", 10},
                       CallSite{"", "", "", 0, "go", "", 1},
                       CallSite{"function|run|-3", "", "", 0, "stop", "", 12}};
    facts.routes = {QVariantMap{{"method", "GET"}, {"path", "/x"}, {"line", 2}, {"mounts", "api"}}};
    facts.http = {QVariantMap{{"url", "/x"}, {"fromKey", "function|run|-3"}}};

    const QByteArray record = detail::encodeFacts(facts);
    // The comparison is with facts that went through the map form, not with the originals: reading
    // fills in fields left empty above, such as the definition's key and each caller's kind, name
    // and line.
    const FileFacts expected = factsFromVariant(factsToVariant(facts));
    detail::FactsDecoder decoder;
    FileFacts back;
    back.path = facts.path;
    ASSERT_TRUE(decoder.decode(record, detail::FactsDepth::Everything, &back));
    // Comparing the map forms covers every stored field at once; the fields that are derived on
    // reading do not appear there and are checked one by one after this.
    EXPECT_EQ(factsToVariant(back), factsToVariant(expected));
    ASSERT_EQ(back.definitions.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.definitions.at(i).key, expected.definitions.at(i).key);
        EXPECT_EQ(back.definitions.at(i).path, "/p/a.js");
        EXPECT_EQ(back.definitions.at(i).language, "script");
    }
    ASSERT_EQ(back.callSites.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.callSites.at(i).fromKind, expected.callSites.at(i).fromKind);
        EXPECT_EQ(back.callSites.at(i).fromName, expected.callSites.at(i).fromName);
        EXPECT_EQ(back.callSites.at(i).fromLine, expected.callSites.at(i).fromLine);
    }
    // The second site shares its caller with the first, and must come back with the same name and
    // line.
    EXPECT_EQ(back.callSites.at(1).fromName, "run");
    EXPECT_EQ(back.callSites.at(1).fromLine, -3);
    // The key has too many parts to be split, so the name stays empty, just as in the map form.
    EXPECT_TRUE(back.callSites.at(2).fromName.isEmpty());
    EXPECT_TRUE(back.callSites.at(3).fromKey.isEmpty());
    // This site returns to the first caller after two others came between, so a reader that only
    // remembers the previous caller's details would get it wrong.
    EXPECT_EQ(back.callSites.at(4).fromKind, "function");
    EXPECT_EQ(back.imports.first().bindings, facts.imports.first().bindings);
    EXPECT_EQ(back.routes, facts.routes);
    EXPECT_EQ(back.http, facts.http);
    // Equal facts encode to equal bytes, whatever the order of a hash.
    EXPECT_EQ(detail::encodeFacts(back), record);

    // A search decodes what it reads of the definitions alone.
    FileFacts definitionsOnly;
    definitionsOnly.path = facts.path;
    // The same decoder is used again for a different depth, and later for damaged records, so a
    // decode must not depend on what an earlier one left behind.
    ASSERT_TRUE(decoder.decode(record, detail::FactsDepth::Search, &definitionsOnly));
    ASSERT_EQ(definitionsOnly.definitions.size(), 2);
    const Definition& searched = definitionsOnly.definitions.at(1);
    EXPECT_EQ(searched.name, full.name);
    EXPECT_EQ(searched.kind, "method");
    EXPECT_EQ(searched.owner, "Repo");
    EXPECT_EQ(searched.line, 9);
    EXPECT_TRUE(searched.declaration);
    EXPECT_EQ(searched.path, "/p/a.js");
    EXPECT_EQ(searched.language, "script");
    // The record does hold "(id)" for this definition; Search depth leaves it empty, so callers
    // needing signatures have to decode with Everything.
    EXPECT_TRUE(searched.signature.isEmpty());
    EXPECT_TRUE(definitionsOnly.imports.isEmpty());
    EXPECT_TRUE(definitionsOnly.callSites.isEmpty());
    EXPECT_TRUE(definitionsOnly.routes.isEmpty());

    // Cut anywhere, or with bytes left over, the record is damaged.
    for (const int size : {0, 1, 5, record.size() / 2, record.size() - 1}) {
        SCOPED_TRACE(size);
        FileFacts cut;
        EXPECT_FALSE(decoder.decode(record.left(size), detail::FactsDepth::Everything, &cut));
    }
    FileFacts longer;
    EXPECT_FALSE(decoder.decode(record + "x", detail::FactsDepth::Everything, &longer));
    // A count larger than the record could hold is refused before any allocation.
    QByteArray huge = record;
    // The first list count follows the language and the flag byte: 4 bytes of length, 6 letters of
    // "script" and 1 byte of flags put it at offset 11. Another language name or a change in the
    // record's head moves it.
    const int countAt = 4 + 6 + 1;
    // The four bytes form a count of at least 2147483647 whichever end is read first, far more
    // entries than this short record has bytes for.
    huge[countAt] = char(0xff);
    huge[countAt + 1] = char(0xff);
    huge[countAt + 2] = char(0xff);
    huge[countAt + 3] = char(0x7f);
    FileFacts refused;
    EXPECT_FALSE(decoder.decode(huge, detail::FactsDepth::Everything, &refused));
    EXPECT_TRUE(refused.definitions.isEmpty());

    // The route list is JSON inside the record: broken JSON damages the record.
    for (const QByteArray& routes :
         {QByteArray("[{\"line\":2}]"), QByteArray("[{\"line\":"), QByteArray("{}")}) {
        SCOPED_TRACE(routes.constData());
        // Writes a minimal record by hand: language, flags, three empty list counts, the route
        // text, then a zero for the empty last part. It has to follow the layout that encodeFacts
        // writes, or the valid case fails too.
        QByteArray bytes;
        detail::RecordWriter writer(bytes);
        writer.string("script");
        writer.u8(0);
        for (int list = 0; list < 3; ++list)
            writer.u32(0);
        writer.bytes(routes);
        writer.u32(0);
        FileFacts withRoutes;
        // Of the three inputs only the first is a complete array. "{}" is well-formed JSON but an
        // object, and is refused like the truncated text.
        const bool valid = routes.startsWith('[') && routes.endsWith(']');
        EXPECT_EQ(decoder.decode(bytes, detail::FactsDepth::Everything, &withRoutes), valid);
        EXPECT_EQ(withRoutes.routes.size(), valid ? 1 : 0);
    }
}

// A generic type's parameter count, shared by its constructors, and the type
// arguments a call writes (none, an empty list, or some) survive the map form
// and the cache record.
TEST(FileFactsMap, TypeParametersAndTypeArgumentsTravelInBothForms)
{
    // The three calls differ only in their type arguments: one written, an empty list, and none.
    // They must come out as 1, 0 and -1.
    QVariantMap genericCall = call("Repository", 6, "new");
    genericCall.insert("typeArguments", 1);
    QVariantMap diamondCall = call("Repository", 7, "new");
    diamondCall.insert("typeArguments", 0);
    const QVariantMap analysis{
        {"path", "/p/Repository.cs"},
        {"language", "csharp"},
        {"symbols",
         QVariantList{symbol("class", "Repository", 3, {symbol("constructor", "Repository", 5)},
                             {{"typeParameters", 2}}),
                      symbol("class", "Plain", 9, {symbol("constructor", "Plain", 10)}),
                      symbol("method", "Open", 12, {},
                             {{"callSites", QVariantList{genericCall, diamondCall,
                                                         call("Repository", 8, "new")}}})}}};
    const FileFacts facts = factsFromAnalysis(analysis, 1, 2);
    ASSERT_EQ(facts.definitions.size(), 5);
    // Definitions come in depth-first order: Repository, its constructor, Plain, its constructor,
    // Open. The constructor has no count of its own and takes the 2 from its class.
    EXPECT_EQ(facts.definitions.at(0).typeParameters, 2);
    EXPECT_EQ(facts.definitions.at(1).typeParameters, 2);
    EXPECT_EQ(facts.definitions.at(2).typeParameters, 0);
    EXPECT_EQ(facts.definitions.at(3).typeParameters, 0);
    ASSERT_EQ(facts.callSites.size(), 3);
    EXPECT_EQ(facts.callSites.at(0).typeArguments, 1);
    EXPECT_EQ(facts.callSites.at(1).typeArguments, 0);
    EXPECT_EQ(facts.callSites.at(2).typeArguments, -1);

    const QVariantMap map = factsToVariant(facts);
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    // Keys are sorted, and a constructor would have its owner "o" between "n" and "t", so this
    // text can only match the class.
    EXPECT_TRUE(json.contains("\"n\":\"Repository\",\"t\":2}")) << json.constData();
    // Zero has to be written out, because a missing "a" is read back as -1, a call without any
    // type argument list.
    EXPECT_TRUE(json.contains("{\"a\":0,")) << json.constData();
    // For definitions it is the other way round: a count of zero is the default and is left out.
    EXPECT_TRUE(json.contains("{\"k\":\"class\",\"l\":9,\"n\":\"Plain\"}")) << json.constData();

    const std::vector<FileFacts> backs = readBack(facts, json);
    ASSERT_EQ(backs.size(), 2u);
    for (const FileFacts* back : {&backs.at(0), &backs.at(1)}) {
        ASSERT_EQ(back->definitions.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(back->definitions.at(i).typeParameters,
                      facts.definitions.at(i).typeParameters);
        ASSERT_EQ(back->callSites.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back->callSites.at(i).typeArguments, facts.callSites.at(i).typeArguments);
    }
}

} // namespace

namespace {

// A test, whether its parser marked it or its snippet shows its annotation,
// keeps its mark in the facts, the map form and the cache record; other
// callables carry none, and a record's declaration mark is unchanged.
TEST(FileFactsMap, TestMarksTravelInBothForms)
{
    // The first method is known as a test only by the @Test in its snippet, the second only by the
    // parser's own mark. The third has an annotation that does not make it a test.
    const QVariantMap analysis{
        {"path", "/p/ParserTest.java"},
        {"language", "java"},
        {"symbols",
         QVariantList{symbol("class", "ParserTest", 3,
                             {symbol("method", "parsesHeader", 5, {},
                                     {{"snippet", "@Test\nvoid parsesHeader() {"}}),
                              symbol("method", "helper", 9, {}, {{"test", true}}),
                              symbol("method", "fixture", 12, {},
                                     {{"snippet", "@BeforeEach\nvoid fixture() {"}})})}}};
    FileFacts facts = factsFromAnalysis(analysis, 1, 2);
    ASSERT_EQ(facts.definitions.size(), 4);
    EXPECT_FALSE(facts.definitions.at(0).test);
    EXPECT_TRUE(facts.definitions.at(1).test);
    EXPECT_TRUE(facts.definitions.at(2).test);
    EXPECT_FALSE(facts.definitions.at(3).test);
    // Set by hand so that one definition is a declaration but no test, while two others are tests
    // but no declarations. If the two marks were mixed up in either form, the loop below would
    // notice.
    facts.definitions[3].declaration = true;

    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(factsToVariant(facts)))
                                .toJson(QJsonDocument::Compact);
    EXPECT_TRUE(json.contains("\"n\":\"parsesHeader\",\"o\":\"ParserTest\",\"x\":1}"))
        << json.constData();
    // The brace right after the owner shows that no "x" was written; a declaration mark "d" sorts
    // earlier and does not disturb this match.
    EXPECT_TRUE(json.contains("\"n\":\"fixture\",\"o\":\"ParserTest\"}")) << json.constData();

    const std::vector<FileFacts> backs = readBack(facts, json);
    ASSERT_EQ(backs.size(), 2u);
    for (const FileFacts* back : {&backs.at(0), &backs.at(1)}) {
        ASSERT_EQ(back->definitions.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(back->definitions.at(i).test, facts.definitions.at(i).test) << i;
            EXPECT_EQ(back->definitions.at(i).declaration, facts.definitions.at(i).declaration)
                << i;
        }
    }
}

} // namespace

namespace {

// A Go method's calls through its own receiver are its self's; calls through
// anything else, or in a method whose receiver has no name, keep their text.
TEST(FactsFromAnalysis, GoReceiverNameIsSpelledSelf)
{
    // "st" and "sx.y" begin with the receiver's letter but are other names, so a plain prefix test
    // would fail here. The receiver must be the whole qualifier or be followed by a dot.
    const QVariantList sites{call("listen", 4, "s"), call("Get", 5, "s.store"),
                             call("Get", 6, "st"), call("Get", 7, "sx.y"), call("helper", 8)};
    // The same five calls are placed in a method with a named receiver, a method whose receiver
    // has no name, and a plain function.
    const QVariantMap analysis{
        {"path", "/p/server.go"},
        {"language", "go"},
        {"symbols", QVariantList{symbol("struct", "Server", 1,
                                        {symbol("method", "Serve", 3, {},
                                                {{"detail", "(s *Server)"}, {"callSites", sites}}),
                                         symbol("method", "Stop", 10, {},
                                                {{"detail", "(*Server)"}, {"callSites", sites}})}),
                                 symbol("function", "run", 20, {}, {{"callSites", sites}})}}};
    const FileFacts facts = factsFromAnalysis(analysis, 1, 2);
    QStringList qualifiers;
    for (const CallSite& site : facts.callSites)
        qualifiers << site.qualifier;
    // Each row holds one callable's five qualifiers, in the order Serve, Stop, run. Only the first
    // row changes: "s" to "self" and "s.store" to "self.store".
    EXPECT_EQ(qualifiers, (QStringList{"self", "self.store", "st", "sx.y", "", //
                                       "s", "s.store", "st", "sx.y", "",       //
                                       "s", "s.store", "st", "sx.y", ""}));
}

} // namespace

// An index helper's analyses leave out a script's links to the pages that load
// it: its facts are those of the whole analysis, to the byte.
TEST(FactsFromAnalysis, ScriptFactsDoNotNeedThePagesBesideIt)
{
    TempDir dir;
    const QString script =
        dir.write("js/app.js", "function save() { document.getElementById('out'); load(); }\n"
                               "function load() { return fetch('/api/items'); }\n"
                               "customElements.define('x-card', class Card {});\n");
    // The page loads the script, calls save(), and holds the id and the custom element that the
    // script names. That gives the full analysis its three links, so the comparison really has
    // something to leave out.
    dir.write("index.html",
              "<script src=\"js/app.js\"></script>\n"
              "<button id=\"out\" onclick=\"save()\">Save</button><x-card></x-card>\n");
    const SymbolParser parser;
    const QVariantMap whole = parser.parseFile(script);
    QVariantMap factsOnly;
    {
        // The reduced mode lasts as long as this object, which is why it sits in a block of its
        // own around the second parse.
        const FactsOnlyScope scope;
        factsOnly = parser.parseFile(script);
    }
    const auto types = [](const QVariantMap& analysis) {
        QStringList names;
        for (const QVariant& link : analysis.value(QStringLiteral("quickLinks")).toList())
            names << link.toMap().value(QStringLiteral("type")).toString();
        return names.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(types(whole), "consumer dom-id custom-element");
    EXPECT_EQ(types(factsOnly), "");
    // Encoded bytes are compared rather than selected fields, so a difference in any stored fact
    // fails the test.
    EXPECT_EQ(detail::encodeFacts(factsFromAnalysis(factsOnly, 1, 2)),
              detail::encodeFacts(factsFromAnalysis(whole, 1, 2)));
    // If the mode outlasted its scope, later tests in the same process would analyse in reduced
    // mode and their full analyses would lack links.
    EXPECT_FALSE(analysingForFactsOnly());
}

namespace {

// Whole analysis and helper analysis of one file, with what only the whole one
// holds: the calls, called-by, quick links and class summary it lists.
struct BothAnalyses {
    QVariantMap whole;
    QVariantMap factsOnly;
};

// Parses the same file twice and returns both results, leaving the reduced mode again on return.
BothAnalyses analyseBothWays(const QString& path)
{
    const SymbolParser parser;
    BothAnalyses both;
    both.whole = parser.parseFile(path);
    // The order matters: the scope holds until the end of the function, so the full parse must
    // come before it.
    const FactsOnlyScope scope;
    both.factsOnly = parser.parseFile(path);
    return both;
}

// "name:calls>called-by" per symbol with any relation, then the quick link
// types and the used classes of the class summary.
std::string linksOf(const QVariantMap& analysis)
{
    QStringList parts;
    // Only top-level symbols are visited here; relations of nested members do not show in the
    // text.
    for (const QVariant& entry : analysis.value(QStringLiteral("symbols")).toList()) {
        const QVariantMap symbol = entry.toMap();
        const int calls = symbol.value(QStringLiteral("calls")).toList().size();
        const int calledBy = symbol.value(QStringLiteral("calledBy")).toList().size();
        // Symbols without relations are skipped, which keeps the expected strings short and makes
        // an analysis without any links give "".
        if (calls + calledBy > 0)
            parts << QStringLiteral("%1:%2>%3")
                         .arg(symbol.value(QStringLiteral("name")).toString())
                         .arg(calls)
                         .arg(calledBy);
    }
    for (const QVariant& link : analysis.value(QStringLiteral("quickLinks")).toList())
        parts << link.toMap().value(QStringLiteral("type")).toString();
    const QVariantMap css = analysis.value(QStringLiteral("cssSummary")).toMap();
    if (!css.isEmpty())
        parts
            << QStringLiteral("classes:")
                   + css.value(QStringLiteral("usedClasses")).toStringList().join(QLatin1Char(','));
    return parts.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// A page's links into its scripts and sheets reach no fact: a helper leaves
// them out and writes the same facts.
TEST(FactsFromAnalysis, PageFactsDoNotNeedItsScriptsAndSheets)
{
    TempDir dir;
    dir.write("js/app.js", "function save() { document.getElementById('out'); }\n");
    dir.write("site.css", ".wide { width: 100%; }\n");
    const QString page = dir.write(
        "index.html",
        "<link rel=\"stylesheet\" href=\"site.css\">\n"
        "<script src=\"js/app.js\"></script>\n"
        "<script>\nfunction show() { render(); }\nfunction render() { return 1; }\n</script>\n"
        "<button id=\"out\" class=\"wide\" onclick=\"save(); show()\">Save</button>\n"
        "<x-card></x-card>\n");
    const BothAnalyses both = analyseBothWays(page);
    // The button calls save in the outside script and show in the page, hence 2>0. show is called
    // by the button and calls render, hence 1>1.
    EXPECT_EQ(linksOf(both.whole), "show:1>1 render:0>1 <button onclick>:2>0 stylesheet script "
                                   "dom-id-use classes:wide");
    // The inline script's own calls are not linked either; the handler's call
    // into it is the page's.
    EXPECT_EQ(linksOf(both.factsOnly), "show:0>1 <button onclick>:1>0 stylesheet script");
    const FileFacts facts = factsFromAnalysis(both.factsOnly, 1, 2);
    EXPECT_EQ(facts.definitions.size(), 3); // show, render and <x-card>
    EXPECT_EQ(detail::encodeFacts(facts), detail::encodeFacts(factsFromAnalysis(both.whole, 1, 2)));
}

// Nor do the calls between a shell script's functions.
TEST(FactsFromAnalysis, ShellFactsDoNotNeedCallsBetweenFunctions)
{
    TempDir dir;
    const QString script =
        dir.write("run.sh", "setup() {\n  mkdir -p out\n}\nmain() {\n  setup && build\n}\n");
    const BothAnalyses both = analyseBothWays(script);
    // Only the call from main to setup joins two functions of the script; mkdir and build are
    // defined nowhere in it and so are not linked.
    EXPECT_EQ(linksOf(both.whole), "setup:0>1 main:1>0");
    EXPECT_EQ(linksOf(both.factsOnly), "");
    const FileFacts facts = factsFromAnalysis(both.factsOnly, 1, 2);
    EXPECT_EQ(facts.definitions.size(), 2);
    // Leaving out the links must not leave out the calls themselves: the sites are still recorded
    // as facts. It also keeps the byte comparison from passing on two empty lists.
    EXPECT_FALSE(facts.callSites.isEmpty());
    EXPECT_EQ(detail::encodeFacts(facts), detail::encodeFacts(factsFromAnalysis(both.whole, 1, 2)));
}

namespace {

// A file whose functions call each other and one name from elsewhere.
struct InFileCallsCase {
    const char* name;
    const char* fileName;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const InFileCallsCase& c, std::ostream* os)
{
    *os << c.name;
}

class InFileCallsTest : public ::testing::TestWithParam<InFileCallsCase> {};

// The calls and callers listed by the symbols and their members.
int relationCount(const QVariantList& symbols)
{
    int count = 0;
    for (const QVariant& entry : symbols) {
        const QVariantMap symbol = entry.toMap();
        // One linked call adds 2 to the sum, once under the caller's calls and once under the
        // callee's calledBy. The recursion ends at symbols whose member list is empty or missing.
        count += symbol.value(QStringLiteral("calls")).toList().size()
                 + symbol.value(QStringLiteral("calledBy")).toList().size()
                 + relationCount(symbol.value(QStringLiteral("members")).toList());
    }
    return count;
}

// In each text, main calls setup and setup calls load, which is not defined there. That gives at
// least one link inside the file and two call sites. A new language should follow the same
// pattern, or the lower bounds in the test below will not hold.
const InFileCallsCase kInFileCallsCases[] = {
    {"python", "tasks.py",
     "def setup():\n    return load(1)\n\ndef main():\n    setup()\n    return setup()\n"},
    {"c", "tasks.c",
     "static int setup(void)\n{\n\treturn load(1);\n}\n\nint main(void)\n{\n\treturn setup();\n}\n"},
    {"cpp", "tasks.cc",
     "namespace app {\nclass Runner {\n public:\n  int setup() { return load(1); }\n"
     "  int main() { return setup(); }\n};\n}  // namespace app\n"},
    {"java", "Tasks.java",
     "class Tasks {\n  int setup() { return Other.load(1); }\n  int main() { return setup(); }\n}\n"},
    {"csharp", "Tasks.cs",
     "class Tasks {\n  int Setup() { return Other.Load(1); }\n  int Main() { return Setup(); }\n}\n"},
    {"php", "tasks.php",
     "<?php\nfunction setup() { return load(1); }\nfunction main() { return setup(); }\n"},
    {"go", "tasks.go",
     "package tasks\n\nfunc setup() int { return other.Load(1) }\n\nfunc Main() int { return setup() }\n"},
    {"rust", "tasks.rs", "fn setup() -> i32 { load(1) }\nfn main() { setup(); }\n"},
    {"swift", "Tasks.swift",
     "func setup() -> Int { return load(1) }\nfunc main() { _ = setup() }\n"},
    {"typescript", "tasks.ts",
     "function setup(): number { return load(1); }\nexport function main() { return setup(); }\n"},
    {"javascript", "tasks.js",
     "function setup() { return load(1); }\nfunction main() { return setup(); }\n"},
};

} // namespace

// A helper links no call to the function it reaches inside the file: the
// facts, call sites among them, are those of the whole analysis to the byte.
TEST_P(InFileCallsTest, FactsDoNotNeedTheCallsBetweenAFilesFunctions)
{
    // Runs once per language, and the file name in the case carries the extension that goes with
    // its text.
    const InFileCallsCase& c = GetParam();
    TempDir dir;
    const BothAnalyses both = analyseBothWays(dir.write(c.fileName, c.text));
    // The bound of 2 is a single linked call seen from both ends. It proves that the full analysis
    // does link, so the 0 for the reduced one means something. In C++, Java and C# the functions
    // are class members, hence the recursive count.
    EXPECT_GE(relationCount(both.whole.value(QStringLiteral("symbols")).toList()), 2);
    EXPECT_EQ(relationCount(both.factsOnly.value(QStringLiteral("symbols")).toList()), 0);
    const FileFacts facts = factsFromAnalysis(both.factsOnly, 1, 2);
    EXPECT_GE(facts.definitions.size(), 2);
    // At least the calls to load and setup must remain as sites, though neither is linked to a
    // function.
    EXPECT_GE(facts.callSites.size(), 2);
    EXPECT_EQ(detail::encodeFacts(facts), detail::encodeFacts(factsFromAnalysis(both.whole, 1, 2)));
}

INSTANTIATE_TEST_SUITE_P(Languages, InFileCallsTest, ::testing::ValuesIn(kInFileCallsCases),
                         [](const ::testing::TestParamInfo<InFileCallsCase>& info) {
                             // The case name becomes part of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores and needs each name
                             // once; hence "cpp" and "csharp" in the table.
                             return std::string(info.param.name);
                         });
