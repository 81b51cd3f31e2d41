#include "syntax/ParseMemory.h"

#include <algorithm>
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
extern "C" const void* corvalt_ts_tree_root_block(const TSTree* tree);

namespace {

struct ParseArena;

// The word written just before every block handed to tree-sitter, which needs
// no more than a pointer's alignment for anything it allocates. A large tree
// is made of hundreds of thousands of blocks of about a hundred bytes, so the
// word is all a block carries: for a block carved from a parse's chunks, its
// size class and its distance from the chunk's start (the chunk names the
// parse); for a block of its own from malloc, nothing but that mark, with the
// parse and the block's place in the parse's table in front of it.
using Tag = std::uint64_t;
constexpr std::size_t kTagSize = sizeof(Tag);
constexpr Tag kCarved = 1;

// In front of the tag of a block of its own.
struct OwnHeader {
    ParseArena* arena = nullptr; // the parse that allocated the block; null for none
    std::size_t slot = 0;        // its place in the running parse's table
};
constexpr std::size_t kOwnOverhead = sizeof(OwnHeader) + kTagSize;

// Blocks up to this size, tag included, are carved from chunks the parse
// takes from malloc, instead of a malloc call each with malloc's own
// bookkeeping and rounding on top. Sizes are rounded up to a multiple of the
// tag, one free list per size.
constexpr std::size_t kClassStep = kTagSize;
constexpr std::size_t kLargestCarved = 1024;
constexpr std::size_t kClassCount = kLargestCarved / kClassStep + 1;
constexpr std::size_t kLeastPayload = 3 * sizeof(void*);
static_assert(kLeastPayload >= sizeof(Tag*), "a free block keeps its link in its payload");
// Each size class carves from chunks of its own, which double from the first
// size to the last, so that a small file's parse takes little and a large
// one's few chunks. Kept apart, the blocks of a size that only the running
// parse uses (its stack's nodes, hundreds of megabytes of them while error
// recovery keeps many stack versions alive) leave whole chunks free once it
// ends, and those are given back: an ended parse's tree then holds about what
// its nodes take, not all its parse ever took.
constexpr std::size_t kFirstChunk = 16 * 1024;
constexpr std::size_t kLargestChunk = 1024 * 1024;

// The progress callback is also asked after this many allocations, for steps
// of the parser that allocate for long without returning to it.
constexpr qint64 kProgressEvery = 4096;

// A chunk of carved blocks of one size class; the blocks follow this header.
struct Chunk {
    ParseArena* arena = nullptr;
    Chunk* previous = nullptr;
    qint64 liveBlocks = 0; // while the parse runs: its blocks not on a free list
};

// Where the next carved block of one size class comes from.
struct Carving {
    Chunk* chunk = nullptr;
    char* at = nullptr;
    char* end = nullptr;
    std::size_t nextChunk = kFirstChunk;
};

// The blocks of one parse. While the parse runs, only its thread touches the
// table, the chunks and the free lists. Once it has ended, the blocks left are
// the tree's; they are counted down as the tree is freed (on whichever thread
// frees it), and the last one deletes the arena with its chunks.
struct ParseArena {
    std::vector<OwnHeader*> blocks; // the running parse's live blocks of their own
    qint64 bytes = 0;
    qint64 allocations = 0;
    qint64 heldBytes = 0; // once the parse has ended: its chunks and blocks of its own
    ParseCeiling ceiling;
    const TSParseOptions* options = nullptr;
    const TSParser* parser = nullptr; // set once the parse has its parser
    std::jmp_buf escape;
    // The parse itself holds one count until it ends.
    std::atomic<qint64> liveBlocks{1};
    bool running = true;
    Chunk* chunks = nullptr; // the newest first
    Carving carving[kClassCount];
    Tag* freeBlocks[kClassCount] = {}; // linked through their first payload bytes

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

Tag* tagOf(void* pointer)
{
    return static_cast<Tag*>(pointer) - 1;
}

void* payloadOf(Tag* tag)
{
    return tag + 1;
}

bool isCarved(const Tag* tag)
{
    return (*tag & kCarved) != 0;
}

std::size_t classOf(const Tag* tag)
{
    return std::size_t((*tag >> 1) & 0xff);
}

Chunk* chunkOf(Tag* tag)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<char*>(tag) - std::size_t(*tag >> 32));
}

OwnHeader* ownOf(Tag* tag)
{
    return reinterpret_cast<OwnHeader*>(reinterpret_cast<char*>(tag) - sizeof(OwnHeader));
}

Tag* tagOfOwn(OwnHeader* own)
{
    return reinterpret_cast<Tag*>(own + 1);
}

ParseArena* arenaOf(Tag* tag)
{
    return isCarved(tag) ? chunkOf(tag)->arena : ownOf(tag)->arena;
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
    if (arena->ceiling.admittedBytes && bytes > 0)
        *arena->ceiling.admittedBytes += bytes;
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

// The size class of a carved block with a payload of `size`; 0 for one that
// gets a block of its own.
std::size_t sizeClassFor(std::size_t size)
{
    if (size > kLargestCarved - kTagSize)
        return 0;
    // At least what malloc gives for the smallest request, which some
    // scanners count on, and room for the free list's link.
    const std::size_t total = kTagSize + qMax(size, kLeastPayload);
    return (total + kClassStep - 1) / kClassStep;
}

// The bytes a block holds, tag and header included.
qint64 blockBytes(Tag* tag)
{
    if (isCarved(tag))
        return qint64(classOf(tag) * kClassStep);
    return qint64(malloc_usable_size(ownOf(tag)));
}

// The bytes a new block with a payload of `size` will hold, near enough to
// admit it.
qint64 bytesFor(std::size_t size)
{
    const std::size_t sizeClass = sizeClassFor(size);
    return qint64(sizeClass != 0 ? sizeClass * kClassStep : size + kOwnOverhead);
}

// The payload bytes of a block.
std::size_t payloadBytes(Tag* tag)
{
    return std::size_t(blockBytes(tag)) - (isCarved(tag) ? kTagSize : kOwnOverhead);
}

void countBlock(ParseArena* arena, qint64 delta)
{
    arena->liveBlocks.store(arena->liveBlocks.load(std::memory_order_relaxed) + delta,
                            std::memory_order_relaxed);
}

// Puts a block of its own on the running parse's table.
void link(ParseArena* arena, OwnHeader* own)
{
    own->arena = arena;
    own->slot = arena->blocks.size();
    arena->blocks.push_back(own);
    arena->bytes += blockBytes(tagOfOwn(own));
    countBlock(arena, 1);
}

void unlink(OwnHeader* own)
{
    ParseArena* arena = own->arena;
    // The last block takes the freed slot.
    OwnHeader* last = arena->blocks.back();
    arena->blocks[own->slot] = last;
    last->slot = own->slot;
    arena->blocks.pop_back();
    arena->bytes -= blockBytes(tagOfOwn(own));
    countBlock(arena, -1);
}

// Whether the table can take one more block without allocating, after
// growing it if need be; false when memory ran out.
bool roomForOneMore(ParseArena* arena)
{
    std::vector<OwnHeader*>& blocks = arena->blocks;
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

// Frees every block of its own still in the table, the chunks and the arena:
// nothing outside the parse can hold any of them.
void freeAll(ParseArena* arena)
{
    for (OwnHeader* own : arena->blocks)
        std::free(own);
    delete arena;
}

// A block of its own with a payload of `size`, belonging to `arena` (null for
// none) but not on any table; null when memory ran out.
Tag* ownBlock(ParseArena* arena, std::size_t size, bool zeroed)
{
    const std::size_t total = kOwnOverhead + size;
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (!raw)
        return nullptr;
    auto* own = static_cast<OwnHeader*>(raw);
    *own = OwnHeader();
    own->arena = arena;
    Tag* tag = tagOfOwn(own);
    *tag = 0;
    return tag;
}

// A carved block of `sizeClass` for the running parse, from its free list or
// the class's newest chunk; null when memory ran out.
Tag* carve(ParseArena* arena, std::size_t sizeClass)
{
    const std::size_t bytes = sizeClass * kClassStep;
    Tag* tag = arena->freeBlocks[sizeClass];
    if (tag) {
        // Its tag still names its size and its chunk.
        std::memcpy(&arena->freeBlocks[sizeClass], payloadOf(tag), sizeof(Tag*));
    } else {
        Carving& carving = arena->carving[sizeClass];
        if (std::size_t(carving.end - carving.at) < bytes) {
            const std::size_t chunkBytes = sizeof(Chunk) + carving.nextChunk;
            auto* chunk = static_cast<Chunk*>(std::malloc(chunkBytes));
            if (!chunk)
                return nullptr;
            *chunk = Chunk();
            chunk->arena = arena;
            chunk->previous = arena->chunks;
            arena->chunks = chunk;
            carving.chunk = chunk;
            carving.at = reinterpret_cast<char*>(chunk + 1);
            carving.end = reinterpret_cast<char*>(chunk) + chunkBytes;
            carving.nextChunk = qMin(kLargestChunk, 2 * carving.nextChunk);
        }
        tag = reinterpret_cast<Tag*>(carving.at);
        carving.at += bytes;
        const auto offset =
            Tag(reinterpret_cast<char*>(tag) - reinterpret_cast<char*>(carving.chunk));
        *tag = (offset << 32) | (Tag(sizeClass) << 1) | kCarved;
    }
    ++chunkOf(tag)->liveBlocks;
    arena->bytes += qint64(bytes);
    countBlock(arena, 1);
    return tag;
}

// Gives a carved block of the running parse back to its free list.
void uncarve(ParseArena* arena, Tag* tag)
{
    Tag*& head = arena->freeBlocks[classOf(tag)];
    std::memcpy(payloadOf(tag), &head, sizeof(Tag*));
    head = tag;
    --chunkOf(tag)->liveBlocks;
    arena->bytes -= blockBytes(tag);
    countBlock(arena, -1);
}

// Once the parse has ended, its free lists serve nothing more: the chunks
// without a live block go back to malloc.
void freeEmptyChunks(ParseArena* arena)
{
    Chunk** link = &arena->chunks;
    while (Chunk* chunk = *link) {
        if (chunk->liveBlocks == 0) {
            *link = chunk->previous;
            std::free(chunk);
        } else {
            link = &chunk->previous;
        }
    }
    std::fill(std::begin(arena->freeBlocks), std::end(arena->freeBlocks), nullptr);
    std::fill(std::begin(arena->carving), std::end(arena->carving), Carving());
    qint64 held = 0;
    for (Chunk* chunk = arena->chunks; chunk; chunk = chunk->previous)
        held += qint64(malloc_usable_size(chunk));
    for (OwnHeader* own : arena->blocks)
        held += qint64(malloc_usable_size(own));
    arena->heldBytes = held;
}

// A block with a payload of `size` for `arena`, the running parse, already
// admitted; null when memory ran out. `zeroed` clears its payload.
Tag* takeBlock(ParseArena* arena, std::size_t size, bool zeroed)
{
    const std::size_t sizeClass = sizeClassFor(size);
    if (sizeClass != 0) {
        Tag* tag = carve(arena, sizeClass);
        // The whole block, as calloc clears all it hands out: a scanner that
        // asks for no bytes and keeps its state there still finds it cleared.
        if (tag && zeroed)
            std::memset(payloadOf(tag), 0, payloadBytes(tag));
        return tag;
    }
    if (!roomForOneMore(arena))
        return nullptr;
    Tag* tag = ownBlock(nullptr, size, zeroed);
    if (tag)
        link(arena, ownOf(tag));
    return tag;
}

// A new block with a payload of `size`, tracked by the running parse if there
// is one. `zeroed` asks for a zero fill.
void* allocateBlock(std::size_t size, bool zeroed)
{
    ParseArena* arena = t_arena;
    if (!arena) {
        Tag* tag = ownBlock(nullptr, size, zeroed);
        return tag ? payloadOf(tag) : nullptr;
    }
    admit(arena, bytesFor(size));
    Tag* tag = takeBlock(arena, size, zeroed);
    if (!tag)
        abandon(arena); // out of memory: the parse ends like one over its ceiling
    return payloadOf(tag);
}

void releaseBlock(void* pointer)
{
    if (!pointer)
        return;
    Tag* tag = tagOf(pointer);
    ParseArena* arena = arenaOf(tag);
    if (isCarved(tag)) {
        // An ended parse's carved block goes with its arena's chunks.
        if (arena->running)
            uncarve(arena, tag);
        else
            dropCount(arena);
        return;
    }
    OwnHeader* own = ownOf(tag);
    if (arena && arena->running)
        unlink(own);
    else if (arena)
        dropCount(arena);
    std::free(own);
}

void* trackedMalloc(std::size_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() - kOwnOverhead)
        return nullptr;
    return allocateBlock(size, false);
}

void* trackedCalloc(std::size_t count, std::size_t size)
{
    if (size && count > (std::numeric_limits<std::size_t>::max() - kOwnOverhead) / size)
        return nullptr;
    return allocateBlock(count * size, true);
}

void* trackedRealloc(void* pointer, std::size_t size)
{
    if (!pointer)
        return trackedMalloc(size);
    if (size == 0) {
        releaseBlock(pointer);
        return nullptr;
    }
    if (size > std::numeric_limits<std::size_t>::max() - kOwnOverhead)
        return nullptr;
    Tag* tag = tagOf(pointer);
    ParseArena* arena = arenaOf(tag);
    // A block moves with its parse; one of an ended parse stays counted there.
    ParseArena* running = arena && arena->running ? arena : nullptr;
    if (running)
        admit(running, bytesFor(size) - blockBytes(tag));
    if (isCarved(tag) || (running && sizeClassFor(size) != 0)) {
        if (isCarved(tag) && size <= payloadBytes(tag))
            return pointer; // still fits its size
        // Moved: within a running parse to a block of the parse; for an ended
        // one to a block of its own that takes over the old one's count, the
        // old one's bytes staying in the chunks until the arena goes.
        Tag* moved = running ? takeBlock(running, size, false) : ownBlock(arena, size, false);
        if (!moved) {
            if (running)
                abandon(running);
            return nullptr;
        }
        std::memcpy(payloadOf(moved), pointer, qMin(size, payloadBytes(tag)));
        if (isCarved(tag)) {
            if (running)
                uncarve(running, tag);
        } else {
            unlink(ownOf(tag));
            std::free(ownOf(tag));
        }
        return payloadOf(moved);
    }
    OwnHeader* own = ownOf(tag);
    if (running)
        unlink(own);
    void* raw = std::realloc(own, kOwnOverhead + size);
    if (!raw) {
        if (running) {
            link(running, own); // still valid: realloc left it as it was
            abandon(running);
        }
        return nullptr;
    }
    auto* moved = static_cast<OwnHeader*>(raw);
    if (running)
        link(running, moved); // the slot it left is still there
    return payloadOf(tagOfOwn(moved));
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
    freeEmptyChunks(arena);
    // The table only serves the running parse.
    std::vector<OwnHeader*>().swap(arena->blocks);
    dropCount(arena);
    return tree;
}

qint64 parsedTreeHeldBytes(const TSTree* tree)
{
    const void* root = corvalt_ts_tree_root_block(tree);
    if (!root)
        return 0;
    const ParseArena* arena = arenaOf(tagOf(const_cast<void*>(root)));
    return arena && !arena->running ? arena->heldBytes : 0;
}
