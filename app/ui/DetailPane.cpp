#include "ui/DetailPane.h"

#include "services/WorkspaceSupport.h"
#include "ui/Cards.h"
#include "ui/OverviewPane.h"
#include "ui/WorkspaceViewModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalt::app {

namespace {

const QString kSeparator = QStringLiteral(" \u2022 ");

QString lineSubtitle(const QString& detail, const QString& word, qint64 line)
{
    return detail.isEmpty() ? word + kSeparator + QStringLiteral("line ") + QString::number(line)
                            : detail;
}

QLabel* notice(const QString& text)
{
    QLabel* label = cardLabel(text, TextStyle::Caption, true);
    label->setObjectName(QStringLiteral("empty-notice"));
    label->setWordWrap(true);
    return label;
}

} // namespace

bool DetailPane::Inputs::operator==(const Inputs& other) const
{
    return title == other.title && subtitle == other.subtitle && signature == other.signature
           && members == other.members && calls == other.calls && calledBy == other.calledBy
           && crossFileCalls == other.crossFileCalls && crossFileCalledBy == other.crossFileCalledBy
           && showsCalls == other.showsCalls && dependencies == other.dependencies
           && routes == other.routes && relatedFiles == other.relatedFiles
           && quickLinks == other.quickLinks && packageSummary == other.packageSummary
           && rootPath == other.rootPath;
}

DetailPane::DetailPane(WorkspaceViewModel& workspace, QWidget* parent)
    : RebuildingPane(workspace, QStringLiteral("detail-pane"), parent)
{
    follow();
}

bool DetailPane::readChanged()
{
    const WorkspaceViewModel& workspace = *m_workspace;
    const FileAnalysis& analysis = workspace.selectedAnalysis();
    Inputs inputs;
    inputs.title = workspace.detailTitle();
    inputs.subtitle = workspace.detailSubtitle();
    inputs.signature = workspace.detailSignature();
    inputs.members = workspace.detailMembers();
    inputs.calls = workspace.detailCalls();
    inputs.calledBy = workspace.detailCalledBy();
    inputs.crossFileCalls = workspace.detailCrossFileCalls();
    inputs.crossFileCalledBy = workspace.detailCrossFileCalledBy();
    inputs.showsCalls = workspace.isInspectingSymbolContext();
    inputs.dependencies = analysis.dependencies;
    inputs.routes = analysis.routes;
    inputs.relatedFiles = analysis.relatedFiles;
    inputs.quickLinks = analysis.quickLinks;
    inputs.packageSummary = analysis.packageSummary;
    inputs.rootPath = workspace.rootPath();
    if (m_shown && *m_shown == inputs) {
        return false;
    }
    m_shown = std::move(inputs);
    return true;
}

QWidget* DetailPane::buildContent()
{
    const Inputs& inputs = *m_shown;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ContentView::headerCard(inputs.title, inputs.subtitle));

    QPointer<WorkspaceViewModel> workspace = m_workspace;
    const auto act = [workspace](auto operation) {
        return [workspace, operation] {
            if (workspace) {
                operation(*workspace);
            }
        };
    };

    if (inputs.signature
        && (!inputs.signature->parameters.isEmpty() || inputs.signature->returnType)) {
        layout->addWidget(signatureCard(*inputs.signature));
    }
    if (!inputs.members.isEmpty()) {
        QList<QWidget*> rows;
        for (const SymbolItem& member : inputs.members) {
            rows.append(ContentView::selectionRow(
                member.name, ContentView::symbolSubtitle(member), QStringLiteral("Inspect"),
                act([member](WorkspaceViewModel& w) { w.inspectMember(member); })));
        }
        layout->addWidget(ContentView::sectionCard(QStringLiteral("Members"), rows));
    }
    if (inputs.showsCalls) {
        layout->addWidget(callCard(QStringLiteral("Calls"), inputs.calls, inputs.crossFileCalls,
                                   false, inputs.rootPath));
        layout->addWidget(callCard(QStringLiteral("Called By"), inputs.calledBy,
                                   inputs.crossFileCalledBy, true, inputs.rootPath));
    }
    if (!inputs.dependencies.isEmpty()) {
        QList<QWidget*> rows;
        for (const DependencyItem& item : inputs.dependencies) {
            rows.append(ContentView::selectionRow(
                item.label, lineSubtitle(item.detail, item.type, item.line),
                QStringLiteral("Inspect"),
                act([item](WorkspaceViewModel& w) { w.inspectDependency(item); })));
        }
        layout->addWidget(ContentView::sectionCard(QStringLiteral("Dependencies"), rows));
    }
    if (!inputs.routes.isEmpty()) {
        QList<QWidget*> rows;
        for (const RouteItem& item : inputs.routes) {
            const QString title =
                item.label.isEmpty() ? item.method + QLatin1Char(' ') + item.path : item.label;
            const QString subtitle = item.detail.isEmpty()
                                         ? QStringLiteral("line ") + QString::number(item.line)
                                         : item.detail;
            rows.append(ContentView::selectionRow(
                title, subtitle, QStringLiteral("Inspect"),
                act([item](WorkspaceViewModel& w) { w.inspectRoute(item); })));
        }
        layout->addWidget(ContentView::sectionCard(QStringLiteral("Routes"), rows));
    }
    if (!inputs.relatedFiles.isEmpty()) {
        QList<QWidget*> rows;
        for (const RelatedFileItem& item : inputs.relatedFiles) {
            QWidget* row = ContentView::selectionRow(
                item.label, item.type,
                item.exists ? QStringLiteral("Open") : QStringLiteral("Missing"),
                act([item](WorkspaceViewModel& w) { w.openRelatedFile(item); }));
            row->setEnabled(item.exists);
            rows.append(row);
        }
        layout->addWidget(ContentView::sectionCard(QStringLiteral("Related Files"), rows));
    }
    if (!inputs.quickLinks.isEmpty()) {
        QList<QWidget*> rows;
        for (const QuickLinkItem& item : inputs.quickLinks) {
            const bool opens = item.exists && item.target.startsWith(QLatin1Char('/'));
            rows.append(ContentView::selectionRow(
                item.label, item.detail.isEmpty() ? item.target : item.detail,
                opens ? QStringLiteral("Open") : QStringLiteral("Inspect"),
                act([item](WorkspaceViewModel& w) { w.activateQuickLink(item); })));
        }
        layout->addWidget(ContentView::sectionCard(QStringLiteral("Quick Links"), rows));
    }
    if (!inputs.packageSummary.name.isEmpty() || !inputs.packageSummary.dependencies.isEmpty()) {
        layout->addWidget(packageCard(inputs.packageSummary));
    }
    layout->addStretch(1);
    return content;
}

QWidget* DetailPane::signatureCard(const SignatureInfo& signature)
{
    QStringList lines;
    for (const ParameterInfo& parameter : signature.parameters) {
        QString line = parameter.name;
        if (parameter.type) {
            line += QStringLiteral(": ") + *parameter.type;
        }
        if (parameter.defaultValue) {
            line += QStringLiteral(" = ") + *parameter.defaultValue;
        }
        lines.append(line);
    }
    if (signature.returnType) {
        lines.append(QStringLiteral("Returns: ") + *signature.returnType);
    }
    QList<QWidget*> labels;
    for (const QString& line : lines) {
        QLabel* label = cardLabel(line, TextStyle::Caption);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(label->font().pointSizeF());
        label->setFont(mono);
        label->setObjectName(QStringLiteral("signature-line"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        labels.append(label);
    }
    return ContentView::sectionCard(QStringLiteral("Signature"), labels);
}

QWidget* DetailPane::callCard(const QString& title, const QVector<SymbolRelationItem>& relations,
                              const QVector<CallEdge>& edges, bool incoming,
                              const QString& rootPath)
{
    QList<QWidget*> rows;
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    for (const SymbolRelationItem& item : relations) {
        rows.append(ContentView::selectionRow(item.name,
                                              lineSubtitle(item.detail, item.kind, item.line),
                                              QStringLiteral("Inspect"), [workspace, item] {
                                                  if (workspace) {
                                                      workspace->inspectRelation(item);
                                                  }
                                              }));
    }
    for (const CallEdge& edge : edges) {
        rows.append(crossFileRow(edge, incoming, rootPath));
    }
    if (rows.isEmpty()) {
        rows.append(notice(incoming ? tr("No incoming callers found for this symbol.")
                                    : tr("No outgoing calls found for this symbol.")));
    }
    return ContentView::sectionCard(title, rows);
}

QWidget* DetailPane::crossFileRow(const CallEdge& edge, bool incoming, const QString& rootPath)
{
    // An incoming call leads to its caller: the edge is turned around.
    const CallEdge target = incoming ? CallEdge(edge.to, edge.from, edge.toName, edge.fromName,
                                                edge.confidence, edge.evidence, edge.line)
                                     : edge;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("cross-file-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = cardLabel(target.toName, TextStyle::Headline, false, row);
    name->setObjectName(QStringLiteral("row-title"));
    texts->addWidget(name);
    auto* where = new QHBoxLayout;
    where->setSpacing(8);
    QLabel* file = cardLabel(tr("in ") + WorkspaceSupport::relativePath(target.to, rootPath),
                             TextStyle::Caption, true, row);
    file->setObjectName(QStringLiteral("row-subtitle"));
    file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    where->addWidget(file, 1);
    where->addWidget(ContentView::confidenceBadge(edge.confidence, row), 0, Qt::AlignVCenter);
    texts->addLayout(where);
    layout->addLayout(texts, 1);

    QPushButton* button = ContentView::rowActionButton(tr("Navigate"), row);
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    connect(button, &QPushButton::clicked, row, [workspace, target] {
        if (workspace) {
            workspace->navigateToCallEdge(target);
        }
    });
    layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

QWidget* DetailPane::packageCard(const PackageSummary& summary)
{
    QList<QWidget*> lines;
    if (!summary.name.isEmpty()) {
        const QString title = summary.version.isEmpty()
                                  ? summary.name
                                  : summary.name + QLatin1Char('@') + summary.version;
        lines.append(cardLabel(title, TextStyle::Headline));
    }
    if (!summary.main.isEmpty()) {
        lines.append(cardLabel(tr("Main: ") + summary.main, TextStyle::Caption, true));
    }
    if (!summary.dependencies.isEmpty()) {
        lines.append(cardLabel(tr("Dependencies: ") + QString::number(summary.dependencies.size()),
                               TextStyle::Caption, true));
    }
    for (QWidget* line : lines) {
        line->setObjectName(QStringLiteral("package-line"));
    }
    return ContentView::sectionCard(QStringLiteral("Package"), lines);
}

namespace ContentView {

DetailPane* detailPane(WorkspaceViewModel& workspace, QWidget* parent)
{
    return new DetailPane(workspace, parent);
}

} // namespace ContentView

} // namespace corvalt::app
