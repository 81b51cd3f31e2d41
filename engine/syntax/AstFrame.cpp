#include "syntax/AstFrame.h"

#include "analysis/SymbolParser.h"
#include "syntax/ParseMemory.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <cstring>

#include <time.h>

thread_local const QByteArray* t_astSourceOverride = nullptr;

// Work external scanners report (see cmake/TreeSitterCore.c), in units.
extern "C" unsigned long long corvalt_ts_take_scanner_work(void);

namespace {

// Parse time is the parsing thread's processor time, so that a machine busy
// with other work does not cut short parses that would finish.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;

    static time_point now()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return time_point(std::chrono::seconds(spec.tv_sec)
                          + std::chrono::nanoseconds(spec.tv_nsec));
    }
};
using Clock = ThreadClock;

thread_local bool t_parseBudgetExhausted = false;
// Set when a parse was stopped by the processor-time guard rather than by its
// work count; the answer then may differ from run to run.
thread_local bool t_parseTimeGuardHit = false;

// The parse work and time left to the file being analysed on this thread;
// unset outside an outermost ParseBudgetScope. Only parses count, so a slow
// walk over a large tree takes nothing from either.
thread_local bool t_parseTimeSet = false;
thread_local qint64 t_parseWorkLeft = 0;
thread_local Clock::duration t_parseTimeLeft;
// What the file's parses have used so far, for the time guard's rate.
thread_local qint64 t_parseWorkUsed = 0;
thread_local Clock::duration t_parseTimeUsed;
// Set until the first parse of the file gives the size its allowance follows.
thread_local bool t_parseTimePending = false;
// Set when the file's scope was given its work allowance.
thread_local bool t_parseWorkGiven = false;

// Calibration, in tree-sitter allocations per source byte over a whole parse:
// about 2 MB of generated ordinary code per grammar needs 0.27 (CSS) to 0.65
// (C#, PHP, Swift); small real sources 0.4 to 1.0 including the fixed share.
// Hostile inputs run at 1,000 to 2,500 allocations per millisecond, so the
// cap below (three times the worst ordinary rate, plus a fixed share for
// small files) stops the worst 2 MB input after a few seconds of work.
constexpr qint64 kAllocationsPerByte = 2;
constexpr qint64 kFixedAllocations = 500000;

// Bytes a parse may hold at once, enforced at each of its allocations.
// Ordinary 2 MB sources of every grammar and random tokens peak at 26 to 57
// bytes per source byte; hostile ones grow without end as error recovery keeps
// stack versions alive (`a<` repeated as Java: gigabytes, inside one step of
// the parser). About one and a half times the worst ordinary peak keeps the
// largest file's parse near 200 MB, leaving room under the process's bound
// for the records built from the tree.
constexpr qint64 kBytesInUsePerByte = 80;
constexpr qint64 kFixedBytesInUse = 32 * 1024 * 1024;

// The work all parses of one file share, counted so that the same file gets
// the same answer on a calm and on a busy machine. One unit is one parser
// operation (tree-sitter reports every hundredth), kLexedBytesPerUnit bytes
// handed to the lexer (fed in chunks of kLexChunk bytes, so that a token
// scanned over and over from many places is counted as it is read), or
// kAdmittedBytesPerUnit bytes the parse allocates (error recovery that copies
// long lists of nodes works in proportion to them), or work an external
// scanner reports. Ordinary sources take 3 to 30 units per byte; hostile ones
// 35 to 170 ns per unit, so the allowance stops the worst after about a second
// at 128 KB and a few at 2 MB. The lexer reads about 10 ns per byte: a token
// that never ends (an unclosed "/*" on every line) is scanned to the end of
// the file from each place it could start, and at four bytes per unit that
// scanning stops as soon as the parser's own steps would.
constexpr qint64 kOperationsPerCallback = 100;
constexpr uint32_t kLexChunk = 1024;
constexpr qint64 kLexedBytesPerUnit = 4;
constexpr qint64 kAdmittedBytesPerUnit = 16;
constexpr qint64 kFixedParseWork = 5000000;
constexpr qint64 kParseWorkPerByte = 64;

qint64 parseWorkFor(qint64 byteCount)
{
    return kFixedParseWork + kParseWorkPerByte * byteCount;
}

// The last resort, for whatever the count above misses: once all parses of
// one file have used this much processor time, the parse stops where the time
// per counted unit shows that the count is missing work, and a notice says so.
// Counted work runs at 35 to 170 ns per unit on hostile inputs; a busy
// virtual machine inflates processor time several-fold, and the count then
// still stops the parse itself, on the same unit as on a calm machine. Only
// a time per unit over ten times the worst seen stops it by time.
constexpr auto kFixedParseTime = std::chrono::milliseconds(3000);
constexpr qint64 kParseNanosecondsPerByte = 20000;
constexpr qint64 kGuardNanosecondsPerUnit = 2000;
// Past the time above, the time per unit is checked again after this much
// more processor time.
constexpr auto kGuardRecheck = std::chrono::milliseconds(50);

// Whether `time` spent on `work` counted units shows work the count misses.
bool countMissesWork(std::chrono::nanoseconds time, qint64 work)
{
    return time.count() / kGuardNanosecondsPerUnit > work;
}

Clock::duration parseTimeFor(qint64 byteCount)
{
    return Clock::duration(kFixedParseTime)
           + std::chrono::nanoseconds(kParseNanosecondsPerByte * byteCount);
}

// The last tree built for the file being analysed on this thread. The driver,
// the post step, scoring and misnest probing parse the same bytes with the
// same grammar several times; tree-sitter gives the same tree every time, so
// a copy of this one (shared, not rebuilt) serves them all. Cleared when the
// file's outermost ParseBudgetScope closes.
struct LastTree {
    const TSLanguage* language = nullptr;
    QByteArray bytes;
    qint64 budget = 0;
    TSTree* tree = nullptr;
    // Built by a parse from scratch, which builds it again the same.
    bool fresh = false;

    void clear()
    {
        if (tree)
            ts_tree_delete(tree);
        *this = LastTree();
    }

    bool matches(const TSLanguage* otherLanguage, const QByteArray& otherBytes,
                 qint64 otherBudget) const
    {
        return tree && language == otherLanguage && budget == otherBudget && bytes == otherBytes;
    }

    void keep(const TSLanguage* newLanguage, const QByteArray& newBytes, qint64 newBudget,
              const TSTree* newTree, bool newFresh)
    {
        clear();
        fresh = newFresh;
        language = newLanguage;
        // A deep copy: the caller's array may wrap bytes it frees.
        bytes = QByteArray(newBytes.constData(), newBytes.size());
        budget = newBudget;
        tree = ts_tree_copy(newTree);
    }
};

thread_local LastTree t_lastTree;

// The held tree that may be shed on this thread (HeldParseTree::setSheddable).
thread_local HeldParseTree* t_sheddableTree = nullptr;

struct BudgetCounter {
    Clock::time_point deadline;
    // The processor time last read, and the steady time taken just before it.
    // Processor time does not run faster than the steady clock, so until the
    // steady time has moved by the distance left to the deadline the deadline
    // cannot have passed, and the processor time (a system call, unlike the
    // steady time) is not read again.
    Clock::time_point readTime;
    std::chrono::steady_clock::time_point readAt;
    bool exceeded = false;
    bool timeGuardHit = false;
    bool stopAtError = false;
    // When this parse started, and what earlier parses of the file used.
    Clock::time_point started;
    Clock::duration timeBefore{};
    qint64 workBefore = 0;
    // Work done by this parse, and the most it may do.
    qint64 work = 0;
    qint64 admittedBytes = 0;
    qint64 workLimit = 0;

    qint64 totalWork() const { return work + admittedBytes / kAdmittedBytesPerUnit; }
    const QByteArray* bytes = nullptr;

    void read()
    {
        readAt = std::chrono::steady_clock::now();
        readTime = Clock::now();
    }
};

bool overBudget(TSParseState* state)
{
    auto* counter = static_cast<BudgetCounter*>(state->payload);
    // Every stack version of the parse is in error, or has passed one:
    // whatever it builds from here on holds an ERROR or MISSING node.
    if (counter->stopAtError && (state->has_error || runningParseCannotEndClean(state)))
        return true;
    counter->work += kOperationsPerCallback + qint64(corvalt_ts_take_scanner_work());
    if (counter->totalWork() > counter->workLimit)
        counter->exceeded = true;
    if (counter->exceeded)
        return true;
    if (counter->readTime + (std::chrono::steady_clock::now() - counter->readAt)
        > counter->deadline) {
        counter->read();
        if (counter->readTime > counter->deadline) {
            const Clock::duration used =
                counter->timeBefore + (counter->readTime - counter->started);
            counter->timeGuardHit =
                countMissesWork(used, counter->workBefore + counter->totalWork());
            counter->exceeded = counter->timeGuardHit;
            counter->deadline = counter->readTime + kGuardRecheck;
        }
    }
    return counter->exceeded;
}

const char* readBytes(void* payload, uint32_t byteIndex, TSPoint, uint32_t* bytesRead)
{
    auto* counter = static_cast<BudgetCounter*>(payload);
    const QByteArray* bytes = counter->bytes;
    if (byteIndex >= uint32_t(bytes->size())) {
        *bytesRead = 0;
        return "";
    }
    *bytesRead = std::min(uint32_t(bytes->size()) - byteIndex, kLexChunk);
    // Counted here, checked at the next progress call: the lexer cannot be
    // stopped from inside a read.
    counter->work += (qint64(*bytesRead) + kLexedBytesPerUnit - 1) / kLexedBytesPerUnit;
    return bytes->constData() + byteIndex;
}

} // namespace

qint64 parseBudgetFor(qint64 byteCount)
{
    return kFixedAllocations + kAllocationsPerByte * byteCount;
}

namespace {

// With `charged` false, the parse repeats one already made and paid for (the
// same bytes from the same old tree): it has a file's whole allowance to
// itself, takes nothing from the file's, marks nothing as run out and is not
// kept as the last tree.
TSTree* parseWithBudgetFrom(TSParser* parser, const QByteArray& bytes, qint64 budget,
                            const TSTree* oldTree, bool stopAtError, bool charged = true)
{
    if (!parser)
        return nullptr;
    const TSLanguage* language = ts_parser_language(parser);
    if (!language)
        return nullptr;
    if (t_parseTimeSet && t_lastTree.matches(language, bytes, budget))
        return ts_tree_copy(t_lastTree.tree);
    const bool counted = charged && t_parseTimeSet;
    if (counted && t_parseTimePending) {
        // The file's first parse reads the whole file: its size sets the
        // allowance.
        if (!t_parseWorkGiven)
            t_parseWorkLeft = parseWorkFor(bytes.size());
        t_parseTimeLeft = parseTimeFor(bytes.size());
        t_parseTimePending = false;
    }
    const qint64 workLeft = counted ? t_parseWorkLeft : parseWorkFor(bytes.size());
    const Clock::duration timeLeft = counted ? t_parseTimeLeft : parseTimeFor(bytes.size());
    if (counted
        && (workLeft <= 0
            || (timeLeft <= Clock::duration::zero()
                && countMissesWork(t_parseTimeUsed, t_parseWorkUsed)))) {
        // The file's parse work is spent: no parse starts that could not finish.
        t_parseBudgetExhausted = true;
        if (workLeft > 0)
            t_parseTimeGuardHit = true;
        return nullptr;
    }
    BudgetCounter counter;
    // Scanner work left from a parse that stopped before its next check.
    corvalt_ts_take_scanner_work();
    counter.stopAtError = stopAtError;
    counter.workLimit = workLeft;
    counter.bytes = &bytes;
    counter.read();
    const Clock::time_point started = counter.readTime;
    counter.started = started;
    if (counted) {
        counter.timeBefore = t_parseTimeUsed;
        counter.workBefore = t_parseWorkUsed;
    }
    // Spent already, with the count keeping pace: the guard looks at the
    // rate from the first check on.
    counter.deadline = started + std::max(timeLeft, Clock::duration::zero());
    ParseCeiling ceiling;
    ceiling.allocations = budget;
    ceiling.bytes = kFixedBytesInUse + kBytesInUsePerByte * bytes.size();
    ceiling.admittedBytes = &counter.admittedBytes;
    const TSInput input{&counter, readBytes, TSInputEncodingUTF8, nullptr};
    bool abandoned = false;
    TSTree* tree = parseWithinCeiling(language, input, TSParseOptions{&counter, overBudget},
                                      ceiling, abandoned, oldTree);
    if (!charged)
        return tree;
    if (counted) {
        const Clock::duration spent = Clock::now() - started;
        t_parseTimeLeft -= spent;
        t_parseTimeUsed += spent;
        t_parseWorkLeft -= counter.totalWork();
        t_parseWorkUsed += counter.totalWork();
    }
    if (!tree && (abandoned || counter.exceeded))
        t_parseBudgetExhausted = true;
    if (!tree && counter.timeGuardHit)
        t_parseTimeGuardHit = true;
    if (tree && counted)
        t_lastTree.keep(language, bytes, budget, tree, oldTree == nullptr);
    return tree;
}

} // namespace

TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes, qint64 budget)
{
    return parseWithBudgetFrom(parser, bytes, budget, nullptr, false);
}

TSTree* parseWithBudget(TSParser* parser, const QByteArray& bytes)
{
    return parseWithBudget(parser, bytes, parseBudgetFor(bytes.size()));
}

TSTree* reparseWithBudget(TSParser* parser, const QByteArray& bytes, const TSTree* editedTree,
                          bool stopAtError)
{
    return parseWithBudgetFrom(parser, bytes, parseBudgetFor(bytes.size()), editedTree,
                               stopAtError);
}

TSTree* rebuildWithBudget(TSParser* parser, const QByteArray& bytes, const TSTree* editedTree,
                          bool stopAtError)
{
    return parseWithBudgetFrom(parser, bytes, parseBudgetFor(bytes.size()), editedTree, stopAtError,
                               false);
}

bool heavyParsedTree(const TSTree* tree)
{
    // A few times what the largest ordinary file's tree holds; only such
    // trees are worth a second parse to avoid holding two at once.
    constexpr qint64 kHeavyTreeBytes = 64 * 1024 * 1024;
    return parsedTreeHeldBytes(tree) >= kHeavyTreeBytes;
}

TSTree* reparseChangedBytes(TSParser* parser, const QByteArray& oldBytes, const TSTree* oldTree,
                            const QByteArray& bytes, bool stopAtError)
{
    if (!oldTree || oldBytes.size() != bytes.size())
        return reparseWithBudget(parser, bytes, nullptr, stopAtError);
    struct TreeDeleter {
        void operator()(TSTree* tree) const { ts_tree_delete(tree); }
    };
    const std::unique_ptr<TSTree, TreeDeleter> edited(ts_tree_copy(oldTree));
    // Stretches closer than this are told as one edit.
    constexpr int kJoinedGap = 64;
    const char* before = oldBytes.constData();
    const char* after = bytes.constData();
    const int size = bytes.size();
    uint32_t row = 0;
    int rowStart = 0;
    int at = 0;
    bool changed = false;
    while (at < size) {
        if (before[at] == after[at]) {
            if (after[at] == '\n') {
                ++row;
                rowStart = at + 1;
            }
            ++at;
            continue;
        }
        const TSPoint startPoint{row, uint32_t(at - rowStart)};
        const int start = at;
        int end = at;
        for (int gap = 0; at < size && gap < kJoinedGap; ++at) {
            if (before[at] != after[at]) {
                // A line break changed: the rows no longer match.
                if (before[at] == '\n' || after[at] == '\n')
                    return reparseWithBudget(parser, bytes, nullptr, stopAtError);
                end = at + 1;
                gap = 0;
            } else {
                ++gap;
            }
            if (after[at] == '\n') {
                ++row;
                rowStart = at + 1;
            }
        }
        // Rows and columns of the end, counted again from the stretch's start.
        uint32_t endRow = startPoint.row;
        int endRowStart = start - int(startPoint.column);
        for (int i = start; i < end; ++i) {
            if (after[i] == '\n') {
                ++endRow;
                endRowStart = i + 1;
            }
        }
        const TSPoint endPoint{endRow, uint32_t(end - endRowStart)};
        const TSInputEdit edit{uint32_t(start), uint32_t(end), uint32_t(end),
                               startPoint,      endPoint,      endPoint};
        if (!treeEditStaysSmall(edited.get(), uint32_t(start), uint32_t(end)))
            return reparseWithBudget(parser, bytes, nullptr, stopAtError);
        ts_tree_edit(edited.get(), &edit);
        changed = true;
    }
    return reparseWithBudget(parser, bytes, changed ? edited.get() : nullptr, stopAtError);
}

bool treeEditStaysSmall(const TSTree* tree, uint32_t startByte, uint32_t endByte)
{
    // Far more nodes than a few changed rows of any real source hold; each
    // node the edit copies costs about a hundred bytes.
    constexpr int kMaxEditedNodes = 100000;
    if (!tree)
        return true;
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
    // The next node after the current one's subtree; false past the last.
    const auto skipSubtree = [&cursor] {
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor))
                return false;
        }
        return true;
    };
    int touched = 0;
    bool more = true;
    while (more && touched <= kMaxEditedNodes) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (ts_node_start_byte(node) > endByte) {
            // It and its later siblings lie past the change.
            more = ts_tree_cursor_goto_parent(&cursor) && skipSubtree();
            continue;
        }
        if (ts_node_end_byte(node) >= startByte) {
            ++touched;
            if (ts_tree_cursor_goto_first_child_for_byte(&cursor, startByte) >= 0)
                continue;
        }
        more = skipSubtree();
    }
    ts_tree_cursor_delete(&cursor);
    return touched <= kMaxEditedNodes;
}

void keepParsedTree(const QByteArray& bytes, const TSTree* tree)
{
    if (tree && t_parseTimeSet)
        t_lastTree.keep(ts_tree_language(tree), bytes, parseBudgetFor(bytes.size()), tree, false);
}

void forgetParsedTree(const QByteArray& bytes)
{
    if (t_lastTree.tree && t_lastTree.bytes == bytes)
        t_lastTree.clear();
}

bool parseBudgetExhausted()
{
    return t_parseBudgetExhausted;
}

bool parseTimeGuardReached()
{
    return t_parseTimeGuardHit;
}

qint64 parseWorkSpent()
{
    return t_parseWorkUsed;
}

ParseBudgetScope::ParseBudgetScope()
    : m_saved(t_parseBudgetExhausted), m_savedTimeGuard(t_parseTimeGuardHit),
      m_ownsParseTime(!t_parseTimeSet)
{
    t_parseBudgetExhausted = false;
    if (m_ownsParseTime) {
        t_parseTimeGuardHit = false;
        t_parseTimeSet = true;
        t_parseTimePending = true;
        t_parseWorkGiven = false;
        t_parseWorkUsed = 0;
        t_parseTimeUsed = Clock::duration::zero();
    }
}

ParseBudgetScope::ParseBudgetScope(qint64 parseWork) : ParseBudgetScope()
{
    if (m_ownsParseTime) {
        t_parseWorkLeft = parseWork;
        t_parseWorkGiven = true;
    }
}

ParseBudgetScope::~ParseBudgetScope()
{
    t_parseBudgetExhausted = m_saved || t_parseBudgetExhausted;
    if (m_ownsParseTime) {
        t_parseTimeSet = false;
        t_parseTimePending = false;
        t_parseWorkGiven = false;
        t_lastTree.clear();
    } else {
        t_parseTimeGuardHit = m_savedTimeGuard || t_parseTimeGuardHit;
    }
}

void ParseBudgetScope::releaseKeptTree() const
{
    if (m_ownsParseTime)
        t_lastTree.clear();
}

namespace {
thread_local bool t_keptTreeReleasable = false;
} // namespace

KeptTreeReleaseScope::KeptTreeReleaseScope(bool allowed) : m_saved(t_keptTreeReleasable)
{
    t_keptTreeReleasable = allowed;
}

KeptTreeReleaseScope::~KeptTreeReleaseScope()
{
    t_keptTreeReleasable = m_saved;
}

void releaseKeptTreeEarly()
{
    if (t_keptTreeReleasable)
        t_lastTree.clear();
}

HeldParseTree::HeldParseTree()
{
    if (!t_parseTimeSet || !t_lastTree.tree)
        return;
    m_language = t_lastTree.language;
    m_bytes = t_lastTree.bytes;
    m_budget = t_lastTree.budget;
    m_fresh = t_lastTree.fresh;
    m_tree = ts_tree_copy(t_lastTree.tree);
}

HeldParseTree::~HeldParseTree()
{
    setSheddable(false);
    if (m_tree)
        ts_tree_delete(m_tree);
}

void HeldParseTree::release()
{
    setSheddable(false);
    if (m_tree)
        ts_tree_delete(m_tree);
    m_tree = nullptr;
    m_shed = false;
    m_bytes.clear();
}

void HeldParseTree::setSheddable(bool sheddable)
{
    if (sheddable)
        t_sheddableTree = this;
    else if (t_sheddableTree == this)
        t_sheddableTree = nullptr;
}

void shedHeldParseTree()
{
    if (t_sheddableTree)
        t_sheddableTree->shedIfHeavy();
}

void HeldParseTree::shedIfHeavy()
{
    if (!m_tree || !m_fresh || !heavyParsedTree(m_tree))
        return;
    ts_tree_delete(m_tree);
    m_tree = nullptr;
    m_shed = true;
}

void HeldParseTree::restore() const
{
    if (m_shed && t_parseTimeSet) {
        // The same bytes parsed from scratch give the same tree again, at the
        // cost the file already paid for it.
        TSParser* parser = ts_parser_new();
        if (parser && ts_parser_set_language(parser, m_language))
            m_tree = parseWithBudgetFrom(parser, m_bytes, m_budget, nullptr, false, false);
        if (parser)
            ts_parser_delete(parser);
        m_shed = false;
    }
    if (m_tree && t_parseTimeSet)
        t_lastTree.keep(m_language, m_bytes, m_budget, m_tree, m_fresh);
}

namespace {

// The state of the innermost DamagedTreeCountScope on this thread.
thread_local bool t_countScopeOpen = false;
thread_local bool t_countScopeCounted = false;

} // namespace

DamagedTreeCountScope::DamagedTreeCountScope()
    : m_savedOpen(t_countScopeOpen), m_savedCounted(t_countScopeCounted)
{
    t_countScopeOpen = true;
    t_countScopeCounted = false;
}

DamagedTreeCountScope::~DamagedTreeCountScope()
{
    t_countScopeOpen = m_savedOpen;
    t_countScopeCounted = m_savedCounted;
}

bool DamagedTreeCountScope::counted() const
{
    return t_countScopeCounted;
}

bool countOnlyExtraction(const AstDocument& document)
{
    if (!t_countScopeOpen || !document.hasError())
        return false;
    t_countScopeCounted = true;
    return true;
}

QVariantMap countedSymbolsResult(QVariantMap result, const QVariantList& symbols)
{
    result.insert(QStringLiteral("analysisHasAstErrors"), true);
    result.insert(QStringLiteral("symbols"), symbols);
    return result;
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
    return m_tree ? ts_node_has_error(root()) : m_releasedWithError;
}

void AstDocument::release()
{
    m_releasedWithError = hasError();
    if (m_tree)
        ts_tree_delete(m_tree);
    m_tree = nullptr;
    if (m_parser)
        ts_parser_delete(m_parser);
    m_parser = nullptr;
}

QString typeOf(TSNode node)
{
    if (ts_node_is_null(node))
        return QString();
    // Every pass asks the type of most nodes of the tree: each grammar symbol's
    // name is decoded once per thread and then handed out shared.
    struct Slot {
        const TSLanguage* language = nullptr;
        TSSymbol symbol = 0;
        QString name;
    };
    thread_local std::array<Slot, 512> names;
    // The symbol names the node's type as ts_node_type does, aliases included.
    const TSLanguage* language = ts_node_language(node);
    const TSSymbol symbol = ts_node_symbol(node);
    Slot& slot = names[symbol % names.size()];
    if (slot.language != language || slot.symbol != symbol) {
        slot.name = QString::fromUtf8(ts_node_type(node));
        slot.language = language;
        slot.symbol = symbol;
    }
    return slot.name;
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
    symbols.append(SymbolParser::makeSymbol(
        kind, ownerName, member.value(QStringLiteral("line")).toInt(), detail, QVariantList{member},
        member.value(QStringLiteral("snippet")).toString()));
}
