/*
 * Builds the styled widgets of the panes: text labels, dark cards, rows with a button, and badges.
 * The ContentView functions assemble them from the label helpers, CardFrame and rowActionButton,
 * and give the parts object names by which they can be looked up. Fonts are derived from a base
 * font by textFont, and text colours are set through each label's palette, which the two custom
 * labels read back when they paint themselves. Parents own their children as usual in Qt, so the
 * returned pointers need no separate deletion once they have a parent.
 */
#include "ui/Cards.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace corvalt::app {

namespace {

constexpr qreal kCornerRadius = 18.0;
// Cards are inset 12 pixels: at the window's default size every pane then shows
// a useful number of rows.
constexpr int kCardPadding = 12;
// An inline row's button and texts stand closer: its one line is short.
constexpr int kInlineRowSpacing = 8;
// Added on both sides of the button's title, so it counts twice in the width.
constexpr int kInlineButtonPadding = 10;

QColor cardFill()
{
    return QColor::fromRgbF(0.17, 0.18, 0.22);
}

QColor cardStroke()
{
    return QColor::fromRgbF(1.0, 1.0, 1.0, 0.08);
}

QColor cardText(bool secondary)
{
    return QColor::fromRgbF(0.92, 0.92, 0.94, secondary ? 0.6 : 1.0);
}

// Sets the colour for all palette groups at once, so a disabled label keeps it too. ElidedLabel
// and WrappedLabel pick it up through their foreground role.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// Keeps the unit of the base font, since a font holds either a pixel size or a point size. From a
// base of 13 pixels, Title3 gives 19.5, rounded to 20, and Caption gives 11.05, rounded to 11;
// from 10 points, Caption gives 8.5, as points may be fractions.
QFont textFont(TextStyle style, const QFont& base)
{
    QFont font = base;
    // The base may be sized in pixels (the window sets 13) or in font points.
    const bool pixels = base.pixelSize() > 0;
    // Falls back to 10 points when the base reports neither a pixel size nor a point size.
    const qreal size = pixels ? base.pixelSize() : base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    const auto scaled = [&font, pixels, size](qreal factor) {
        if (pixels) {
            font.setPixelSize(qRound(size * factor));
        } else {
            font.setPointSizeF(size * factor);
        }
    };
    switch (style) {
    case TextStyle::Title3:
        scaled(1.5);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::Headline: font.setWeight(QFont::DemiBold); break;
    case TextStyle::Body: break;
    case TextStyle::BodyMedium: font.setWeight(QFont::Medium); break;
    case TextStyle::Caption: scaled(0.85); break;
    case TextStyle::Caption2:
        scaled(0.8);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

const QFont& fixedPitchFont()
{
    // The search runs once, at the first call, and its result is kept, so fonts installed or
    // changed later are not noticed. It needs the application object to exist, as font queries do.
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // QFontInfo describes the font that was actually matched, which may differ from the one
        // asked for.
        if (QFontInfo(fixed).fixedPitch()) {
            return fixed;
        }
        const QFontDatabase database;
        QStringList families{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                             QStringLiteral("Noto Sans Mono"), QStringLiteral("Ubuntu Mono")};
        // The preferred families stay in front, so an arbitrary installed family is reached only
        // when none of them passes.
        families += database.families();
        for (const QString& family : families) {
            QFont candidate(family);
            // Both tests are needed: the database speaks for the family by name, while QFontInfo
            // speaks for the font the name resolves to, which may be a substitute.
            if (database.isFixedPitch(family) && QFontInfo(candidate).fixedPitch()) {
                return candidate;
            }
        }
        // No family passed, so the platform's font is used although it is proportional.
        return fixed;
    }();
    return font;
}

QString groupedNumber(qint64 count)
{
    // Grouped the one way, whatever the desktop's language.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(count);
}

namespace {

// An event filter that wraps a widget's painting: it lets the widget paint, then draws over the
// result. It keeps no state of its own.
class FocusRing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || event->type() != QEvent::Paint || !widget->hasFocus()) {
            return QObject::eventFilter(watched, event);
        }
        // The widget paints itself first; the ring goes over its edge.
        removeEventFilterWhile(widget, event);
        // Opened only after the widget has finished painting, because two painters cannot be
        // active on one widget at the same time.
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 214, 10), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 pixels wide and centred on the path, so an inset of 1 keeps the whole ring
        // inside the widget.
        painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), 5, 5);
        // The widget has already received this event, and returning true stops Qt from delivering
        // it a second time, which would paint over the ring.
        return true;
    }

private:
    // Delivers the event with this filter taken off. Left installed, the filter would receive the
    // event it sends and call itself without end.
    void removeEventFilterWhile(QWidget* widget, QEvent* event)
    {
        widget->removeEventFilter(this);
        QCoreApplication::sendEvent(widget, event);
        widget->installEventFilter(this);
    }
};

} // namespace

void showFocusRing(QWidget* widget)
{
    // The widget is the filter's parent, so the filter is deleted along with it.
    widget->installEventFilter(new FocusRing(widget));
}

QString callerCount(qint64 listed, std::optional<qint64> total)
{
    // A total equal to or below the listed count is ignored: 3 listed of 3 gives "3 callers". The
    // "of" form uses the plural throughout, as in "1 of 2 callers".
    if (total && *total > listed) {
        return groupedNumber(listed) + QStringLiteral(" of ") + groupedNumber(*total)
               + QStringLiteral(" callers");
    }
    return groupedNumber(listed)
           + (listed == 1 ? QStringLiteral(" caller") : QStringLiteral(" callers"));
}

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, label->font()));
    if (secondary) {
        QColor colour = label->palette().color(QPalette::WindowText);
        // Lowers only the opacity, so the label keeps the hue of the palette it sits in.
        colour.setAlphaF(0.6);
        setTextColour(label, colour);
    }
    return label;
}

QLabel* cardLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    // Asks for an undimmed label, because the next step replaces its colour and does the dimming
    // itself.
    QLabel* label = styledLabel(text, style, false, parent);
    setTextColour(label, cardText(secondary));
    return label;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setToolTip(text);
    // Any width will do: the text is cut to fit rather than widening the pane.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// A minimum width of 0 lets a layout shrink the label below its text; the height stays that of
// QLabel.
QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

bool ElidedLabel::isElided() const
{
    const QRect area = contentsRect();
    // Measures the whole text, since text() is never shortened. A text exactly as wide as the area
    // still fits.
    return fontMetrics().horizontalAdvance(text()) > area.width();
}

// Replaces QLabel's painting completely, because that would clip a long text without an ellipsis.
// Only the painted string is shortened.
void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

// QLabel::setText is not virtual, so a call through a QLabel pointer changes the text but leaves
// the old tooltip. Call it through an ElidedLabel pointer.
void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    setToolTip(text);
}

namespace {

// Lays the text out in lines of the width, breaking inside a word only when the
// word alone is wider; returns the height the lines take.
qreal layOut(QTextLayout& layout, const QString& text, const QFont& font, int width)
{
    QString lines = text;
    // QTextLayout does not break lines at a newline character, but it does at the Unicode line
    // separator.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(lines);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, because setting it decides which
        // characters belong to the line. At least 1 pixel is used, so a zero or negative width is
        // not passed on.
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, height));
        // Each line starts where the previous one ended: three lines of 15 land at 0, 15 and 30,
        // and the result is 45.
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy says that the height depends on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Uses the same layOut as paintEvent, with the margins taken off the width in the same way, so the
// height reserved matches the lines painted. Rounding up keeps a fractional last line from being
// cut.
int WrappedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    return qCeil(layOut(layout, text(), font(), width - margins.left() - margins.right()))
           + margins.top() + margins.bottom();
}

QSize WrappedLabel::sizeHint() const
{
    // The extra pixel absorbs rounding, so that a text given its preferred width does not wrap.
    const int width = fontMetrics().horizontalAdvance(text()) + 1;
    return QSize(width, heightForWidth(width));
}

QSize WrappedLabel::minimumSizeHint() const
{
    // Promises just one line of height and no width, which lets the pane become narrow.
    return QSize(0, fontMetrics().height());
}

void WrappedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout;
    // The lines are laid out afresh at each paint, so a change of width, text or font needs no
    // cached layout to be updated.
    layOut(layout, text(), font(), area.width());
    layout.draw(&painter, area.topLeft());
}

ElidedLabel* elidedCardLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    label->setFont(textFont(style, label->font()));
    setTextColour(label, cardText(secondary));
    return label;
}

// Passing the frame to the layout's constructor installs the layout there and makes the frame its
// owner.
CardFrame::CardFrame(int spacing, QWidget* parent) : QFrame(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(spacing);
    m_layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    // The card is always dark: its text is light whatever the window's palette.
    QPalette palette = this->palette();
    // Child widgets inherit these colours unless they set their own, so plain labels put on a card
    // are readable too.
    palette.setColor(QPalette::WindowText, cardText(false));
    palette.setColor(QPalette::Text, cardText(false));
    setPalette(palette);
    // The Maximum policy stops the card from growing taller than its content; spare height goes
    // elsewhere in the pane.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so its straight edges are
    // crisp and not cut off at the frame's border.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                         kCornerRadius);
    painter.fillPath(shape, cardFill());
    painter.setPen(QPen(cardStroke(), 1.0));
    painter.drawPath(shape);
}

namespace {

// A title and a subtitle side by side on one line, their baselines level. The
// title keeps its whole width while both fit, else at least three fifths of the
// line; each label cuts what is left of its text with "…".
class InlineTexts : public QWidget {
public:
    // Takes over both labels as children. There is no layout here, so resizeEvent alone gives them
    // their places.
    InlineTexts(QLabel* title, QLabel* subtitle, QWidget* parent)
        : QWidget(parent), m_title(title), m_subtitle(subtitle)
    {
        m_title->setParent(this);
        m_subtitle->setParent(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return QSize(natural(m_title) + kGap + natural(m_subtitle), lineHeight());
    }

    QSize minimumSizeHint() const override { return QSize(0, lineHeight()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int room = width();
        const int title = natural(m_title);
        const int subtitle = natural(m_subtitle);
        // The name takes the line before its details do: they keep what it
        // leaves, and show only when that is more than a stub.
        const int titleWidth = qMin(title, room);
        const int stub =
            m_subtitle->fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + kStubExtra;
        // The subtitle needs either its full width or the stub, whichever is less. Take 200
        // pixels, a title of 120 and a stub of 22: 72 remain, so a subtitle of 90 is shown, cut to
        // 72. With a title of 180 only 12 remain, so the same subtitle is hidden, yet one of 10
        // would still be shown whole.
        const bool subtitleShown = room - titleWidth - kGap >= qMin(subtitle, stub);
        m_subtitle->setVisible(subtitleShown);
        const int subtitleLeft = titleWidth + kGap;
        const int baseline = this->baseline();
        // Puts each label's top at the shared baseline less its own ascent. With ascents of 15 and
        // 11 the title starts at 0 and the subtitle at 4. The width is held at 0 or more, because
        // a title that fills the line leaves a negative remainder.
        const auto place = [baseline](QLabel* label, int left, int wide) {
            const QFontMetrics metrics = label->fontMetrics();
            label->setGeometry(left, baseline - metrics.ascent(), qMax(0, wide), metrics.height());
        };
        place(m_title, 0, titleWidth);
        place(m_subtitle, subtitleLeft, room - subtitleLeft);
    }

private:
    static constexpr int kGap = 8;
    // Beyond the ellipsis, the least of a cut subtitle: a letter or two.
    static constexpr int kStubExtra = 12;

    static int natural(const QLabel* label)
    {
        // One pixel more than the text measures, so that a label given this width does not elide.
        return label->fontMetrics().horizontalAdvance(label->text()) + 1;
    }

    int baseline() const
    {
        return qMax(m_title->fontMetrics().ascent(), m_subtitle->fontMetrics().ascent());
    }

    int lineHeight() const
    {
        // The largest ascent and the largest descent may come from different labels, so they are
        // found separately.
        return baseline()
               + qMax(m_title->fontMetrics().descent(), m_subtitle->fontMetrics().descent()) + 1;
    }

    QLabel* m_title;
    QLabel* m_subtitle;
};

} // namespace

namespace ContentView {

CardFrame* headerCard(const QString& title, const QString& subtitle, QWidget* parent,
                      SubtitleLines lines)
{
    auto* card = new CardFrame(8, parent);
    card->setObjectName(QStringLiteral("header-card"));
    QLabel* titleLabel = elidedCardLabel(title, TextStyle::Title3, false, card);
    titleLabel->setObjectName(QStringLiteral("card-title"));
    // Held as a plain QLabel because the two branches create different label classes.
    QLabel* subtitleLabel = nullptr;
    if (lines == SubtitleLines::One) {
        subtitleLabel = elidedCardLabel(subtitle, TextStyle::Caption, true, card);
    } else {
        subtitleLabel = new WrappedLabel(subtitle, card);
        subtitleLabel->setFont(textFont(TextStyle::Caption, subtitleLabel->font()));
        setTextColour(subtitleLabel, cardText(true));
    }
    subtitleLabel->setObjectName(QStringLiteral("card-subtitle"));
    card->contentLayout()->addWidget(titleLabel);
    card->contentLayout()->addWidget(subtitleLabel);
    return card;
}

CardFrame* sectionCard(const QString& title, const QList<QWidget*>& children, QWidget* parent)
{
    auto* card = new CardFrame(12, parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAccessibleName(title);
    QLabel* titleLabel = elidedCardLabel(title, TextStyle::Headline, false, card);
    titleLabel->setObjectName(QStringLiteral("card-title"));
    card->contentLayout()->addWidget(titleLabel);
    for (QWidget* child : children) {
        // Adding a child to the layout makes the card its parent, so the caller gives up ownership
        // of the widgets in the list.
        card->contentLayout()->addWidget(child);
    }
    return card;
}

QPushButton* rowActionButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QStringLiteral("row-action"));
    button->setFont(textFont(TextStyle::Caption, button->font()));
    // In a dialog, an auto-default button could be pressed by the Enter key while the focus is in
    // another field.
    button->setAutoDefault(false);
    // Filled with the accent colour, like the prominent buttons of the platform.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
    showFocusRing(button);
    return button;
}

QWidget* selectionRow(const QString& title, const QString& subtitle, const QString& actionTitle,
                      std::function<void()> action, QWidget* parent, RowTexts texts)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("selection-row"));
    auto* layout = new QHBoxLayout(row);
    const bool oneLine = texts == RowTexts::Inline;
    layout->setContentsMargins(0, oneLine ? 1 : 2, 0, oneLine ? 1 : 2);
    layout->setSpacing(oneLine ? kInlineRowSpacing : 12);

    // A long name or path ends in "…" at the card's edge rather than widening the
    // pane; the tooltip holds all of it.
    QLabel* titleLabel = elidedCardLabel(title, TextStyle::Headline, false, row);
    titleLabel->setObjectName(QStringLiteral("row-title"));
    QLabel* subtitleLabel = elidedCardLabel(subtitle, TextStyle::Caption, true, row);
    subtitleLabel->setObjectName(QStringLiteral("row-subtitle"));
    if (oneLine) {
        // The stretch of 1 gives the texts all the spare width, which keeps the button at the
        // trailing edge. InlineTexts becomes the labels' parent in place of the row.
        layout->addWidget(new InlineTexts(titleLabel, subtitleLabel, row), 1, Qt::AlignVCenter);
    } else {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(2);
        stack->addWidget(titleLabel);
        stack->addWidget(subtitleLabel);
        layout->addLayout(stack, 1);
        // Works only once the stack has been added, because the layout looks it up among its own
        // items.
        layout->setAlignment(stack, Qt::AlignTop);
    }

    QPushButton* button = rowActionButton(actionTitle, row);
    // The row is the connection's context, so the action is not called after the row is gone. The
    // function is moved into the lambda, which keeps it alive as long as the connection.
    QObject::connect(button, &QPushButton::clicked, row, [action = std::move(action)] {
        // Calling an empty std::function throws, so a row made without an action simply has a
        // button that does nothing.
        if (action) {
            action();
        }
    });
    if (oneLine) {
        // As wide as its title needs, not the style's least width: the line is short.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(actionTitle)
                              + 2 * kInlineButtonPadding);
    }
    layout->addWidget(button, 0, oneLine ? Qt::AlignVCenter : Qt::AlignTop);
    return row;
}

QLabel* confidenceBadge(const QString& confidence, QWidget* parent)
{
    // The starting values are also the result for empty or unknown input. The comparison is
    // case-sensitive, so "High" is shown as "low".
    QString label = QStringLiteral("low");
    QColor colour = QColor::fromRgbF(0.56, 0.56, 0.58);
    if (confidence == QLatin1String("high")) {
        label = QStringLiteral("high");
        colour = QColor::fromRgbF(0.2, 0.78, 0.35);
    } else if (confidence == QLatin1String("medium")) {
        label = QStringLiteral("medium");
        colour = QColor::fromRgbF(1.0, 0.8, 0.0);
    }
    auto* badge = new QLabel(label, parent);
    badge->setObjectName(QStringLiteral("confidence-badge"));
    badge->setTextFormat(Qt::PlainText);
    // The text takes the full colour and the background the same colour at 20% opacity: for
    // "medium" that is #ffcc00 over rgba(255, 204, 0, 20%).
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, 20%);"
                       " border-radius: 8px; padding: 2px 6px; }")
            .arg(colour.name(QColor::HexRgb))
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue()));
    badge->setFont(textFont(TextStyle::Caption2, badge->font()));
    // Keeps the capsule at the size of its text when the surrounding layout has room to spare.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace ContentView

} // namespace corvalt::app
