#pragma once

// The hits of the project search, in the sidebar in place of the file tree while
// a query is typed: a progress line while the search runs, "No matches" when it
// found nothing, and one row per hit that opens it.

#include "model/SymbolSearchResult.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QPointer>
#include <QStringList>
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

// A hit: its name over a dimmed "kind · path:line" line. The name wraps to two
// lines at most, the second ending in "…" when more is left; the location stays
// on one line by leaving out folders in the middle of the path, so it ends with
// the file name and line. A row is exactly as tall as the lines it draws.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The location line for a hit at that width: the whole "kind · path:line"
    // when it fits, else with folders in the middle of the path left out
    // ("app/…/stories_controller.rb:94"); when even the file name is too wide,
    // without the kind if the file name then fits, else with the middle of the
    // file name left out. The line number always stays.
    static QString locationText(const QString& kind, const QString& path, qint64 line,
                                const QFontMetricsF& metrics, qreal width);
    // The lines a hit's name takes at that width in that font: broken between
    // words or, for a word wider than the line, anywhere; at most two, the second
    // cut short with "…" when the name needs more.
    static QStringList nameLines(const QString& name, const QFont& font, qreal width);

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
