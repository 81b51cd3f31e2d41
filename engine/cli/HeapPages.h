#pragma once

// Lets the heap of this process grow in large pages where the system offers
// them. An index request builds tens of megabytes of small objects at once,
// and touching each 4 KiB page for the first time costs more than the objects.
void preferLargeHeapPages();

// Frees small blocks straight into the heap's ordinary bins. Analysing a large
// file frees millions of small map nodes between larger blocks; kept in fast
// bins instead, they are swept again every time a large block is freed.
void preferCoalescingFrees();
