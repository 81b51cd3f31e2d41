#pragma once

#include <QtGlobal>

// The cache file is mapped into memory, and another process may cut it short
// while a request reads it (a truncation, a full disk, a tool that rewrites
// it in place). A read past the new end would end the process with SIGBUS;
// under this guard the pages past it read as zeros instead, the request
// learns that the cache changed under it and answers without it.

namespace ProjectIndex {
namespace detail {

// Watches the mapping at `data` of `size` bytes until it is unguarded. A
// mapping is guarded only while a place for it is free (a request maps one
// or two at a time).
void guardCacheMapping(const char* data, qint64 size);
void unguardCacheMapping(const char* data);

// Whether a guarded mapping was read past the end of its file in this
// process: what was read from it may be zeros, so nothing read from the
// cache can be trusted, and no cache is used or saved from then on.
bool cacheCutWhileRead();

// A test seam: with CORVALT_TEST_CUT_CACHE_TO set to a byte count, the first
// cache file mapped in the process is truncated to that length right after it
// is mapped, as another process might do. Returns whether it cut.
bool cutMappedCacheForTest(const char* nativePath);

} // namespace detail
} // namespace ProjectIndex
