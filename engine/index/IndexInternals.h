#pragma once

// Pieces of the project index shared between its own source files. Nothing
// outside engine/index (apart from its tests) includes this header.

#include "index/ProjectIndex.h"

#include <QElapsedTimer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

namespace ProjectIndex {
namespace detail {

// Kind words the index treats as callable, and as types.
bool isCallableKind(const QString& kind);
bool isTypeKind(const QString& kind);

// path|kind|name: identifies a definition without its line.
QString definitionKey(const Definition& definition);

// Size in bytes and modification time in milliseconds since the epoch of a
// file as it is now; both 0 when the file does not exist.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;
};
FileStamp fileStamp(const QString& path);

// Resolves one call site of a file against the snapshot; fills the edge and
// returns true only when the call reaches a definition in another file.
bool resolveWith(const Snapshot& snapshot, const FileFacts& file, const CallSite& site, Edge* edge);

// The index cache file: a binary file holding each indexed file's size,
// modification time and encoded facts.
// A record stays encoded until its file is reused, and a reused record is
// written back unchanged, so a warm build decodes only what it uses.
struct CacheEntry {
    qint64 size = 0;
    qint64 modified = 0;
    QByteArray record;
};
// What a cache file holds. The records point into bytes, which must outlive them.
struct CacheContents {
    QByteArray bytes;
    QString root;
    QString helper;
    QHash<QString, CacheEntry> entries;
};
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
// Replaces the cache file atomically; a failure leaves the old file in place.
// Files with an entry in records are written with that encoded record, the
// others are encoded from their facts.
void writeCache(const QString& cachePath, const QString& root, const QString& fingerprint,
                const QHash<QString, FileFacts>& files, const QHash<QString, QByteArray>& records);

// How much of a record to decode: everything, or what a symbol search reads,
// the definitions' names, kinds, owners, lines and declaration marks (no
// scope, signature or key, no imports, call sites, routes or HTTP calls).
enum class FactsDepth { Search, Everything };
QByteArray encodeFacts(const FileFacts& facts);
class RecordReader;
// Decodes records into facts. Language and kind words repeat across files, so
// the decoder shares one copy of each instead of allocating it every time.
class FactsDecoder {
public:
    // Decodes a record into facts whose path is set; false when the record is
    // damaged, leaving the facts incomplete.
    bool decode(const QByteArray& record, FactsDepth depth, FileFacts* facts);

private:
    static constexpr int kMaximumWords = 32;
    struct Word {
        QByteArray bytes;
        QString text;
    };
    QString word(RecordReader& reader);
    QVector<Word> m_words;
};

// One candidate file with its size and time as the walk found them.
struct Candidate {
    QString path;
    FileStamp stamp;
};
// Candidate discovery with the size and time of each file (see candidateFiles).
QVector<Candidate> candidatesWithStamps(const QString& folder, int limit);

// Runs one helper process over a batch of paths and returns each facts line
// it printed, keyed by the line's path. The helper runs under the given
// address-space limit (none when 0).
QHash<QString, QVariantMap> runHelperBatch(const QString& helper, const QStringList& paths,
                                           qint64 addressLimitMiB = 0);

// The helper batches for the files to analyse: one per worker thread for a
// small project, two rounds of them for a larger one, and more whole rounds
// when that would put more than `batchSize` paths in a batch. Files go out
// largest first, each to the batch with the least source so far, so the
// batches hold about the same amount of source and no large file starts last.
QList<QStringList> planBatches(const QVector<Candidate>& files, int batchSize, int threads);

// What the file-gathering half of a build hands to the table-building half.
struct BuildFigures {
    int reusedFromCache = 0;
    int analysed = 0;
    int failed = 0;
    QString cachePath;
};

// Fills the tables of a snapshot whose root and files are set: all of them and
// the statistics, or only the definitions and their name index. Runs on one
// thread.
void finishSnapshot(Snapshot& snapshot, BuildTables tables, const BuildFigures& figures,
                    const QElapsedTimer& timer);
// Every table and the statistics.
inline void finishSnapshot(Snapshot& snapshot, const BuildFigures& figures,
                           const QElapsedTimer& timer)
{
    finishSnapshot(snapshot, BuildTables::Everything, figures, timer);
}

} // namespace detail
} // namespace ProjectIndex
