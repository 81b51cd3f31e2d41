/*
 * Checks the ranking and filtering of searchSymbols on index snapshots built in memory, without
 * running the engine or reading any file. The tests fill a snapshot through definition and, where
 * files should be found too, addFile, then search it and compare the hits. Most comparisons go
 * through describe, which turns each hit into one line of text, so that order, path, line and
 * score are checked in a single step. The exact scores are part of what is tested: a change to the
 * weights has to be carried into the expected numbers here.
 */
#include "queries/AgentQueries.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

using AgentQueries::searchSymbols;

namespace {

// Paths below this root are expected back without it, as in "lib/parser.js"; a path outside it
// comes back whole.
const QString kRoot = QStringLiteral("/proj");

// Leaving out the owner makes a top-level symbol. With an owner the hit is shown as "Owner.name"
// and is scored as a member.
ProjectIndex::Definition definition(const QString& name, const QString& kind, const QString& path,
                                    int line, const QString& language,
                                    const QString& owner = QString(), bool declaration = false)
{
    ProjectIndex::Definition d;
    d.name = name;
    d.kind = kind;
    d.path = path;
    d.line = line;
    d.language = language;
    d.owner = owner;
    d.declaration = declaration;
    return d;
}

// The path serves both as the key and as a field of the facts, and the two must agree. Definitions
// do not need their file to be added; adding it lets the file itself turn up as a hit of kind
// "file".
void addFile(ProjectIndex::Snapshot& snapshot, const QString& path, const QString& language)
{
    ProjectIndex::FileFacts facts;
    facts.path = path;
    facts.language = language;
    snapshot.files.insert(path, facts);
}

// "name kind path:line score" per hit, best first.
std::vector<std::string> describe(const QVariantList& hits)
{
    std::vector<std::string> described;
    for (const QVariant& value : hits) {
        const QVariantMap hit = value.toMap();
        // All five values go into one arg() call, which replaces the markers in a single pass, so
        // a percent sign inside a name could not be taken for a marker. A definition without a
        // kind leaves two blanks in a row, as in "mainBlob  app/models.py:20 801".
        described.push_back(QStringLiteral("%1 %2 %3:%4 %5")
                                .arg(hit.value(QStringLiteral("name")).toString(),
                                     hit.value(QStringLiteral("kind")).toString(),
                                     hit.value(QStringLiteral("path")).toString(),
                                     hit.value(QStringLiteral("line")).toString(),
                                     hit.value(QStringLiteral("score")).toString())
                                .toStdString());
    }
    return described;
}

TEST(SymbolSearch, WorkedScores)
{
    struct Case {
        const char* name;
        const char* owner;
        const char* query;
        int score; // 0: no hit
    };
    // The prefix and exact scores fit one sum: 1000 for a whole name or 800 less one per letter
    // left over, plus 5 for a top-level symbol. "Parse" leaves 4 letters of parseFile, so 800 - 4
    // + 5 = 801; "p" leaves 8 and gives 797. Words of a query add up but the 5 counts once: "parse
    // parse" is 796 + 796 + 5 = 1597. Every word has to match, so "parse zzz" finds nothing.
    // Letters in the right order are not always enough either: "xp" misses XMLParser.
    const Case cases[] = {
        {"parseFile", "", "parsefile", 1005},
        {"parseFile", "", "Parse", 801},
        {"parseFile", "", "p", 797},
        {"parseFile", "", "pf", 705},
        {"parseFile", "", "file", 599},
        {"parseFile", "", "psfl", 301},
        {"parseFile", "", "pfx", 0},
        {"parseFile", "", "parse zzz", 0},
        {"parseFile", "", "parse parse", 1597},
        {"findAll", "UserService", "user find", 1370},
        {"findAll", "UserService", "usfa", 700},
        {"load_config_file", "", "lcfg", 298},
        {"load_config_file", "", "lcf", 705},
        {"XMLParser", "", "xp", 0},
        {"parseFile", "", "fp", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.query);
        // A new snapshot with a single definition per case keeps the cases apart, and with no file
        // added the only possible hit is the symbol itself.
        auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
        snapshot->root = kRoot;
        snapshot->definitions.append(definition(
            QString::fromUtf8(c.name), QStringLiteral("function"), QStringLiteral("/proj/a.ts"), 3,
            QStringLiteral("ts"), QString::fromUtf8(c.owner)));
        const QVariantList hits = searchSymbols(snapshot, QString::fromUtf8(c.query), {QString()},
                                                QString(), QString(), 50);
        // A score of 0 stands for no hit at all, so the list must be empty rather than hold an
        // entry with score 0.
        if (c.score == 0) {
            EXPECT_TRUE(hits.isEmpty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1);
        const QVariantMap hit = hits.first().toMap();
        EXPECT_EQ(hit.value(QStringLiteral("score")).toInt(), c.score);
        // The owner belongs to the shown name even where the query matched the member's own name.
        EXPECT_EQ(hit.value(QStringLiteral("name")).toString(),
                  *c.owner ? QStringLiteral("%1.%2").arg(QString::fromUtf8(c.owner),
                                                         QString::fromUtf8(c.name))
                           : QString::fromUtf8(c.name));
    }
}

TEST(SymbolSearch, ExactThenPrefixThenCamelCaseWordThenFuzzy)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = kRoot;
    const QString path = QStringLiteral("/proj/lib/parser.js");
    // Listed from the worst match to the best, so results left in insertion order would fail.
    // "unrelated" has no p and must drop out, while prepareStatement holds p, a, r, s and e in
    // that order and comes last. The file is not added to the snapshot, because parser.js would
    // match "parse" as well.
    snapshot->definitions = {
        definition(QStringLiteral("prepareStatement"), QStringLiteral("function"), path, 40,
                   QStringLiteral("script")),
        definition(QStringLiteral("fastParseTree"), QStringLiteral("function"), path, 30,
                   QStringLiteral("script")),
        definition(QStringLiteral("parseFile"), QStringLiteral("method"), path, 20,
                   QStringLiteral("script"), QStringLiteral("Reader")),
        definition(QStringLiteral("parseFile"), QStringLiteral("function"), path, 10,
                   QStringLiteral("script")),
        definition(QStringLiteral("parse"), QStringLiteral("function"), path, 5,
                   QStringLiteral("script")),
        definition(QStringLiteral("unrelated"), QStringLiteral("function"), path, 50,
                   QStringLiteral("script")),
    };
    EXPECT_EQ(describe(searchSymbols(snapshot, QStringLiteral("parse"), {QString()}, QString(),
                                     QString(), 50)),
              (std::vector<std::string>{
                  "parse function lib/parser.js:5 1005",
                  "parseFile function lib/parser.js:10 801",
                  "Reader.parseFile method lib/parser.js:20 796",
                  "fastParseTree function lib/parser.js:30 599",
                  "prepareStatement function lib/parser.js:40 298",
              }));
}

// A member scores by the better of its shown name and its own name: the
// service method a query names exactly comes before the tests named after it,
// a little below a top-level symbol of that exact name.
TEST(SymbolSearch, MembersScoreByTheirOwnNameToo)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = kRoot;
    const QString tests = QStringLiteral("/proj/tests/AddItemToBasketTests.cs");
    const QString service = QStringLiteral("/proj/src/BasketService.cs");
    // The method's own name equals the query and scores 1000, without the 5 that lifts the
    // top-level function to 1005. InvokesRepository matches only through its owner: its shown name
    // has 38 characters, 23 more than the query, which gives 800 - 23 = 777.
    snapshot->definitions = {
        definition(QStringLiteral("AddItemToBasketTests"), QStringLiteral("class"), tests, 3,
                   QStringLiteral("csharp")),
        definition(QStringLiteral("InvokesRepository"), QStringLiteral("method"), tests, 6,
                   QStringLiteral("csharp"), QStringLiteral("AddItemToBasketTests")),
        definition(QStringLiteral("AddItemToBasket"), QStringLiteral("method"), service, 20,
                   QStringLiteral("csharp"), QStringLiteral("BasketService")),
        definition(QStringLiteral("AddItemToBasket"), QStringLiteral("function"),
                   QStringLiteral("/proj/src/legacy.cs"), 4, QStringLiteral("csharp")),
    };
    // Only the test file is added, which gives the one file hit expected below. Its name is 8
    // characters longer than the query and earns no extra 5, hence 792.
    addFile(*snapshot, tests, QStringLiteral("csharp"));
    EXPECT_EQ(
        describe(searchSymbols(snapshot, QStringLiteral("AddItemToBasket"), {QString()}, QString(),
                               QString(), 50)),
        (std::vector<std::string>{
            "AddItemToBasket function src/legacy.cs:4 1005",
            "BasketService.AddItemToBasket method src/BasketService.cs:20 1000",
            "AddItemToBasketTests class tests/AddItemToBasketTests.cs:3 800",
            "AddItemToBasketTests.cs file tests/AddItemToBasketTests.cs:1 792",
            "AddItemToBasketTests.InvokesRepository method tests/AddItemToBasketTests.cs:6 777",
        }));
}

// At equal scores the name written as typed comes first, whatever its path.
TEST(SymbolSearch, ExactCaseFirstAtEqualScores)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = kRoot;
    // The path order favours User in a.ts, so the search for "user" passes only if the matching
    // case outweighs the path. Searching for "User" afterwards shows that the order follows the
    // query and is not fixed.
    snapshot->definitions = {
        definition(QStringLiteral("User"), QStringLiteral("class"), QStringLiteral("/proj/a.ts"), 3,
                   QStringLiteral("ts")),
        definition(QStringLiteral("user"), QStringLiteral("function"), QStringLiteral("/proj/b.ts"),
                   2, QStringLiteral("ts")),
    };
    EXPECT_EQ(describe(searchSymbols(snapshot, QStringLiteral("user"), {QString()}, QString(),
                                     QString(), 50)),
              (std::vector<std::string>{"user function b.ts:2 1005", "User class a.ts:3 1005"}));
    EXPECT_EQ(describe(searchSymbols(snapshot, QStringLiteral("User"), {QString()}, QString(),
                                     QString(), 50)),
              (std::vector<std::string>{"User class a.ts:3 1005", "user function b.ts:2 1005"}));
}

// One setting of the filters, with the hits expected from the snapshot that the test body builds.
// A null string in kinds, language or pathFilter means no restriction.
struct FilterCase {
    const char* name;
    QStringList kinds;
    QString language;
    QString pathFilter;
    int limit;
    std::vector<std::string> expected;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state of its own; the body builds a new snapshot for every case.
class SearchFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SearchFilters, KindsLanguagePathAndLimit)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = kRoot;
    const QString cppFile = QStringLiteral("/proj/src/main.cpp");
    const QString models = QStringLiteral("/proj/app/models.py");
    const QString views = QStringLiteral("/proj/app/Views.py");
    addFile(*snapshot, cppFile, QStringLiteral("cpp"));
    addFile(*snapshot, models, QStringLiteral("python"));
    addFile(*snapshot, views, QStringLiteral("python"));
    snapshot->definitions = {
        definition(QStringLiteral("main"), QStringLiteral("function"), cppFile, 1,
                   QStringLiteral("cpp"), QString(), true),
        definition(QStringLiteral("main"), QStringLiteral("function"), cppFile, 3,
                   QStringLiteral("cpp")),
        definition(QStringLiteral("MainWindow"), QStringLiteral("Class"), cppFile, 10,
                   QStringLiteral("cpp")),
        definition(QStringLiteral("main_manifest"), QStringLiteral("File"), cppFile, 30,
                   QStringLiteral("cpp")),
        definition(QStringLiteral("Main"), QStringLiteral("class"), models, 2,
                   QStringLiteral("python")),
        definition(QStringLiteral("mainBlob"), QString(), models, 20, QStringLiteral("python")),
        definition(QStringLiteral("main_view"), QStringLiteral("function"), views, 4,
                   QStringLiteral("python")),
        definition(QStringLiteral("main_outside"), QStringLiteral("function"),
                   QStringLiteral("/elsewhere/tool.js"), 1, QStringLiteral("script")),
    };
    const FilterCase& c = GetParam();
    EXPECT_EQ(describe(searchSymbols(snapshot, QStringLiteral("main"), c.kinds, c.language,
                                     c.pathFilter, c.limit)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FilterSettings, SearchFilters,
    ::testing::Values(
        FilterCase{"noFilter",
                   {QString()},
                   QString(),
                   QString(),
                   50,
                   {"main function src/main.cpp:3 1005", "Main class app/models.py:2 1005",
                    "mainBlob  app/models.py:20 801", "main_view function app/Views.py:4 800",
                    "MainWindow Class src/main.cpp:10 799",
                    "main_outside function /elsewhere/tool.js:1 797",
                    "main.cpp file src/main.cpp:1 796", "main_manifest File src/main.cpp:30 796"}},
        FilterCase{"kindList",
                   {QStringLiteral("Class, Function")},
                   QString(),
                   QString(),
                   50,
                   {"main function src/main.cpp:3 1005", "Main class app/models.py:2 1005",
                    "main_view function app/Views.py:4 800", "MainWindow Class src/main.cpp:10 799",
                    "main_outside function /elsewhere/tool.js:1 797"}},
        FilterCase{"blankKind",
                   {QStringLiteral("  ")},
                   QString(),
                   QString(),
                   50,
                   {"mainBlob  app/models.py:20 801"}},
        FilterCase{"fileKind",
                   {QStringLiteral("file")},
                   QString(),
                   QString(),
                   50,
                   {"main.cpp file src/main.cpp:1 796", "main_manifest File src/main.cpp:30 796"}},
        FilterCase{"language",
                   {QString()},
                   QStringLiteral(" Python "),
                   QString(),
                   50,
                   {"Main class app/models.py:2 1005", "mainBlob  app/models.py:20 801",
                    "main_view function app/Views.py:4 800"}},
        FilterCase{"pathAnyCase",
                   {QString()},
                   QString(),
                   QStringLiteral("VIEWS"),
                   50,
                   {"main_view function app/Views.py:4 800"}},
        FilterCase{"pathOutsideRoot",
                   {QString()},
                   QString(),
                   QStringLiteral("/elsewhere/"),
                   50,
                   {"main_outside function /elsewhere/tool.js:1 797"}},
        FilterCase{"limit",
                   {QString()},
                   QString(),
                   QString(),
                   2,
                   {"main function src/main.cpp:3 1005", "Main class app/models.py:2 1005"}},
        FilterCase{"zeroLimit", {QString()}, QString(), QString(), 0, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(SymbolSearch, EmptyQueryAndNullSnapshotFindNothing)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->definitions = {definition(QStringLiteral("a"), QStringLiteral("function"),
                                        QStringLiteral("/a.js"), 1, QStringLiteral("script"))};
    // Blanks and tabs count as an empty query, which finds nothing rather than everything.
    EXPECT_TRUE(searchSymbols(snapshot, QStringLiteral(" \t "), {QString()}, {}, {}, 50).isEmpty());
    // A null snapshot is a valid argument and gives an empty list, so callers may search before
    // they have an index.
    EXPECT_TRUE(searchSymbols(nullptr, QStringLiteral("a"), {QString()}, {}, {}, 50).isEmpty());
    // The counterpart of the two checks above: the same snapshot does give a hit for a real query,
    // so the empty results are not due to its contents.
    EXPECT_EQ(searchSymbols(snapshot, QStringLiteral("a"), {QString()}, {}, {}, 50).size(), 1);
}

TEST(SymbolSearch, BestHitsAreKeptWhenTheLimitCuts)
{
    auto snapshot = std::make_shared<ProjectIndex::Snapshot>();
    snapshot->root = kRoot;
    // Counts down so that the best matches are appended last. A search that stopped after the
    // first 50 matches would return item119 to item70 and fail.
    for (int i = 119; i >= 0; --i)
        snapshot->definitions.append(
            definition(QStringLiteral("item%1").arg(i), QStringLiteral("function"),
                       QStringLiteral("/proj/items.go"), i, QStringLiteral("go")));
    const QVariantList hits =
        searchSymbols(snapshot, QStringLiteral("item"), {QString()}, {}, {}, 50);
    ASSERT_EQ(hits.size(), 50);
    // item0..item9 score 804, item10..item99 803: ties go by line.
    EXPECT_EQ(describe({hits.first()}).front(), "item0 function items.go:0 804");
    // The ten one-digit names fill places 0 to 9, so place 10 is the first of the lower score. The
    // last place, 49, then holds item49, and the names with three digits, which score 802, are cut
    // along with item50 to item99.
    EXPECT_EQ(describe({hits.at(10)}).front(), "item10 function items.go:10 803");
    EXPECT_EQ(describe({hits.last()}).front(), "item49 function items.go:49 803");
}

} // namespace
