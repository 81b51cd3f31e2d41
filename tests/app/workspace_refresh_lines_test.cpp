// After a Refresh, a caller followed from the inspector is found in its file as
// that file now is: no line taken from an analysis made before the files changed
// (the file on show, kept until its new analysis arrives, or another file's
// analysis kept in the cache) is marked.

#include "RefreshTestSupport.h"

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

struct KeptAnalysisCase {
    const char* label;
    // The file on show when Refresh runs: a.js itself (its new analysis held
    // back while the caller is followed), or another file.
    const char* shownAtRefresh;
};

void PrintTo(const KeptAnalysisCase& c, std::ostream* os)
{
    *os << c.label;
}

class RefreshLines : public ::testing::TestWithParam<KeptAnalysisCase> {};

// The answer for a.js's target, called by b.js's caller at `callerLine`, and b.js.
void writeProject(RefreshProject& project, int callerLine)
{
    const QByteArray line = QByteArray::number(callerLine);
    project.dir.write("answers/a.js.json",
                      R"({"path":"@PATH@","fileName":"a.js","language":"script","summary":"ok",)"
                      R"("analysisSourceMode":"ast","symbols":[{"kind":"function","name":"target",)"
                      R"("line":1,"calledBy":[{"kind":"function","name":"caller","line":)"
                          + line + R"(,"path":")" + project.dir.filePath("p/b.js").toUtf8()
                          + R"("}]}]})");
    project.writeFile("b.js",
                      QByteArray("// a comment\n").repeated(callerLine - 1)
                          + "function caller() {\n  target();\n}\n",
                      {{"caller", callerLine}});
}

TEST_P(RefreshLines, TheFollowedCallerIsMarkedWhereItNowStands)
{
    const KeptAnalysisCase& c = GetParam();
    RefreshProject project;
    // a.js's analysis waits while the file "hold" exists.
    project.engine.reset();
    project.engine = std::make_unique<ScopedEngine>(writeFakeEngine(
        project.dir,
        "if [ \"$3\" = --build-index ]; then echo '{\"files\":1}'; exit 0; fi\n"
        "if [ \"$3\" = --search ]; then echo '{\"results\":[]}'; exit 0; fi\n"
        "if [ \"$1\" = --dump-file ]; then p=\"$2\"; else p=\"$4\"; fi\n"
        "if [ \"$(basename \"$p\")\" = a.js ]; then while [ -e '"
            + project.dir.filePath("hold").toUtf8()
            + "' ]; do sleep 0.05; done; fi\n"
              "sed -e \"s|@PATH@|$p|g\" '"
            + project.dir.filePath("answers").toUtf8() + "/'\"$(basename \"$p\")\".json\n",
        "holding-engine"));
    project.dir.write("p/a.js", "function target() {}\n");
    writeProject(project, 1);
    project.writeFile("c.js", "function other() {}\n", {{"other", 1}});
    project.open();
    WorkspaceViewModel& model = project.model;
    ASSERT_EQ(model.selectedAnalysis().fileName, "a.js");
    model.inspectSymbol(model.selectedAnalysis().symbols.first());

    // Three lines added above the caller; the engine's answers follow.
    const bool keptOnShow = QString(c.shownAtRefresh) == "a.js";
    if (!keptOnShow) {
        model.setSelectedEntryID(project.path(c.shownAtRefresh));
        ASSERT_TRUE(waitFor([&] { return settled(model); }));
    }
    writeProject(project, 4);
    if (keptOnShow) {
        project.dir.write("hold", "");
        model.refreshCurrentFile();
        ASSERT_TRUE(waitFor([&] { return model.isAnalyzingFile(); }));
        ASSERT_EQ(model.detailTitle(), "Function: target") << "the old analysis stays on show";
    } else {
        project.refreshAndWait();
        model.setSelectedEntryID(project.path("a.js"));
        ASSERT_TRUE(waitFor([&] { return settled(model); }));
        model.inspectSymbol(model.selectedAnalysis().symbols.first());
    }
    ASSERT_EQ(model.detailCalledBy().size(), 1);
    model.inspectRelation(model.detailCalledBy().first());
    QFile::remove(project.dir.filePath("hold"));
    ASSERT_TRUE(waitFor([&] {
        return settled(model) && model.selectedAnalysis().fileName == "b.js"
               && model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Finished;
    }));
    EXPECT_EQ(model.detailTitle(), "Function: caller");
    EXPECT_EQ(model.selectedSnippet().line, 4);
    EXPECT_EQ(model.snippetFocusLine(), 0) << "no comment line is marked";
}

INSTANTIATE_TEST_SUITE_P(
    Workspace, RefreshLines,
    ::testing::Values(KeptAnalysisCase{"FileOnShowKeptUntilItsNewAnalysis", "a.js"},
                      KeptAnalysisCase{"AnotherFilesAnalysisInTheCache", "c.js"}),
    [](const ::testing::TestParamInfo<KeptAnalysisCase>& info) { return info.param.label; });

} // namespace
