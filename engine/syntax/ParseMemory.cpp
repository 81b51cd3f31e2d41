#include "syntax/ParseMemory.h"

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <malloc.h>

// From the tree-sitter core unit (cmake/TreeSitterCore.c).
extern "C" bool corvalt_ts_parse_cannot_end_clean(const TSParser* parser,
                                                  const TSParseState* state);

namespace {

struct ParseArena;

// Written before every block handed to tree-sitter. Its size is a multiple of
// malloc's alignment, so what follows it is aligned as malloc's own blocks are.
// A large tree is made of hundreds of thousands of blocks, so the header stays
// as small as that allows.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    ParseArena* arena = nullptr; // the parse that allocated the block; null for none
    std::size_t slot = 0;        // its place in the running parse's block table
};

constexpr std::size_t kHeaderSize = sizeof(BlockHeader);
static_assert(kHeaderSize % alignof(std::max_align_t) == 0, "header breaks alignment");

// The progress callback is also asked after this many allocations, for steps
// of the parser that allocate for long without returning to it.
constexpr qint64 kProgressEvery = 4096;

// The blocks of one parse. While the parse runs, only its thread touches the
// table. Once it has ended, the table is dropped and the blocks left are the
// tree's; they are counted down as the tree is freed (on whichever thread
// frees it), and the last one deletes the arena.
struct ParseArena {
    std::vector<BlockHeader*> blocks; // the running parse's live blocks
    qint64 bytes = 0;
    qint64 allocations = 0;
    ParseCeiling ceiling;
    const TSParseOptions* options = nullptr;
    const TSParser* parser = nullptr; // set once the parse has its parser
    std::jmp_buf escape;
    // The parse itself holds one count until it ends.
    std::atomic<qint64> liveBlocks{1};
    bool running = true;

    ParseArena(const ParseCeiling& limits, const TSParseOptions* parseOptions)
        : ceiling(limits), options(parseOptions)
    {}
};

thread_local ParseArena* t_arena = nullptr;

BlockHeader* headerOf(void* pointer)
{
    return static_cast<BlockHeader*>(pointer) - 1;
}

void* payloadOf(BlockHeader* header)
{
    return header + 1;
}

// Leaves the running parse at once, back into trackedParse.
[[noreturn]] void abandon(ParseArena* arena)
{
    std::longjmp(arena->escape, 1);
}

// Called before a block of `bytes` more is taken for the running parse.
void admit(ParseArena* arena, qint64 bytes)
{
    ++arena->allocations;
    if (arena->allocations > arena->ceiling.allocations
        || arena->bytes + bytes > arena->ceiling.bytes)
        abandon(arena);
    const TSParseOptions* options = arena->options;
    if (arena->allocations % kProgressEvery == 0 && options && options->progress_callback) {
        TSParseState state{options->payload, 0, false};
        if (options->progress_callback(&state))
            abandon(arena);
    }
}

// Usable bytes of the whole allocation, header included.
qint64 blockSize(BlockHeader* header)
{
    return qint64(malloc_usable_size(header));
}

void link(ParseArena* arena, BlockHeader* header)
{
    header->arena = arena;
    header->slot = arena->blocks.size();
    arena->blocks.push_back(header);
    arena->bytes += blockSize(header);
    arena->liveBlocks.store(arena->liveBlocks.load(std::memory_order_relaxed) + 1,
                            std::memory_order_relaxed);
}

void unlink(BlockHeader* header)
{
    ParseArena* arena = header->arena;
    // The last block takes the freed slot.
    BlockHeader* last = arena->blocks.back();
    arena->blocks[header->slot] = last;
    last->slot = header->slot;
    arena->blocks.pop_back();
    arena->bytes -= blockSize(header);
    arena->liveBlocks.store(arena->liveBlocks.load(std::memory_order_relaxed) - 1,
                            std::memory_order_relaxed);
}

// Whether the table can take one more block without allocating, after
// growing it if need be; false when memory ran out.
bool roomForOneMore(ParseArena* arena)
{
    std::vector<BlockHeader*>& blocks = arena->blocks;
    if (blocks.size() < blocks.capacity())
        return true;
    try {
        blocks.reserve(qMax<std::size_t>(1024, blocks.capacity() * 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Drops one count of an ended parse's arena; the last one deletes it.
void dropCount(ParseArena* arena)
{
    if (arena->liveBlocks.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete arena;
}

// Frees every block still in the table and the arena: nothing outside the
// parse can hold any of them.
void freeAll(ParseArena* arena)
{
    for (BlockHeader* header : arena->blocks)
        std::free(header);
    delete arena;
}

// A new block of `total` bytes (header included), tracked by the running
// parse if there is one. `zeroed` asks calloc's zero fill.
void* allocateBlock(std::size_t total, bool zeroed)
{
    ParseArena* arena = t_arena;
    if (arena)
        admit(arena, qint64(total));
    if (arena && !roomForOneMore(arena))
        abandon(arena); // out of memory for the table: as for the block itself
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        if (arena)
            abandon(arena); // out of memory: the parse ends like one over its ceiling
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    *header = BlockHeader();
    if (arena)
        link(arena, header);
    return payloadOf(header);
}

void releaseBlock(void* pointer)
{
    if (!pointer)
        return;
    BlockHeader* header = headerOf(pointer);
    ParseArena* arena = header->arena;
    if (arena) {
        if (arena->running)
            unlink(header);
        else
            dropCount(arena);
    }
    std::free(header);
}

void* trackedMalloc(std::size_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize)
        return nullptr;
    return allocateBlock(kHeaderSize + size, false);
}

void* trackedCalloc(std::size_t count, std::size_t size)
{
    if (size && count > (std::numeric_limits<std::size_t>::max() - kHeaderSize) / size)
        return nullptr;
    return allocateBlock(kHeaderSize + count * size, true);
}

void* trackedRealloc(void* pointer, std::size_t size)
{
    if (!pointer)
        return trackedMalloc(size);
    if (size == 0) {
        releaseBlock(pointer);
        return nullptr;
    }
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize)
        return nullptr;
    const std::size_t total = kHeaderSize + size;
    BlockHeader* header = headerOf(pointer);
    // A block moves with its parse; one of an ended parse stays counted there.
    ParseArena* running = header->arena && header->arena->running ? header->arena : nullptr;
    if (running) {
        admit(running, qint64(total) - blockSize(header));
        unlink(header);
    }
    void* raw = std::realloc(header, total);
    if (!raw) {
        if (running) {
            link(running, header); // still valid: realloc left it as it was
            abandon(running);
        }
        return nullptr;
    }
    auto* moved = static_cast<BlockHeader*>(raw);
    if (running)
        link(running, moved);
    return payloadOf(moved);
}

void trackedFree(void* pointer)
{
    releaseBlock(pointer);
}

// Installed before main runs, while there is one thread, so that every block
// tree-sitter ever frees carries a header.
const bool kTrackingAllocatorInstalled = [] {
    ts_set_allocator(trackedMalloc, trackedCalloc, trackedRealloc, trackedFree);
    return true;
}();

// Runs the parse with `arena` tracking its blocks. False when the parse was
// left through the escape; the parser is then never touched again.
bool trackedParse(ParseArena& arena, const TSLanguage* language, const TSInput& input,
                  const TSParseOptions& options, const TSTree* oldTree, TSTree*& tree)
{
    ParseArena* const outer = t_arena;
    t_arena = &arena;
    // Only C frames of tree-sitter and the allocator above, none with anything
    // to clean up, lie between here and the jump back.
    if (setjmp(arena.escape) != 0) {
        t_arena = outer;
        return false;
    }
    TSParser* parser = ts_parser_new();
    arena.parser = parser;
    if (ts_parser_set_language(parser, language))
        tree = ts_parser_parse_with_options(parser, oldTree, input, options);
    ts_parser_delete(parser);
    t_arena = outer;
    return true;
}

} // namespace

bool runningParseCannotEndClean(const TSParseState* state)
{
    const ParseArena* arena = t_arena;
    return arena && corvalt_ts_parse_cannot_end_clean(arena->parser, state);
}

TSTree* parseWithinCeiling(const TSLanguage* language, const TSInput& input,
                           const TSParseOptions& options, const ParseCeiling& ceiling,
                           bool& abandoned, const TSTree* oldTree)
{
    Q_UNUSED(kTrackingAllocatorInstalled);
    abandoned = false;
    auto* arena = new ParseArena(ceiling, &options);
    TSTree* tree = nullptr;
    if (!trackedParse(*arena, language, input, options, oldTree, tree)) {
        abandoned = true;
        freeAll(arena);
        return nullptr;
    }
    if (!tree) {
        // A cancelled or refused parse: whatever the deleted parser left is garbage.
        freeAll(arena);
        return nullptr;
    }
    arena->running = false;
    // The table only serves the running parse.
    std::vector<BlockHeader*>().swap(arena->blocks);
    dropCount(arena);
    return tree;
}
