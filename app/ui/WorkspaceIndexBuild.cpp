// The index build stopped before its end, by the user or by its time limit. The
// engine keeps what it analysed, so a stopped build is never lost: the next one
// goes on from where it stopped.

#include "ui/WorkspaceViewModel.h"

#include "bridge/NativeBridgeError.h"

#include <utility>

namespace corvalt::app {

QString WorkspaceViewModel::indexReachedText(const std::optional<IndexBuildProgress>& progress)
{
    if (!progress || progress->total <= 0) {
        return QString();
    }
    return QStringLiteral(" at %1 of %2 files").arg(progress->done).arg(progress->total);
}

void WorkspaceViewModel::cancelIndexBuild()
{
    if (!m_isIndexing) {
        return;
    }
    cancel(m_indexTask);
    if (m_indexRequest) {
        m_indexRequest->cancel();
    }
    publish(m_isIndexing, false);
    publish(m_statusMessage, QStringLiteral("Index build stopped")
                                 + indexReachedText(m_indexProgress)
                                 + QStringLiteral("; Refresh goes on from there."));
    // A search that waited for the build runs now, with what the engine has.
    if (std::exchange(m_searchWaitsForIndex, false)) {
        updateSearch();
    }
}

void WorkspaceViewModel::indexBuildStopped(std::optional<IndexBuildProgress> reachedBefore)
{
    const std::optional<IndexBuildProgress> reached = m_indexProgress;
    const bool further =
        reached && reached->total > 0 && (!reachedBefore || reached->done > reachedBefore->done);
    if (further) {
        // Each run keeps what it analysed, so the build goes on at once; a run
        // that got no further stops that, and Refresh tries again.
        publish(m_statusMessage, QStringLiteral("The index build reached its time limit")
                                     + indexReachedText(reached)
                                     + QStringLiteral("; it goes on from there."));
        startProjectIndex();
        return;
    }
    publish(m_isIndexing, false);
    if (std::exchange(m_searchWaitsForIndex, false)) {
        updateSearch();
    }
    publish(m_errorMessage, QStringLiteral("Project relationships unavailable: ")
                                + NativeBridgeError::timedOut().message()
                                + QStringLiteral(" The index build stopped")
                                + indexReachedText(reached)
                                + QStringLiteral("; Refresh goes on from there."));
}

} // namespace corvalt::app
