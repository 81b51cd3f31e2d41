// The index build as the user sees it: files done of files to do while it runs,
// a Cancel that stops the engine, and a build stopped by its time limit or by
// the user that goes on from where it stopped rather than failing for good.

#include "PaneTestSupport.h"

#include "ui/Sidebar.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// An engine whose n-th index build reports "indexed DONE of TOTAL files" as
// runs/<n> says ("DONE TOTAL hang" runs until it is stopped; no file: "10 10"),
// and logs each build's arguments to builds.
struct IndexBuildProject {
    TempDir dir;
    std::unique_ptr<ScopedEngine> engine;
    WorkspaceViewModel model;

    explicit IndexBuildProject(const QVector<QByteArray>& runs)
    {
        for (int i = 0; i < runs.size(); ++i) {
            dir.write("runs/" + QString::number(i + 1), runs.at(i));
        }
        const QByteArray base = dir.filePath("x").chopped(1).toUtf8();
        engine = std::make_unique<ScopedEngine>(writePaneEngine(
            dir, "n=$(( $(cat '" + base + "count' 2>/dev/null || echo 0) + 1 )); echo $n > '" + base
                     + "count'\necho \"$*\" >> '" + base + "builds'\nset -- $(cat '" + base
                     + "runs/'$n 2>/dev/null || echo 10 10)\n"
                     + "echo \"indexed $1 of $2 files\" >&2\n"
                     + "if [ \"$3\" = hang ]; then while :; do sleep 0.05; done; fi\n"));
        dir.write("p/main.js", "x\n");
    }

    QStringList builds() const { return readLines(dir.filePath("builds")); }
};

} // namespace

TEST(WorkspaceIndexBuild, ProgressIsShownAndCancelStopsTheBuildWhichRefreshResumes)
{
    IndexBuildProject project({"3 10 hang"});
    WorkspaceViewModel& model = project.model;
    Sidebar sidebar(model);
    model.loadProject(project.dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] {
        return textOf(&sidebar, "indexing") == "Building project relationships\u2026 3 of 10 files";
    }));
    auto* cancel = sidebar.findChild<QToolButton*>("cancel-index");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisibleTo(&sidebar));
    ASSERT_EQ(project.builds().size(), 1);
    EXPECT_TRUE(project.builds().first().endsWith("--build-index --progress"));

    cancel->click();
    EXPECT_FALSE(model.isIndexing());
    EXPECT_EQ(model.statusMessage(),
              "Index build stopped at 3 of 10 files; Refresh goes on from there.");
    EXPECT_TRUE(model.errorMessage().isEmpty()) << "a cancel is no failure";
    ASSERT_TRUE(waitFor([&] { return settled(model) && childProcessCount() == 0; }))
        << "the engine is stopped";
    pumpFor(50);
    EXPECT_FALSE(model.indexReady());
    EXPECT_FALSE(cancel->isVisibleTo(&sidebar));

    // Refresh builds again, and this time the build ends.
    model.refreshCurrentFile();
    ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
    EXPECT_EQ(project.builds().size(), 2);
    EXPECT_FALSE(model.indexProgress().has_value());
    EXPECT_TRUE(textOf(&sidebar, "indexing").isEmpty());
}

namespace {

struct StoppedBuildCase {
    const char* label;
    QVector<QByteArray> runs;
    // Status lines that must appear, in order, until the build ends or fails.
    QStringList statuses;
    // The error left when the runs stopped getting further; empty: none.
    QString error;
    // Builds run before the index is ready or has failed.
    int builds;
};

void PrintTo(const StoppedBuildCase& c, std::ostream* os)
{
    *os << c.label;
}

class StoppedBuild : public ::testing::TestWithParam<StoppedBuildCase> {};

TEST_P(StoppedBuild, GoesOnFromWhereItStopped)
{
    const StoppedBuildCase& c = GetParam();
    IndexBuildProject project(c.runs);
    WorkspaceViewModel& model = project.model;
    model.indexTimeLimit = 3;
    QStringList statuses;
    QObject::connect(&model, &WorkspaceViewModel::changed, [&] {
        if (statuses.isEmpty() || statuses.last() != model.statusMessage()) {
            statuses.append(model.statusMessage());
        }
    });
    model.loadProject(project.dir.filePath("p"));
    ASSERT_TRUE(
        waitFor([&] { return model.indexReady() || !model.errorMessage().isEmpty(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    int from = 0;
    for (const QString& status : c.statuses) {
        const int at = statuses.indexOf(status, from);
        EXPECT_GE(at, 0) << "missing: " << status.toStdString()
                         << "\nin: " << statuses.join('\n').toStdString();
        from = qMax(from, at);
    }
    EXPECT_EQ(model.errorMessage(), c.error);
    EXPECT_EQ(project.builds().size(), c.builds);
    EXPECT_EQ(model.indexReady(), c.error.isEmpty());
    if (!c.error.isEmpty()) {
        // The next request goes on and, here, ends.
        model.refreshCurrentFile();
        ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
        EXPECT_EQ(project.builds().size(), c.builds + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Workspace, StoppedBuild,
    ::testing::Values(
        StoppedBuildCase{"EachRunGetsFurther",
                         {"3 10 hang", "7 10 hang", "10 10"},
                         {"The index build reached its time limit at 3 of 10 files; it goes on "
                          "from there.",
                          "The index build reached its time limit at 7 of 10 files; it goes on "
                          "from there."},
                         QString(),
                         3},
        StoppedBuildCase{"ARunGetsNoFurther",
                         {"3 10 hang", "3 10 hang"},
                         {"The index build reached its time limit at 3 of 10 files; it goes on "
                          "from there."},
                         "Project relationships unavailable: Analysis engine exceeded its time "
                         "limit. The index build stopped at 3 of 10 files; Refresh goes on from "
                         "there.",
                         2}),
    [](const ::testing::TestParamInfo<StoppedBuildCase>& info) { return info.param.label; });

} // namespace
