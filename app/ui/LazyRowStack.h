#pragma once

// A vertical stack of equally tall rows that makes a row's widget only while the
// row is in (or near) the visible part of its scrolling container, so a list of
// thousands keeps a few dozen widgets alive. A list too tall for a widget to
// be drawn at its foot (past about half a million pixels) shows a window of its
// rows with a scroll bar of its own, so no row ever stands that far down.

#include <QMap>
#include <QWidget>

class QScrollBar;

#include <functional>

namespace corvalt::app {

class LazyRowStack : public QWidget {
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(int row, QWidget* parent)>;

    // The first row is made at once: its height is every row's height.
    LazyRowStack(int count, int spacing, Factory factory, QWidget* parent = nullptr);

    int rowCount() const { return m_count; }
    int liveRowCount() const { return m_live.size(); }
    // Where a row stands, made or not, in the list's own coordinates.
    QRect rowRect(int row) const;
    // Whether the list scrolls its rows itself.
    bool isWindowed() const { return m_bar != nullptr; }
    // Brings a row into the list's own window; nothing to do when not windowed.
    void scrollToRow(int row);

signals:
    // Up or Down pressed in the list: -1 or +1, from the row whose button has the
    // focus, or from -1 when the list itself has it.
    void stepRequested(int fromRow, int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void scheduleFill();
    void fill();
    void watchKeys(QWidget* row);
    void placeRows();

    int m_count;
    int m_spacing;
    int m_rowHeight = 0;
    Factory m_factory;
    QMap<int, QWidget*> m_live;
    QScrollBar* m_bar = nullptr;
    bool m_fillPending = false;
};

} // namespace corvalt::app
