#include "index/ProjectIndex.h"

namespace ProjectIndex {

FileFacts factsFromAnalysis(const QVariantMap& analysis, qint64 size, qint64 modified)
{
    FileFacts facts;
    facts.path = analysis.value(QStringLiteral("path")).toString();
    facts.language = analysis.value(QStringLiteral("language")).toString();
    facts.size = size;
    facts.modified = modified;
    return facts;
}

QVariantMap factsToVariant(const FileFacts& facts)
{
    QVariantMap map;
    map.insert(QStringLiteral("path"), facts.path);
    map.insert(QStringLiteral("language"), facts.language);
    map.insert(QStringLiteral("size"), facts.size);
    map.insert(QStringLiteral("modified"), facts.modified);
    if (facts.failed)
        map.insert(QStringLiteral("failed"), true);
    return map;
}

FileFacts factsFromVariant(const QVariantMap& map)
{
    FileFacts facts;
    facts.path = map.value(QStringLiteral("path")).toString();
    facts.language = map.value(QStringLiteral("language")).toString();
    facts.size = map.value(QStringLiteral("size")).toLongLong();
    facts.modified = map.value(QStringLiteral("modified")).toLongLong();
    facts.failed = map.value(QStringLiteral("failed")).toBool();
    return facts;
}

} // namespace ProjectIndex
