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
    // The search answers later, and first() below needs a list that is not empty.
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));
    project.model.openSearchResult(project.model.searchResults().first());
    // The title is waited for as well as the settled state, because the symbol must be under
    // inspection before the file changes.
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
    // Index 1 is createProductReview, the second symbol given to writeFile above.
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
    // The count before the change, so that the 2 expected below shows a new scan and not a
    // leftover.
    ASSERT_EQ(project.model.scanResult().projectSummary.totalFiles, 1);
    // The new file sits in a folder that is new too, so one write must raise both the file count
    // and the folder count.
    project.writeFile("lib/added.js", "function added() {}\n", {{"added", 1}});
    project.refreshAndWait();
    const QVector<FileTreeEntry>& entries = project.model.entries();
    // The rows are compared by full path, since the list also holds a row for the folder lib.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const FileTreeEntry& entry) {
        return entry.path == project.path("lib/added.js");
    }));
    EXPECT_EQ(project.model.scanResult().projectSummary.totalFiles, 2);
    EXPECT_EQ(project.model.scanResult().projectSummary.totalDirectories, 1);
    // The Refresh takes in new files without moving the selection away from app.js.
    EXPECT_EQ(project.model.detailTitle(), "app.js");
}

TEST(WorkspaceRefresh, APlaceKeptByAFailedRefreshStaysWithItsFile)
{
    RefreshProject project;
    project.writeFile("a.js", "function main() {}\nfunction other() {}\n",
                      {{"main", 1}, {"other", 2}});
    project.writeFile("b.js", "// b\n// b\nfunction other() {}\n", {{"other", 3}});
    project.open();
    // The file is selected by name, so the test does not depend on which of the two files is shown
    // when the folder opens.
    project.model.setSelectedEntryID(project.path("a.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "a.js";
    }));
    project.model.inspectSymbol(project.model.selectedAnalysis().symbols.at(1));
    ASSERT_EQ(project.model.detailTitle(), "Function: other");

    // Only the engine's answer is spoiled; a.js itself stays as it was. The analysis then fails
    // while the place of other is still waiting to be found again.
    project.dir.write("answers/a.js.json", "not an analysis");
    project.refreshAndWait();
    ASSERT_EQ(project.model.analysisStatus(), WorkspaceViewModel::AnalysisStatus::Failed);

    project.model.setSelectedEntryID(project.path("b.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "b.js";
    }));
    // The file as a whole is selected in b.js. A place carried over from a.js would give the title
    // "Function: other" here instead.
    EXPECT_EQ(project.model.inspectionSelection(), InspectionSelection::file());
    EXPECT_EQ(project.model.detailTitle(), "b.js");
    EXPECT_EQ(project.model.snippetFocusLine(), 0);
}

namespace {

// double() first, then unrelated(), below `linesAbove` added lines, unrelated()
// named `name`.
QByteArray twoFunctions(int linesAbove, const QByteArray& name)
{
    // Each function takes three lines, so double stands at linesAbove + 1 and the second function
    // at linesAbove + 4. With 0 lines above they are at 1 and 4, with 3 lines above at 4 and 7.
    return QByteArray("// added\n").repeated(linesAbove) + "function double(n) {\n  return n * 2;\n"
           + "}\nfunction " + name + "() {\n  return 0;\n}\n";
}

// A Refresh asks the open search again besides analysing the file, and either may finish last, so
// both must be done before the hits are checked.
bool searchDone(const WorkspaceViewModel& model)
{
    return settled(model) && !model.isSearching();
}

} // namespace

TEST(WorkspaceRefresh, ASymbolRenamedSinceItWasFoundIsShownUnmarkedWithALineThatSaysSo)
{
    RefreshProject project;
    project.writeFile("app.js", twoFunctions(0, "unrelated"), {{"double", 1}, {"unrelated", 4}});
    project.dir.write("search.json",
                      R"({"results":[{"name":"unrelated","kind":"function","path":"app.js",)"
                      R"("line":4,"language":"script","score":9}]})");
    project.open();
    project.model.setSearchQuery("unrelated");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));
    // A copy, because the Refresh below empties the result list and the old hit is opened again
    // after that.
    const SymbolSearchResult hit = project.model.searchResults().first();
    project.model.openSearchResult(hit);
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.detailTitle() == "Function: unrelated";
    }));

    // Renamed, three lines added above; the index no longer has the name.
    project.writeFile("app.js", twoFunctions(3, "renamed"), {{"double", 4}, {"renamed", 7}});
    project.dir.write("search.json", R"({"results":[]})");
    project.refreshAndWait();
    ASSERT_TRUE(waitFor([&] { return searchDone(project.model); }));
    // The line in the message is the one where the function was last found, 4, and not the 7 where
    // its renamed body now stands.
    const QString gone = "The function unrelated is no longer in app.js (it was at line 4).";
    EXPECT_EQ(project.model.inspectionSelection(), InspectionSelection::file());
    EXPECT_EQ(project.model.snippetFocusLine(), 0) << "nothing else is marked in its place";
    EXPECT_EQ(project.model.selectedSnippet().detail, gone);
    EXPECT_TRUE(project.model.searchResults().isEmpty()) << "the open search was asked again";

    // The old hit, opened again: the same, not the line another function now has.
    project.model.openSearchResult(hit);
    EXPECT_EQ(project.model.snippetFocusLine(), 0);
    EXPECT_EQ(project.model.selectedSnippet().detail, gone);

    // A symbol that only moved is still found where it now stands.
    SymbolSearchResult moved = hit;
    moved.name = "double";
    moved.line = 1;
    project.model.openSearchResult(moved);
    EXPECT_EQ(project.model.detailTitle(), "Function: double");
    EXPECT_EQ(project.model.selectedSnippet().line, 4);
}

// The search is open on a symbol of the very file that is deleted, so one Refresh has to report
// the missing file and also drop its hit.
TEST(WorkspaceRefresh, ADeletedFilesSymbolsLeaveTheOpenSearch)
{
    RefreshProject project;
    project.writeFile("a.js", "function keep() {}\n", {{"keep", 1}});
    project.writeFile("gone.js", "function goneSoon() {}\n", {{"goneSoon", 1}});
    project.dir.write("search.json",
                      R"({"results":[{"name":"goneSoon","kind":"function","path":"gone.js",)"
                      R"("line":1,"language":"script","score":9}]})");
    project.open();
    project.model.setSelectedEntryID(project.path("gone.js"));
    ASSERT_TRUE(waitFor([&] {
        return settled(project.model) && project.model.selectedAnalysis().fileName == "gone.js";
    }));
    project.model.setSearchQuery("goneSoon");
    ASSERT_TRUE(waitFor([&] { return project.model.searchResults().size() == 1; }));

    // The file and its index entry go together, as they would once the index is built again
    // without the file.
    QFile::remove(project.path("gone.js"));
    project.dir.write("search.json", R"({"results":[]})");
    project.model.refreshCurrentFile();
    // The error and the new search answer may come in either order, so the wait covers both.
    ASSERT_TRUE(waitFor([&] {
        return searchDone(project.model)
               && project.model.errorMessage() == "Cannot show gone.js: the file does not exist.";
    }));
    EXPECT_TRUE(project.model.searchResults().isEmpty());
    // Only the hits go; the words the user typed stay in the search.
    EXPECT_EQ(project.model.searchQuery(), "goneSoon");
}
