// The engine runner against fake engines: argument lists, the output cap, exit
// statuses, cancellation, time limits with SIGTERM then SIGKILL, and where the
// engine is looked for.

#include "AppTestSupport.h"

#include "bridge/NativeAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace corvalt::app;

namespace {

// A complete, minimal analysis. It contains no single quote, so the scripts below can put it
// between single quotes, and no "results", which a search answer needs.
const QByteArray kAnswer =
    R"({"path":"/p/a.js","fileName":"a.js","language":"script","summary":"","analysisSourceMode":"ast","symbols":[]})";

// Runs body and returns the error it threw, as "message | description".
template <class Body>
std::string errorOf(Body&& body)
{
    try {
        body();
    } catch (const AppError& error) {
        return (error.message() + QStringLiteral(" | ") + error.description()).toStdString();
    }
    return "no error";
}

} // namespace

TEST(EngineRunner, SendsTheThreeArgumentLists)
{
    TempDir dir;
    const QString log = dir.filePath("log");
    // The fake appends each argument in brackets on a line of its own, so the four runs collect in
    // one log and an empty argument still shows, as "[]".
    const QString engine =
        writeFakeEngine(dir, "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log.toUtf8()
                                 + "'; done\nprintf '%s' '" + kAnswer + "'\n");
    const NativeAnalyzer analyzer(engine);
    analyzer.analyzeFile("/p/a.js", QString("/p"));
    // Without a root the file is asked for by --dump-file, not by --root and --path.
    analyzer.analyzeFile("/p/a.js");
    analyzer.buildIndex("/p", std::make_shared<AnalysisRequest>());
    // The search has to fail on this answer. Catching the error lets the test go on to the log,
    // and its path shows that decoding stopped at the missing key.
    const auto searched = [&] {
        try {
            analyzer.search("parse", "/p");
        } catch (const DecodeError& error) {
            return error.path(); // the fake's answer has no "results"
        }
        return QString();
    };
    EXPECT_EQ(searched(), "results");
    // A search without a kind still sends --kind, followed by an empty argument.
    EXPECT_EQ(readLines(log),
              (QStringList{"[--root]", "[/p]", "[--path]", "[/p/a.js]", //
                           "[--dump-file]", "[/p/a.js]",                //
                           "[--root]", "[/p]", "[--build-index]",       //
                           "[--root]", "[/p]", "[--search]", "[parse]", "[--kind]", "[]"}));
}

TEST(EngineRunner, SearchDecodesHitsInOrder)
{
    TempDir dir;
    const QString engine = writeFakeEngine(
        dir,
        R"(echo '{"results":[{"name":"f","kind":"function","path":"src/a.ts","line":3,"language":"ts","score":90},)"
        R"({"name":"g","kind":"method","path":"b.ts","line":1,"language":"ts","score":10}]}')");
    const QVector<SymbolSearchResult> hits = NativeAnalyzer(engine).search("f", "/p", "function");
    ASSERT_EQ(hits.size(), 2);
    // The id joins path, kind, name and line, so symbols of the same name in different places stay
    // apart.
    EXPECT_EQ(hits.at(0).id(), "src/a.ts|function|f|3");
    EXPECT_EQ(hits.at(1).name, "g");

    // A hit without a score is refused, not given a default. This engine gets its own file name so
    // that it does not overwrite the first.
    const QString noScore = writeFakeEngine(
        dir,
        R"(echo '{"results":[{"name":"f","kind":"function","path":"a","line":3,"language":"ts"}]}')",
        "noscore");
    EXPECT_THROW(NativeAnalyzer(noScore).search("f", "/p"), DecodeError);
}

TEST(EngineRunner, EndingsMapToErrors)
{
    TempDir dir;
    struct Case {
        const char* name;
        QByteArray body;
        // Left empty where the parser's exact message should not be fixed; the loop then looks
        // only for the invalid JSON part.
        std::string error;
    };
    // An engine killed by signal 9 is reported as status 9, in the same form as an ordinary exit.
    // Success with no output has an error of its own, apart from output that is not JSON. The
    // nested case opens 5,000 brackets and must end in that JSON error too, not in a crash.
    const Case cases[] = {
        {"usage exit", "echo usage; exit 2", "Analysis engine exited with status 2. | failed(2)"},
        {"killed", "kill -9 $$", "Analysis engine exited with status 9. | failed(9)"},
        {"silent success", "exit 0", "Analysis engine returned invalid JSON. | invalidResponse"},
        {"not json", "echo nonsense", ""},
        {"nested 5,000 levels",
         "printf '{\"path\":\"x\",\"symbols\":'; i=0; while [ $i -lt 5000 ]; do printf '['; i=$((i+1)); done; echo",
         ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Numbered names, engine0 to engine4, give each case its own script.
        const QString engine = writeFakeEngine(dir, c.body, QString("engine%1").arg(index++));
        const std::string error = errorOf([&] { NativeAnalyzer(engine).analyzeFile("/p/a.js"); });
        if (c.error.empty()) {
            EXPECT_NE(error.find("dataCorrupted(invalid JSON"), std::string::npos)
                << c.name << ": " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(EngineRunner, OutputCapIsExact)
{
    TempDir dir;
    // 33554432 bytes are 32 times 1024 times 1024. Exactly that much passes and one byte more does
    // not. buildIndex() is used because it accepts output that is not JSON; analyzeFile() would
    // reject the zeros at any length.
    const QString exact = writeFakeEngine(dir, "head -c 33554432 /dev/zero", "exact");
    EXPECT_NO_THROW(NativeAnalyzer(exact).buildIndex("/p", std::make_shared<AnalysisRequest>()));
    const QString over = writeFakeEngine(dir, "head -c 33554433 /dev/zero", "over");
    EXPECT_EQ(errorOf([&] {
                  NativeAnalyzer(over).buildIndex("/p", std::make_shared<AnalysisRequest>());
              }),
              "Analysis engine returned too much data. | outputTooLarge");
}

TEST(EngineRunner, CancelledRequestsNeverLaunchAndStopRunningOnes)
{
    TempDir dir;
    const QString marker = dir.filePath("ran");
    const QString engine = writeFakeEngine(dir, "touch '" + marker.toUtf8() + "'\nsleep 30\n");
    const auto request = std::make_shared<AnalysisRequest>();
    // Cancelled twice to show that a repeated cancel does no harm.
    request->cancel();
    request->cancel();
    EXPECT_EQ(
        errorOf([&] { NativeAnalyzer(engine).analyzeFile("/p/a.js", std::nullopt, request); }),
        "Analysis cancelled. | cancelled");
    // The engine's first act is to create the marker, so its absence proves that the engine was
    // never started.
    EXPECT_FALSE(QFileInfo::exists(marker));

    const auto running = std::make_shared<AnalysisRequest>();
    // Waits for the marker so that the cancel meets a running engine. After 500 rounds of 10 ms,
    // about 5 s, it cancels anyway, so the test cannot hang here.
    std::thread canceller([&] {
        for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        running->cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        errorOf([&] { NativeAnalyzer(engine).analyzeFile("/p/a.js", std::nullopt, running); }),
        "Analysis cancelled. | cancelled");
    // A thread must be joined before its object is destroyed, or the program is terminated.
    canceller.join();
    // Well under the fake engine's 30 s, which only a missed cancel waits out.
    EXPECT_LT(timer.elapsed(), 25000);
    // Returning the error is not enough: the stopped engine must also have been reaped, leaving no
    // child process.
    EXPECT_EQ(childProcessCount(), 0);
}

TEST(EngineRunner, HostileEnginesAreStoppedAndReaped)
{
    TempDir dir;
    // Ignores SIGTERM: SIGKILL follows 0.25 s later.
    const QString stubborn =
        writeFakeEngine(dir, "trap '' TERM\nwhile :; do sleep 0.05; done\n", "stubborn");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(errorOf([&] { NativeAnalyzer(stubborn, 0.3).analyzeFile("/p/a.js"); }),
              "Analysis engine exceeded its time limit. | timedOut");
    // SIGKILL follows 0.25 s after SIGTERM; without it the engine never ends.
    // The bound leaves room for a machine loaded many times over.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(childProcessCount(), 0);

    // 41943040 bytes are 40 MiB, 8 MiB over the cap. The engine then sleeps, so it is still alive
    // when the cap is passed and has to be stopped.
    const QString flood = writeFakeEngine(dir, "head -c 41943040 /dev/zero\nsleep 30\n", "flood");
    EXPECT_EQ(errorOf([&] { NativeAnalyzer(flood).analyzeFile("/p/a.js"); }),
              "Analysis engine returned too much data. | outputTooLarge");
    EXPECT_EQ(childProcessCount(), 0);
}

TEST(EngineRunner, LooksForTheEngineOnlyWhereTheAppSays)
{
    TempDir dir;
    const QString marker = dir.filePath("planted-ran");
    const QByteArray planted = "touch '" + marker.toUtf8() + "'\nprintf '%s' '" + kAnswer + "'\n";
    // Three engines are planted in places relative to the folder that becomes the working folder.
    // Running any of them would create the marker.
    writeFakeEngine(dir, planted, "corvalt-engine");
    writeFakeEngine(dir, planted, ".build/EngineRuntime/bin/corvalt-engine");
    writeFakeEngine(dir, planted, "EngineRuntime/bin/corvalt-engine");
    const QString notExecutable = dir.write("plain-file", "#!/bin/sh\n");
    // Keeps the test in the planted folder until it ends, so relative lookups in the blocks below
    // would find the planted engines.
    const ChangeDirectory inPlantedFolder(dir.path());

    {
        const ScopedEngine unset{QString()};
        // Beside the test program is the built engine, which answers for real.
        EXPECT_EQ(NativeAnalyzer::helperURL(),
                  QCoreApplication::applicationDirPath() + "/corvalt-engine");
        // No x.js was written, yet the answer carries its name, so this checks that the built
        // engine replies and not what it finds.
        const FileAnalysis analysis = NativeAnalyzer().analyzeFile(dir.filePath("x.js"));
        EXPECT_EQ(analysis.fileName, "x.js");
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
    {
        const ScopedEngine named(notExecutable);
        EXPECT_FALSE(NativeAnalyzer::helperURL().has_value());
        // The message blames the variable, not where the engine is kept.
        EXPECT_EQ(errorOf([] { NativeAnalyzer().analyzeFile("/p/a.js"); }),
                  QString("CORVALT_ENGINE points to " + notExecutable
                          + ", which is not an executable file. | helperMissing")
                      .toStdString());
    }
    {
        const ScopedEngine named(dir.path()); // a folder is no engine
        EXPECT_FALSE(NativeAnalyzer::helperURL().has_value());
        EXPECT_EQ(errorOf([] { NativeAnalyzer().analyzeFile("/p/a.js"); }),
                  QString("CORVALT_ENGINE points to " + dir.path()
                          + ", which is not an executable file. | helperMissing")
                      .toStdString());
    }
    {
        // Named relative to the working folder, where nothing is.
        const ScopedEngine named("gone/../no-such-engine");
        EXPECT_EQ(errorOf([] { NativeAnalyzer().analyzeFile("/p/a.js"); }),
                  QString("CORVALT_ENGINE points to " + dir.filePath("no-such-engine")
                          + ", which does not exist. | helperMissing")
                      .toStdString());
    }
    // Checked once more after the settings that name no usable engine: none of them made the app
    // fall back to a planted one.
    EXPECT_FALSE(QFileInfo::exists(marker));
}
