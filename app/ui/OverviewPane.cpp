/*
 * Fills a column with cards about the open project and the selected file, and keeps the inspected
 * symbol's row marked and in view. readChanged() copies what the pane shows out of the workspace
 * into m_shown and tells whether it differs from the last copy; buildContent() makes the cards
 * from that copy, so one must exist by then. followInspection() has to run after a rebuild, since
 * the rebuild empties the mark and the rows it works on. Symbol rows are made by a factory that
 * shares m_markedRow with the pane, so rows made early and late agree on the mark.
 */
#include "ui/OverviewPane.h"

#include "model/SymbolTree.h"
#include "services/WorkspaceSupport.h"
#include "ui/Cards.h"
#include "ui/LazyRowStack.h"
#include "ui/WorkspaceViewModel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

namespace corvalt::app {

namespace {

// Also the strip that revealRow() keeps clear beyond a row it scrolls to.
constexpr int kRowSpacing = 12;
// Symbol rows stand closer, so a short window still shows eight of them.
constexpr int kSymbolRowSpacing = 4;
constexpr int kMemberInset = 16;
// A pane shorter than this (a window of about 940×540, where the sidebar turns
// compact too) could show only four symbol rows below the overview card. It
// keeps room for eight: the card drops its title, the cards their insets, and a
// symbol row holds its subtitle beside its name.
constexpr int kCompactBelow = 348;
// The normal and the compact measures are picked by m_compact while the cards are built, so a
// switch of layout shows only after a rebuild.
constexpr int kMargin = 10;
constexpr int kCompactMargin = 6;
constexpr int kCardSpacing = 16;
constexpr int kCompactCardSpacing = 6;
constexpr int kCardInset = 12;
constexpr int kCompactCardInset = 6;
constexpr int kCompactRowSpacing = 4;
constexpr int kCompactSymbolRowSpacing = 2;

// Without braces a UUID's text is 36 characters long, so a member's row id, two of them joined,
// has 72 and cannot equal a top-level row's.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A row of the symbol card, tinted while its symbol is the one inspected.
class SymbolRowFrame : public QWidget {
public:
    // The index is the row's place in m_rows; followInspection() and focusRowButton() find a row's
    // frame by it.
    SymbolRowFrame(int index, QWidget* parent) : QWidget(parent), m_index(index)
    {
        setObjectName(QStringLiteral("symbol-row"));
        setProperty("marked", false);
    }

    int index() const { return m_index; }

    // A dynamic property does not repaint a widget when it changes, hence the update(); setting
    // the same mark again costs no repaint.
    void setMarked(bool marked)
    {
        if (property("marked").toBool() != marked) {
            setProperty("marked", marked);
            update();
        }
    }

protected:
    // An unmarked row paints nothing, so the card behind it shows through; a marked one gets the
    // palette's highlight at 35% opacity.
    void paintEvent(QPaintEvent*) override
    {
        if (!property("marked").toBool()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.35);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, tint);
    }

private:
    int m_index;
};

// The parent may be null, as it is for the summary card: the row then gets its parent when it is
// added to a line's layout.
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
    // projectSummaryCard() finds the label again by this name, so the two must change together.
    valueText->setObjectName(QStringLiteral("summary-value"));
    valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(labelText);
    layout->addWidget(valueText, 1);
    return row;
}

} // namespace

namespace ContentView {

// Goes one level deep: a member's own members get no row, and inspectedRow() leads them to a row
// that holds them.
QVector<SymbolRow> overviewRows(const QVector<SymbolItem>& symbols)
{
    QVector<SymbolRow> rows;
    rows.reserve(symbols.size());
    for (const SymbolItem& symbol : symbols) {
        const QString parentId = uuidText(symbol.id);
        rows.append(SymbolRow{parentId, symbol, false});
        for (const SymbolItem& member : symbol.members) {
            // The parent's id in front keeps the row ids apart when members of two different
            // parents have equal ids.
            rows.append(SymbolRow{parentId + uuidText(member.id), member, true});
        }
    }
    return rows;
}

QString symbolSubtitle(const SymbolItem& symbol)
{
    // Kind and line are put in unconditionally; only the parts added after them depend on there
    // being something to tell.
    QStringList parts{symbol.kind, QStringLiteral("line ") + QString::number(symbol.line)};
    if (!symbol.detail.isEmpty()) {
        parts.append(symbol.detail);
    }
    if (!symbol.calls.isEmpty()) {
        const int count = symbol.calls.size();
        parts.append(groupedNumber(count) + QStringLiteral(" call") + (count == 1 ? "" : "s"));
    }
    if (!symbol.calledBy.isEmpty()) {
        parts.append(callerCount(symbol.calledBy.size(), symbol.calledByTotal));
    }
    return parts.join(QStringLiteral(" \u2022 "));
}

// Tries the closest match first: a relation by name and line, a symbol by id and case, then by id
// alone, then by the row that contains it. An empty list gives -1.
int inspectedRow(const QVector<SymbolRow>& rows, const InspectionSelection& selection)
{
    using Case = InspectionSelection::Case;
    if (selection.kind == Case::Relation) {
        const auto* relation = std::get_if<SymbolRelationItem>(&selection.payload);
        // A relation without a positive line matches nothing, so a missing line is never taken for
        // a place in the file.
        for (int index = 0; relation != nullptr && relation->line > 0 && index < rows.size();
             ++index) {
            const SymbolItem& symbol = rows.at(index).symbol;
            if (symbol.name == relation->name && symbol.line == relation->line) {
                return index;
            }
        }
        return -1;
    }
    const auto* item = std::get_if<SymbolItem>(&selection.payload);
    // Payload and kind must both fit: a symbol held under some other kind marks no row.
    if (item == nullptr || (selection.kind != Case::Symbol && selection.kind != Case::Member)) {
        return -1;
    }
    // Equal descriptors give equal ids: the row of the inspected case comes first.
    const bool member = selection.kind == Case::Member;
    // Remembers the first row with the right id but the other case. With one id at row 0 as a
    // symbol and at row 3 as a member, a member selection gives 3; without row 3 it falls back to
    // 0.
    int sameId = -1;
    for (int index = 0; index < rows.size(); ++index) {
        if (rows.at(index).symbol.id == item->id) {
            if (rows.at(index).isMember == member) {
                return index;
            }
            if (sameId < 0) {
                sameId = index;
            }
        }
    }
    if (sameId >= 0) {
        return sameId;
    }
    // A symbol nested deeper than the list goes: the listed row that holds it.
    for (int index = 0; index < rows.size(); ++index) {
        // Ids that have a row of their own were matched above, so a hit here lies below the listed
        // levels. The first holding row in list order wins.
        const SymbolItem& holder = rows.at(index).symbol;
        if (findSymbol(holder.members,
                       [&](const SymbolItem& candidate) { return candidate.id == item->id; })
            != nullptr) {
            return index;
        }
    }
    return -1;
}

OverviewPane* overviewPane(WorkspaceViewModel& workspace, QWidget* parent)
{
    return new OverviewPane(workspace, parent);
}

} // namespace ContentView

// Compares every field of Inputs. A new field has to be added here too, or a change in it alone
// would leave the old cards standing. The symbol list comes last, so a difference in a cheaper
// field is found before the list is walked.
bool OverviewPane::Inputs::operator==(const Inputs& other) const
{
    return totalFiles == other.totalFiles && totalDirectories == other.totalDirectories
           && mainEntryPoint == other.mainEntryPoint && rootPath == other.rootPath
           && path == other.path && fileName == other.fileName && summary == other.summary
           && folderSelected == other.folderSelected && status == other.status
           && folderTitle == other.folderTitle && folderText == other.folderText
           && httpCalls == other.httpCalls && binary == other.binary && symbols == other.symbols;
}

// These four stand for the whole payload: a change elsewhere in the inspected item does not count
// as a new inspection and does not scroll the pane.
bool OverviewPane::Inspected::operator==(const Inspected& other) const
{
    return kind == other.kind && id == other.id && name == other.name && line == other.line;
}

OverviewPane::OverviewPane(WorkspaceViewModel& workspace, QWidget* parent)
    : RebuildingPane(workspace, QStringLiteral("overview-pane"), parent)
{
    // Qt calls slots in the order they were connected, so anything follow() connects to the same
    // signal runs before the lambda below.
    follow();
    // After the content is rebuilt for the same change.
    connect(&workspace, &WorkspaceViewModel::changed, this, [this] { followInspection(); });
    // Takes up an inspection that already stands, for which no further signal need come.
    followInspection();
}

// Finds the viewport to watch each time the pane gets another parent, as the pane may be built
// first and put into its scroll area later.
bool OverviewPane::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // In a scrolling container the pane is as tall as its content: the
        // container's viewport tells how much of it shows.
        if (m_viewport) {
            // The former viewport would otherwise go on passing its events through this pane.
            m_viewport->removeEventFilter(this);
        }
        // A scroll area's widget is a child of the viewport and the viewport a child of the area,
        // hence the two steps up.
        QWidget* parent = parentWidget();
        auto* area = parent != nullptr ? qobject_cast<QAbstractScrollArea*>(parent->parentWidget())
                                       : nullptr;
        // Any other parent gives null, and m_compact then keeps its last value, as only a resize
        // of the viewport changes it.
        m_viewport = area != nullptr && area->viewport() == parent ? parent : nullptr;
        if (m_viewport) {
            m_viewport->installEventFilter(this);
        }
    }
    return RebuildingPane::event(event);
}

bool OverviewPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        // Depends only on the height the window gives, never on the content.
        const bool compact = m_viewport->height() < kCompactBelow;
        // Only crossing the limit leads to a rebuild: shrinking from 400 to 348 changes nothing,
        // while 347 turns the pane compact.
        if (compact != m_compact) {
            m_compact = compact;
            // The inputs may be the same as before; readChanged() still reports a change, because
            // m_builtCompact no longer equals m_compact.
            syncWithWorkspace();
            // A resize brings no changed signal of the workspace, so the mark and the selection
            // text lost with the old cards are restored here.
            followInspection();
        }
    }
    return RebuildingPane::eventFilter(watched, event);
}

// Gathers a fresh copy and keeps it only when it differs from the one on show, or when the layout
// does. False leaves m_shown and the cards as they are, which spares a rebuild on changes that do
// not concern this pane.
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
    // Without a selected entry this is false, so the pane goes on to the cases for a file or an
    // open folder.
    inputs.folderSelected = entry && entry->isDirectory;
    inputs.status = workspace.analysisStatus();
    // A list the analysis does not give and an empty one come to the same here: no calls to show.
    inputs.httpCalls = analysis.httpCalls.value_or(QVector<HttpCallItem>());
    const SnippetPayload& snippet = workspace.selectedSnippet();
    // Preview and analysis must be of the same file, or one file's binary flag would be put on
    // another. An empty path is ruled out, since two empty paths would compare equal.
    inputs.binary = snippet.isBinary && !analysis.path.isEmpty() && snippet.path == analysis.path;
    // The folder's message is asked for only when no file is analysed and an ended scan of an open
    // folder counted no files. Otherwise the title stays empty, which overviewSection() takes as
    // nothing to say.
    if (analysis.path.isEmpty() && !workspace.rootPath().isEmpty() && !workspace.isScanning()
        && summary.totalFiles == 0) {
        std::tie(inputs.folderTitle, inputs.folderText) = workspace.openFolderMessage();
    }
    if (m_shown && *m_shown == inputs && m_builtCompact == m_compact) {
        return false;
    }
    m_shown = std::move(inputs);
    return true;
}

// Needs a copy in m_shown, so readChanged() must have returned true at least once before.
QWidget* OverviewPane::buildContent()
{
    const Inputs& inputs = *m_shown;
    // Makes the next followInspection() run in full even if the inspection is the same, since the
    // new labels and rows know nothing of it yet.
    m_rebuilt = true;
    m_builtCompact = m_compact;
    const int margin = m_compact ? kCompactMargin : kMargin;
    // This is the pane's own layout; from the declaration below on, the name means the new
    // content's.
    layout()->setContentsMargins(margin, margin, margin, margin);
    // Everything that refers to the old cards is let go first. The card builders set these members
    // again only when there is a symbol list or a selected file, and followInspection() passes
    // over the ones left null.
    m_rows.clear();
    m_stack = nullptr;
    m_selectionValue = nullptr;
    *m_markedRow = -1;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_compact ? kCompactCardSpacing : kCardSpacing);
    layout->addWidget(projectSummaryCard(inputs));
    layout->addWidget(overviewSection(inputs));
    // Only beside symbols: without them overviewSection() itself returns the call card, and the
    // calls would stand there twice.
    if (!inputs.symbols.isEmpty() && !inputs.httpCalls.isEmpty()
        && inputs.status == WorkspaceViewModel::AnalysisStatus::Finished) {
        layout->addWidget(httpCallCard(inputs));
    }
    // Takes up the spare height, so short cards stay at the top instead of spreading out.
    layout->addStretch(1);
    return content;
}

// Files and Folders are always shown; Entry and Selection join them only when their paths are
// known, so there are two to four rows.
QWidget* OverviewPane::projectSummaryCard(const Inputs& inputs)
{
    QList<QWidget*> rows{
        summaryRow(tr("Files"), groupedNumber(inputs.totalFiles), nullptr),
        summaryRow(tr("Folders"), groupedNumber(inputs.totalDirectories), nullptr)};
    if (!inputs.mainEntryPoint.isEmpty()) {
        rows.append(summaryRow(
            tr("Entry"), WorkspaceSupport::relativePath(inputs.mainEntryPoint, inputs.rootPath),
            nullptr));
    }
    if (!inputs.path.isEmpty()) {
        rows.append(summaryRow(tr("Selection"), inputs.fileName, nullptr));
        // Kept so that followInspection() can rewrite the value in place, without a rebuild for
        // each inspected symbol.
        m_selectionValue = rows.last()->findChild<QLabel*>(QStringLiteral("summary-value"));
    }
    // Two rows to a line: the card leaves the pane's height to the symbols.
    QList<QWidget*> lines;
    // With Files, Folders and Selection, the first line takes rows 0 and 1 and the second takes
    // row 2 and a stretch.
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
            // Shares the line with the lone row, which would otherwise run across the whole card.
            layout->addStretch(1);
        }
        lines.append(line);
    }
    CardFrame* card = ContentView::sectionCard(QStringLiteral("Overview"), lines);
    if (m_compact) {
        // The rows say what they are; the title stays as the card's tooltip.
        card->findChild<QLabel*>(QStringLiteral("card-title"))->hide();
        card->setToolTip(QStringLiteral("Overview"));
        card->contentLayout()->setContentsMargins(kCardInset, kCompactCardInset, kCardInset,
                                                  kCompactCardInset);
        card->contentLayout()->setSpacing(kCompactRowSpacing);
    }
    return card;
}

// Returns one card, and the first case that fits wins, so the order carries meaning. Pending and
// Failed stand before the checks on symbols; an analysis without a result would otherwise be
// reported as a file without declarations.
QWidget* OverviewPane::overviewSection(const Inputs& inputs)
{
    // A folder's summary comes before any state of the analysis.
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
    if (!inputs.folderTitle.isEmpty()) {
        return ContentView::headerCard(inputs.folderTitle, inputs.folderText);
    }
    if (inputs.binary) {
        // What the code pane says of it: whatever the engine read in the text
        // before its first NUL byte is no structure of the file.
        return ContentView::headerCard(QStringLiteral("Binary File"),
                                       WorkspaceSupport::binaryFileNotice(inputs.fileName));
    }
    // The case is told by the summary's opening words: with other wording such a file would fall
    // through to the cases below.
    if (inputs.symbols.isEmpty() && inputs.summary.startsWith(QLatin1String("Analysis skipped"))) {
        // The engine's reason, with the file's size when it was too large.
        return ContentView::headerCard(inputs.summary.contains(QLatin1String("too large"))
                                           ? QStringLiteral("File Too Large")
                                           : QStringLiteral("Analysis Skipped"),
                                       inputs.summary);
    }
    if (inputs.symbols.isEmpty() && !inputs.httpCalls.isEmpty()) {
        // A script or page whose requests stand outside any declaration.
        return httpCallCard(inputs);
    }
    if (inputs.symbols.isEmpty()) {
        return ContentView::headerCard(
            QStringLiteral("No Symbols"),
            QStringLiteral("No structured declarations found in this file."));
    }
    // Reached only with at least one symbol, so the card has a row to show.
    return symbolCard(inputs);
}

QWidget* OverviewPane::symbolCard(const Inputs& inputs)
{
    // The card's look, but its rows are made only as they scroll into view.
    const bool compact = m_compact;
    auto* card = new CardFrame(compact ? kCompactRowSpacing : kRowSpacing);
    card->setObjectName(QStringLiteral("symbol-card"));
    if (compact) {
        card->contentLayout()->setContentsMargins(kCardInset, kCompactCardInset, kCardInset,
                                                  kCompactCardInset);
    }
    QLabel* heading = cardLabel(tr("Symbols"), TextStyle::Headline, false, card);
    heading->setObjectName(QStringLiteral("card-title"));
    card->contentLayout()->addWidget(heading);

    // The member serves followInspection() and the keyboard steps; the factory below holds its own
    // copy, which stays whole when a rebuild clears m_rows.
    m_rows = ContentView::overviewRows(inputs.symbols);
    const QVector<ContentView::SymbolRow> rows = m_rows;
    // Rows and their buttons may outlast the workspace, so the handlers hold a guarded pointer and
    // test it at each use.
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    // Shares the number itself, not its value of now: a row made after a change of inspection
    // reads the current mark. The pane must therefore write through m_markedRow and not replace
    // it.
    const std::shared_ptr<const int> marked = m_markedRow;
    auto* stack = new LazyRowStack(
        rows.size(), compact ? kCompactSymbolRowSpacing : kSymbolRowSpacing,
        [rows, workspace, marked, compact](int index, QWidget* parent) {
            const ContentView::SymbolRow& row = rows.at(index);
            auto* holder = new SymbolRowFrame(index, parent);
            holder->setMarked(index == *marked);
            holder->setProperty("rowId", row.id);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(row.isMember ? kMemberInset : 0, 0, 0, 0);
            layout->setSpacing(12);
            if (row.isMember) {
                auto* bar = new QWidget(holder);
                bar->setObjectName(QStringLiteral("member-bar"));
                bar->setFixedWidth(2);
                // A plain widget paints its palette's window colour only with this set; without it
                // the bar would not show.
                bar->setAutoFillBackground(true);
                QPalette palette = bar->palette();
                palette.setColor(QPalette::Window, QColor::fromRgbF(0.92, 0.92, 0.94, 0.3));
                bar->setPalette(palette);
                layout->addWidget(bar);
            }
            // The button's handler captures this copy, so it does not depend on the factory's list
            // staying alive.
            const SymbolItem symbol = row.symbol;
            const bool member = row.isMember;
            layout->addWidget(
                ContentView::selectionRow(
                    symbol.name, ContentView::symbolSubtitle(symbol), QStringLiteral("Inspect"),
                    [workspace, symbol, member] {
                        if (!workspace) {
                            return;
                        }
                        if (member) {
                            workspace->inspectMember(symbol);
                        } else {
                            workspace->inspectSymbol(symbol);
                        }
                    },
                    nullptr,
                    compact ? ContentView::RowTexts::Inline : ContentView::RowTexts::Stacked),
                1, Qt::AlignVCenter);
            return holder;
        });
    card->contentLayout()->addWidget(stack);
    m_stack = stack;
    // The list takes the focus by a click or from code, but is no stop for the Tab key.
    stack->setFocusPolicy(Qt::ClickFocus);
    connect(stack, &LazyRowStack::stepRequested, this, [this, workspace](int fromRow, int delta) {
        if (!workspace || m_rows.isEmpty()) {
            return;
        }
        // A negative fromRow means that the step starts from no particular row, so the marked one
        // serves.
        const int from = fromRow >= 0 ? fromRow : *m_markedRow;
        // With five rows, a step of 1 from row 4 stays at 4 and ends below without inspecting
        // again, and a step of 10 from row 2 gives 4. With no row marked, any step goes to row 0.
        const int to = from < 0 ? 0 : qBound(0, from + delta, int(m_rows.size()) - 1);
        if (to == from) {
            return;
        }
        const ContentView::SymbolRow& row = m_rows.at(to);
        // The list keeps the keyboard while the chosen row's button may come and go.
        m_stack->setFocus(Qt::OtherFocusReason);
        if (row.isMember) {
            workspace->inspectMember(row.symbol);
        } else {
            workspace->inspectSymbol(row.symbol);
        }
    });
    return card;
}

// Used in place of the symbol list when a file has calls but no symbols, and as a further card
// when it has both.
QWidget* OverviewPane::httpCallCard(const Inputs& inputs)
{
    // The file's requests, each with the routes it reaches.
    const QVector<HttpCallItem> calls = inputs.httpCalls;
    QPointer<WorkspaceViewModel> workspace = m_workspace;
    QList<QWidget*> rows;
    for (const HttpCallItem& call : calls) {
        QStringList parts{call.via.isEmpty() ? QStringLiteral("request") : call.via,
                          QStringLiteral("line ") + QString::number(call.line)};
        if (call.fromName) {
            parts.append(QStringLiteral("in ") + *call.fromName);
        }
        QStringList reached;
        for (const SymbolRelationItem& route : call.routes) {
            // With its line: one path may be declared more than once.
            reached.append(
                route.name + QStringLiteral(" in ")
                + route.path.value_or(QString()).section(QLatin1Char('/'), -1)
                + (route.line > 0 ? QLatin1Char(':') + QString::number(route.line) : QString()));
        }
        parts.append(reached.isEmpty() ? QStringLiteral("no route found")
                                       : QStringLiteral("→ ") + reached.join(QStringLiteral(", ")));
        // The handler keeps its own copy of the call, because the list it came from ends with this
        // method.
        QWidget* row = ContentView::selectionRow(call.method + QLatin1Char(' ') + call.url,
                                                 parts.join(QStringLiteral(" • ")),
                                                 QStringLiteral("Inspect"), [workspace, call] {
                                                     if (workspace) {
                                                         workspace->inspectHttpCall(call);
                                                     }
                                                 });
        rows.append(row);
    }
    return ContentView::sectionCard(QStringLiteral("HTTP Calls"), rows);
}

void OverviewPane::followInspection()
{
    if (!m_workspace) {
        return;
    }
    const InspectionSelection& selection = m_workspace->inspectionSelection();
    Inspected inspected;
    // Set first for payloads that are neither symbol nor relation: those compare by kind alone,
    // with the other fields at their defaults.
    inspected.kind = selection.kind;
    if (const auto* symbol = std::get_if<SymbolItem>(&selection.payload)) {
        inspected = {selection.kind, symbol->id, symbol->name, symbol->line};
    } else if (const auto* relation = std::get_if<SymbolRelationItem>(&selection.payload)) {
        inspected = {selection.kind, relation->id, relation->name, relation->line};
    }
    // The rebuilt flag stands first so that it is read and cleared on every pass. If nothing was
    // rebuilt and the inspection is the same, stopping here also keeps an unrelated change from
    // scrolling the pane back to the marked row.
    if (!std::exchange(m_rebuilt, false) && m_followed && *m_followed == inspected) {
        return;
    }
    m_followed = inspected;

    const int row = ContentView::inspectedRow(m_rows, selection);
    *m_markedRow = row;
    if (m_stack) {
        // Covers the rows made so far; later ones take the mark from the factory. The cast is
        // dynamic_cast because SymbolRowFrame has no Q_OBJECT for qobject_cast to rely on.
        for (QObject* child : m_stack->children()) {
            if (auto* frame = dynamic_cast<SymbolRowFrame*>(child)) {
                frame->setMarked(frame->index() == row);
            }
        }
    }
    if (m_selectionValue) {
        // A symbol of the file is named with it; a call inspected where it stands
        // only when the list holds it.
        using Case = InspectionSelection::Case;
        const bool symbol = inspected.kind == Case::Symbol || inspected.kind == Case::Member;
        // Inspecting "parse" in "main.cpp" gives "parse in main.cpp"; anything without a row that
        // is neither symbol nor member leaves the file name alone. m_shown is set here, as only a
        // build sets the label.
        const QString text = symbol || row >= 0 ? inspected.name + tr(" in ") + m_shown->fileName
                                                : m_shown->fileName;
        m_selectionValue->setText(text);
        m_selectionValue->setToolTip(text);
    }
    if (row >= 0) {
        revealRow(row);
    }
}

void OverviewPane::revealRow(int row)
{
    // Once the new content has its place: on the next turn of the event loop,
    // after a navigation has scrolled the pane back to the top.
    QPointer<LazyRowStack> stack = m_stack;
    QMetaObject::invokeMethod(
        this,
        [stack, row] {
            // A rebuild between the request and this turn may have removed the list, and the
            // guarded pointer is then null.
            if (!stack || row >= stack->rowCount()) {
                return;
            }
            QScrollArea* scroll = nullptr;
            // Climbs to the nearest enclosing scroll area; a pane that stands in none has nothing
            // to scroll.
            for (QWidget* up = stack->parentWidget(); up != nullptr && scroll == nullptr;
                 up = up->parentWidget()) {
                scroll = qobject_cast<QScrollArea*>(up);
            }
            if (scroll == nullptr || scroll->widget() == nullptr) {
                return;
            }
            // Delivers the waiting layout requests now, so that the row's place is measured in the
            // new arrangement and not the old.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            stack->scrollToRow(row);
            const QRect place = stack->rowRect(row);
            const QPoint centre = stack->mapTo(scroll->widget(), place.center());
            // The margin is counted from the row's centre: for a row 40 high it is 20 + 12 = 32,
            // which shows the whole row and 12 more on either side.
            scroll->ensureVisible(centre.x(), centre.y(), 0, place.height() / 2 + kRowSpacing);
            // The Inspect button that led here may have gone with its pane (a
            // call into another file): the keyboard goes on from the row shown.
            if (QApplication::focusWidget() == nullptr) {
                focusRowButton(stack, row, 1);
            }
        },
        Qt::QueuedConnection);
}

// Static, so a waiting retry depends on the list and not on the pane.
void OverviewPane::focusRowButton(QPointer<LazyRowStack> stack, int row, int retries)
{
    if (!stack) {
        return;
    }
    for (QObject* child : stack->children()) {
        auto* frame = dynamic_cast<SymbolRowFrame*>(child);
        if (frame != nullptr && frame->index() == row) {
            if (auto* button = frame->findChild<QAbstractButton*>()) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    // The row is made once the list has filled its view.
    if (retries > 0) {
        // With one retry there are two attempts at most, the second on a later turn. The list is
        // the call's context object, so Qt drops the call if the list is destroyed first.
        QMetaObject::invokeMethod(
            stack, [stack, row, retries] { focusRowButton(stack, row, retries - 1); },
            Qt::QueuedConnection);
    }
}

} // namespace corvalt::app
