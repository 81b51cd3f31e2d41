#include "ui/CodeSnippetView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextBlock>

#include <algorithm>

namespace corvalt::app {

namespace {

// Applies colour runs computed over the whole text to each block as the document
// asks for it, so a run that spans lines (a block comment) stays whole.
class RangeHighlighter : public QSyntaxHighlighter {
public:
    RangeHighlighter(QTextDocument* document, const QVector<SyntaxHighlighter::ColorRange>& ranges)
        : QSyntaxHighlighter(document), m_ranges(ranges)
    {}

protected:
    void highlightBlock(const QString& text) override
    {
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + text.size();
        auto range = std::upper_bound(
            m_ranges.cbegin(), m_ranges.cend(), blockStart,
            [](int at, const SyntaxHighlighter::ColorRange& r) { return at < r.start; });
        if (range != m_ranges.cbegin()) {
            --range;
        }
        for (; range != m_ranges.cend() && range->start < blockEnd; ++range) {
            const int start = std::max(range->start, blockStart);
            const int end = std::min(range->start + range->length, blockEnd);
            if (end > start) {
                setFormat(start - blockStart, end - start, range->color);
            }
        }
    }

private:
    const QVector<SyntaxHighlighter::ColorRange>& m_ranges;
};

// The text as the document holds it: the document ends a line at a carriage
// return and line feed pair as at a single line feed, so a pair would put every
// colour run after it one character off. A lone carriage return ends a line too.
QString withLineFeeds(const QString& text)
{
    if (!text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// The lines the view keeps room for: the marked one with one above and below.
constexpr int kLeastLinesShown = 3;

} // namespace

CodeSnippetView::CodeSnippetView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("code-snippet"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    setFont(SyntaxHighlighter::baseFont());
    document()->setDocumentMargin(6);
    // The pane's box shows through.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, SyntaxHighlighter::baseColor());
    setPalette(colors);
    m_highlighter = new RangeHighlighter(document(), m_ranges);
}

void CodeSnippetView::setExcerpt(const QString& text, const QString& language)
{
    if (m_text == text && m_language == language) {
        return;
    }
    const QString shown = withLineFeeds(text);
    m_ranges = SyntaxHighlighter::highlight(shown, language);
    setPlainText(shown);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_text = text;
    m_language = language;
    m_markedLine = 0;
    setExtraSelections({});
}

void CodeSnippetView::markLine(qint64 line)
{
    if (line == m_markedLine) {
        return;
    }
    m_markedLine = line;
    const QTextBlock block = line > 0 && line <= document()->blockCount()
                                 ? document()->findBlockByNumber(static_cast<int>(line - 1))
                                 : QTextBlock();
    if (!block.isValid()) {
        setExtraSelections({});
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(QColor::fromRgbF(0.99, 0.80, 0.30, 0.22));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    setExtraSelections({mark});
    setTextCursor(QTextCursor(block));
    centerCursor();
}

QSize CodeSnippetView::minimumSizeHint() const
{
    const int lines = kLeastLinesShown * fontMetrics().lineSpacing();
    const int margins = 2 * int(document()->documentMargin()) + 2 * frameWidth();
    return QSize(QPlainTextEdit::minimumSizeHint().width(), lines + margins);
}

void CodeSnippetView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A pane made smaller keeps the marked line (where the cursor stands) in view.
    if (m_markedLine > 0) {
        ensureCursorVisible();
    }
}

void CodeSnippetView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(tr("Find…"), this, &CodeSnippetView::findRequested);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace corvalt::app
