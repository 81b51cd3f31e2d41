/*
 * Runs the engine as a separate process to build small throwaway projects, then checks both its
 * answer and the record it wrote of the work. A test writes sources into a project folder, builds
 * through buildRecording, and picks record lines apart by their first word and by position. The
 * cache and the record live in a second temporary folder, so repeating a build with the same
 * arguments makes a warm one whose lines land in the same record. Builds meant to be compared as
 * cold ones need caches of their own.
 */
#include "support/EngineRunner.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

// A build asked to record where its time goes (for finding serial, idle or
// repeated work) writes its phases, its helpers and each analysed file to the
// file the variable names, and answers exactly as it would otherwise.

namespace {

// What one recorded build left behind: the engine's JSON answer, and every line in the record file
// once it ended. The lines include those of earlier builds that used the same record path.
struct Recorded {
    QVariantMap answer;
    QList<QByteArray> lines;
};

// Builds the index of `project` and reads the record back. `cache` is relative to `work`, so a
// second call with the default finds the first call's cache and is warm; pass another path to get
// a cold build again.
Recorded buildRecording(const TempDir& project, const TempDir& work, const QString& record,
                        const QStringList& more = {},
                        const QString& cache = QStringLiteral("cache/index"))
{
    const EngineRun run =
        runEngine(QStringList{QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                              work.filePath(cache), QStringLiteral("--build-index")}
                      + more,
                  QByteArray(), QString(), {QStringLiteral("CORVALT_BUILD_PHASES=") + record});
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. The engine's error output is printed if the build fails.
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    Recorded recorded;
    recorded.answer = run.json();
    QFile file(record);
    // A record that can't be opened leaves `lines` empty, which the callers' checks on phases,
    // helpers or summaries then report.
    if (file.open(QIODevice::ReadOnly))
        recorded.lines = file.readAll().split('\n');
    return recorded;
}

// Keeps the lines whose first word is exactly `kind`, in file order. The space added to the prefix
// matters: "phase" doesn't match a longer word such as "phases", and a line holding only the word
// "build" isn't matched by "build".
QList<QByteArray> linesOf(const QList<QByteArray>& lines, const QByteArray& kind)
{
    QList<QByteArray> found;
    for (const QByteArray& line : lines) {
        if (line.startsWith(kind + ' '))
            found.append(line);
    }
    return found;
}

// Collects the second word of each "phase" line. As a set it drops order and repeats, so it can
// show that a phase was recorded but not how often.
QSet<QByteArray> phaseNames(const QList<QByteArray>& lines)
{
    QSet<QByteArray> names;
    for (const QByteArray& line : linesOf(lines, "phase"))
        names.insert(line.split(' ').value(1));
    return names;
}

} // namespace

TEST(BuildPhases, ARecordedBuildTellsItsPhasesHelpersAndFiles)
{
    TempDir project;
    TempDir work;
    project.write("web/app.js", "import { total } from './sum.js';\nexport function run() {\n"
                                "  return total([1, 2]);\n}\n");
    project.write("web/sum.js", "export function total(xs) { return xs.length; }\n");
    project.write("tools/report.py", "def report():\n    return 1\n");
    project.write("cmd/main.go", "package main\n\nfunc main() {}\n");
    const QString record = work.filePath("phases.txt");

    const Recorded cold = buildRecording(project, work, record);
    EXPECT_EQ(cold.answer.value("analysed").toInt(), 4);
    EXPECT_EQ(cold.answer.value("crossFileEdges").toInt(), 1);
    const QSet<QByteArray> phases = phaseNames(cold.lines);
    // Only these names are required; a further phase in the record doesn't fail the test.
    for (const char* phase : {"build", "scan", "analysis", "definitions", "call_edges", "save"})
        EXPECT_TRUE(phases.contains(phase)) << "no phase " << phase;

    // Each analysed file once, with its own processor time, in a helper the
    // build also tells of.
    const QList<QByteArray> files = linesOf(cold.lines, "file");
    QSet<QByteArray> named;
    QSet<QByteArray> filePids;
    for (const QByteArray& line : files) {
        const QList<QByteArray> words = line.split(' ');
        // Stops the test at a short line, before its last word is taken for the path.
        ASSERT_GE(words.size(), 9) << line.constData();
        filePids.insert(words.at(1));
        named.insert(
            QDir(project.path()).relativeFilePath(QFile::decodeName(words.last())).toUtf8());
    }
    // The set of names hides duplicates, so the line count is checked too: a file analysed twice
    // would give five lines but still four names.
    EXPECT_EQ(files.size(), 4);
    EXPECT_EQ(named,
              (QSet<QByteArray>{"web/app.js", "web/sum.js", "tools/report.py", "cmd/main.go"}));
    const QList<QByteArray> helpers = linesOf(cold.lines, "helper");
    ASSERT_FALSE(helpers.isEmpty());
    int helperFiles = 0;
    for (const QByteArray& line : helpers) {
        const QList<QByteArray> words = line.split(' ');
        // Word 1 is the process id on both kinds of line, so each helper listed must have analysed
        // at least one file.
        EXPECT_TRUE(filePids.contains(words.value(1))) << line.constData();
        // Ready after it was launched, its first facts after it was ready.
        EXPECT_GE(words.value(5).toLongLong(), words.value(3).toLongLong()) << line.constData();
        EXPECT_GE(words.value(7).toLongLong(), words.value(5).toLongLong()) << line.constData();
        // Word 17 is the number of files the helper analysed. A line without that word adds 0, so
        // the total below would fall short of 4.
        helperFiles += words.value(17).toInt();
    }
    EXPECT_EQ(helperFiles, 4);
    EXPECT_FALSE(linesOf(cold.lines, "summary").isEmpty());
    EXPECT_EQ(linesOf(cold.lines, "costliest").size(), 4);

    // A warm build analyses nothing and starts no helper; its lines follow
    // the cold build's in the same file. Nothing was written into the project.
    const Recorded warm = buildRecording(project, work, record);
    EXPECT_EQ(warm.answer.value("reusedFromCache").toInt(), 4);
    // Each build opens its part of the record with a line that is just "build", and lastIndexOf
    // compares whole lines, so this finds where the warm build starts.
    const int warmStart = warm.lines.lastIndexOf("build");
    // The cold build's marker comes before the warm one's, so an index of 0 would mean that the
    // record was overwritten instead of continued, and -1 that there is no marker.
    ASSERT_GT(warmStart, 0);
    const QList<QByteArray> warmLines = warm.lines.mid(warmStart);
    EXPECT_TRUE(linesOf(warmLines, "helper").isEmpty());
    EXPECT_TRUE(linesOf(warmLines, "file").isEmpty());
    EXPECT_TRUE(phaseNames(warmLines).contains("scan"));
    EXPECT_EQ(
        QDir(project.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        (QStringList{"cmd", "tools", "web"}));
}

// Compares two cold builds of one project, with and without the record. The plain build has its
// own cache; sharing one would make it warm and change its analysed and reused counts.
TEST(BuildPhases, UnrecordedBuildAnswersTheSame)
{
    TempDir project;
    TempDir work;
    project.write("a.js", "export function a() { return 1; }\n");
    project.write("b.js", "import { a } from './a.js';\nexport function b() { return a(); }\n");
    const Recorded recorded = buildRecording(project, work, work.filePath("phases.txt"));
    const EngineRun plain =
        runEngine({QStringLiteral("--root"), project.path(), QStringLiteral("--cache"),
                   work.filePath(QStringLiteral("other/index")), QStringLiteral("--build-index")});
    QVariantMap left = recorded.answer;
    QVariantMap right = plain.json();
    // These two differ for reasons other than recording: the time taken and the separate cache
    // paths. All remaining entries must be equal.
    for (const char* key : {"buildMs", "cachePath"}) {
        left.remove(key);
        right.remove(key);
    }
    EXPECT_EQ(left, right);
    EXPECT_EQ(right.value("crossFileEdges").toInt(), 1);
}

// Nobody follows the progress of a command-line build: each worker keeps one
// helper for several batches instead of starting one per batch, and the
// answer is the same.
TEST(BuildPhases, WithoutProgressAWorkerKeepsItsHelper)
{
    TempDir project;
    TempDir work;
    constexpr int kFiles = 600;
    // Spreads the files over 12 folders, 50 in each, and has each function call the next one. The
    // modulo closes the ring: f599 calls f0.
    for (int i = 0; i < kFiles; ++i)
        project.write(QStringLiteral("m%1/f%2.js").arg(i % 12).arg(i),
                      QStringLiteral("export function f%1() { return f%2(); }\n")
                          .arg(i)
                          .arg((i + 1) % kFiles)
                          .toUtf8());
    // Reads the helpers started (word 2) and the workers (word 4) from the "summary helpers" line,
    // as a pair in that order.
    const auto helpersAndWorkers = [](const Recorded& recorded) {
        const QList<QByteArray> summary = linesOf(recorded.lines, "summary");
        for (const QByteArray& line : summary) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(1) == "helpers")
                return qMakePair(words.value(2).toInt(), words.value(4).toInt());
        }
        // Without such a line both counts are 0, which would pass the equality check below; the
        // assertion that there are workers rules that out.
        return qMakePair(0, 0);
    };
    // The two builds use different caches and records. With a shared cache the second would reuse
    // all 600 files and have no helpers to count.
    const Recorded quiet = buildRecording(project, work, work.filePath("quiet.txt"));
    const Recorded followed =
        buildRecording(project, work, work.filePath("followed.txt"), {QStringLiteral("--progress")},
                       QStringLiteral("other/index"));
    const QPair<int, int> quietHelpers = helpersAndWorkers(quiet);
    const QPair<int, int> followedHelpers = helpersAndWorkers(followed);
    ASSERT_GT(quietHelpers.second, 0);
    EXPECT_EQ(quietHelpers.first, quietHelpers.second) << "one helper per worker";
    // One batch per helper: 150 paths at most.
    EXPECT_GE(followedHelpers.first, kFiles / 150);
    // The bound above is 600 / 150 = 4, which a quiet build with four or more workers would reach
    // as well. Exceeding the quiet count shows that helpers really were replaced between batches.
    EXPECT_GT(followedHelpers.first, quietHelpers.first);
    QVariantMap left = quiet.answer;
    QVariantMap right = followed.answer;
    for (const char* key : {"buildMs", "cachePath"}) {
        left.remove(key);
        right.remove(key);
    }
    EXPECT_EQ(left, right);
    // As the answers are equal, this one check shows that both builds analysed all 600 files and
    // neither was warm.
    EXPECT_EQ(right.value("analysed").toInt(), kFiles);
}

// A cold build forks the launcher of its helpers from the engine itself,
// loaded and set up already, instead of starting the program anew; the
// helpers it forks analyse every file. A warm build starts no launcher.
TEST(BuildPhases, AColdBuildForksItsLauncherFromTheEngine)
{
    TempDir project;
    TempDir work;
    project.write("a.js", "export function a() { return 1; }\n");
    project.write("b.js", "import { a } from './a.js';\nexport function b() { return a(); }\n");
    project.write("tools/c.py", "def c():\n    return 1\n");
    const QString record = work.filePath("phases.txt");

    const Recorded cold = buildRecording(project, work, record);
    EXPECT_EQ(cold.answer.value("analysed").toInt(), 3);
    EXPECT_EQ(cold.answer.value("crossFileEdges").toInt(), 1);
    const QList<QByteArray> launchers = linesOf(cold.lines, "launcher");
    // Exactly one launcher for the whole build; the assertion also guards the call to first()
    // below.
    ASSERT_EQ(launchers.size(), 1);
    const QList<QByteArray> launcher = launchers.first().split(' ');
    EXPECT_EQ(launcher.value(2), QByteArray("forked")) << launchers.first().constData();
    int helperFiles = 0;
    for (const QByteArray& line : linesOf(cold.lines, "helper")) {
        const QList<QByteArray> words = line.split(' ');
        // Word 1 of both kinds of line is a process id, so this tells the launcher apart from the
        // helpers it forks.
        EXPECT_NE(words.value(1), launcher.value(1)) << "the launcher analyses nothing";
        helperFiles += words.value(17).toInt();
    }
    // The helper lines must account for all three files, the two scripts and the Python one,
    // leaving none analysed elsewhere.
    EXPECT_EQ(helperFiles, 3);

    const Recorded warm = buildRecording(project, work, record);
    EXPECT_EQ(warm.answer.value("reusedFromCache").toInt(), 3);
    const int warmStart = warm.lines.lastIndexOf("build");
    ASSERT_GT(warmStart, 0);
    // The search starts at the warm build's own marker, since the cold build's launcher line is
    // still in the same record.
    EXPECT_TRUE(linesOf(warm.lines.mid(warmStart), "launcher").isEmpty());
}
