#include "analysis/SymbolParser.h"

#include <QFileInfo>

// Until the dispatch lands every readable file answers with its skeleton.
QVariantMap SymbolParser::parseFile(const QString& path) const
{
    return parseFileAnalysis(path);
}

QVariantMap SymbolParser::parseFileAnalysis(const QString& path) const
{
    const QFileInfo info(path);
    QVariantMap result = makeResultSkeleton(path, info.fileName(), detectLanguage(path));
    if (!info.isFile() || !info.isReadable())
        result.insert(QStringLiteral("summary"), QStringLiteral("Unable to read file"));
    result.insert(QStringLiteral("analysisSourceMode"), QStringLiteral("heuristic"));
    result.insert(QStringLiteral("analysisConfidence"), QStringLiteral("low"));
    return result;
}
