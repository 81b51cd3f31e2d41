#pragma once

#include "bridge/AnalysisRequest.h"
#include "model/SymbolSearchResult.h"
#include "model/WorkspaceRecords.h"
#include "services/ProjectScanner.h"
#include "ui/FileRevision.h"
#include "ui/InspectionSelection.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvalt::app {

// The app's one view model: all workspace state, on the GUI thread. Jobs (folder
// scan, index build, file analysis, search) do their work on pool threads and
// hand results back here, where a result is applied only while its job is still
// current. Every assignment of a published member emits changed(), even of an
// equal value.
class WorkspaceViewModel : public QObject {
    Q_OBJECT

public:
    // What the selected analysis on show is: nothing yet (no folder, a folder
    // summary), the stand-in of a file whose analysis runs, a finished analysis, or
    // the account of a failed one.
    enum class AnalysisStatus { None, Pending, Finished, Failed };

    explicit WorkspaceViewModel(QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // Published members.
    const QString& rootPath() const { return m_rootPath; }
    const ProjectScanResult& scanResult() const { return m_scanResult; }
    const std::optional<QString>& selectedEntryID() const { return m_selectedEntryID; }
    const FileAnalysis& selectedAnalysis() const { return m_selectedAnalysis; }
    const SnippetPayload& selectedSnippet() const { return m_selectedSnippet; }
    const QString& detailTitle() const { return m_detailTitle; }
    const QString& detailSubtitle() const { return m_detailSubtitle; }
    const QVector<SymbolItem>& detailMembers() const { return m_detailMembers; }
    const QVector<SymbolRelationItem>& detailCalls() const { return m_detailCalls; }
    const QVector<SymbolRelationItem>& detailCalledBy() const { return m_detailCalledBy; }
    const QVector<CallEdge>& detailCrossFileCalls() const { return m_detailCrossFileCalls; }
    const QVector<CallEdge>& detailCrossFileCalledBy() const { return m_detailCrossFileCalledBy; }
    const QString& statusMessage() const { return m_statusMessage; }
    // The heading and text for an open folder with no file on show: unreadable,
    // empty, or holding no file the app analyses. Every pane says the same.
    std::pair<QString, QString> openFolderMessage() const;
    const QString& errorMessage() const { return m_errorMessage; }
    const InspectionSelection& inspectionSelection() const { return m_inspectionSelection; }
    bool isScanning() const { return m_isScanning; }
    bool isAnalyzingFile() const { return m_isAnalyzingFile; }
    bool isIndexing() const { return m_isIndexing; }
    const std::optional<SignatureInfo>& detailSignature() const { return m_detailSignature; }
    const QString& searchQuery() const { return m_searchQuery; }
    const QString& searchKinds() const { return m_searchKinds; }
    const QVector<SymbolSearchResult>& searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }
    // The last search failed: its empty list is no answer.
    bool searchFailed() const { return m_searchFailed; }
    bool searchFocusRequested() const { return m_searchFocusRequested; }
    const QSet<QString>& expandedFolders() const { return m_expandedFolders; }
    bool indexReady() const { return m_indexReady; }
    AnalysisStatus analysisStatus() const { return m_analysisStatus; }
    // The line of the shown excerpt that a navigation asked for (1 = its first
    // line), or 0; the code pane scrolls to it and marks it.
    qint64 snippetFocusLine() const { return m_snippetFocusLine; }
    // A search typed while the index is built waits for the build to end.
    bool searchWaitsForIndex() const { return m_searchWaitsForIndex; }
    // How far the running index build has come, as the engine reports it.
    struct IndexBuildProgress {
        qint64 done = 0;
        qint64 total = 0;
        friend bool operator==(const IndexBuildProgress& a, const IndexBuildProgress& b)
        {
            return a.done == b.done && a.total == b.total;
        }
    };
    // Nothing before the first report and after the build ends; a stopped
    // build keeps where it got to.
    const std::optional<IndexBuildProgress>& indexProgress() const { return m_indexProgress; }
    // Replaced by every loadProject: work captured under an older value is stale.
    const QUuid& generation() const { return m_generation; }

    // Written by the views; the three observed members react on a real change.
    void setSelectedEntryID(const std::optional<QString>& id);
    void setSearchQuery(const QString& query);
    void setSearchKinds(const QString& kinds);
    void setSearchFocusRequested(bool requested);

    // Folder loading (the chooser asks for a folder; tests replace it).
    void openFolder();
    void loadProject(const QString& path);
    std::function<QString()> folderChooser;
    // Where the chooser starts: the open folder's parent, else the home folder.
    QString folderChooserStart() const;
    // Reads folders on the pool, a copy per scan; tests replace how it opens them.
    ProjectScanner scanner;

    // Stops the running index build. The engine keeps what it analysed, so the
    // next build (Refresh) goes on from there.
    void cancelIndexBuild();
    // The index build's time limit in seconds; none is the runner's own. Tests
    // shorten it.
    std::optional<double> indexTimeLimit;

    // File analysis.
    void refreshCurrentFile();
    // The user closed the error banner.
    void dismissError();

    // Inspection.
    void inspectSymbol(const SymbolItem& symbol);
    void inspectMember(const SymbolItem& symbol);
    void inspectDependency(const DependencyItem& dependency);
    void inspectRoute(const RouteItem& route);
    void inspectQuickLink(const QuickLinkItem& link);
    void inspectRelation(const SymbolRelationItem& relation);
    // One HTTP request of the file: the routes it reaches are its calls.
    void inspectHttpCall(const HttpCallItem& call);
    void resetToFileContext();
    bool isInspectingSymbolContext() const;

    // Tree rows, navigation and file actions.
    const QVector<FileTreeEntry>& entries() const { return m_scanResult.entries; }
    std::optional<FileTreeEntry> selectedEntry() const;
    QVector<FileTreeEntry> visibleEntries() const;
    void toggleFolder(const FileTreeEntry& entry);
    void openSearchResult(const SymbolSearchResult& hit);
    void activateQuickLink(const QuickLinkItem& link);
    void openRelatedFile(const RelatedFileItem& item);
    void navigateToCallEdge(const CallEdge& edge);
    QString selectedItemPath() const;
    bool selectedItemExists() const;
    void openSelectedItemInDefaultEditor();
    void revealSelectedItemInFolder();
    // Hands a location to the desktop and says whether the desktop took it; tests
    // replace it.
    std::function<bool(const QUrl&)> urlOpener;

signals:
    void changed();

private:
    friend struct WorkspaceViewModelTestAccess;

    // A job's task: cancelling it only makes its apply step drop the result.
    struct JobToken {
        bool cancelled = false;
    };
    using Token = std::shared_ptr<JobToken>;

    template <class T>
    void publish(T& member, std::common_type_t<T> value)
    {
        member = std::move(value);
        emit changed();
    }

    void startProjectIndex();
    // A build stopped by its time limit: it goes on while each run gets further.
    void indexBuildStopped(std::optional<IndexBuildProgress> reachedBefore);
    static QString indexReachedText(const std::optional<IndexBuildProgress>& progress);
    void selectCurrentEntry();
    void showFolderSummary(const FileTreeEntry& folder);
    void startAnalysisJob(const FileTreeEntry& entry);
    void showAnalysis(const FileAnalysis& analysis, const FileTreeEntry& entry);
    void showFailure(const FileTreeEntry& entry, const QString& summary, const QString& error);
    void showMissingFile(const QString& path);
    // "Cannot read folder src: Permission denied."
    static QString unreadableFolderText(const QString& path, const QString& cause);
    void rescanFolder();
    // Reads the open folder on the pool; `scanned` runs on this thread unless
    // the folder was closed or scanned again meanwhile.
    void scanFolder(std::function<void(const ProjectScanResult&)> scanned);
    void keepShownPlace();
    std::optional<FileTreeEntry> entryOutsideTree(const QString& path) const;
    void showPendingLine(qint64 line);
    void expandAncestorFolders(const QString& path);
    void updateSearch();
    void startSearchEngine(const Token& token, const QString& query, const QString& root,
                           const QString& kinds, const AnalysisRequestPtr& request,
                           const QUuid& generation);
    void inspectSymbolAs(const SymbolItem& symbol, InspectionSelection selection);
    void inspectItem(InspectionSelection selection, const QString& title, const QString& subtitle,
                     const SnippetPayload& snippet, qint64 focusLine = 0);
    void applyPendingSymbol();
    // The analysis on show is an older one, kept while the file is analysed again.
    bool showsAnalysisKeptFromBefore() const;
    void clearPendingPlace();
    // The file as a whole, with a line saying that the declaration is gone.
    void showPlaceGone(const QString& kind, const QString& name, qint64 line);
    // Brings the search hits in the file on show to the lines of its analysis.
    void updateSearchLines(const FileAnalysis& analysis);
    static void cancel(const Token& token);

    // Published members, in declaration order.
    QString m_rootPath;
    ProjectScanResult m_scanResult;
    std::optional<QString> m_selectedEntryID;
    FileAnalysis m_selectedAnalysis;
    SnippetPayload m_selectedSnippet;
    QString m_detailTitle;
    QString m_detailSubtitle;
    QVector<SymbolItem> m_detailMembers;
    QVector<SymbolRelationItem> m_detailCalls;
    QVector<SymbolRelationItem> m_detailCalledBy;
    QVector<CallEdge> m_detailCrossFileCalls;
    QVector<CallEdge> m_detailCrossFileCalledBy;
    QString m_statusMessage;
    QString m_errorMessage;
    InspectionSelection m_inspectionSelection;
    bool m_isScanning = false;
    bool m_isAnalyzingFile = false;
    bool m_isIndexing = false;
    std::optional<SignatureInfo> m_detailSignature;
    QString m_searchQuery;
    QString m_searchKinds;
    QVector<SymbolSearchResult> m_searchResults;
    bool m_isSearching = false;
    bool m_searchFocusRequested = false;
    QSet<QString> m_expandedFolders;

    // Plain members.
    Token m_scanTask;
    Token m_analysisTask;
    AnalysisRequestPtr m_analysisRequest;
    AnalysisRequestPtr m_indexRequest;
    Token m_indexTask;
    Token m_searchTask;
    AnalysisRequestPtr m_searchRequest;
    QUuid m_generation = QUuid::createUuid();
    bool m_indexReady = false;
    QHash<QString, CachedAnalysis> m_analysisCache;
    std::optional<QString> m_pendingSymbolName;
    std::optional<qint64> m_pendingSymbolLine;
    // Its kind, when known: found again by kind and name when its line moved.
    std::optional<QString> m_pendingSymbolKind;
    // The entry the pending place belongs to; another selection drops it.
    std::optional<QString> m_pendingTarget;
    // A line of the next file on show to open the excerpt at (a quick link's).
    std::optional<qint64> m_pendingOpenLine;
    AnalysisStatus m_analysisStatus = AnalysisStatus::None;
    qint64 m_snippetFocusLine = 0;
    bool m_searchWaitsForIndex = false;
    bool m_searchFailed = false;
    std::optional<IndexBuildProgress> m_indexProgress;

    // The search pause; index builds get a pool of their own.
    QTimer* m_searchPause = nullptr;
    QThreadPool m_indexPool;
};

} // namespace corvalt::app
