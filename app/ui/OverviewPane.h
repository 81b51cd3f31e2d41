#pragma once

// The overview column: the project summary card, then the selected folder's
// summary, a note that the file declares nothing, or the file's symbols with
// their direct members, each with a button that inspects it.

#include "model/FileAnalysis.h"

#include "ui/RebuildingPane.h"
#include "ui/WorkspaceViewModel.h"

#include <QPointer>

#include <memory>

class QEvent;
class QLabel;

namespace corvalt::app {

class LazyRowStack;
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

// "kind • line N • detail • 1 call • 3 callers", the empty parts left out; "400
// of 5,000 callers" when the engine listed only the first callers.
QString symbolSubtitle(const SymbolItem& symbol);

// The row of the symbol the inspector shows, or -1: the row of that symbol (a
// member's own row for a member), else the row whose symbol holds it deeper down;
// for a call inspected where it stands, the row with its name and line.
int inspectedRow(const QVector<SymbolRow>& rows, const InspectionSelection& selection);

} // namespace ContentView

class OverviewPane : public RebuildingPane {
    Q_OBJECT

public:
    explicit OverviewPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

    // Whether the pane is laid out for a short window: the overview card without
    // its title, every card inset less, and one line to a symbol row.
    bool isCompact() const { return m_compact; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
        // What the open folder is when no file is on show: its heading and text.
        QString folderTitle;
        QString folderText;
        QVector<HttpCallItem> httpCalls;
        // The file on show holds no text, as its preview found.
        bool binary = false;

        bool operator==(const Inputs& other) const;
    };

    // What identifies the inspected item, cheaply compared on every change.
    struct Inspected {
        InspectionSelection::Case kind = InspectionSelection::Case::File;
        QUuid id;
        QString name;
        qint64 line = 0;

        bool operator==(const Inspected& other) const;
    };

    bool readChanged() override;
    QWidget* buildContent() override;
    QWidget* projectSummaryCard(const Inputs& inputs);
    QWidget* overviewSection(const Inputs& inputs);
    QWidget* symbolCard(const Inputs& inputs);
    QWidget* httpCallCard(const Inputs& inputs);
    // Marks the inspected symbol's row, names it under "Selection" and scrolls to
    // it, whenever the inspection or the content changed.
    void followInspection();
    void revealRow(int row);
    // Gives the keyboard to the Inspect button of a row of the list, once the
    // row is made (it may take a few turns of the event loop).
    static void focusRowButton(QPointer<LazyRowStack> stack, int row, int retries);

    std::optional<Inputs> m_shown;
    QVector<ContentView::SymbolRow> m_rows;
    QPointer<LazyRowStack> m_stack;
    QPointer<QLabel> m_selectionValue;
    // Read by the row factory, so rows made later are marked too.
    std::shared_ptr<int> m_markedRow = std::make_shared<int>(-1);
    std::optional<Inspected> m_followed;
    bool m_rebuilt = false;
    bool m_compact = false;
    // The layout the content was last built for.
    bool m_builtCompact = false;
    // The scrolling container's viewport, whose height decides the layout.
    QPointer<QWidget> m_viewport;
};

namespace ContentView {

OverviewPane* overviewPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
