/*
 * Shows the workspace's current inspection selection as a column of cards: header, signature,
 * members, calls, and the lists of the selected file's analysis. readChanged copies what the cards
 * need from the view model into one Inputs value and reports whether it differs from the stored
 * one; buildContent then lays out a new widget tree from that snapshot. A snapshot must therefore
 * be stored before buildContent runs, since it dereferences m_shown. Data flows one way into the
 * cards, while the row buttons call back into the view model through guarded pointers.
 */
#include "ui/DetailPane.h"

#include "services/WorkspaceSupport.h"
#include "ui/Cards.h"
#include "ui/LazyRowStack.h"
#include "ui/OverviewPane.h"
#include "ui/WorkspaceViewModel.h"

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

// Lists up to this long are built at once; a longer one makes a row only while it
// is in view, so neither showing nor leaving it holds up the window.
constexpr int kEagerRows = 200;
// Gap handed to the lazy stack only; rows built at once are spaced by the card that takes them.
constexpr int kRowSpacing = 12;

using RowFactory = std::function<QWidget*(int index, QWidget* parent)>;

// The rows of one list, for a card: each row itself, or one lazy stack of them.
QList<QWidget*> listRows(int count, const RowFactory& make)
{
    QList<QWidget*> rows;
    // 200 items give 200 widgets, 201 give a single stack, so the length of the returned list is
    // not the item count. The stack calls the factory after this function has returned, which is
    // why factories must capture their data by value.
    if (count > kEagerRows) {
        rows.append(new LazyRowStack(count, kRowSpacing, make));
        return rows;
    }
    for (int index = 0; index < count; ++index) {
        rows.append(make(index, nullptr));
    }
    return rows;
}

// Wraps so that the whole sentence can be read, unlike the elided row labels. The object name is a
// default: callCard replaces it for the note that closes a shortened list.
QLabel* notice(const QString& text)
{
    QLabel* label = cardLabel(text, TextStyle::Caption, true);
    label->setObjectName(QStringLiteral("empty-notice"));
    label->setWordWrap(true);
    return label;
}

} // namespace

// Decides whether the pane is rebuilt. A field added to Inputs has to be compared here too, or a
// change in that field alone leaves the old cards standing.
bool DetailPane::Inputs::operator==(const Inputs& other) const
{
    return title == other.title && subtitle == other.subtitle && signature == other.signature
           && members == other.members && calls == other.calls && calledBy == other.calledBy
           && calledByTotal == other.calledByTotal && crossFileCalls == other.crossFileCalls
           && crossFileCalledBy == other.crossFileCalledBy && showsCalls == other.showsCalls
           && showsRouteCallers == other.showsRouteCallers
           && showsHttpRoutes == other.showsHttpRoutes && dependencies == other.dependencies
           && routes == other.routes && relatedFiles == other.relatedFiles
           && quickLinks == other.quickLinks && packageSummary == other.packageSummary
           && rootPath == other.rootPath;
}

DetailPane::DetailPane(WorkspaceViewModel& workspace, QWidget* parent)
    : RebuildingPane(workspace, QStringLiteral("detail-pane"), parent)
{
    // Called here rather than in the base constructor: by now m_shown is constructed and virtual
    // calls reach this class, neither of which holds while the base is being built.
    follow();
}

// Storing the new snapshot is part of the answer: asked twice with an unchanged model, it says
// true at most the first time, so a caller has to act on a true result. While no snapshot is
// stored the answer is true. The view model must still exist, as it is dereferenced at once.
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
    // For any payload but a symbol get_if gives null, and the total keeps its default.
    if (const auto* symbol = std::get_if<SymbolItem>(&workspace.inspectionSelection().payload)) {
        inputs.calledByTotal = symbol->calledByTotal;
    }
    inputs.crossFileCalls = workspace.detailCrossFileCalls();
    inputs.crossFileCalledBy = workspace.detailCrossFileCalledBy();
    inputs.showsCalls = workspace.isInspectingSymbolContext();
    inputs.showsRouteCallers =
        workspace.inspectionSelection().kind == InspectionSelection::Case::Route;
    inputs.showsHttpRoutes =
        workspace.inspectionSelection().kind == InspectionSelection::Case::HttpCall;
    inputs.dependencies = analysis.dependencies;
    inputs.routes = analysis.routes;
    inputs.relatedFiles = analysis.relatedFiles;
    inputs.quickLinks = analysis.quickLinks;
    inputs.packageSummary = analysis.packageSummary;
    // Part of the comparison because cross-file rows print paths relative to the root: a new root
    // changes their text even when the edges are the same.
    inputs.rootPath = workspace.rootPath();
    if (m_shown && *m_shown == inputs) {
        return false;
    }
    m_shown = std::move(inputs);
    return true;
}

// Sections without data are left out, so the cards shown vary with the selection but their order
// is fixed. Call cards are the exception: once the kind of selection asks for one, it appears even
// when empty, with a notice inside.
QWidget* DetailPane::buildContent()
{
    const Inputs& inputs = *m_shown;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ContentView::headerCard(inputs.title, inputs.subtitle));

    QPointer<WorkspaceViewModel> workspace = m_workspace;
    // Turns an operation on the view model into a click handler without arguments. The QPointer
    // becomes null when the model is destroyed, so a late click does nothing. The operation is
    // copied into the handler, which outlives this function.
    const auto act = [workspace](auto operation) {
        return [workspace, operation] {
            if (workspace) {
                operation(*workspace);
            }
        };
    };

    // A signature with neither parameters nor a return type would give a card with no lines, so it
    // gets none.
    if (inputs.signature
        && (!inputs.signature->parameters.isEmpty() || inputs.signature->returnType)) {
        layout->addWidget(signatureCard(*inputs.signature));
    }
    if (!inputs.members.isEmpty()) {
        // The factory keeps its own copy because a lazy stack may ask for rows after m_shown has
        // been replaced. Qt's implicit sharing makes that copy cheap until one side is modified.
        // The lists below follow the same pattern.
        const QVector<SymbolItem> members = inputs.members;
        layout->addWidget(ContentView::sectionCard(
            QStringLiteral("Members"),
            listRows(members.size(), [members, act](int index, QWidget* parent) {
                const SymbolItem& member = members.at(index);
                return ContentView::selectionRow(
                    member.name, ContentView::symbolSubtitle(member), QStringLiteral("Inspect"),
                    act([member](WorkspaceViewModel& w) { w.inspectMember(member); }), parent);
            })));
    }
    // At most one branch runs, and a symbol context comes first. Only it passes cross-file edges,
    // and only its Called By card gets a caller total; the other two branches replace the default
    // empty text, which speaks of a symbol.
    if (inputs.showsCalls) {
        layout->addWidget(callCard(QStringLiteral("Calls"), inputs.calls, inputs.crossFileCalls,
                                   false, inputs.rootPath));
        layout->addWidget(callCard(QStringLiteral("Called By"), inputs.calledBy,
                                   inputs.crossFileCalledBy, true, inputs.rootPath,
                                   inputs.calledByTotal));
    } else if (inputs.showsHttpRoutes) {
        layout->addWidget(callCard(QStringLiteral("Calls"), inputs.calls, {}, false,
                                   inputs.rootPath, std::nullopt,
                                   tr("No route of the project matches this request.")));
    } else if (inputs.showsRouteCallers) {
        layout->addWidget(callCard(QStringLiteral("Called By"), inputs.calledBy, {}, true,
                                   inputs.rootPath, std::nullopt,
                                   tr("No HTTP calls to this route were found.")));
    }
    if (!inputs.dependencies.isEmpty()) {
        const QVector<DependencyItem> items = inputs.dependencies;
        layout->addWidget(ContentView::sectionCard(
            QStringLiteral("Dependencies"),
            listRows(items.size(), [items, act](int index, QWidget* parent) {
                const DependencyItem& item = items.at(index);
                return ContentView::selectionRow(
                    item.label, lineSubtitle(item.detail, item.type, item.line),
                    QStringLiteral("Inspect"),
                    act([item](WorkspaceViewModel& w) { w.inspectDependency(item); }), parent);
            })));
    }
    if (!inputs.routes.isEmpty()) {
        const QVector<RouteItem> items = inputs.routes;
        layout->addWidget(ContentView::sectionCard(
            QStringLiteral("Routes"),
            listRows(items.size(), [items, act](int index, QWidget* parent) {
                const RouteItem& item = items.at(index);
                const QString title =
                    item.label.isEmpty() ? item.method + QLatin1Char(' ') + item.path : item.label;
                // The line tells apart routes of one path declared more than once.
                QString subtitle = QStringLiteral("line ") + QString::number(item.line);
                if (!item.detail.isEmpty()) {
                    subtitle += QStringLiteral(" \u2022 ") + item.detail;
                }
                return ContentView::selectionRow(
                    title, subtitle, QStringLiteral("Inspect"),
                    act([item](WorkspaceViewModel& w) { w.inspectRoute(item); }), parent);
            })));
    }
    if (!inputs.relatedFiles.isEmpty()) {
        const QVector<RelatedFileItem> items = inputs.relatedFiles;
        layout->addWidget(ContentView::sectionCard(
            QStringLiteral("Related Files"),
            listRows(items.size(), [items, act](int index, QWidget* parent) {
                const RelatedFileItem& item = items.at(index);
                QWidget* row = ContentView::selectionRow(
                    item.label, item.type,
                    item.exists ? QStringLiteral("Open") : QStringLiteral("Missing"),
                    act([item](WorkspaceViewModel& w) { w.openRelatedFile(item); }), parent);
                // Disabling a widget disables its children as well, so the button reading
                // "Missing" cannot be clicked.
                row->setEnabled(item.exists);
                return row;
            })));
    }
    if (!inputs.quickLinks.isEmpty()) {
        const QVector<QuickLinkItem> items = inputs.quickLinks;
        layout->addWidget(ContentView::sectionCard(
            QStringLiteral("Quick Links"),
            listRows(items.size(), [items, act](int index, QWidget* parent) {
                const QuickLinkItem& item = items.at(index);
                // Only the button's word depends on this: an existing target such as
                // "/srv/app/main.py" reads "Open", while "main.py" reads "Inspect" even if it
                // exists. Both call activateQuickLink.
                const bool opens = item.exists && item.target.startsWith(QLatin1Char('/'));
                return ContentView::selectionRow(
                    item.label, item.detail.isEmpty() ? item.target : item.detail,
                    opens ? QStringLiteral("Open") : QStringLiteral("Inspect"),
                    act([item](WorkspaceViewModel& w) { w.activateQuickLink(item); }), parent);
            })));
    }
    // An entry point or a version alone does not bring up the card.
    if (!inputs.packageSummary.name.isEmpty() || !inputs.packageSummary.dependencies.isEmpty()) {
        layout->addWidget(packageCard(inputs.packageSummary));
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    layout->addStretch(1);
    return content;
}

// Each parameter becomes one line, leaving out the parts it lacks: name "count", type "int" and
// default "5" give "count: int = 5", and without the type "count = 5". The return type, if known,
// comes last.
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
        // A long type ends in "…" at the card's edge instead of widening the
        // pane; the tooltip holds the whole line.
        QLabel* label = elidedCardLabel(line, TextStyle::Caption);
        QFont mono = fixedPitchFont();
        // A QFont holds its size in points or in pixels, and pointSizeF is -1 when pixels were
        // set. Copying whichever one is in use keeps the caption size while the family changes.
        if (label->font().pointSizeF() > 0) {
            mono.setPointSizeF(label->font().pointSizeF());
        } else {
            mono.setPixelSize(label->font().pixelSize());
        }
        label->setFont(mono);
        label->setObjectName(QStringLiteral("signature-line"));
        labels.append(label);
    }
    return ContentView::sectionCard(QStringLiteral("Signature"), labels);
}

// Puts relations first and edges after them in one card. Each list is measured against the eager
// limit by itself: 150 relations and 250 edges give 150 rows and one lazy stack. The incoming flag
// turns the edges around and picks the default empty text.
QWidget* DetailPane::callCard(const QString& title, const QVector<SymbolRelationItem>& relations,
                              const QVector<CallEdge>& edges, bool incoming,
                              const QString& rootPath, std::optional<qint64> total,
                              const QString& emptyText)
{
    // The engine lists only the first callers of a symbol called from many files:
    // the card says how many there are, and that the list stops short.
    const bool cut = !relations.isEmpty() && total && *total > relations.size();
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    QList<QWidget*> rows = listRows(relations.size(), [relations, workspace](int index,
                                                                             QWidget* parent) {
        const SymbolRelationItem& item = relations.at(index);
        return ContentView::selectionRow(
            item.name, lineSubtitle(item.detail, item.kind, item.line), QStringLiteral("Inspect"),
            [workspace, item] {
                if (workspace) {
                    workspace->inspectRelation(item);
                }
            },
            parent);
    });
    // The factory holds this pane because crossFileRow reads m_workspace, so it must not be called
    // once the pane is gone.
    rows.append(
        listRows(edges.size(), [this, edges, incoming, rootPath](int index, QWidget* parent) {
            QWidget* row = crossFileRow(edges.at(index), incoming, rootPath);
            // crossFileRow creates its row without a parent, so the one given to the factory is
            // set afterwards. It is null when rows are built at once.
            row->setParent(parent);
            return row;
        }));
    // Needs both lists to be empty; edges alone are enough to suppress the notice.
    if (rows.isEmpty()) {
        rows.append(notice(!emptyText.isEmpty() ? emptyText
                           : incoming           ? tr("No incoming callers found for this symbol.")
                                                : tr("No outgoing calls found for this symbol.")));
    }
    // Here total is known to hold a value and relations to be non-empty, so this never meets the
    // empty notice above. With 50 relations and a total of 1200, a count goes to the front and the
    // closing note names the first 50 of 1200. Edges are not counted in either number, though
    // their rows stand before the closing note.
    if (cut) {
        QLabel* count = cardLabel(callerCount(relations.size(), total), TextStyle::Caption, true);
        count->setObjectName(QStringLiteral("caller-count"));
        rows.prepend(count);
        QLabel* end = notice(tr("The list shows the first %1 of %2 callers.")
                                 .arg(groupedNumber(relations.size()), groupedNumber(*total)));
        end->setObjectName(QStringLiteral("list-end-notice"));
        rows.append(end);
    }
    return ContentView::sectionCard(title, rows);
}

// After the turn, target.to and target.toName name the far end in both directions, so the rest
// needs no case for it. For an edge from load in a.py to save in b.py, an incoming row shows load
// in a.py, an outgoing one save in b.py. The line number is carried over unchanged.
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
    QLabel* name = elidedCardLabel(target.toName, TextStyle::Headline, false, row);
    name->setObjectName(QStringLiteral("row-title"));
    texts->addWidget(name);
    auto* where = new QHBoxLayout;
    where->setSpacing(8);
    QLabel* file = elidedCardLabel(tr("in ") + WorkspaceSupport::relativePath(target.to, rootPath),
                                   TextStyle::Caption, true, row);
    file->setObjectName(QStringLiteral("row-subtitle"));
    where->addWidget(file, 1);
    where->addWidget(ContentView::confidenceBadge(edge.confidence, row), 0, Qt::AlignVCenter);
    texts->addLayout(where);
    layout->addLayout(texts, 1);

    QPushButton* button = ContentView::rowActionButton(tr("Navigate"), row);
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    // With the row as context, the connection ends when the row is deleted. The target is captured
    // by value because it is a local that is gone by the time of a click.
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
        lines.append(elidedCardLabel(title, TextStyle::Headline));
    }
    if (!summary.main.isEmpty()) {
        lines.append(elidedCardLabel(tr("Main: ") + summary.main, TextStyle::Caption, true));
    }
    if (!summary.dependencies.isEmpty()) {
        lines.append(
            elidedCardLabel(tr("Dependencies: ") + QString::number(summary.dependencies.size()),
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
