// Filling the detail and code panes: one inspect operation per kind of item, the
// file as a whole, and the pending symbol a navigation asked for.

#include "ui/WorkspaceViewModel.h"

#include "model/SymbolTree.h"
#include "services/WorkspaceSupport.h"

#include <utility>

namespace corvalt::app {

namespace {

// Every word's first character upper case, the rest lower case.
QString capitalized(const QString& text)
{
    // Lowering the whole text first leaves just the word starts to raise: "http call" becomes
    // "Http Call". An underscore starts no word, so "type_alias" becomes "Type_alias".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r')) {
            // A run of blanks sets the flag again and again, so the next character is raised
            // however many blanks stand before it.
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

QString lineOr(const QString& detail, qint64 line)
{
    return detail.isEmpty() ? QStringLiteral("Line ") + QString::number(line) : detail;
}

} // namespace

void WorkspaceViewModel::inspectSymbol(const SymbolItem& symbol)
{
    // Differs from inspectMember just in the selection it records; the panes are filled the same
    // way for both.
    inspectSymbolAs(symbol, InspectionSelection::symbol(symbol));
}

void WorkspaceViewModel::inspectMember(const SymbolItem& symbol)
{
    inspectSymbolAs(symbol, InspectionSelection::member(symbol));
}

// Shared by symbols and members: the caller chooses how the selection is recorded, and every pane
// comes from the symbol and from m_selectedAnalysis. The symbol must therefore belong to the
// analysis on show, since the snippet takes that file's path and language.
void WorkspaceViewModel::inspectSymbolAs(const SymbolItem& symbol, InspectionSelection selection)
{
    // A line marked in an earlier excerpt is not a line of this one.
    m_snippetFocusLine = 0;
    publish(m_inspectionSelection, std::move(selection));
    publish(m_detailTitle, capitalized(symbol.kind) + QStringLiteral(": ") + symbol.name);
    publish(m_detailSubtitle, lineOr(symbol.detail, symbol.line));
    publish(m_detailMembers, symbol.members);
    publish(m_detailCalls, symbol.calls);
    publish(m_detailCalledBy, symbol.calledBy);
    publish(m_detailSignature, symbol.signature);
    QVector<CallEdge> calls;
    QVector<CallEdge> callers;
    // Edges are matched by name alone, so two symbols of one name in the file show the same edges.
    // The two tests are separate on purpose: an edge from "walk" to "walk" lands in both lists.
    for (const CallEdge& edge : m_selectedAnalysis.callEdges) {
        if (edge.fromName == symbol.name) {
            calls.append(edge);
        }
        if (edge.toName == symbol.name) {
            callers.append(edge);
        }
    }
    // Published even when nothing matched, so that the edges of the symbol shown before do not
    // stay beside this one.
    publish(m_detailCrossFileCalls, calls);
    publish(m_detailCrossFileCalledBy, callers);
    publish(m_selectedSnippet, WorkspaceSupport::snippetPayload(symbol, m_selectedAnalysis.path,
                                                                m_selectedAnalysis.language));
}

// Common path for items that are not declarations of the file. It empties the signature, members,
// calls and callers, so a caller that has calls or callers to show must publish them after this
// returns, as inspectRoute and inspectHttpCall do.
void WorkspaceViewModel::inspectItem(InspectionSelection selection, const QString& title,
                                     const QString& subtitle, const SnippetPayload& snippet,
                                     qint64 focusLine)
{
    // A plain assignment made ahead of the snippet's publish, so whatever reacts to the new
    // snippet finds the line that belongs to it.
    m_snippetFocusLine = focusLine;
    publish(m_detailSignature, std::nullopt);
    publish(m_inspectionSelection, std::move(selection));
    publish(m_detailTitle, title);
    publish(m_detailSubtitle, subtitle);
    publish(m_detailMembers, {});
    publish(m_detailCalls, {});
    publish(m_detailCalledBy, {});
    publish(m_selectedSnippet, snippet);
}

void WorkspaceViewModel::inspectDependency(const DependencyItem& dependency)
{
    // The subtitle falls back to the raw target when the dependency has no detail.
    inspectItem(InspectionSelection::dependency(dependency),
                QStringLiteral("Dependency: ") + dependency.label,
                dependency.detail.isEmpty() ? dependency.target : dependency.detail,
                WorkspaceSupport::snippetPayload(dependency, m_selectedAnalysis.path,
                                                 m_selectedAnalysis.language));
}

void WorkspaceViewModel::inspectRoute(const RouteItem& route)
{
    // A route without a label is named by its method and path, as in "GET /users".
    // applyPendingSymbol accepts that same form when it looks a route up by name.
    inspectItem(InspectionSelection::route(route),
                route.label.isEmpty() ? route.method + QLatin1Char(' ') + route.path : route.label,
                route.detail.isEmpty() ? QStringLiteral("Route") : route.detail,
                WorkspaceSupport::snippetPayload(route, m_selectedAnalysis.path,
                                                 m_selectedAnalysis.language));
    // The HTTP calls that reach the route are its callers.
    publish(m_detailCalledBy, route.calledFrom.value_or(QVector<SymbolRelationItem>()));
}

// Also where activateQuickLink ends for a link it cannot follow: the link is then described in the
// panes and the selected file stays.
void WorkspaceViewModel::inspectQuickLink(const QuickLinkItem& link)
{
    inspectItem(InspectionSelection::quickLink(link), QStringLiteral("Quick Link: ") + link.label,
                link.detail.isEmpty() ? link.target : link.detail,
                WorkspaceSupport::snippetPayload(link, m_selectedAnalysis.path,
                                                 m_selectedAnalysis.language));
}

// Follows the relation when its path is a file of the scanned tree, leaving the name and line for
// applyPendingSymbol. A relation with no path, or with one outside the tree, is described in the
// panes instead.
void WorkspaceViewModel::inspectRelation(const SymbolRelationItem& relation)
{
    if (relation.path) {
        // The path is used as an entry ID below, so it has to be in the tree first; a folder of
        // that path does not count.
        const auto inTree = std::find_if(
            m_scanResult.entries.begin(), m_scanResult.entries.end(),
            [&](const FileTreeEntry& e) { return e.path == *relation.path && !e.isDirectory; });
        if (inTree != m_scanResult.entries.end()) {
            m_pendingSymbolName = relation.name;
            m_pendingSymbolLine = relation.line;
            if (showsAnalysisKeptFromBefore()) {
                // Its line was taken before the files changed: the name alone is
                // looked for, rather than a line that may now be another's.
                m_pendingSymbolLine.reset();
            }
            // Without a kind, applyPendingSymbol neither looks for the nearest declaration nor
            // reports the place as gone. A relation that matches nothing falls through to its bare
            // line, if it still has one.
            m_pendingSymbolKind.reset();
            m_pendingTarget = relation.path;
            // setSelectedEntryID does nothing for the ID already selected, so a target in the file
            // on show has to be applied here.
            if (*relation.path == m_selectedAnalysis.path) {
                applyPendingSymbol();
            } else {
                setSelectedEntryID(*relation.path);
            }
            return;
        }
    }
    inspectItem(InspectionSelection::relation(relation),
                capitalized(relation.kind) + QStringLiteral(": ") + relation.name,
                lineOr(relation.detail, relation.line),
                WorkspaceSupport::snippetPayload(relation, m_selectedAnalysis.path,
                                                 m_selectedAnalysis.language));
}

void WorkspaceViewModel::inspectHttpCall(const HttpCallItem& call)
{
    const QString request = call.method + QLatin1Char(' ') + call.url;
    QString subtitle = call.via.isEmpty() ? QStringLiteral("request") : call.via;
    subtitle += call.fromName ? QStringLiteral(" in ") + *call.fromName
                              : QStringLiteral(" at the top level");
    subtitle += QStringLiteral(", line ") + QString::number(call.line);
    // The fallback snippet, made from the call's own data. It stays when no excerpt of the file
    // can be had around the line.
    SnippetPayload snippet = WorkspaceSupport::snippetPayload(
        QStringLiteral("http call"), request, m_selectedAnalysis.path, m_selectedAnalysis.language,
        call.line, QString(), subtitle, QStringLiteral("line_excerpt"), QStringLiteral("none"));
    qint64 focus = 0;
    // The excerpt and its focus line are taken together, because the line to mark has a meaning
    // only within that excerpt; otherwise focus stays 0.
    if (const std::optional<WorkspaceSupport::FileExcerpt> excerpt =
            WorkspaceSupport::fileExcerptAt(m_selectedAnalysis.path, m_selectedAnalysis.fileName,
                                            m_selectedAnalysis.language, call.line)) {
        snippet = excerpt->payload;
        focus = excerpt->focusLine;
    }
    inspectItem(InspectionSelection::httpCall(call), QStringLiteral("HTTP Call: ") + request,
                subtitle, snippet, focus);
    // Has to follow inspectItem, which empties the calls; the routes the request reaches are shown
    // as what it calls.
    publish(m_detailCalls, call.routes);
}

// Undoes what the inspect methods fill in, the cross-file lists included, and shows the file as a
// whole. It reads m_selectedAnalysis, so that must be set first; loadProject publishes the blank
// analysis before it calls this.
void WorkspaceViewModel::resetToFileContext()
{
    publish(m_inspectionSelection, InspectionSelection::file());
    publish(m_detailTitle, m_selectedAnalysis.fileName.isEmpty() ? QStringLiteral("Inspector")
                                                                 : m_selectedAnalysis.fileName);
    publish(m_detailSubtitle, m_selectedAnalysis.summary.isEmpty()
                                  ? QStringLiteral("Select a symbol to inspect it.")
                                  : m_selectedAnalysis.summary);
    publish(m_detailMembers, {});
    publish(m_detailCalls, {});
    publish(m_detailCalledBy, {});
    publish(m_detailCrossFileCalls, {});
    publish(m_detailCrossFileCalledBy, {});
    publish(m_detailSignature, std::nullopt);
    publish(m_selectedSnippet, WorkspaceSupport::snippetPayload(m_selectedAnalysis));
}

bool WorkspaceViewModel::showsAnalysisKeptFromBefore() const
{
    // Analysing the file on show again keeps its finished analysis on show until
    // the new one arrives.
    return m_isAnalyzingFile && m_analysisStatus == AnalysisStatus::Finished;
}

bool WorkspaceViewModel::isInspectingSymbolContext() const
{
    using Case = InspectionSelection::Case;
    const Case kind = m_inspectionSelection.kind;
    // A relation counts as symbol context, while a dependency, route, quick link, HTTP call or the
    // file itself does not.
    return kind == Case::Symbol || kind == Case::Member || kind == Case::Relation;
}

// Uses up what a navigation left behind and shows the best match in the analysis on show: a
// symbol, then a route, then a notice that the place is gone, then the bare line. The pending
// fields are cleared on the way, so a second call does not jump again.
void WorkspaceViewModel::applyPendingSymbol()
{
    // Taken and cleared in one step. A pending symbol, if there is one as well, is handled
    // afterwards and replaces this excerpt.
    if (const std::optional<qint64> open = std::exchange(m_pendingOpenLine, std::nullopt)) {
        showPendingLine(*open);
    }
    if (!m_pendingSymbolName) {
        return;
    }
    // Copied out before clearPendingPlace resets the members; the searches below work on the
    // copies.
    const QString name = *m_pendingSymbolName;
    const std::optional<qint64> line = m_pendingSymbolLine;
    const std::optional<QString> kind = m_pendingSymbolKind;
    clearPendingPlace();
    // The first match in document order: a symbol is tested before its members.
    const SymbolItem* symbol =
        findSymbol(m_selectedAnalysis.symbols, [&](const SymbolItem& candidate) {
            return candidate.name == name && (!line || candidate.line == *line);
        });
    if (symbol == nullptr && kind && line) {
        // Lines added or removed above it since its line was taken.
        symbol = nearestSymbol(m_selectedAnalysis.symbols, *kind, name, *line);
    }
    const auto route =
        std::find_if(m_selectedAnalysis.routes.begin(), m_selectedAnalysis.routes.end(),
                     [&](const RouteItem& candidate) {
                         // A route answers to its label or to method and path, and a known line
                         // has to match here too, with no search for a nearby one.
                         return (candidate.label == name
                                 || candidate.method + QLatin1Char(' ') + candidate.path == name)
                                && (!line || candidate.line == *line);
                     });
    if (symbol != nullptr) {
        // A symbol wins over a route of the same name. The copy keeps the item intact even if
        // m_selectedAnalysis is replaced while the panes are being filled.
        inspectSymbol(SymbolItem(*symbol));
    } else if (route != m_selectedAnalysis.routes.end()) {
        // An HTTP call followed to the route it reaches.
        inspectRoute(RouteItem(*route));
    } else if (kind && line) {
        // A declaration found earlier (a search hit, the place a Refresh kept) that
        // is gone: renamed or removed since. Whatever now stands at its old line
        // is another's, so the file is shown unmarked, saying so.
        showPlaceGone(*kind, name, *line);
    } else if (line) {
        // Not a declaration of the file (a route, a page's element): its line.
        showPendingLine(*line);
    }
}

void WorkspaceViewModel::showPlaceGone(const QString& kind, const QString& name, qint64 line)
{
    resetToFileContext();
    m_snippetFocusLine = 0;
    // Copied after resetToFileContext, which has just published the file's snippet; copied
    // earlier, it would still be the snippet of the item shown before.
    SnippetPayload payload = m_selectedSnippet;
    // One arg() call with all four values fills the places in a single pass, so a name that itself
    // holds "%1" is not expanded.
    payload.detail = QStringLiteral("The %1 %2 is no longer in %3 (it was at line %4).")
                         .arg(kind, name, m_selectedAnalysis.fileName, QString::number(line));
    publish(m_selectedSnippet, payload);
}

// Leaves m_pendingOpenLine alone: applyPendingSymbol takes that one itself, and loadProject resets
// it separately.
void WorkspaceViewModel::clearPendingPlace()
{
    m_pendingSymbolName.reset();
    m_pendingSymbolLine.reset();
    m_pendingSymbolKind.reset();
    m_pendingTarget.reset();
}

void WorkspaceViewModel::showPendingLine(qint64 line)
{
    // Lines count from 1. For a lower line, no file or no excerpt, the snippet and marked line on
    // show stay as they are.
    if (line < 1 || m_selectedAnalysis.path.isEmpty()) {
        return;
    }
    const std::optional<WorkspaceSupport::FileExcerpt> excerpt = WorkspaceSupport::fileExcerptAt(
        m_selectedAnalysis.path, m_selectedAnalysis.fileName, m_selectedAnalysis.language, line);
    if (!excerpt) {
        return;
    }
    m_snippetFocusLine = excerpt->focusLine;
    publish(m_selectedSnippet, excerpt->payload);
}

} // namespace corvalt::app
