#pragma once

#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

class QJsonObject;

namespace ProjectIndex {

struct Definition {
    QString path;
    QString language;
    QString name;
    QString kind;
    QString owner;
    QString key;
    int line = 0;
    bool declaration = false;
    QString scope;
    QString signature;
    // How many type parameters a type declares (class Box<T> has one), and
    // the same for the constructors of that type; 0 for everything else.
    int typeParameters = 0;
    // A test (a #[test] fn, a test-annotated method): no call reaches it.
    bool test = false;
    // Its language lets only its own file call it (private, fileprivate, a
    // static C function): no call from another file reaches it.
    bool filePrivate = false;
    // For a type: the types its header names as its bases, by their last
    // names, comma-separated.
    QString bases;
    // For a Go struct: each field's name and declared type as written, without
    // pointer or slice marks ("Logger=logrus.Logger,Count=int").
    QString fields;
    // For a callable: how many arguments a call may pass, from minArguments
    // to maxArguments (-1: no upper limit). 0 and -1 when the declaration
    // does not tell (no parameter list, a language that checks no counts).
    int minArguments = 0;
    int maxArguments = -1;
};

struct Import {
    QString target;
    QString path;
    QHash<QString, QString> bindings;
    // The lines of the functions an import written inside a function stands
    // in (both 0 at module level): it binds there only and hands on nothing.
    int scopeFrom = 0;
    int scopeTo = 0;
    bool atModuleLevel() const { return scopeFrom <= 0; }
    bool bindsAt(int line) const
    {
        return atModuleLevel() || (line >= scopeFrom && line <= scopeTo);
    }
};

struct CallSite {
    QString fromKey;
    QString fromName;
    QString fromKind;
    int fromLine = 0;
    QString name;
    QString qualifier;
    int line = 0;
    // How many type arguments the call writes on the called name (new
    // List<string>() writes one, new ArrayList<>() none); -1 when it writes
    // no argument list at all.
    int typeArguments = -1;
    // How many arguments the call passes, trailing closures and blocks that
    // fill a parameter included; -1 when not known (a spread, an argument a
    // macro may widen, a list that could not be read).
    int arguments = -1;
    // Swift: the label of each argument ("_" for none), each followed by
    // ":", then "{}" for a trailing closure; empty when not read.
    QString labels;
};

struct FileFacts {
    QString path;
    QString language;
    qint64 size = 0;
    qint64 modified = 0;
    bool failed = false;
    // Failed by a limit of time (a helper that overran or was killed), not by
    // the file itself: the next build tries it again.
    bool retry = false;
    QVector<Definition> definitions;
    QVector<Import> imports;
    QVector<CallSite> callSites;
    QVariantList routes;
    QVariantList http;
};

struct Edge {
    QString fromPath;
    QString fromKey;
    QString fromName;
    QString fromKind;
    int fromLine = 0;
    int line = 0;
    Definition target;
    QString evidence;
    QString confidence;
};

// What a build fills: every table and the statistics, or only what a symbol
// search reads: the files with their languages (and no facts besides), and
// the definitions list with its name index, each definition with its name,
// kind, owner, line and declaration mark but without scope, signature or key.
enum class BuildTables { Everything, Search };

struct BuildOptions {
    QString root;
    QStringList extraPaths;
    QString helper;
    QString cache;
    int maxFiles = 20000;
    int batchSize = 150;
    std::function<void(int, int)> progress;
    const bool* cancel = nullptr;
    BuildTables tables = BuildTables::Everything;
};

struct Snapshot {
    QString root;
    QHash<QString, FileFacts> files;
    QMultiHash<QString, int> nameIndex;
    QVector<Definition> definitions;
    QVector<Edge> edges;
    QHash<QString, QVector<int>> outgoing;
    QHash<QString, QVector<int>> incoming;
    QHash<QString, int> declarationPairs;
    QHash<QString, QVector<int>> declarationsByKey;
    QVector<Edge> httpEdges;
    QHash<QString, QVector<int>> httpIndex;
    QHash<QString, QStringList> mounts;
    QVariantMap stats;
    // What the answer must say about the build: why the cache was not used or
    // could not be saved.
    QStringList notices;

    // Resolves one call site of an indexed file; false (edge untouched) when
    // the path is not indexed or the call stays unresolved.
    bool resolve(const QString& path, const CallSite& site, Edge* edge) const;
};

using SnapshotHandle = std::shared_ptr<const Snapshot>;

// Read access to a finished index: a snapshot in memory, or the tables that a
// build stored in the cache file, read piece by piece as they are asked for.
// Both answer every question alike. Positions are those of the snapshot's
// definitions; lists come in the snapshot's order.
class IndexTables {
public:
    virtual ~IndexTables() = default;

    virtual const QString& root() const = 0;
    virtual int fileCount() const = 0;
    virtual int edgeCount() const = 0;
    // The facts of an indexed file, call sites left out; null for a file the
    // index does not hold.
    virtual const FileFacts* file(const QString& path) const = 0;
    // Empty for a file the index does not hold.
    virtual QString languageOf(const QString& path) const = 0;
    // The paths of every indexed file, in no particular order.
    virtual QVector<QString> filePaths() const = 0;
    virtual QVector<int> definitionsNamed(const QString& name) const = 0;
    virtual const Definition& definitionAt(int position) const = 0;
    // The definition paired with a declaration, by the declaration's
    // definition key; -1 when it is not paired.
    virtual int pairedDefinition(const QString& declarationKey) const = 0;
    virtual QVector<int> pairedDeclarations(const QString& definitionKey) const = 0;
    // The call edges into a definition key, the caller's side of each only
    // (no target).
    virtual QVector<Edge> callersOf(const QString& definitionKey) const = 0;
    // The HTTP edges into a route, by path|line, the caller's side only.
    virtual QVector<Edge> routeCallersOf(const QString& routeKey) const = 0;
    // The files that declare routes, in table order.
    virtual QVector<const FileFacts*> routeFiles() const = 0;
    virtual QStringList mountsOf(const QString& path) const = 0;
    // The indexed files whose last path component is that name, so that a text
    // can name a file by as much of its path as tells it apart from them.
    virtual QStringList pathsNamed(const QString& fileName) const = 0;
    // The names a symbol search ranks, laid out as index/SearchNames.h tells;
    // the bytes stay valid as long as the tables.
    virtual QByteArray searchNames() const = 0;
    // What the answer must say about the index (see Snapshot::notices).
    virtual QStringList notices() const { return QStringList(); }
};

using TablesHandle = std::shared_ptr<const IndexTables>;

// The tables of a snapshot in memory; null for a null snapshot.
TablesHandle tablesOf(const SnapshotHandle& snapshot);

// The kind words of the definitions an index keeps, sorted.
QStringList definitionKinds();

// Facts of one analysed file; size and modified are those read before the analysis.
FileFacts factsFromAnalysis(const QVariantMap& analysis, qint64 size, qint64 modified);
// The compact map form used on the helper protocol and in the cache file.
QVariantMap factsToVariant(const FileFacts& facts);
FileFacts factsFromVariant(const QVariantMap& map);
// The same from a parsed facts line, without an intermediate map.
FileFacts factsFromJson(const QJsonObject& object);

// Absolute paths of the indexable source files below a folder, in walk order,
// at most limit of them.
QStringList candidateFiles(const QString& folder, int limit);

// The name an HTTP edge gives its route: the upper-cased method, a space and
// the route's path as declared (GET /users).
QString httpRouteName(const QVariantMap& route);
// The key under which httpIndex lists the callers of one route: its file,
// line and name, so that routes declared on one line (the verbs of one chain)
// keep their own callers.
QString httpRouteKey(const QString& path, int line, const QString& routeName);

// For each file whose routes a router mounts, the prefixes they are reached
// at from a router that is mounted nowhere: with app.use('/api', users) and
// users.use('/u', posts), /api/u for posts, not /u alone (the snapshot's
// mounts hold the same). A file mounted only within a cycle keeps every
// prefix.
QHash<QString, QStringList> reachedMountPaths(const Snapshot& snapshot, bool* cut = nullptr);
// The notice that says a file's mount paths were cut (reachedMountPaths).
QString mountPrefixCutNotice();

// The routes of the project that one HTTP client call of a file reaches.
QVector<Edge> resolveHttpCall(const Snapshot& snapshot, const QString& path,
                              const QVariantMap& call);
QVector<Edge> resolveHttpCall(const IndexTables& tables, const QString& path,
                              const QVariantMap& call);

// Notices as the answers list them: {"severity": "warning", "message": ...}.
QVariantList noticeItems(const QStringList& messages);

// Builds or refreshes the index of a folder. Never fails. A cache that was
// not used or not saved is told in the snapshot's notices and in its
// statistics ("notices" in place of "cachePath").
SnapshotHandle build(const BuildOptions& options);
// The index of a folder for answering one request: the tables stored in the
// cache when no file changed since it was written, else those of a build
// (which refreshes the cache). Never fails and never null.
TablesHandle openIndex(const BuildOptions& options);

// A copy of the analysis with the project's relations added. Never fails.
QVariantMap augmentAnalysis(const QVariantMap& analysis, const SnapshotHandle& snapshot);
QVariantMap augmentAnalysis(const QVariantMap& analysis, const IndexTables& tables);

} // namespace ProjectIndex
