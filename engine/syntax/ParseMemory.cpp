#include "syntax/ParseMemory.h"

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    // The block's size class when it was carved from the parse's chunks, 0 for
    // a block of its own from malloc.
    std::uint32_t sizeClass = 0;
    std::uint32_t slot = 0; // an own block's place in the running parse's table
};

constexpr std::size_t kHeaderSize = sizeof(BlockHeader);
static_assert(kHeaderSize % alignof(std::max_align_t) == 0, "header breaks alignment");

// Blocks up to this size, header included, are carved from chunks the parse
// takes from malloc: a tree is hundreds of thousands of blocks of about a
// hundred bytes, for which malloc's own bookkeeping and rounding cost a fifth
// of the tree, and a call each. Sizes are rounded up to a multiple of the
// header's, one free list per size.
constexpr std::size_t kClassStep = kHeaderSize;
constexpr std::size_t kLargestCarved = 1024;
constexpr std::size_t kClassCount = kLargestCarved / kClassStep + 1;
// Chunks double from the first size to the last, so that a small file's
// parse takes little and a large one's few chunks.
constexpr std::size_t kFirstChunk = 16 * 1024;
constexpr std::size_t kLargestChunk = 1024 * 1024;

// The progress callback is also asked after this many allocations, for steps
// of the parser that allocate for long without returning to it.
constexpr qint64 kProgressEvery = 4096;

// A chunk of carved blocks; the blocks follow this header.
struct alignas(alignof(std::max_align_t)) Chunk {
    Chunk* previous = nullptr;
};

// The blocks of one parse. While the parse runs, only its thread touches the
// table, the chunks and the free lists. Once it has ended, the blocks left are
// the tree's; they are counted down as the tree is freed (on whichever thread
// frees it), and the last one deletes the arena with its chunks.
struct ParseArena {
    std::vector<BlockHeader*> blocks; // the running parse's live own blocks
    qint64 bytes = 0;
    qint64 allocations = 0;
    ParseCeiling ceiling;
    const TSParseOptions* options = nullptr;
    const TSParser* parser = nullptr; // set once the parse has its parser
    std::jmp_buf escape;
    // The parse itself holds one count until it ends.
    std::atomic<qint64> liveBlocks{1};
    bool running = true;
    Chunk* chunks = nullptr; // the newest first
    char* carveAt = nullptr;
    char* carveEnd = nullptr;
    std::size_t nextChunk = kFirstChunk;
    BlockHeader* freeBlocks[kClassCount] = {}; // linked through their first payload bytes

    ParseArena(const ParseCeiling& limits, const TSParseOptions* parseOptions)
        : ceiling(limits), options(parseOptions)
    {}

    ~ParseArena()
    {
        while (chunks) {
            Chunk* previous = chunks->previous;
            std::free(chunks);
            chunks = previous;
        }
    }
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

// The size class of a block of `total` bytes, header included; 0 for one
// that gets a block of its own.
std::uint32_t sizeClassOf(std::size_t total)
{
    if (total > kLargestCarved)
        return 0;
    // At least one step past the header: a free block keeps its list's link there.
    return std::uint32_t(qMax(total, kHeaderSize + kClassStep) + kClassStep - 1) / kClassStep;
}

// Usable bytes of the whole allocation, header included.
qint64 blockSize(BlockHeader* header)
{
    if (header->sizeClass != 0)
        return qint64(header->sizeClass * kClassStep);
    return qint64(malloc_usable_size(header));
}

void countBlock(ParseArena* arena, qint64 delta)
{
    arena->liveBlocks.store(arena->liveBlocks.load(std::memory_order_relaxed) + delta,
                            std::memory_order_relaxed);
}

// Puts an own block on the running parse's table.
void link(ParseArena* arena, BlockHeader* header)
{
    header->arena = arena;
    header->slot = std::uint32_t(arena->blocks.size());
    arena->blocks.push_back(header);
    arena->bytes += blockSize(header);
    countBlock(arena, 1);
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
    countBlock(arena, -1);
}

// Whether the table can take one more block without allocating, after
// growing it if need be; false when memory ran out.
bool roomForOneMore(ParseArena* arena)
{
    std::vector<BlockHeader*>& blocks = arena->blocks;
    if (blocks.size() < blocks.capacity())
        return true;
    if (blocks.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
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

// Frees every own block still in the table, the chunks and the arena: nothing
// outside the parse can hold any of them.
void freeAll(ParseArena* arena)
{
    for (BlockHeader* header : arena->blocks)
        std::free(header);
    delete arena;
}

// A carved block of `sizeClass` for the running parse, from its free list or
// its newest chunk; null when memory ran out.
BlockHeader* carve(ParseArena* arena, std::uint32_t sizeClass)
{
    const std::size_t bytes = sizeClass * kClassStep;
    BlockHeader* header = arena->freeBlocks[sizeClass];
    if (header) {
        std::memcpy(&arena->freeBlocks[sizeClass], payloadOf(header), sizeof(BlockHeader*));
    } else {
        if (std::size_t(arena->carveEnd - arena->carveAt) < bytes) {
            const std::size_t chunkBytes = sizeof(Chunk) + arena->nextChunk;
            auto* chunk = static_cast<Chunk*>(std::malloc(chunkBytes));
            if (!chunk)
                return nullptr;
            chunk->previous = arena->chunks;
            arena->chunks = chunk;
            arena->carveAt = reinterpret_cast<char*>(chunk + 1);
            arena->carveEnd = reinterpret_cast<char*>(chunk) + chunkBytes;
            arena->nextChunk = qMin(kLargestChunk, 2 * arena->nextChunk);
        }
        header = reinterpret_cast<BlockHeader*>(arena->carveAt);
        arena->carveAt += bytes;
    }
    header->arena = arena;
    header->sizeClass = sizeClass;
    header->slot = 0;
    arena->bytes += qint64(bytes);
    countBlock(arena, 1);
    return header;
}

// Gives a carved block of the running parse back to its free list.
void uncarve(BlockHeader* header)
{
    ParseArena* arena = header->arena;
    BlockHeader*& head = arena->freeBlocks[header->sizeClass];
    std::memcpy(payloadOf(header), &head, sizeof(BlockHeader*));
    head = header;
    arena->bytes -= blockSize(header);
    countBlock(arena, -1);
}

// A block of `total` bytes (header included) for `arena`, the running parse,
// already admitted; null when memory ran out. `zeroed` clears its payload.
BlockHeader* takeBlock(ParseArena* arena, std::size_t total, bool zeroed)
{
    const std::uint32_t sizeClass = sizeClassOf(total);
    if (sizeClass != 0) {
        BlockHeader* header = carve(arena, sizeClass);
        if (header && zeroed)
            std::memset(payloadOf(header), 0, total - kHeaderSize);
        return header;
    }
    if (!roomForOneMore(arena))
        return nullptr;
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (!raw)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    *header = BlockHeader();
    link(arena, header);
    return header;
}

// A new block of `total` bytes (header included), tracked by the running
// parse if there is one. `zeroed` asks for a zero fill.
void* allocateBlock(std::size_t total, bool zeroed)
{
    ParseArena* arena = t_arena;
    if (arena) {
        admit(arena, qint64(total));
        BlockHeader* header = takeBlock(arena, total, zeroed);
        if (!header)
            abandon(arena); // out of memory: the parse ends like one over its ceiling
        return payloadOf(header);
    }
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (!raw)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    *header = BlockHeader();
    return payloadOf(header);
}

void releaseBlock(void* pointer)
{
    if (!pointer)
        return;
    BlockHeader* header = headerOf(pointer);
    ParseArena* arena = header->arena;
    if (!arena) {
        std::free(header);
        return;
    }
    if (!arena->running) {
        // A carved block goes with its arena's chunks.
        const bool own = header->sizeClass == 0;
        dropCount(arena);
        if (own)
            std::free(header);
        return;
    }
    if (header->sizeClass != 0) {
        uncarve(header);
        return;
    }
    unlink(header);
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

// A carved block moved to a block of `total` bytes: a new one with the payload
// copied, the old one given back. Inside a running parse the new block is the
// parse's (already admitted); for an ended one it is a block of its own that
// takes over the old one's count, the old one's bytes staying in the chunks.
void* moveCarved(BlockHeader* header, std::size_t total)
{
    ParseArena* arena = header->arena;
    const std::size_t kept = qMin(std::size_t(blockSize(header)), total) - kHeaderSize;
    if (arena->running) {
        BlockHeader* moved = takeBlock(arena, total, false);
        if (!moved)
            abandon(arena);
        std::memcpy(payloadOf(moved), payloadOf(header), kept);
        uncarve(header);
        return payloadOf(moved);
    }
    auto* moved = static_cast<BlockHeader*>(std::malloc(total));
    if (!moved)
        return nullptr;
    *moved = BlockHeader();
    moved->arena = arena;
    std::memcpy(payloadOf(moved), payloadOf(header), kept);
    return payloadOf(moved);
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
    if (running)
        admit(running, qint64(total) - blockSize(header));
    if (header->sizeClass != 0) {
        if (total <= std::size_t(blockSize(header)))
            return pointer; // still fits its size
        return moveCarved(header, total);
    }
    if (running && sizeClassOf(total) != 0) {
        // Shrunk to a carved size: moved into the chunks.
        BlockHeader* moved = takeBlock(running, total, false);
        if (!moved)
            abandon(running);
        std::memcpy(payloadOf(moved), pointer, size);
        unlink(header);
        std::free(header);
        return payloadOf(moved);
    }
    if (running)
        unlink(header);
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
        link(running, moved); // the slot it left is still there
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
