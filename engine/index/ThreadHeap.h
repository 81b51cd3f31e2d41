#pragma once

namespace ProjectIndex {
namespace detail {

// Marks the heap the allocator gives the calling thread, when it is one of
// its own and not the process's main heap, for transparent huge pages; once
// per thread, at no cost after. An index build's threads decode and resolve
// megabytes of records, and each small page touched first costs a fault.
void preferLargePagesForThreadHeap();

} // namespace detail
} // namespace ProjectIndex
