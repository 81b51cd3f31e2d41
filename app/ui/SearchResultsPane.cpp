#include "ui/SearchResultsPane.h"

#include "ui/Cards.h"
#include "ui/WorkspaceViewModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace corvalt::app {

namespace {

// Rows stand close, so a short window still shows eight hits.
constexpr int kLineGap = 1;
constexpr int kRowPadding = 1;
constexpr int kSideInset = 6;
// A long name takes this many lines at most; more would push the other hits
// out of a narrow sidebar.
constexpr int kNameLines = 2;

const QString kMiddleDot = QStringLiteral(" \u00B7 ");
const QString kEllipsis = QStringLiteral("\u2026");

// The lines of a row at a width, each laid out on its own and never wrapped:
// the name's, then the location's; and the height they take together.
struct RowText {
    std::array<QTextLayout, kNameLines + 1> lines;
    int count = 0;
    qreal height = 0;

    RowText(const QModelIndex& index, const QFont& base, qreal width)
    {
        const QFont nameFont = textFont(TextStyle::BodyMedium, base);
        const QFont captionFont = textFont(TextStyle::Caption, base);
        const QStringList name = SearchResultDelegate::nameLines(
            index.data(Qt::DisplayRole).toString(), nameFont, width);
        for (const QString& text : name) {
            add(text, nameFont, width);
        }
        height = std::ceil(height) + kLineGap;
        add(SearchResultDelegate::locationText(
                index.data(SearchResultsModel::KindRole).toString(),
                index.data(SearchResultsModel::PathRole).toString(),
                index.data(SearchResultsModel::LineRole).toLongLong(), QFontMetricsF(captionFont),
                width),
            captionFont, width);
        height = std::ceil(height);
    }

    const QTextLayout& location() const { return lines.at(count - 1); }

private:
    void add(const QString& text, const QFont& font, qreal width)
    {
        QTextLayout& layout = lines.at(count++);
        layout.setText(text);
        layout.setFont(font);
        QTextOption oneLine;
        oneLine.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(oneLine);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(qMax<qreal>(1, width));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
    }
};

// The width the text of every row is laid out in: the list's viewport less the
// insets, the same when a row is measured and when it is drawn.
qreal textWidth(const QStyleOptionViewItem& option)
{
    const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
    const int rowWidth = view != nullptr ? view->viewport()->width() : option.rect.width();
    return qMax(1, rowWidth - 2 * kSideInset);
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
        return hit.kind + kMiddleDot + hit.path + QLatin1Char(':') + QString::number(hit.line);
    case KindRole: return hit.kind;
    case PathRole: return hit.path;
    case LineRole: return hit.line;
    // The whole name and path, which the row may show cut short.
    case Qt::ToolTipRole:
        return hit.name + QLatin1Char('\n') + hit.path + QLatin1Char(':')
               + QString::number(hit.line);
    default: return {};
    }
}

QString SearchResultDelegate::locationText(const QString& kind, const QString& path, qint64 line,
                                           const QFontMetricsF& metrics, qreal width)
{
    const QString head = kind + kMiddleDot;
    const QString lineText = QLatin1Char(':') + QString::number(line);
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    const QString whole = head + path + lineText;
    if (fits(whole)) {
        return whole;
    }
    QStringList folders = path.split(QLatin1Char('/'));
    const QString fileName = folders.takeLast();
    // What stands before the file name once every folder is left out.
    QString folder;
    if (!folders.isEmpty()) {
        // The first folder and as many of the last ones as fit; the file name always.
        const QString tail = QLatin1Char('/') + fileName + lineText;
        for (int kept = folders.size() - 2; kept >= 0; --kept) {
            QStringList parts{folders.first(), kEllipsis};
            parts += folders.mid(folders.size() - kept);
            const QString shortened = head + parts.join(QLatin1Char('/')) + tail;
            if (fits(shortened)) {
                return shortened;
            }
        }
        folder = kEllipsis + QLatin1Char('/');
    }
    // The file name and line matter more than the kind: it goes when that keeps
    // the file name whole. Else the middle of the file name goes, with the kind
    // kept while some of the name is left beside it; never the line.
    for (const QString& lead : {head + folder, folder}) {
        if (fits(lead + fileName + lineText)) {
            return lead + fileName + lineText;
        }
    }
    const auto shortenedName = [&](const QString& lead) {
        return metrics.elidedText(fileName, Qt::ElideMiddle,
                                  width - metrics.horizontalAdvance(lead + lineText));
    };
    const QString beside = shortenedName(head + folder);
    if (!beside.isEmpty() && beside != kEllipsis) {
        return head + folder + beside + lineText;
    }
    const QString alone = shortenedName(folder);
    return folder + (alone.isEmpty() ? kEllipsis : alone) + lineText;
}

QStringList SearchResultDelegate::nameLines(const QString& name, const QFont& font, qreal width)
{
    QTextLayout layout(name, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax<qreal>(1, width));
        if (lines.size() == kNameLines - 1 && line.textStart() + line.textLength() < name.size()) {
            // More than the lines hold: the last one takes the rest, cut short.
            const QString rest =
                QFontMetricsF(font).elidedText(name.mid(line.textStart()), Qt::ElideRight, width);
            lines.append(rest.isEmpty() ? kEllipsis : rest);
            break;
        }
        lines.append(name.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines.isEmpty() ? QStringList{name} : lines;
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
    RowText row(index, option.font, textWidth(option));
    const QPointF origin(option.rect.left() + kSideInset, option.rect.top() + kRowPadding);

    painter->save();
    // Never into the next row, even while a new width waits for the rows to be
    // measured again.
    painter->setClipRect(option.rect);
    painter->setPen(text);
    for (int line = 0; line + 1 < row.count; ++line) {
        row.lines.at(line).draw(painter, origin);
    }
    text.setAlphaF(selected ? 0.85 : 0.6);
    painter->setPen(text);
    row.location().draw(painter, origin);
    painter->restore();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const RowText row(index, option.font, textWidth(option));
    // No wider than the insets: the list gives every row its whole width, and a
    // wider hint would outgrow the viewport once a scroll bar takes its room.
    return QSize(2 * kSideInset, int(row.height) + 2 * kRowPadding);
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
    // Rows are measured again whenever the width changes: a hit's lines depend on it.
    m_list->setWordWrap(true);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { openRow(index); });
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
    // A failed search is no answer: the list says so, as the banner does.
    const QString empty = m_workspace->searchFailed() ? tr("Search unavailable") : tr("No matches");
    if (m_noMatches->text() != empty) {
        m_noMatches->setText(empty);
    }
    m_noMatches->setVisible(!searching && results.isEmpty());
    if (m_model->results() != results) {
        m_model->reload(results);
    }
}

bool SearchResultsPane::focusResults()
{
    if (m_model->rowCount() == 0 || !m_list->isVisibleTo(this)) {
        return false;
    }
    if (!m_list->currentIndex().isValid()) {
        m_list->setCurrentIndex(m_model->index(0, 0));
    }
    m_list->setFocus(Qt::TabFocusReason);
    m_list->scrollTo(m_list->currentIndex());
    return true;
}

bool SearchResultsPane::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter open the hit the arrow keys moved to.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchResultsPane::openRow(const QModelIndex& index)
{
    if (m_workspace && index.isValid() && index.row() < m_model->results().size()) {
        m_workspace->openSearchResult(m_model->results().at(index.row()));
    }
}

namespace ContentView {

SearchResultsPane* searchResultsPane(WorkspaceViewModel& workspace, QWidget* parent)
{
    return new SearchResultsPane(workspace, parent);
}

} // namespace ContentView

} // namespace corvalt::app
