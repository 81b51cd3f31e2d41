/* Forced into every grammar's external scanner. Some scanners call the C
 * library's allocator directly; these macros route them, like the rest of
 * tree-sitter, through the allocator the engine installs, so that every block
 * a parse makes is known to it. */
#ifndef CORVALT_TREE_SITTER_SCANNER_ALLOC_H
#define CORVALT_TREE_SITTER_SCANNER_ALLOC_H

#include <stdlib.h>

extern void* (*ts_current_malloc)(size_t size);
extern void* (*ts_current_calloc)(size_t count, size_t size);
extern void* (*ts_current_realloc)(void* pointer, size_t size);
extern void (*ts_current_free)(void* pointer);

#define malloc(size) ts_current_malloc(size)
#define calloc(count, size) ts_current_calloc(count, size)
#define realloc(pointer, size) ts_current_realloc(pointer, size)
#define free(pointer) ts_current_free(pointer)

#endif
