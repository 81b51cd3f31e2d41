/*
 * Defines the engine's command-line options and registers them with the parser during
 * construction. Nothing is parsed here: a caller passes the arguments to the parser afterwards and
 * looks up results through the same option members.
 */
#include "cli/EngineCommandLine.h"

// Options built with a third argument, the value name, expect a value after them; index-facts,
// build-index, index-contents and progress have none and act as plain switches.
EngineCommandLine::EngineCommandLine()
    : dumpFile(QStringLiteral("dump-file"), QStringLiteral("Analyse one file"),
               QStringLiteral("path")),
      indexFacts(QStringLiteral("index-facts"),
                 QStringLiteral("Read paths and emit original engine facts")),
      root(QStringLiteral("root"), QStringLiteral("Project root"), QStringLiteral("path")),
      path(QStringLiteral("path"), QStringLiteral("File to analyse with project relations"),
           QStringLiteral("path")),
      buildIndex(QStringLiteral("build-index"), QStringLiteral("Refresh original project index")),
      cache(QStringLiteral("cache"), QStringLiteral("Explicit index cache path"),
            QStringLiteral("path")),
      search(QStringLiteral("search"), QStringLiteral("Search the project index"),
             QStringLiteral("query")),
      kind(QStringLiteral("kind"), QStringLiteral("Filter search kinds"), QStringLiteral("kinds")),
      indexContents(QStringLiteral("index-contents"),
                    QStringLiteral("Print what the project index holds")),
      progress(QStringLiteral("progress"),
               QStringLiteral("Report the progress of an index build on standard error"))
{
    parser.addHelpOption();
    // The parser knows only options added here, so a new member must also join this list.
    for (const QCommandLineOption* option : {&dumpFile, &indexFacts, &root, &path, &buildIndex,
                                             &cache, &search, &kind, &indexContents, &progress})
        parser.addOption(*option);
}
