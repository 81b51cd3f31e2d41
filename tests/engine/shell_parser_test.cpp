/*
 * Runs shell scripts through the analyser and compares the reported outline with short text
 * renderings. Inline scripts are first written to a temporary directory, because the analyser is
 * given a path, and the maps it returns are then flattened to strings. describe() is the rendering
 * shared by the fixture test and the function table, so a change to its format touches the
 * expected text of both. The two tables use the same row type, but rows for sourced files hold a
 * different format and run beside a real lib.sh, since whether a file is found is part of the
 * result.
 */
#include "outline_support.h"
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using outline_support::analyse;

QVariantMap analyseScript(const QByteArray& script)
{
    // The directory lasts only until this function returns, so the map handed back is all a caller
    // can still inspect; a test that needs files beside the script has to keep its own TempDir, as
    // ListsSourcedFiles does.
    TempDir dir;
    return analyse(dir.write(QStringLiteral("script.sh"), script));
}

// An entry without the key becomes an empty string and keeps its place, so a nameless entry
// between two others shows as "a,,b" rather than vanishing.
QString names(const QVariantList& entries, const char* key = "name")
{
    QStringList out;
    for (const QVariant& entry : entries)
        out << entry.toMap().value(QLatin1String(key)).toString();
    return out.join(QLatin1Char(','));
}

// "kind name line-endLine params -> returns | calls / calledBy" per symbol.
QString describe(const QVariantList& symbols)
{
    QStringList lines;
    for (const QVariant& entry : symbols) {
        const QVariantMap s = entry.toMap();
        QStringList parameters;
        // Name and type are joined even when the type is empty, so a positional that was never
        // given a name ends in a bare colon: "$3:" beside "target:$1", where the type holds the
        // positional that the local was assigned from.
        for (const QVariant& p : s.value(QStringLiteral("parameters")).toList())
            parameters << p.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(':')
                              + p.toMap().value(QStringLiteral("type")).toString();
        // Only the first return entry is shown. With no entries the text stays empty, which is why
        // variables render as "->  |" with two spaces.
        const QVariantList returns = s.value(QStringLiteral("returns")).toList();
        // Each arg() call fills the lowest markers still left, so the order of the calls matters:
        // kind and name take %1 and %2, the two line numbers %3 and %4, and the joined strings %5
        // to %8.
        lines << QStringLiteral("%1 %2 %3-%4 (%5) -> %6 | %7 / %8")
                     .arg(s.value(QStringLiteral("kind")).toString(),
                          s.value(QStringLiteral("name")).toString())
                     .arg(s.value(QStringLiteral("line")).toInt())
                     .arg(s.value(QStringLiteral("endLine")).toInt())
                     .arg(parameters.join(QLatin1Char(',')),
                          returns.isEmpty()
                              ? QString()
                              : returns.first().toMap().value(QStringLiteral("text")).toString(),
                          names(s.value(QStringLiteral("calls")).toList()),
                          names(s.value(QStringLiteral("calledBy")).toList()));
    }
    return lines.join(QLatin1Char('\n'));
}

TEST(ShellParserTest, BuildScriptListsFunctionsVariablesAndSources)
{
    // The folder is made absolute because the resolved path of a sourced file is compared with it
    // as plain text further down.
    const QString folder = QDir(fixturePath(QStringLiteral("shell/scripts"))).absolutePath();
    const QVariantMap analysis = analyse(folder + QStringLiteral("/build.sh"));
    EXPECT_EQ(analysis.value(QStringLiteral("summary")).toString(), QStringLiteral("3 functions"));
    const QVariantList symbols = analysis.value(QStringLiteral("symbols")).toList();
    // Symbols are expected in source order, variables and functions mixed, and the later lookups
    // by index rely on it: 0 is APP_HOME and 3 is build. A call shows up on both ends, as log in
    // the calls of build and build in the calledBy of log.
    EXPECT_EQ(describe(symbols).toStdString(),
              "variable APP_HOME 5-0 () ->  |  / \n"
              "variable VERSION 6-0 () ->  |  / \n"
              "function log 8-10 ($@:remaining arguments) -> exit status + stdout |  / build\n"
              "function build 12-19 (target:$1,mode:$2,$3:) -> exit status | log,clean_all / \n"
              "function clean_all 21-25 () -> exit status |  / build");
    const QVariantMap home = symbols.at(0).toMap();
    EXPECT_EQ(home.value(QStringLiteral("detail")).toString(), QStringLiteral("exported"));
    EXPECT_EQ(home.value(QStringLiteral("snippet")).toString(),
              QStringLiteral("export APP_HOME=\"/opt/app\""));

    // The calls list holds names alone, while call sites also carry the line. The checks use
    // contains(), so further sites in build would not fail them.
    QStringList sites;
    for (const QVariant& site : symbols.at(3).toMap().value(QStringLiteral("callSites")).toList())
        sites << site.toMap().value(QStringLiteral("name")).toString() + QLatin1Char('@')
                     + QString::number(site.toMap().value(QStringLiteral("line")).toInt());
    EXPECT_TRUE(sites.contains(QStringLiteral("log@15")))
        << sites.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sites.contains(QStringLiteral("clean_all@17")))
        << sites.join(QLatin1Char(' ')).toStdString();

    const QVariantList dependencies = analysis.value(QStringLiteral("dependencies")).toList();
    // This has to stop the test on a mismatch, since both entries are read by index next.
    ASSERT_EQ(dependencies.size(), 2);
    const QVariantMap common = dependencies.at(0).toMap();
    EXPECT_EQ(common.value(QStringLiteral("line")).toInt(), 3);
    // The target keeps the source text, quotes and command substitution included, and the label is
    // just the file name. The resolved path shows that the leading $(dirname "$0") was taken as
    // the folder of the script itself.
    EXPECT_EQ(common.value(QStringLiteral("target")).toString(),
              QStringLiteral("\"$(dirname \"$0\")/lib/common.sh\""));
    EXPECT_EQ(common.value(QStringLiteral("label")).toString(), QStringLiteral("common.sh"));
    EXPECT_EQ(common.value(QStringLiteral("path")).toString(),
              folder + QStringLiteral("/lib/common.sh"));
    EXPECT_TRUE(common.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(common.value(QStringLiteral("type")).toString(), QStringLiteral("source"));
    const QVariantMap env = dependencies.at(1).toMap();
    EXPECT_EQ(env.value(QStringLiteral("line")).toInt(), 4);
    EXPECT_EQ(env.value(QStringLiteral("target")).toString(), QStringLiteral("./env.sh"));
    EXPECT_EQ(env.value(QStringLiteral("label")).toString(), QStringLiteral("env.sh"));
    // A sourced file that was not found is still listed, with an empty path. ListsSourcedFiles
    // depends on this when it prints "missing".
    EXPECT_EQ(env.value(QStringLiteral("path")).toString(), QString());
    EXPECT_FALSE(env.value(QStringLiteral("exists")).toBool());
}

// One row of either table. The format of expected depends on the table: describe() output for
// functions, "line target label exists" for sourced files. An empty string means that nothing may
// be listed.
struct ScriptCase {
    const char* title;
    const char* script;
    const char* expected;
};

// GoogleTest finds this through argument-dependent lookup; without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.title;
}

const ScriptCase kFunctionCases[] = {
    {"brace on the next line and header forms",
     "a()\n{\n  :\n}\nfunction b() {\n  :\n}\n  ns::c.d-e () {\n  :\n  }\n",
     "function a 1-4 () -> exit status |  / \nfunction b 5-7 () -> exit status |  / \n"
     "function ns::c.d-e 8-10 () -> exit status |  / "},
    {"nested definitions", "outer() {\n  inner() { :; }\n  inner\n}\nlast() {\n  outer\n}\n",
     "function outer 1-4 () -> exit status |  / last\nfunction last 5-7 () -> exit status | outer / "},
    {"column-zero header cuts an open function", "a() {\n  if true; then\nb() {\n  a\n}\n",
     "function a 1-2 () -> exit status |  / b\nfunction b 3-5 () -> exit status | a / "},
    {"command positions",
     "check() { :; }\nrun() { :; }\nf() {\n  if check; then run; fi\n  x=$(check)\n  y=`run`\n}\n",
     "function check 1-1 () -> exit status |  / f\nfunction run 2-2 () -> exit status |  / f\n"
     "function f 3-7 () -> exit status | check,run / "},
    {"separators and command prefixes, across lines",
     "a() { :; }\nb() { :; }\nc() { :; }\nd() { :; }\ne() { :; }\n"
     "f() {\n  command a && exec\n  b || time   c\n  (d) | { e; }\n}\n",
     "function a 1-1 () -> exit status |  / f\nfunction b 2-2 () -> exit status |  / f\n"
     "function c 3-3 () -> exit status |  / f\nfunction d 4-4 () -> exit status |  / f\n"
     "function e 5-5 () -> exit status |  / f\n"
     "function f 6-10 () -> exit status | a,b,c,d,e / "},
    {"same name twice", "g() { :; }\ng() { g; }\nh() { g; }\n",
     "function g 1-1 () -> exit status |  / \nfunction g 2-2 () -> exit status |  / h\n"
     "function h 3-3 () -> exit status | g / "},
    {"headers in strings and comments", "# fake() {\necho 'x() {'\ncat <<EOF\ny() {\nEOF\n", ""},
    {"parameters from comments, not single quotes",
     "p() {\n  # uses $2\n  echo '$1'\n  echo \"$0 $10 ${10}\"\n}\nq() {\n  echo \"$3\" 'echo'\n}\n",
     "function p 1-5 ($1:,$2:) -> exit status + stdout |  / \n"
     "function q 6-8 ($1:,$2:,$3:) -> exit status + stdout |  / "},
    {"local names after flags, and output words alone",
     "f() {\n  local -r first=\"$1\" second=$2\n  declare -a -x third=${3}\n"
     "  typeset fourth='$4'\n  readonly fifth=$5x\n  echo \"$6\"\n}\n"
     "g() {\n  printf_x $1; cat_ \"$@\"\n}\n",
     "function f 1-7 (first:$1,$2:,third:$3,$4:,$5:,$6:) -> exit status + stdout |  / \n"
     "function g 8-10 ($1:,$@:remaining arguments) -> exit status |  / "},
    {"output only in a comment or string",
     "r() {\n  # echo\n  x='printf'\n  y=$(cat f)\n}\ns() {\n  : \"echo\"\n}\n",
     "function r 1-5 () -> exit status + stdout |  / \nfunction s 6-8 () -> exit status |  / "},
    {"export inside a body", "t() {\nexport INNER=1\n}\nexport OUTER=2\n  export INDENTED=3\n",
     "function t 1-3 () -> exit status |  / \nvariable OUTER 4-0 () ->  |  / "},
    {"never closed", "u() {\n  :\n", "function u 1-3 () -> exit status |  / "},
    {"functions sharing a line, namesakes among them",
     "x() { :; }; y() { :; }; a() { x; }; a() { y; }\nb() {\n  a\n}; function c { b; }\n",
     "function x 1-1 () -> exit status |  / a\nfunction y 1-1 () -> exit status |  / a\n"
     "function a 1-1 () -> exit status | x / \nfunction a 1-1 () -> exit status | y / b\n"
     "function b 2-4 () -> exit status | a / c\nfunction c 4-4 () -> exit status | b / "},
    {"a header after other code, not in a string", "echo 'a; f() {'; g() { :; }\n",
     "function g 1-1 () -> exit status |  / "},
};

class ShellFunctionTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ShellFunctionTest, ReadsFunctions)
{
    const ScriptCase& c = GetParam();
    // Converting to std::string makes this a comparison of contents with the char pointer, and a
    // failure prints readable text.
    EXPECT_EQ(
        describe(analyseScript(c.script).value(QStringLiteral("symbols")).toList()).toStdString(),
        c.expected);
}

// Test names come from the titles, and GoogleTest refuses duplicate names within a suite, so a new
// row needs a title of its own.
INSTANTIATE_TEST_SUITE_P(FunctionForms, ShellFunctionTest, ::testing::ValuesIn(kFunctionCases),
                         NamedBy<&ScriptCase::title>());

TEST(ShellParserTest, LongFunctionSnippetShowsTenLines)
{
    // The script has twelve lines: the header, ten body lines and the closing brace, which is two
    // more than a snippet shows.
    QByteArray script = "f() {\n";
    for (int i = 0; i < 10; ++i)
        script += "  :\n";
    script += "}\n";
    const QVariantList symbols = analyseScript(script).value(QStringLiteral("symbols")).toList();
    ASSERT_EQ(symbols.size(), 1);
    const QStringList snippet = symbols.first()
                                    .toMap()
                                    .value(QStringLiteral("snippet"))
                                    .toString()
                                    .split(QLatin1Char('\n'));
    // Ten source lines plus the "..." marker make eleven entries.
    ASSERT_EQ(snippet.size(), 11);
    EXPECT_EQ(snippet.last(), QStringLiteral("..."));
}

// "line target label exists" per source line, with lib.sh present.
const ScriptCase kSourceCases[] = {
    {"arguments after the file", "source lib.sh arg1\n", "1 lib.sh arg1 lib.sh arg1 missing"},
    {"options and variables only", "source -x foo\n. \"$HOME\"\nsource ${X}\n", ""},
    {"tilde stays relative", ". ~/lib.sh\n", "1 ~/lib.sh lib.sh missing"},
    {"duplicates after cleaning", "source lib.sh\n. \"lib.sh\"\nsource $DIR/lib.sh\n",
     "1 lib.sh lib.sh exists"},
    {"inside a body and a heredoc", "f() {\n  source lib.sh\n}\ncat <<EOF\n. other.sh\nEOF\n",
     "2 lib.sh lib.sh exists\n5 other.sh other.sh missing"},
    {"variable prefix", "source \"$DIR\"/lib.sh\n", "1 \"$DIR\"/lib.sh lib.sh exists"},
};

// Rows here show what counts as the same file: lib.sh, "lib.sh" and $DIR/lib.sh reduce to one
// target, and only the first line is kept. Text after the file name stays in the target, so
// "lib.sh arg1" is missing although lib.sh exists. Unlike function headers, source lines inside a
// heredoc are listed.
class ShellSourceTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ShellSourceTest, ListsSourcedFiles)
{
    const ScriptCase& c = GetParam();
    TempDir dir;
    // lib.sh must be on disk before main.sh is analysed, because paths are resolved during the
    // analysis.
    dir.write(QStringLiteral("lib.sh"), ":\n");
    const QVariantMap analysis = analyse(dir.write(QStringLiteral("main.sh"), c.script));
    QStringList lines;
    for (const QVariant& entry : analysis.value(QStringLiteral("dependencies")).toList()) {
        const QVariantMap item = entry.toMap();
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(item.value(QStringLiteral("line")).toInt())
                     .arg(item.value(QStringLiteral("target")).toString(),
                          item.value(QStringLiteral("label")).toString(),
                          item.value(QStringLiteral("path")).toString().isEmpty()
                              ? QStringLiteral("missing")
                              : QStringLiteral("exists"));
    }
    // An empty list joins to an empty string, which is what the row with only options and
    // variables expects.
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(SourceLines, ShellSourceTest, ::testing::ValuesIn(kSourceCases),
                         NamedBy<&ScriptCase::title>());

} // namespace
