/* The tree-sitter core, built as one unit from its own sources, with one
 * question added that its interface cannot answer: whether the parse running
 * can still end in a tree without ERROR and MISSING nodes. A trial parse that
 * only counts when it is clean can then stop at its first error instead of
 * running error recovery over the rest of the file. The query reads the
 * core's own structures, so a new tree-sitter version is to be checked
 * against it. */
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
