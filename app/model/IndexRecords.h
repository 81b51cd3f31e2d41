#pragma once

#include "model/FileAnalysis.h"

#include <QDateTime>

namespace corvalt::app {

// The app's own project index: facts of many files and the edges resolved from
// them. Unrelated to the engine's index and cache.
struct ProjectIndex : RecordTag {
    QVector<IndexFact> definitions;
    QVector<IndexFact> imports;
    QVector<IndexFact> callSites;
    QVector<CallEdge> resolvedEdges;
    QString version = QStringLiteral("1.0");
    QDateTime scanTime = QDateTime::currentDateTimeUtc();

    template <class F>
    static void fields(F&& field)
    {
        field("definitions", &ProjectIndex::definitions);
        field("imports", &ProjectIndex::imports);
        field("callSites", &ProjectIndex::callSites);
        field("resolvedEdges", &ProjectIndex::resolvedEdges);
        field("version", &ProjectIndex::version);
        field("scanTime", &ProjectIndex::scanTime);
    }
};

// What an index cache file holds.
struct IndexCache : RecordTag {
    QString projectRoot;
    QDateTime buildTime;
    QString parserVersion;
    QMap<QString, qint64> fileChecksums;
    ProjectIndex index;

    template <class F>
    static void fields(F&& field)
    {
        field("projectRoot", &IndexCache::projectRoot);
        field("buildTime", &IndexCache::buildTime);
        field("parserVersion", &IndexCache::parserVersion);
        field("fileChecksums", &IndexCache::fileChecksums);
        field("index", &IndexCache::index);
    }
};

} // namespace corvalt::app
