#pragma once

#include "bridge/AnalysisRequest.h"
#include "model/FileAnalysis.h"
#include "model/SymbolSearchResult.h"

#include <QStringList>

#include <functional>

namespace corvalt::app {

// Runs corvalt-engine as a child process per request. Every call blocks its thread
// for the life of the child: call it from background tasks only.
class NativeAnalyzer {
public:
    static constexpr double kAnalyzeInProjectSeconds = 30;
    static constexpr double kAnalyzeAloneSeconds = 5;
    static constexpr double kBuildIndexSeconds = 60;
    static constexpr double kSearchSeconds = 30;
    static constexpr qint64 kReadSize = 65536;
    static constexpr qint64 kOutputCap = 33554432;

    explicit NativeAnalyzer(std::optional<QString> executable = std::nullopt,
                            std::optional<double> timeLimit = std::nullopt);

    // The located engine, or nothing.
    static std::optional<QString> helperURL();

    FileAnalysis
    analyzeFile(const QString& path, const std::optional<QString>& rootPath = std::nullopt,
                const AnalysisRequestPtr& request = std::make_shared<AnalysisRequest>()) const;
    void buildIndex(const QString& rootPath, const AnalysisRequestPtr& request) const;
    // Files analysed and files to analyse, as the engine reports them while it
    // builds; called on the thread of the run.
    using IndexProgress = std::function<void(qint64 done, qint64 total)>;
    // The same build, reporting its progress.
    void buildIndex(const QString& rootPath, const AnalysisRequestPtr& request,
                    const IndexProgress& progress) const;
    QVector<SymbolSearchResult>
    search(const QString& query, const QString& rootPath, const QString& kinds = QString(),
           const AnalysisRequestPtr& request = std::make_shared<AnalysisRequest>()) const;

private:
    QByteArray run(const QStringList& arguments, double timeout, AnalysisRequest& request,
                   const IndexProgress& progress = {}) const;

    std::optional<QString> m_executable;
    std::optional<double> m_timeLimit;
};

} // namespace corvalt::app
