#include "ui/CodePane.h"

#include "services/WorkspaceSupport.h"
#include "ui/BuiltinIcons.h"
#include "ui/Cards.h"
#include "ui/CodeSnippetView.h"
#include "ui/WorkspaceViewModel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalt::app {

namespace {

const char* const kWarningStyle = "color: rgb(255, 159, 10);";
const char* const kErrorStyle = "color: rgb(255, 105, 97);";

// A wrapping caption label, dimmed or in the warning colour.
QLabel* captionLabel(const char* objectName, bool warning, QWidget* parent)
{
    QLabel* label = styledLabel(QString(), TextStyle::Caption, !warning, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    if (warning) {
        label->setStyleSheet(QString::fromLatin1(kWarningStyle));
    }
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wraps within the pane's width rather than widening it.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    return label;
}

QToolButton* fileButton(const char* objectName, const QString& tooltip, const QIcon& icon,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(icon);
    button->setFocusPolicy(Qt::StrongFocus);
    showFocusRing(button);
    return button;
}

// The text a payload says instead of showing source, or nothing when it is
// source: a folder's summary; a file's summary, which stands in for its text only
// when there is no preview (an empty file, a skipped one); the stand-in for an
// item without an excerpt.
QString messageOf(const SnippetPayload& snippet)
{
    if (snippet.kind == QLatin1String("folder")) {
        return snippet.displaySnippet;
    }
    if (snippet.kind == QLatin1String("file")
        && snippet.snippetKind == QLatin1String("context_excerpt") && snippet.line == 0) {
        const QFileInfo file(snippet.path);
        if (file.isFile() && file.size() == 0) {
            return QObject::tr("The file is empty.");
        }
        return snippet.displaySnippet;
    }
    if (snippet.displaySnippet == QLatin1String("No snippet available.")) {
        return snippet.displaySnippet;
    }
    return QString();
}

} // namespace

QLabel* badge(const QString& text, QWidget* parent)
{
    QLabel* label = styledLabel(text, TextStyle::Caption2, false, parent);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(255, 255, 255, 26); border-radius: 9px;"
                       " padding: 4px 8px; }"));
    return label;
}

CodePane::CodePane(WorkspaceViewModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("code-pane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Header: title over subtitle, the file buttons, the badges.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // Title and subtitle share one line: the excerpt keeps the height.
    auto* titles = new QHBoxLayout;
    titles->setSpacing(10);
    // A long path or name ends in "…" rather than pushing the buttons and badges
    // out of the pane; the tooltip holds all of it. The title keeps its width
    // before the subtitle gets any.
    m_title = new ElidedLabel(QString(), this);
    m_title->setObjectName(QStringLiteral("code-title"));
    m_title->setFont(textFont(TextStyle::Headline, m_title->font()));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_subtitle = new ElidedLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("code-subtitle"));
    m_subtitle->setFont(textFont(TextStyle::Caption, m_subtitle->font()));
    QColor dimmed = m_subtitle->palette().color(QPalette::WindowText);
    dimmed.setAlphaF(0.6);
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, dimmed);
    m_subtitle->setPalette(subtitlePalette);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle, 1, Qt::AlignBaseline);
    header->addLayout(titles, 1);
    m_openButton = fileButton(
        "open-in-editor", tr("Open in Default Editor"),
        BuiltinIcons::themedOr(QStringLiteral("document-edit"), BuiltinIcons::editor()), this);
    m_revealButton = fileButton(
        "show-in-folder", tr("Show in Folder"),
        BuiltinIcons::themedOr(QStringLiteral("folder-open"), BuiltinIcons::folder(true)), this);
    connect(m_openButton, &QToolButton::clicked, this,
            [this] { m_model.openSelectedItemInDefaultEditor(); });
    connect(m_revealButton, &QToolButton::clicked, this,
            [this] { m_model.revealSelectedItemInFolder(); });
    header->addWidget(m_openButton, 0, Qt::AlignTop);
    header->addWidget(m_revealButton, 0, Qt::AlignTop);
    m_lineBadge = badge(QString(), this);
    m_lineBadge->setObjectName(QStringLiteral("line-badge"));
    m_languageBadge = badge(QString(), this);
    m_languageBadge->setObjectName(QStringLiteral("language-badge"));
    m_truncatedBadge = badge(QStringLiteral("truncated"), this);
    m_truncatedBadge->setObjectName(QStringLiteral("truncated-badge"));
    for (QLabel* item : {m_lineBadge, m_languageBadge, m_truncatedBadge}) {
        header->addWidget(item, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    m_detail = captionLabel("code-detail", false, this);
    layout->addWidget(m_detail);

    m_warning = new QWidget(this);
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(6);
    auto* warningIcon = new QLabel(m_warning);
    const int iconSize = QFontMetrics(textFont(TextStyle::Caption, font())).height();
    warningIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    m_warningText = captionLabel("damage-warning", true, m_warning);
    warningRow->addWidget(warningIcon);
    warningRow->addWidget(m_warningText, 1);
    layout->addWidget(m_warning);

    // A file whose analysis failed says so here, in the error colour, instead of
    // the failure's text appearing as the file's code.
    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("code-failure"));
    auto* failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(6);
    auto* failureIcon = new QLabel(m_failure);
    failureIcon->setPixmap(BuiltinIcons::error().pixmap(iconSize, iconSize));
    m_failureText = captionLabel("code-failure-text", false, m_failure);
    m_failureText->setStyleSheet(QString::fromLatin1(kErrorStyle));
    failureRow->addWidget(failureIcon, 0, Qt::AlignTop);
    failureRow->addWidget(m_failureText, 1);
    layout->addWidget(m_failure);

    // What the pane says of the selection when it has no source to show: a
    // folder's summary, an empty or skipped file, a symbol without an excerpt. Plain
    // text, never highlighted as code.
    m_message = captionLabel("code-message", false, this);
    m_message->setFont(textFont(TextStyle::Body, m_message->font()));
    layout->addWidget(m_message);

    m_notices = new QWidget(this);
    m_notices->setObjectName(QStringLiteral("code-notices"));
    m_noticeLayout = new QVBoxLayout(m_notices);
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(4);
    layout->addWidget(m_notices);

    // The excerpt in its rounded box, with a find bar that its context menu opens.
    auto* box = new QFrame(this);
    m_excerptBox = box;
    box->setObjectName(QStringLiteral("excerpt-box"));
    box->setStyleSheet(
        QStringLiteral("#excerpt-box { background: rgb(26, 28, 36);"
                       " border: 1px solid rgba(255, 255, 255, 26); border-radius: 16px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->setSpacing(0);
    m_findBar = new QWidget(box);
    auto* findRow = new QHBoxLayout(m_findBar);
    findRow->setContentsMargins(12, 8, 12, 0);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setObjectName(QStringLiteral("snippet-find-field"));
    m_findField->setPlaceholderText(tr("Find in excerpt"));
    m_findField->setClearButtonEnabled(true);
    auto* closeFind = new QToolButton(m_findBar);
    closeFind->setAutoRaise(true);
    closeFind->setText(tr("Done"));
    findRow->addWidget(m_findField, 1);
    findRow->addWidget(closeFind);
    m_findBar->hide();
    m_snippet = new CodeSnippetView(box);
    boxLayout->addWidget(m_findBar);
    boxLayout->addWidget(m_snippet, 1);
    layout->addWidget(box, 1);
    // Holds the header at the top while the excerpt box is hidden.
    layout->addStretch(0);

    connect(m_snippet, &CodeSnippetView::findRequested, this, &CodePane::showFindBar);
    connect(m_findField, &QLineEdit::returnPressed, this, &CodePane::findNext);
    connect(closeFind, &QToolButton::clicked, m_findBar, &QWidget::hide);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_findField);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, m_findBar, &QWidget::hide);

    connect(&m_model, &WorkspaceViewModel::changed, this, &CodePane::refresh);
    refresh();
}

void CodePane::refresh()
{
    const SnippetPayload& snippet = m_model.selectedSnippet();
    const FileAnalysis& analysis = m_model.selectedAnalysis();

    m_title->setText(snippet.path.isEmpty()
                         ? tr("Source")
                         : WorkspaceSupport::relativePath(snippet.path, m_model.rootPath()));
    m_subtitle->setText(snippet.kind + QStringLiteral(": ") + snippet.name);
    m_subtitle->setVisible(!snippet.name.isEmpty());

    const bool exists = m_model.selectedItemExists();
    m_openButton->setEnabled(exists);
    m_revealButton->setEnabled(exists);

    m_lineBadge->setText(QStringLiteral("L") + QString::number(snippet.line));
    m_lineBadge->setVisible(snippet.line >= 1);
    m_languageBadge->setText(snippet.language);
    m_languageBadge->setVisible(!snippet.language.isEmpty());
    m_truncatedBadge->setVisible(snippet.isTruncated);

    m_detail->setText(snippet.detail);
    m_detail->setVisible(!snippet.detail.isEmpty());

    m_warningText->setText(tr("Syntax damage detected · ") + analysis.analysisSourceMode
                           + QStringLiteral(" · ") + analysis.analysisConfidenceLabel
                           + tr(" confidence"));
    // A binary file has no syntax to damage: its notice is all there is to say.
    m_warning->setVisible((analysis.analysisHasAstErrors || analysis.analysisPartial)
                          && !snippet.isBinary);

    // Nor has it any of the engine's notices about how its text was read.
    QStringList notices;
    for (int i = 0; !snippet.isBinary && i < analysis.analysisNotices.size(); ++i) {
        notices.append(analysis.analysisNotices.at(i).message);
    }
    if (notices != m_noticeTexts) {
        while (QLayoutItem* item = m_noticeLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& text : notices) {
            QLabel* label = captionLabel("notice", true, m_notices);
            label->setText(text);
            m_noticeLayout->addWidget(label);
        }
        m_noticeTexts = notices;
    }
    m_notices->setVisible(!notices.isEmpty());

    // A failed file shows its failure; the excerpt box only a real preview of it.
    const bool failed = m_model.analysisStatus() == WorkspaceViewModel::AnalysisStatus::Failed;
    m_failureText->setText(analysis.summary);
    m_failure->setVisible(failed);
    const QString message = failed ? QString() : messageOf(snippet);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_excerptBox->setVisible(message.isEmpty()
                             && (!failed || snippet.snippetKind == QLatin1String("file_preview")));

    m_snippet->setExcerpt(
        snippet.displaySnippet.isEmpty()
            ? tr("Select a file, symbol, dependency, or route to inspect its source snippet.")
            : snippet.displaySnippet,
        snippet.language);
    m_snippet->markLine(m_model.snippetFocusLine());
}

void CodePane::showFindBar()
{
    // A new action: an error shown for an earlier one goes.
    m_model.dismissError();
    m_findBar->show();
    m_findField->setFocus();
    m_findField->selectAll();
}

void CodePane::findNext()
{
    const QString needle = m_findField->text();
    m_model.dismissError();
    if (needle.isEmpty() || m_snippet->find(needle)) {
        return;
    }
    // Wrap around to the top once.
    QTextCursor cursor = m_snippet->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_snippet->setTextCursor(cursor);
    m_snippet->find(needle);
}

} // namespace corvalt::app
