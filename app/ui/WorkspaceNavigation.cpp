// Tree rows, moving the selection to other files, and the two file actions.

#include "ui/WorkspaceViewModel.h"

#include "services/WorkspaceSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace corvalt::app {

// Depends on the entries' order: each folder is followed by all it holds, at greater depths. One
// pass and one remembered depth are then enough to leave out what lies in collapsed folders.
QVector<FileTreeEntry> WorkspaceViewModel::visibleEntries() const
{
    QVector<FileTreeEntry> rows;
    bool hiding = false;
    qint64 hiddenBelow = 0;
    for (const FileTreeEntry& entry : m_scanResult.entries) {
        // With a collapsed folder at depth 1, entries of depth 2 and 3 are skipped until one of
        // depth 1 or 0 comes, which is tested afresh. Expanded folders inside it are skipped too,
        // yet stay in m_expandedFolders and reopen with it.
        if (hiding && entry.depth > hiddenBelow) {
            continue;
        }
        hiding = false;
        rows.append(entry);
        if (entry.isDirectory && !m_expandedFolders.contains(entry.id)) {
            hiding = true;
            hiddenBelow = entry.depth;
        }
    }
    return rows;
}

void WorkspaceViewModel::toggleFolder(const FileTreeEntry& entry)
{
    QSet<QString> expanded = m_expandedFolders;
    // remove() returns false when the folder was not expanded, which is the case for adding it.
    // The work is done on a copy so that the change reaches the member through publish.
    if (!expanded.remove(entry.id)) {
        expanded.insert(entry.id);
    }
    publish(m_expandedFolders, expanded);
}

void WorkspaceViewModel::openSearchResult(const SymbolSearchResult& hit)
{
    const QString path = WorkspaceSupport::resolvePath(hit.path, m_rootPath);
    const bool fileHit = hit.kind == QLatin1String("file");
    if (!fileHit) {
        // Just the part after the last dot is looked for: "Parser.parse" becomes "parse", and a
        // name without a dot stays whole.
        m_pendingSymbolName = hit.name.section(QLatin1Char('.'), -1);
        m_pendingSymbolLine = hit.line;
        m_pendingSymbolKind = hit.kind;
        m_pendingTarget = path;
    }
    // Selecting the same ID again starts nothing, so a hit in the selected file is shown at once.
    // A file hit has no place to find and returns to the file as a whole.
    if (m_selectedEntryID && *m_selectedEntryID == path) {
        if (fileHit) {
            resetToFileContext();
        } else {
            applyPendingSymbol();
        }
        return;
    }
    setSelectedEntryID(path);
}

// Follows a link to an existing absolute path; any other link is described in the panes.
void WorkspaceViewModel::activateQuickLink(const QuickLinkItem& link)
{
    if (link.exists && link.target.startsWith(QLatin1Char('/'))) {
        // A link whose place lies in its target opens the excerpt there.
        if (link.line > 0 && link.sourcePath.value_or(QString()) == link.target) {
            m_pendingOpenLine = link.line;
            m_pendingTarget = link.target;
        }
        if (m_selectedEntryID && *m_selectedEntryID == link.target) {
            // Until the analysis is finished, the pending line is left in place and not spent on
            // an analysis that is not there yet.
            if (m_analysisStatus == AnalysisStatus::Finished) {
                applyPendingSymbol();
            }
            return;
        }
        setSelectedEntryID(link.target);
    } else {
        inspectQuickLink(link);
    }
}

void WorkspaceViewModel::openRelatedFile(const RelatedFileItem& item)
{
    if (item.exists) {
        setSelectedEntryID(item.path);
    }
}

void WorkspaceViewModel::navigateToCallEdge(const CallEdge& edge)
{
    m_pendingSymbolName = edge.toName;
    // The edge's line is the call site's, not the called symbol's: a line left by
    // an earlier navigation must not narrow this one.
    m_pendingSymbolLine.reset();
    m_pendingSymbolKind.reset();
    m_pendingTarget = edge.to;
    // An edge can point back into the selected file, where setSelectedEntryID would change nothing
    // and the pending name would stay unused.
    if (m_selectedEntryID && *m_selectedEntryID == edge.to) {
        applyPendingSymbol();
    } else {
        setSelectedEntryID(edge.to);
    }
}

QString WorkspaceViewModel::selectedItemPath() const
{
    // The snippet on show may come from another place than the analysed file, so its path goes
    // first; the result is empty when neither has one.
    return m_selectedSnippet.path.isEmpty() ? m_selectedAnalysis.path : m_selectedSnippet.path;
}

bool WorkspaceViewModel::selectedItemExists() const
{
    const QString path = selectedItemPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

void WorkspaceViewModel::openSelectedItemInDefaultEditor()
{
    const QString path = selectedItemPath();
    if (path.isEmpty() || !urlOpener) {
        return;
    }
    // Only a folder or a plain, non-executable file is handed to its application;
    // a program or a desktop entry would run. Anything else shows its folder.
    const QFileInfo info(path);
    // Resolves symbolic links, so the tests below judge the real file: a link "notes.txt" to a
    // script is treated as the script. The result is empty when the path does not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        return;
    }
    struct stat status {};
    const bool statOk = ::stat(QFile::encodeName(canonical).constData(), &status) == 0;
    const bool folder = statOk && S_ISDIR(status.st_mode);
    // Any execute bit rules a file out: mode 0644 passes, 0755 does not. A failed stat leaves both
    // flags false, and then the parent folder is opened.
    const bool plainFile = statOk && S_ISREG(status.st_mode) && (status.st_mode & 0111) == 0
                           && !canonical.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
    if (!urlOpener(QUrl::fromLocalFile(
            folder || plainFile ? canonical : QFileInfo(canonical).absolutePath()))) {
        publish(m_errorMessage, QStringLiteral("Cannot open ") + info.fileName()
                                    + QStringLiteral(": the desktop found no application for it."));
    }
}

void WorkspaceViewModel::revealSelectedItemInFolder()
{
    const QString path = selectedItemPath();
    if (path.isEmpty() || !urlOpener) {
        return;
    }
    // Drops the last part of the path as text: "/home/a/b.cpp" gives "/home/a".
    if (!urlOpener(QUrl::fromLocalFile(path.section(QLatin1Char('/'), 0, -2)))) {
        publish(m_errorMessage, QStringLiteral("Cannot show the folder of ")
                                    + path.section(QLatin1Char('/'), -1)
                                    + QStringLiteral(": the desktop found no application for it."));
    }
}

} // namespace corvalt::app
