#include "ui/LazyRowStack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <climits>

namespace corvalt::app {

namespace {

// Rows made beyond each visible edge, and the distance past which rows go.
constexpr int kOverscanRows = 8;
constexpr int kKeepRows = 24;
// Past this height a widget's rows are no longer drawn reliably; a taller list
// shows a window this tall instead.
constexpr qint64 kMaxSpan = 400000;
constexpr int kWindowHeight = 480;

} // namespace

LazyRowStack::LazyRowStack(int count, int spacing, Factory factory, QWidget* parent)
    : QWidget(parent), m_count(qMax(0, count)), m_spacing(spacing), m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("lazy-rows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_count == 0) {
        setFixedHeight(0);
        return;
    }
    QWidget* first = m_factory(0, this);
    first->ensurePolished();
    m_rowHeight = qMax(1, first->sizeHint().height());
    m_live.insert(0, first);
    watchKeys(first);
    const qint64 total = qint64(m_count) * m_rowHeight + qint64(m_count - 1) * m_spacing;
    if (total > kMaxSpan) {
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->setObjectName(QStringLiteral("lazy-rows-scroll"));
        m_bar->setRange(0, static_cast<int>(qMin<qint64>(total - kWindowHeight, INT_MAX)));
        m_bar->setSingleStep(m_rowHeight + m_spacing);
        m_bar->setPageStep(kWindowHeight);
        connect(m_bar, &QScrollBar::valueChanged, this, [this] {
            placeRows();
            fill();
        });
        setFixedHeight(kWindowHeight);
    } else {
        setFixedHeight(static_cast<int>(total));
    }
    first->setGeometry(rowRect(0));
}

QRect LazyRowStack::rowRect(int row) const
{
    const int offset = m_bar != nullptr ? m_bar->value() : 0;
    const int barWidth = m_bar != nullptr ? m_bar->sizeHint().width() : 0;
    return QRect(0, row * (m_rowHeight + m_spacing) - offset, width() - barWidth, m_rowHeight);
}

void LazyRowStack::scrollToRow(int row)
{
    if (m_bar == nullptr || row < 0 || row >= m_count) {
        return;
    }
    const QRect place = rowRect(row);
    if (place.top() < 0) {
        m_bar->setValue(m_bar->value() + place.top());
    } else if (place.bottom() >= height()) {
        m_bar->setValue(m_bar->value() + place.bottom() - height() + 1);
    }
}

void LazyRowStack::placeRows()
{
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
        it.value()->setGeometry(rowRect(it.key()));
    }
}

void LazyRowStack::wheelEvent(QWheelEvent* event)
{
    // A windowed list scrolls itself until it reaches an end, then lets the
    // pane around it scroll.
    if (m_bar != nullptr) {
        const int before = m_bar->value();
        QCoreApplication::sendEvent(m_bar, event);
        if (m_bar->value() != before) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

void LazyRowStack::keyPressEvent(QKeyEvent* event)
{
    // The arrows choose a row rather than scroll; the list follows the choice.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        emit stepRequested(-1, event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LazyRowStack::eventFilter(QObject* watched, QEvent* event)
{
    // A row's button passes the arrows on to the list instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // From the row the focused button stands in, which Tab may have moved
            // away from the chosen one.
            int from = -1;
            for (auto it = m_live.cbegin(); it != m_live.cend() && from < 0; ++it) {
                if (auto* widget = qobject_cast<QWidget*>(watched);
                    widget != nullptr && it.value()->isAncestorOf(widget)) {
                    from = it.key();
                }
            }
            emit stepRequested(from, key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LazyRowStack::watchKeys(QWidget* row)
{
    for (QWidget* widget : row->findChildren<QWidget*>()) {
        if (widget->focusPolicy() != Qt::NoFocus) {
            widget->installEventFilter(this);
        }
    }
}

void LazyRowStack::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    scheduleFill();
}

void LazyRowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_bar != nullptr) {
        const int barWidth = m_bar->sizeHint().width();
        m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    }
    placeRows();
    scheduleFill();
}

void LazyRowStack::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleFill();
}

void LazyRowStack::scheduleFill()
{
    // Never inside a paint: the rows are made on the next turn of the loop.
    if (m_fillPending || m_count == 0) {
        return;
    }
    m_fillPending = true;
    QMetaObject::invokeMethod(
        this, [this] { fill(); }, Qt::QueuedConnection);
}

void LazyRowStack::fill()
{
    m_fillPending = false;
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty()) {
        return;
    }
    const int stride = m_rowHeight + m_spacing;
    const int offset = m_bar != nullptr ? m_bar->value() : 0;
    const int first = qMax(0, (visible.top() + offset) / stride - kOverscanRows);
    const int last = qMin(m_count - 1, (visible.bottom() + offset) / stride + kOverscanRows);
    // A row holding the keyboard focus stays: hiding it would pass the focus on
    // and scroll the container back to the next focusable row.
    const QWidget* focused = QApplication::focusWidget();
    for (auto it = m_live.begin(); it != m_live.end();) {
        const bool far = it.key() < first - kKeepRows || it.key() > last + kKeepRows;
        if (far && (focused == nullptr || !it.value()->isAncestorOf(focused))) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (m_live.contains(row)) {
            continue;
        }
        QWidget* widget = m_factory(row, this);
        widget->setGeometry(rowRect(row));
        widget->show();
        watchKeys(widget);
        m_live.insert(row, widget);
    }
}

} // namespace corvalt::app
