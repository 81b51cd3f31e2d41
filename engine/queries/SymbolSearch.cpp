#include "queries/AgentQueries.h"
#include "queries/QueryInternals.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <functional>

namespace AgentQueries {

namespace {

const int kTopLevelBonus = 5;

// First letters of the words of a name: after a non-alphanumeric character or
// at a lower-to-upper case change (parseFile gives pf, load_config_file lcf),
// written into a buffer that is reused from one name to the next.
void initialsOf(const QString& name, QString& initials)
{
    initials.resize(0);
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!c.isLetterOrNumber())
            continue;
        const bool starts = i == 0 || !name.at(i - 1).isLetterOrNumber()
                            || (c.isUpper() && name.at(i - 1).isLower());
        if (starts)
            initials += c.toLower();
    }
}

// How well one lower-cased term names a candidate; 0 when it does not.
// lowered is the name lower-cased; initials are computed on first need.
int scoreTerm(const QString& term, const QString& name, const QString& lowered, QString& initials,
              bool& initialsReady)
{
    if (term.isEmpty() || lowered.isEmpty())
        return 0;
    if (lowered == term)
        return 1000;
    const int extra = lowered.size() - term.size();
    if (lowered.startsWith(term))
        return 800 - qMin(extra, 100);
    if (term.size() > 1) {
        if (!initialsReady) {
            initialsOf(name, initials);
            initialsReady = true;
        }
        if (initials.startsWith(term))
            return 700 - qMin(initials.size() - term.size(), 50);
    }
    const int at = lowered.indexOf(term);
    if (at >= 0)
        return 600 - qMin(at, 100) - qMin(extra, 100) / 4;
    if (term.size() >= 4) {
        int first = -1;
        int last = -1;
        for (const QChar c : term) {
            last = lowered.indexOf(c, last + 1);
            if (last < 0)
                return 0;
            if (first < 0)
                first = last;
        }
        const int span = last - first;
        if (span < 3 * term.size())
            return 300 - qMin(span - term.size() + 1, 100);
    }
    return 0;
}

struct Hit {
    int score = 0;
    bool caseExact = false; // every term occurs in the scored name as typed
    QString name;
    QString kind;
    QString path;
    int line = 0;
    QString language;
};

class Search {
public:
    // `typedTerms` are the terms as typed, `terms` the same lower-cased.
    Search(const ProjectIndex::Snapshot& snapshot, const QStringList& typedTerms,
           const QStringList& kindWords, const QString& language, const QString& pathFilter)
        : m_root(snapshot.root), m_rootDir(snapshot.root), m_typedTerms(typedTerms),
          m_kindWords(kindWords), m_language(language), m_pathFilter(pathFilter)
    {
        for (const QString& term : typedTerms)
            m_terms << term.toLower();
    }

    // `ownName` is a member's name without its owner, empty for the others: a
    // member scores by the better of its shown name and its own name, so that
    // searching a method's name finds it as well as a top-level symbol of that
    // name (which keeps its bonus).
    void consider(const QString& name, const QString& ownName, const QString& kind,
                  const QString& path, int line, const QString& language, int bonus)
    {
        if (!m_kindWords.isEmpty() && !m_kindWords.contains(kind.toLower()))
            return;
        if (!m_language.isEmpty() && language.toLower() != m_language)
            return;
        // Made relative only when needed: most candidates fail on their terms.
        if (!m_pathFilter.isEmpty() && !relativeOf(path).toLower().contains(m_pathFilter))
            return;
        int total = scoreName(name);
        const QString* scored = &name;
        if (!ownName.isEmpty()) {
            const int own = scoreName(ownName);
            if (own > total) {
                total = own;
                scored = &ownName;
            }
        }
        if (total == 0)
            return;
        // The path stays absolute until the hit is known to be among the best.
        m_hits.append(Hit{total + bonus, isCaseExact(*scored), name, kind, path, line, language});
    }

    QVariantList best(int limit)
    {
        // A hit that scores below the limit-th best score is never shown,
        // whatever its path: only the others are made relative and sorted.
        if (m_hits.size() > limit) {
            QVector<int> scores;
            scores.reserve(m_hits.size());
            for (const Hit& hit : qAsConst(m_hits))
                scores.append(hit.score);
            std::nth_element(scores.begin(), scores.begin() + (limit - 1), scores.end(),
                             std::greater<int>());
            const int threshold = scores.at(limit - 1);
            m_hits.erase(
                std::remove_if(m_hits.begin(), m_hits.end(),
                               [threshold](const Hit& hit) { return hit.score < threshold; }),
                m_hits.end());
        }
        for (Hit& hit : m_hits)
            hit.path = relativeOf(hit.path);
        std::sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) {
            if (a.score != b.score)
                return a.score > b.score;
            // At equal scores the name written as typed comes first (User before user).
            if (a.caseExact != b.caseExact)
                return a.caseExact;
            if (a.path != b.path)
                return a.path < b.path;
            return a.line < b.line;
        });
        QVariantList results;
        for (int i = 0; i < m_hits.size() && i < limit; ++i) {
            const Hit& hit = m_hits.at(i);
            results.append(QVariantMap{{QStringLiteral("name"), hit.name},
                                       {QStringLiteral("kind"), hit.kind},
                                       {QStringLiteral("path"), hit.path},
                                       {QStringLiteral("line"), hit.line},
                                       {QStringLiteral("language"), hit.language},
                                       {QStringLiteral("score"), hit.score}});
        }
        return results;
    }

private:
    // The sum of the terms' scores against one name; 0 when a term misses.
    int scoreName(const QString& name)
    {
        lowerInto(name, m_lowered);
        bool initialsReady = false;
        int total = 0;
        for (const QString& term : qAsConst(m_terms)) {
            const int score = scoreTerm(term, name, m_lowered, m_initials, initialsReady);
            if (score == 0)
                return 0;
            total += score;
        }
        return total;
    }

    bool isCaseExact(const QString& name) const
    {
        for (const QString& term : m_typedTerms) {
            if (!name.contains(term))
                return false;
        }
        return true;
    }

    // name.toLower() into a buffer that is reused from one candidate to the
    // next: the search lowers every name of the project.
    static void lowerInto(const QString& name, QString& out)
    {
        out.resize(name.size());
        QChar* to = out.data();
        for (const QChar c : name) {
            const ushort unit = c.unicode();
            if (unit >= 0x80) {
                // Beyond ASCII lowering may change the length.
                out = name.toLower();
                return;
            }
            *to++ = QChar(unit >= 'A' && unit <= 'Z' ? ushort(unit + ('a' - 'A')) : unit);
        }
    }

    // Definitions come grouped by file, so each path is made relative once.
    QString relativeOf(const QString& path)
    {
        auto it = m_relativePaths.constFind(path);
        if (it == m_relativePaths.cend())
            it = m_relativePaths.insert(path, detail::relative(m_rootDir, m_root, path));
        return it.value();
    }

    QString m_root;
    QDir m_rootDir;
    QStringList m_typedTerms;
    QStringList m_terms;
    QStringList m_kindWords;
    QString m_language;
    QString m_pathFilter;
    QHash<QString, QString> m_relativePaths;
    QVector<Hit> m_hits;
    QString m_lowered;
    QString m_initials;
};

} // namespace

QVariantList searchSymbols(const ProjectIndex::SnapshotHandle& snapshot, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));

    const QStringList terms = query.split(whitespace, Qt::SkipEmptyParts);
    if (!snapshot || limit <= 0 || terms.isEmpty())
        return QVariantList();

    // One entry may list several kinds; a blank piece stays as the empty kind.
    QStringList kindWords;
    for (const QString& entry : kinds) {
        for (const QString& piece : entry.split(QLatin1Char(','), Qt::SkipEmptyParts))
            kindWords << piece.trimmed().toLower();
    }

    Search search(*snapshot, terms, kindWords, language.trimmed().toLower(),
                  pathFilter.trimmed().toLower());
    for (const ProjectIndex::Definition& definition : snapshot->definitions) {
        if (definition.declaration)
            continue;
        const bool topLevel = definition.owner.isEmpty();
        search.consider(detail::shownName(definition), topLevel ? QString() : definition.name,
                        definition.kind, definition.path, definition.line, definition.language,
                        topLevel ? kTopLevelBonus : 0);
    }
    if (kindWords.isEmpty() || kindWords.contains(QStringLiteral("file"))) {
        const QString fileKind = QStringLiteral("file");
        for (auto it = snapshot->files.cbegin(); it != snapshot->files.cend(); ++it) {
            // Indexed paths are absolute: the name is what follows the last slash.
            const QString& path = it.key();
            search.consider(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), QString(), fileKind,
                            path, 1, it.value().language, 0);
        }
    }
    return search.best(limit);
}

} // namespace AgentQueries
