// Refresh File brings everything shown about the file up to date together: the
// tree and its counts, the search hits' lines, the inspected symbol found again
// where it now stands. A place kept across a Refresh that failed stays with its
// file.

#include "RefreshTestSupport.h"

#include <gtest/gtest.h>

using namespace corvalt::app;

TEST(WorkspaceRefresh, SearchLinesMarkedLineAndInspectorMoveTogether)
{
    RefreshProject project;
    project.writeFile("reviews.js", reviewFile(0),
                      {{"listTopProducts", 1}, {"createProductReview", 2}});
    project.dir.write("search.json",
                      R"({"results":[{"name":"createProductReview","kind":"function",)"
                      R"("path":"reviews.js","line":2,"language":"script","score":9}]})");
    project.open();
    project.model.setSearchQuery("createProductReview");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));
    project.model.openSearchResult(project.model.searchResults().first());
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model)
               && project.model.detailTitle() == "Function: createProductReview";
    }));

    // Five lines added at the top; the index still has the old line.
    project.writeFile("reviews.js", reviewFile(5),
                      {{"listTopProducts", 6}, {"createProductReview", 7}});
    project.refreshAndWait();
    EXPECT_EQ(project.model.detailTitle(), "Function: createProductReview");
    EXPECT_EQ(project.model.detailSubtitle(), "Line 7");
    EXPECT_EQ(project.model.selectedSnippet().line, 7);
    ASSERT_EQ(project.model.searchResults().size(), 1);
    EXPECT_EQ(project.model.searchResults().first().line, 7);

    // Opening the hit again inspects the symbol, not whatever stands at line 2.
    project.model.resetToFileContext();
    project.model.openSearchResult(project.model.searchResults().first());
    EXPECT_EQ(project.model.detailTitle(), "Function: createProductReview");
    EXPECT_EQ(project.model.selectedSnippet().line, 7);
}

TEST(WorkspaceRefresh, TheInspectedSymbolIsFoundAgainByKindAndNameWhenItsLineMoved)
{
    RefreshProject project;
    project.writeFile("reviews.js", reviewFile(0),
                      {{"listTopProducts", 1}, {"createProductReview", 2}});
    project.open();
    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.at(1));
    project.writeFile("reviews.js", reviewFile(5),
                      {{"listTopProducts", 6}, {"createProductReview", 7}});
    project.refreshAndWait();
    EXPECT_EQ(project.model.detailTitle(), "Function: createProductReview");
    EXPECT_EQ(project.model.selectedSnippet().line, 7);
    EXPECT_EQ(project.model.snippetFocusLine(), 0) << "no old line is marked";
}

TEST(WorkspaceRefresh, FilesAddedSinceTheFolderWasOpenedJoinTheTreeAndItsCounts)
{
    RefreshProject project;
    project.writeFile("app.js", "function main() {}\n", {{"main", 1}});
    project.open();
    ASSERT_EQ(project.model.scanResult().projectSummary.totalFiles, 1);
    project.writeFile("lib/added.js", "function added() {}\n", {{"added", 1}});
    project.refreshAndWait();
    const QVector<FileTreeEntry>& entries = project.model.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const FileTreeEntry& entry) {
        return entry.path == project.path("lib/added.js");
    }));
    EXPECT_EQ(project.model.scanResult().projectSummary.totalFiles, 2);
    EXPECT_EQ(project.model.scanResult().projectSummary.totalDirectories, 1);
    EXPECT_EQ(project.model.detailTitle(), "app.js");
}

TEST(WorkspaceRefresh, APlaceKeptByAFailedRefreshStaysWithItsFile)
{
    RefreshProject project;
    project.writeFile("a.js", "function main() {}\nfunction other() {}\n",
                      {{"main", 1}, {"other", 2}});
    project.writeFile("b.js", "// b\n// b\nfunction other() {}\n", {{"other", 3}});
    project.open();
    project.model.setSelectedEntryID(project.path("a.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "a.js";
    }));
    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.at(1));
    ASSERT_EQ(project.model.detailTitle(), "Function: other");

    project.dir.write("answers/a.js.json", "not an analysis");
    project.refreshAndWait();
    ASSERT_EQ(project.model.analysisStatus(), WorkspaceViewModel::AnalysisStatus::Failed);

    project.model.setSelectedEntryID(project.path("b.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "b.js";
    }));
    EXPECT_EQ(project.model.inspectionSelection(), InspectionSelection::file());
    EXPECT_EQ(project.model.detailTitle(), "b.js");
    EXPECT_EQ(project.model.snippetFocusLine(), 0);
}
