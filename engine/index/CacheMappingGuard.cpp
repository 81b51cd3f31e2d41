#include "index/CacheMappingGuard.h"

#include <QByteArray>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace ProjectIndex {
namespace detail {

namespace {

constexpr int kGuardedMappings = 16;

// Plain atomics: the signal handler reads them and may take no lock.
std::atomic<std::uintptr_t> g_begin[kGuardedMappings];
std::atomic<std::uintptr_t> g_end[kGuardedMappings];
std::atomic<bool> g_cut{false};
struct sigaction g_previous;

void restorePrevious()
{
    ::sigaction(SIGBUS, &g_previous, nullptr);
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    for (int slot = 0; slot < kGuardedMappings; ++slot) {
        const std::uintptr_t begin = g_begin[slot].load();
        const std::uintptr_t end = g_end[slot].load();
        if (begin == 0 || address < begin || address >= end)
            continue;
        // Zero pages from the faulting page to the mapping's end: the read
        // goes on, and the request is told below.
        const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = address - address % page;
        void* placed = ::mmap(reinterpret_cast<void*>(from), size_t(end - from), PROT_READ,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (placed != MAP_FAILED) {
            g_cut.store(true);
            return;
        }
        break;
    }
    // Not a cache read: as the process would have had it.
    restorePrevious();
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction)
        g_previous.sa_sigaction(signal, info, context);
    else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN)
        g_previous.sa_handler(signal);
    // With the default action back, the faulting read ends the process.
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

// Guards one mapping at a time; the handler reads the places without it.
std::mutex& slotsLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void guardCacheMapping(const char* data, qint64 size)
{
    if (!data || size <= 0)
        return;
    installHandler();
    const std::lock_guard<std::mutex> locked(slotsLock());
    for (int slot = 0; slot < kGuardedMappings; ++slot) {
        if (g_begin[slot].load() != 0)
            continue;
        // The end first, so that the handler never sees a begin without it.
        g_end[slot].store(reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size));
        g_begin[slot].store(reinterpret_cast<std::uintptr_t>(data));
        return;
    }
}

void unguardCacheMapping(const char* data)
{
    const std::lock_guard<std::mutex> locked(slotsLock());
    for (int slot = 0; slot < kGuardedMappings; ++slot) {
        if (data && g_begin[slot].load() == reinterpret_cast<std::uintptr_t>(data)) {
            g_begin[slot].store(0);
            g_end[slot].store(0);
            return;
        }
    }
}

bool cacheCutWhileRead()
{
    return g_cut.load();
}

bool cutMappedCacheForTest(const char* nativePath)
{
    static std::atomic<bool> done{false};
    const QByteArray length = qgetenv("CORVALT_TEST_CUT_CACHE_TO");
    bool valid = false;
    const qlonglong bytes = length.toLongLong(&valid);
    if (!valid || bytes < 0 || done.exchange(true))
        return false;
    return ::truncate(nativePath, off_t(bytes)) == 0;
}

} // namespace detail
} // namespace ProjectIndex
