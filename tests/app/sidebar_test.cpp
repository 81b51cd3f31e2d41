// The sidebar against a real workspace: the placeholder without a folder, the
// search field and scope menu, the hits and Return, and the indexing line.

#include "PaneTestSupport.h"

#include "ui/FileTreeView.h"
#include "ui/SearchResultsPane.h"
#include "ui/Sidebar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

QString mainArea(const Sidebar& sidebar)
{
    return sidebar.findChild<QStackedWidget*>("sidebar-main")->currentWidget()->objectName();
}

bool showsWidget(const Sidebar& sidebar, const QString& name)
{
    return !shown(&sidebar, name).isEmpty();
}

} // namespace

TEST(Sidebar, WithoutAFolderShowsThePlaceholderAndNoSearchField)
{
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    EXPECT_EQ(textOf(&sidebar, "card-title"), "Project");
    EXPECT_EQ(textOf(&sidebar, "card-subtitle"), "Open a project folder to inspect its structure.");
    EXPECT_FALSE(showsWidget(sidebar, "search-field"));
    EXPECT_FALSE(showsWidget(sidebar, "busy-indicator"));
    EXPECT_EQ(mainArea(sidebar), "no-project");
    EXPECT_EQ(textOf(&sidebar, "placeholder-title"), "No Project Open");
}

TEST(Sidebar, AQueryOfSpacesShowsNoMatchesAndTheScopeMenu)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    dir.write("p/main.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));
    pumpFor(50);
    EXPECT_EQ(mainArea(sidebar), "tree-page");
    EXPECT_TRUE(showsWidget(sidebar, "search-field"));
    EXPECT_FALSE(showsWidget(sidebar, "search-scope"));

    QTest::keyClicks(sidebar.searchField(), "   ");
    pumpFor(300);
    EXPECT_EQ(model.searchQuery(), "   ");
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(mainArea(sidebar), "search-results-pane");
    EXPECT_TRUE(showsWidget(sidebar, "no-matches"));
    EXPECT_FALSE(showsWidget(sidebar, "searching"));
    ASSERT_TRUE(showsWidget(sidebar, "search-scope"));

    auto* scope = sidebar.findChild<QComboBox*>("search-scope");
    EXPECT_EQ(scope->accessibleName(), "Search scope");
    const QStringList labels{"All", "Files", "Functions", "Types"};
    const QStringList kinds{"", "file", "function,method,constructor",
                            "class,struct,interface,enum,type,trait,object,module"};
    ASSERT_EQ(scope->count(), labels.size());
    for (int i = labels.size() - 1; i >= 0; --i) {
        EXPECT_EQ(scope->itemText(i), labels.at(i));
        emit scope->activated(i);
        EXPECT_EQ(model.searchKinds(), kinds.at(i)) << labels.at(i).toStdString();
    }

    // Clearing the query brings the tree back; the scope stays chosen.
    emit scope->activated(1);
    sidebar.searchField()->clear();
    pumpFor(50);
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_EQ(mainArea(sidebar), "tree-page");
    EXPECT_FALSE(showsWidget(sidebar, "search-scope"));
    EXPECT_EQ(model.searchKinds(), "file");
}

TEST(Sidebar, AHitReadsNameOverKindPathAndLineAndReturnOpensIt)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    dir.write(
        "search.json",
        R"({"results":[{"name":"save","kind":"function","path":"src/main.js","line":3,)"
        R"("language":"script","score":9},{"name":"other.js","kind":"file","path":"other.js",)"
        R"("line":1,"language":"script","score":1}]})");
    dir.write("p/src/main.js", "x\n");
    dir.write("p/other.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return settled(model) && !model.scanResult().entries.isEmpty(); }));

    // Return without hits does nothing.
    const auto before = model.selectedEntryID();
    QTest::keyClick(sidebar.searchField(), Qt::Key_Return);
    EXPECT_EQ(model.selectedEntryID(), before);

    QTest::keyClicks(sidebar.searchField(), "save");
    ASSERT_TRUE(waitFor([&] { return !model.isSearching() && !model.searchResults().isEmpty(); }));
    pumpFor(50);
    auto* list = sidebar.findChild<QListView*>("search-results");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QModelIndex first = list->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), "save");
    EXPECT_EQ(first.data(SearchResultsModel::SubtitleRole).toString(),
              "function \u00B7 src/main.js:3");
    EXPECT_FALSE(showsWidget(sidebar, "no-matches"));

    QTest::keyClick(sidebar.searchField(), Qt::Key_Return);
    EXPECT_EQ(model.selectedEntryID().value_or(QString()), model.rootPath() + "/src/main.js");

    // Each flip of the focus request, either way, puts the focus in the field.
    for (int i = 0; i < 2; ++i) {
        sidebar.fileTree()->setFocus();
        ASSERT_EQ(sidebar.focusWidget(), static_cast<QWidget*>(sidebar.fileTree()));
        model.setSearchFocusRequested(!model.searchFocusRequested());
        EXPECT_EQ(sidebar.focusWidget(), static_cast<QWidget*>(sidebar.searchField())) << i;
    }
}

TEST(Sidebar, BuildingLineAndBusyIndicatorFollowTheIndexBuild)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir, "sleep 1"));
    dir.write("p/main.js", "x\n");
    WorkspaceViewModel model;
    Sidebar sidebar(model);
    model.loadProject(dir.filePath("p"));
    ASSERT_TRUE(waitFor([&] { return !model.isScanning(); }));
    ASSERT_TRUE(waitFor([&] { return model.isIndexing() && !model.isAnalyzingFile(); }));
    EXPECT_EQ(textOf(&sidebar, "indexing"), "Building project relationships\u2026");
    EXPECT_TRUE(showsWidget(sidebar, "busy-indicator"));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    pumpFor(50);
    EXPECT_FALSE(showsWidget(sidebar, "indexing"));
    EXPECT_FALSE(showsWidget(sidebar, "busy-indicator"));
    EXPECT_EQ(textOf(&sidebar, "card-subtitle"), model.statusMessage());
}
