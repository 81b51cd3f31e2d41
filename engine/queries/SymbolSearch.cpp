#include "queries/AgentQueries.h"
#include "queries/QueryInternals.h"

#include "index/SearchNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <string_view>

// The search reads the index's search name table from end to end. Most names
// are ASCII, and those are scored on their bytes (an ASCII byte is the UTF-16
// code unit of the same character): no string is made for a name until it is
// among the hits that are shown. Other names are decoded and scored as text.

namespace AgentQueries {

namespace {

const int kTopLevelBonus = 5;
// Constants, variables, enum cases and typedef names come after the
// functions and types of the same name, top level or not.
const int kValuePenalty = 10;

bool isValueKind(const QString& kind)
{
    static const QSet<QString> kinds = {QStringLiteral("variable"),    QStringLiteral("constant"),
                                        QStringLiteral("case"),        QStringLiteral("variant"),
                                        QStringLiteral("enum member"), QStringLiteral("typedef"),
                                        QStringLiteral("property")};
    return kinds.contains(kind);
}

inline ushort unitOf(QChar c)
{
    return c.unicode();
}
inline ushort unitOf(uchar c)
{
    return c;
}

// A name as the scorer reads it: UTF-16 code units, or the bytes of an ASCII
// name.
template <typename Unit>
struct Text {
    const Unit* data = nullptr;
    int size = 0;

    ushort at(int i) const { return unitOf(data[i]); }
    Text mid(int from) const { return Text{data + from, size - from}; }
};

Text<QChar> textOf(const QString& text)
{
    return Text<QChar>{text.constData(), text.size()};
}

// A term, and its bytes when it is ASCII (null otherwise): an ASCII name is
// compared on its bytes.
struct Term {
    QString text;
    QByteArray ascii;
};

Term termOf(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return Term{text, QByteArray()};
    }
    return Term{text, text.toLatin1()};
}

std::string_view viewOf(Text<uchar> text)
{
    return std::string_view(reinterpret_cast<const char*>(text.data), size_t(text.size));
}

std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

bool startsWith(Text<QChar> text, const Term& term)
{
    return QStringView(text.data, text.size).startsWith(term.text);
}

bool startsWith(Text<uchar> text, const Term& term)
{
    return !term.ascii.isNull()
           && viewOf(text).substr(0, size_t(term.ascii.size())) == viewOf(term.ascii);
}

int indexOf(Text<QChar> text, const Term& term)
{
    return int(QStringView(text.data, text.size).indexOf(term.text));
}

int indexOf(Text<uchar> text, const Term& term)
{
    if (term.ascii.isNull())
        return -1;
    const size_t at = viewOf(text).find(viewOf(term.ascii));
    return at == std::string_view::npos ? -1 : int(at);
}

int indexOf(Text<QChar> text, ushort unit, int from)
{
    for (int i = from; i < text.size; ++i) {
        if (text.data[i].unicode() == unit)
            return i;
    }
    return -1;
}

int indexOf(Text<uchar> text, ushort unit, int from)
{
    if (unit >= 0x80 || from >= text.size)
        return -1;
    const void* found = std::memchr(text.data + from, unit, size_t(text.size - from));
    return found ? int(static_cast<const uchar*>(found) - text.data) : -1;
}

// First letters of the words of a name: after a non-alphanumeric character or
// at a lower-to-upper case change (parseFile gives pf, load_config_file lcf),
// written into a buffer that is reused from one name to the next.
void initialsOf(Text<QChar> name, QString& initials)
{
    initials.resize(0);
    for (int i = 0; i < name.size; ++i) {
        const QChar c = name.data[i];
        if (!c.isLetterOrNumber())
            continue;
        const QChar before = i > 0 ? name.data[i - 1] : QChar();
        const bool starts =
            i == 0 || !before.isLetterOrNumber() || (c.isUpper() && before.isLower());
        if (starts)
            initials += c.toLower();
    }
}

// The same for an ASCII name, whose letters and digits are a to z, A to Z and
// 0 to 9.
void initialsOf(Text<uchar> name, QString& initials)
{
    const auto isUpper = [](uchar c) { return c >= 'A' && c <= 'Z'; };
    const auto isLower = [](uchar c) { return c >= 'a' && c <= 'z'; };
    const auto isLetterOrNumber = [&](uchar c) {
        return isUpper(c) || isLower(c) || (c >= '0' && c <= '9');
    };
    initials.resize(0);
    for (int i = 0; i < name.size; ++i) {
        const uchar c = name.data[i];
        if (!isLetterOrNumber(c))
            continue;
        const uchar before = i > 0 ? name.data[i - 1] : 0;
        const bool starts = i == 0 || !isLetterOrNumber(before) || (isUpper(c) && isLower(before));
        if (starts)
            initials += QLatin1Char(char(isUpper(c) ? c + ('a' - 'A') : c));
    }
}

// The first of a name's initials, or 0 when it has none.
ushort firstInitial(Text<QChar> name)
{
    for (int i = 0; i < name.size; ++i) {
        if (name.data[i].isLetterOrNumber())
            return name.data[i].toLower().unicode();
    }
    return 0;
}

ushort firstInitial(Text<uchar> name)
{
    for (int i = 0; i < name.size; ++i) {
        const uchar c = name.data[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return c;
        if (c >= 'A' && c <= 'Z')
            return ushort(c + ('a' - 'A'));
    }
    return 0;
}

// How well one lower-cased term names a candidate; 0 when it does not.
// lowered is the name lower-cased; initials are computed on first need.
template <typename Unit>
int scoreTerm(const Term& lowerTerm, Text<Unit> name, Text<Unit> lowered, QString& initials,
              bool& initialsReady)
{
    const QString& term = lowerTerm.text;
    if (term.isEmpty() || lowered.size == 0)
        return 0;
    const int extra = lowered.size - term.size();
    if (startsWith(lowered, lowerTerm))
        return extra == 0 ? 1000 : 800 - qMin(extra, 100);
    // The first letter or digit of a name always starts its initials: a term
    // that begins otherwise cannot start them.
    if (term.size() > 1 && firstInitial(name) == term.at(0).unicode()) {
        if (!initialsReady) {
            initialsOf(name, initials);
            initialsReady = true;
        }
        if (initials.startsWith(term))
            return 700 - qMin(initials.size() - term.size(), 50);
    }
    const int at = indexOf(lowered, lowerTerm);
    if (at >= 0)
        return 600 - qMin(at, 100) - qMin(extra, 100) / 4;
    if (term.size() >= 4) {
        int first = -1;
        int last = -1;
        for (const QChar c : term) {
            last = indexOf(lowered, c.unicode(), last + 1);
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

// name.toLower() into a buffer that is reused from one candidate to the next.
void lowerInto(const QString& name, QString& out)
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

inline char lowerAsciiByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

void lowerAscii(const char* name, int size, QByteArray& out)
{
    out.resize(size);
    char* to = out.data();
    for (int i = 0; i < size; ++i)
        to[i] = lowerAsciiByte(name[i]);
}

Text<uchar> bytesOf(const char* data, int size)
{
    return Text<uchar>{reinterpret_cast<const uchar*>(data), size};
}

struct Hit {
    int score = 0;
    bool caseExact = false; // every term occurs in the scored name as typed
    bool scope = false;     // a body of members written outside their type
    int path = 0;
    int line = 0;
    // The definition's place in the name table; -1 for a file.
    int entry = -1;
};

// A hit that may be shown, read out of the table.
struct ShownHit {
    int score = 0;
    bool caseExact = false;
    bool scope = false;
    int standing = 1; // searchStandingOf the definition; files rank as plain code
    int line = 0;
    QString name;
    QString kind;
    QString relativePath;
    QString language;
};

class Search {
public:
    // `typedTerms` are the terms as typed.
    Search(int limit, const QString& root, const QByteArray& names, const QStringList& typedTerms,
           const QStringList& kindWords, const QString& language, const QString& pathFilter)
        : m_limit(limit), m_root(root), m_rootDir(root), m_names(names), m_pathFilter(pathFilter)
    {
        for (const QString& typed : typedTerms) {
            m_typedTerms.append(termOf(typed));
            m_terms.append(termOf(typed.toLower()));
            // A term beyond ASCII matches no ASCII name: its null bytes say so.
            for (const char c : qAsConst(m_terms.last().ascii))
                m_termMask |= ProjectIndex::searchMaskOf(uchar(c));
        }
        const QVector<QString>& words = m_names.words();
        m_kindAllowed.reserve(words.size());
        m_scopeKind.reserve(words.size());
        m_valueKind.reserve(words.size());
        m_languageAllowed.reserve(words.size());
        for (const QString& word : words) {
            const QString lowered = word.toLower();
            m_kindAllowed.append(kindWords.isEmpty() || kindWords.contains(lowered));
            m_scopeKind.append(word == QLatin1String("scope"));
            m_valueKind.append(isValueKind(word));
            m_languageAllowed.append(language.isEmpty() || lowered == language);
        }
        m_pathState.fill(Unknown, m_names.paths().size());
        m_relativePaths.resize(m_names.paths().size());
        m_relativeReady.fill(false, m_names.paths().size());
    }

    void considerDefinitions()
    {
        // Most names fail on their terms: those are passed over on the
        // characters they hold, and then on their bytes, without being read
        // as text.
        ProjectIndex::SearchName entry;
        for (int index = 0; index < m_names.count(); ++index) {
            if ((m_names.maskAt(index) & m_termMask) != m_termMask)
                continue;
            if (!m_names.read(index, &entry))
                break;
            if (entry.ascii && !mayMatchAscii(entry))
                continue;
            if (!m_kindAllowed.at(entry.kind) || !m_languageAllowed.at(entry.language)
                || !pathAllowed(entry.path))
                continue;
            const int bonus = (entry.ownerLength == 0 ? kTopLevelBonus : 0)
                              - (m_valueKind.at(entry.kind) ? kValuePenalty : 0);
            const Scored scored = entry.ascii ? scoreAscii(entry) : scoreDecoded(entry);
            if (scored.score > 0)
                addHit(scored.score + bonus, scored.caseExact, m_scopeKind.at(entry.kind),
                       entry.path, entry.line, index);
        }
    }

    void considerFiles()
    {
        const QVector<QString>& paths = m_names.paths();
        const QVector<int>& languages = m_names.pathLanguages();
        for (int file = 0; file < m_names.fileCount(); ++file) {
            if (!m_languageAllowed.at(languages.at(file)) || !pathAllowed(file))
                continue;
            // Indexed paths are absolute: the name is what follows the last slash.
            const QString& path = paths.at(file);
            const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            lowerInto(name, m_lowered);
            const int score = scoreName(textOf(name), textOf(m_lowered));
            if (score > 0)
                addHit(score, isCaseExact(textOf(name)), false, file, 1, -1);
        }
    }

    // Whether more hits matched than the answer shows.
    bool more() const { return m_more; }

    QVariantList best()
    {
        const int limit = m_limit;
        // A hit that scores below the limit-th best score is never shown,
        // whatever its path: only the others are read out and sorted.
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
        QVector<ShownHit> shown;
        shown.reserve(m_hits.size());
        for (const Hit& hit : qAsConst(m_hits))
            shown.append(readOut(hit));
        std::sort(shown.begin(), shown.end(), [](const ShownHit& a, const ShownHit& b) {
            if (a.score != b.score)
                return a.score > b.score;
            // A C++ class and the scope that holds its members' bodies bear the
            // same name and score alike: the class itself comes first.
            if (a.scope != b.scope)
                return b.scope;
            // At equal scores the name written as typed comes first (User before user).
            if (a.caseExact != b.caseExact)
                return a.caseExact;
            // Then the project's shared code before private helpers and tests.
            if (a.standing != b.standing)
                return a.standing > b.standing;
            if (a.relativePath != b.relativePath)
                return a.relativePath < b.relativePath;
            return a.line < b.line;
        });
        m_more = m_more || shown.size() > limit;
        QVariantList results;
        for (int i = 0; i < shown.size() && i < limit; ++i) {
            const ShownHit& hit = shown.at(i);
            results.append(QVariantMap{{QStringLiteral("name"), hit.name},
                                       {QStringLiteral("kind"), hit.kind},
                                       {QStringLiteral("path"), hit.relativePath},
                                       {QStringLiteral("line"), hit.line},
                                       {QStringLiteral("language"), hit.language},
                                       {QStringLiteral("score"), hit.score}});
        }
        return results;
    }

private:
    enum PathState : char { Unknown, Allowed, Refused };

    bool m_more = false;

    struct Scored {
        int score = 0;
        bool caseExact = false;
    };

    void addHit(int score, bool caseExact, bool scope, int path, int line, int entry)
    {
        Hit hit;
        hit.score = score;
        hit.caseExact = caseExact;
        hit.scope = scope;
        hit.path = path;
        hit.line = line;
        hit.entry = entry;
        // Only hits that score at least the limit-th best score so far can be
        // shown; the others are dropped as they come, so that a query that
        // fits most names keeps few of them.
        if (int(m_bestScores.size()) == m_limit) {
            m_more = true;
            if (score < m_bestScores.top())
                return;
            if (score > m_bestScores.top()) {
                m_bestScores.pop();
                m_bestScores.push(score);
            }
        } else {
            m_bestScores.push(score);
        }
        m_hits.append(hit);
        if (m_hits.size() >= 4 * m_limit + 4096) {
            const int threshold = m_bestScores.top();
            m_hits.erase(
                std::remove_if(m_hits.begin(), m_hits.end(),
                               [threshold](const Hit& kept) { return kept.score < threshold; }),
                m_hits.end());
        }
    }

    // Whether every term may score against an ASCII name or its own part,
    // letter case aside: a term of four characters or more must occur in it
    // character by character in order; a shorter one scores only as a prefix,
    // a substring or the start of the initials, so it must occur as it is or
    // begin with a first initial.
    bool mayMatchAscii(const ProjectIndex::SearchName& entry) const
    {
        const Text<uchar> shown = bytesOf(entry.name, entry.nameLength);
        for (const Term& term : m_terms) {
            if (term.ascii.isNull())
                return false;
            if (term.ascii.size() >= 4) {
                if (!hasInOrder(shown, term.ascii))
                    return false;
                continue;
            }
            const ushort first = uchar(term.ascii.at(0));
            if (!containsAscii(shown, term.ascii) && firstInitial(shown) != first
                && (entry.ownerLength == 0
                    || firstInitial(shown.mid(entry.ownerLength + 1)) != first))
                return false;
        }
        return true;
    }

    static bool hasInOrder(Text<uchar> name, const QByteArray& term)
    {
        int at = 0;
        for (const char c : term) {
            while (at < name.size && lowerAsciiByte(char(name.data[at])) != c)
                ++at;
            if (at == name.size)
                return false;
            ++at;
        }
        return true;
    }

    static bool containsAscii(Text<uchar> name, const QByteArray& term)
    {
        for (int at = 0; at + term.size() <= name.size; ++at) {
            int i = 0;
            while (i < term.size() && lowerAsciiByte(char(name.data[at + i])) == term.at(i))
                ++i;
            if (i == term.size())
                return true;
        }
        return false;
    }

    // A member scores by the better of its shown name and its own name, so
    // that searching a method's name finds it as well as a top-level symbol
    // of that name (which keeps its bonus).
    template <typename Unit>
    Scored scoreBest(Text<Unit> shown, Text<Unit> shownLowered, Text<Unit> own,
                     Text<Unit> ownLowered)
    {
        Scored scored{scoreName(shown, shownLowered), false};
        Text<Unit> scoredName = shown;
        if (own.size > 0) {
            const int ownScore = scoreName(own, ownLowered);
            if (ownScore > scored.score) {
                scored.score = ownScore;
                scoredName = own;
            }
        }
        if (scored.score > 0)
            scored.caseExact = isCaseExact(scoredName);
        return scored;
    }

    Scored scoreAscii(const ProjectIndex::SearchName& entry)
    {
        lowerAscii(entry.name, entry.nameLength, m_loweredBytes);
        const Text<uchar> lowered = bytesOf(m_loweredBytes.constData(), entry.nameLength);
        const Text<uchar> shown = bytesOf(entry.name, entry.nameLength);
        const int ownStart = entry.ownerLength == 0 ? shown.size : entry.ownerLength + 1;
        return scoreBest(shown, lowered, shown.mid(ownStart), lowered.mid(ownStart));
    }

    Scored scoreDecoded(const ProjectIndex::SearchName& entry)
    {
        const QString shown = QString::fromUtf8(entry.name, entry.nameLength);
        const QString own = entry.ownerLength == 0
                                ? QString()
                                : QString::fromUtf8(entry.name + entry.ownerLength + 1,
                                                    entry.nameLength - entry.ownerLength - 1);
        QString shownLowered;
        QString ownLowered;
        lowerInto(shown, shownLowered);
        lowerInto(own, ownLowered);
        return scoreBest(textOf(shown), textOf(shownLowered), textOf(own), textOf(ownLowered));
    }

    // The sum of the terms' scores against one name; 0 when a term misses.
    template <typename Unit>
    int scoreName(Text<Unit> name, Text<Unit> lowered)
    {
        bool initialsReady = false;
        int total = 0;
        for (const Term& term : qAsConst(m_terms)) {
            const int score = scoreTerm(term, name, lowered, m_initials, initialsReady);
            if (score == 0)
                return 0;
            total += score;
        }
        return total;
    }

    template <typename Unit>
    bool isCaseExact(Text<Unit> name) const
    {
        for (const Term& term : m_typedTerms) {
            if (indexOf(name, term) < 0)
                return false;
        }
        return true;
    }

    // Paths are made relative only when needed: most candidates fail on
    // their terms.
    const QString& relativePath(int path)
    {
        if (!m_relativeReady.at(path)) {
            m_relativePaths[path] = detail::relative(m_rootDir, m_root, m_names.paths().at(path));
            m_relativeReady[path] = true;
        }
        return m_relativePaths.at(path);
    }

    bool pathAllowed(int path)
    {
        if (m_pathFilter.isEmpty())
            return true;
        if (m_pathState.at(path) == Unknown) {
            const bool allowed = relativePath(path).toLower().contains(m_pathFilter);
            m_pathState[path] = allowed ? Allowed : Refused;
        }
        return m_pathState.at(path) == Allowed;
    }

    ShownHit readOut(const Hit& hit)
    {
        const QVector<QString>& words = m_names.words();
        ShownHit shown;
        shown.score = hit.score;
        shown.caseExact = hit.caseExact;
        shown.scope = hit.scope;
        shown.line = hit.line;
        shown.relativePath = relativePath(hit.path);
        if (hit.entry < 0) {
            const QString& path = m_names.paths().at(hit.path);
            shown.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            shown.kind = QStringLiteral("file");
            shown.language = words.at(m_names.pathLanguages().at(hit.path));
            return shown;
        }
        ProjectIndex::SearchName entry;
        if (m_names.read(hit.entry, &entry)) {
            shown.name = QString::fromUtf8(entry.name, entry.nameLength);
            shown.kind = words.at(entry.kind);
            shown.language = words.at(entry.language);
            shown.standing = entry.standing;
        }
        return shown;
    }

    int m_limit = 0;
    QString m_root;
    QDir m_rootDir;
    ProjectIndex::SearchNamesReader m_names;
    // The terms as typed and lower-cased.
    QVector<Term> m_typedTerms;
    QVector<Term> m_terms;
    // The characters every matching ASCII name holds.
    quint64 m_termMask = 0;
    QString m_pathFilter;
    QVector<bool> m_kindAllowed;
    QVector<bool> m_scopeKind;
    QVector<bool> m_valueKind;
    QVector<bool> m_languageAllowed;
    QVector<char> m_pathState;
    QVector<QString> m_relativePaths;
    QVector<bool> m_relativeReady;
    QVector<Hit> m_hits;
    // The best scores so far, at most the limit of them, the lowest on top.
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_bestScores;
    QByteArray m_loweredBytes;
    QString m_lowered;
    QString m_initials;
};

} // namespace

namespace {

// One entry may list several kinds; a blank piece stays as the empty kind.
QStringList kindWordsOf(const QStringList& kinds)
{
    QStringList kindWords;
    for (const QString& entry : kinds) {
        for (const QString& piece : entry.split(QLatin1Char(','), Qt::SkipEmptyParts))
            kindWords << piece.trimmed().toLower();
    }
    return kindWords;
}

QStringList searchKinds()
{
    QStringList kinds = ProjectIndex::definitionKinds() << QStringLiteral("file");
    kinds.sort();
    return kinds;
}

} // namespace

QStringList unknownSearchKinds(const QStringList& kinds)
{
    static const QStringList known = searchKinds();
    QStringList unknown;
    for (const QString& word : kindWordsOf(kinds)) {
        if (!known.contains(word) && !unknown.contains(word))
            unknown.append(word);
    }
    return unknown;
}

QString unknownKindsNotice(const QStringList& unknown)
{
    QStringList quoted;
    for (const QString& word : unknown)
        quoted.append(QLatin1Char('"') + word + QLatin1Char('"'));
    return QStringLiteral("%1 %2 no kind the index knows, so nothing was searched; the kinds are: "
                          "%3.")
        .arg(quoted.join(QStringLiteral(", ")),
             unknown.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             searchKinds().join(QStringLiteral(", ")));
}

QVariantList searchSymbols(const ProjectIndex::IndexTables& tables, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit, bool* more)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));

    const QStringList terms = query.split(whitespace, Qt::SkipEmptyParts);
    if (limit <= 0 || terms.isEmpty())
        return QVariantList();

    const QStringList kindWords = kindWordsOf(kinds);

    const QByteArray names = tables.searchNames();
    Search search(limit, tables.root(), names, terms, kindWords, language.trimmed().toLower(),
                  pathFilter.trimmed().toLower());
    search.considerDefinitions();
    if (kindWords.isEmpty() || kindWords.contains(QStringLiteral("file")))
        search.considerFiles();
    const QVariantList results = search.best();
    if (more)
        *more = search.more();
    return results;
}

QVariantList searchSymbols(const ProjectIndex::SnapshotHandle& snapshot, const QString& query,
                           const QStringList& kinds, const QString& language,
                           const QString& pathFilter, int limit)
{
    if (!snapshot)
        return QVariantList();
    return searchSymbols(*ProjectIndex::tablesOf(snapshot), query, kinds, language, pathFilter,
                         limit, nullptr);
}

} // namespace AgentQueries
