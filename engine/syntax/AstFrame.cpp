#include "syntax/AstFrame.h"

#include "analysis/SymbolParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

thread_local const QByteArray* t_astSourceOverride = nullptr;

namespace {

thread_local bool t_parseBudgetExhausted = false;

// Tree-sitter's allocations on this thread. Parser work that runs away
// allocates as it goes (stack versions, subtrees), so the count follows the
// time a parse takes far more closely than the number of progress checks,
// which on hostile inputs stay few while each one costs ever more.
thread_local qint64 t_treeSitterAllocations = 0;

void* countedMalloc(size_t size)
{
    ++t_treeSitterAllocations;
    return std::malloc(size);
}

void* countedCalloc(size_t count, size_t size)
{
    ++t_treeSitterAllocations;
    return std::calloc(count, size);
}

void* countedRealloc(void* pointer, size_t size)
{
    ++t_treeSitterAllocations;
    return std::realloc(pointer, size);
}

// Installed before main runs, while there is one thread; the counting
// functions hand out the same heap as tree-sitter's defaults.
const bool kCountingAllocatorInstalled = [] {
    ts_set_allocator(countedMalloc, countedCalloc, countedRealloc, std::free);
    return true;
}();

// Calibration, in tree-sitter allocations per source byte over a whole parse:
// about 2 MB of generated ordinary code per grammar needs 0.27 (CSS) to 0.65
// (C#, PHP, Swift); small real sources 0.4 to 1.0 including the fixed share.
// Hostile inputs run at 1,000 to 2,500 allocations per millisecond, so the
// cap below (three times the worst ordinary rate, plus a fixed share for
// small files) stops the worst 2 MB input after a few seconds of work.
constexpr qint64 kAllocationsPerByte = 2;
constexpr qint64 kFixedAllocations = 500000;

struct BudgetCounter {
    qint64 start = 0;
    qint64 budget = 0;
    bool exceeded = false;
};

bool overBudget(TSParseState* state)
{
    auto* counter = static_cast<BudgetCounter*>(state->payload);
    counter->exceeded = t_treeSitterAllocations - counter->start > counter->budget;
    return counter->exceeded;
}

const char* readBytes(void* payload, uint32_t byteIndex, TSPoint, uint32_t* bytesRead)
{
    const auto* bytes = static_cast<const QByteArray*>(payload);
    if (byteIndex >= uint32_t(bytes->size())) {
        *bytesRead = 0;
        return "";
    }
    *bytesRead = uint32_t(bytes->size()) - byteIndex;
    return bytes->constData() + byteIndex;
}

} // namespace

qint64 parseBudgetFor(qint64 byteCount)
{
    return kFixedAllocations + kAllocationsPerByte * byteCount;
}

TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes, qint64 budget)
{
    if (!parser)
        return nullptr;
    Q_UNUSED(kCountingAllocatorInstalled);
    BudgetCounter counter;
    counter.start = t_treeSitterAllocations;
    counter.budget = budget;
    const TSInput input{const_cast<QByteArray*>(&bytes), readBytes, TSInputEncodingUTF8, nullptr};
    TSTree* tree = ts_parser_parse_with_options(parser, nullptr, input,
                                                TSParseOptions{&counter, overBudget});
    if (!tree && counter.exceeded) {
        // A cancelled parse would otherwise resume on the parser's next call.
        ts_parser_reset(parser);
        t_parseBudgetExhausted = true;
    }
    return tree;
}

TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes)
{
    return parseWithBudget(parser, bytes, parseBudgetFor(bytes.size()));
}

bool parseBudgetExhausted()
{
    return t_parseBudgetExhausted;
}

ParseBudgetScope::ParseBudgetScope() : m_saved(t_parseBudgetExhausted)
{
    t_parseBudgetExhausted = false;
}

ParseBudgetScope::~ParseBudgetScope()
{
    t_parseBudgetExhausted = m_saved || t_parseBudgetExhausted;
}

const QByteArray& astParseBytes(const QByteArray& utf8)
{
    const QByteArray* override = t_astSourceOverride;
    if (override && override->size() == utf8.size())
        return *override;
    return utf8;
}

AstDocument::AstDocument(const TSLanguage* language, const QByteArray& bytes)
{
    if (!language)
        return;
    m_parser = ts_parser_new();
    if (!m_parser)
        return;
    if (!ts_parser_set_language(m_parser, language))
        return;
    m_tree = parseWithBudget(m_parser, bytes);
}

AstDocument::~AstDocument()
{
    if (m_tree)
        ts_tree_delete(m_tree);
    if (m_parser)
        ts_parser_delete(m_parser);
}

TSNode AstDocument::root() const
{
    return ts_tree_root_node(m_tree);
}

bool AstDocument::hasError() const
{
    return m_tree && ts_node_has_error(root());
}

QString typeOf(TSNode node)
{
    if (ts_node_is_null(node))
        return QString();
    return QString::fromUtf8(ts_node_type(node));
}

namespace {

// The node's bytes in `utf8`; false for a null node, an empty range or one
// past the end of the bytes.
bool nodeBytes(TSNode node, const QByteArray& utf8, uint32_t& start, uint32_t& end)
{
    if (ts_node_is_null(node))
        return false;
    start = ts_node_start_byte(node);
    end = ts_node_end_byte(node);
    return start < end && end <= uint32_t(utf8.size());
}

} // namespace

QString textOf(TSNode node, const QByteArray& utf8)
{
    uint32_t start = 0;
    uint32_t end = 0;
    if (!nodeBytes(node, utf8, start, end))
        return QString();
    return QString::fromUtf8(utf8.constData() + start, int(end - start));
}

QString nodeSnippet(TSNode node, const QByteArray& utf8, int maxLines)
{
    uint32_t start = 0;
    uint32_t end = 0;
    if (!nodeBytes(node, utf8, start, end))
        return QString();
    // Only the kept lines are decoded: the snippet of a class that spans the
    // whole file costs its first lines, not the file. A line feed byte never
    // sits inside a multi-byte sequence, so cutting at one is safe.
    const char* begin = utf8.constData() + start;
    const char* stop = utf8.constData() + end;
    const char* cut = begin;
    for (int line = 0; line < qMax(maxLines, 0); ++line) {
        cut = static_cast<const char*>(std::memchr(cut, '\n', size_t(stop - cut)));
        if (!cut)
            return QString::fromUtf8(begin, int(stop - begin));
        if (line + 1 < maxLines)
            ++cut;
    }
    return QString::fromUtf8(begin, int(cut - begin)) + QStringLiteral("\n...");
}

TSNode firstAncestorOfType(TSNode node, const QList<QByteArray>& types)
{
    const auto listed = [&types](TSNode candidate) {
        const char* type = ts_node_type(candidate);
        return std::any_of(types.cbegin(), types.cend(),
                           [type](const QByteArray& wanted) { return wanted == type; });
    };
    if (ts_node_is_null(node) || listed(node))
        return node;
    // Each ts_node_parent call descends from the root again, so climbing one
    // parent at a time costs the square of the depth. The ancestors are the
    // nodes of that descent: make it once and keep the deepest listed one.
    TSNode found{}; // null until a listed ancestor is passed
    TSNode current = ts_tree_root_node(node.tree);
    while (!ts_node_is_null(current) && !ts_node_eq(current, node)) {
        if (listed(current))
            found = current;
        current = ts_node_child_with_descendant(current, node);
    }
    return found;
}

void attachToOwner(QVariantList& symbols, const QString& ownerName, const QVariantMap& member,
                   const QString& kind, const QString& detail)
{
    for (int i = 0; i < symbols.size(); ++i) {
        QVariantMap owner = symbols.at(i).toMap();
        if (owner.value(QStringLiteral("name")).toString() != ownerName
            || owner.value(QStringLiteral("kind")).toString() == QLatin1String("function"))
            continue;
        QVariantList members = owner.value(QStringLiteral("members")).toList();
        members.append(member);
        owner.insert(QStringLiteral("members"), members);
        symbols[i] = owner;
        return;
    }
    symbols.append(SymbolParser::makeSymbol(kind, ownerName,
                                            member.value(QStringLiteral("line")).toInt(), detail,
                                            QVariantList{member},
                                            member.value(QStringLiteral("snippet")).toString()));
}
