#pragma once

// The overview column: the project summary card, then the selected folder's
// summary, a note that the file declares nothing, or the file's symbols with
// their direct members, each with a button that inspects it.

#include "model/FileAnalysis.h"

#include "ui/RebuildingPane.h"
#include "ui/WorkspaceViewModel.h"

namespace corvalt::app {

class WorkspaceViewModel;

namespace ContentView {

// One row of the symbol card. A member's id is its parent's id followed by its
// own, so it never equals a top-level row's.
struct SymbolRow {
    QString id;
    SymbolItem symbol;
    bool isMember = false;
};

// The symbols in order, each followed by its direct members.
QVector<SymbolRow> overviewRows(const QVector<SymbolItem>& symbols);

// "kind • line N • detail • 1 call • 3 callers", the empty parts left out.
QString symbolSubtitle(const SymbolItem& symbol);

} // namespace ContentView

class OverviewPane : public RebuildingPane {
    Q_OBJECT

public:
    explicit OverviewPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

private:
    // Everything the pane reads of the workspace.
    struct Inputs {
        qint64 totalFiles = 0;
        qint64 totalDirectories = 0;
        QString mainEntryPoint;
        QString rootPath;
        QString path;
        QString fileName;
        QString summary;
        QVector<SymbolItem> symbols;
        bool folderSelected = false;
        WorkspaceViewModel::AnalysisStatus status = WorkspaceViewModel::AnalysisStatus::None;

        bool operator==(const Inputs& other) const;
    };

    bool readChanged() override;
    QWidget* buildContent() override;
    QWidget* projectSummaryCard(const Inputs& inputs);
    QWidget* overviewSection(const Inputs& inputs);
    QWidget* symbolCard(const Inputs& inputs);

    std::optional<Inputs> m_shown;
};

namespace ContentView {

OverviewPane* overviewPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
