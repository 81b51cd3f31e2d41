#include "ui/MainWindow.h"

#include "ui/BuiltinIcons.h"
#include "ui/Cards.h"
#include "ui/CodePane.h"
#include "ui/DetailPane.h"
#include "ui/OverviewPane.h"
#include "ui/Panel.h"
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
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalt::app {

namespace {

constexpr QSize kMinimumWindow(900, 500);
constexpr int kSidebarMinimum = 260;
constexpr int kOverviewMinimum = 300;
constexpr int kDetailMinimum = 280;
// The code pane keeps a few lines however small the window; the lists above it
// keep room for about eight rows each before the code gets more than that; past
// that the code takes its share of the height. The user may move the splitter
// anywhere between the two minimums.
constexpr int kCodeMinimumHeight = 96;
constexpr int kColumnsMinimumHeight = 160;
constexpr int kColumnsWanted = 360;
constexpr double kCodeShare = 0.4;
constexpr int kBannerInset = 12;
constexpr int kBannerCloseRoom = 34;
constexpr int kBannerBorder = 1;
// The error icon sits in the padding before the text.
constexpr int kBannerIconSize = 16;
constexpr int kBannerIconLeft = 10;
constexpr int kBannerTextLeft = kBannerIconLeft + kBannerIconSize + 8;

Panel* panel(Panel::Kind kind, const char* objectName, QWidget* content, int padding)
{
    auto* frame = new Panel(kind, content, padding);
    frame->setObjectName(QString::fromLatin1(objectName));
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
    // A Tab stop of its own, so the keyboard can scroll a pane without buttons: it
    // shows the mark the buttons show, in a border kept clear for it.
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#%1 { background: transparent; border: 2px solid transparent;"
                       " border-radius: 6px; }"
                       " QScrollArea#%1:focus { border-color: rgb(255, 214, 10); }")
            .arg(QString::fromLatin1(objectName)));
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
    split->setHandleWidth(4);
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
    // Small enough to share a screen 1920 pixels wide with an editor; the panes' own
    // minimums add up to less, so they shrink but never overlap.
    setMinimumSize(kMinimumWindow);
    resize(1240, 680);
    buildCommands();
    setCentralWidget(buildPanels());

    // The banner's text can be selected and copied; its close button sits in the
    // padding kept free at its trailing edge.
    m_banner = new QLabel(centralWidget());
    m_banner->setObjectName(QStringLiteral("error-banner"));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setIndent(0);
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_banner->setFont(textFont(TextStyle::Caption, m_banner->font()));
    // Red with an error icon: every text the banner shows is an error, and it must
    // not pass for one of the grey notices of the panes.
    m_banner->setStyleSheet(
        QStringLiteral(
            "QLabel#error-banner { background: rgba(110, 30, 36, 245); border-radius: 10px;"
            " border: %2px solid rgba(255, 105, 97, 150); color: rgb(255, 236, 234);"
            " padding: 8px %1px 8px %3px; }")
            .arg(kBannerCloseRoom)
            .arg(kBannerBorder)
            .arg(kBannerTextLeft));
    auto* icon = new QLabel(m_banner);
    icon->setObjectName(QStringLiteral("error-banner-icon"));
    icon->setPixmap(BuiltinIcons::error().pixmap(kBannerIconSize, kBannerIconSize));
    icon->setFixedSize(kBannerIconSize, kBannerIconSize);
    icon->move(kBannerIconLeft, 8 + kBannerBorder);
    m_bannerClose = new QToolButton(m_banner);
    m_bannerClose->setObjectName(QStringLiteral("error-banner-close"));
    m_bannerClose->setAutoRaise(true);
    m_bannerClose->setText(QStringLiteral("\u2715"));
    m_bannerClose->setToolTip(tr("Close"));
    m_bannerClose->setAccessibleName(tr("Close"));
    m_bannerClose->setCursor(Qt::ArrowCursor);
    m_bannerClose->setFixedSize(20, 20);
    connect(m_bannerClose, &QToolButton::clicked, this, [this] { m_model.dismissError(); });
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
    if (watched == m_rows && event->type() == QEvent::Resize) {
        shareHeight();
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

    // The toolbar rides in the menu bar's row, as a corner widget, instead of
    // taking a row of the window's height of its own.
    auto* toolbar = new QToolBar(tr("Folder"), this);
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
    toolbar->setIconSize(QSize(14, 14));
    toolbar->setStyleSheet(QStringLiteral(
        "QToolBar { border: none; background: transparent; padding: 0px; spacing: 0px; }"
        " QToolButton { padding: 0px 6px; }"));
    // No taller than the menus' own row: the panes keep the height.
    toolbar->setFixedHeight(menuBar()->sizeHint().height());
    menuBar()->setCornerWidget(toolbar, Qt::TopRightCorner);
}

QWidget* MainWindow::buildPanels()
{
    QWidget* sidebar = ContentView::sidebar(m_model);
    QWidget* overview = ContentView::overviewPane(m_model);
    QWidget* detail = ContentView::detailPane(m_model);

    Panel* sidebarPanel = panel(Panel::Kind::Shell, "sidebar-panel", sidebar, 0);
    sidebarPanel->setMinimumWidth(kSidebarMinimum);
    sidebarPanel->setMaximumWidth(420);
    m_overviewScroll = verticalScroll("overview-scroll", overview);
    Panel* overviewPanel = panel(Panel::Kind::Content, "overview-panel", m_overviewScroll, 6);
    overviewPanel->setMinimumWidth(kOverviewMinimum);
    QScrollArea* detailScroll = verticalScroll("detail-scroll", detail);
    Panel* detailPanel = panel(Panel::Kind::Content, "detail-panel", detailScroll, 6);
    detailPanel->setMinimumWidth(kDetailMinimum);

    QSplitter* columns =
        splitter(Qt::Horizontal, "column-splitter", {sidebarPanel, overviewPanel, detailPanel},
                 {0, 1, 1}, {320, 420, 400});

    m_codePane = new CodePane(m_model);
    Panel* codePanel = panel(Panel::Kind::Shell, "code-panel", m_codePane, 12);
    // No fixed least height: the pane's own is its header and notices above a
    // few lines of code, so that the marked line always shows.

    columns->setMinimumHeight(kColumnsMinimumHeight);
    QSplitter* rows =
        splitter(Qt::Vertical, "row-splitter", {columns, codePanel}, {1, 0}, {402, 260});
    m_rows = rows;
    connect(rows, &QSplitter::splitterMoved, this, [this] {
        // The user's share of the height for the code, kept as the window changes.
        const QList<int> sizes = m_rows->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        m_userCodeShare = total > 0 ? double(sizes.value(1)) / total : 0.0;
        m_rowsMovedByUser = true;
    });
    rows->installEventFilter(this);
    m_columns = {sidebarPanel, overviewPanel, detailPanel, codePanel};

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    // The panels keep room for their shadows around them.
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(rows);
    return central;
}

void MainWindow::shareHeight()
{
    // Runs before the splitter lays out its new height: the sizes given here add
    // up to it, so the splitter keeps them.
    const QList<int> sizes = m_rows->sizes();
    const int total = m_rows->height() - m_rows->handleWidth();
    if (total <= 0) {
        return;
    }
    const int least =
        qMin(qMax(kCodeMinimumHeight, m_rows->widget(1)->minimumSizeHint().height()), total);
    int wanted = 0;
    if (m_rowsMovedByUser) {
        // Where the user left the splitter, as a share: a window that grows again
        // gives the code its part of the new height.
        wanted =
            qBound(least, int(total * m_userCodeShare), qMax(least, total - kColumnsMinimumHeight));
    } else {
        const int code = qBound(least, total - kColumnsWanted, int(total * kCodeShare));
        wanted = qMax(least, code);
    }
    if (sizes.value(1) != wanted) {
        m_rows->setSizes({total - wanted, wanted});
    }
}

QList<QWidget*> MainWindow::tabChain() const
{
    // The panes build their content anew and make rows as they scroll into view,
    // so the order widgets were made in says little: Tab goes down each column in
    // turn, by where its widgets stand.
    QList<QWidget*> chain;
    for (QWidget* column : m_columns) {
        QList<QWidget*> stops;
        for (QWidget* widget : column->findChildren<QWidget*>()) {
            if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled()
                && widget->focusProxy() == nullptr && widget->isVisibleTo(column)) {
                stops.append(widget);
            }
        }
        const auto place = [column](const QWidget* widget) {
            return widget->mapTo(column, QPoint(0, 0));
        };
        std::stable_sort(stops.begin(), stops.end(), [&](const QWidget* a, const QWidget* b) {
            const QPoint pa = place(a);
            const QPoint pb = place(b);
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        chain += stops;
    }
    return chain;
}

bool MainWindow::focusNextPrevChild(bool next)
{
    const QList<QWidget*> chain = tabChain();
    const int at = chain.indexOf(QApplication::focusWidget());
    if (at < 0) {
        return QMainWindow::focusNextPrevChild(next);
    }
    QWidget* target = chain.at((at + (next ? 1 : chain.size() - 1)) % chain.size());
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* up = target->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(target);
            break;
        }
    }
    return true;
}

void MainWindow::refresh()
{
    const QString folder = m_model.rootPath().isEmpty() ? tr("No folder open") : m_model.rootPath();
    if (m_rootLabel->text() != folder) {
        m_rootLabel->setText(folder);
        // The menu bar gives its corner what the corner asks for: the whole path,
        // up to half the window.
        m_rootLabel->setMinimumWidth(
            qMin(m_rootLabel->fontMetrics().horizontalAdvance(folder) + 20, width() / 2));
        // The menu bar lays out its corner again only when the corner is set.
        if (QWidget* corner = menuBar()->cornerWidget(Qt::TopRightCorner)) {
            corner->adjustSize();
            menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
        }
    }
    m_rootLabel->setToolTip(m_model.rootPath());
    setWindowTitle(m_model.rootPath().isEmpty() ? QStringLiteral("Corvalt")
                                                : m_model.rootPath().section(QLatin1Char('/'), -1)
                                                      + QStringLiteral(" \u2014 Corvalt"));

    const QString& error = m_model.errorMessage();
    if (m_banner->text() != error) {
        m_banner->setText(error);
        placeBanner();
    }
    m_banner->setVisible(!error.isEmpty());
    if (!error.isEmpty()) {
        m_banner->raise();
    }
    keepRoomForBanner();

    // A new selection shows its overview from the top.
    if (m_model.selectedEntryID() != m_lastEntryID) {
        m_lastEntryID = m_model.selectedEntryID();
        m_overviewScroll->verticalScrollBar()->setValue(0);
    }
}

void MainWindow::placeBanner()
{
    // As wide as the text on one line, up to two thirds of the window; only a
    // longer text wraps, so the banner never turns into a narrow column. Its
    // height is that of the text wrapped at the width the label lays it out in:
    // the width less the padding and the 1-pixel border on each side.
    QWidget* area = centralWidget();
    const QMargins padding(kBannerTextLeft, 8, kBannerCloseRoom, 8);
    const int chrome = padding.left() + padding.right() + 2 * kBannerBorder;
    const QFontMetrics metrics(m_banner->font());
    int textWidth = 0;
    for (const QString& line : m_banner->text().split(QLatin1Char('\n'))) {
        textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
    }
    const int widest =
        qMax(chrome + 1, qMin(area->width() * 2 / 3, area->width() - 2 * kBannerInset));
    // Two pixels to spare, so rounding never wraps the last word of one line.
    const int width = qMin(textWidth + chrome + 2, widest);
    const int textHeight =
        metrics
            .boundingRect(QRect(0, 0, width - chrome, 1 << 20), Qt::TextWordWrap, m_banner->text())
            .height();
    m_banner->setFixedSize(width,
                           qMax(textHeight + padding.top() + padding.bottom() + 2 * kBannerBorder,
                                m_bannerClose->height() + 8));
    m_banner->move(kBannerInset, area->height() - m_banner->height() - kBannerInset);
    m_bannerClose->move(width - m_bannerClose->width() - 6, 6);
    keepRoomForBanner();
}

void MainWindow::keepRoomForBanner()
{
    // The panes end above a shown banner, so it covers no line of code.
    QLayout* layout = centralWidget()->layout();
    const int bottom =
        m_banner->isVisibleTo(centralWidget()) ? m_banner->height() + 2 * kBannerInset : 0;
    QMargins margins = layout->contentsMargins();
    if (margins.bottom() != qMax(0, bottom)) {
        margins.setBottom(qMax(0, bottom));
        layout->setContentsMargins(margins);
    }
}

void applyAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Text 13 pixels high whatever the desktop's font settings, which differ
    // widely between Linux desktops.
    QFont text = QApplication::font();
    text.setPixelSize(13);
    QApplication::setFont(text);
    QApplication::setPalette(darkPalette());
}

std::unique_ptr<MainWindow> createMainWindow(WorkspaceViewModel& model,
                                             const QStringList& arguments)
{
    applyAppearance();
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
