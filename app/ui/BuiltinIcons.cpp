/*
 * Draws a small set of icons in code and shares them by name. The functions that make an icon pass
 * a key and a painter to cached, which on the first request has build run that painter through
 * render four times, at two pixel scales and for normal and selected rows, and afterwards returns
 * the stored icon. Later calls with a known key do not run their painter, so the key has to name
 * everything that changes the drawing. File icons take their badge from a fixed table, while
 * themedOr merely chooses between a theme icon and one already made.
 */
#include "ui/BuiltinIcons.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

namespace corvalt::app::BuiltinIcons {

namespace {

// The painters draw in a grid of 16 by 16 units; render scales that grid, so they need not know
// the pixel size.
constexpr int kSize = 16;

// A family's badge: its short mark and colour.
struct Family {
    const char* mark;
    QColor colour;
};

const QHash<QString, Family>& families()
{
    // Built on first use and not changed afterwards, so file() may hold a pointer to a value
    // inside it. Inserting entries at run time could move the values and leave such a pointer
    // dangling.
    static const QHash<QString, Family> table{
        {QStringLiteral("code"), {"JS", QColor(240, 200, 60)}},
        {QStringLiteral("swift"), {"SW", QColor(250, 120, 60)}},
        {QStringLiteral("php"), {"PHP", QColor(140, 140, 220)}},
        {QStringLiteral("html"), {"<>", QColor(235, 110, 60)}},
        {QStringLiteral("css"), {"#", QColor(170, 110, 230)}},
        {QStringLiteral("scss"), {"#", QColor(220, 100, 160)}},
        {QStringLiteral("less"), {"#", QColor(90, 120, 200)}},
        {QStringLiteral("json"), {"{}", QColor(200, 200, 120)}},
        {QStringLiteral("python"), {"PY", QColor(80, 150, 230)}},
        {QStringLiteral("java"), {"J", QColor(230, 90, 80)}},
        {QStringLiteral("csharp"), {"C#", QColor(110, 190, 90)}},
        {QStringLiteral("rust"), {"RS", QColor(220, 140, 90)}},
        {QStringLiteral("objc"), {"M", QColor(120, 170, 240)}},
        {QStringLiteral("cpp"), {"C", QColor(90, 160, 230)}},
        {QStringLiteral("qml"), {"QML", QColor(100, 200, 120)}},
        {QStringLiteral("go"), {"GO", QColor(80, 200, 220)}},
        {QStringLiteral("sql"), {"DB", QColor(230, 170, 80)}},
        {QStringLiteral("vbnet"), {"VB", QColor(120, 130, 230)}},
        {QStringLiteral("shell"), {"$", QColor(130, 200, 130)}},
        {QStringLiteral("kotlin"), {"KT", QColor(170, 120, 240)}},
        {QStringLiteral("ruby"), {"RB", QColor(220, 70, 70)}},
    };
    return table;
}

// One icon drawn twice: in its colours, and in white for the selection colour.
using Painter = std::function<void(QPainter& painter, bool onSelection)>;

QPixmap render(const Painter& paint, int scale, bool onSelection)
{
    QPixmap pixmap(kSize * scale, kSize * scale);
    // A new pixmap holds undefined pixels, so whatever the painter leaves uncovered has to be
    // cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    paint(painter, onSelection);
    painter.end();
    // Set after painting: a painter opened on a pixmap that already had a ratio of 2 would scale
    // by itself, on top of the scale call above. With the ratio, the 32-pixel pixmap still counts
    // as 16 units wide.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIcon build(const Painter& paint)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        icon.addPixmap(render(paint, scale, false), QIcon::Normal);
        icon.addPixmap(render(paint, scale, true), QIcon::Selected);
    }
    return icon;
}

// Icons are made once per name and then shared; painting needs the GUI thread.
QIcon cached(const QString& key, const Painter& paint)
{
    static QMutex lock;
    static QHash<QString, QIcon> icons;
    // Held while the icon is painted, so two callers cannot build the same key at once. The mutex
    // is not recursive: a painter that itself asked for an icon through cached would deadlock.
    // editor() avoids this by calling paintDocument directly.
    const QMutexLocker locked(&lock);
    auto found = icons.constFind(key);
    if (found == icons.constEnd()) {
        found = icons.insert(key, build(paint));
    }
    return found.value();
}

const QColor kSelectionInk(255, 255, 255);

// An outline through the points, closed back to the first.
QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    for (const QPointF& point : points) {
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void paintDocument(QPainter& painter, bool onSelection, const Family* family)
{
    // A sheet with a folded corner.
    const QPainterPath sheet =
        closedPath({{3.5, 1.5}, {9.5, 1.5}, {13.0, 5.0}, {13.0, 14.5}, {3.5, 14.5}});
    const QColor ink = onSelection ? kSelectionInk : QColor(200, 204, 212);
    painter.setPen(QPen(ink, 1.0));
    painter.setBrush(onSelection ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 22));
    painter.drawPath(sheet);
    painter.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 5.0));
    painter.drawLine(QPointF(9.5, 5.0), QPointF(13.0, 5.0));
    if (family == nullptr) {
        // Plain text: three lines of writing.
        for (const qreal y : {7.5, 9.5, 11.5}) {
            painter.drawLine(QPointF(5.5, y), QPointF(11.0, y));
        }
        return;
    }
    // The family's badge across the lower part of the sheet.
    const QString mark = QString::fromLatin1(family->mark);
    // Runs from x 1 to 15 and so overhangs the sheet, which spans 3.5 to 13, on both sides; its
    // lower edge at 14.5 is level with the sheet's.
    const QRectF badge(1.0, 7.5, 14.0, 7.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(onSelection ? kSelectionInk : family->colour);
    painter.drawRoundedRect(badge, 1.5, 1.5);
    QFont font;
    // A three-letter mark such as "PHP" gets 5 pixels to fit the badge's width, while "C#" gets 6.
    font.setPixelSize(mark.size() > 2 ? 5 : 6);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(onSelection ? QColor(30, 80, 170) : QColor(20, 22, 28));
    painter.drawText(badge, Qt::AlignCenter, mark);
}

void paintFolder(QPainter& painter, bool onSelection, bool open)
{
    const QColor fill = onSelection ? kSelectionInk : QColor::fromRgbF(0.04, 0.52, 1.0);
    painter.setPen(Qt::NoPen);
    // A factor of 100 leaves white unchanged; 125 divides the blue's brightness by 1.25, which
    // sets the back apart from the front.
    painter.setBrush(fill.darker(onSelection ? 100 : 125));
    // The back with its tab.
    painter.drawPath(
        closedPath({{1.0, 3.0}, {6.0, 3.0}, {7.5, 4.5}, {15.0, 4.5}, {15.0, 13.5}, {1.0, 13.5}}));
    painter.setBrush(fill);
    if (open) {
        // The front leaning forward.
        painter.drawPath(closedPath({{3.0, 7.0}, {16.0, 7.0}, {14.0, 13.5}, {1.0, 13.5}}));
    } else {
        painter.drawRoundedRect(QRectF(1.0, 6.0, 14.0, 7.5), 1.0, 1.0);
    }
}

} // namespace

QIcon folder(bool open)
{
    return cached(
        open ? QStringLiteral("folder-open") : QStringLiteral("folder"),
        [open](QPainter& painter, bool onSelection) { paintFolder(painter, onSelection, open); });
}

QIcon file(const QString& fileType)
{
    // The match is exact and case-sensitive, so "Python" would not find "python".
    const auto found = families().constFind(fileType);
    const Family* family = found == families().constEnd() ? nullptr : &found.value();
    // Type words missing from the table share the key "file-", so they add one cache entry between
    // them, however many there are.
    return cached(QStringLiteral("file-") + (family != nullptr ? fileType : QString()),
                  [family](QPainter& painter, bool onSelection) {
                      paintDocument(painter, onSelection, family);
                  });
}

QIcon editor()
{
    return cached(QStringLiteral("editor"), [](QPainter& painter, bool onSelection) {
        paintDocument(painter, onSelection, nullptr);
        // A pen across the sheet's lower corner.
        const QColor ink = onSelection ? kSelectionInk : QColor(250, 190, 70);
        painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        // The thick shaft and the thin tip drawn after it lie on one diagonal and meet at (8.0,
        // 13.5).
        painter.drawLine(QPointF(8.0, 13.5), QPointF(14.5, 7.0));
        painter.setPen(QPen(ink, 1.0));
        painter.drawLine(QPointF(6.5, 15.0), QPointF(8.0, 13.5));
    });
}

QIcon error()
{
    return cached(QStringLiteral("error"), [](QPainter& painter, bool onSelection) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(onSelection ? kSelectionInk : QColor(255, 69, 58));
        painter.drawEllipse(QRectF(1.0, 1.0, 14.0, 14.0));
        // The colours swap on a selected row: a red mark on a white disc instead of white on red.
        const QColor mark = onSelection ? QColor(200, 40, 40) : kSelectionInk;
        painter.setPen(QPen(mark, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(8.0, 4.5), QPointF(8.0, 9.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // The dot covers y 10.6 to 13.0. The bar's round cap ends at 10.0, which leaves a narrow
        // gap between the two.
        painter.drawEllipse(QPointF(8.0, 11.8), 1.2, 1.2);
    });
}

QIcon themedOr(const QString& themeName, const QIcon& fallback)
{
    // The fallback arrives as a finished icon, so a caller that passes folder() or the like has it
    // made even when the theme's icon is used.
    return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : fallback;
}

} // namespace corvalt::app::BuiltinIcons
