/*
 * Opens a project folder and runs the scan and the index build that follow it in the background.
 * loadProject stops all earlier work, blanks what is on show and starts the scan; its result fills
 * the tree, selects a first file and starts the index. Background jobs share no locks here: each
 * carries a token and the generation of the folder it was started for, and its result is dropped
 * when either is out of date. The setters publish a value and start the work that depends on it
 * only when it has changed.
 */
#include "ui/WorkspaceViewModel.h"

#include "bridge/NativeAnalyzer.h"
#include "bridge/NativeBridgeError.h"
#include "services/ProjectScanner.h"
#include "services/WorkspaceSupport.h"
#include "ui/JobRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QSettings>

#include <utility>

namespace corvalt::app {

WorkspaceViewModel::WorkspaceViewModel(QObject* parent)
    : QObject(parent), m_selectedAnalysis(FileAnalysis::skeleton(QString(), QString(), QString())),
      m_selectedSnippet(SnippetPayload::empty()), m_detailTitle(QStringLiteral("Inspector")),
      m_detailSubtitle(QStringLiteral("Select a file to inspect its structure.")),
      m_statusMessage(QStringLiteral("Open a project folder to inspect its structure."))
{
    m_scanResult.projectSummary = ProjectSummary::empty();
    // folderChooser and urlOpener are replaceable functions, given their desktop versions here.
    // The methods that use them accept an empty one and then do nothing.
    folderChooser = [this] {
        // The file dialog keeps its history in the user's settings file
        // (QtProject.conf); the app writes no files, so its settings go nowhere.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        }
        return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Open Project Folder"),
                                                 folderChooserStart());
    };
    urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// The requests are cancelled before the members are destroyed: a QThreadPool waits for its running
// threads when it is destroyed, so an index build left running would hold up the closing.
WorkspaceViewModel::~WorkspaceViewModel()
{
    // Running engines stop; the jobs' results are dropped with this object.
    for (const AnalysisRequestPtr& request : {m_analysisRequest, m_indexRequest, m_searchRequest}) {
        if (request) {
            request->cancel();
        }
    }
}

// Marks the job as out of date and no more: the work itself runs on until its AnalysisRequest is
// cancelled, and the result handler checks the mark. An empty token, from a job not yet started,
// is accepted.
void WorkspaceViewModel::cancel(const Token& token)
{
    if (token) {
        token->cancelled = true;
    }
}

void WorkspaceViewModel::setSelectedEntryID(const std::optional<QString>& id)
{
    // Compared before publish, which overwrites the member and would make the two equal. Selecting
    // the same ID again therefore starts no work, and callers that want another place in the
    // selected file must apply it themselves.
    const bool differs = id != m_selectedEntryID;
    publish(m_selectedEntryID, id);
    if (differs) {
        selectCurrentEntry();
    }
}

void WorkspaceViewModel::setSearchQuery(const QString& query)
{
    const bool differs = query != m_searchQuery;
    publish(m_searchQuery, query);
    if (differs) {
        // A new search is a new action: an error shown for an earlier one goes.
        if (!m_errorMessage.isEmpty()) {
            publish(m_errorMessage, QString());
        }
        // Runs after the old error is cleared, so that an error from this search is not wiped by
        // its own start.
        updateSearch();
    }
}

void WorkspaceViewModel::setSearchKinds(const QString& kinds)
{
    const bool differs = kinds != m_searchKinds;
    publish(m_searchKinds, kinds);
    if (differs) {
        // The same text is searched again in the new scope; with an empty query updateSearch just
        // clears.
        updateSearch();
    }
}

void WorkspaceViewModel::setSearchFocusRequested(bool requested)
{
    publish(m_searchFocusRequested, requested);
}

void WorkspaceViewModel::openFolder()
{
    const QString chosen = folderChooser ? folderChooser() : QString();
    // A dialog closed without a choice returns an empty string, and the open project stays
    // untouched.
    if (!chosen.isEmpty()) {
        loadProject(chosen);
    }
}

QString WorkspaceViewModel::folderChooserStart() const
{
    // Beside the open folder, else at home; never the process's working folder.
    if (!m_rootPath.isEmpty()) {
        // For "/home/a/project" the dialog starts in "/home/a"; if that folder has gone, it starts
        // at home.
        const QString parent = QFileInfo(m_rootPath).absolutePath();
        if (QFileInfo(parent).isDir()) {
            return parent;
        }
    }
    return QDir::homePath();
}

// The order matters: running work is stopped, then the state of the old folder is emptied, then
// the new root is set and scanned. It also serves for opening the same folder again.
void WorkspaceViewModel::loadProject(const QString& path)
{
    const QString root = WorkspaceSupport::resolvePath(path, QDir::currentPath());
    cancel(m_scanTask);
    cancel(m_analysisTask);
    for (const AnalysisRequestPtr& request : {m_analysisRequest, m_indexRequest, m_searchRequest}) {
        if (request) {
            request->cancel();
        }
    }
    cancel(m_indexTask);
    cancel(m_searchTask);
    delete m_searchPause;
    m_searchPause = nullptr;
    // Results and progress reports still on their way carry the old value, so they are dropped
    // even if their token was missed.
    m_generation = QUuid::createUuid();
    m_indexReady = false;
    publish(m_isIndexing, false);
    publish(m_isAnalyzingFile, false);
    // The query goes before the kinds. updateSearch then finds an empty query both times and
    // returns early; the other way round, the change of kinds would start a search for the old
    // text in the old folder.
    setSearchQuery(QString());
    // Another folder starts with the default search scope.
    setSearchKinds(QString());
    m_searchWaitsForIndex = false;
    publish(m_indexProgress, std::nullopt);
    publish(m_searchResults, {});
    m_analysisCache.clear();
    publish(m_expandedFolders, {});
    // Besides blanking the selection, this makes the first file count as a change after the scan,
    // even when it is the file that was selected before.
    setSelectedEntryID(std::nullopt);
    ProjectScanResult cleared;
    cleared.projectSummary = ProjectSummary::empty();
    // The old entries are emptied before the root changes, so nobody sees the new root together
    // with the old tree.
    publish(m_scanResult, cleared);
    publish(m_rootPath, root);
    m_analysisStatus = AnalysisStatus::None;
    m_snippetFocusLine = 0;
    publish(m_selectedAnalysis, FileAnalysis::skeleton(QString(), QString(), QString()));
    resetToFileContext();
    // Must follow resetToFileContext, which publishes a snippet built from the blank analysis.
    publish(m_selectedSnippet, SnippetPayload::empty());
    clearPendingPlace();
    m_pendingOpenLine.reset();
    publish(m_errorMessage, QString());
    publish(m_statusMessage,
            QStringLiteral("Scanning ") + root.section(QLatin1Char('/'), -1) + QChar(0x2026));
    publish(m_isScanning, true);

    scanFolder([this](const ProjectScanResult& result) {
        publish(m_isScanning, false);
        publish(m_scanResult, result);
        QString status = QStringLiteral("%1 files, %2 folders")
                             .arg(result.projectSummary.totalFiles)
                             .arg(result.projectSummary.totalDirectories);
        // Looks up the root alone: notes on folders further down do not appear in the status line.
        const auto cut = result.cutFolders.constFind(m_rootPath);
        if (cut != result.cutFolders.constEnd()) {
            status += QStringLiteral(" (top folder: ") + cut->note() + QLatin1Char(')');
        }
        publish(m_statusMessage, status);
        // The scan's own choice goes first; otherwise the loop takes the first entry that is not a
        // folder and stops there. The result stays empty when the tree holds no file.
        QString first = result.selectedPath;
        for (int i = 0; first.isEmpty() && i < result.entries.size(); ++i) {
            if (!result.entries.at(i).isDirectory) {
                first = result.entries.at(i).id;
            }
        }
        if (!first.isEmpty()) {
            // The file is selected before the index starts, so its analysis does not wait for the
            // build. Once the index is ready, startProjectIndex selects the entry again.
            setSelectedEntryID(first);
            startProjectIndex();
            return;
        }
        publish(m_selectedAnalysis, FileAnalysis::skeleton(QString(), QString(), QString()));
        resetToFileContext();
        // Tested before the general message, because a root that could not be listed has no
        // entries either and would otherwise look empty.
        const auto unreadable = result.unreadableFolders.constFind(m_rootPath);
        if (unreadable != result.unreadableFolders.constEnd()) {
            // Not an empty folder: one the system would not list.
            const QString text = unreadableFolderText(m_rootPath, *unreadable);
            publish(m_statusMessage, text);
            publish(m_errorMessage, text);
            publish(m_detailTitle, m_rootPath.section(QLatin1Char('/'), -1));
            publish(m_detailSubtitle, text);
            return;
        }
        // Replaces the count published above with the reason why there is nothing to select.
        publish(m_statusMessage, openFolderMessage().second);
        publish(m_detailTitle, QStringLiteral("Inspector"));
        publish(m_detailSubtitle, QStringLiteral("Open a folder with supported source files."));
    });
}

// Returns a title and a text, for the first case that fits: the root could not be read, it holds
// nothing, or it holds nothing supported.
std::pair<QString, QString> WorkspaceViewModel::openFolderMessage() const
{
    const QString name = m_rootPath.section(QLatin1Char('/'), -1);
    const auto unreadable = m_scanResult.unreadableFolders.constFind(m_rootPath);
    if (unreadable != m_scanResult.unreadableFolders.constEnd()) {
        return {QStringLiteral("Folder Not Readable"),
                unreadableFolderText(m_rootPath, *unreadable)};
    }
    const auto unsupported = m_scanResult.unsupportedFiles.constFind(m_rootPath);
    // No entries alone does not mean empty: a folder with nothing but unsupported files has none
    // either, and is told apart by its note.
    if (m_scanResult.entries.isEmpty() && unsupported == m_scanResult.unsupportedFiles.constEnd()) {
        return {QStringLiteral("Empty Folder"), name + QStringLiteral(" holds no files.")};
    }
    QString text = QStringLiteral("No supported files were found in this folder.");
    if (unsupported != m_scanResult.unsupportedFiles.constEnd()) {
        text += QStringLiteral(" It holds ") + unsupported->note() + QLatin1Char('.');
    }
    return {QStringLiteral("No Supported Files"), text};
}

QString WorkspaceViewModel::unreadableFolderText(const QString& path, const QString& cause)
{
    return QStringLiteral("Cannot read folder ") + path.section(QLatin1Char('/'), -1)
           + QStringLiteral(": ") + cause + QLatin1Char('.');
}

// The callback runs for the latest scan of the folder still open, and only if the scan gave a
// result; loadProject relies on this when it reads m_rootPath there.
void WorkspaceViewModel::scanFolder(std::function<void(const ProjectScanResult&)> scanned)
{
    cancel(m_scanTask);
    const Token token = std::make_shared<JobToken>();
    m_scanTask = token;
    const QUuid generation = m_generation;
    const QString root = m_rootPath;
    runJob<ProjectScanResult>(
        this, QThreadPool::globalInstance(),
        [root, scanner = scanner] { return scanner.scan(root); },
        [this, token, generation,
         scanned = std::move(scanned)](const JobOutcome<ProjectScanResult>& outcome) {
            // A scan of a folder since closed, or one started again, is dropped.
            if (token->cancelled || generation != m_generation || !outcome.value) {
                return;
            }
            scanned(*outcome.value);
        });
}

// Called once a scan has found a file, and again by indexBuildStopped for each further run. While
// m_isIndexing is true, updateSearch holds searches back.
void WorkspaceViewModel::startProjectIndex()
{
    const QString root = m_rootPath;
    const QUuid generation = m_generation;
    const AnalysisRequestPtr request = std::make_shared<AnalysisRequest>();
    m_indexRequest = request;
    publish(m_isIndexing, true);
    const Token token = std::make_shared<JobToken>();
    m_indexTask = token;
    // Where the run before got to: a run stopped by the time limit goes on only
    // while it gets further.
    const std::optional<IndexBuildProgress> before = m_indexProgress;
    const std::optional<double> limit = indexTimeLimit;
    // The reports arrive on the pool thread and are shown here while the job is
    // current.
    const NativeAnalyzer::IndexProgress progress = [this, token, generation](qint64 done,
                                                                             qint64 total) {
        // Moves the report to this object's thread. The token is tested when the report is shown,
        // not when it is sent, so reports queued before a cancel are dropped as well.
        QMetaObject::invokeMethod(
            this,
            [this, token, generation, done, total] {
                if (!token->cancelled && generation == m_generation) {
                    publish(m_indexProgress, IndexBuildProgress{done, total});
                }
            },
            Qt::QueuedConnection);
    };
    // Builds have a pool of their own, so a long one does not take a thread from the scans and
    // searches in the global pool.
    runJob<bool>(
        this, &m_indexPool,
        [root, request, limit, progress] {
            try {
                NativeAnalyzer(std::nullopt, limit).buildIndex(root, request, progress);
            } catch (const NativeBridgeError& error) {
                // Reaching the time limit is returned as false and not as an error, because it can
                // lead to a further run; other failures are thrown on and end up in outcome.error.
                if (error.errorCase() == NativeBridgeError::Case::TimedOut) {
                    return false;
                }
                throw;
            }
            return true;
        },
        [this, token, generation, before](const JobOutcome<bool>& outcome) {
            if (token->cancelled || generation != m_generation) {
                return;
            }
            // Judged by progress: if the run before had 300 files done and this one has 700,
            // another starts; if it is still at 300, the build ends with a message.
            if (outcome.value && !*outcome.value) {
                indexBuildStopped(before);
                return;
            }
            // Cleared before updateSearch below, which would go back to waiting if it still saw a
            // build running.
            publish(m_isIndexing, false);
            publish(m_indexProgress, std::nullopt);
            // A search typed during the build runs now, against the new index (or,
            // after a failure, whatever the engine can answer).
            if (std::exchange(m_searchWaitsForIndex, false)) {
                updateSearch();
            }
            if (outcome.error) {
                publish(m_errorMessage, QStringLiteral("Project relationships unavailable: ")
                                            + outcome.error->message());
                return;
            }
            m_indexReady = true;
            // The selected entry is taken up again now that the index is there, but only with the
            // whole file on show, so a symbol being inspected is not swept away.
            if (m_inspectionSelection == InspectionSelection::file()) {
                selectCurrentEntry();
            }
        });
}

} // namespace corvalt::app
