// Folders the system will not list: the open folder itself, and a folder inside
// it. Both show as failures that name the folder and the reason, never as empty.
// The scanner's folder opener is replaced, so the folders are unreadable to
// whoever runs the tests, root included.

#include "PaneTestSupport.h"
#include "WindowTestSupport.h"

#include "services/WorkspaceSupport.h"
#include "ui/Sidebar.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvalt::app;

namespace {

// An opener that refuses the folders whose path ends with `name`.
std::function<DIR*(const char*)> refusing(const QString& name)
{
    // The slash in front of the name makes the match cover a whole last component: "secret"
    // refuses ".../shop/secret" but not ".../shop/topsecret". The suffix is encoded to bytes
    // because the opener receives a raw path, and it is captured by value so that the returned
    // function owns it.
    return [suffix = QFile::encodeName(QLatin1Char('/') + name)](const char* path) -> DIR* {
        if (QByteArray(path).endsWith(suffix)) {
            // Like opendir, a failing opener reports its reason through errno. EACCES is what
            // becomes "Permission denied" in the messages below.
            errno = EACCES;
            return nullptr;
        }
        return ::opendir(path);
    };
}

} // namespace

TEST(WorkspaceUnreadable, AnUnreadableFolderIsAFailureNotAnEmptyFolder)
{
    TempDir dir;
    dir.write("shop/app.js", "function main() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[]})"));
    WorkspaceViewModel model;
    // The opener has to be in place before loadProject, which starts the scan that uses it.
    model.scanner.openFolder = refusing(QStringLiteral("shop"));
    model.loadProject(dir.filePath("shop"));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(model.errorMessage(), "Cannot read folder shop: Permission denied.");
    EXPECT_EQ(model.statusMessage(), "Cannot read folder shop: Permission denied.");
    EXPECT_EQ(model.detailSubtitle(), "Cannot read folder shop: Permission denied.");

    // The sidebar is built after the load has failed, so it must take its placeholder from the
    // model's present state and cannot rely on a later change signal.
    Sidebar sidebar(model);
    EXPECT_EQ(textOf(&sidebar, QStringLiteral("placeholder-title")), "Folder Not Readable");
    EXPECT_EQ(textOf(&sidebar, QStringLiteral("placeholder-text")),
              "Cannot read folder shop: Permission denied.");
}

TEST(WorkspaceUnreadable, AnUnreadableSubfolderIsShownAsAFailure)
{
    TempDir dir;
    dir.write("shop/app.js", "function main() {}\n");
    dir.write("shop/secret/keys.js", "function key() {}\n");
    const ScopedEngine engine(writeAnsweringEngine(
        dir, R"({"path":"@PATH@","fileName":"@NAME@","language":"script","summary":"ok",)"
             R"("analysisSourceMode":"ast","symbols":[]})"));
    WorkspaceViewModel model;
    model.scanner.openFolder = refusing(QStringLiteral("secret"));
    model.loadProject(dir.filePath("shop"));
    // Waiting for the index as well shows that one unreadable subfolder does not keep the rest of
    // the project from being indexed.
    ASSERT_TRUE(waitFor([&] { return model.indexReady() && settled(model); }));
    // Entry IDs start with the model's resolved root, which may be spelled differently from the
    // path given to loadProject.
    const QString secret = model.rootPath() + "/secret";
    model.setSelectedEntryID(secret);
    // There is no wait here: the scan already recorded the failure, so selecting the folder shows
    // it at once.
    EXPECT_EQ(model.analysisStatus(), WorkspaceViewModel::AnalysisStatus::Failed);
    EXPECT_EQ(model.errorMessage(), "Cannot read folder secret: Permission denied.");
    EXPECT_EQ(model.detailTitle(), "secret");
    EXPECT_EQ(model.detailSubtitle(), "Cannot read folder secret: Permission denied.");
    // A child count would make the folder look as if it had been listed.
    EXPECT_FALSE(model.detailSubtitle().contains("child item"));

    // A readable folder still counts its children.
    model.setSelectedEntryID(model.rootPath() + "/app.js");
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    // The error belongs to the selected folder and goes away when a file that can be analysed is
    // selected.
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

TEST(WorkspaceUnreadable, AnEmptyFolderSaysOneThing)
{
    TempDir dir;
    QDir().mkpath(dir.filePath("empty"));
    WorkspaceViewModel model;
    model.loadProject(dir.filePath("empty"));
    ASSERT_TRUE(waitFor([&] { return settled(model); }));
    EXPECT_EQ(model.statusMessage(), "empty holds no files.");
    // The same sentence is a status here, not an error, which keeps an empty folder apart from an
    // unreadable one.
    EXPECT_TRUE(model.errorMessage().isEmpty());
    Sidebar sidebar(model);
    EXPECT_EQ(textOf(&sidebar, QStringLiteral("placeholder-title")), "Empty Folder");
    EXPECT_EQ(textOf(&sidebar, QStringLiteral("placeholder-text")), "empty holds no files.");
}
