/*
 * Checks the analysis of JSON files at two levels. The text helpers for cleaning, value shapes and
 * key lines are called directly on short literals, while whole files go through the engine with
 * --dump-file, and its printed JSON is read back as a map. Those tests then compare summaries,
 * symbols and dependencies for settings files, TypeScript configs, package manifests, API
 * descriptions and plain data. Expected line numbers refer to the fixtures, so a line inserted
 * there moves them.
 */
#include "parsers/JsonParser.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Runs the engine anew for each call. A failing exit code is recorded but does not stop the test,
// so the caller goes on with whatever map the output gives.
QVariantMap dump(const QString& path)
{
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), path});
    EXPECT_EQ(run.exitCode, 0);
    return run.json();
}

// Searches only the list it is given, not the members below it, so a nested symbol takes one call
// per level. The first match wins. A name that is not found gives an empty map, whose values read
// as "" and 0.
QVariantMap symbolNamed(const QVariantList& symbols, const QString& name)
{
    for (const QVariant& entry : symbols) {
        if (entry.toMap().value("name").toString() == name)
            return entry.toMap();
    }
    return QVariantMap();
}

TEST(JsonParser, CleaningKeepsLengthLinesAndStrings)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Removed characters become spaces and line breaks stay, so a position in the cleaned text is
    // the same position in the file. The seven characters of "// note" turn into seven spaces. A
    // comma directly before a closing bracket is blanked, but one followed by a comment or by the
    // end of the text stays. An escaped quote does not end a string, so the slashes after it are
    // kept, and a comment left open is blanked to the end.
    const Case cases[] = {
        {"{\"a\": 1, // note\n}", "{\"a\": 1,        \n}"},
        {"[1, /* x\ny */ 2,]", "[1,     \n     2 ]"},
        {"{\"s\": \"// keep ,}\",}", "{\"s\": \"// keep ,}\" }"},
        {"[1, /* c */]", "[1,        ]"},
        {"{\"q\": \"a\\\"//b\"}", "{\"q\": \"a\\\"//b\"}"},
        {"[1,   ", "[1,   "},
        {"/* open", "       "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanJsonc(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(JsonParser, ValueShapes)
{
    EXPECT_EQ(jsonValueShape(QJsonValue(15000000.0)), "1.5e+07");
    EXPECT_EQ(jsonValueShape(QJsonValue(0.5)), "0.5");
    // A long string is cut to its first 40 characters and an ellipsis inside the quotes; the other
    // five are dropped.
    EXPECT_EQ(jsonValueShape(QJsonValue(QString(45, QLatin1Char('x')))),
              QStringLiteral("\"%1\u2026\"").arg(QString(40, QLatin1Char('x'))));
    EXPECT_EQ(jsonValueShape(QJsonValue(QJsonValue::Null)), "null");
    // An absent value has an empty shape, unlike a null, which is spelled out.
    EXPECT_EQ(jsonValueShape(QJsonValue(QJsonValue::Undefined)), "");
    EXPECT_EQ(jsonKeyLine("{\n\"a\": 1,\n\"b\" :2}", "b"), 3);
    EXPECT_EQ(jsonKeyLine("{\n\"a\": 1}", "zz"), 1);
}

TEST(JsonParser, AppSettingsHideSecretsEverywhere)
{
    const QVariantMap result = dump(fixturePath("json/settings/appsettings.Development.json"));
    // Plain values count as sections too: three of the five top-level keys hold strings.
    EXPECT_EQ(result.value("summary").toString(), "app settings: 5 sections");
    const QVariantList symbols = result.value("symbols").toList();
    // Hiding goes by the key's name, and its case matters: ApiKey loses its value while apikey
    // keeps it. An object shows the number of its keys instead of its content.
    const struct {
        const char* name;
        int line;
        const char* detail;
    } expected[] = {
        {"ApiKey", 3, "(value hidden)"},   {"client_secret", 4, "(value hidden)"},
        {"apikey", 5, "\"visible\""},      {"ConnectionStrings", 6, "object (1 keys)"},
        {"Logging", 9, "object (1 keys)"},
    };
    for (const auto& e : expected) {
        const QVariantMap symbol = symbolNamed(symbols, e.name);
        EXPECT_EQ(symbol.value("line").toInt(), e.line) << e.name;
        EXPECT_EQ(symbol.value("detail").toString(), QString::fromUtf8(e.detail)) << e.name;
    }
    const QVariantMap connection =
        symbolNamed(symbolNamed(symbols, "ConnectionStrings").value("members").toList(), "Default");
    // Fixed words take the place of the value, while the key and its line are still listed.
    EXPECT_EQ(connection.value("detail").toString(), "connection string");
    EXPECT_EQ(connection.value("line").toInt(), 7);

    // The checks above read only a few fields of the parsed result. This searches the raw output,
    // so a hidden value that slipped into any other field would be noticed.
    const EngineRun run = runEngine(
        {QStringLiteral("--dump-file"), fixturePath("json/settings/appsettings.Development.json")});
    for (const char* secret : {"abc123", "s3cr3t", "Password=pw"})
        EXPECT_FALSE(run.out.contains(secret)) << secret;
    // Shows that the output does carry values; without it, an empty output would satisfy the loop
    // above.
    EXPECT_TRUE(run.out.contains("visible"));
}

TEST(JsonParser, TypeScriptConfigResolvesExtendsAndReferences)
{
    const QVariantMap result = dump(fixturePath("json/ts/tsconfig.json"));
    EXPECT_EQ(result.value("summary").toString(),
              "TypeScript config: target ES2020, module commonjs, strict, 2 path aliases");
    const QVariantList dependencies = result.value("dependencies").toList();
    // Has to stop the test on a mismatch, since the entries are read by position below.
    ASSERT_EQ(dependencies.size(), 2);
    const QString folder = QDir::cleanPath(fixturePath("json/ts"));
    const QVariantMap extends = dependencies.at(0).toMap();
    EXPECT_EQ(extends.value("type").toString(), "extends");
    EXPECT_EQ(extends.value("line").toInt(), 3);
    EXPECT_EQ(extends.value("path").toString(), folder + "/tsconfig.base.json");
    const QVariantMap reference = dependencies.at(1).toMap();
    EXPECT_EQ(reference.value("type").toString(), "reference");
    EXPECT_EQ(reference.value("target").toString(), "./packages/core");
    // A reference to a folder keeps its target as written, but its path leads to the tsconfig.json
    // inside that folder.
    EXPECT_EQ(reference.value("path").toString(), folder + "/packages/core/tsconfig.json");
    EXPECT_TRUE(reference.value("exists").toBool());
}

TEST(JsonParser, Manifests)
{
    const QVariantMap npm = dump(fixturePath("json/npm/package.json"));
    EXPECT_EQ(npm.value("summary").toString(), "2 scripts, 3 dependencies");
    const QVariantMap build = symbolNamed(npm.value("symbols").toList(), "build");
    EXPECT_EQ(build.value("kind").toString(), "script");
    EXPECT_EQ(build.value("line").toInt(), 1);
    EXPECT_EQ(build.value("detail").toString(), "tsc");
    EXPECT_EQ(npm.value("packageSummary").toMap().value("name").toString(), "demo");

    // The manifest's name is matched with its case, so Package.json is described as a plain JSON
    // object. The two fixtures differ only in case and share a folder, which needs a file system
    // that tells them apart.
    const QVariantMap upper = dump(fixturePath("json/npm/Package.json"));
    EXPECT_EQ(upper.value("summary").toString(), "JSON object: 2 keys");

    const QVariantMap composer = dump(fixturePath("json/composer/composer.json"));
    EXPECT_EQ(composer.value("summary").toString(),
              "composer package acme/app: 3 dependencies, 2 scripts");
    const QVariantList dependencies = composer.value("dependencies").toList();
    ASSERT_EQ(dependencies.size(), 3);
    const QVariantMap php = dependencies.at(1).toMap(); // keys in character-code order
    EXPECT_EQ(php.value("target").toString(), "php");
    EXPECT_EQ(php.value("type").toString(), "require");
    EXPECT_EQ(php.value("detail").toString(), "^8.1");
    EXPECT_EQ(php.value("line").toInt(), 4);
    // A required package has no file to point to, so its path is empty, yet it counts as existing.
    EXPECT_EQ(php.value("path").toString(), "");
    EXPECT_TRUE(php.value("exists").toBool());
    const QVariantList symbols = composer.value("symbols").toList();
    EXPECT_EQ(symbolNamed(symbols, "autoload").value("detail").toString(),
              QStringLiteral("PSR-4: App\\ \u2192 src/"));
    // A script made of several commands shows their number, where the build script of the npm
    // manifest shows its command.
    EXPECT_EQ(symbolNamed(symbols, "lint").value("detail").toString(), "2 commands");
}

TEST(JsonParser, OpenApiArraysBrokenAndGenericFiles)
{
    const QVariantMap api = dump(fixturePath("json/api/openapi.json"));
    EXPECT_EQ(api.value("summary").toString(), "3 documented API operations");
    QStringList routes;
    for (const QVariant& s : api.value("symbols").toList())
        routes << s.toMap().value("name").toString();
    // The three operations in the summary are these three entries, so the parameters given for a
    // whole path are listed and counted beside its methods.
    EXPECT_EQ(routes, QStringList({"GET /users", "PARAMETERS /users", "DELETE /users/{id}"}));

    EXPECT_EQ(dump(fixturePath("json/misc/list.json")).value("summary").toString(),
              "JSON array: 3 items");
    // A file that cannot be parsed is no failure of the engine: dump still expects exit code 0,
    // and only the summary and the symbols are empty.
    const QVariantMap broken = dump(fixturePath("json/misc/broken.json"));
    EXPECT_EQ(broken.value("summary").toString(), "");
    EXPECT_TRUE(broken.value("symbols").toList().isEmpty());

    // Keys listed by line; a child is found after its parent; three levels.
    const QVariantMap data = dump(fixturePath("json/misc/data.json"));
    const QVariantList symbols = data.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 3);
    EXPECT_EQ(symbols.at(0).toMap().value("name").toString(), "b");
    const QVariantMap a = symbols.at(1).toMap();
    EXPECT_EQ(a.value("line").toInt(), 3);
    const QVariantMap ax = symbolNamed(a.value("members").toList(), "x");
    EXPECT_EQ(ax.value("line").toInt(), 3);
    // Slashes and a comma before a brace survive inside a string, as the cleaning test demands of
    // cleanJsonc.
    EXPECT_EQ(ax.value("detail").toString(), "\"// not a comment,}\"");
    const QVariantMap deep = symbolNamed(a.value("members").toList(), "deep");
    const QVariantMap deepX = symbolNamed(deep.value("members").toList(), "x");
    // The third level is the last one listed: x still tells how many keys it has but gives no
    // members. This check also proves that x was found, because an empty map would pass the next
    // one as well.
    EXPECT_EQ(deepX.value("detail").toString(), "object (1 keys)");
    EXPECT_TRUE(deepX.value("members").toList().isEmpty());
    EXPECT_EQ(symbolNamed(symbols, "n").value("detail").toString(), "1.5e+07");
}

TEST(JsonParser, HundredKeysGiveTheFirstEighty)
{
    TempDir dir;
    QByteArray text = "{\n";
    // The keys run from k100 to k199, all of one length, so sorting by name and order in the file
    // agree on which eighty come first. The last entry gets no comma, which keeps the text strict
    // JSON.
    for (int i = 0; i < 100; ++i)
        text += QByteArray("\"k") + QByteArray::number(100 + i) + "\": " + QByteArray::number(i)
                + (i < 99 ? ",\n" : "\n");
    text += "}\n";
    const QVariantMap result = dump(dir.write("big.json", text));
    const QVariantList symbols = result.value("symbols").toList();
    ASSERT_EQ(symbols.size(), 80);
    EXPECT_EQ(symbols.last().toMap().value("name").toString(), "k179");
    EXPECT_EQ(symbols.last().toMap().value("line").toInt(), 81);
}

} // namespace
