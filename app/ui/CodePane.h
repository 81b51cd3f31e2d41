#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace corvalt::app {

class CodeSnippetView;
class ElidedLabel;
class WorkspaceViewModel;

// A small capsule label of the code pane's header ("L12", a language, "truncated").
QLabel* badge(const QString& text, QWidget* parent = nullptr);

// The bottom pane of the window: what the selected file, symbol or item is, badges,
// the two buttons that hand its file to the desktop, warnings of a damaged analysis
// and the highlighted excerpt. It reads the view model and never writes it.
class CodePane : public QWidget {
    Q_OBJECT

public:
    explicit CodePane(WorkspaceViewModel& model, QWidget* parent = nullptr);

    CodeSnippetView* snippetView() const { return m_snippet; }

private:
    void refresh();
    void showFindBar();
    void findNext();

    WorkspaceViewModel& m_model;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QToolButton* m_openButton;
    QToolButton* m_revealButton;
    QLabel* m_lineBadge;
    QLabel* m_languageBadge;
    QLabel* m_truncatedBadge;
    QLabel* m_detail;
    QWidget* m_warning;
    QLabel* m_warningText;
    QWidget* m_failure;
    QLabel* m_failureText;
    QLabel* m_message = nullptr;
    QWidget* m_excerptBox;
    QWidget* m_notices;
    QVBoxLayout* m_noticeLayout;
    QStringList m_noticeTexts;
    QWidget* m_findBar;
    QLineEdit* m_findField;
    CodeSnippetView* m_snippet;
};

} // namespace corvalt::app
