#include "ui/OverviewPane.h"

#include "services/WorkspaceSupport.h"
#include "ui/Cards.h"
#include "ui/LazyRowStack.h"
#include "ui/WorkspaceViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvalt::app {

namespace {

constexpr int kRowSpacing = 12;
constexpr int kMemberInset = 16;

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QWidget* summaryRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("summary-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* labelText = cardLabel(label, TextStyle::Body, false, row);
    labelText->setObjectName(QStringLiteral("summary-label"));
    // A long entry path ends in "…" rather than widening the pane.
    QLabel* valueText = elidedCardLabel(value, TextStyle::Body, true, row);
    valueText->setObjectName(QStringLiteral("summary-value"));
    valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(labelText);
    layout->addWidget(valueText, 1);
    return row;
}

} // namespace

namespace ContentView {

QVector<SymbolRow> overviewRows(const QVector<SymbolItem>& symbols)
{
    QVector<SymbolRow> rows;
    rows.reserve(symbols.size());
    for (const SymbolItem& symbol : symbols) {
        const QString parentId = uuidText(symbol.id);
        rows.append(SymbolRow{parentId, symbol, false});
        for (const SymbolItem& member : symbol.members) {
            rows.append(SymbolRow{parentId + uuidText(member.id), member, true});
        }
    }
    return rows;
}

QString symbolSubtitle(const SymbolItem& symbol)
{
    QStringList parts{symbol.kind, QStringLiteral("line ") + QString::number(symbol.line)};
    if (!symbol.detail.isEmpty()) {
        parts.append(symbol.detail);
    }
    if (!symbol.calls.isEmpty()) {
        const int count = symbol.calls.size();
        parts.append(QString::number(count) + QStringLiteral(" call") + (count == 1 ? "" : "s"));
    }
    if (!symbol.calledBy.isEmpty()) {
        const int count = symbol.calledBy.size();
        parts.append(QString::number(count) + QStringLiteral(" caller") + (count == 1 ? "" : "s"));
    }
    return parts.join(QStringLiteral(" \u2022 "));
}

OverviewPane* overviewPane(WorkspaceViewModel& workspace, QWidget* parent)
{
    return new OverviewPane(workspace, parent);
}

} // namespace ContentView

bool OverviewPane::Inputs::operator==(const Inputs& other) const
{
    return totalFiles == other.totalFiles && totalDirectories == other.totalDirectories
           && mainEntryPoint == other.mainEntryPoint && rootPath == other.rootPath
           && path == other.path && fileName == other.fileName && summary == other.summary
           && folderSelected == other.folderSelected && status == other.status
           && symbols == other.symbols;
}

OverviewPane::OverviewPane(WorkspaceViewModel& workspace, QWidget* parent)
    : RebuildingPane(workspace, QStringLiteral("overview-pane"), parent)
{
    follow();
}

bool OverviewPane::readChanged()
{
    const WorkspaceViewModel& workspace = *m_workspace;
    const ProjectSummary& summary = workspace.scanResult().projectSummary;
    const FileAnalysis& analysis = workspace.selectedAnalysis();
    Inputs inputs;
    inputs.totalFiles = summary.totalFiles;
    inputs.totalDirectories = summary.totalDirectories;
    inputs.mainEntryPoint = summary.mainEntryPoint;
    inputs.rootPath = workspace.rootPath();
    inputs.path = analysis.path;
    inputs.fileName = analysis.fileName;
    inputs.summary = analysis.summary;
    inputs.symbols = analysis.symbols;
    const std::optional<FileTreeEntry> entry = workspace.selectedEntry();
    inputs.folderSelected = entry && entry->isDirectory;
    inputs.status = workspace.analysisStatus();
    if (m_shown && *m_shown == inputs) {
        return false;
    }
    m_shown = std::move(inputs);
    return true;
}

QWidget* OverviewPane::buildContent()
{
    const Inputs& inputs = *m_shown;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(projectSummaryCard(inputs));
    layout->addWidget(overviewSection(inputs));
    layout->addStretch(1);
    return content;
}

QWidget* OverviewPane::projectSummaryCard(const Inputs& inputs)
{
    QList<QWidget*> rows{
        summaryRow(tr("Files"), QString::number(inputs.totalFiles), nullptr),
        summaryRow(tr("Folders"), QString::number(inputs.totalDirectories), nullptr)};
    if (!inputs.mainEntryPoint.isEmpty()) {
        rows.append(summaryRow(
            tr("Entry"), WorkspaceSupport::relativePath(inputs.mainEntryPoint, inputs.rootPath),
            nullptr));
    }
    if (!inputs.path.isEmpty()) {
        rows.append(summaryRow(tr("Selection"), inputs.fileName, nullptr));
    }
    // Two rows to a line: the card leaves the pane's height to the symbols.
    QList<QWidget*> lines;
    for (int index = 0; index < rows.size(); index += 2) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("summary-line"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(24);
        layout->addWidget(rows.at(index), 1);
        if (index + 1 < rows.size()) {
            layout->addWidget(rows.at(index + 1), 1);
        } else {
            layout->addStretch(1);
        }
        lines.append(line);
    }
    return ContentView::sectionCard(QStringLiteral("Overview"), lines);
}

QWidget* OverviewPane::overviewSection(const Inputs& inputs)
{
    if (inputs.folderSelected) {
        return ContentView::headerCard(QStringLiteral("Folder Summary"), inputs.summary);
    }
    // Say what is known: nothing open, an analysis under way, a failure; "No
    // Symbols" only once a finished analysis found none.
    using Status = WorkspaceViewModel::AnalysisStatus;
    if (inputs.rootPath.isEmpty() && inputs.path.isEmpty()) {
        return ContentView::headerCard(
            QStringLiteral("No folder open"),
            QStringLiteral("Open a folder to see its files and symbols."));
    }
    if (inputs.status == Status::Pending) {
        return ContentView::headerCard(QStringLiteral("Analyzing\u2026"), inputs.fileName);
    }
    if (inputs.status == Status::Failed) {
        return ContentView::headerCard(QStringLiteral("Analysis Failed"), inputs.summary);
    }
    if (inputs.symbols.isEmpty()) {
        return ContentView::headerCard(
            QStringLiteral("No Symbols"),
            QStringLiteral("No structured declarations found in this file."));
    }
    return symbolCard(inputs);
}

QWidget* OverviewPane::symbolCard(const Inputs& inputs)
{
    // The card's look, but its rows are made only as they scroll into view.
    auto* card = new CardFrame(kRowSpacing);
    card->setObjectName(QStringLiteral("symbol-card"));
    QLabel* heading = cardLabel(tr("Symbols"), TextStyle::Headline, false, card);
    heading->setObjectName(QStringLiteral("card-title"));
    card->contentLayout()->addWidget(heading);

    const QVector<ContentView::SymbolRow> rows = ContentView::overviewRows(inputs.symbols);
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    auto* stack =
        new LazyRowStack(rows.size(), kRowSpacing, [rows, workspace](int index, QWidget* parent) {
            const ContentView::SymbolRow& row = rows.at(index);
            auto* holder = new QWidget(parent);
            holder->setObjectName(QStringLiteral("symbol-row"));
            holder->setProperty("rowId", row.id);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(row.isMember ? kMemberInset : 0, 0, 0, 0);
            layout->setSpacing(12);
            if (row.isMember) {
                auto* bar = new QWidget(holder);
                bar->setObjectName(QStringLiteral("member-bar"));
                bar->setFixedWidth(2);
                bar->setAutoFillBackground(true);
                QPalette palette = bar->palette();
                palette.setColor(QPalette::Window, QColor::fromRgbF(0.92, 0.92, 0.94, 0.3));
                bar->setPalette(palette);
                layout->addWidget(bar);
            }
            const SymbolItem symbol = row.symbol;
            const bool member = row.isMember;
            layout->addWidget(ContentView::selectionRow(symbol.name,
                                                        ContentView::symbolSubtitle(symbol),
                                                        QStringLiteral("Inspect"),
                                                        [workspace, symbol, member] {
                                                            if (!workspace) {
                                                                return;
                                                            }
                                                            if (member) {
                                                                workspace->inspectMember(symbol);
                                                            } else {
                                                                workspace->inspectSymbol(symbol);
                                                            }
                                                        }),
                              1, Qt::AlignVCenter);
            return holder;
        });
    card->contentLayout()->addWidget(stack);
    return card;
}

} // namespace corvalt::app
