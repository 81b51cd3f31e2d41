#pragma once

// The hits of the project search, in the sidebar in place of the file tree while
// a query is typed: a progress line while the search runs, "No matches" when it
// found nothing, and one row per hit that opens it.

#include "model/SymbolSearchResult.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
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
    // The second line of a row, "kind · path:line", and its three parts.
    enum Role { SubtitleRole = Qt::UserRole + 1, KindRole, PathRole, LineRole };

    using QAbstractListModel::QAbstractListModel;

    void reload(const QVector<SymbolSearchResult>& results);
    const QVector<SymbolSearchResult>& results() const { return m_results; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVector<SymbolSearchResult> m_results;
};

// A hit: its name over a dimmed "kind · path:line" line. The name wraps; the
// location stays on one line by leaving out folders in the middle of the path,
// so it always ends with the file name and line, and wraps only when even that
// is too wide. A row is exactly as tall as the lines it draws.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The location line for a hit at that width: the whole "kind · path:line"
    // when it fits, else with folders in the middle of the path left out
    // ("app/…/stories_controller.rb:94").
    static QString locationText(const QString& kind, const QString& path, qint64 line,
                                const QFontMetricsF& metrics, qreal width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SearchResultsPane : public QWidget {
    Q_OBJECT

public:
    explicit SearchResultsPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

    void syncWithWorkspace();

    // Moves the keyboard focus into the hits, onto the current one or else the
    // first; false when there is no hit to move to.
    bool focusResults();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openRow(const QModelIndex& index);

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
