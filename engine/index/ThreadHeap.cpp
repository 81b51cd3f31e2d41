#include "index/ThreadHeap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ProjectIndex {
namespace detail {

void preferLargePagesForThreadHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    thread_local bool marked = false;
    if (marked || sizeof(void*) != 8)
        return;
    marked = true;
    // The allocator reserves each further heap as one region of this size,
    // aligned to it (twice its largest mapping threshold), and maps it in as
    // the heap grows. The mark only makes the region's pages eligible to be
    // large ones; whatever else it might reach keeps its contents.
    constexpr std::uintptr_t kThreadHeapBytes = 64u << 20;
    void* volatile probe = std::malloc(1);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    // A block below the program break lies in the main heap, which the
    // engine marks at its start.
    if (at < reinterpret_cast<std::uintptr_t>(sbrk(0)))
        return;
    madvise(reinterpret_cast<void*>(at & ~(kThreadHeapBytes - 1)), kThreadHeapBytes, MADV_HUGEPAGE);
#endif
}

} // namespace detail
} // namespace ProjectIndex
