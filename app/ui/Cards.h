#pragma once

// The building blocks the sidebar, overview and detail panes share: the dark
// rounded card, the header card, the section card, the selection row, the
// confidence badge and the text styles they use.

#include <QFrame>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace corvalt::app {

// Text styles of the panes, relative to the application font.
enum class TextStyle { Title3, Headline, Body, BodyMedium, Caption, Caption2 };

QFont textFont(TextStyle style, const QFont& base);
// The platform's fixed-pitch font, or the first installed fixed-pitch family when
// the platform names a proportional one (as it does without a font configuration).
const QFont& fixedPitchFont();
// A label in the style; secondary labels are dimmed.
QLabel* styledLabel(const QString& text, TextStyle style, bool secondary = false,
                    QWidget* parent = nullptr);
// The same for text on a card, which is light whatever the window's palette.
QLabel* cardLabel(const QString& text, TextStyle style, bool secondary = false,
                  QWidget* parent = nullptr);

// A count with its thousands grouped: "5,000".
QString groupedNumber(qint64 count);

// Draws a plain ring around the widget while it has the keyboard focus: the
// style's own focus mark is faint on the accent and dark colours here.
void showFocusRing(QWidget* widget);
// "1 caller", "3 callers", or "400 of 5,000 callers" when only the first of a
// larger total are listed.
QString callerCount(qint64 listed, std::optional<qint64> total = std::nullopt);

// A one-line label that ends a text too long for its width with "…" and shows
// the whole text in its tooltip; text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // Whether the text is cut at the current width.
    bool isElided() const;
    // Replaces the text and the tooltip with it.
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label whose text wraps at word boundaries and, for a word longer than the
// line, anywhere within it: it takes the width it is given and never asks for more.
class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card label on one line, elided at the card's edge.
ElidedLabel* elidedCardLabel(const QString& text, TextStyle style, bool secondary = false,
                             QWidget* parent = nullptr);

// A frame that paints the card look: a rectangle with corners rounded by 18
// pixels, filled dark, outlined by a faint white line. Its layout holds the
// content, 12 pixels inset (`kCardPadding`).
class CardFrame : public QFrame {
    Q_OBJECT

public:
    explicit CardFrame(int spacing, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

namespace ContentView {

// A card with a large title over a dimmed subtitle ("header-card", "card-title",
// "card-subtitle"). The title stays on one line, elided at the card's edge; the
// subtitle wraps, or, for a status line, stays on one line elided too.
enum class SubtitleLines { Wrapped, One };
CardFrame* headerCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr,
                      SubtitleLines lines = SubtitleLines::Wrapped);

// A card titled verbatim ("card", "card-title", elided at the card's edge) holding every child at once, each
// directly in the card's stack, 12 pixels apart.
CardFrame* sectionCard(const QString& title, const QList<QWidget*>& children,
                       QWidget* parent = nullptr);

// The small prominent button at the end of a row ("row-action").
QPushButton* rowActionButton(const QString& title, QWidget* parent);

// A row with a title over a dimmed subtitle and a small button at the trailing
// edge ("selection-row", "row-title", "row-subtitle", "row-action"). An inline
// row, for short panes, puts the subtitle after the title on one line: the title
// keeps its whole width while both fit, else at least three fifths of the line,
// and each is cut with "…" (its tooltip whole).
enum class RowTexts { Stacked, Inline };
QWidget* selectionRow(const QString& title, const QString& subtitle, const QString& actionTitle,
                      std::function<void()> action, QWidget* parent = nullptr,
                      RowTexts texts = RowTexts::Stacked);

// The coloured capsule of a cross-file call: "high" green, "medium" yellow,
// anything else "low" in gray.
QLabel* confidenceBadge(const QString& confidence, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
