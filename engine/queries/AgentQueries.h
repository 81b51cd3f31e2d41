#pragma once

#include "index/ProjectIndex.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Read-only queries over the project index and over file analyses. None
// fails: a null snapshot, an unknown name or an empty query gives an empty
// list. Paths come back relative to the project root; optional keys are left
// out rather than written empty.
namespace AgentQueries {

// Ranked definitions and files of the index for a query, best first; each hit
// is a map {name, kind, path, line, language, score}.
QVariantList searchSymbols(const ProjectIndex::SnapshotHandle& snapshot, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit);
// `more`, when given, tells whether more hits matched than `limit`.
QVariantList searchSymbols(const ProjectIndex::IndexTables& tables, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit, bool* more = nullptr);

// The words of a kinds list (split at commas as the search splits them) that
// name no kind the index keeps, nor "file": a search with any of them is
// refused, as it could only come back empty. Empty when every word is known.
QStringList unknownSearchKinds(const QStringList& kinds);
// The notice that refuses such a search, with the kinds a search knows.
QString unknownKindsNotice(const QStringList& unknown);

// Where a plain or owner-qualified name ("UserService.findAll") is defined:
// {name, kind, path, line, language, signature?, declaration?}, by path and line.
QVariantList findDefinitions(const ProjectIndex::SnapshotHandle& snapshot, const QString& name);

// The routes the project declares, router mounts left out: {route, path, line,
// mountedUnder?, calledFrom?}, by path and line.
QVariantList routes(const ProjectIndex::SnapshotHandle& snapshot);

// Supplies the analysis of one file, by absolute path.
using AnalyseFile = std::function<QVariantMap(const QString& path)>;

// For every definition of a name, its symbol's `relation` list ("calls",
// "calledBy") across the project. For "calledBy" also the number of call
// sites of the plain name the index cannot resolve, listed as loose callers
// when `listLooseCallers` is set. Each file is analysed at most once.
QVariantList relationsOf(const ProjectIndex::SnapshotHandle& snapshot, const QString& name,
                         const QString& relation, const AnalyseFile& analyse,
                         bool listLooseCallers);

// A compact outline of a file analysis: path, language, summary, mode, the
// symbol tree with signatures and relation names, imports, routes and HTTP calls.
QVariantMap outline(const QVariantMap& analysis, const QString& root);

// The outline as plain text, one line per fact, without a final line feed.
QString outlineText(const QVariantMap& outline);

} // namespace AgentQueries
