#pragma once

// The sidebar: the project header card with its busy indicator, the search field
// and scope menu once a folder is open, and one main area that shows the scan
// indicator, the missing-project placeholder, the search hits or the file tree.

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace corvalt::app {

class CardFrame;
class ElidedLabel;
class FileTreeView;
class SearchResultsPane;
class WorkspaceViewModel;

class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_searchField; }
    FileTreeView* fileTree() const { return m_tree; }

    void syncWithWorkspace();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSearchBlock();
    QWidget* buildScanningPage();
    QWidget* buildPlaceholderPage();
    QWidget* buildTreePage();
    void syncPlaceholder();
    void setCompact(bool compact);

    QPointer<WorkspaceViewModel> m_workspace;
    CardFrame* m_card = nullptr;
    QLabel* m_cardTitle = nullptr;
    QBoxLayout* m_cornerLayout = nullptr;
    QBoxLayout* m_searchLayout = nullptr;
    ElidedLabel* m_status = nullptr;
    QWidget* m_busy = nullptr;
    QWidget* m_searchBlock = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_scope = nullptr;
    QStackedWidget* m_mainArea = nullptr;
    QWidget* m_scanningPage = nullptr;
    QWidget* m_placeholderPage = nullptr;
    QLabel* m_placeholderTitle = nullptr;
    QLabel* m_placeholderText = nullptr;
    SearchResultsPane* m_results = nullptr;
    QWidget* m_treePage = nullptr;
    QLabel* m_indexing = nullptr;
    QToolButton* m_cancelIndex = nullptr;
    FileTreeView* m_tree = nullptr;
    bool m_focusRequest = false;
    bool m_compact = false;
};

namespace ContentView {

Sidebar* sidebar(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
