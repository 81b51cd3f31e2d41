// The file tree against a real workspace: rows and selection mirror the
// workspace, arrow keys and the chevron open, close and climb folders, the
// tree's own reloads never write the selection back, and a folder cut by the
// listing limit says so on its row.

#include "PaneTestSupport.h"

#include "ui/FileTreeView.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalt::app;

namespace {

// A project with src/a/deep.js two folders down, opened and settled.
struct TreeProject {
    TempDir dir;
    ScopedEngine engine{writePaneEngine(dir)};
    WorkspaceViewModel model;
    QString root;

    TreeProject()
    {
        dir.write("fx/src/a/deep.js", "x\n");
        dir.write("fx/src/b.js", "x\n");
        dir.write("fx/lib/x.js", "x\n");
        dir.write("fx/main.js", "x\n");
        model.loadProject(dir.filePath("fx"));
        waitFor([&] { return !model.isScanning(); });
        root = model.rootPath();
        waitFor([&] { return settled(model); });
        pumpFor(50);
    }

    void select(const QString& relative)
    {
        model.setSelectedEntryID(root + '/' + relative);
        waitFor([&] { return settled(model); });
        pumpFor(50);
    }
};

QString selectedId(const FileTreeView& view)
{
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data(FileTreeModel::IdRole).toString();
}

// Pixels of the row's trailing half that stand out from the row's own background.
int inkAtTheTrailingEnd(const QImage& image, const QRect& row)
{
    const QColor background = image.pixelColor(row.right() - 1, row.center().y());
    int ink = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.center().x(); x < row.right() - 1; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            ink += qAbs(pixel.lightness() - background.lightness()) > 40 ? 1 : 0;
        }
    }
    return ink;
}

} // namespace

TEST(FileTreeView, ShowsVisibleEntriesAndSelectsADeepEntryOnceItsFoldersOpen)
{
    TreeProject project;
    FileTreeView view(project.model);
    EXPECT_EQ(view.objectName(), "project-file-tree");
    EXPECT_EQ(view.accessibleName(), "Project files");

    project.select("src/a/deep.js");
    EXPECT_EQ(project.model.expandedFolders(),
              (QSet<QString>{project.root + "/src", project.root + "/src/a"}));
    QStringList rows;
    for (int i = 0; i < view.treeModel()->rowCount(); ++i) {
        rows.append(view.treeModel()->index(i).data().toString());
    }
    EXPECT_EQ(rows, (QStringList{"lib", "src", "a", "deep.js", "b.js", "main.js"}));
    EXPECT_EQ(selectedId(view), project.root + "/src/a/deep.js");
    const QModelIndex selected = view.selectionModel()->selectedIndexes().value(0);
    EXPECT_EQ(selected.data(FileTreeModel::IndentRole).toInt(), 32);
    EXPECT_EQ(selected.data(Qt::ToolTipRole).toString(), project.root + "/src/a/deep.js");
    EXPECT_EQ(view.treeModel()->index(1).data(FileTreeModel::DisclosureLabelRole).toString(),
              "Collapse src");
    EXPECT_EQ(view.treeModel()->index(0).data(FileTreeModel::DisclosureLabelRole).toString(),
              "Expand lib");
}

TEST(FileTreeView, ArrowKeysOpenCloseAndClimb)
{
    TreeProject project;
    FileTreeView view(project.model);
    const QString lib = project.root + "/lib";
    project.select("lib");
    ASSERT_EQ(selectedId(view), lib);

    struct Step {
        Qt::Key key;
        QString selected; // the workspace's selection afterwards, relative
        bool libOpen;
    };
    const Step steps[] = {
        {Qt::Key_Right, "lib", true},      // opens a closed folder
        {Qt::Key_Right, "lib/x.js", true}, // on an open folder: its first child
        {Qt::Key_Right, "lib/x.js", true}, // on a file: nothing
        {Qt::Key_Left, "lib", true},       // on a file: the parent
        {Qt::Key_Left, "lib", false},      // on an open folder: closes it
        {Qt::Key_Left, "lib", false},      // at root level: nothing
    };
    int index = 0;
    for (const Step& step : steps) {
        QTest::keyClick(&view, step.key);
        pumpFor(50);
        waitFor([&] { return settled(project.model); });
        pumpFor(50);
        EXPECT_EQ(project.model.selectedEntryID().value_or(QString()),
                  project.root + '/' + step.selected)
            << "step " << index;
        EXPECT_EQ(project.model.expandedFolders().contains(lib), step.libOpen) << "step " << index;
        EXPECT_EQ(selectedId(view), project.root + '/' + step.selected) << "step " << index;
        ++index;
    }
}

TEST(FileTreeView, ReloadsNeverWriteTheSelectionAndStaleActionsAreDropped)
{
    TreeProject project;
    FileTreeView view(project.model);
    view.resize(300, 400);
    view.show();
    project.select("main.js");

    int changes = 0;
    QObject::connect(&project.model, &WorkspaceViewModel::changed, [&] { ++changes; });
    const FileTreeEntry src = project.model.visibleEntries().at(1);
    ASSERT_EQ(src.name, "src");
    project.model.toggleFolder(src); // one change, then the tree reloads
    const int afterToggle = changes;
    pumpFor(100);
    EXPECT_EQ(changes, afterToggle);
    EXPECT_EQ(view.treeModel()->rowCount(), 5); // lib, src, a, b.js, main.js
    EXPECT_EQ(selectedId(view), project.root + "/main.js");

    // A click beside the rows leaves the workspace's selection on show.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(150, 390));
    pumpFor(50);
    EXPECT_EQ(selectedId(view), project.root + "/main.js");
    EXPECT_EQ(changes, afterToggle);

    // The chevron of the open src folder closes it.
    const QModelIndex srcRow = view.treeModel()->index(1);
    const QRect chevron = FileTreeDelegate::disclosureRect(
        view.visualRect(srcRow), srcRow.data(FileTreeModel::IndentRole).toInt());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevron.center());
    pumpFor(50);
    EXPECT_FALSE(project.model.expandedFolders().contains(src.id));
    EXPECT_EQ(project.model.selectedEntryID().value_or(QString()), project.root + "/main.js");

    // A toggle asked for just before another folder opens is dropped.
    project.select("lib");
    QTest::keyClick(&view, Qt::Key_Right);
    project.model.loadProject(project.dir.filePath("fx"));
    waitFor([&] { return settled(project.model); });
    pumpFor(50);
    EXPECT_FALSE(project.model.expandedFolders().contains(project.root + "/lib"));
}

TEST(FileTreeView, TwentyThousandFilesHaveNoWidgetPerRow)
{
    QVector<FileTreeEntry> entries;
    for (int i = 0; i < 20000; ++i) {
        FileTreeEntry entry;
        entry.id = entry.path = QString("/big/f%1.js").arg(i);
        entry.name = QString("f%1.js").arg(i);
        entry.fileType = "script";
        entries.append(entry);
    }
    WorkspaceViewModel model;
    FileTreeView view(model);
    view.resize(300, 600);
    view.show();
    WorkspaceViewModelTestAccess::show(
        model, FileAnalysis::skeleton("/big/f19999.js", "f19999.js", "script"), entries);
    model.resetToFileContext(); // announces the new state
    pumpFor(50);
    EXPECT_EQ(view.treeModel()->rowCount(), 20000);
    EXPECT_EQ(selectedId(view), "/big/f19999.js");
    EXPECT_LT(view.findChildren<QWidget*>().size(), 50);
}

TEST(FileTreeView, OpeningAFolderAboveTheSelectionKeepsTheRowsInPlace)
{
    TempDir dir;
    const ScopedEngine engine(writePaneEngine(dir));
    for (int i = 0; i < 5; ++i) {
        dir.write(QString("fx/aaa/inner%1.js").arg(i), "x\n");
    }
    for (int i = 0; i < 40; ++i) {
        dir.write(QString("fx/file%1.js").arg(i, 2, 10, QChar('0')), "x\n");
    }
    WorkspaceViewModel model;
    model.loadProject(dir.filePath("fx"));
    ASSERT_TRUE(waitFor([&] { return !model.isScanning() && settled(model); }));
    FileTreeView view(model);
    view.resize(260, 200);
    view.show();
    model.setSelectedEntryID(model.rootPath() + "/file39.js");
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    pumpFor(50);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->value(), 0) << "the selected row was scrolled into view";

    // The reader scrolls up and opens the folder at the top.
    bar->setValue(0);
    const QModelIndex folder = view.treeModel()->index(0);
    ASSERT_EQ(folder.data().toString(), "aaa");
    const QRect chevron = FileTreeDelegate::disclosureRect(
        view.visualRect(folder), folder.data(FileTreeModel::IndentRole).toInt());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, chevron.center());
    ASSERT_TRUE(
        waitFor([&] { return model.expandedFolders().contains(model.rootPath() + "/aaa"); }));
    pumpFor(50);
    EXPECT_EQ(view.treeModel()->rowCount(), 46);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.treeModel()->index(1))));
    EXPECT_EQ(selectedId(view), model.rootPath() + "/file39.js");

    // Selecting another file still brings it into view.
    model.setSelectedEntryID(model.rootPath() + "/file30.js");
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    pumpFor(50);
    const QModelIndex row = view.selectionModel()->selectedIndexes().value(0);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(row)));
}

TEST(FileTreeView, AFolderCutByTheListingLimitSaysSoOnItsRow)
{
    WorkspaceViewModel model;
    WorkspaceViewModelTestAccess::show(
        model, FileAnalysis::skeleton("/p/a.js", "a.js", "script"),
        {treeEntry("/p/many", 0, true), treeEntry("/p/a.js", 0, false)});
    WorkspaceViewModelTestAccess::setCutFolders(model, {{"/p/many", ListingCut{2000, 2500}}});
    FileTreeView view(model);
    view.resize(300, 120);
    view.show();
    view.syncWithWorkspace();
    QCoreApplication::processEvents();

    const QModelIndex folder = view.treeModel()->index(0);
    const QModelIndex file = view.treeModel()->index(1);
    EXPECT_EQ(folder.data(FileTreeModel::NoteRole).toString(), "2,000 of 2,500 files shown");
    EXPECT_EQ(folder.data(Qt::ToolTipRole).toString(), "/p/many\n2,000 of 2,500 files shown");
    EXPECT_EQ(file.data(FileTreeModel::NoteRole).toString(), QString());
    EXPECT_EQ(file.data(Qt::ToolTipRole).toString(), "/p/a.js");
    // The note stands at the trailing end of the folder's own row; the short
    // name of the file leaves that end of its row empty.
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_GT(inkAtTheTrailingEnd(image, view.visualRect(folder)), 20);
    EXPECT_EQ(inkAtTheTrailingEnd(image, view.visualRect(file)), 0);

    // A later scan without the cut takes the note away.
    WorkspaceViewModelTestAccess::setCutFolders(model, {});
    view.syncWithWorkspace();
    EXPECT_EQ(view.treeModel()->index(0).data(FileTreeModel::NoteRole).toString(), QString());
}
