/*
 * Draws a rounded card with a soft shadow under it and holds one content widget inside. The
 * constructor insets the layout by shadowMargins() and the padding, and faceRect() takes the same
 * margins off the widget, so the content stays within the painted face. paintEvent() renders the
 * shadow into m_shadow once for a size and reuses it until resizeEvent() drops it. The kind
 * decides colours, shadow radius and offset, and through them the margins.
 */
#include "ui/Panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <vector>

namespace corvalt::app {

namespace {

constexpr qreal kCornerRadius = 24.0;

// One horizontal or vertical pass of a box blur over an alpha image, with a
// running sum: linear in the pixels whatever the box's size.
void boxBlur(QImage& image, int radius, bool horizontal)
{
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    uchar* bits = image.bits();
    const int stride = image.bytesPerLine();
    // A copy of the line, because results are written in place while the running sum still needs
    // the old values.
    std::vector<uchar> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar& {
            return horizontal ? bits[l * stride + i] : bits[i * stride + l];
        };
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = at(i);
        }
        int sum = 0;
        // Pixels beyond the ends count as zero but the divisor stays the full window, so the blur
        // fades out at the image's edge.
        for (int i = -radius; i <= radius; ++i) {
            sum += i >= 0 && i < length ? line[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            // With radius 1 the window is 3, and a line of 0, 90, 0 becomes 30, 30, 30.
            at(i) = static_cast<uchar>(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum -= leaving >= 0 ? line[static_cast<size_t>(leaving)] : 0;
            sum += entering < length ? line[static_cast<size_t>(entering)] : 0;
        }
    }
}

} // namespace

Panel::Panel(Kind kind, QWidget* content, int padding, QWidget* parent)
    : QFrame(parent), m_kind(kind)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargins() + QMargins(padding, padding, padding, padding));
    layout->setSpacing(12);
    layout->addWidget(content);
}

QColor Panel::fill() const
{
    return m_kind == Kind::Shell ? QColor::fromRgbF(0.13, 0.14, 0.17)
                                 : QColor::fromRgbF(0.15, 0.16, 0.19);
}

QColor Panel::shadowColor() const
{
    return QColor::fromRgbF(0, 0, 0, m_kind == Kind::Shell ? 0.25 : 0.18);
}

int Panel::shadowRadius() const
{
    return m_kind == Kind::Shell ? 16 : 12;
}

QPoint Panel::shadowOffset() const
{
    return m_kind == Kind::Shell ? QPoint(0, 8) : QPoint(0, 6);
}

QMargins Panel::shadowMargins() const
{
    // The shadow's visible spread is about half its radius beyond the face, and
    // it falls straight down: nothing shows above the face.
    const int spread = shadowRadius() / 2;
    // For a shell the spread is 16 / 2 = 8, which gives 8 at the sides and 8 + 8 = 16 below; the
    // other kind gets 6 and 12.
    return QMargins(spread, 0, spread, spread + shadowOffset().y());
}

QRect Panel::faceRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A null image differs in size from any panel that can be painted, so the next paint renders
    // anew.
    m_shadow = QImage();
}

void Panel::paintEvent(QPaintEvent*)
{
    // Half a pixel in, so that the outline, one pixel wide, covers whole pixels and stays sharp.
    const QRectF face = QRectF(faceRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_shadow.size() != size() && !size().isEmpty()) {
        // The face's silhouette moved by the offset and blurred: three box passes
        // each way come close to the Gaussian whose spread is the radius.
        QImage alpha(size(), QImage::Format_Alpha8);
        alpha.fill(0);
        {
            // The block ends this painter before boxBlur() writes to the image's bytes directly.
            QPainter mask(&alpha);
            mask.setRenderHint(QPainter::Antialiasing);
            QPainterPath silhouette;
            silhouette.addRoundedRect(face.translated(shadowOffset()), kCornerRadius,
                                      kCornerRadius);
            mask.fillPath(silhouette, QColor(0, 0, 0, qRound(shadowColor().alphaF() * 255)));
        }
        // Gives 16 / 3 = 5 for a shell and 12 / 3 = 4 otherwise.
        const int box = qMax(1, shadowRadius() / 3);
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(alpha, box, true);
            boxBlur(alpha, box, false);
        }
        m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        QPainter tint(&m_shadow);
        tint.drawImage(0, 0, alpha);
        // SourceIn keeps the blurred alpha and replaces only the colour, so the black takes the
        // shadow's shape.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_shadow.rect(), Qt::black);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, m_shadow);
    QPainterPath shape;
    shape.addRoundedRect(face, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, fill());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08), 1.0));
    painter.drawPath(shape);
}

} // namespace corvalt::app
