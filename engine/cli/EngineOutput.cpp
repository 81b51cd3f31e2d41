#include "cli/EngineOutput.h"

#include "cli/CompactJson.h"

#include <cstdio>

void print(const QVariantMap& map)
{
    QByteArray bytes = compactJson(map);
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
