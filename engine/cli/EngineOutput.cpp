/*
 * Streams JSON to standard output piece by piece, ending each record with a line feed and a flush.
 */
#include "cli/EngineOutput.h"

#include "cli/CompactJson.h"
#include "cli/FactsJson.h"

#include <cstdio>

void print(const QVariantMap& map)
{
    writeCompactJson(map, [](const QByteArray& piece) {
        std::fwrite(piece.constData(), 1, size_t(piece.size()), stdout);
    });
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printFacts(const ProjectIndex::FileFacts& facts)
{
    {
        // The writer delivers its last piece on destruction, so its scope must close before the
        // line feed.
        CompactJsonWriter json([](const QByteArray& piece) {
            std::fwrite(piece.constData(), 1, size_t(piece.size()), stdout);
        });
        writeFactsJson(facts, json);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
