#include "ui/MainWindow.h"

#include "ui/Cards.h"
#include "ui/CodePane.h"
#include "ui/DetailPane.h"
#include "ui/OverviewPane.h"
#include "ui/Sidebar.h"
#include "ui/WorkspaceViewModel.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleFactory>
#include <QToolBar>
#include <QVBoxLayout>

namespace corvalt::app {

namespace {

constexpr int kBannerInset = 12;

// The rounded panels the panes sit on: the shell panel behind the sidebar and the
// code pane, the slightly lighter content panel behind overview and detail.
enum class Panel { Shell, Content };

QFrame* panel(Panel kind, const char* objectName, QWidget* content, int padding)
{
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(objectName));
    const char* fill = kind == Panel::Shell ? "rgb(33, 36, 43)" : "rgb(38, 41, 48)";
    frame->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid rgba(255, 255, 255, 20);"
                       " border-radius: 24px; }")
            .arg(QString::fromLatin1(objectName), QString::fromLatin1(fill)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    layout->addWidget(content);
    return frame;
}

QScrollArea* verticalScroll(const char* objectName, QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(objectName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Parts the user can resize but never collapse, with their stretch and first sizes.
QSplitter* splitter(Qt::Orientation orientation, const char* objectName,
                    const QList<QWidget*>& parts, const QList<int>& stretches,
                    const QList<int>& sizes)
{
    auto* split = new QSplitter(orientation);
    split->setObjectName(QString::fromLatin1(objectName));
    split->setChildrenCollapsible(false);
    for (int index = 0; index < parts.size(); ++index) {
        split->addWidget(parts.at(index));
        split->setStretchFactor(index, stretches.at(index));
    }
    split->setSizes(sizes);
    return split;
}

QPalette darkPalette()
{
    QPalette colors;
    const QColor window(36, 37, 41);
    const QColor base(26, 28, 34);
    const QColor text(230, 232, 237);
    const QColor dimmed(128, 132, 140);
    colors.setColor(QPalette::Window, window);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Base, base);
    colors.setColor(QPalette::AlternateBase, window.lighter(110));
    colors.setColor(QPalette::ToolTipBase, window.lighter(130));
    colors.setColor(QPalette::ToolTipText, text);
    colors.setColor(QPalette::PlaceholderText, dimmed);
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Button, window.lighter(115));
    colors.setColor(QPalette::ButtonText, text);
    colors.setColor(QPalette::BrightText, Qt::white);
    colors.setColor(QPalette::Link, QColor(100, 160, 250));
    colors.setColor(QPalette::Highlight, QColor(45, 100, 200));
    colors.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colors.setColor(QPalette::Disabled, role, dimmed);
    }
    return colors;
}

} // namespace

MainWindow::MainWindow(WorkspaceViewModel& model, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_arguments(arguments),
      m_lastEntryID(model.selectedEntryID())
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("Corvalt"));
    setMinimumSize(1080, 560);
    resize(1240, 680);
    buildCommands();
    setCentralWidget(buildPanels());

    m_banner = new QLabel(centralWidget());
    m_banner->setObjectName(QStringLiteral("error-banner"));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_banner->setFont(textFont(TextStyle::Caption, m_banner->font()));
    m_banner->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(58, 60, 68, 235); border-radius: 10px;"
                       " padding: 8px 12px; }"));
    m_banner->hide();
    centralWidget()->installEventFilter(this);

    connect(&m_model, &WorkspaceViewModel::changed, this, &MainWindow::refresh);
    refresh();
}

std::optional<QString> MainWindow::startupFolder(const QStringList& arguments)
{
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (!argument.isEmpty() && QFileInfo(argument).isDir()) {
            return argument;
        }
    }
    return std::nullopt;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_model.rootPath().isEmpty()) {
        return;
    }
    if (const std::optional<QString> folder = startupFolder(m_arguments)) {
        m_model.loadProject(*folder);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        placeBanner();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildCommands()
{
    m_openFolder = new QAction(tr("Open Folder…"), this);
    m_openFolder->setObjectName(QStringLiteral("open-folder"));
    m_openFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_openFolder, &QAction::triggered, this, [this] { m_model.openFolder(); });

    // Explicit keys: the platform's Refresh is F5 here.
    m_refreshFile = new QAction(tr("Refresh File"), this);
    m_refreshFile->setObjectName(QStringLiteral("refresh-file"));
    m_refreshFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_refreshFile, &QAction::triggered, this, [this] { m_model.refreshCurrentFile(); });

    // Flipping the flag is what asks for focus (the sidebar's search field takes
    // it on every change), so every use moves it.
    m_findInProject = new QAction(tr("Find in Project"), this);
    m_findInProject->setObjectName(QStringLiteral("find-in-project"));
    m_findInProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_findInProject, &QAction::triggered, this,
            [this] { m_model.setSearchFocusRequested(!m_model.searchFocusRequested()); });

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(m_openFolder);
    file->addAction(m_refreshFile);
    file->addAction(m_findInProject);
    // Linux has no application menu; its Quit lives at the end of File.
    file->addSeparator();
    QAction* quit = file->addAction(tr("Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QToolBar* toolbar = addToolBar(tr("Folder"));
    toolbar->setObjectName(QStringLiteral("main-toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->addAction(m_openFolder);
    m_rootLabel = styledLabel(QString(), TextStyle::Caption, true, toolbar);
    m_rootLabel->setObjectName(QStringLiteral("root-path-label"));
    m_rootLabel->setContentsMargins(8, 0, 8, 0);
    m_rootLabel->setWordWrap(false);
    // One line that clips rather than widening the window.
    m_rootLabel->setMinimumWidth(1);
    m_rootLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(m_rootLabel);
}

QWidget* MainWindow::buildPanels()
{
    QWidget* sidebar = ContentView::sidebar(m_model);
    QWidget* overview = ContentView::overviewPane(m_model);
    QWidget* detail = ContentView::detailPane(m_model);

    QFrame* sidebarPanel = panel(Panel::Shell, "sidebar-panel", sidebar, 0);
    sidebarPanel->setMinimumWidth(280);
    sidebarPanel->setMaximumWidth(420);
    m_overviewScroll = verticalScroll("overview-scroll", overview);
    QFrame* overviewPanel = panel(Panel::Content, "overview-panel", m_overviewScroll, 6);
    overviewPanel->setMinimumWidth(340);
    QScrollArea* detailScroll = verticalScroll("detail-scroll", detail);
    QFrame* detailPanel = panel(Panel::Content, "detail-panel", detailScroll, 6);
    detailPanel->setMinimumWidth(320);

    QSplitter* columns =
        splitter(Qt::Horizontal, "column-splitter", {sidebarPanel, overviewPanel, detailPanel},
                 {0, 1, 1}, {320, 420, 400});

    m_codePane = new CodePane(m_model);
    QFrame* codePanel = panel(Panel::Shell, "code-panel", m_codePane, 16);
    codePanel->setMinimumHeight(220);

    QSplitter* rows =
        splitter(Qt::Vertical, "row-splitter", {columns, codePanel}, {1, 0}, {400, 280});

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(rows);
    return central;
}

void MainWindow::refresh()
{
    m_rootLabel->setText(m_model.rootPath().isEmpty() ? tr("No folder open") : m_model.rootPath());
    m_rootLabel->setToolTip(m_model.rootPath());

    const QString& error = m_model.errorMessage();
    if (m_banner->text() != error) {
        m_banner->setText(error);
        placeBanner();
    }
    m_banner->setVisible(!error.isEmpty());
    if (!error.isEmpty()) {
        m_banner->raise();
    }

    // A new selection shows its overview from the top.
    if (m_model.selectedEntryID() != m_lastEntryID) {
        m_lastEntryID = m_model.selectedEntryID();
        m_overviewScroll->verticalScrollBar()->setValue(0);
    }
}

void MainWindow::placeBanner()
{
    QWidget* area = centralWidget();
    const int width = qMin(m_banner->sizeHint().width(), area->width() - 2 * kBannerInset);
    m_banner->setFixedWidth(qMax(width, 1));
    const int height = m_banner->heightForWidth(m_banner->width());
    m_banner->setFixedHeight(height > 0 ? height : m_banner->sizeHint().height());
    m_banner->move(kBannerInset, area->height() - m_banner->height() - kBannerInset);
}

std::unique_ptr<MainWindow> createMainWindow(WorkspaceViewModel& model,
                                             const QStringList& arguments)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
    auto window = std::make_unique<MainWindow>(model, arguments);
    // Centred on the screen at its first size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                         screen->availableGeometry())
                         .topLeft());
    }
    return window;
}

} // namespace corvalt::app
