#include "cli/HeapPages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void preferLargeHeapPages()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = 2u << 20;
    constexpr std::size_t kHeapStep = 256u << 20;
    // The heap grows in steps of 256 MiB of address space (pages are only
    // backed once touched), large blocks such as the cache file's bytes come
    // from the heap too, and the step is marked for transparent huge pages.
    mallopt(M_TOP_PAD, int(kHeapStep));
    mallopt(M_TRIM_THRESHOLD, int(kHeapStep));
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // More than the heap has left, so that it grows now by the whole step.
    // (volatile: the compiler would drop an unused allocation.)
    void* volatile block = std::malloc(1u << 20);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t start = (before + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = after & ~(kLargePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

void preferCoalescingFrees()
{
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
#endif
}
