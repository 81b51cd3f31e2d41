/*
 * Builds call edges and placeholder analyses, and compares and hashes analyses with their raw
 * answer bytes included.
 */
#include "model/FileAnalysis.h"

namespace corvalt::app {

CallEdge::CallEdge(QString from, QString to, QString fromName, QString toName, QString confidence,
                   QString evidence, qint64 line)
    : id(from + QLatin1Char(':') + fromName + QStringLiteral("->") + to + QLatin1Char(':') + toName
         + QLatin1Char(':') + QString::number(line)),
      from(std::move(from)), to(std::move(to)), fromName(std::move(fromName)),
      toName(std::move(toName)), confidence(std::move(confidence)), evidence(std::move(evidence)),
      line(line)
{}

FileAnalysis FileAnalysis::skeleton(const QString& path, const QString& fileName,
                                    const QString& language)
{
    FileAnalysis analysis;
    analysis.path = path;
    analysis.fileName = fileName;
    analysis.language = language;
    return analysis;
}

bool operator==(const FileAnalysis& a, const FileAnalysis& b)
{
    return codec::fieldsEqual(a, b) && a.engineJSON == b.engineJSON;
}

uint qHash(const FileAnalysis& value, uint seed)
{
    const uint hash = codec::hashValue(value, seed);
    // Mixed in only when present, so absent bytes leave the field hash as it is.
    return value.engineJSON ? codec::combine(hash, qHash(*value.engineJSON, seed)) : hash;
}

} // namespace corvalt::app
