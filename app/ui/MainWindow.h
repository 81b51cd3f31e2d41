#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace corvalt::app {

class CodePane;
class WorkspaceViewModel;

// The app's one window: sidebar, overview and detail side by side above the code
// pane, the File commands, a toolbar with the open folder and an error banner.
// Everything it shows comes from the view model.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `arguments` are the process's, the program's own path first.
    MainWindow(WorkspaceViewModel& model, const QStringList& arguments, QWidget* parent = nullptr);

    QAction* openFolderAction() const { return m_openFolder; }
    QAction* refreshFileAction() const { return m_refreshFile; }
    QAction* findInProjectAction() const { return m_findInProject; }

    // The first argument after the program's path that names an existing folder.
    static std::optional<QString> startupFolder(const QStringList& arguments);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildCommands();
    QWidget* buildPanels();
    void refresh();
    void placeBanner();
    void keepRoomForBanner();
    // The widgets Tab visits, column by column and each column from the top.
    QList<QWidget*> tabChain() const;
    // Shares the height between the lists and the code, until the user moves the
    // splitter between them.
    void shareHeight();

    WorkspaceViewModel& m_model;
    QStringList m_arguments;
    QAction* m_openFolder = nullptr;
    QAction* m_refreshFile = nullptr;
    QAction* m_findInProject = nullptr;
    QLabel* m_rootLabel = nullptr;
    QLabel* m_banner = nullptr;
    QToolButton* m_bannerClose = nullptr;
    QScrollArea* m_overviewScroll = nullptr;
    CodePane* m_codePane = nullptr;
    QSplitter* m_rows = nullptr;
    bool m_rowsMovedByUser = false;
    double m_userCodeShare = 0.0;
    // Sidebar, overview, detail, code: the order Tab visits them in.
    QList<QWidget*> m_columns;
    std::optional<QString> m_lastEntryID;
};

// Sets the application's look (Fusion, dark) and builds the window; the app's
// entry point and its end-to-end test both start here.
// The style, text size and palette every window of the app is drawn with.
void applyAppearance();

std::unique_ptr<MainWindow> createMainWindow(WorkspaceViewModel& model,
                                             const QStringList& arguments);

} // namespace corvalt::app
