/*
 * Checks the text scanners that find call sites in shell, VB.NET and Objective-C code, and the
 * step that adds executed stored procedures. Tests of the whole scan pass hand-built symbols with
 * line ranges plus the source text, then compare the sites that come back. sym builds the input
 * maps, while describe and sitesOf flatten the results into strings such as "w|layout@16", so a
 * case stays a plain table row. Other tests drive the blanking and selector readers directly. Line
 * numbers in a case are tied to its text or fixture, so the two must change together.
 */
#include "analysis/AnalysisRecords.h"
#include "relations/SqlProcedureSites.h"
#include "relations/TextCallSites.h"

#include "relations/ObjcMessageSelector.h"
#include "relations/ShellNoiseBlanker.h"
#include "relations_support.h"
#include "support/HangGuard.h"
#include "support/CaseNames.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Sites = std::vector<std::string>;

// Builds one symbol in the map form the scanners read. An endLine of 0 and an empty member list
// leave their keys out altogether, which lets a test pose a symbol with no known body or see
// whether a scanner added "members" itself.
QVariantMap sym(const QString& kind, const QString& name, int line, int endLine,
                const QVariantList& members = {})
{
    QVariantMap s{{"kind", kind}, {"name", name}, {"line", line}};
    if (endLine > 0)
        s.insert("endLine", endLine);
    if (!members.isEmpty())
        s.insert("members", members);
    return s;
}

// "qualifier|name@line" ("name@line" without qualifier) of each call site.
Sites describe(const QVariantList& sites)
{
    // Order is kept as found, because the expected lists check the sequence of sites as well as
    // their content.
    Sites out;
    for (const QVariant& v : sites) {
        const QVariantMap m = v.toMap();
        QString s = m.value("name").toString() + '@' + QString::number(m.value("line").toInt());
        // Tests for the key, not for a blank value: a site that carried an empty qualifier would
        // show up as "|name@line" and fail the comparison.
        if (m.contains("qualifier"))
            s.prepend(m.value("qualifier").toString() + '|');
        out.push_back(s.toStdString());
    }
    return out;
}

// Looks the symbol up at any depth, so a method inside a class is found by its bare name. An
// unknown name and a symbol without "callSites" both give an empty list.
Sites sitesOf(const QVariantMap& analysis, const QString& name)
{
    return describe(
        findSymbolNamed(analysis.value("symbols").toList(), name).value("callSites").toList());
}

// --- text call sites of the three line-scanned languages ---------------------

struct FixtureCase {
    const char* fixture;
    const char* language;
    // The ranges are written by hand from the fixture's own lines, counted from 1. They decide
    // which symbol a call is credited to.
    QVariantList symbols;
    // Expected sites by symbol name, in the order the scanner reports them. Symbols left out here
    // are not checked.
    std::vector<std::pair<const char*, Sites>> perSymbol;
    // Expected sites that fall in no listed body.
    Sites module;
};

// GoogleTest finds PrintTo through the parameter's namespace and uses it in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class TextCallSitesFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(TextCallSitesFixture, FindsModuleAndPerSymbolSites)
{
    const FixtureCase& c = GetParam();
    const QString text = QString::fromUtf8(readRelationsFixture(c.fixture));
    // The fixture reader returns an empty array when the file cannot be opened, so a missing
    // fixture stops here instead of showing up as a row of site mismatches.
    ASSERT_FALSE(text.isEmpty()) << c.fixture;
    const QVariantMap result =
        applyTextCallSites({{"symbols", c.symbols}}, text, QString::fromLatin1(c.language));
    for (const auto& expected : c.perSymbol)
        EXPECT_EQ(sitesOf(result, expected.first), expected.second)
            << c.fixture << " " << expected.first;
    EXPECT_EQ(describe(result.value("moduleCallSites").toList()), c.module) << c.fixture;
}

INSTANTIATE_TEST_SUITE_P(
    LineScannedFixtures, TextCallSitesFixture,
    ::testing::Values(
        FixtureCase{"deploy.sh",
                    "shell",
                    {sym("function", "deploy", 4, 12), sym("function", "cleanup", 13, 15)},
                    {{"deploy", {"date@6", "tee@6", "check_ready@7", "notify_team@7", "cat@9"}},
                     {"cleanup", {"rm@14"}}},
                    {"run_setup@3", "deploy@16"}},
        FixtureCase{
            "Orders.vb",
            "vbnet",
            {sym("class", "OrderService", 2, 16, {sym("method", "SaveOrder", 4, 15)})},
            {{"SaveOrder",
              {"new|SqlConnection@6", "LoadItems@7", "IsValid@9", "_log|Write@10", "Audit@11"}},
             {"OrderService", {}}},
            {"new|Logger@3"}},
        FixtureCase{"Widget.m",
                    "objc",
                    {sym("class", "Widget", 3, 13, {sym("method", "refresh", 4, 12)}),
                     sym("function", "helper", 15, 17)},
                    {{"refresh",
                      {"(expression)|initWithName:age:@6", "Widget|alloc@6", "w|setTitle:color:@7",
                       "shouldReload@8", "helper@11"}},
                     {"helper", {"w|layout@16"}}},
                    {"compute@19"}}),
    NamedBy<&FixtureCase::fixture>());

TEST(TextCallSites, OtherLanguagesAndEmptyTexts)
{
    // The extra key "x" shows that an analysis for a language outside the three comes back whole,
    // not rebuilt from its symbols.
    const QVariantMap analysis{{"symbols", QVariantList{sym("function", "f", 1, 3)}}, {"x", 1}};
    EXPECT_EQ(applyTextCallSites(analysis, "f()\ng()\n", "ruby"), analysis);

    // Even with nothing to scan the result has a "symbols" key, while "moduleCallSites" is written
    // only when there is something to put in it.
    const QVariantMap empty = applyTextCallSites({}, QString(), "shell");
    EXPECT_TRUE(empty.contains("symbols"));
    EXPECT_FALSE(empty.contains("moduleCallSites"));
}

TEST(TextCallSites, BodiesWithoutEndLineAndDeepMembersCountAsModule)
{
    const QString text = "f() {\n  one\n}\n"               // 1-3: f has no endLine
                         "outer() {\n  two\n  three\n}\n"; // 4-7
    // outer > a > b > c > deep: deep sits at depth 4 and is not visited.
    const QVariantList symbols{
        sym("function", "f", 1, 0),
        sym("function", "outer", 4, 7,
            {sym("class", "a", 4, 0,
                 {sym("class", "b", 4, 0,
                      {sym("class", "c", 4, 0, {sym("function", "deep", 5, 6)})})})})};
    const QVariantMap result = applyTextCallSites({{"symbols", symbols}}, text, "shell");
    EXPECT_EQ(sitesOf(result, "f"), Sites{});
    EXPECT_EQ(sitesOf(result, "outer"), (Sites{"two@5", "three@6"}));
    EXPECT_EQ(sitesOf(result, "deep"), Sites{});
    EXPECT_EQ(describe(result.value("moduleCallSites").toList()), (Sites{"one@2"}));
}

TEST(TextCallSites, RepeatedCallsKeepTheFirstLineAndTheListIsCapped)
{
    QString text = "run() {\n  a.go()\n  b.go()\n  a.go()\n";
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("  call%1()\n").arg(i);
    text += "}\n";
    // Every line ends in a newline, so the count is also the number of the closing brace's line: 4
    // + 250 + 1 = 255.
    const int endLine = text.count('\n');
    const QVariantMap result = applyTextCallSites(
        {{"symbols", QVariantList{sym("method", "run", 1, endLine)}}}, text, "vbnet");
    const Sites sites = sitesOf(result, "run");
    ASSERT_EQ(sites.size(), 200u);
    EXPECT_EQ(sites[0], "a|go@2");
    EXPECT_EQ(sites[1], "b|go@3");
    EXPECT_EQ(sites[2], "call0@5");
}

TEST(TextCallSites, DeeplyNestedObjcSendsStayFast)
{
    // [[[obj ping] ping] ping] ... 100,000 deep: the outer sends are read, the
    // pathological depth is not.
    const int depth = 100000;
    const QString text = QStringLiteral("void f() {\n") + QString(depth, QLatin1Char('['))
                         + QStringLiteral("obj ping") + QStringLiteral("] ping").repeated(depth - 1)
                         + QStringLiteral("];\n}\n");
    QElapsedTimer timer;
    timer.start();
    const QVariantMap result =
        applyTextCallSites({{"symbols", QVariantList{sym("function", "f", 1, 3)}}}, text, "objc");
    EXPECT_LT(timer.elapsed(), kHangGuardMs);
    // Guards against passing the time limit by skipping the line altogether.
    EXPECT_FALSE(sitesOf(result, "f").empty());
}

// --- the VB.NET, shell and Objective-C readers --------------------------------

TEST(TextCallSites, VbNoiseBlankingKeepsLengthAndCode)
{
    // Covers the cases that are easily confused: a doubled quote stays inside the string, REMark
    // and Rem(1) are code although they begin with the comment word, and a lower-case rem at the
    // start of a statement blanks the rest of its line.
    const QString text = "x = \"a \"\"q\"\" b\" ' note\nREMark = Rem(1)\n  rem gone()\n";
    const QString blanked = blankVbNoise(text);
    // Blanking must replace characters one for one, so that offsets and line numbers in the
    // blanked text still fit the source.
    ASSERT_EQ(blanked.size(), text.size());
    EXPECT_EQ(blanked.toStdString(), "x = \"         \"       \nREMark = Rem(1)\n            \n");
}

struct BlankCase {
    const char* label;
    const char* input;
    const char* expected;
};

void PrintTo(const BlankCase& c, std::ostream* os)
{
    *os << c.label;
}

class ShellBlanking : public ::testing::TestWithParam<BlankCase> {};

TEST_P(ShellBlanking, BlanksNoiseAndKeepsCode)
{
    ShellNoiseBlanker blanker(QString::fromUtf8(GetParam().input));
    // Started at 0 with a null QChar, the scan has to run through to the end of the text. It
    // rewrites blanker.text in place, which is why the text is read only afterwards.
    EXPECT_EQ(blanker.scanCode(0, QChar()), blanker.length);
    EXPECT_EQ(blanker.text.toStdString(), std::string(GetParam().expected));
}

// Noise becomes spaces while newlines and the string delimiters stay; tabs and carriage returns
// inside noise turn into spaces as well. A substitution inside a string is code again, with
// strings of its own: in "$(echo ")")" the quoted parenthesis is blanked and does not end the
// substitution. A "#" opens a comment only where a word could start, so foo#bar and $# survive but
// the one after "a;" does not. An unclosed string stops at a line such as "foo() {", which keeps
// the functions after it readable.
INSTANTIATE_TEST_SUITE_P(
    ShellTexts, ShellBlanking,
    ::testing::Values(
        BlankCase{"empty text", "", ""},
        BlankCase{"substitution inside a string and a trailing comment",
                  "echo \"Result: $(compute \"x\")\" # done",
                  "echo \"        $(compute \" \")\"       "},
        BlankCase{"single and ANSI-C quotes", "x='a b' ; y=$'it\\'s' #c",
                  "x='   ' ; y=$'     '   "},
        BlankCase{"hashes inside words and parameter lengths",
                  "echo foo#bar; echo \"${#x}\" $# a;#c", "echo foo#bar; echo \"     \" $# a;  "},
        BlankCase{"shebang line", "#!/bin/sh\nrun", "         \nrun"},
        BlankCase{"here-document with a pipe after its opener",
                  "cat <<EOF | tr a b\nhello $x\nEOF\necho done",
                  "cat <<EOF | tr a b\n        \n   \necho done"},
        BlankCase{"quoted tab-stripped here-document", "cat <<-\"END\"\n\tbody\n\tEND\nafter",
                  "cat <<-\"END\"\n     \n    \nafter"},
        BlankCase{"here-string is no here-document", "grep x <<<word\nline\nword\nafter",
                  "grep x <<<word\n    \n    \nafter"},
        BlankCase{"unterminated string runs on", "echo \"unterminated\nfoo() {\n  run\n}",
                  "echo \"            \nfoo() {\n  run\n}"},
        // A header with parentheses after "function" is not one: the string runs on.
        BlankCase{"function header with parentheses inside a string",
                  "echo \"open\nfunction foo() {\n  run\n}\nbar() {",
                  "echo \"    \n                \n     \n \nbar() {"},
        // A left shift followed by a name reads as a here-document.
        BlankCase{"left shift before a name", "echo $(( 1 << y ))\nfoo\ny\nbar",
                  "echo $(( 1 << y ))\n   \n \nbar"},
        BlankCase{"escaped quotes inside a string", "a=\"\\\"q\\\"\" b", "a=\"     \" b"},
        BlankCase{"quote inside a substitution inside a string", "echo \"$(echo \")\")\" z",
                  "echo \"$(echo \" \")\" z"},
        BlankCase{"carriage returns", "echo 'a\r\nb' # c\r\n", "echo '  \n '     \n"}),
    NamedBy<&BlankCase::label>());

// Nothing closes the 50,000 substitutions, so the scan must cope with the depth as well as the
// missing ends. The plain TEST can share the fixture's name because the parameterized suite is
// registered under its ShellTexts prefix.
TEST(ShellBlanking, DeepSubstitutionNestingIsBounded)
{
    QString text;
    for (int i = 0; i < 50000; ++i)
        text += "$(";
    text += "run 'quoted'";
    ShellNoiseBlanker blanker(text);
    EXPECT_EQ(blanker.scanCode(0, QChar()), text.size());
    EXPECT_EQ(blanker.text.size(), text.size());
    // The text at the innermost level is still read as shell code: the six letters of the quoted
    // word are blanked and its quotes kept.
    EXPECT_TRUE(blanker.text.endsWith("run '      '"));
}

// The command of each shell segment: the first word after the separators,
// prefixes and assignments that is a command's name.
struct ShellCommandCase {
    const char* label;
    const char* line;
    Sites module;
};

void PrintTo(const ShellCommandCase& c, std::ostream* os)
{
    *os << c.label;
}

class ShellCommands : public ::testing::TestWithParam<ShellCommandCase> {};

TEST_P(ShellCommands, ReadsEachSegmentsCommand)
{
    // With no symbols there are no bodies, so every command found lands in the module's list.
    const QVariantMap result =
        applyTextCallSites({}, QString::fromUtf8(GetParam().line), QStringLiteral("shell"));
    EXPECT_EQ(describe(result.value("moduleCallSites").toList()), GetParam().module);
}

INSTANTIATE_TEST_SUITE_P(
    ShellLines, ShellCommands,
    ::testing::Values(
        ShellCommandCase{"every separator",
                         "a && b || c | d; e `f` { g; } (h) $(i)",
                         {"a@1", "b@1", "c@1", "d@1", "e@1", "f@1", "g@1", "h@1", "i@1"}},
        ShellCommandCase{"runs of separators", "|||x &&&y ;;z", {"x@1", "z@1"}},
        ShellCommandCase{"a lone ampersand separates nothing", "a&b c & d", {}},
        ShellCommandCase{"separator at the line's end", "run;", {"run@1"}},
        ShellCommandCase{"assignment before a substitution",
                         "x=$(inner arg) outer",
                         {"inner@1", "outer@1"}},
        ShellCommandCase{"prefixes and assignments are passed over",
                         "if ! command nohup A=1 B=2 real_cmd --x",
                         {"real_cmd@1"}},
        ShellCommandCase{"words that are no command", "echo hi; done; fi; [ -x y ]", {}},
        ShellCommandCase{"only the first command word counts", "9lives run", {}},
        ShellCommandCase{"name characters", "name:with.dots-and_1 arg", {"name:with.dots-and_1@1"}},
        ShellCommandCase{"tab, vertical tab, form feed and carriage return are blanks",
                         "\tone\vx\n\ftwo y\r\nthree\r",
                         {"one@1", "two@2", "three@3"}},
        ShellCommandCase{"no-break space is part of a word", "run\xc2\xa0x; go", {"go@1"}},
        ShellCommandCase{"letters outside ASCII make no name", "caf\xc3\xa9 arg; ok", {"ok@1"}}),
    NamedBy<&ShellCommandCase::label>());

struct SelectorCase {
    const char* label;
    const char* text;
    const char* selector;
};

void PrintTo(const SelectorCase& c, std::ostream* os)
{
    *os << c.label << " " << c.text;
}

class ObjcSelectors : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(ObjcSelectors, ReadsTheOuterSend)
{
    const QString text = QString::fromUtf8(GetParam().text);
    // objcMessageSelector is given the positions of both brackets, so the test has to pair them
    // first.
    const int open = text.indexOf('[');
    // The "]" matching the first "[".
    int depth = 0, close = -1;
    // Stops at the first bracket that brings the depth back to 0. For "[[Foo alloc] initWithName:n
    // age:3]" the first "]" only lowers the depth from 2 to 1, and the last one is taken.
    for (int i = open; i < text.size() && close < 0; ++i) {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']' && --depth == 0)
            close = i;
    }
    // Without a matching bracket close stays at -1, and the reader must not be called with it.
    ASSERT_GT(close, open);
    EXPECT_EQ(objcMessageSelector(text, open, close).toStdString(),
              std::string(GetParam().selector))
        << GetParam().text;
}

// Only keywords of the outer send count: those within a nested send or a block's braces are passed
// over, so "[obj run:^{ go(); } after:1]" gives "run:after:". A colon belongs to the selector only
// when it touches its word, and a bare word after an argument adds nothing. An empty selector
// means no send was read.
INSTANTIATE_TEST_SUITE_P(
    MessageSends, ObjcSelectors,
    ::testing::Values(
        SelectorCase{"unary send", "[obj foo]", "foo"},
        SelectorCase{"two keywords", "[obj setX:1 y:2]", "setX:y:"},
        SelectorCase{"nested receiver", "[[Foo alloc] initWithName:n age:3]", "initWithName:age:"},
        SelectorCase{"nested argument", "[obj doThing:[other x] with:y]", "doThing:with:"},
        SelectorCase{"dotted receiver", "[self.view addSubview:v]", "addSubview:"},
        SelectorCase{"cast receiver", "[(Foo)obj bar]", "bar"},
        SelectorCase{"blank before the colon", "[obj setX : 1]", "setX"},
        SelectorCase{"word after an argument", "[obj foo:x bar]", "foo:"},
        SelectorCase{"block argument", "[obj run:^{ go(); } after:1]", "run:after:"},
        SelectorCase{"one blank after the bracket", "[ obj foo]", "foo"},
        SelectorCase{"two blanks after the bracket", "[  obj foo]", "obj"},
        SelectorCase{"array subscript", "a[i]", ""},
        SelectorCase{"subscript expression", "a[i + 1]", "1"},
        SelectorCase{"empty brackets", "[]", ""}),
    NamedBy<&SelectorCase::label>());

// --- stored procedures ---------------------------------------------------------

struct ProcedureCase {
    const char* label;
    const char* body;
    // Lists only the procedures that are added; the site every method starts with is put in front
    // by the test.
    Sites expected;
};

void PrintTo(const ProcedureCase& c, std::ostream* os)
{
    *os << c.label;
}

class StoredProcedureSites : public ::testing::TestWithParam<ProcedureCase> {};

TEST_P(StoredProcedureSites, AppendsExecutedProcedures)
{
    const ProcedureCase& c = GetParam();
    const QString text = QString::fromUtf8(c.body);
    // The bodies have no newline at the end, so the last line's number is the newline count plus
    // one and the method spans the whole text.
    QVariantMap method = sym("method", "Run", 1, text.count('\n') + 1);
    // A site that is already present lets every case show that existing entries are kept and stay
    // ahead of the new ones.
    method.insert("callSites", QVariantList{makeCallSiteItem("dbo.Known", 2, QString())});
    const QVariantMap result = enrichSqlProcedureSites({{"symbols", QVariantList{method}}}, text);
    Sites expected{"dbo.Known@2"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(sitesOf(result, "Run"), expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    CommandBodies, StoredProcedureSites,
    ::testing::Values(
        ProcedureCase{
            "command text behind the gate in any case",
            "cmd.CommandType = commandtype.storedprocedure;\ncmd.CommandText = \"dbo . Purge\";",
            {"dbo.Purge@2"}},
        ProcedureCase{"no gate, no command text or construction",
                      "cmd.CommandText = \"dbo.Purge\";\nnew SqlCommand(\"dbo.Purge\");",
                      {}},
        ProcedureCase{
            "raw SQL is not a procedure",
            "// CommandType.StoredProcedure\nnew SqlCommand(\"SELECT * FROM Orders\", c);",
            {}},
        ProcedureCase{"dapper with the command type on the same line",
                      "var o = c.QueryFirstAsync<Order>(\"dbo.Find\", p, commandType: "
                      "CommandType.StoredProcedure);\nc.QueryMultiple(\"dbo.Multi\", commandType: "
                      "CommandType.StoredProcedure);\nc.Execute(\"dbo.Plain\");",
                      {"dbo.Find@1"}},
        ProcedureCase{
            "once per line, again on another line, known sites kept",
            "x.CommandType = CommandType.StoredProcedure\ncmd = New DbCommand(\"dbo.Known\")\n"
            "c.CommandText = \"dbo.Twice\" : d = New SqlCommand(\"dbo.Twice\")\n"
            "c.CommandText = \"dbo.Twice\"",
            {"dbo.Twice@3", "dbo.Twice@4"}}),
    NamedBy<&ProcedureCase::label>());

struct ProcedureFixtureCase {
    const char* fixture;
    QVariantList symbols;
    std::vector<std::pair<const char*, Sites>> expected;
};

void PrintTo(const ProcedureFixtureCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class StoredProcedureFixtures : public ::testing::TestWithParam<ProcedureFixtureCase> {};

TEST_P(StoredProcedureFixtures, CommandObjectsGainTheirProcedure)
{
    const ProcedureFixtureCase& c = GetParam();
    const QString text = QString::fromUtf8(readRelationsFixture(c.fixture));
    ASSERT_FALSE(text.isEmpty());
    const QVariantMap result = enrichSqlProcedureSites({{"symbols", c.symbols}}, text);
    for (const auto& expected : c.expected) {
        const QVariantMap symbol =
            findSymbolNamed(result.value("symbols").toList(), expected.first);
        EXPECT_EQ(describe(symbol.value("callSites").toList()), expected.second) << expected.first;
        // sym left this key out for methods without members, so its presence shows that the
        // enrichment writes a member list back even where it is empty.
        EXPECT_TRUE(symbol.contains("members")) << expected.first;
    }
    // The class encloses the methods that run the procedures but must not gain a site list itself.
    EXPECT_FALSE(result.value("symbols").toList().first().toMap().contains("callSites"));
}

// Count has an empty expectation beside Save in the same file: a procedure found in one method
// must not spread to its neighbour.
INSTANTIATE_TEST_SUITE_P(
    DataAccessFixtures, StoredProcedureFixtures,
    ::testing::Values(
        ProcedureFixtureCase{"OrderRepository.cs",
                             {sym("class", "OrderRepository", 1, 18,
                                  {sym("method", "Save", 3, 10), sym("method", "Count", 12, 17)})},
                             {{"Save", {"dbo.SaveOrder@5"}}, {"Count", {}}}},
        ProcedureFixtureCase{"CustomerData.vb",
                             {sym("class", "CustomerData", 1, 9, {sym("function", "Load", 2, 8)})},
                             {{"Load", {"dbo.SaveOrder@5"}}}}),
    NamedBy<&ProcedureFixtureCase::fixture>());

} // namespace
