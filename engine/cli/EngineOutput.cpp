#include "cli/EngineOutput.h"

#include "cli/CompactJson.h"

#include <cstdio>

void print(const QVariantMap& map)
{
    writeCompactJson(map, [](const QByteArray& piece) {
        std::fwrite(piece.constData(), 1, size_t(piece.size()), stdout);
    });
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
