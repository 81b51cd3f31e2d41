#pragma once

// The rounded panels the window's panes sit on, with the soft shadow each casts
// straight down. The panel paints its shadow itself, into a margin it keeps
// around its face: a shadow drawn by a graphics effect would be rendered again on
// every scroll of the pane inside.

#include <QFrame>
#include <QImage>

namespace corvalt::app {

class Panel : public QFrame {
    Q_OBJECT

public:
    // The shell panel (sidebar, code pane) and the content panel (overview,
    // detail).
    enum class Kind { Shell, Content };

    Panel(Kind kind, QWidget* content, int padding, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The panel's face within the widget; the rest holds the shadow.
    QRect faceRect() const;
    QColor fill() const;
    QColor shadowColor() const;
    int shadowRadius() const;
    QPoint shadowOffset() const;
    // The margin kept for the shadow on each side.
    QMargins shadowMargins() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind m_kind;
    QImage m_shadow; // for the current size, made on the first paint after a resize
};

} // namespace corvalt::app
