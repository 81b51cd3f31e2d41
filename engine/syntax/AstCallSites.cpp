#include "syntax/AstCallSites.h"

#include "analysis/AnalysisRecords.h"
#include "analysis/LanguageGrammars.h"
#include "analysis/SymbolTreeWalk.h"
#include "syntax/AstCallables.h"
#include "syntax/AstFrame.h"
#include "syntax/AstNodes.h"
#include "syntax/AstReturnTypes.h"
#include "syntax/BlockScopes.h"
#include "syntax/CallArguments.h"
#include "syntax/CallSiteReading.h"
#include "syntax/NodeTypeMemo.h"

#include <QHash>
#include <QStringView>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxSitesPerOwner = 200;
constexpr int kMaxModuleSites = 300;

using namespace CallSiteReading;
// What the walk reads of a node's type, as bits.
enum NodeRole : unsigned {
    kCallableRole = 1,
    kKeepsReturnsRole = 2, // keepsAstReturnStatements
    kReturnRole = 4,
    kCallSiteRole = 8,
    // The chain above a function value that a wrapped function's variable
    // is found through: variable_declarator > call_expression > arguments.
    kDeclaratorRole = 16,
    kCallExpressionRole = 32,
    kArgumentsRole = 64,
    kStringRole = 128,
};
// The CallKind of a call node, above the role bits.
constexpr unsigned kCallKindShift = 8;

unsigned nodeRolesOfType(const char* type)
{
    unsigned roles = 0;
    if (isAstCallableNode(type))
        roles |= kCallableRole;
    if (keepsAstReturnStatements(type))
        roles |= kKeepsReturnsRole;
    if (qstrcmp(type, "return_statement") == 0)
        roles |= kReturnRole;
    if (isCallSiteNode(type))
        roles |= kCallSiteRole | (unsigned(callKindOfType(type)) << kCallKindShift);
    if (qstrcmp(type, "variable_declarator") == 0)
        roles |= kDeclaratorRole;
    if (qstrcmp(type, "call_expression") == 0)
        roles |= kCallExpressionRole;
    if (qstrcmp(type, "arguments") == 0)
        roles |= kArgumentsRole;
    if (qstrcmp(type, "string") == 0)
        roles |= kStringRole;
    return roles;
}

// The roles of a node, remembered per grammar and node symbol: the walk
// reads the symbol of each node once instead of once per test.
unsigned nodeRoles(TSNode node)
{
    return memoizedNodeTypeValue<unsigned, nodeRolesOfType>(node);
}

// nodeRoles read from the grammar's table of symbols.
inline unsigned nodeRoles(TSNode node, const CallSiteGrammar& grammar)
{
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol >= grammar.roles.size())
        return nodeRoles(node);
    uint16_t& roles = grammar.roles[symbol];
    if (roles == CallSiteGrammar::kUnreadRoles)
        roles = uint16_t(nodeRolesOfType(ts_node_type(node)));
    return roles;
}

bool isOwnerKind(const QString& kind)
{
    return isCallableSymbolKind(kind) || kind == QLatin1String("component")
           || kind == QLatin1String("handler") || kind == QLatin1String("test")
           || kind == QLatin1String("test hook") || kind == QLatin1String("destructor")
           || kind == QLatin1String("initializer");
}

// A symbol's `kind` and `name` as strings, read in place when stored as such.
QString stringValue(const QVariantMap& map, const QString& key)
{
    if (const QString* stored = storedString(map, key))
        return *stored;
    return map.value(key).toString();
}

const QString kKind = QStringLiteral("kind");
const QString kName = QStringLiteral("name");
const QString kLine = QStringLiteral("line");

// Entries filed under a line; the entries of one line come back most
// recently filed first.
class ByLine {
public:
    void reserve(size_t count) { m_entries.reserve(count); }
    void add(int line, int value) { m_entries.push_back({line, -int(m_entries.size()), value}); }
    void seal() { std::sort(m_entries.begin(), m_entries.end()); }

    struct Entry {
        int line;
        int order; // minus the filing order, so that later ones sort first
        int value;
        bool operator<(const Entry& other) const
        {
            return line != other.line ? line < other.line : order < other.order;
        }
    };
    using Range = std::pair<const Entry*, const Entry*>;

    Range at(int line) const
    {
        const auto from =
            std::lower_bound(m_entries.begin(), m_entries.end(), line,
                             [](const Entry& entry, int wanted) { return entry.line < wanted; });
        // A binary search for the end too: a file whose lines are not split
        // by line feeds has all its entries on one line.
        const auto to =
            std::upper_bound(from, m_entries.end(), line,
                             [](int wanted, const Entry& entry) { return wanted < entry.line; });
        return {m_entries.data() + (from - m_entries.begin()),
                m_entries.data() + (to - m_entries.begin())};
    }

private:
    std::vector<Entry> m_entries;
};

constexpr int kNoOwner = -1;
// Numbers of the two dedupe sets of the module list.
constexpr int kModuleSeen = -1;
constexpr int kModuleBodySeen = -2;

struct SiteKey {
    int set;
    QString qualifier;
    QString name;
    // new List<string>() and new List() may make different types.
    int typeArguments;
    bool operator==(const SiteKey& other) const
    {
        return set == other.set && typeArguments == other.typeArguments && name == other.name
               && qualifier == other.qualifier;
    }
};

uint qHash(const SiteKey& key, uint seed = 0)
{
    return ::qHash(key.name, seed) ^ (::qHash(key.qualifier, seed) * 31u) ^ uint(key.set);
}

// What both steps read of a symbol, read once: each lookup in its map
// compares keys.
struct SymbolFacts {
    int owner = kNoOwner; // its owner number
    int line = 0;
    bool takesSignature = false;
    QString name; // read for owners alone
};

// A callable node of the tree and what the signature step reads of it.
struct CallableNode {
    TSNode node{};
    TSNode body{};
    int firstReturn = 0; // into the return statements, once grouped
    int returnCount = 0;
    bool nameRead = false;
    QString name;
};

// The entries of one line that share a name, in filing order, and how many
// of them the walk has taken: namesakes on one line are taken one each, in
// the order their nodes come.
struct NamesakeGroup {
    std::vector<int> entries;
    int taken = 0;
};

// The arguments a listed site holds: its count and labels, each kept until
// a call of the site with other ones takes it out.
struct ListedArguments {
    bool hasCount = false;
    bool hasLabels = false;
    int count = -1;
    QString labels;
};

// Working tables of one run. Every owner symbol has a number and a list of
// its own, also where namesakes share a line (and so a symbol key).
struct CallSiteTables {
    std::vector<QVariantMap*> symbols; // pre-order, in place
    std::vector<SymbolFacts> facts;    // per symbol
    QVector<QString> ownerNames;       // per owner number
    ByLine ownersByLine;               // line -> owner number
    std::vector<QVariantList> sitesByOwner;
    // What each listed site still says of its arguments, beside its list, so
    // that a call listed again is compared without reading the site back.
    std::vector<std::vector<ListedArguments>> argumentsByOwner;
    std::vector<ListedArguments> moduleArguments;
    QHash<SiteKey, int> seen; // where in its list each site stands
    QVariantList moduleSites;
    CallArgumentRules argumentRules = CallArgumentRules::Plain;
    // Whether a list stopped at its limit with sites left out.
    bool ownerSitesCut = false;
    bool moduleSitesCut = false;

    // Only when the signatures are read from the same walk.
    bool indexCallables = false;
    std::vector<CallableNode> callables;
    ByLine callablesByLine; // line -> callable number
    // For lines with many owners or callables (a file whose lines end in a
    // lone carriage return is one line): the line's entries of each name,
    // built once per line, so that each lookup is not a scan.
    QHash<int, QHash<QString, NamesakeGroup>> ownersByLineAndName;
    QHash<int, QHash<QString, NamesakeGroup>> callablesByLineAndName;
    // For names several owners of a line share: how many callable nodes took
    // one of them, under the line's latest filed owner of the name; and how
    // many symbols took one of the callable nodes of the name, under minus
    // two less the latest filed node's number.
    QHash<int, int> namesakesTaken;
    std::vector<std::pair<int, TSNode>> returnsFound; // (callable number, statement)
    std::vector<TSNode> returnStatements;             // grouped by callable

    // The names local scopes bind, where the language has such scopes: a
    // bare call of one reaches no function of any file, and is no site.
    std::unique_ptr<BlockScopeStack> scopes;
};

const QString& callableName(CallableNode& callable, const QByteArray& bytes)
{
    if (!callable.nameRead) {
        callable.name = astCallableName(callable.node, bytes);
        callable.nameRead = true;
    }
    return callable.name;
}

// Whether `name`, or its last dotted part, is `callable`.
bool namesCallable(const QString& name, const QString& callable)
{
    return QStringView(name).mid(name.lastIndexOf(QLatin1Char('.')) + 1) == callable;
}

QString lastDottedPart(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// Lines with more entries than this are looked up by name.
constexpr std::ptrdiff_t kScannedEntriesPerLine = 16;

// The next entry of a group of namesakes; once each is taken, the last.
int takeNamesake(NamesakeGroup& group)
{
    const size_t at = qMin(size_t(group.taken), group.entries.size() - 1);
    ++group.taken;
    return group.entries[at];
}

using WrapStage = AstWrapStage;

// What the children of a node with `roles` receive from one that received `stage`.
WrapStage wrapStageBelow(WrapStage stage, unsigned roles)
{
    if ((roles & kDeclaratorRole) != 0)
        return WrapStage::BelowDeclarator;
    if ((roles & kCallExpressionRole) != 0 && stage == WrapStage::BelowDeclarator)
        return WrapStage::BelowCall;
    if ((roles & kArgumentsRole) != 0 && stage == WrapStage::BelowCall)
        return WrapStage::BelowArguments;
    return WrapStage::None;
}

// The owners of one line (`owners`, all of it) by the last dotted part of
// their names, built once per line.
QHash<int, QHash<QString, NamesakeGroup>>::iterator ownersByName(ByLine::Range owners,
                                                                 CallSiteTables& tables)
{
    const int line = owners.first->line;
    auto byName = tables.ownersByLineAndName.find(line);
    if (byName == tables.ownersByLineAndName.end()) {
        byName = tables.ownersByLineAndName.insert(line, QHash<QString, NamesakeGroup>());
        // Entries come latest filed first.
        for (auto owner = owners.second; owner != owners.first;) {
            --owner;
            const QString key = lastDottedPart(tables.ownerNames.at(owner->value));
            (*byName)[key].entries.push_back(owner->value);
        }
    }
    return byName;
}

// The owner that a callable node starts: the only owner of its line, or the
// one (indexed last first) whose name, or last dotted part, is the node's.
int ownerForCallable(TSNode node, WrapStage stage, int callable, const QByteArray& bytes,
                     CallSiteTables& tables)
{
    ByLine::Range candidates = tables.ownersByLine.at(lineOf(node));
    // A wrapped function may start below the variable that is listed for it.
    if (candidates.first == candidates.second && stage == WrapStage::BelowArguments) {
        const TSNode declarator = astWrappingDeclarator(node);
        if (!ts_node_is_null(declarator))
            candidates = tables.ownersByLine.at(lineOf(declarator));
    }
    const auto count = candidates.second - candidates.first;
    if (count == 0)
        return kNoOwner;
    if (count == 1)
        return candidates.first->value;
    QString read;
    const QString& name = callable >= 0 ? callableName(tables.callables[size_t(callable)], bytes)
                                        : (read = astCallableName(node, bytes));
    if (count > kScannedEntriesPerLine) {
        const auto byName = ownersByName(candidates, tables);
        const auto group = byName->find(name);
        return group == byName->end() ? kNoOwner : takeNamesake(*group);
    }
    const ByLine::Entry* first = nullptr;
    int matching = 0;
    for (auto candidate = candidates.first; candidate != candidates.second; ++candidate) {
        if (namesCallable(tables.ownerNames.at(candidate->value), name)) {
            first = first ? first : candidate;
            ++matching;
        }
    }
    if (matching <= 1)
        return first ? first->value : kNoOwner;
    // Namesakes: the n-th callable node takes the n-th of them filed.
    int& taken = tables.namesakesTaken[first->value];
    const int wanted = qMin(taken++, matching - 1);
    for (auto candidate = first; candidate != candidates.second; ++candidate) {
        if (namesCallable(tables.ownerNames.at(candidate->value), name) && wanted == --matching)
            return candidate->value;
    }
    return first->value;
}

SiteKey siteKey(int set, const CallSiteInfo& info)
{
    return SiteKey{set, info.qualifier, info.name, info.typeArguments};
}

// A listed site called again with other arguments: its count, or its labels,
// are no longer one. `listed` says what the site holds.
void widenSite(QVariant& entry, ListedArguments& listed, const CallSiteArguments& arguments)
{
    static const QString countKey = QStringLiteral("arguments");
    static const QString labelsKey = QStringLiteral("labels");
    const bool otherCount = listed.hasCount && listed.count != arguments.count;
    const bool otherLabels = listed.hasLabels && listed.labels != arguments.labels;
    if (!otherCount && !otherLabels)
        return;
    QVariantMap site = entry.toMap();
    if (otherCount) {
        site.remove(countKey);
        listed.hasCount = false;
    }
    if (otherLabels) {
        site.remove(labelsKey);
        listed.hasLabels = false;
    }
    entry = site;
}

// `inBody`: the call sits inside a callable that no symbol owns. A repeated
// qualifier and name is listed once, with the line of the first call.
void recordSite(int owner, bool inBody, const CallSiteInfo& info, int line, CallSiteTables& tables)
{
    const bool module = owner == kNoOwner;
    QVariantList& sites = module ? tables.moduleSites : tables.sitesByOwner[size_t(owner)];
    std::vector<ListedArguments>& arguments =
        module ? tables.moduleArguments : tables.argumentsByOwner[size_t(owner)];
    const int limit = module ? kMaxModuleSites : kMaxSitesPerOwner;
    const int set = !module ? owner : inBody ? kModuleBodySeen : kModuleSeen;
    const SiteKey key = siteKey(set, info);
    const auto listed = tables.seen.constFind(key);
    if (listed != tables.seen.constEnd()) {
        widenSite(sites[listed.value()], arguments[size_t(listed.value())], info.arguments);
        return;
    }
    if (sites.size() >= limit) {
        // A site not listed yet is one the list leaves out: the answer says so.
        (module ? tables.moduleSitesCut : tables.ownerSitesCut) = true;
        return;
    }
    const int index = sites.size();
    tables.seen.insert(key, index);
    // A real top-level call also hides later calls of the same name from
    // bodies that no symbol owns.
    if (module && !inBody) {
        const SiteKey bodyKey = siteKey(kModuleBodySeen, info);
        if (!tables.seen.contains(bodyKey))
            tables.seen.insert(bodyKey, index);
    }
    QVariantMap site = makeCallSiteItem(info.name, line, info.qualifier);
    if (info.typeArguments >= 0)
        site.insert(QStringLiteral("typeArguments"), info.typeArguments);
    ListedArguments held;
    if (info.arguments.count >= 0) {
        site.insert(QStringLiteral("arguments"), info.arguments.count);
        held.hasCount = true;
        held.count = info.arguments.count;
    }
    if (!info.arguments.labels.isEmpty()) {
        site.insert(QStringLiteral("labels"), info.arguments.labels);
        held.hasLabels = true;
        held.labels = info.arguments.labels;
    }
    sites.append(site);
    arguments.push_back(std::move(held));
}

// Reads what both steps need of each symbol of `symbols` (pointers to the
// symbols in pre-order), and numbers the owners of calls under their lines.
template <typename SymbolPointers>
void indexOwnerFacts(const SymbolPointers& symbols, CallSiteTables& tables)
{
    tables.facts.resize(symbols.size());
    tables.ownersByLine.reserve(symbols.size());
    // The symbols that own no calls but whose kind holds the key's separator:
    // their string key might still equal an owner's.
    std::vector<std::pair<size_t, QString>> otherKeys;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const QVariantMap& symbol = *symbols[i];
        SymbolFacts& facts = tables.facts[i];
        QString kind = stringValue(symbol, kKind);
        facts.takesSignature = isCallableSymbolKind(kind) || kind == QLatin1String("component");
        const bool owner = isOwnerKind(kind);
        if (!owner && !kind.contains(QLatin1Char('|')))
            continue;
        QString name = stringValue(symbol, kName);
        const int line = symbol.value(kLine).toInt();
        if (!owner) {
            otherKeys.emplace_back(i, symbolKey(kind, name, line));
            continue;
        }
        facts.owner = tables.ownerNames.size();
        tables.ownerNames.append(name);
        facts.line = line;
        facts.name = std::move(name);
        tables.ownersByLine.add(line, facts.owner);
    }
    if (!otherKeys.empty()) {
        QHash<QString, int> ownerByText;
        for (size_t i = 0; i < symbols.size(); ++i) {
            const SymbolFacts& facts = tables.facts[i];
            if (facts.owner == kNoOwner)
                continue;
            // The first of namesakes sharing the key.
            const QString key = symbolKey(stringValue(*symbols[i], kKind), facts.name, facts.line);
            if (!ownerByText.contains(key))
                ownerByText.insert(key, facts.owner);
        }
        for (const auto& other : otherKeys)
            tables.facts[other.first].owner = ownerByText.value(other.second, kNoOwner);
    }
    tables.ownersByLine.seal();
    tables.sitesByOwner.resize(size_t(tables.ownerNames.size()));
    tables.argumentsByOwner.resize(size_t(tables.ownerNames.size()));
}

// Makes every symbol a map held by the tree alone, then indexOwnerFacts.
void indexCallSiteOwners(QVariantList& symbols, CallSiteTables& tables)
{
    tables.symbols = symbolsInPlace(symbols);
    indexOwnerFacts(tables.symbols, tables);
}

// Whether a call names a local its scopes bind: by a plain name (no
// receiver, no path, no implicit member such as Swift's .stream(x)).
// `callee` is the call's (calleeOf).
bool locallyBound(TSNode call, TSNode callee, const CallSiteInfo& info,
                  const CallSiteTables& tables)
{
    const BlockScopeStack& scopes = *tables.scopes;
    if (!info.qualifier.isEmpty())
        return false;
    if (calleeKind(callee) != kIdentifierCallee)
        return false;
    const BlockBinding* bound = scopes.lookUp(info.name, ts_node_start_byte(call));
    if (!bound)
        return scopes.importedInFunctionsOnly(info.name);
    if (bound->imported)
        return false;
    if (!bound->fileSymbol)
        return true;
    // A nested declaration the file lists as a symbol keeps the call's site,
    // which reaches that symbol; one it lists none for is a local alone.
    const ByLine::Range declared = tables.ownersByLine.at(bound->functionLine);
    for (auto owner = declared.first; owner != declared.second; ++owner) {
        if (tables.ownerNames.value(owner->value) == info.name)
            return false;
    }
    return true;
}

// The sites of a walk's calls, each recorded once the walk has also met the
// arguments of its call, so that the arguments are not listed by a second
// walk of their own. Sites are recorded in the order of their calls: one
// waits for every earlier one to be whole.
class DeferredSites {
public:
    DeferredSites(const QByteArray& source, CallSiteTables& tables)
        : m_source(source), m_tables(tables)
    {}

    // Before the walk visits `node` at `depth`: closes the argument lists the
    // walk has left, and counts the node if it is an argument of the
    // innermost list still open.
    void meet(TSNode node, int depth)
    {
        while (!m_open.empty() && depth <= m_open.back().closesAt())
            close();
        if (m_open.empty())
            return;
        OpenList& list = m_open.back();
        if (list.listDepth >= 0) {
            if (depth == list.listDepth + 1)
                list.tally.add(node, m_source);
        } else if (node.id == list.list.id && depth == list.callDepth + 1) {
            list.listDepth = depth;
        }
    }

    // The site of a call the walk visits at `depth`, whose "arguments" field is `list`.
    void add(TSNode call, TSNode list, int depth, int owner, bool inBody, CallSiteInfo info,
             int line)
    {
        const bool whole =
            CallArgumentTally::readsWithoutListing(call, list, m_source, &info.arguments);
        m_pending.push_back(PendingSite{owner, inBody, line, whole, std::move(info)});
        if (!whole)
            m_open.push_back(OpenList{call, list, depth, -1, m_first + m_pending.size() - 1,
                                      CallArgumentTally(m_tables.argumentRules)});
        flush();
    }

    // After the walk: every list is closed and every site recorded.
    void finish()
    {
        while (!m_open.empty())
            close();
        flush();
    }

private:
    struct PendingSite {
        int owner;
        bool inBody;
        int line;
        bool whole;
        CallSiteInfo info;
    };
    struct OpenList {
        TSNode call;
        TSNode list;
        int callDepth;
        int listDepth; // -1 until the walk meets the list
        size_t site;   // number of its pending site
        CallArgumentTally tally;
        // The depth at or above which a node lies outside the list.
        int closesAt() const { return listDepth >= 0 ? listDepth : callDepth; }
    };

    void close()
    {
        OpenList& list = m_open.back();
        PendingSite& site = m_pending[list.site - m_first];
        // A list the walk never met (none of its nodes is named) is listed alone.
        site.info.arguments =
            list.listDepth >= 0
                ? list.tally.result()
                : readCallArguments(list.call, list.list, m_source, m_tables.argumentRules);
        site.whole = true;
        m_open.pop_back();
        flush();
    }

    void flush()
    {
        while (!m_pending.empty() && m_pending.front().whole) {
            const PendingSite& site = m_pending.front();
            recordSite(site.owner, site.inBody, site.info, site.line, m_tables);
            m_pending.pop_front();
            ++m_first;
        }
    }

    const QByteArray& m_source;
    CallSiteTables& m_tables;
    std::deque<PendingSite> m_pending;
    size_t m_first = 0;           // number of the first pending site
    std::vector<OpenList> m_open; // innermost last
};

// One node of the walk below: the state its children inherit from
// `state`, its parent's; on the way, when asked, it indexes the callable
// nodes by line and finds the return statements of each callable's body.
AstCallSiteState visitCallSiteNode(TSNode current, AstCallSiteState state,
                                   const CallSiteTexts& texts, const QByteArray& source,
                                   CallSiteTables& tables, DeferredSites* deferred = nullptr,
                                   int depth = 0)
{
    const int line = lineOf(current);
    const CallSiteGrammar& grammar = texts.grammar(current);
    const unsigned roles = nodeRoles(current, grammar);
    const bool callable = (roles & kCallableRole) != 0;
    const WrapStage wrapStage = state.wrapStage;
    state.wrapStage = wrapStageBelow(wrapStage, roles);
    int callableNumber = -1;
    if (tables.indexCallables) {
        if (state.bodyOf >= 0 && current.id == state.bodyId)
            state.returnsOf = state.bodyOf;
        else if (state.returnsOf >= 0 && (roles & kKeepsReturnsRole) == 0)
            state.returnsOf = -1;
        else if (state.returnsOf >= 0 && (roles & kReturnRole) != 0)
            tables.returnsFound.emplace_back(state.returnsOf, current);
        state.bodyOf = -1;
        if (callable) {
            callableNumber = int(tables.callables.size());
            CallableNode entry;
            entry.node = current;
            tables.callables.push_back(std::move(entry));
            tables.callablesByLine.add(line, callableNumber);
            // A function value that starts below its declarator is also
            // found under the declarator's line.
            if (state.parentLine > 0 && state.parentLine != line)
                tables.callablesByLine.add(state.parentLine, callableNumber);
            state.bodyOf = callableNumber;
            tables.callables.back().body = fieldChild(current, grammar.body);
            state.bodyId = tables.callables.back().body.id;
        }
    }
    state.parentLine = line;
    if (callable) {
        const int found = ownerForCallable(current, wrapStage, callableNumber, source, tables);
        if (found != kNoOwner)
            state.owner = found;
        state.inBody = true;
    }
    if (tables.scopes) {
        tables.scopes->leaveTo(state.scopes);
        tables.scopes->enter(current);
        state.scopes = tables.scopes->depth();
    }
    if ((roles & kCallSiteRole) != 0) {
        const auto kind = CallKind(roles >> kCallKindShift);
        const TSNode callee =
            kind == kCalleeCall || tables.scopes ? calleeOf(current, grammar) : TSNode{};
        CallSiteInfo info = callSiteFor(current, kind, callee, texts, source, grammar);
        if (!info.name.isEmpty()
            && !(tables.scopes && locallyBound(current, callee, info, tables))) {
            const TSNode list = fieldChild(current, grammar.arguments);
            if (deferred) {
                deferred->add(current, list, depth, state.owner, state.inBody, std::move(info),
                              line);
            } else {
                info.arguments = readCallArguments(current, list, source, tables.argumentRules);
                recordSite(state.owner, state.inBody, info, line, tables);
            }
        }
    }
    return state;
}

static_assert(sizeof(AstCallSiteState) <= 32, "the walk keeps one state per level of depth");
const AstCallSiteState kRootCallSiteState{kNoOwner, false, WrapStage::None, 0, -1, -1, 0, nullptr};

// Pre-order over named nodes with the owner each subtree inherits; on the
// way, when asked, it indexes the callable nodes by line and finds the
// return statements of each callable's body. With `plainStrings` (the script
// grammars, whose strings hold no interpolation), an error-free string's
// parts are passed over: no call, callable or return stands there.
void collectAstCallSites(TSNode root, const QByteArray& source, bool plainStrings,
                         CallSiteTables& tables)
{
    if (ts_node_is_null(root))
        return;
    const CallSiteTexts texts(source);
    DeferredSites sites(source, tables);
    // states[d]: what the children of the node at depth d of the path receive.
    std::vector<AstCallSiteState> states;
    // Without signatures or scopes to read, a node of no role only hands its
    // children its own state, less the chain a wrapped function is found by
    // (the lines it hands down are read for signatures alone).
    const bool rolesAlone = !tables.indexCallables && !tables.scopes;
    // The roles read without signatures: returns are read for those alone.
    constexpr unsigned kWalkRoles = ~(kKeepsReturnsRole | kReturnRole | kStringRole);
    walkNamedTreePreorder(root, [&](TSNode current, int depth) {
        states.resize(size_t(depth));
        const AstCallSiteState state = depth == 0 ? kRootCallSiteState : states.back();
        const unsigned roles = nodeRoles(current, texts.grammar(current));
        const bool descend =
            !(plainStrings && (roles & kStringRole) != 0 && !ts_node_has_error(current));
        sites.meet(current, depth);
        if ((roles & kWalkRoles) == 0 && rolesAlone) {
            states.push_back(state);
            states.back().wrapStage = WrapStage::None;
            return descend;
        }
        states.push_back(visitCallSiteNode(current, state, texts, source, tables, &sites, depth));
        return descend;
    });
    sites.finish();
}

// Groups the return statements found by the walk by callable, in the order
// found, which is source order.
void groupReturnStatements(CallSiteTables& tables)
{
    for (const auto& found : tables.returnsFound)
        ++tables.callables[size_t(found.first)].returnCount;
    int next = 0;
    for (CallableNode& callable : tables.callables) {
        callable.firstReturn = next;
        next += callable.returnCount;
    }
    tables.returnStatements.resize(size_t(next));
    std::vector<int> filled(tables.callables.size(), 0);
    for (const auto& found : tables.returnsFound) {
        const CallableNode& callable = tables.callables[size_t(found.first)];
        tables.returnStatements[size_t(callable.firstReturn + filled[size_t(found.first)]++)] =
            found.second;
    }
    tables.returnsFound = {};
}

// How many owners of the line are named `name` (or so in their last dotted part).
int ownersNamed(int line, const QString& name, CallSiteTables& tables)
{
    const ByLine::Range owners = tables.ownersByLine.at(line);
    if (owners.second - owners.first <= 1)
        return int(owners.second - owners.first);
    if (owners.second - owners.first > kScannedEntriesPerLine) {
        const auto byName = ownersByName(owners, tables);
        const auto group = byName->constFind(name);
        return group == byName->constEnd() ? 0 : int(group->entries.size());
    }
    int count = 0;
    for (auto owner = owners.first; owner != owners.second; ++owner)
        count += namesCallable(tables.ownerNames.at(owner->value), name) ? 1 : 0;
    return count;
}

// The callable node that declares the symbol: its name, or the last dotted
// part of its name, matches; or it is the only callable of the line and has
// no name. -1 when none.
int declaringCallable(int line, const QString& name, const QByteArray& source,
                      CallSiteTables& tables)
{
    const ByLine::Range candidates = tables.callablesByLine.at(line);
    if (candidates.first == candidates.second)
        return -1;
    // With one symbol of the name on the line, the latest filed node of the
    // name declares it; namesakes take the nodes one each, in order.
    const bool namesakes = ownersNamed(line, name, tables) > 1;
    const bool only = candidates.second - candidates.first == 1;
    if (candidates.second - candidates.first > kScannedEntriesPerLine) {
        auto byName = tables.callablesByLineAndName.find(line);
        if (byName == tables.callablesByLineAndName.end()) {
            byName = tables.callablesByLineAndName.insert(line, QHash<QString, NamesakeGroup>());
            // Candidates come latest filed first.
            for (auto candidate = candidates.second; candidate != candidates.first;) {
                --candidate;
                const QString& callable =
                    callableName(tables.callables[size_t(candidate->value)], source);
                const QString last = lastDottedPart(callable);
                (*byName)[callable].entries.push_back(candidate->value);
                if (last != callable)
                    (*byName)[last].entries.push_back(candidate->value);
            }
        }
        const auto group = byName->find(name);
        if (group == byName->end())
            return -1;
        return namesakes ? takeNamesake(*group) : group->entries.back();
    }
    const auto declares = [&](const ByLine::Entry* candidate) {
        const QString& callable = callableName(tables.callables[size_t(candidate->value)], source);
        return callable == name || namesCallable(callable, name) || (only && callable.isEmpty());
    };
    const ByLine::Entry* first = nullptr;
    int matching = 0;
    for (auto candidate = candidates.first; candidate != candidates.second; ++candidate) {
        if (declares(candidate)) {
            first = first ? first : candidate;
            ++matching;
        }
    }
    if (matching <= 1 || !namesakes)
        return first ? first->value : -1;
    // Namesakes on one line: the n-th symbol asking takes the n-th node filed.
    int& taken = tables.namesakesTaken[-2 - first->value];
    const int wanted = qMin(taken++, matching - 1);
    for (auto candidate = first; candidate != candidates.second; ++candidate) {
        if (declares(candidate) && wanted == --matching)
            return candidate->value;
    }
    return first->value;
}

// A callable symbol's signature as its declaring node gives it.
struct SymbolSignature {
    bool found = false;
    QVariantList parameters;
    QVariantList returns;
};

SymbolSignature readSymbolSignature(const SymbolFacts& facts, const QByteArray& source,
                                    const QString& dialect, CallSiteTables& tables)
{
    SymbolSignature signature;
    if (!facts.takesSignature)
        return signature;
    const int found = declaringCallable(facts.line, facts.name, source, tables);
    if (found < 0)
        return signature;
    const CallableNode& callable = tables.callables[size_t(found)];
    const AstReturnStatements returns{tables.returnStatements.data() + callable.firstReturn,
                                      callable.returnCount, callable.body};
    signature.found = true;
    signature.parameters = astParameters(callable.node, source, dialect);
    signature.returns = astReturns(callable.node, source, dialect, returns);
    return signature;
}

void writeSymbolSignature(QVariantMap& symbol, const SymbolSignature& signature)
{
    if (!signature.found)
        return;
    symbol.insert(QStringLiteral("parameters"), signature.parameters);
    symbol.insert(QStringLiteral("returns"), signature.returns);
    symbol.insert(QStringLiteral("signatureSource"), QStringLiteral("ast"));
}

// Writes each owner's sites, and the signatures, into the symbols in place:
// with `dialect` read now, else those `signatures` holds (by symbol).
void writeSymbolCallSites(const QByteArray& source, const QString* dialect, CallSiteTables& tables,
                          const std::vector<SymbolSignature>& signatures = {})
{
    const QString callSites = QStringLiteral("callSites");
    for (size_t i = 0; i < tables.symbols.size(); ++i) {
        QVariantMap& symbol = *tables.symbols[i];
        if (dialect)
            writeSymbolSignature(symbol,
                                 readSymbolSignature(tables.facts[i], source, *dialect, tables));
        else if (i < signatures.size())
            writeSymbolSignature(symbol, signatures[i]);
        const int owner = tables.facts[i].owner;
        if (owner != kNoOwner && !tables.sitesByOwner[size_t(owner)].isEmpty())
            symbol.insert(callSites, tables.sitesByOwner[size_t(owner)]);
    }
}

void openBlockScopes(CallSiteTables& tables, const QString& language, const QByteArray& source)
{
    const BlockScopeLanguage scoped = blockScopeLanguageOf(language);
    if (scoped != BlockScopeLanguage::None)
        tables.scopes = std::make_unique<BlockScopeStack>(scoped, source);
}

// Whether the walk indexes the callable nodes for the signatures: an empty
// list takes no signatures, but its module calls still count.
void prepareCallables(CallSiteTables& tables, bool indexCallables)
{
    tables.indexCallables = indexCallables;
    if (!indexCallables)
        return;
    // About one callable node and one return per symbol: sized once.
    tables.callables.reserve(tables.facts.size());
    tables.callablesByLine.reserve(tables.facts.size());
    tables.returnsFound.reserve(tables.facts.size());
}

void finishCallables(CallSiteTables& tables)
{
    if (!tables.indexCallables)
        return;
    tables.callablesByLine.seal();
    groupReturnStatements(tables);
}

// The result with its symbols, written already, and the module's call sites.
QVariantMap withCallSites(QVariantMap result, QVariantList symbols, CallSiteTables& tables)
{
    tables.symbols.clear();
    result.insert(QStringLiteral("symbols"), symbols);
    if (!tables.moduleSites.isEmpty())
        result.insert(QStringLiteral("moduleCallSites"), tables.moduleSites);
    if (tables.ownerSitesCut)
        appendListCutNotice(result, QStringLiteral("call sites of each function"),
                            kMaxSitesPerOwner);
    if (tables.moduleSitesCut)
        appendListCutNotice(result, QStringLiteral("call sites outside functions"),
                            kMaxModuleSites);
    return result;
}

// Both steps, or the call sites alone without `dialect`, from one walk.
QVariantMap applyFromOneWalk(QVariantMap result, const QByteArray& source, const QString& language,
                             const QString* dialect, const QByteArray* parsed)
{
    const TSLanguage* grammar = languageForName(language);
    if (!grammar)
        return result;
    const QString symbolsKey = QStringLiteral("symbols");
    // Taken out of the result so that the list has one holder and its
    // symbols are written in place. The signature step writes the list back
    // even when the parse fails.
    QVariantList symbols;
    if (dialect)
        symbols = result.take(symbolsKey).toList();
    AstDocument document(grammar, parsed && parsed->size() == source.size() ? *parsed : source);
    if (!document.ok()) {
        if (dialect)
            result.insert(symbolsKey, symbols);
        return result;
    }
    if (!dialect)
        symbols = result.take(symbolsKey).toList();
    CallSiteTables tables;
    tables.argumentRules = callArgumentRulesOf(language);
    openBlockScopes(tables, language, source);
    indexCallSiteOwners(symbols, tables);
    prepareCallables(tables, dialect && !symbols.isEmpty());
    const bool plainStrings = astSignatureDialect(language) == QLatin1String("ts");
    collectAstCallSites(document.root(), source, plainStrings, tables);
    finishCallables(tables);
    writeSymbolCallSites(source, tables.indexCallables ? dialect : nullptr, tables);
    return withCallSites(std::move(result), std::move(symbols), tables);
}

} // namespace

QVariantMap applyAstSignaturesAndCallSites(QVariantMap result, const QByteArray& source,
                                           const QString& language, const QByteArray* parsed)
{
    const QString dialect = astSignatureDialect(language);
    return applyFromOneWalk(std::move(result), source, language, &dialect, parsed);
}

QVariantMap applyAstCallSites(QVariantMap result, const QByteArray& source, const QString& language,
                              const QByteArray* parsed)
{
    return applyFromOneWalk(std::move(result), source, language, nullptr, parsed);
}

struct AstCallSiteWalkData {
    AstCallSiteWalkData(const QByteArray& bytes, const QString& language)
        : source(bytes), dialect(astSignatureDialect(language)), texts(source)
    {}
    const QByteArray source;
    const QString dialect;
    const CallSiteTexts texts; // of `source`
    CallSiteTables tables;
    std::vector<SymbolSignature> signatures; // by symbol, read once the walk is done
    bool visited = false;
};

AstCallSiteWalk::AstCallSiteWalk(const QVariantList& symbols, const QByteArray& source,
                                 const QString& language)
    : m_data(std::make_unique<AstCallSiteWalkData>(source, language))
{
    // Read through copies held only while they are indexed: the symbols are
    // linked (written) before the call sites are.
    std::vector<QVariantMap> held;
    forEachHeldSymbolPreOrder(symbols,
                              [&held](const QVariantMap& symbol) { held.push_back(symbol); });
    std::vector<const QVariantMap*> pointers;
    pointers.reserve(held.size());
    for (const QVariantMap& symbol : held)
        pointers.push_back(&symbol);
    CallSiteTables& tables = m_data->tables;
    tables.argumentRules = callArgumentRulesOf(language);
    openBlockScopes(tables, language, m_data->source);
    indexOwnerFacts(pointers, tables);
    prepareCallables(tables, !symbols.isEmpty());
}

AstCallSiteWalk::~AstCallSiteWalk() = default;

AstCallSiteState AstCallSiteWalk::rootState() const
{
    return kRootCallSiteState;
}

AstCallSiteState AstCallSiteWalk::visit(TSNode node, AstCallSiteState state)
{
    m_data->visited = true;
    return visitCallSiteNode(node, state, m_data->texts, m_data->source, m_data->tables);
}

void AstCallSiteWalk::finishWalk(TSNode root)
{
    AstCallSiteWalkData& data = *m_data;
    if (!data.visited)
        collectAstCallSites(root, data.source, false, data.tables);
    data.visited = true;
    finishCallables(data.tables);
    if (!data.tables.indexCallables)
        return;
    data.signatures.reserve(data.tables.facts.size());
    for (const SymbolFacts& facts : data.tables.facts)
        data.signatures.push_back(
            readSymbolSignature(facts, data.source, data.dialect, data.tables));
}

QVariantMap AstCallSiteWalk::apply(QVariantMap result)
{
    AstCallSiteWalkData& data = *m_data;
    QVariantList symbols = result.take(QStringLiteral("symbols")).toList();
    data.tables.symbols = symbolsInPlace(symbols);
    // The same symbols in the same order: linking adds keys alone.
    if (data.tables.symbols.size() == data.tables.facts.size())
        writeSymbolCallSites(data.source, nullptr, data.tables, data.signatures);
    return withCallSites(std::move(result), std::move(symbols), data.tables);
}

namespace {

thread_local CallSitesInExtractionScope* t_callSitesScope = nullptr;

} // namespace

CallSitesInExtractionScope::CallSitesInExtractionScope(const QString& language,
                                                       const QByteArray& source)
    : m_saved(t_callSitesScope), m_language(language), m_source(source)
{
    t_callSitesScope = this;
}

CallSitesInExtractionScope::~CallSitesInExtractionScope()
{
    t_callSitesScope = m_saved;
}

bool takeCallSitesInExtraction(const QString& language, const QByteArray& parsed)
{
    CallSitesInExtractionScope* scope = t_callSitesScope;
    if (!scope || scope->m_taken || scope->m_language != language || scope->m_source != parsed)
        return false;
    scope->m_taken = true;
    return true;
}
