#pragma once

#include "index/IndexInternals.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// The facts a build has analysed so far, kept beside the cache so that a
// build that is stopped does not lose them.

namespace ProjectIndex {
namespace detail {

QString buildJournalPath(const QString& cachePath);

struct BuildJournalContents {
    // A journal is there (of this root and engine or not).
    bool present = false;
    // It was left by a build of this root with this engine.
    bool matches = false;
    // The facts it holds, newest last, as cache entries.
    QHash<QString, CacheEntry> entries;
    // Every path a build set out to analyse, and those of them still without facts.
    QSet<QString> planned;
    QSet<QString> pending;
};

BuildJournalContents readBuildJournal(const QString& cachePath, const QString& root,
                                      const QString& fingerprint);

class BuildJournal {
public:
    BuildJournal() = default;
    BuildJournal(const BuildJournal&) = delete;
    BuildJournal& operator=(const BuildJournal&) = delete;
    ~BuildJournal();
    // Goes on with the journal that is there, or starts a new one (replacing
    // only a journal); false when it cannot be written.
    bool open(const QString& cachePath, const QString& root, const QString& fingerprint,
              bool continuing);
    // The paths this build sets out to analyse.
    void plan(const QStringList& paths);
    // One batch's facts and their records; safe from any thread.
    void append(const QVector<FileFacts>& facts, const QVector<QByteArray>& records);

private:
    bool writeWhole(const QByteArray& bytes);

    QMutex m_mutex;
    int m_fd = -1;
};

// Removes the journal once a cache holds everything it held.
void removeBuildJournal(const QString& cachePath);

} // namespace detail
} // namespace ProjectIndex
