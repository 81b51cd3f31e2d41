#pragma once

// The project file tree: a one-column list of the workspace's visible entries,
// indented by depth, with a disclosure chevron on folders. The workspace owns the
// selection and the open folders; the view mirrors them, and turns the user's
// clicks and arrow keys into workspace changes that run after the current event.

#include "model/WorkspaceRecords.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

namespace corvalt::app {

class WorkspaceViewModel;

// The rows as last loaded, with the open folders of that moment.
class FileTreeModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IndentRole, // leading inset of the chevron: depth × 14 + 4
        IsDirectoryRole,
        ExpandedRole,
        DisclosureLabelRole, // "Expand name" or "Collapse name"
        NoteRole,            // a cut folder's "2,000 of 2,500 files shown"
    };

    explicit FileTreeModel(QObject* parent = nullptr);

    // `notes` holds the note of each folder the scan's listing limit cut, by path.
    void reload(const QVector<FileTreeEntry>& rows, const QSet<QString>& expanded,
                const QHash<QString, QString>& notes);
    const QVector<FileTreeEntry>& entries() const { return m_entries; }
    const QSet<QString>& expanded() const { return m_expanded; }
    const QHash<QString, QString>& notes() const { return m_notes; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static int indentFor(qint64 depth);

private:
    QIcon iconFor(const FileTreeEntry& entry) const;

    QVector<FileTreeEntry> m_entries;
    QSet<QString> m_expanded;
    QHash<QString, QString> m_notes;
};

// Paints a row: chevron 14 × 18, icon 16 × 16, the name elided in the middle and,
// on a folder cut by the listing limit, its note dimmed at the trailing edge.
class FileTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect disclosureRect(const QRect& row, int indent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class FileTreeView : public QListView {
    Q_OBJECT

public:
    explicit FileTreeView(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

    FileTreeModel* treeModel() const { return m_model; }

    // Brings the rows and the selection in line with the workspace. Rows are
    // reloaded only when the root, the rows or the open folders changed, and the
    // selection changes made here never reach the workspace.
    void syncWithWorkspace();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void reload(const QVector<FileTreeEntry>& rows, const QHash<QString, QString>& notes);
    QHash<QString, QString> cutFolderNotes() const;
    void syncSelection();
    int selectedRow() const;
    void selectRowWithoutScrolling(int row);
    bool pressDisclosure(const QPoint& position);
    void userSelectionChanged();
    void folderKey(bool expand);
    // Runs the action after the current event, unless another project was opened
    // in the meantime.
    void deferAction(std::function<void(WorkspaceViewModel&)> action);

    QPointer<WorkspaceViewModel> m_workspace;
    FileTreeModel* m_model;
    QString m_root;
    QString m_revealedId; // the selected entry last scrolled into view
    bool m_updating = false;
};

} // namespace corvalt::app
