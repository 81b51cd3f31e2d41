// The symbol search job: a pause of 180 ms after the last change, then one engine
// search whose hits are applied only while the job is current.

#include "ui/WorkspaceViewModel.h"

#include "bridge/NativeAnalyzer.h"
#include "ui/JobRunner.h"

namespace corvalt::app {

namespace {

constexpr int kSearchPauseMs = 180;

} // namespace

// Starts the search over from nothing after a change of text or kinds, or once an index build has
// ended. Everything left of the earlier search is stopped first.
void WorkspaceViewModel::updateSearch()
{
    // Three stages need stopping: the token drops a result that arrives late, deleting the timer
    // ends a pause still running, and the request tells the engine to stop.
    cancel(m_searchTask);
    delete m_searchPause;
    m_searchPause = nullptr;
    if (m_searchRequest) {
        m_searchRequest->cancel();
    }
    if (!m_searchResults.isEmpty()) {
        publish(m_searchResults, {});
    }
    m_searchFailed = false;
    const QString query = m_searchQuery.trimmed();
    if (query.isEmpty() || m_rootPath.isEmpty()) {
        m_searchWaitsForIndex = false;
        publish(m_isSearching, false);
        return;
    }
    if (!m_isSearching) {
        publish(m_isSearching, true);
    }
    // m_isSearching stays true while waiting. The methods that end a build clear m_isIndexing
    // first and then call this again; in the other order the search would go back to waiting.
    if (m_isIndexing) {
        // The engine would build the index a second time: wait for this build.
        if (!m_searchWaitsForIndex) {
            // This flag is set without publish, so the change has to be signalled by hand.
            m_searchWaitsForIndex = true;
            emit changed();
        }
        return;
    }
    m_searchWaitsForIndex = false;
    const QString root = m_rootPath;
    const QString kinds = m_searchKinds;
    const QUuid generation = m_generation;
    const AnalysisRequestPtr request = std::make_shared<AnalysisRequest>();
    m_searchRequest = request;
    const Token token = std::make_shared<JobToken>();
    m_searchTask = token;

    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setTimerType(Qt::PreciseTimer);
    connect(m_searchPause, &QTimer::timeout, this,
            [this, token, query, root, kinds, request, generation] {
                // The timer is still emitting its signal, so it must not be deleted directly here.
                // Clearing the pointer keeps updateSearch from deleting it a second time.
                m_searchPause->deleteLater();
                m_searchPause = nullptr;
                if (!token->cancelled) {
                    startSearchEngine(token, query, root, kinds, request, generation);
                }
            });
    m_searchPause->start(kSearchPauseMs);
}

void WorkspaceViewModel::startSearchEngine(const Token& token, const QString& query,
                                           const QString& root, const QString& kinds,
                                           const AnalysisRequestPtr& request,
                                           const QUuid& generation)
{
    runJob<QVector<SymbolSearchResult>>(
        this, QThreadPool::globalInstance(),
        [query, root, kinds, request] {
            // Runs on a pool thread and uses captured copies, not members of the view model.
            return NativeAnalyzer().search(query, root, kinds, request);
        },
        [this, token, request, generation](const JobOutcome<QVector<SymbolSearchResult>>& outcome) {
            // A dropped result leaves m_isSearching alone, since the flag by now belongs to a
            // newer search or another folder.
            if (token->cancelled || generation != m_generation || m_searchRequest != request) {
                return;
            }
            m_searchFailed = bool(outcome.error);
            publish(m_isSearching, false);
            if (outcome.error) {
                publish(m_errorMessage,
                        QStringLiteral("Search unavailable: ") + outcome.error->message());
                // The result list stays empty after a failure, because updateSearch emptied it
                // before the search began.
                return;
            }
            publish(m_searchResults, *outcome.value);
            // The index may lag behind the file on show: its hits there follow it.
            if (m_analysisStatus == AnalysisStatus::Finished) {
                updateSearchLines(m_selectedAnalysis);
            }
        });
}

} // namespace corvalt::app
