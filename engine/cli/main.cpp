#include "analysis/FactsOnly.h"
#include "analysis/FileStatus.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SnippetBounds.h"
#include "analysis/SymbolParser.h"
#include "cli/EngineCommandLine.h"
#include "cli/EngineOutput.h"
#include "cli/FileNameCodec.h"
#include "cli/IndexContents.h"
#include "cli/HeapPages.h"
#include "index/BuildPhases.h"
#include "index/CacheMappingGuard.h"
#include "index/HelperLauncher.h"
#include "index/HelperProcess.h"
#include "index/IndexInternals.h"
#include "index/ProjectIndex.h"
#include "queries/AgentQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

namespace {

QString absolutePath(const QString& value)
{
    return QFileInfo(value).absoluteFilePath();
}

// The facts of one file: those of its analysis, or failed facts when the
// analysis ran out of memory (the helper's address space is limited).
ProjectIndex::FileFacts helperFacts(const SymbolParser& symbolParser, const QString& path,
                                    qint64 size, qint64 modifiedMs)
{
    try {
        return ProjectIndex::factsFromAnalysis(symbolParser.parseFile(path), size, modifiedMs);
    } catch (const std::bad_alloc&) {
        ProjectIndex::FileFacts failed;
        failed.path = path;
        failed.size = size;
        failed.modified = modifiedMs;
        failed.failed = true;
        return failed;
    }
}

// Helper mode: one facts line per path read from standard input. Size and
// time are read before the analysis so that facts of older content are never
// stored under a newer modification time.
int runHelperMode(const SymbolParser& symbolParser)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    HeapWatermark heap(32ll << 20);
    // Only the facts of each file are written.
    const FactsOnlyScope factsOnly;
    const bool phases = ProjectIndex::detail::recordingBuildPhases();
    // A building engine reads records; anyone else gets JSON.
    const bool records = qEnvironmentVariableIsSet(ProjectIndex::detail::kHelperRecordsVariable);
    if (phases)
        ProjectIndex::detail::noteHelperReady();
    const FileStatusBatchScope statusBatch;
    while (!input.atEnd()) {
        // Read as bytes: a path is any bytes the file system allows.
        const QString path = ProjectIndex::detail::pathOfHelperInputLine(input.readLine());
        if (path.isEmpty())
            continue;
        // One look-up of the file serves its stamp, its analysis and its facts.
        const FileStatusScope statusScope;
        const qint64 cpuBefore = phases ? ProjectIndex::detail::processCpuNs() : 0;
        const qint64 wallBefore = phases ? ProjectIndex::detail::phaseClockNs() : 0;
        const FileStatus status = freshFileStatus(path);
        const ProjectIndex::FileFacts facts =
            helperFacts(symbolParser, path, status.size, status.exists ? status.modifiedMs() : 0);
        // Before the answer, so that a helper waiting for its next path never
        // holds the last file's memory.
        heap.afterFile(grammarTableBytes());
        if (records) {
            const QByteArray line = ProjectIndex::detail::helperRecordLine(facts) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        } else {
            printFacts(facts);
        }
        if (phases)
            ProjectIndex::detail::noteFileAnalysed(
                path, status.size, ProjectIndex::detail::processCpuNs() - cpuBefore,
                ProjectIndex::detail::phaseClockNs() - wallBefore);
    }
    return 0;
}

// A file request lists what the index has to say among the analysis's own
// notices. They tell nothing about the file's analysis, which stays as
// complete as it was: it is not marked partial.
void addIndexNotices(QVariantMap& analysis, const ProjectIndex::IndexTables& tables)
{
    const QStringList notices = tables.notices();
    if (notices.isEmpty())
        return;
    const QString key = QStringLiteral("analysisNotices");
    analysis.insert(key, analysis.value(key).toList() + ProjectIndex::noticeItems(notices));
}

// A file outside the root is analysed alone: none of the project's relations
// can reach it, and the answer says why.
void addOutsideRootNotice(QVariantMap& analysis, const QFileInfo& file, const QString& root)
{
    const QFileInfo rootInfo(root);
    // A root that is no folder has a notice of its own; every file is outside it.
    if (!rootInfo.isDir())
        return;
    const QString rootPath = rootInfo.exists() ? rootInfo.canonicalFilePath()
                                               : QDir::cleanPath(rootInfo.absoluteFilePath());
    const QFileInfo folder(file.absolutePath());
    const QString filePath =
        (folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath()))
        + QLatin1Char('/') + file.fileName();
    const QString inside =
        rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    if (filePath.startsWith(inside))
        return;
    const QString key = QStringLiteral("analysisNotices");
    analysis.insert(
        key, analysis.value(key).toList()
                 + ProjectIndex::noticeItems(
                     {QStringLiteral("The file lies outside the project root %1, so it has no "
                                     "project relations.")
                          .arg(root)}));
}

// Reports how far a build has come, at most about once a second and when it
// is done: "indexed 1050 of 4000 files". Called under the build's lock.
std::function<void(int, int)> progressReport()
{
    auto timer = std::make_shared<QElapsedTimer>();
    return [timer](int done, int total) {
        if (timer->isValid() && timer->elapsed() < 1000 && done < total)
            return;
        timer->start();
        const QByteArray line =
            QStringLiteral("indexed %1 of %2 files\n").arg(done).arg(total).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    };
}

// The answer of a project request. One that read a cache cut short by
// another process (its pages past the cut read as zeros) is made again
// without the cache, which the answer's notices then say.
template <typename Request>
auto withIntactCache(Request request) -> decltype(request())
{
    // Once cut, every later read refuses the cache: one more run is enough.
    const bool cutBefore = ProjectIndex::detail::cacheCutWhileRead();
    auto answer = request();
    if (!cutBefore && ProjectIndex::detail::cacheCutWhileRead())
        answer = request();
    return answer;
}

} // namespace

int main(int argc, char* argv[])
{
    // Under a file-size limit a write past it fails with an error the cache
    // writer reports ("could not be saved") instead of ending the process
    // with no answer.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before anything turns a path or an argument into text.
    installFileNameCodec();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalt-engine"));

    EngineCommandLine commandLine;
    QCommandLineParser& parser = commandLine.parser;
    parser.process(app);

    const SymbolParser symbolParser;

    if (parser.isSet(commandLine.indexFacts)) {
        // Every facts line is written and flushed: the batch's caches need no
        // freeing on the way out.
        // A helper of an index build runs under the address-space limit its
        // parent chose, so that one runaway file cannot take the machine's
        // memory; a launcher forks such helpers.
        const int status = ProjectIndex::detail::runHelperOrLauncher(
            [&symbolParser] { return runHelperMode(symbolParser); });
        std::fflush(stdout);
        std::_Exit(status);
    }

    // A build forks its helpers from this process, loaded and set up already,
    // while it still runs a single thread.
    ProjectIndex::detail::HelperLauncher::forkHelpersRunning([&symbolParser] {
        mapLargeBlocksApart();
        return runHelperMode(symbolParser);
    });

    if (parser.isSet(commandLine.dumpFile)) {
        const QFileInfo file(absolutePath(parser.value(commandLine.dumpFile)));
        // A file's analysis holds up to about 200 bytes of records, trees and
        // output per byte of source at its peak; the rest is room to spare.
        preferLargeHeapPages(file.size() * 256);
        preferCoalescingFrees();
        // Held in a variable, not a temporary, so that the exit below comes
        // before its destructor: freeing a large file's records one map at a
        // time would only delay the exit.
        QVariantMap analysis = symbolParser.parseFile(file.absoluteFilePath());
        boundAnalysisSnippets(analysis);
        print(analysis);
        std::_Exit(0);
    }

    if (!parser.isSet(commandLine.root))
        parser.showHelp(2);

    const bool buildIndex = parser.isSet(commandLine.buildIndex);
    const bool search = parser.isSet(commandLine.search);
    const bool fileRequest = !buildIndex && !search && parser.isSet(commandLine.path);
    const QFileInfo requested(fileRequest ? absolutePath(parser.value(commandLine.path))
                                          : QString());
    // A file request's heap follows its file, as a dumped file's does.
    preferLargeHeapPages(fileRequest ? requested.size() * 256 : 0);
    ProjectIndex::BuildOptions options;
    options.root = absolutePath(parser.value(commandLine.root));
    options.helper = QCoreApplication::applicationFilePath();
    options.cache = parser.value(commandLine.cache);
    options.maxFiles = 20000;
    options.batchSize = 150;
    if (parser.isSet(commandLine.progress))
        options.progress = progressReport();
    if (fileRequest) {
        // A file request reads the resolved tables from the cache when no file
        // changed; parsing the file needs nothing of the index.
        preferCoalescingFrees();
        ProjectIndex::TablesHandle tables = ProjectIndex::openIndex(options);
        const QVariantMap analysis = symbolParser.parseFile(requested.absoluteFilePath());
        // Never destroyed either: the exit comes first.
        QVariantMap augmented = withIntactCache([&] {
            if (ProjectIndex::detail::cacheCutWhileRead())
                tables = ProjectIndex::openIndex(options);
            QVariantMap answer = ProjectIndex::augmentAnalysis(analysis, *tables);
            addIndexNotices(answer, *tables);
            return answer;
        });
        addOutsideRootNotice(augmented, requested, options.root);
        boundAnalysisSnippets(augmented);
        print(augmented);
        std::fflush(stdout);
        std::_Exit(0);
    }

    // Held outside the branches, so that the exit below comes before the
    // index is freed.
    ProjectIndex::TablesHandle searched;
    ProjectIndex::SnapshotHandle built;
    if (search && !buildIndex) {
        // A search reads the stored names when no file changed; otherwise its
        // build reads only the definitions and skips resolving every call site.
        options.tables = ProjectIndex::BuildTables::Search;
        const QStringList kinds{parser.value(commandLine.kind)};
        // A kind no definition can have would only give an empty answer: the
        // answer says so, with the kinds there are.
        const QStringList unknownKinds = AgentQueries::unknownSearchKinds(kinds);
        print(withIntactCache([&] {
            searched = ProjectIndex::openIndex(options);
            constexpr int kShownResults = 50;
            bool more = false;
            const QVariantList results =
                unknownKinds.isEmpty()
                    ? AgentQueries::searchSymbols(*searched, parser.value(commandLine.search),
                                                  kinds, QString(), QString(), kShownResults, &more)
                    : QVariantList();
            QStringList notices = searched->notices();
            if (!unknownKinds.isEmpty())
                notices.append(AgentQueries::unknownKindsNotice(unknownKinds));
            if (more)
                notices.append(QStringLiteral("Only the best %1 matches are listed; a longer "
                                              "query narrows them.")
                                   .arg(kShownResults));
            QVariantMap answer{{QStringLiteral("results"), results}};
            if (!notices.isEmpty())
                answer.insert(QStringLiteral("notices"), ProjectIndex::noticeItems(notices));
            return answer;
        }));
    } else if (buildIndex) {
        built = withIntactCache([&] { return ProjectIndex::build(options); });
        print(built->stats);
    } else if (parser.isSet(commandLine.indexContents)) {
        built = withIntactCache([&] { return ProjectIndex::build(options); });
        printIndexContents(*built);
    } else {
        parser.showHelp(2);
    }
    // The answer is written and flushed: freeing the whole index one object at
    // a time would only delay the exit.
    std::fflush(stdout);
    std::_Exit(0);
}
