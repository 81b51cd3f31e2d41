#include "ui/SearchResultsPane.h"

#include "ui/Cards.h"
#include "ui/WorkspaceViewModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QProgressBar>

namespace corvalt::app {

namespace {

constexpr int kLineGap = 3;
constexpr int kRowPadding = 4;
constexpr int kSideInset = 6;

int subtitleHeight(const QFontMetrics& metrics, const QString& text, int width)
{
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), Qt::TextWordWrap, text);
    return qMin(bounds.height(), metrics.lineSpacing() * 2);
}

} // namespace

void SearchResultsModel::reload(const QVector<SymbolSearchResult>& results)
{
    beginResetModel();
    m_results = results;
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_results.size();
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_results.size()) {
        return {};
    }
    const SymbolSearchResult& hit = m_results.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return hit.name;
    case SubtitleRole:
        return hit.kind + QStringLiteral(" \u00B7 ") + hit.path + QLatin1Char(':')
               + QString::number(hit.line);
    case Qt::ToolTipRole: return hit.path;
    default: return {};
    }
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QFont nameFont = textFont(TextStyle::BodyMedium, option.font);
    const QFont captionFont = textFont(TextStyle::Caption, option.font);
    const QRect area = option.rect.adjusted(kSideInset, kRowPadding, -kSideInset, -kRowPadding);

    painter->save();
    painter->setFont(nameFont);
    painter->setPen(text);
    const QFontMetrics nameMetrics(nameFont);
    const QRect nameRect =
        nameMetrics.boundingRect(QRect(area.left(), area.top(), area.width(), 1 << 20),
                                 Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    painter->drawText(QRect(area.left(), area.top(), area.width(), nameRect.height()),
                      Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    text.setAlphaF(selected ? 0.85 : 0.6);
    painter->setPen(text);
    painter->setFont(captionFont);
    const QString subtitle = index.data(SearchResultsModel::SubtitleRole).toString();
    const QFontMetrics captionMetrics(captionFont);
    const QRect subtitleRect(area.left(), area.top() + nameRect.height() + kLineGap, area.width(),
                             subtitleHeight(captionMetrics, subtitle, area.width()));
    painter->setClipRect(subtitleRect);
    painter->drawText(subtitleRect, Qt::TextWordWrap, subtitle);
    painter->restore();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const int width =
        (option.widget != nullptr ? option.widget->width() : option.rect.width()) - 2 * kSideInset;
    const QFontMetrics nameMetrics(textFont(TextStyle::BodyMedium, option.font));
    const QFontMetrics captionMetrics(textFont(TextStyle::Caption, option.font));
    const int nameHeight = nameMetrics
                               .boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), Qt::TextWordWrap,
                                             index.data(Qt::DisplayRole).toString())
                               .height();
    const int height =
        nameHeight + kLineGap
        + subtitleHeight(captionMetrics, index.data(SearchResultsModel::SubtitleRole).toString(),
                         width)
        + 2 * kRowPadding;
    return QSize(qMax(1, width), height);
}

SearchResultsPane::SearchResultsPane(WorkspaceViewModel& workspace, QWidget* parent)
    : QWidget(parent), m_workspace(&workspace), m_searching(new QWidget(this)),
      m_noMatches(styledLabel(tr("No matches"), TextStyle::Body, true, this)),
      m_list(new QListView(this)), m_model(new SearchResultsModel(this))
{
    setObjectName(QStringLiteral("search-results-pane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_searching->setObjectName(QStringLiteral("searching"));
    auto* searchingLayout = new QHBoxLayout(m_searching);
    searchingLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_searching);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    searchingLayout->addWidget(spinner);
    m_searchingText = styledLabel(tr("Searching\u2026"), TextStyle::Caption, false, m_searching);
    m_searchingText->setObjectName(QStringLiteral("searching-text"));
    searchingLayout->addWidget(m_searchingText);
    searchingLayout->addStretch(1);
    layout->addWidget(m_searching);

    m_noMatches->setObjectName(QStringLiteral("no-matches"));
    layout->addWidget(m_noMatches);

    m_list->setObjectName(QStringLiteral("search-results"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_workspace && index.isValid() && index.row() < m_model->results().size()) {
            m_workspace->openSearchResult(m_model->results().at(index.row()));
        }
    });
    connect(&workspace, &WorkspaceViewModel::changed, this, [this] { syncWithWorkspace(); });
    syncWithWorkspace();
}

void SearchResultsPane::syncWithWorkspace()
{
    if (!m_workspace) {
        return;
    }
    const bool searching = m_workspace->isSearching();
    const QVector<SymbolSearchResult>& results = m_workspace->searchResults();
    m_searching->setVisible(searching);
    const QString status = m_workspace->searchWaitsForIndex()
                               ? tr("Waiting for the project index\u2026")
                               : tr("Searching\u2026");
    if (m_searchingText->text() != status) {
        m_searchingText->setText(status);
    }
    m_noMatches->setVisible(!searching && results.isEmpty());
    if (m_model->results() != results) {
        m_model->reload(results);
    }
}

namespace ContentView {

SearchResultsPane* searchResultsPane(WorkspaceViewModel& workspace, QWidget* parent)
{
    return new SearchResultsPane(workspace, parent);
}

} // namespace ContentView

} // namespace corvalt::app
