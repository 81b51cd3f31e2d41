/*
 * Builds the sidebar column: a project card with a busy indicator over it, a search block, and a
 * stack of four pages for scanning, placeholder, search hits and file tree. State flows one way.
 * User input goes to the workspace through its setters, and the workspace's changed signal brings
 * it back through syncWithWorkspace, which sets the widgets and picks the page. Programmatic
 * updates must therefore not be mistaken for input, which is why the signals are chosen and
 * guarded as they are. Height is handled apart from this: resizeEvent switches between the normal
 * and the compact layout.
 */
#include "ui/Sidebar.h"

#include "ui/Cards.h"
#include "ui/FileTreeView.h"
#include "ui/SearchResultsPane.h"
#include "ui/WorkspaceViewModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace corvalt::app {

namespace {

// Below this height the header card keeps only its status line and the scope
// menu stands beside the search field, so the hits and the tree keep about eight
// rows in a short window.
constexpr int kCompactBelow = 360;
// Normal and compact values come in pairs, and setCompact swaps between them. The constructor
// starts with the normal ones.
constexpr int kMargin = 12;
constexpr int kCompactMargin = 6;
constexpr int kCardInset = 12;
constexpr int kCompactCardInset = 4;
constexpr int kSpacing = 6;
constexpr int kCompactSpacing = 4;

QProgressBar* busyIndicator(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // An empty range makes Qt show a moving bar without a percentage. The height of 8 set below is
    // also used in setCompact to centre the bar, so change both together.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

} // namespace

// The order matters: the build methods create the widgets that syncWithWorkspace uses without
// testing them, so the first sync comes last.
Sidebar::Sidebar(WorkspaceViewModel& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(&workspace)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(280);
    setMaximumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSearchBlock());

    m_mainArea = new QStackedWidget(this);
    m_mainArea->setObjectName(QStringLiteral("sidebar-main"));
    m_scanningPage = buildScanningPage();
    m_placeholderPage = buildPlaceholderPage();
    m_results = ContentView::searchResultsPane(workspace, m_mainArea);
    m_treePage = buildTreePage();
    // The stack becomes the parent of the pages added here, though three of them were built with
    // the sidebar as parent.
    m_mainArea->addWidget(m_scanningPage);
    m_mainArea->addWidget(m_placeholderPage);
    m_mainArea->addWidget(m_results);
    m_mainArea->addWidget(m_treePage);
    layout->addWidget(m_mainArea, 1);

    // Taken before the first sync, so that a focus request made before this sidebar existed does
    // not pull the focus into the search field.
    m_focusRequest = workspace.searchFocusRequested();
    connect(&workspace, &WorkspaceViewModel::changed, this, [this] { syncWithWorkspace(); });
    syncWithWorkspace();
}

QSize Sidebar::sizeHint() const
{
    // Only the preferred width is fixed, between the minimum of 280 and the maximum of 420; the
    // height is still what the layout asks for.
    return QSize(320, QWidget::sizeHint().height());
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the search field clears it, and the tree comes back.
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !m_searchField->text().isEmpty()) {
        m_searchField->clear();
        if (m_workspace) {
            m_workspace->setSearchQuery(QString());
        }
        // Consumed here. With an empty field the test above fails, and Escape goes on to its usual
        // handling.
        return true;
    }
    // Down from the search field moves into the hits.
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
        && m_mainArea->currentWidget() == m_results && m_results->focusResults()) {
        // Consumed only when focusResults found a hit to move to; otherwise the field gets the key
        // as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* Sidebar::buildHeader()
{
    // The busy indicator lies over the card, 16 pixels in from its top right-hand
    // corner.
    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    CardFrame* card = ContentView::headerCard(QStringLiteral("Project"), QString(), header,
                                              ContentView::SubtitleLines::One);
    card->setAccessibleName(QStringLiteral("Project"));
    m_card = card;
    // The title and the status line are looked up by object name inside the card, so these names
    // must match those headerCard gives. setCompact and syncWithWorkspace rely on both being
    // found.
    m_cardTitle = card->findChild<QLabel*>(QStringLiteral("card-title"));
    m_status = card->findChild<ElidedLabel*>(QStringLiteral("card-subtitle"));
    auto* corner = new QWidget(header);
    // Lets clicks and tool tips reach the part of the card that lies under this overlay.
    corner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cornerLayout = new QVBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 16, 16, 0);
    m_cornerLayout = cornerLayout;
    m_busy = busyIndicator(corner);
    m_busy->setObjectName(QStringLiteral("busy-indicator"));
    cornerLayout->addWidget(m_busy);
    grid->addWidget(card, 0, 0);
    // The same grid cell as the card, so the two overlap instead of sharing the room.
    grid->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    corner->raise();
    return header;
}

QWidget* Sidebar::buildSearchBlock()
{
    m_searchBlock = new QWidget(this);
    m_searchBlock->setObjectName(QStringLiteral("search-block"));
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, m_searchBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_searchLayout = layout;

    m_searchField = new QLineEdit(m_searchBlock);
    m_searchField->setObjectName(QStringLiteral("search-field"));
    m_searchField->setPlaceholderText(tr("Search files and symbols"));
    m_searchField->setClearButtonEnabled(true);
    // The stretch gives the field the spare width when the compact layout puts the scope menu
    // beside it.
    layout->addWidget(m_searchField, 1);
    // textEdited comes from user edits and not from setText, so the text syncWithWorkspace writes
    // into the field is not sent back as a new query.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_workspace) {
            m_workspace->setSearchQuery(text);
        }
    });
    // Clearing with the field's own button is an edit too.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged also fires when syncWithWorkspace empties the field. The workspace's query
        // is already empty then, so the last test keeps it from being set again.
        if (m_workspace && text.isEmpty() && !m_workspace->searchQuery().isEmpty()) {
            m_workspace->setSearchQuery(text);
        }
    });
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (m_workspace && !m_workspace->searchResults().isEmpty()) {
            m_workspace->openSearchResult(m_workspace->searchResults().first());
        }
    });

    m_scope = new QComboBox(m_searchBlock);
    m_scope->setObjectName(QStringLiteral("search-scope"));
    m_scope->setAccessibleName(tr("Search scope"));
    // Each entry's data is the string passed to setSearchKinds. syncWithWorkspace finds the entry
    // again by comparing it with searchKinds, so a changed list of kinds has to match there too.
    m_scope->addItem(tr("All"), QString());
    m_scope->addItem(tr("Files"), QStringLiteral("file"));
    m_scope->addItem(tr("Functions"), QStringLiteral("function,method,constructor"));
    m_scope->addItem(tr("Types"),
                     QStringLiteral("class,struct,interface,enum,type,trait,object,module"));
    layout->addWidget(m_scope);
    // activated fires when the user picks an entry, not on setCurrentIndex, so syncing the menu
    // does not set the kinds again.
    connect(m_scope, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (m_workspace && index >= 0) {
            m_workspace->setSearchKinds(m_scope->itemData(index).toString());
        }
    });
    return m_searchBlock;
}

QWidget* Sidebar::buildScanningPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("scanning"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(busyIndicator(page), 0, Qt::AlignHCenter);
    layout->addWidget(styledLabel(tr("Scanning folder\u2026"), TextStyle::Body, false, page), 0,
                      Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* Sidebar::buildPlaceholderPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("no-project"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* icon = new QLabel(page);
    // The style's own folder icon stands in when the icon theme has none.
    const QIcon folder =
        QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));
    icon->setPixmap(folder.pixmap(40, 40));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    m_placeholderTitle = styledLabel(tr("No Project Open"), TextStyle::Title3, false, page);
    m_placeholderTitle->setObjectName(QStringLiteral("placeholder-title"));
    layout->addWidget(m_placeholderTitle, 0, Qt::AlignHCenter);
    m_placeholderText =
        styledLabel(tr("Choose a folder to start exploring."), TextStyle::Body, true, page);
    m_placeholderText->setObjectName(QStringLiteral("placeholder-text"));
    m_placeholderText->setWordWrap(true);
    m_placeholderText->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_placeholderText);
    layout->addStretch(1);
    return page;
}

QWidget* Sidebar::buildTreePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tree-page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_indexing =
        styledLabel(tr("Building project relationships\u2026"), TextStyle::Caption, true, page);
    m_indexing->setObjectName(QStringLiteral("indexing"));
    // Its room stays while it is hidden, so the tree does not move as it comes
    // and goes.
    QSizePolicy keep = m_indexing->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_indexing->setSizePolicy(keep);
    m_cancelIndex = new QToolButton(page);
    m_cancelIndex->setObjectName(QStringLiteral("cancel-index"));
    m_cancelIndex->setText(tr("Cancel"));
    m_cancelIndex->setToolTip(tr("Stop building the index; Refresh goes on from there."));
    m_cancelIndex->setAutoRaise(true);
    // The same policy keeps the button's room too, so the label beside it keeps its width.
    m_cancelIndex->setSizePolicy(keep);
    // No taller than the line it stands beside, so the tree keeps its rows.
    m_cancelIndex->setFont(m_indexing->font());
    m_cancelIndex->setFixedHeight(m_indexing->sizeHint().height());
    connect(m_cancelIndex, &QToolButton::clicked, this, [this] {
        if (m_workspace) {
            m_workspace->cancelIndexBuild();
        }
    });
    auto* indexRow = new QHBoxLayout;
    indexRow->setContentsMargins(0, 0, 0, 0);
    indexRow->addWidget(m_indexing, 1);
    indexRow->addWidget(m_cancelIndex);
    layout->addLayout(indexRow);
    m_tree = new FileTreeView(*m_workspace, page);
    layout->addWidget(m_tree, 1);
    return page;
}

void Sidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Depends only on the height the splitter gives, never on what it changes.
    setCompact(height() < kCompactBelow);
}

void Sidebar::setCompact(bool compact)
{
    // Resize events come in quick succession while the splitter is dragged; the layouts are
    // touched only when the height crosses kCompactBelow.
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    const int margin = compact ? kCompactMargin : kMargin;
    layout()->setContentsMargins(margin, margin, margin, margin);
    layout()->setSpacing(compact ? kCompactSpacing : kSpacing);
    m_cardTitle->setVisible(!compact);
    const int inset = compact ? kCompactCardInset : kCardInset;
    // Only the insets above and below shrink; the text keeps its distance from the sides.
    m_card->contentLayout()->setContentsMargins(kCardInset, inset, kCardInset, inset);
    // With the title hidden, the tool tip still tells what the card is.
    m_card->setToolTip(compact ? QStringLiteral("Project") : QString());
    // The busy indicator stays level with the one line left.
    const int top = compact ? (m_status->sizeHint().height() + 2 * inset - 8) / 2 : 16;
    m_cornerLayout->setContentsMargins(0, top, 16, 0);
    m_searchLayout->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void Sidebar::syncWithWorkspace()
{
    if (!m_workspace) {
        return;
    }
    const WorkspaceViewModel& workspace = *m_workspace;
    if (m_status->text() != workspace.statusMessage()) {
        m_status->setText(workspace.statusMessage());
    }
    m_busy->setVisible(workspace.isScanning() || workspace.isAnalyzingFile()
                       || workspace.isIndexing());

    // The tests are on the raw text: a query of spaces counts as typed.
    m_searchBlock->setVisible(!workspace.rootPath().isEmpty());
    // Setting the text moves the cursor to the end, so it is left alone while it already matches,
    // as it does when the user types in the middle.
    if (m_searchField->text() != workspace.searchQuery()) {
        m_searchField->setText(workspace.searchQuery());
    }
    m_scope->setVisible(!workspace.searchQuery().isEmpty());
    // findData gives -1 when no entry holds these kinds, and the menu then shows no entry as
    // chosen.
    const int scope = m_scope->findData(workspace.searchKinds());
    if (scope != m_scope->currentIndex()) {
        m_scope->setCurrentIndex(scope);
    }
    // A request is seen as a difference from the last value, which is stored at once so that later
    // changes do not take the focus again.
    if (workspace.searchFocusRequested() != m_focusRequest) {
        m_focusRequest = workspace.searchFocusRequested();
        m_searchField->setFocus(Qt::ShortcutFocusReason);
    }

    // The order of the tests sets the priority: a running scan hides everything else, and a scan
    // without entries shows the placeholder even when a query is typed. The hits come next, and
    // the tree is what remains.
    QWidget* page = m_treePage;
    if (workspace.isScanning()) {
        page = m_scanningPage;
    } else if (workspace.scanResult().entries.isEmpty()) {
        page = m_placeholderPage;
        syncPlaceholder();
    } else if (!workspace.searchQuery().isEmpty()) {
        page = m_results;
    }
    if (m_mainArea->currentWidget() != page) {
        m_mainArea->setCurrentWidget(page);
    }
    QString indexing = tr("Building project relationships\u2026");
    // No count is shown until the total is known to be above zero. With 12 of 340 done, the line
    // ends in "12 of 340 files".
    if (const auto& progress = workspace.indexProgress(); progress && progress->total > 0) {
        indexing += tr(" %1 of %2 files").arg(progress->done).arg(progress->total);
    }
    if (m_indexing->text() != indexing) {
        m_indexing->setText(indexing);
    }
    m_indexing->setVisible(workspace.isIndexing());
    m_cancelIndex->setVisible(workspace.isIndexing());
}

// Called from syncWithWorkspace after its test of m_workspace, which is not repeated here.
void Sidebar::syncPlaceholder()
{
    // With a folder open the placeholder says what the status line says of it,
    // not to choose one.
    const WorkspaceViewModel& workspace = *m_workspace;
    QString title = tr("No Project Open");
    QString text = tr("Choose a folder to start exploring.");
    if (!workspace.rootPath().isEmpty()) {
        // Unpacks the message's two parts, title first, over the defaults for having no folder
        // open.
        std::tie(title, text) = workspace.openFolderMessage();
    }
    if (m_placeholderTitle->text() != title) {
        m_placeholderTitle->setText(title);
    }
    if (m_placeholderText->text() != text) {
        m_placeholderText->setText(text);
    }
}

namespace ContentView {

Sidebar* sidebar(WorkspaceViewModel& workspace, QWidget* parent)
{
    // The parent owns the new sidebar; without one, the caller does.
    return new Sidebar(workspace, parent);
}

} // namespace ContentView

} // namespace corvalt::app
