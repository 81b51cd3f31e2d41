/*
 * Shows the workspace's visible entries as a flat, indented list and sends the user's clicks and
 * arrow keys back as deferred changes. Each change signal runs syncWithWorkspace, which reloads
 * the model when something differs and then restores the highlight; the delegate paints from the
 * model's roles. User actions leave the rows alone: they pass through deferAction to the
 * workspace, and its next change signal brings the result back. The m_updating flag separates
 * selection changes made while syncing from the user's own, and m_root ties the rows on show to
 * the project they came from.
 */
#include "ui/FileTreeView.h"

#include "ui/BuiltinIcons.h"
#include "ui/Cards.h"
#include "ui/WorkspaceViewModel.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace corvalt::app {

namespace {

// Rows of 22 pixels, without gaps: ten and more rows at the window's default size.
constexpr int kRowHeight = 22;
// Horizontal layout in pixels from the row's left edge. At depth 2 the chevron starts at 2 × 14 +
// 4 = 32, the icon at 32 + 14 + 4 = 50 and the name at 50 + 16 + 6 = 72.
constexpr int kIndentStep = 14;
constexpr int kIndentBase = 4;
constexpr int kDisclosureWidth = 14;
constexpr int kDisclosureHeight = 18;
constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr int kLabelGap = 6;

// The desktop theme's icon for a type word, by its usual name there; the app's own
// icon when the theme has none (or there is no theme).
QIcon fileIcon(const QString& fileType)
{
    static const QHash<QString, QString> themeNames{
        {QStringLiteral("code"), QStringLiteral("text-x-javascript")},
        {QStringLiteral("python"), QStringLiteral("text-x-python")},
        {QStringLiteral("cpp"), QStringLiteral("text-x-c++src")},
        {QStringLiteral("objc"), QStringLiteral("text-x-objcsrc")},
        {QStringLiteral("html"), QStringLiteral("text-html")},
        {QStringLiteral("css"), QStringLiteral("text-css")},
        {QStringLiteral("json"), QStringLiteral("application-json")},
        {QStringLiteral("java"), QStringLiteral("text-x-java")},
        {QStringLiteral("csharp"), QStringLiteral("text-x-csharp")},
        {QStringLiteral("ruby"), QStringLiteral("application-x-ruby")},
        {QStringLiteral("shell"), QStringLiteral("application-x-shellscript")},
        {QStringLiteral("sql"), QStringLiteral("application-sql")},
        {QStringLiteral("php"), QStringLiteral("application-x-php")},
        {QStringLiteral("go"), QStringLiteral("text-x-go")},
        {QStringLiteral("rust"), QStringLiteral("text-rust")},
    };
    // A type missing from the table asks the theme for the generic text icon, while the fallback
    // still receives the original type word.
    return BuiltinIcons::themedOr(themeNames.value(fileType, QStringLiteral("text-x-generic")),
                                  BuiltinIcons::file(fileType));
}

} // namespace

FileTreeModel::FileTreeModel(QObject* parent) : QAbstractListModel(parent) {}

int FileTreeModel::indentFor(qint64 depth)
{
    return static_cast<int>(depth) * kIndentStep + kIndentBase;
}

void FileTreeModel::reload(const QVector<FileTreeEntry>& rows, const QSet<QString>& expanded,
                           const QHash<QString, QString>& notes)
{
    // Rows, open folders and notes are replaced inside one reset, so the view never pairs new rows
    // with old state. The reset also drops the view's selection, which is why syncSelection has to
    // follow a reload.
    beginResetModel();
    m_entries = rows;
    m_expanded = expanded;
    m_notes = notes;
    endResetModel();
}

int FileTreeModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: nesting exists only as indentation, so a row has no child rows.
    return parent.isValid() ? 0 : m_entries.size();
}

QIcon FileTreeModel::iconFor(const FileTreeEntry& entry) const
{
    if (entry.isDirectory) {
        const bool open = m_expanded.contains(entry.id);
        return BuiltinIcons::themedOr(open ? QStringLiteral("folder-open")
                                           : QStringLiteral("folder"),
                                      BuiltinIcons::folder(open));
    }
    return fileIcon(entry.fileType);
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size()) {
        return {};
    }
    const FileTreeEntry& entry = m_entries.at(index.row());
    // Open folders are looked up by entry id, notes by entry path; the two keys are not
    // interchangeable.
    const bool open = m_expanded.contains(entry.id);
    switch (role) {
    case Qt::DisplayRole: return entry.name;
    case Qt::ToolTipRole: {
        const QString note = entry.isDirectory ? m_notes.value(entry.path) : QString();
        return note.isEmpty() ? entry.path : entry.path + QLatin1Char('\n') + note;
    }
    case NoteRole: return entry.isDirectory ? m_notes.value(entry.path) : QString();
    case Qt::DecorationRole: return iconFor(entry);
    case IdRole: return entry.id;
    case IndentRole: return indentFor(entry.depth);
    case IsDirectoryRole: return entry.isDirectory;
    case ExpandedRole: return open;
    case DisclosureLabelRole:
    case Qt::AccessibleDescriptionRole:
        return entry.isDirectory
                   ? (open ? tr("Collapse") : tr("Expand")) + QLatin1Char(' ') + entry.name
                   : QVariant();
    default: return {};
    }
}

// Used for both painting and hit testing, so the area that reacts to a click is the one drawn. In
// a row covering y 0 to 21 the centre is 10, and the chevron covers 2 to 19, two pixels clear on
// either side.
QRect FileTreeDelegate::disclosureRect(const QRect& row, int indent)
{
    return QRect(row.left() + indent, row.center().y() - kDisclosureHeight / 2 + 1,
                 kDisclosureWidth, kDisclosureHeight);
}

void FileTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With text and icon removed, the style draws just the row's background and selection; the
    // contents are placed by hand below.
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const QRect chevron =
        disclosureRect(option.rect, index.data(FileTreeModel::IndentRole).toInt());
    if (index.data(FileTreeModel::IsDirectoryRole).toBool()) {
        QStyleOption arrow;
        // initFrom describes the whole widget, so the rectangle and palette of this row must be
        // set after it.
        arrow.initFrom(option.widget);
        // Shrinks the 14 × 18 area to a 12 × 12 square for the arrow; the clickable area keeps its
        // full size.
        arrow.rect = chevron.adjusted(1, 3, -1, -3);
        arrow.palette = option.palette;
        const bool open = index.data(FileTreeModel::ExpandedRole).toBool();
        style->drawPrimitive(open ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                             &arrow, painter, option.widget);
    }
    const QRect iconRect(chevron.right() + 1 + kIconGap,
                         option.rect.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    // The selected row's icon in its form for the selection colour.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    index.data(Qt::DecorationRole)
        .value<QIcon>()
        .paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    // Leaves 6 pixels free at the trailing edge. In a row 240 wide at depth 0 the icon ends at 37,
    // so the text starts at 44 and is 239 - 6 - 37 - 6 = 190 wide.
    QRect textRect(iconRect.right() + 1 + kLabelGap, option.rect.top(),
                   option.rect.right() - kLabelGap - iconRect.right() - kLabelGap,
                   option.rect.height());
    const QColor textColour =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The painter is shared with the rows drawn after this one, so the font and pen set below must
    // be undone.
    painter->save();
    const QString note = index.data(FileTreeModel::NoteRole).toString();
    if (!note.isEmpty()) {
        // The note takes what it needs as long as a fifth of the row is left to
        // the name (or less, when the name needs less); the name takes the rest.
        const QFont noteFont = textFont(TextStyle::Caption, option.font);
        const QFontMetrics noteMetrics(noteFont);
        // Take 190 pixels of text space, a name needing 80 and a note needing 122 with its spare
        // pixels. The name is promised min(80, 38) = 38, so the note may use up to 190 - 38 - 6 =
        // 146 and gets its 122; the name is left with 62 and is elided. In a very narrow row the
        // lower bound of 0 keeps the note's width from going negative.
        const int nameRoom =
            qMin(option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()),
                 textRect.width() / 5);
        // Two pixels to spare, so rounding never elides a note that fits.
        const int noteWidth = qBound(0, textRect.width() - nameRoom - kLabelGap,
                                     noteMetrics.horizontalAdvance(note) + 2);
        QColor dimmed = textColour;
        dimmed.setAlphaF(0.6);
        painter->setFont(noteFont);
        painter->setPen(dimmed);
        painter->drawText(
            QRect(textRect.right() + 1 - noteWidth, textRect.top(), noteWidth, textRect.height()),
            Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
            noteMetrics.elidedText(note, Qt::ElideRight, noteWidth));
        textRect.setRight(textRect.right() - noteWidth - kLabelGap);
    }
    painter->setFont(option.font);
    painter->setPen(textColour);
    // The text width can fall below zero in a narrow, deeply indented row, hence the clamp.
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideMiddle, qMax(0, textRect.width()));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    painter->restore();
}

QSize FileTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

FileTreeView::FileTreeView(WorkspaceViewModel& workspace, QWidget* parent)
    : QListView(parent), m_workspace(&workspace), m_model(new FileTreeModel(this))
{
    setObjectName(QStringLiteral("project-file-tree"));
    setAccessibleName(tr("Project files"));
    setModel(m_model);
    setItemDelegate(new FileTreeDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Relies on sizeHint giving the same height for every row; rows of differing height would be
    // laid out wrongly.
    setUniformItemSizes(true);
    // Rows span the viewport at every width, so a note at a row's trailing end
    // stays in view when the sidebar is resized.
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideMiddle);
    viewport()->setAutoFillBackground(false);
    // Must come after setModel, which installs a new selection model; a connection made earlier
    // would not hear it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { userSelectionChanged(); });
    connect(&workspace, &WorkspaceViewModel::changed, this, [this] { syncWithWorkspace(); });
    syncWithWorkspace();
}

void FileTreeView::syncWithWorkspace()
{
    // The pointer clears itself when the workspace is destroyed, so the view may outlive it.
    if (!m_workspace) {
        return;
    }
    const QVector<FileTreeEntry> rows = m_workspace->visibleEntries();
    const QHash<QString, QString> notes = cutFolderNotes();
    // Stays set until the selection is restored, so userSelectionChanged ignores the signals
    // raised on the way and nothing is written back to the workspace.
    m_updating = true;
    if (m_root != m_workspace->rootPath()) {
        reload(rows, notes);
        scrollToTop();
        // Forgetting the last revealed entry lets syncSelection scroll to the new project's
        // selection, even if its id is the same as before.
        m_revealedId.clear();
    } else if (m_model->entries() != rows || m_model->expanded() != m_workspace->expandedFolders()
               || m_model->notes() != notes) {
        // Opening or closing a folder keeps the rows where they stand.
        const int offset = verticalScrollBar()->value();
        reload(rows, notes);
        // The reset leaves the layout pending. Without forcing it here, the scroll bar would clamp
        // the saved offset to a range not yet computed for the new rows.
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(offset);
    }
    syncSelection();
    m_updating = false;
}

void FileTreeView::reload(const QVector<FileTreeEntry>& rows, const QHash<QString, QString>& notes)
{
    m_root = m_workspace->rootPath();
    m_model->reload(rows, m_workspace->expandedFolders(), notes);
}

// Builds the notes by folder path. When a folder has both a listing cut and unsupported files, the
// note about the cut wins.
QHash<QString, QString> FileTreeView::cutFolderNotes() const
{
    QHash<QString, QString> notes;
    const QHash<QString, ListingCut>& cuts = m_workspace->scanResult().cutFolders;
    for (auto cut = cuts.constBegin(); cut != cuts.constEnd(); ++cut) {
        notes.insert(cut.key(), cut->note());
    }
    // A folder that shows no rows when opened says why.
    const QHash<QString, UnsupportedFiles>& unsupported =
        m_workspace->scanResult().unsupportedFiles;
    for (auto files = unsupported.constBegin(); files != unsupported.constEnd(); ++files) {
        if (files->onlyThese && !notes.contains(files.key())) {
            notes.insert(files.key(), files->note());
        }
    }
    return notes;
}

// Highlights the workspace's selected entry. Callers set m_updating first, since the changes made
// here would otherwise count as the user's. An entry with no visible row, such as one inside a
// closed folder, leaves the list without a highlight while the workspace keeps its selection.
void FileTreeView::syncSelection()
{
    const std::optional<QString>& id = m_workspace->selectedEntryID();
    int row = -1;
    if (id && !id->isEmpty()) {
        const QVector<FileTreeEntry>& rows = m_model->entries();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id == *id) {
                row = i;
                break;
            }
        }
    }
    const int selected = selectedRow();
    if (row >= 0) {
        if (selected == row) {
            return;
        }
        // Only a newly selected entry is scrolled to; the same entry selected again
        // after a reload stays where the reader left it.
        if (m_revealedId == *id) {
            selectRowWithoutScrolling(row);
            return;
        }
        const QModelIndex index = m_model->index(row);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
        m_revealedId = *id;
    } else if (selected >= 0) {
        // m_revealedId is kept, so an entry that was scrolled to, then hidden by closing its
        // folder, is highlighted again without scrolling when the folder opens.
        clearSelection();
    }
}

int FileTreeView::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return -1;
    }
    const int row = selected.first().row();
    return row >= 0 && row < m_model->entries().size() ? row : -1;
}

// Making an index current normally scrolls to it, so auto-scroll is switched off for the change
// and then put back to its former value. Outside a sync, the new selection still reaches the
// workspace through userSelectionChanged.
void FileTreeView::selectRowWithoutScrolling(int row)
{
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    setAutoScroll(scrolls);
}

void FileTreeView::userSelectionChanged()
{
    if (m_updating || !m_workspace) {
        return;
    }
    const int row = selectedRow();
    if (row < 0) {
        // The highlight went away (a click beside the rows): the workspace keeps
        // its selection, so show it again.
        m_updating = true;
        syncSelection();
        m_updating = false;
        return;
    }
    // The id is carried instead of the row number, because a reload before the deferred call could
    // put another entry at that row.
    const QString id = m_model->entries().at(row).id;
    QPointer<FileTreeView> self(this);
    deferAction([self, id](WorkspaceViewModel& workspace) {
        if (!self) {
            return;
        }
        // If the selection goes from one row to another before the call runs, the first entry is
        // dropped and just the later one reaches the workspace.
        const int now = self->selectedRow();
        if (now < 0 || self->m_model->entries().at(now).id != id) {
            return; // the user has moved on
        }
        workspace.setSelectedEntryID(id);
    });
}

// Queues the action so that a resulting change signal can't reset the model while the view is
// still handling its own event. The root and generation are taken now and compared when the action
// runs; if either differs, the action is silently dropped.
void FileTreeView::deferAction(std::function<void(WorkspaceViewModel&)> action)
{
    if (!m_workspace) {
        return;
    }
    QPointer<FileTreeView> self(this);
    const QString root = m_root;
    const QUuid generation = m_workspace->generation();
    QMetaObject::invokeMethod(
        this,
        [self, root, generation, action = std::move(action)] {
            if (!self || !self->m_workspace) {
                return;
            }
            WorkspaceViewModel& workspace = *self->m_workspace;
            if (workspace.rootPath() != root || workspace.generation() != generation) {
                return;
            }
            action(workspace);
        },
        Qt::QueuedConnection);
}

// Right opens a closed folder and steps down from an open one; Left closes an open folder and
// otherwise climbs to the parent. Right on a file does nothing.
void FileTreeView::folderKey(bool expand)
{
    const int row = selectedRow();
    if (row < 0 || !m_workspace) {
        return;
    }
    const QVector<FileTreeEntry>& rows = m_model->entries();
    // A copy, because the deferred toggle may run after the model's rows have been replaced.
    const FileTreeEntry entry = rows.at(row);
    if (entry.isDirectory) {
        const bool open = m_workspace->expandedFolders().contains(entry.id);
        // True for Right on a closed folder and Left on an open one, the two cases where the key
        // changes the folder's state.
        if (expand != open) {
            deferAction([entry](WorkspaceViewModel& workspace) { workspace.toggleFolder(entry); });
            return;
        }
        if (expand) {
            if (row + 1 < rows.size()) {
                selectRowWithoutScrolling(row + 1);
            }
            return;
        }
    } else if (expand) {
        return;
    }
    // Drops the last path component: "src/ui/Main.cpp" gives "src/ui". If no row has that path,
    // the selection stays where it is.
    const QString parentPath = entry.path.section(QLatin1Char('/'), 0, -2);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).path == parentPath) {
            selectRowWithoutScrolling(i);
            return;
        }
    }
}

void FileTreeView::keyPressEvent(QKeyEvent* event)
{
    // Left and right open, close and climb folders; they never move sideways.
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        folderKey(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// Returns true when the press was used to toggle a folder. The callers then skip the base class,
// so the click doesn't select the row. A file's row has the same empty space in front of its icon,
// but a press there selects as usual.
bool FileTreeView::pressDisclosure(const QPoint& position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !index.data(FileTreeModel::IsDirectoryRole).toBool()) {
        return false;
    }
    const QRect chevron = FileTreeDelegate::disclosureRect(
        visualRect(index), index.data(FileTreeModel::IndentRole).toInt());
    if (!chevron.contains(position)) {
        return false;
    }
    const FileTreeEntry entry = m_model->entries().at(index.row());
    deferAction([entry](WorkspaceViewModel& workspace) { workspace.toggleFolder(entry); });
    return true;
}

void FileTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressDisclosure(event->pos())) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

// The second of two quick clicks arrives as a double click, not a press. Handling it here too lets
// two fast clicks on a chevron toggle the folder twice.
void FileTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressDisclosure(event->pos())) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

} // namespace corvalt::app
