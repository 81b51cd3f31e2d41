#include "relations/Relations.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>

#include "analysis/AnalysisRecords.h"
#include "analysis/SymbolTreeWalk.h"
#include "analysis/TextHelpers.h"
#include "relations/RelationLinkTable.h"

namespace {

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");
const QString kDetail = QStringLiteral("detail");
const QString kSnippet = QStringLiteral("snippet");
const QString kSourceMode = QStringLiteral("sourceMode");
const QString kConfidence = QStringLiteral("confidence");
const QString kCalls = QStringLiteral("calls");
const QString kCalledBy = QStringLiteral("calledBy");

// Lower ranks make better call targets.
int targetRank(const QString& kind)
{
    static const QHash<QString, int> ranks = {
        {QStringLiteral("function"), 0},    {QStringLiteral("method"), 0},
        {QStringLiteral("constructor"), 0}, {QStringLiteral("initializer"), 0},
        {QStringLiteral("hook"), 0},        {QStringLiteral("component"), 0},
        {QStringLiteral("class"), 1},       {QStringLiteral("struct"), 1},
        {QStringLiteral("enum"), 1},        {QStringLiteral("protocol"), 1},
        {QStringLiteral("trait"), 1},       {QStringLiteral("interface"), 1},
        {QStringLiteral("type"), 1},        {QStringLiteral("module"), 2},
        {QStringLiteral("variable"), 3},    {QStringLiteral("property"), 4},
    };
    return ranks.value(kind, 5);
}

// What two entries must share to be duplicates; kinds hold no line break.
QString kindAndName(const QVariantMap& relation)
{
    return relation.value(kKind).toString() + QLatin1Char('\n') + relation.value(kName).toString();
}

// Sets the relation's detail to `label`; a record that already carries it
// stays shared with its other holders.
void labelRelation(QVariantMap& relation, const QString& label)
{
    const QString* detail = storedString(relation, kDetail);
    if (!detail || *detail != label)
        relation.insert(kDetail, label);
}

} // namespace

QString occurrenceKey(const QString& key, int rank)
{
    if (rank <= 1)
        return key;
    // No kind, name or line holds this separator.
    return key + QChar(0x1f) + QString::number(rank);
}

bool isOccurrenceOf(const QString& key, const QString& base)
{
    return key.startsWith(base)
           && (key.size() == base.size() || key.at(base.size()) == QChar(0x1f));
}

QString SymbolOccurrenceKeys::next(const QString& key)
{
    if (key.isEmpty())
        return key;
    return occurrenceKey(key, ++m_seen[key]);
}

QString RelationLinkPass::declaredKeyAt(const QString& key, quint32 start, const QString& inherited)
{
    if (key.isEmpty() || !keyIndex.contains(occurrenceKey(key, 2)))
        return key;
    const auto taken = m_declaredAt.constFind(start);
    if (taken != m_declaredAt.constEnd() && isOccurrenceOf(taken.value(), key))
        return taken.value();
    if (!inherited.isEmpty() && isOccurrenceOf(inherited, key))
        return inherited;
    int& count = m_declaredCount[key];
    const QString own = occurrenceKey(key, count + 1);
    if (!keyIndex.contains(own))
        return occurrenceKey(key, qMax(count, 1)); // more declarations than symbols
    ++count;
    m_declaredAt.insert(start, own);
    return own;
}

void collectSymbolsByKey(const QVariantList& symbols, SymbolKeyIndex& keyIndex,
                         SymbolNameIndex& nameIndex)
{
    SymbolOccurrenceKeys occurrences;
    forEachHeldSymbolPreOrder(symbols, [&](const QVariantMap& symbol) {
        const QString key = occurrences.next(symbolKey(symbol));
        const QString name = symbol.value(kName).toString();
        if (key.isEmpty() || name.isEmpty())
            return;
        keyIndex.insert(key, symbol);
        nameIndex[name].append(key);
    });
}

int relationTargetRank(const QVariantMap& symbol)
{
    return targetRank(symbol.value(kKind).toString());
}

QString bestRelationTargetKey(const QStringList& candidateKeys, const SymbolKeyIndex& keyIndex)
{
    QString best;
    int bestRank = 6;
    for (const QString& key : candidateKeys) {
        const int rank = targetRank(keyIndex.value(key).value(kKind).toString());
        if (rank < bestRank) {
            best = key;
            bestRank = rank;
            if (rank == 0)
                break; // nothing ranks better; many same-named callables stay cheap
        }
    }
    return best;
}

bool RelationHash::claim(const QString& key, const QString& kindAndNameText, int line,
                         const QString& trimmedSnippet)
{
    // Up to this many entries a list is scanned with the same test, without
    // filing them: most lists stay this short, and a file of many symbols
    // would otherwise keep namesake groups for every one of them.
    constexpr int kScannedEntries = 8;
    const QVariantList& list = (*this)[key];
    const auto known = m_namesakes.find(key);
    if (known == m_namesakes.end() && list.size() < kScannedEntries) {
        for (const QVariant& item : list) {
            const QVariantMap entry = item.toMap();
            if (kindAndName(entry) == kindAndNameText
                && NamesakeRelations::areDuplicates(line, trimmedSnippet,
                                                    entry.value(kLine).toInt(),
                                                    entry.value(kSnippet).toString().trimmed()))
                return false;
        }
        return true;
    }
    Namesakes& namesakes = known != m_namesakes.end() ? known.value() : m_namesakes[key];
    // Entries appended to the list directly are filed on the next call; a list
    // replaced by a shorter one is filed anew.
    if (namesakes.indexed > list.size())
        namesakes = Namesakes();
    for (; namesakes.indexed < list.size(); ++namesakes.indexed) {
        const QVariantMap entry = list.at(namesakes.indexed).toMap();
        namesakes.groups[kindAndName(entry)].add(entry.value(kLine).toInt(),
                                                 entry.value(kSnippet).toString().trimmed());
    }
    NamesakeRelations& group = namesakes.groups[kindAndNameText];
    if (group.hasDuplicate(line, trimmedSnippet))
        return false;
    group.add(line, trimmedSnippet);
    namesakes.indexed = list.size() + 1; // the entry the caller appends next
    return true;
}

void appendUniqueRelation(RelationHash& hash, const QString& key, QVariantMap relation,
                          const QString& label)
{
    if (!hash.claim(key, kindAndName(relation), relation.value(kLine).toInt(),
                    relation.value(kSnippet).toString().trimmed()))
        return;
    labelRelation(relation, label);
    hash[key].append(relation);
}

QVariantList mergeUniqueRelations(const QVariantList& first, const QVariantList& second)
{
    // A few entries are compared pairwise with the same test, which costs
    // less than setting up the hash and its namesake groups.
    constexpr int kPairwiseLimit = 8;
    if (first.size() + second.size() <= kPairwiseLimit) {
        struct Kept {
            QString kindAndName;
            int line;
            QString snippet;
        };
        QVarLengthArray<Kept, kPairwiseLimit> kept;
        QVariantList result;
        for (const QVariantList* list : {&first, &second}) {
            for (const QVariant& entry : *list) {
                QVariantMap map = entry.toMap();
                Kept candidate{kindAndName(map), map.value(kLine).toInt(),
                               map.value(kSnippet).toString().trimmed()};
                const bool duplicate =
                    std::any_of(kept.begin(), kept.end(), [&candidate](const Kept& other) {
                        return other.kindAndName == candidate.kindAndName
                               && NamesakeRelations::areDuplicates(
                                   candidate.line, candidate.snippet, other.line, other.snippet);
                    });
                if (duplicate)
                    continue;
                kept.append(std::move(candidate));
                labelRelation(map, map.value(kDetail).toString());
                result.append(map);
            }
        }
        return result;
    }
    static const QString mergeKey = QStringLiteral("__merge__");
    RelationHash hash;
    for (const QVariantList* list : {&first, &second}) {
        for (const QVariant& entry : *list) {
            const QVariantMap map = entry.toMap();
            appendUniqueRelation(hash, mergeKey, map, map.value(kDetail).toString());
        }
    }
    return hash.value(mergeKey);
}

QVariantMap relationFromSymbol(const QVariantMap& symbol)
{
    return relationFromSymbol(symbol, symbol.value(kDetail).toString());
}

QVariantMap relationFromSymbol(const QVariantMap& symbol, const QString& detail)
{
    // Every record has the same keys: copying a map of them copies its nodes
    // without a comparison, and the values are then set in key order.
    static const QVariantMap shape = [] {
        QVariantMap keys;
        for (const QString& key :
             {kCalledBy, kCalls, kConfidence, kDetail, kKind, kLine, kName, kSnippet, kSourceMode})
            keys.insert(key, QVariant());
        return keys;
    }();
    QVariantMap relation = shape;
    auto value = relation.begin(); // the copy is made here
    *value++ = QVariantList();     // calledBy
    *value++ = QVariantList();     // calls
    *value++ = symbol.value(kConfidence).toString();
    *value++ = detail;
    *value++ = symbol.value(kKind).toString();
    *value++ = symbol.value(kLine).toInt();
    *value++ = symbol.value(kName).toString();
    *value++ = symbol.value(kSnippet).toString();
    *value = symbol.value(kSourceMode).toString();
    return relation;
}

QVariantMap makeCrossFileRelation(const QString& kind, const QString& name, const QString& path,
                                  const QString& language, int line, const QString& snippet,
                                  const QString& detail)
{
    QVariantMap relation;
    relation.insert(kKind, kind);
    relation.insert(kName, name);
    relation.insert(QStringLiteral("path"), path);
    relation.insert(QStringLiteral("sourcePath"), path);
    relation.insert(QStringLiteral("language"), language);
    relation.insert(QStringLiteral("sourceLanguage"), language);
    relation.insert(kLine, line);
    relation.insert(kSnippet, snippet);
    relation.insert(kDetail, detail);
    relation.insert(kSourceMode, QStringLiteral("ast"));
    relation.insert(kConfidence, QStringLiteral("high"));
    relation.insert(kCalls, QVariantList());
    relation.insert(kCalledBy, QVariantList());
    return relation;
}

QVariantList applyRelationsToSymbols(QVariantList symbols, const RelationHash& outgoing,
                                     const RelationHash& incoming)
{
    // Keys are counted in pre-order, as collectSymbolsByKey counts them.
    SymbolOccurrenceKeys occurrences;
    for (QVariantMap* symbol : symbolsInPlace(symbols)) {
        const QString key = occurrences.next(symbolKey(*symbol));
        const auto out = outgoing.constFind(key);
        if (out != outgoing.constEnd())
            symbol->insert(kCalls, out.value());
        const auto in = incoming.constFind(key);
        if (in != incoming.constEnd())
            symbol->insert(kCalledBy, in.value());
    }
    return symbols;
}

QString lastIdentifier(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (containsSurrogate(trimmed)) {
        // The pattern's own answer, which for text that is no valid UTF-16 is none.
        static const QRegularExpression pattern(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
        const QRegularExpressionMatch match = pattern.match(trimmed);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    // Read from the end, as the pattern "([A-Za-z_][A-Za-z0-9_]*)\s*$" finds
    // it: the trailing run of ASCII word characters, from its first letter or
    // underscore on (nothing is left for \s to take once the text is trimmed).
    const int size = trimmed.size();
    int start = size;
    while (start > 0 && isAsciiWordChar(trimmed.at(start - 1)))
        --start;
    while (start < size && trimmed.at(start).isDigit())
        ++start;
    return start < size ? trimmed.mid(start) : QString();
}

QString relationTargetKey(const RelationLinkPass& pass, const QString& callerKey,
                          const QString& name)
{
    if (name.isEmpty() || !pass.keyIndex.contains(callerKey))
        return QString();
    const auto candidates = pass.nameIndex.constFind(name);
    if (candidates == pass.nameIndex.constEnd())
        return QString();
    const QString target = bestRelationTargetKey(candidates.value(), pass.keyIndex);
    if (target.isEmpty() || target == callerKey || !pass.keyIndex.contains(target))
        return QString();
    return target;
}

void linkRelationPair(RelationLinkPass& pass, const QString& callerKey, const QString& targetKey)
{
    RelationLinkTable& table = pass.linkTable();
    const int caller = table.slotFor(callerKey);
    const int target = table.slotFor(targetKey);
    table.link(pass, caller, target);
}

RelationLinkTableHolder::RelationLinkTableHolder() = default;
RelationLinkTableHolder::~RelationLinkTableHolder() = default;
RelationLinkTableHolder::RelationLinkTableHolder(const RelationLinkTableHolder&) {}
RelationLinkTableHolder& RelationLinkTableHolder::operator=(const RelationLinkTableHolder& other)
{
    if (this != &other)
        table.reset();
    return *this;
}
RelationLinkTableHolder::RelationLinkTableHolder(RelationLinkTableHolder&&) noexcept = default;
RelationLinkTableHolder&
RelationLinkTableHolder::operator=(RelationLinkTableHolder&&) noexcept = default;

RelationLinkTable& RelationLinkPass::linkTable()
{
    if (!m_linkTable.table || !m_linkTable.table->isCurrentFor(*this))
        m_linkTable.table = std::make_unique<RelationLinkTable>(*this);
    return *m_linkTable.table;
}

bool RelationLinkPass::snippetMayLink(const QString& callerKey, const CallName& call) const
{
    if (!treeLinked || !treeCallers.contains(callerKey))
        return true;
    const QPair<QString, QString> key(callerKey, call.name);
    if (labelledCalls.contains(key) || locallyBoundCalls.contains(key))
        return false;
    // Where the tree saw the call, it knew the receiver of a call made on an
    // expression; the snippet does not. A call the tree never saw as one (in
    // a macro's arguments) has only the snippet to go by.
    if (call.throughReceiver && call.receiver == QLatin1String("(expression)"))
        return !treeCalls.contains(key) && !treeNoise.contains(key);
    // A name a comment or string of the caller writes as a call may stand
    // there once more than it is called: the tree linked the calls it saw,
    // the snippet links none of that name.
    return !treeNoise.contains(key);
}

void RelationLinkPass::releaseSymbols()
{
    keyIndex.clear();
    m_linkTable.table.reset();
}

bool linkCallByName(RelationLinkPass& pass, const QString& callerKey, const QString& name,
                    bool callableTargetsOnly)
{
    if (name.isEmpty())
        return false;
    RelationLinkTable& table = pass.linkTable();
    return table.linkCall(pass, table.slotFor(callerKey), name, callableTargetsOnly);
}

void linkCallsByNames(RelationLinkPass& pass, const QString& callerKey, const QSet<QString>& names)
{
    QStringList ordered = names.values();
    std::sort(ordered.begin(), ordered.end());
    for (const QString& name : qAsConst(ordered))
        linkCallByName(pass, callerKey, name);
}

bool linkCall(RelationLinkPass& pass, const QString& callerKey, const CallName& call,
              bool callableTargetsOnly)
{
    if (call.name.isEmpty())
        return false;
    RelationLinkTable& table = pass.linkTable();
    return table.linkCallThrough(pass, table.slotFor(callerKey), call, callableTargetsOnly);
}

void collectSymbolScopes(const QVariantList& symbols, RelationLinkPass& pass)
{
    collectReceiverScopes(symbols, pass.scopes);
}
