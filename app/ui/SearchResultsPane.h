#pragma once

// The hits of the project search, in the sidebar in place of the file tree while
// a query is typed: a progress line while the search runs, "No matches" when it
// found nothing, and one row per hit that opens it.

#include "model/SymbolSearchResult.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;

namespace corvalt::app {

class WorkspaceViewModel;

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The second line of a row: "kind · path:line".
    enum Role { SubtitleRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void reload(const QVector<SymbolSearchResult>& results);
    const QVector<SymbolSearchResult>& results() const { return m_results; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVector<SymbolSearchResult> m_results;
};

// A hit: its name over a dimmed line of at most two lines.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SearchResultsPane : public QWidget {
    Q_OBJECT

public:
    explicit SearchResultsPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

    void syncWithWorkspace();

private:
    QPointer<WorkspaceViewModel> m_workspace;
    QWidget* m_searching;
    QLabel* m_searchingText = nullptr;
    QLabel* m_noMatches;
    QListView* m_list;
    SearchResultsModel* m_model;
};

namespace ContentView {

SearchResultsPane* searchResultsPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
