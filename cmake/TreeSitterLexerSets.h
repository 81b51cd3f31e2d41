/* Included ahead of each grammar's generated parser.c. The generated lexer
 * asks whether a character lies in a set of Unicode ranges (an identifier's
 * letters above all) by a binary search over the set's ranges, hundreds of
 * them, for every character of every name. The ranges are sorted and
 * disjoint, and the few that hold ASCII come first: an ASCII character,
 * nearly every one in source, is answered by those alone. The answer is the
 * search's own for every character. */
#include "tree_sitter/parser.h"

static inline bool corvalt_set_contains(TSCharacterRange* ranges, uint32_t len, int32_t lookahead)
{
    if (lookahead < 0x80) {
        for (uint32_t i = 0; i < len && ranges[i].start <= lookahead; i++) {
            if (lookahead <= ranges[i].end)
                return true;
        }
        return false;
    }
    return set_contains(ranges, len, lookahead);
}

#define set_contains corvalt_set_contains
