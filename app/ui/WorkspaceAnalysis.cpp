// Showing the selected entry: folder summaries, the analysis cache and the file
// analysis job.

#include "ui/WorkspaceViewModel.h"

#include "bridge/NativeAnalyzer.h"
#include "model/SymbolTree.h"
#include "services/ProjectScanner.h"
#include "services/SnippetText.h"
#include "services/WorkspaceSupport.h"
#include "ui/JobRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalt::app {

namespace {

const QString kUnableToRead = QStringLiteral("Unable to read file");

// The summary the engine gives a file it could not read, with or without a reason.
bool engineCouldNotRead(const FileAnalysis& analysis)
{
    return analysis.summary.startsWith(kUnableToRead) && analysis.symbols.isEmpty();
}

// A reason written after the words, as in "Unable to read file: Permission denied"
// or "Unable to read file (is a directory)", without its punctuation.
QString reasonAfter(const QString& text)
{
    QString reason = text.startsWith(kUnableToRead) ? text.mid(kUnableToRead.size()) : text;
    reason = reason.trimmed();
    while (!reason.isEmpty() && QStringLiteral(":-(\u2014").contains(reason.at(0))) {
        reason = reason.mid(1).trimmed();
    }
    while (!reason.isEmpty() && QStringLiteral(").").contains(reason.at(reason.size() - 1))) {
        reason.chop(1);
    }
    return reason.trimmed();
}

// Why the engine could not read the file: its own reason, in the summary or a
// notice, else what the system says when the file is opened here.
QString unreadableReason(const FileAnalysis& analysis)
{
    QString reason = reasonAfter(analysis.summary);
    for (int i = 0; reason.isEmpty() && i < analysis.analysisNotices.size(); ++i) {
        reason = reasonAfter(analysis.analysisNotices.at(i).message);
    }
    if (!reason.isEmpty()) {
        return reason;
    }
    // Never blocks: a FIFO named like a source file opens at once.
    const int fd =
        ::open(QFile::encodeName(analysis.path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return qt_error_string(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        reason = S_ISDIR(info.st_mode)    ? QStringLiteral("is a directory")
                 : !S_ISREG(info.st_mode) ? QStringLiteral("not a regular file")
                                          : QString();
    }
    ::close(fd);
    return reason;
}

} // namespace

std::optional<FileTreeEntry> WorkspaceViewModel::selectedEntry() const
{
    if (!m_selectedEntryID) {
        return std::nullopt;
    }
    for (const FileTreeEntry& entry : m_scanResult.entries) {
        if (entry.id == *m_selectedEntryID) {
            return entry;
        }
    }
    return std::nullopt;
}

void WorkspaceViewModel::selectCurrentEntry()
{
    cancel(m_analysisTask);
    if (m_analysisRequest) {
        m_analysisRequest->cancel();
        m_analysisRequest.reset();
    }
    publish(m_isAnalyzingFile, false);
    if (m_pendingTarget && m_selectedEntryID != m_pendingTarget) {
        // A place asked for in another file (a navigation that failed, the place
        // a failed Refresh kept) is not this file's.
        clearPendingPlace();
        m_pendingOpenLine.reset();
    }
    if (!m_selectedEntryID) {
        return;
    }
    std::optional<FileTreeEntry> entry = selectedEntry();
    if (!entry) {
        // A file the tree does not list (cut by a listing limit, or of a type the
        // scan leaves out) is still shown when it exists.
        entry = entryOutsideTree(*m_selectedEntryID);
        if (!entry) {
            showMissingFile(*m_selectedEntryID);
            return;
        }
    }
    publish(m_errorMessage, QString());
    expandAncestorFolders(entry->path);
    if (entry->isDirectory) {
        showFolderSummary(*entry);
        return;
    }
    const auto cached = m_analysisCache.constFind(entry->path);
    if (cached != m_analysisCache.constEnd() && FileRevision::of(entry->path) == cached->revision
        && cached->indexed == m_indexReady) {
        showAnalysis(cached->analysis, *entry);
        return;
    }
    startAnalysisJob(*entry);
}

std::optional<FileTreeEntry> WorkspaceViewModel::entryOutsideTree(const QString& path) const
{
    const QFileInfo info(path);
    if (m_rootPath.isEmpty() || !info.isFile()) {
        return std::nullopt;
    }
    FileTreeEntry entry;
    entry.id = entry.path = path;
    entry.name = info.fileName();
    entry.fileType = ProjectScanner::fileTypeOf(entry.name).value_or(QStringLiteral("text"));
    const QString relative = WorkspaceSupport::relativePath(path, m_rootPath);
    entry.depth = qMax(0, relative.count(QLatin1Char('/')));
    return entry;
}

void WorkspaceViewModel::expandAncestorFolders(const QString& path)
{
    // After the current turn, and only while the entry is still selected.
    QPointer<WorkspaceViewModel> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self || !self->m_selectedEntryID || *self->m_selectedEntryID != path) {
            return;
        }
        QSet<QString> expanded = self->m_expandedFolders;
        QString parent = path.section(QLatin1Char('/'), 0, -2);
        while (parent.size() > self->m_rootPath.size() && parent.startsWith(self->m_rootPath)) {
            expanded.insert(parent);
            parent = parent.section(QLatin1Char('/'), 0, -2);
        }
        if (expanded != self->m_expandedFolders) {
            self->publish(self->m_expandedFolders, expanded);
        }
    });
}

void WorkspaceViewModel::showFolderSummary(const FileTreeEntry& folder)
{
    const auto unreadable = m_scanResult.unreadableFolders.constFind(folder.path);
    if (unreadable != m_scanResult.unreadableFolders.constEnd()) {
        // Shown as a failure, as an unreadable file is: no count of children it
        // may well have.
        const QString text = unreadableFolderText(folder.path, *unreadable);
        showFailure(folder, text, text);
        return;
    }
    publish(m_detailSignature, std::nullopt);
    int children = 0;
    const QString prefix = folder.path + QLatin1Char('/');
    for (const FileTreeEntry& entry : m_scanResult.entries) {
        if (entry.depth == folder.depth + 1 && entry.path.startsWith(prefix)) {
            ++children;
        }
    }
    QString summary = QString::number(children) + QStringLiteral(" direct child item")
                      + (children == 1 ? "" : "s");
    QStringList notes;
    const auto cut = m_scanResult.cutFolders.constFind(folder.path);
    if (cut != m_scanResult.cutFolders.constEnd()) {
        notes.append(cut->note());
    }
    // Why a folder of unsupported files expands to nothing.
    const auto unsupported = m_scanResult.unsupportedFiles.constFind(folder.path);
    if (unsupported != m_scanResult.unsupportedFiles.constEnd()) {
        notes.append(unsupported->note());
    }
    if (!notes.isEmpty()) {
        summary += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    FileAnalysis analysis =
        FileAnalysis::skeleton(folder.path, folder.name, QStringLiteral("folder"));
    analysis.summary = summary;
    m_analysisStatus = AnalysisStatus::None;
    m_snippetFocusLine = 0;
    publish(m_selectedAnalysis, analysis);
    publish(m_detailTitle, folder.name);
    publish(m_detailSubtitle, summary);
    publish(m_detailMembers, {});
    publish(m_detailCalls, {});
    publish(m_detailCalledBy, {});
    publish(m_selectedSnippet,
            WorkspaceSupport::snippetPayload(
                QStringLiteral("folder"), folder.name, folder.path, QString(), 0, summary,
                QString(), QStringLiteral("context_excerpt"), QStringLiteral("none")));
    publish(m_inspectionSelection, InspectionSelection::file());
    publish(m_statusMessage, QStringLiteral("Browsing folder ") + folder.name);
}

void WorkspaceViewModel::startAnalysisJob(const FileTreeEntry& entry)
{
    publish(m_statusMessage, QStringLiteral("Analyzing ") + entry.name + QChar(0x2026));
    publish(m_isAnalyzingFile, true);
    const std::optional<QString> root =
        m_indexReady ? std::optional<QString>(m_rootPath) : std::nullopt;
    const bool indexed = m_indexReady;
    const QUuid generation = m_generation;
    const FileRevision revision = FileRevision::of(entry.path);
    const AnalysisRequestPtr request = std::make_shared<AnalysisRequest>();
    m_analysisRequest = request;
    // Analysing the file on show again (the index is ready, Refresh File) keeps
    // what is shown until the new answer replaces it.
    const bool keepShown =
        m_analysisStatus == AnalysisStatus::Finished && m_selectedAnalysis.path == entry.path;
    if (!keepShown) {
        m_analysisStatus = AnalysisStatus::Pending;
        m_snippetFocusLine = 0;
        publish(m_selectedAnalysis, FileAnalysis::skeleton(entry.path, entry.name, entry.fileType));
        resetToFileContext();
    }
    const Token token = std::make_shared<JobToken>();
    m_analysisTask = token;
    const QString path = entry.path;
    runJob<FileAnalysis>(
        this, QThreadPool::globalInstance(),
        [path, root, request] {
            FileAnalysis analysis = NativeAnalyzer().analyzeFile(path, root, request);
            if (engineCouldNotRead(analysis)) {
                // The reason is read here, off the GUI thread, while it still holds.
                const QString reason = unreadableReason(analysis);
                analysis.summary = reason.isEmpty() ? kUnableToRead
                                                    : kUnableToRead + QStringLiteral(": ") + reason;
                return analysis;
            }
            SnippetText::restoreFirstLineIndents(analysis);
            return analysis;
        },
        [this, token, generation, request, entry, revision,
         indexed](const JobOutcome<FileAnalysis>& outcome) {
            if (token->cancelled || generation != m_generation || m_analysisRequest != request
                || !m_selectedEntryID || *m_selectedEntryID != entry.path) {
                return;
            }
            publish(m_isAnalyzingFile, false);
            const QString failedText =
                QStringLiteral("Failed to analyze ") + entry.name + QLatin1Char('.');
            if (outcome.error) {
                // The message says what went wrong; the case name would not.
                showFailure(entry, QStringLiteral("Analysis failed: ") + outcome.error->message(),
                            failedText);
                return;
            }
            if (engineCouldNotRead(*outcome.value)) {
                // Gone or unreadable since the folder was opened: the engine's answer
                // is a complete skeleton, but nothing was analysed. Both lines give
                // the reason, as an unreadable folder's do.
                const QString reason = reasonAfter(outcome.value->summary);
                showFailure(entry, QStringLiteral("Analysis failed: ") + outcome.value->summary,
                            reason.isEmpty()
                                ? failedText
                                : QStringLiteral("Cannot read file ") + entry.name
                                      + QStringLiteral(": ") + reason + QLatin1Char('.'));
                return;
            }
            if (FileRevision::of(entry.path) != revision) {
                selectCurrentEntry(); // changed while the engine read it
                return;
            }
            m_analysisCache.insert(entry.path, CachedAnalysis{revision, *outcome.value, indexed});
            showAnalysis(*outcome.value, entry);
        });
}

void WorkspaceViewModel::showAnalysis(const FileAnalysis& analysis, const FileTreeEntry& entry)
{
    m_analysisStatus = AnalysisStatus::Finished;
    m_snippetFocusLine = 0;
    publish(m_selectedAnalysis, analysis);
    resetToFileContext();
    publish(m_statusMessage, QStringLiteral("Analyzed ") + entry.name);
    updateSearchLines(analysis);
    applyPendingSymbol();
}

void WorkspaceViewModel::updateSearchLines(const FileAnalysis& analysis)
{
    // The hits come from the project index, which may be older than this analysis
    // of the file: their lines follow the file as it is now.
    QVector<SymbolSearchResult> hits = m_searchResults;
    bool moved = false;
    for (SymbolSearchResult& hit : hits) {
        if (hit.kind == QLatin1String("file")
            || WorkspaceSupport::resolvePath(hit.path, m_rootPath) != analysis.path) {
            continue;
        }
        const SymbolItem* symbol = findSymbol(analysis.symbols, [&](const SymbolItem& s) {
            return s.kind == hit.kind && s.name == hit.name.section(QLatin1Char('.'), -1)
                   && s.line == hit.line;
        });
        if (symbol == nullptr) {
            symbol = nearestSymbol(analysis.symbols, hit.kind,
                                   hit.name.section(QLatin1Char('.'), -1), hit.line);
        }
        if (symbol != nullptr && symbol->line != hit.line) {
            hit.line = symbol->line;
            moved = true;
        }
    }
    if (moved) {
        publish(m_searchResults, hits);
    }
}

void WorkspaceViewModel::showFailure(const FileTreeEntry& entry, const QString& summary,
                                     const QString& error)
{
    FileAnalysis failed = FileAnalysis::skeleton(entry.path, entry.name, entry.fileType);
    failed.summary = summary;
    m_analysisStatus = AnalysisStatus::Failed;
    m_snippetFocusLine = 0;
    publish(m_selectedAnalysis, failed);
    resetToFileContext();
    publish(m_statusMessage, error);
    publish(m_errorMessage, error);
}

void WorkspaceViewModel::showMissingFile(const QString& path)
{
    FileTreeEntry entry;
    entry.id = entry.path = path;
    entry.name = path.section(QLatin1Char('/'), -1);
    const QString text =
        QStringLiteral("Cannot show ") + entry.name + QStringLiteral(": the file does not exist.");
    showFailure(entry, text, text);
}

void WorkspaceViewModel::refreshCurrentFile()
{
    // The engine brings its index up to date on this request, which can move the
    // lines of any file's callers and callees: no analysis kept from before, of
    // this file or another, is shown or followed again.
    m_analysisCache.clear();
    if (m_selectedEntryID) {
        keepShownPlace();
    }
    // The tree is read again too: files added or deleted since the scan come and
    // go with their counts.
    if (!m_rootPath.isEmpty() && !m_isScanning) {
        rescanFolder();
        return;
    }
    selectCurrentEntry();
}

void WorkspaceViewModel::keepShownPlace()
{
    // The new analysis, once on show, inspects the same symbol again, or shows the
    // same line of the file, rather than the file from its first line.
    if (m_analysisStatus != AnalysisStatus::Finished || !m_selectedEntryID
        || m_selectedAnalysis.path != *m_selectedEntryID) {
        return;
    }
    if (const auto* symbol = std::get_if<SymbolItem>(&m_inspectionSelection.payload)) {
        m_pendingSymbolName = symbol->name;
        m_pendingSymbolLine = symbol->line;
        m_pendingSymbolKind = symbol->kind;
        m_pendingTarget = m_selectedEntryID;
        return;
    }
    if (m_selectedSnippet.path == m_selectedAnalysis.path && m_selectedSnippet.line > 0
        && m_selectedSnippet.snippetKind != QLatin1String("file_preview")) {
        m_pendingOpenLine = m_selectedSnippet.line;
        m_pendingTarget = m_selectedEntryID;
    }
}

void WorkspaceViewModel::rescanFolder()
{
    // The tree stays on show while the folder is read again; the selection is then
    // shown afresh, as a failure when its file is gone.
    scanFolder([this](const ProjectScanResult& result) {
        publish(m_scanResult, result);
        selectCurrentEntry();
        // An index build that failed or was stopped goes on from where it stopped.
        if (!m_indexReady && !m_isIndexing && !result.entries.isEmpty()) {
            startProjectIndex();
        }
        // An open search is asked again: its hits may name what was renamed or
        // deleted since.
        if (!m_searchQuery.trimmed().isEmpty()) {
            updateSearch();
        }
    });
}

void WorkspaceViewModel::dismissError()
{
    if (!m_errorMessage.isEmpty()) {
        publish(m_errorMessage, QString());
    }
}

} // namespace corvalt::app
