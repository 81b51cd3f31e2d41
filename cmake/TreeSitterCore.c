/* The tree-sitter core, built as one unit from its own sources, with two
 * read-only additions that read the core's own structures (so a new
 * tree-sitter version is to be checked against them):
 * - whether the parse running can still end in a tree without ERROR and
 *   MISSING nodes. A trial parse that only counts when it is clean can then
 *   stop at its first error instead of running error recovery over the rest
 *   of the file.
 * - a pre-order walk over the visible nodes below a node. It visits the
 *   nodes a tree cursor visits, in the same order, but steps from one to the
 *   next by reading the children arrays directly: a cursor rebuilds its child
 *   iterator on every step, which made the few full-tree walks of a large
 *   file cost a sixth of its analysis.
 * - a copy of a grammar whose parse table answers every state by direct
 *   index (see corvalt_ts_language_with_direct_table), and the number of
 *   symbols its table has columns for. */
#include "lib.c"

/* Every stack version carries an error (it is in error recovery, paused on a
 * token it could not take, or holds an ERROR or MISSING subtree) and no
 * finished tree is clean. No version without an error can come from one with
 * an error: each step keeps the error cost of what it pops and pushes, and a
 * recovery adds to it. So whatever the parse still builds holds an error.
 * Only tree-sitter's own progress check, between parse steps, passes the
 * parser's own state; asked from anywhere else, the answer is false. */
bool corvalt_ts_parse_cannot_end_clean(const TSParser* self, const TSParseState* state)
{
    if (!self || state != &self->parse_state)
        return false;
    if (self->finished_tree.ptr && ts_subtree_error_cost(self->finished_tree) == 0)
        return false;
    const uint32_t count = ts_stack_version_count(self->stack);
    for (StackVersion version = 0; version < count; version++) {
        if (ts_stack_is_halted(self->stack, version) || ts_stack_is_paused(self->stack, version))
            continue;
        if (ts_stack_state(self->stack, version) == ERROR_STATE)
            continue;
        if (ts_stack_error_cost(self->stack, version) > 0)
            continue;
        return false;
    }
    return true;
}

/* A parent whose children the walk is going through. */
typedef struct {
    const Subtree* parent;
    const TSSymbol* alias_sequence;
    Length position; /* where the next child starts */
    uint32_t child_index;
    uint32_t structural_child_index;
    uint32_t depth; /* of the visible children */
} CorvaltWalkFrame;

typedef struct {
    const TSTree* tree;
    Array(CorvaltWalkFrame) stack;
    const Subtree* last; /* the node returned last, whose children come next when asked */
    Length last_position;
    uint32_t last_depth;
} CorvaltTreeWalk;

static void corvalt_walk_enter(CorvaltTreeWalk* walk, const Subtree* parent, Length position,
                               uint32_t depth)
{
    if (ts_subtree_child_count(*parent) == 0)
        return;
    CorvaltWalkFrame frame = {
        .parent = parent,
        .alias_sequence =
            ts_language_alias_sequence(walk->tree->language, parent->ptr->production_id),
        .position = position,
        .child_index = 0,
        .structural_child_index = 0,
        .depth = depth,
    };
    array_push(&walk->stack, frame);
}

/* Starts `walk` again at `root` (depth 0), keeping the room its stack has;
 * the caller visits the root itself. `root` must not be null. */
void corvalt_ts_walk_reset(CorvaltTreeWalk* walk, TSNode root)
{
    walk->tree = root.tree;
    walk->stack.size = 0;
    walk->last = (const Subtree*)root.id;
    walk->last_position = (Length){ts_node_start_byte(root), ts_node_start_point(root)};
    walk->last_depth = 0;
}

/* A walk that starts at `root` (depth 0), which the caller visits itself;
 * null for a null node. */
CorvaltTreeWalk* corvalt_ts_walk_new(TSNode root)
{
    if (ts_node_is_null(root))
        return NULL;
    CorvaltTreeWalk* walk = ts_malloc(sizeof(CorvaltTreeWalk));
    array_init(&walk->stack);
    corvalt_ts_walk_reset(walk, root);
    return walk;
}

void corvalt_ts_walk_delete(CorvaltTreeWalk* walk)
{
    if (!walk)
        return;
    array_delete(&walk->stack);
    ts_free(walk);
}

/* The next visible node in pre-order, entering the children of the node
 * returned last (or the root) when `descend` is set; false at the end. A
 * hidden node is gone through as the cursor goes through it: its visible
 * descendants take its place, at its depth. */
static inline bool corvalt_walk_step(CorvaltTreeWalk* walk, bool descend, TSNode* node,
                                     uint32_t* depth, bool named_only)
{
    if (walk->last && descend)
        corvalt_walk_enter(walk, walk->last, walk->last_position, walk->last_depth + 1);
    walk->last = NULL;
    while (walk->stack.size > 0) {
        CorvaltWalkFrame* top = array_back(&walk->stack);
        const uint32_t count = top->parent->ptr->child_count;
        if (top->child_index == count) {
            array_pop(&walk->stack);
            continue;
        }
        const Subtree* children = ts_subtree_children(*top->parent);
        const Subtree* child = &children[top->child_index];
        const Length position = top->position;
        bool visible = ts_subtree_visible(*child);
        TSSymbol alias = 0;
        if (!ts_subtree_extra(*child)) {
            if (top->alias_sequence) {
                alias = top->alias_sequence[top->structural_child_index];
                visible |= alias != 0;
            }
            top->structural_child_index++;
        }
        top->position = length_add(position, ts_subtree_size(*child));
        top->child_index++;
        if (top->child_index < count)
            top->position =
                length_add(top->position, ts_subtree_padding(children[top->child_index]));
        const uint32_t child_depth = top->depth;
        if (visible && named_only
            && !(alias ? ts_language_symbol_metadata(walk->tree->language, alias).named
                       : ts_subtree_named(*child)))
            continue;
        if (visible) {
            walk->last = child;
            walk->last_position = position;
            walk->last_depth = child_depth;
            *node = ts_node_new(walk->tree, child, position, alias);
            *depth = child_depth;
            return true;
        }
        if (ts_subtree_visible_child_count(*child) > 0)
            corvalt_walk_enter(walk, child, position, child_depth);
    }
    return false;
}

bool corvalt_ts_walk_next(CorvaltTreeWalk* walk, bool descend, TSNode* node, uint32_t* depth)
{
    return corvalt_walk_step(walk, descend, node, depth, false);
}

/* As corvalt_ts_walk_next, passing over the unnamed visible nodes and all
 * below them without returning them. */
bool corvalt_ts_walk_next_named(CorvaltTreeWalk* walk, bool descend, TSNode* node, uint32_t* depth)
{
    return corvalt_walk_step(walk, descend, node, depth, true);
}

/* A copy of `language` whose every parse state is a "large" one: its actions
 * and successor states stand in one row of a table indexed by symbol, instead
 * of in the compressed groups that the core searches one entry at a time. The
 * core reads the table only through ts_language_lookup, which gives for every
 * state and symbol the value the compressed groups give (the first group that
 * lists the symbol, 0 where none does), so every parse with the copy builds
 * the same tree; only the search is gone. Error recovery asks every state it
 * reaches about every token, which made that search the largest single cost of
 * parsing damaged C and C++. The copy and its table are never freed: the
 * caller keeps one per grammar for the life of the process. Null when memory
 * is short. */
const TSLanguage* corvalt_ts_language_with_direct_table(const TSLanguage* language)
{
    if (!language || language->large_state_count >= language->state_count)
        return language;
    const size_t symbols = language->symbol_count;
    uint16_t* table = calloc((size_t)language->state_count * symbols, sizeof(uint16_t));
    /* The state each symbol was last given a value for. */
    uint32_t* given = malloc(symbols * sizeof(uint32_t));
    TSLanguage* copy = malloc(sizeof(TSLanguage));
    if (!table || !given || !copy) {
        free(table);
        free(given);
        free(copy);
        return NULL;
    }
    *copy = *language;
    memcpy(table, language->parse_table,
           (size_t)language->large_state_count * symbols * sizeof(uint16_t));
    for (size_t symbol = 0; symbol < symbols; symbol++)
        given[symbol] = UINT32_MAX;
    for (uint32_t state = language->large_state_count; state < language->state_count; state++) {
        uint16_t* row = table + (size_t)state * symbols;
        const uint16_t* data =
            &language->small_parse_table
                 [language->small_parse_table_map[state - language->large_state_count]];
        const uint16_t group_count = *(data++);
        for (unsigned i = 0; i < group_count; i++) {
            const uint16_t section_value = *(data++);
            const uint16_t symbol_count = *(data++);
            for (unsigned j = 0; j < symbol_count; j++) {
                const uint16_t symbol = *(data++);
                /* The first group that lists a symbol answers for it. */
                if (symbol < symbols && given[symbol] != state) {
                    given[symbol] = state;
                    row[symbol] = section_value;
                }
            }
        }
    }
    free(given);
    copy->parse_table = table;
    copy->large_state_count = copy->state_count;
    return copy;
}

/* The parse table of `language` and its size in bytes when every state is
 * answered by index; null otherwise. */
const uint16_t* corvalt_ts_language_table(const TSLanguage* language, size_t* bytes)
{
    if (!language || language->large_state_count < language->state_count)
        return NULL;
    *bytes = (size_t)language->state_count * language->symbol_count * sizeof(uint16_t);
    return language->parse_table;
}

/* A copy of `language` that answers every state from `table`, a table that
 * corvalt_ts_language_with_direct_table made for this grammar (at build
 * time); null when the table's size does not fit the grammar. The copy is
 * never freed. */
const TSLanguage* corvalt_ts_language_with_table(const TSLanguage* language, const uint16_t* table,
                                                 size_t bytes)
{
    if (!language || !table
        || bytes != (size_t)language->state_count * language->symbol_count * sizeof(uint16_t))
        return NULL;
    /* The rows of states that are large already are the grammar's own: the
     * first and the last of them tell a table of another grammar. */
    const size_t row = language->symbol_count;
    const size_t large = language->large_state_count;
    if (large > 0
        && (memcmp(table, language->parse_table, row * sizeof(uint16_t)) != 0
            || memcmp(table + (large - 1) * row, language->parse_table + (large - 1) * row,
                      row * sizeof(uint16_t))
                   != 0))
        return NULL;
    TSLanguage* copy = malloc(sizeof(TSLanguage));
    if (!copy)
        return NULL;
    *copy = *language;
    copy->parse_table = table;
    copy->large_state_count = copy->state_count;
    return copy;
}

/* The symbols the parse table has a column for: the grammar's own, without
 * the aliases numbered after them. */
uint32_t corvalt_ts_table_symbol_count(const TSLanguage* language)
{
    return language ? language->symbol_count : 0;
}

/* Work an external scanner does outside the parser's sight: restoring a
 * scanner's state before each token can cost in proportion to what it holds
 * (the HTML scanner rebuilds every open tag, up to 65,535 of them). Wrapped
 * scanners charge it here, per thread; the engine's parse budget takes it at
 * each progress check, so the parse is stopped by that work as by its own. */
static _Thread_local unsigned long long corvalt_scanner_work = 0;

void corvalt_ts_charge_scanner_work(unsigned units)
{
    corvalt_scanner_work += units;
}

const void* corvalt_ts_tree_root_block(const TSTree* tree)
{
    if (!tree || tree->root.data.is_inline)
        return NULL;
    /* A node with children is allocated as one block, its children first. */
    if (tree->root.ptr->child_count > 0)
        return ts_subtree_children(tree->root);
    return tree->root.ptr;
}

unsigned long long corvalt_ts_take_scanner_work(void)
{
    const unsigned long long work = corvalt_scanner_work;
    corvalt_scanner_work = 0;
    return work;
}

/* Counts of flagged nodes below a subtree, kept by the subtree's identity for
 * the trees of one repair: a trial's tree reuses most subtrees of the text it
 * was made from, and their counts are then looked up instead of walked again.
 * A subtree counted once is held (retained) until the memo is deleted, so its
 * address can never come back as another subtree's. Only subtrees that more
 * than one parent or tree holds are kept: those are the ones a later tree can
 * share. */
typedef struct {
    const SubtreeHeapData* key;
    uint32_t below;
} CorvaltCountEntry;

typedef struct CorvaltCountMemo {
    CorvaltCountEntry* entries;
    uint32_t capacity; /* a power of two, or 0 */
    uint32_t size;
} CorvaltCountMemo;

CorvaltCountMemo* corvalt_count_memo_new(void)
{
    CorvaltCountMemo* memo = calloc(1, sizeof(CorvaltCountMemo));
    return memo;
}

void corvalt_count_memo_delete(CorvaltCountMemo* memo)
{
    if (!memo)
        return;
    SubtreePool pool = ts_subtree_pool_new(0);
    for (uint32_t i = 0; i < memo->capacity; i++) {
        if (memo->entries[i].key)
            ts_subtree_release(&pool, (Subtree){.ptr = memo->entries[i].key});
    }
    ts_subtree_pool_delete(&pool);
    free(memo->entries);
    free(memo);
}

static uint32_t corvalt_memo_slot(const CorvaltCountMemo* memo, const SubtreeHeapData* key)
{
    uintptr_t hash = (uintptr_t)key;
    hash ^= hash >> 17;
    hash *= 0x9E3779B1u;
    uint32_t slot = (uint32_t)(hash ^ (hash >> 29)) & (memo->capacity - 1);
    while (memo->entries[slot].key && memo->entries[slot].key != key)
        slot = (slot + 1) & (memo->capacity - 1);
    return slot;
}

static bool corvalt_memo_find(const CorvaltCountMemo* memo, const SubtreeHeapData* key,
                              uint32_t* below)
{
    if (!memo || memo->capacity == 0)
        return false;
    const CorvaltCountEntry* entry = &memo->entries[corvalt_memo_slot(memo, key)];
    if (!entry->key)
        return false;
    *below = entry->below;
    return true;
}

static void corvalt_memo_keep(CorvaltCountMemo* memo, Subtree subtree, uint32_t below)
{
    if (!memo)
        return;
    if ((memo->size + 1) * 2 > memo->capacity) {
        const uint32_t capacity = memo->capacity ? memo->capacity * 2 : 1024;
        CorvaltCountEntry* entries = calloc(capacity, sizeof(CorvaltCountEntry));
        if (!entries)
            return;
        CorvaltCountMemo grown = {entries, capacity, memo->size};
        for (uint32_t i = 0; i < memo->capacity; i++) {
            if (memo->entries[i].key)
                entries[corvalt_memo_slot(&grown, memo->entries[i].key)] = memo->entries[i];
        }
        free(memo->entries);
        *memo = grown;
    }
    CorvaltCountEntry* entry = &memo->entries[corvalt_memo_slot(memo, subtree.ptr)];
    if (entry->key)
        return;
    ts_subtree_retain(subtree);
    entry->key = subtree.ptr;
    entry->below = below;
    memo->size++;
}

/* A subtree whose children are being summed. */
typedef struct {
    Subtree subtree;
    const TSSymbol* alias_sequence;
    uint32_t child_index;
    uint32_t structural_child_index;
    uint32_t sum;
    /* What this subtree itself adds to its parent's sum besides its count
     * below (its own flag when it is visible). */
    uint32_t own;
} CorvaltCountFrame;

/* The visible nodes below `node` that are named and whose symbol (as
 * ts_node_symbol gives it) is flagged, entering only named visible nodes and
 * going through hidden ones: what a pre-order walk of visible nodes counts
 * below its start when it descends only into named nodes. */
uint32_t corvalt_ts_count_flagged_below(TSNode node, const uint8_t* flags, uint32_t flag_count,
                                        CorvaltCountMemo* memo)
{
    if (ts_node_is_null(node))
        return 0;
    const TSLanguage* language = node.tree->language;
    const Subtree start = *(const Subtree*)node.id;
    if (ts_subtree_child_count(start) == 0)
        return 0;
    uint32_t known = 0;
    if (corvalt_memo_find(memo, start.ptr, &known))
        return known;
    Array(CorvaltCountFrame) stack = array_new();
    CorvaltCountFrame first = {
        .subtree = start,
        .alias_sequence = ts_language_alias_sequence(language, start.ptr->production_id),
        .child_index = 0,
        .structural_child_index = 0,
        .sum = 0,
        .own = 0,
    };
    array_push(&stack, first);
    uint32_t result = 0;
    while (stack.size > 0) {
        CorvaltCountFrame* top = array_back(&stack);
        if (top->child_index == top->subtree.ptr->child_count) {
            const CorvaltCountFrame done = *top;
            array_pop(&stack);
            if (done.subtree.ptr->ref_count > 1)
                corvalt_memo_keep(memo, done.subtree, done.sum);
            if (stack.size == 0)
                result = done.sum;
            else
                array_back(&stack)->sum += done.own + done.sum;
            continue;
        }
        const Subtree child = ts_subtree_children(top->subtree)[top->child_index];
        TSSymbol alias = 0;
        if (!ts_subtree_extra(child)) {
            if (top->alias_sequence)
                alias = top->alias_sequence[top->structural_child_index];
            top->structural_child_index++;
        }
        top->child_index++;
        const bool visible = ts_subtree_visible(child) || alias != 0;
        uint32_t own = 0;
        bool enter = true;
        if (visible) {
            const TSSymbol symbol =
                ts_language_public_symbol(language, alias ? alias : ts_subtree_symbol(child));
            const bool named = alias ? ts_language_symbol_metadata(language, alias).named
                                     : ts_subtree_named(child);
            own = named && symbol < flag_count && flags[symbol] ? 1 : 0;
            enter = named;
        }
        if (!enter || ts_subtree_child_count(child) == 0) {
            top->sum += own;
            continue;
        }
        if (corvalt_memo_find(memo, child.ptr, &known)) {
            top->sum += own + known;
            continue;
        }
        CorvaltCountFrame frame = {
            .subtree = child,
            .alias_sequence = ts_language_alias_sequence(language, child.ptr->production_id),
            .child_index = 0,
            .structural_child_index = 0,
            .sum = 0,
            .own = own,
        };
        array_push(&stack, frame);
    }
    array_delete(&stack);
    return result;
}
