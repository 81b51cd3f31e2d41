#include "cli/HeapPages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

void preferLargeHeapPages(long long expectedBytes)
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = 2u << 20;
    constexpr long long kLeastStep = 256ll << 20;
    constexpr long long kMostStep = 1ll << 30;
    // The heap grows in steps of address space (pages are only backed once
    // touched), large blocks such as the cache file's bytes come from the heap
    // too, and the first step is marked for transparent huge pages. Later
    // steps are not marked, so the first is made large enough for the work
    // expected: past it, every page is a small one.
    const long long step = std::min(kMostStep, std::max(kLeastStep, expectedBytes));
    const auto heapStep = int((step + kLargePage - 1) & ~(kLargePage - 1));
    mallopt(M_TOP_PAD, heapStep);
    mallopt(M_TRIM_THRESHOLD, heapStep);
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

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    // The allocator's own starting threshold.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void preferCoalescingFrees()
{
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
#endif
}

namespace {

int openStatm()
{
#if defined(__GLIBC__)
    return ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
#else
    return -1;
#endif
}

// The resident set of this process in bytes, or -1 where it cannot be read.
// The file stays open: read again from its start, it tells the current
// figures, with one call per file instead of four.
long long residentBytes(int statm)
{
    if (statm < 0)
        return -1;
    char buffer[128];
    const ssize_t count = ::pread(statm, buffer, sizeof buffer - 1, 0);
    if (count <= 0)
        return -1;
    buffer[count] = '\0';
    long pages = 0, resident = 0;
    if (std::sscanf(buffer, "%ld %ld", &pages, &resident) != 2)
        return -1;
    return static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}

} // namespace

HeapWatermark::HeapWatermark(long long slackBytes)
    : m_slack(slackBytes), m_statm(openStatm()), m_baseline(residentBytes(m_statm))
{
#if defined(__GLIBC__)
    // The watermark decides when freed pages go back. Left to itself, the
    // allocator would shrink the heap's top after each file's analysis and
    // grow it again for the next, each time with a system call and fresh
    // page faults.
    const auto keep = int(std::min<long long>(slackBytes, 1ll << 30));
    mallopt(M_TRIM_THRESHOLD, keep);
    mallopt(M_TOP_PAD, keep / 2);
#endif
}

HeapWatermark::~HeapWatermark()
{
    if (m_statm >= 0)
        ::close(m_statm);
}

void HeapWatermark::afterFile(long long lastingBytes)
{
#if defined(__GLIBC__)
    const long long bytes = residentBytes(m_statm);
    if (bytes < 0)
        return;
    if (m_baseline < 0 || bytes < m_baseline)
        m_baseline = bytes;
    else if (bytes > m_baseline + lastingBytes + m_slack)
        malloc_trim(0);
#endif
}
