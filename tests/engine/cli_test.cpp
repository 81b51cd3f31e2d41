/*
 * Runs the engine with a list of arguments and checks what a caller sees: the exit status, the
 * JSON lines on standard output and the text on standard error. A table covers which combinations
 * of options are refused with the usage text, and single tests cover what each mode prints and
 * which option wins when several are given. Projects and index caches live in temporary folders,
 * and runs that should share an index are given the same cache path. Runs on such a shared cache
 * depend on their order, because a later one reads what an earlier one stored.
 */
#include "support/CaseNames.h"
#include "support/EngineRunner.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ModeCase {
    const char* name;
    // May contain the word ROOT, which the test replaces with the path of a temporary folder that
    // doesn't exist yet when the table is built.
    QStringList arguments;
    int exitCode;
    // When false, the two checks on the output are skipped and the exit status alone decides.
    bool usageOnStdout;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name << " (exit " << c.exitCode << ")";
}

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, ExitStatusAndOutput)
{
    const ModeCase& c = GetParam();
    TempDir root;
    TempDir cacheDir;
    QStringList arguments;
    // The replacement is case-sensitive, so the option --root stays as it is while the argument
    // ROOT becomes the folder's path. It works on a copy because replace changes the string in
    // place and the table's entry is const.
    for (const QString& argument : c.arguments)
        arguments << QString(argument).replace(QStringLiteral("ROOT"), root.path());
    // Added to every case, so that no run falls back to a default cache location. It also means
    // that the cases without a root are refused although a cache is named.
    arguments << QStringLiteral("--cache") << cacheDir.filePath(QStringLiteral("index.json"));
    const EngineRun run = runEngine(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
    if (c.usageOnStdout) {
        EXPECT_TRUE(run.out.contains("Usage:")) << run.out.constData();
        EXPECT_TRUE(run.err.isEmpty());
    }
}

// Status 2 stands for a command line that parses but lacks something, and 0 for help that was
// asked for. Both print the usage on standard output. An unknown option is a third case with
// status 1, tested further down.
INSTANTIATE_TEST_SUITE_P(
    CommandLineModes, ModeTest,
    ::testing::Values(
        ModeCase{"searchWithoutRoot", {QStringLiteral("--search"), QStringLiteral("x")}, 2, true},
        ModeCase{"pathWithoutRoot", {QStringLiteral("--path"), QStringLiteral("x")}, 2, true},
        ModeCase{"rootAlone", {QStringLiteral("--root"), QStringLiteral("ROOT")}, 2, true},
        ModeCase{"help", {QStringLiteral("--help")}, 0, true},
        ModeCase{
            "buildIndex",
            {QStringLiteral("--root"), QStringLiteral("ROOT"), QStringLiteral("--build-index")},
            0,
            false}),
    NamedBy<&ModeCase::name>());

TEST(CommandLine, HelpListsEveryOptionWithValueNameAndDescription)
{
    const EngineRun run = runEngine({QStringLiteral("--help")});
    const QString help = QString::fromUtf8(run.out);
    // Each entry is a regular expression searched for anywhere in the help. The \s+ absorbs the
    // padding between the columns and also a line break, but the words of a description are parted
    // by single spaces and so have to stay on one line.
    const QStringList expected = {
        QStringLiteral("--dump-file <path>\\s+Analyse one file"),
        QStringLiteral("--index-facts\\s+Read paths and emit original engine facts"),
        QStringLiteral("--root <path>\\s+Project root"),
        QStringLiteral("--path <path>\\s+File to analyse with project relations"),
        QStringLiteral("--build-index\\s+Refresh original project index"),
        QStringLiteral("--cache <path>\\s+Explicit index cache path"),
        QStringLiteral("--search <query>\\s+Search the project index"),
        QStringLiteral("--kind <kinds>\\s+Filter search kinds"),
        QStringLiteral("--index-contents\\s+Print what the project index holds"),
        QStringLiteral("--progress\\s+Report the progress of an index build on standard error"),
    };
    for (const QString& pattern : expected)
        EXPECT_TRUE(help.contains(QRegularExpression(pattern))) << pattern.toStdString();
}

// Standard output must stay empty, so that a caller reading JSON from it isn't handed an error
// message.
TEST(CommandLine, UnknownOptionFailsOnStandardErrorOnly)
{
    const EngineRun run = runEngine({QStringLiteral("--bogus")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.isEmpty());
}

TEST(CommandLine, DumpFileOnMissingFilePrintsOneCompleteSortedLine)
{
    const EngineRun run =
        runEngine({QStringLiteral("--dump-file"), QStringLiteral("/nonexistent/x.txt")});
    // A file that can't be read is an answer, not a failure of the run: the status is 0, and the
    // reason stands in the summary.
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QByteArray line = run.lines().first();
    // Compact form, keys sorted: what QJsonDocument prints back unchanged.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    ASSERT_TRUE(document.isObject());
    EXPECT_EQ(document.toJson(QJsonDocument::Compact), line);
    const QVariantMap result = run.json();
    // All these keys have to be there even though nothing was analysed, so a reader of the JSON
    // doesn't need a second shape for unreadable files.
    const QStringList keys = {"path",
                              "fileName",
                              "language",
                              "symbols",
                              "quickLinks",
                              "dependencies",
                              "routes",
                              "relatedFiles",
                              "packageSummary",
                              "cssSummary",
                              "summary",
                              "analysisSourceMode",
                              "analysisConfidence",
                              "analysisHasAstErrors",
                              "analysisPartial",
                              "analysisNotices"};
    for (const QString& key : keys)
        EXPECT_TRUE(result.contains(key)) << key.toStdString();
    EXPECT_EQ(result.value("summary").toString(), QStringLiteral("Unable to read file"));
    EXPECT_EQ(result.value("path").toString(), QStringLiteral("/nonexistent/x.txt"));
}

TEST(CommandLine, DumpFileWithRootTouchesNoIndex)
{
    TempDir root;
    const QString file = root.write(QStringLiteral("a.txt"), "hello\n");
    const QString cache = root.filePath(QStringLiteral("cache.json"));
    // The single-file mode wins over --root. The cache is named explicitly so that the test knows
    // where a wrongly written index would appear.
    const EngineRun run = runEngine({QStringLiteral("--dump-file"), file, QStringLiteral("--root"),
                                     root.path(), QStringLiteral("--cache"), cache});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json().value("path").toString(), file);
    EXPECT_FALSE(QFile::exists(cache));
}

TEST(CommandLine, HelperModeSkipsEmptyLinesAndResolvesRelativePaths)
{
    TempDir dir;
    const QString absolute = dir.write(QStringLiteral("a.txt"), "a\n");
    dir.write(QStringLiteral("rel.txt"), "b\n");
    // Three input lines: the absolute path with two leading spaces and a carriage return, an empty
    // one, and a relative path. The spaces and the carriage return have to be stripped, and the
    // empty line gives no output, so two results come back in the order of the input.
    const QByteArray input = "  " + absolute.toUtf8() + "\r\n\nrel.txt\n";
    const EngineRun run = runEngine(
        {QStringLiteral("--index-facts"), QStringLiteral("--root"), dir.path()}, input, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value("path").toString(), absolute);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("path").toString(),
              dir.filePath(QStringLiteral("rel.txt")));
    // The two bytes of "b\n", which shows that the relative path led to the right file and not
    // just to the right text.
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("size").toInt(), 2);
}

TEST(CommandLine, BuildIndexPrintsStatisticsOnly)
{
    TempDir root;
    TempDir cacheDir;
    // Asks for a search in the same call. The single line that comes back holds statistics, so
    // --build-index takes precedence.
    const EngineRun run =
        runEngine({QStringLiteral("--root"), root.path(), QStringLiteral("--build-index"),
                   QStringLiteral("--search"), QStringLiteral("x"), QStringLiteral("--cache"),
                   cacheDir.filePath(QStringLiteral("c.json"))});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines().size(), 1);
    const QVariantMap stats = run.json();
    for (const char* key :
         {"files", "reusedFromCache", "analysed", "failed", "definitions", "callSites",
          "crossFileEdges", "unresolvedCallSites", "edgesByEvidence", "edgesByLanguage",
          "declarationsPaired", "httpCalls", "httpEdges", "buildMs", "cachePath"})
        EXPECT_TRUE(stats.contains(QString::fromLatin1(key))) << key;
}

TEST(CommandLine, SearchPrintsResultsObject)
{
    TempDir root;
    TempDir cacheDir;
    // With --path given too, the search still answers, and "x" needn't be a file. The project is
    // empty, so the output is fixed and can be compared whole, including its line feed.
    const EngineRun run =
        runEngine({QStringLiteral("--root"), root.path(), QStringLiteral("--search"),
                   QStringLiteral("nothing"), QStringLiteral("--path"), QStringLiteral("x"),
                   QStringLiteral("--cache"), cacheDir.filePath(QStringLiteral("c.json"))});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("{\"results\":[]}\n"));
}

} // namespace

// A build that analyses files reports how far it has come on standard error,
// ending with every file; a warm build analyses nothing and says nothing. The
// answer on standard output is the same either way.
TEST(CommandLine, ProgressOfABuildGoesToStandardError)
{
    // The cache goes into a folder of its own, so it can't be taken for one of the project's files
    // and change the count of 5.
    TempDir project;
    TempDir outside;
    for (int i = 0; i < 5; ++i)
        project.write(QStringLiteral("src/m%1.js").arg(i), "export function m() { return 1; }\n");
    // Shared by all three runs below. The first fills the cache, the second finds everything in
    // it, and the third finds all but the file added in between, so their order can't be changed.
    const QStringList build{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                            outside.filePath("index.cache"), QStringLiteral("--build-index")};
    const EngineRun cold = runEngine(build + QStringList{QStringLiteral("--progress")});
    ASSERT_EQ(cold.exitCode, 0);
    EXPECT_EQ(cold.json().value("files").toInt(), 5);
    // Trimming removes the last line feed, which would otherwise leave an empty element at the
    // end. Output without any text still splits into one empty element, which the pattern below
    // rejects.
    const QList<QByteArray> lines = cold.err.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // Intermediate counts may be skipped, so each line is just checked for its form and range. The
    // last one is fixed.
    for (const QByteArray& line : lines)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^indexed [1-5] of 5 files$"))
                        .match(QString::fromUtf8(line))
                        .hasMatch())
            << line.constData();
    EXPECT_EQ(lines.last(), QByteArray("indexed 5 of 5 files"));

    const EngineRun warm = runEngine(build + QStringList{QStringLiteral("--progress")});
    ASSERT_EQ(warm.exitCode, 0);
    EXPECT_EQ(warm.json().value("reusedFromCache").toInt(), 5);
    EXPECT_TRUE(warm.err.isEmpty()) << warm.err.constData();
    // Without the option nothing goes to standard error.
    project.write("src/new.js", "export function n() {}\n");
    // The new file gives this run something to analyse. Without it the run would be silent like
    // the warm one, and the silence would say nothing about the missing option.
    const EngineRun quiet = runEngine(build);
    EXPECT_EQ(quiet.json().value("analysed").toInt(), 1);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.constData();
}
