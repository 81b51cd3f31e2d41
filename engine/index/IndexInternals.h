#pragma once

// Pieces of the project index shared between its own source files. Nothing
// outside engine/index (apart from its tests) includes this header.

#include "index/ProjectIndex.h"

#include <QElapsedTimer>
#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QMutex>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <thread>

namespace ProjectIndex {
namespace detail {

class HelperLauncher;
enum class HelperEnd;

// Kind words the index treats as callable, and as types.
bool isCallableKind(const QString& kind);
bool isTypeKind(const QString& kind);
// The kind the index gives a symbol: a script class's field that holds a
// function (`static get = (el) => …`) is called like a method, and is one.
QString indexedSymbolKind(const QString& language, const QVariantMap& symbol, bool member);
// A value the file binds at its top level (a constant, a variable, a Swift or
// Kotlin top-level property): never a call target, yet the name is the file's.
bool isModuleValue(const Definition& definition);

// path|kind|name|line: identifies one definition, also among the namesakes
// of its file.
QString definitionKey(const Definition& definition);

// What the index reads of a symbol to tell whether its language confines it
// to its own file.
struct FileReachSymbol {
    QString kind;
    QString name;
    QString owner;
    QString snippet;
    QString detail;
};
// What a type or block passes on to its members.
struct MemberReach {
    bool confined = false; // a private type or Swift private extension
    bool partial = false;  // a C# partial type: spread over files
    bool trait = false;    // a PHP trait: its private methods become the user's
};
// Whether the language lets only the symbol's own file call it (a Swift
// fileprivate function, a Java private method, a static C function in a
// source file).
bool confinedToFile(const QString& language, const QString& path, const FileReachSymbol& symbol,
                    const MemberReach& owner);
MemberReach memberReachOf(const QString& language, const FileReachSymbol& symbol, bool confined);

// The names of the types a function's body declares for itself (a Swift
// test's own `struct User`), read from its snippet: a call of one of them
// constructs that local type, never another file's namesake.
QSet<QString> typesDeclaredInBody(const QString& language, const QString& snippet);

// Size in bytes and modification time in milliseconds since the epoch of a
// file as it is now; both 0 when the file does not exist.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;
};
// The time stored with the failed facts of a file that could not be read:
// no file has it, so the next build never reuses them and reads it again.
constexpr qint64 kUnreadableModified = -1;
FileStamp fileStamp(const QString& path);

// The paths of a snapshot's files in the order its tables are built in, the
// same in every process: sorted.
QStringList tableOrder(const Snapshot& snapshot);

// The tables of a snapshot in memory; the snapshot must outlive the view.
class SnapshotView : public IndexTables {
public:
    explicit SnapshotView(const Snapshot& snapshot);

    const QString& root() const override;
    int fileCount() const override;
    int edgeCount() const override;
    const FileFacts* file(const QString& path) const override;
    QString languageOf(const QString& path) const override;
    QVector<QString> filePaths() const override;
    QVector<int> definitionsNamed(const QString& name) const override;
    const Definition& definitionAt(int position) const override;
    int pairedDefinition(const QString& declarationKey) const override;
    QVector<int> pairedDeclarations(const QString& definitionKey) const override;
    QVector<Edge> callersOf(const QString& definitionKey) const override;
    QVector<Edge> routeCallersOf(const QString& routeKey) const override;
    QVector<const FileFacts*> routeFiles() const override;
    QStringList mountsOf(const QString& path) const override;
    QStringList pathsNamed(const QString& fileName) const override;
    QByteArray searchNames() const override;
    QStringList notices() const override;

private:
    const Snapshot& m_snapshot;
    // Listed on first use, like the two below.
    mutable bool m_namesListed = false;
    mutable QHash<QString, QStringList> m_pathsByName;
    // Both listed on first use.
    mutable QMutex m_mutex;
    mutable bool m_routeFilesListed = false;
    mutable QVector<const FileFacts*> m_routeFiles;
    mutable bool m_searchNamesLaidOut = false;
    mutable QByteArray m_searchNames;
};

class ResolutionLookups;
// Resolves call sites against the index; fills the edge and returns true only
// when the call reaches a definition in another file. What does not depend on
// the call (a name's definitions, what the calling file reaches) is kept from
// one call to the next, so one resolver serves a run over many calls. The
// tables must outlive it; one thread at a time.
class CallResolver {
public:
    explicit CallResolver(const IndexTables& tables);
    // Reads the name groups of lookups made for many resolvers (see
    // ResolutionLookups); they must outlive the resolver.
    explicit CallResolver(const ResolutionLookups& shared);
    ~CallResolver();
    bool resolve(const FileFacts& file, const CallSite& site, Edge* edge);

private:
    std::unique_ptr<ResolutionLookups> m_lookups;
};
// One call site alone.
bool resolveWith(const IndexTables& tables, const FileFacts& file, const CallSite& site,
                 Edge* edge);
bool resolveWith(const Snapshot& snapshot, const FileFacts& file, const CallSite& site, Edge* edge);

// The routes of an index laid out for matching HTTP client calls: each
// route's path variants split into segments once, and listed by their
// segments, so that a call is weighed against the routes that may match it
// rather than against all. The tables must outlive it; one thread at a time.
class HttpRouteTable {
public:
    explicit HttpRouteTable(const IndexTables& tables);
    // The routes that one HTTP client call of a file reaches.
    QVector<Edge> resolve(const QString& path, const QVariantMap& call) const;

private:
    struct Route {
        const FileFacts* file = nullptr;
        QVariantMap route;
        QString method;
        QVector<QStringList> variants;
        bool mounted = false; // reached under a known prefix
    };
    void indexVariant(int ordinal, const QStringList& segments);
    QVector<int> routesNear(const QStringList& call) const;
    bool methodFits(const QString& callMethod, const QString& routeMethod) const;
    template <typename Candidates>
    bool contradictedByCloserRoute(const QStringList& call, const QString& method,
                                   const Candidates& candidates) const;

    // In the order of the files and of each file's routes.
    QVector<Route> m_routes;
    // Route numbers by segment position (from the start, from the end) and
    // segment text, and by length.
    QHash<QPair<int, QString>, QVector<int>> m_fromStart;
    QHash<QPair<int, QString>, QVector<int>> m_fromEnd;
    QMap<int, QVector<int>> m_byLength;
    mutable QHash<QPair<QString, QString>, bool> m_methodFits;
};

// The index cache file: a binary file holding each indexed file's size,
// modification time and encoded facts, and the tables resolved from them.
// A record stays encoded until its file is reused, and a reused record is
// written back unchanged, so a warm build decodes only what it uses.
struct CacheEntry {
    qint64 size = 0;
    qint64 modified = 0;
    QByteArray record;
};
// The first four bytes of every cache file ("CVIX" as a little-endian
// number), also the last four of its footer.
constexpr quint32 kCacheMarker = 0x58495643;
// Whether a file's bytes are a cache that an engine wrote, intact or damaged,
// as far as its structure shows: its footer holds (the recorded length is the
// file's and the footer's own checksum holds), or its head does (the marker,
// this version and the head's checksum), or it is a binary cache of an
// earlier version (the marker and that version first, the marker last). The
// marker alone at either end is not enough.
bool isCacheOfThisEngine(const char* data, qint64 size);
// The cache file mapped into memory; unmapped when the last holder lets go.
struct MappedCache {
    MappedCache() = default;
    MappedCache(const MappedCache&) = delete;
    MappedCache& operator=(const MappedCache&) = delete;
    ~MappedCache();
    const char* data = nullptr;
    qint64 size = 0;
    // The file as it was when mapped: its device, inode, size and
    // modification time, which change whenever its content does.
    QByteArray identity;
    // Whether a request found every checksum of this very file to hold
    // before: the file carries that mark (an extended attribute) naming its
    // identity. Any write since changes the identity and voids the mark.
    bool verified = false;
};
// A regular file mapped whole; null for anything else (a link, a pipe, a
// device), a missing, unreadable or empty file. Never waits on the file.
std::shared_ptr<const MappedCache> mapCacheFile(const QString& path);
// Marks the cache file at `path` as verified whole, for the file `mapped`
// maps; nothing when it cannot (a file system without extended attributes, a
// read-only file) or the path names another file by now.
void markCacheVerified(const QString& path, const MappedCache& mapped);
// Where a build keeps its cache, and why it must leave it alone when it must:
// the path is refused when it is a link, a folder, a pipe, a device or a
// socket, a file that is not empty and is no cache of this engine, or when it
// lies inside one of the project's folders. A refused path is neither read
// nor written. Makes the default cache folder when the default path is used.
struct CacheTarget {
    QString path;
    // The answer's notice; empty when the cache may be used.
    QString refusal;
};
CacheTarget cacheTarget(const BuildOptions& options, const QString& root);
// Writes the pieces to a new file in the cache's folder, made exclusively,
// and renames it over the cache file. Returns the answer's notice when the
// cache could not be saved (the old file then stays), else nothing.
QString replaceCacheFile(const QString& path, const QByteArrayList& pieces);
// The same in steps, so that most of the file is written while the rest is
// still being worked out: the pieces after a gap left for a head known last,
// then the head, then the file put in place. A file never put in place is
// removed. One thread at a time.
class CacheFileReplacement {
public:
    CacheFileReplacement() = default;
    CacheFileReplacement(const CacheFileReplacement&) = delete;
    CacheFileReplacement& operator=(const CacheFileReplacement&) = delete;
    ~CacheFileReplacement();
    // Makes the new file; the answer's notice when it cannot (nothing else
    // then writes).
    QString open(const QString& path);
    // Leaves room for the head, then writes after what was written.
    void skip(qint64 bytes);
    void append(const QByteArrayList& pieces);
    // Has the system start writing out what was written so far, so that the
    // final sync waits for less.
    void startWriteOut();
    void writeHead(const QByteArray& head);
    // Puts the file in place of the cache; the notice when it was not.
    QString commit();

private:
    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    // The first error of a write; 0 while all went well.
    int m_error = 0;
};
// What a cache file holds. The records point into the mapped file, which
// lives as long as any copy of the contents.
struct CacheContents {
    std::shared_ptr<const MappedCache> mapped;
    QString root;
    QString helper;
    QString markers;
    QHash<QString, CacheEntry> entries;
    // False when the stored tables are damaged: the file must be rewritten
    // even if every record is reused.
    bool tablesIntact = false;
};
class RecordReader;
// One entry of a cache file's file table, pointing into the mapped file.
struct CacheLayoutEntry {
    const char* path = nullptr;
    int pathLength = 0;
    qint64 size = 0;
    qint64 modified = 0;
    const char* record = nullptr;
    int recordLength = 0;
};
// The parts of a cache file that carry a checksum of their own, so that a
// request verifies what it reads and no more: the head (root, helper,
// markers, the file table and the sizes), the facts records, and each
// section of the tables.
constexpr int kTableSectionCount = 10;
enum CachePart { HeadPart, RecordsPart, FirstTablePart, CachePartCount = 2 + kTableSectionCount };
// Where the parts of a mapped cache file lie: the file table (sorted by path),
// the facts records and the tables. The head's checksum has been verified.
struct CacheLayout {
    // Null for a missing, unreadable, truncated or malformed file or one of
    // another format or version.
    std::shared_ptr<const MappedCache> mapped;
    QString root;
    QString helper;
    QString markers;
    int count = 0;
    qint64 entriesAt = 0;
    qint64 recordsAt = 0;
    qint64 tablesAt = 0;
    qint64 tablesSize = 0;
    quint64 checksums[CachePartCount] = {};
    // Whether the bytes of the facts records, or of one section of the tables
    // (its data starting at `data`, `size` bytes, after its size), are those
    // that were written.
    bool recordsIntact() const;
    bool sectionIntact(int section, const char* data, qint64 size) const;
    // Whether every section of the tables is.
    bool tablesIntact() const;
    // Reads the next file table entry; false when it is damaged.
    bool entryAt(RecordReader& reader, CacheLayoutEntry* entry) const;
};
CacheLayout readCacheLayout(const QString& cachePath);
CacheLayout readCacheLayout(const std::shared_ptr<const MappedCache>& mapped);
// Replaces the cache file with a copy of the mapped one whose files at the
// given places of its file table have new sizes and times; its records and
// tables stay byte for byte. The notice when it could not.
QString rewriteCacheStamps(const QString& cachePath, const CacheLayout& layout,
                           const QHash<int, FileStamp>& stamps);
// The call edges that the tables of a cache file hold, the caller's side of
// each, by the key of the definition called, each list in table order; false
// when the tables cannot be read whole.
bool readStoredCallers(const CacheContents& cache, QHash<QString, QVector<Edge>>* callers);
// Whether the cache's folder is one the engine may write in: there, with a
// write bit (which the superuser's permission test ignores).
bool cacheFolderTakesWrites(const QString& cachePath);
QString defaultCachePath(const QString& root);
// The fingerprint of the helper program that produced cached facts.
QString helperFingerprint(const QString& helper);
// Every entry of a cache file of this format, whatever its root and helper;
// no entries for a missing, unreadable, truncated or malformed file or one of
// another format or version.
CacheContents readCacheFile(const QString& cachePath);
// The entries of a cache file written for this root and helper; none for any
// other cache.
CacheContents readCache(const QString& cachePath, const QString& root, const QString& fingerprint);
// Bytes kept as the pieces they were made in and joined only as the file is
// written: the tables run to megabytes, and every join copied them whole.
struct BytePieces {
    QByteArrayList pieces;
    qint64 size = 0;

    void append(const QByteArray& bytes)
    {
        pieces.append(bytes);
        size += bytes.size();
    }
    void append(const BytePieces& other)
    {
        pieces += other.pieces;
        size += other.size;
    }
};

// The tables of a cache file for a finished snapshot, and the checksum of
// each section (the first one's taking in the edge count before it).
struct EncodedTables {
    BytePieces bytes;
    quint64 checksums[kTableSectionCount] = {};
};
// Whether work over this many files repays starting threads for it; below,
// it is done on the thread that needs it.
bool worthThreads(int files);
EncodedTables encodeTables(const Snapshot& snapshot);
// The same in two steps, so that a build need not encode every section after
// resolving its calls: the sections made from the files and their
// definitions alone start as soon as the definitions are indexed, on the
// pool's threads while the calls are resolved (they read only what the
// resolution leaves alone); finish adds the rest. The snapshot must outlive
// the encoding.
class TablesEncoding {
public:
    TablesEncoding();
    // Waits for the sections started.
    ~TablesEncoding();
    TablesEncoding(const TablesEncoding&) = delete;
    TablesEncoding& operator=(const TablesEncoding&) = delete;
    void startDefinitionSections(const Snapshot& snapshot);
    EncodedTables finish(const Snapshot& snapshot);

private:
    struct Ahead;
    std::unique_ptr<Ahead> m_ahead;
};

// Replaces the cache file atomically; a failure leaves the old file in place
// and gives the answer's notice saying why (empty on success).
// Files with an entry in encodedRecords are written with that record, the
// others are encoded from their facts. The tables come from the finished
// snapshot of those files when one is given, else they are built here;
// markers are the project marker files that the resolution looked at.
QString writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                   const QHash<QString, FileFacts>& files,
                   const QHash<QString, QByteArray>& encodedRecords,
                   const Snapshot* finished = nullptr, const QString& markers = QString());
// The same in two steps: made, it writes the file records on a thread of its
// own while the caller resolves the tables (files and records must stay
// unchanged meanwhile); finish adds the tables and replaces the cache.
class CacheSave {
public:
    CacheSave(const QString& cachePath, const QString& root, const QString& fingerprint,
              const QHash<QString, FileFacts>& files,
              const QHash<QString, QByteArray>& encodedRecords, const QString& markers);
    CacheSave(const CacheSave&) = delete;
    CacheSave& operator=(const CacheSave&) = delete;
    // Without finish, nothing replaces the cache.
    ~CacheSave();
    // The definitions of the snapshot that finish will be given are indexed:
    // the sections made from them alone can be encoded meanwhile.
    void definitionsIndexed(const Snapshot& snapshot);
    QString finish(const Snapshot& finished);

private:
    void writeRecords(const QString& cachePath, const QString& root, const QString& fingerprint,
                      const QHash<QString, FileFacts>& files,
                      const QHash<QString, QByteArray>& encodedRecords, const QString& markers);

    CacheFileReplacement m_file;
    QString m_notice;
    // The head up to the two section sizes, which follow it.
    QByteArray m_head;
    qint64 m_recordsSize = 0;
    quint64 m_recordsChecksum = 0;
    TablesEncoding m_tables;
    std::thread m_writer;
};

// How much of a record to decode: everything, or what a symbol search reads,
// the definitions' names, kinds, owners, lines and declaration marks (no
// scope, signature or key, no imports, call sites, routes or HTTP calls).
// Tables: everything but the call sites, which only the build resolves.
enum class FactsDepth { Search, Tables, Everything };
QByteArray encodeFacts(const FileFacts& facts);
class RecordReader;
// Decodes records into facts. Language and kind words repeat across files, so
// the decoder shares one copy of each instead of allocating it every time.
class FactsDecoder {
public:
    // Decodes a record into facts whose path is set; false when the record is
    // damaged, leaving the facts incomplete.
    bool decode(const QByteArray& record, FactsDepth depth, FileFacts* facts);
    // The next string of a record, shared with earlier equal words.
    QString word(RecordReader& reader);

private:
    static constexpr int kMaximumWords = 32;
    struct Word {
        QByteArray bytes;
        QString text;
    };
    QVector<Word> m_words;
};
// Helpers started by a build find this variable set: each then writes the
// facts of a file as a record line (below) instead of JSON, so that the
// building engine decodes them once and stores the record as it came.
constexpr char kHelperRecordsVariable[] = "CORVALT_HELPER_RECORDS";
// A record line, without its line feed: "R" and, in base64, the path's bytes,
// the size and time the helper read, and the file's record.
QByteArray helperRecordLine(const FileFacts& facts);
// The facts and record of a record line; false for any other line, and for a
// damaged one.
bool readHelperRecordLine(const QByteArray& line, FactsDecoder& decoder, FileFacts* facts,
                          QByteArray* record);
// kind|name|line: a definition's symbol key, made in one allocation.
QString definitionKeyInFile(const Definition& definition);
// The one byte that stores a definition's marks in a record: 1 for a
// declaration, 2 for a test, 4 for one its file alone may call.
quint8 definitionMarks(const Definition& definition);
void readDefinitionMarks(quint8 marks, Definition* definition);

// One candidate file with its size and time as the walk found them.
struct Candidate {
    QString path;
    FileStamp stamp;
    // The errno of a file the walk found it cannot read; 0 when readable.
    int readError = 0;
};

} // namespace detail
} // namespace ProjectIndex

// A candidate moves in memory as plain bytes when a list of them grows.
Q_DECLARE_TYPEINFO(ProjectIndex::detail::Candidate, Q_MOVABLE_TYPE);

namespace ProjectIndex {
namespace detail {

// Candidate discovery with the size and time of each file (see candidateFiles).
// When markers is given, the paths of the .NET and Xcode project files in the
// folders walked are appended to it: call resolution looks for them.
// What the walk left out: files past the limit, folders past the depth bound.
struct CandidateCuts {
    bool filesLeftOut = false;
    int deepFolders = 0;
    QString firstDeepFolder;
    // Folders that could not be listed, and candidate files that cannot be
    // read: counted, with the first one and why.
    int unreadableFolders = 0;
    QString firstUnreadableFolder;
    int folderError = 0;
    int unreadableFiles = 0;
    QString firstUnreadableFile;
    int fileError = 0;
    // The notices that say so, for a limit of `limit` files.
    QStringList notices(int limit) const;
};
// The places of `candidates` in the order of their paths, the order a cache
// lists its files in.
QVector<int> candidatePlacesByPath(const QVector<Candidate>& candidates);
QVector<Candidate> candidatesWithStamps(const QString& folder, int limit,
                                        QStringList* markers = nullptr,
                                        CandidateCuts* cuts = nullptr);
// The candidates of a build's root and extra folders, each path once, and the
// project marker files among their folders, as one text.
struct Gathered {
    QVector<Candidate> candidates;
    QString markers;
    // Said in the answer: what the walk left out.
    QStringList notices;
};
Gathered gatherCandidates(const QString& root, const BuildOptions& options);

// The tables stored in a cache file, when the file was written for this root,
// helper and markers and for exactly these candidates with these sizes and
// times, and the parts that the given tables read are intact; null otherwise.
TablesHandle openStoredTables(const QString& cachePath, const QString& root,
                              const QString& fingerprint, const Gathered& gathered,
                              BuildTables tables = BuildTables::Everything);
// Facts of files analysed before a build, with their cache records.
struct AnalysedAhead {
    QHash<QString, FileFacts> facts;
    QHash<QString, QByteArray> records;
};
// A build from gathered candidates, with its cache at the given target;
// helpers are forked from `launcher` when one was started already. Files of
// `ahead` whose sizes and times are the candidates' are not analysed again.
SnapshotHandle buildFrom(const BuildOptions& options, const Gathered& gathered,
                         const CacheTarget& target,
                         std::unique_ptr<HelperLauncher> launcher = nullptr,
                         const AnalysedAhead* ahead = nullptr);
// The tables of the cache when the files that changed since it was written
// (a few, none added or removed) analyse to the very facts it holds: the
// cache is rewritten with their new sizes and times and its tables answer.
// Null otherwise; `analysed` then holds the facts of those files.
TablesHandle refreshStamps(const BuildOptions& options, const QString& root,
                           const Gathered& gathered, const CacheTarget& target,
                           AnalysedAhead* analysed);

// Runs one helper process over a batch of paths and returns the facts of
// each line it printed, keyed by the line's path. The helper runs under the given
// address-space limit (none when 0), forked from `launcher` when there is one.
// `end`, when given, says how the helper ended; `records`, when given, gets
// the cache record of each path whose helper wrote one.
QHash<QString, FileFacts> runHelperBatch(const QString& helper, const QStringList& paths,
                                         qint64 addressLimitMiB = 0,
                                         HelperLauncher* launcher = nullptr,
                                         HelperEnd* end = nullptr,
                                         QHash<QString, QByteArray>* records = nullptr);

// The files to analyse as units of work, in the order helpers take them:
// runs of one folder's files, each a small share of a worker's work and of
// `batchSize` paths at most, the heaviest (by source bytes) first; the
// lightest runs, half of the weight, as one unit per file.
QVector<QStringList> planWork(const QVector<Candidate>& files, int batchSize, int threads);

// How many helpers the files are worth, from 2 (so that one slow file holds
// up no other) to `threads`: one per share of work that repays a helper's
// start-up many times over.
int helpersForWork(const QVector<Candidate>& files, int threads);

// Units of work handed out to a build's workers one at a time.
class WorkQueue {
public:
    explicit WorkQueue(QVector<QStringList> units);
    // The next unit, when one is left and it holds at most `room` paths.
    bool take(int room, QStringList* unit);

private:
    QMutex m_mutex;
    QVector<QStringList> m_units;
    int m_next = 0;
};

// What one helper was sent, the facts found for those paths, and the paths
// left without facts by a limit of time rather than by the file itself.
// `records` holds the cache record of each path whose helper wrote one.
using HelperBatchDone =
    std::function<void(const QStringList& paths, QHash<QString, FileFacts>& facts,
                       QHash<QString, QByteArray>& records, const QSet<QString>& timeLimited)>;
// One worker of a build: starts a helper and feeds it units from the queue,
// each as it starts on the last path of the one before, until it has taken `batchSize`
// paths; then the next helper, until the queue is empty or `stop` says so.
// Paths a helper lost are retried alone; `finished` gets each helper's paths
// with their facts. Helpers are forked from the launcher it returns, if any.
void runHelperWorker(const QString& helper, WorkQueue& queue, int batchSize, qint64 addressLimitMiB,
                     const std::function<HelperLauncher*()>& launcher,
                     const std::function<bool()>& stop, const HelperBatchDone& finished);

// What the file-gathering half of a build hands to the table-building half.
struct BuildFigures {
    int reusedFromCache = 0;
    int analysed = 0;
    int failed = 0;
    QString cachePath;
};

// Fills the tables of a snapshot whose root and files are set: all of them and
// the statistics, or only the definitions and their name index.
// `definitionsIndexed`, when given, is told as soon as the definitions and
// their name index are complete, before the rest is resolved; from then on
// they and the files only are read.
// What a refresh keeps of the calls its cache resolved: the edges stored
// there (see readStoredCallers), kept but for the calls resolved again.
struct KeptCalls {
    // Files whose every call is resolved again: those analysed again.
    QSet<QString> changed;
    // Unchanged files with some calls to resolve again: whether each call
    // site is, and where each run of sites of one caller and line starts (a
    // run is resolved again whole or kept whole; its kept edges take the place
    // of its first site).
    struct Sites {
        QVector<bool> again;
        QHash<QPair<QString, int>, int> runStart;
    };
    QHash<QString, Sites> partly;
    QHash<QString, QVector<Edge>> callers;
};
// What a refresh that analysed `analysed` (and found the cache's other
// missing files gone) may keep of the calls the cache resolved; null when
// every call must be resolved again.
std::unique_ptr<KeptCalls> keptCalls(const Snapshot& snapshot, const CacheContents& cache,
                                     const QStringList& analysed);
// `kept`, when given, says which files' calls are resolved; the edges of the
// others are taken from it.
void finishSnapshot(Snapshot& snapshot, BuildTables tables, const BuildFigures& figures,
                    const QElapsedTimer& timer,
                    const std::function<void(const Snapshot&)>& definitionsIndexed = {},
                    const KeptCalls* kept = nullptr);
// Every table and the statistics.
inline void finishSnapshot(Snapshot& snapshot, const BuildFigures& figures,
                           const QElapsedTimer& timer)
{
    finishSnapshot(snapshot, BuildTables::Everything, figures, timer);
}

} // namespace detail
} // namespace ProjectIndex
