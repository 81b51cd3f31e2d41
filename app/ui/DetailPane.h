#pragma once

// The inspector column: a header for what was last inspected, then the cards of
// an inspected symbol (signature, members, calls, callers) and of the selected
// file (dependencies, routes, related files, quick links, package). Every row's
// button inspects, opens or navigates through the workspace.

#include "model/FileAnalysis.h"

#include "ui/RebuildingPane.h"

namespace corvalt::app {

class WorkspaceViewModel;

class DetailPane : public RebuildingPane {
    Q_OBJECT

public:
    explicit DetailPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

private:
    // Everything the pane reads of the workspace.
    struct Inputs {
        QString title;
        QString subtitle;
        std::optional<SignatureInfo> signature;
        QVector<SymbolItem> members;
        QVector<SymbolRelationItem> calls;
        QVector<SymbolRelationItem> calledBy;
        // The inspected symbol's caller count when calledBy lists only the first.
        std::optional<qint64> calledByTotal;
        QVector<CallEdge> crossFileCalls;
        QVector<CallEdge> crossFileCalledBy;
        bool showsCalls = false;
        bool showsRouteCallers = false;
        bool showsHttpRoutes = false;
        QVector<DependencyItem> dependencies;
        QVector<RouteItem> routes;
        QVector<RelatedFileItem> relatedFiles;
        QVector<QuickLinkItem> quickLinks;
        PackageSummary packageSummary;
        QString rootPath;

        bool operator==(const Inputs& other) const;
    };

    bool readChanged() override;
    QWidget* buildContent() override;
    QWidget* signatureCard(const SignatureInfo& signature);
    QWidget* callCard(const QString& title, const QVector<SymbolRelationItem>& relations,
                      const QVector<CallEdge>& edges, bool incoming, const QString& rootPath,
                      std::optional<qint64> total = std::nullopt,
                      const QString& emptyText = QString());
    QWidget* crossFileRow(const CallEdge& edge, bool incoming, const QString& rootPath);
    QWidget* packageCard(const PackageSummary& summary);

    std::optional<Inputs> m_shown;
};

namespace ContentView {

DetailPane* detailPane(WorkspaceViewModel& workspace, QWidget* parent = nullptr);

} // namespace ContentView

} // namespace corvalt::app
