#pragma once

#include "ui/SyntaxHighlighter.h"

#include <QPlainTextEdit>

#include <optional>

class QSyntaxHighlighter;

namespace corvalt::app {

// The read-only, highlighted excerpt of the code pane. It renders again, and goes
// back to the top, only when the text or the language changed since it last
// rendered, so unrelated updates keep the reader's selection and scroll position.
class CodeSnippetView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CodeSnippetView(QWidget* parent = nullptr);

    void setExcerpt(const QString& text, const QString& language);
    // Marks one line of the excerpt (1 = the first) and scrolls it into view; 0
    // removes the mark. Marking the marked line again changes nothing.
    void markLine(qint64 line);
    qint64 markedLine() const { return m_markedLine; }
    // Room for a few lines: however far the pane is pushed, the marked line shows.
    QSize minimumSizeHint() const override;

    // The colour runs of the text shown, in UTF-16 units of it.
    const QVector<SyntaxHighlighter::ColorRange>& colorRanges() const { return m_ranges; }

signals:
    // The reader asked for the find bar from the context menu.
    void findRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QString> m_text;
    std::optional<QString> m_language;
    QVector<SyntaxHighlighter::ColorRange> m_ranges;
    qint64 m_markedLine = 0;
    QSyntaxHighlighter* m_highlighter;
};

} // namespace corvalt::app
