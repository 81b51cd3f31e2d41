#pragma once

// Lets the heap of this process grow in large pages where the system offers
// them. An index request builds tens of megabytes of small objects at once,
// and touching each 4 KiB page for the first time costs more than the objects.
// expectedBytes: how much heap the request is likely to need, when known.
void preferLargeHeapPages(long long expectedBytes = 0);

// Frees small blocks straight into the heap's ordinary bins. Analysing a large
// file frees millions of small map nodes between larger blocks; kept in fast
// bins instead, they are swept again every time a large block is freed.
void preferCoalescingFrees();
// In a copy of this process made by fork to do work of another kind (a
// helper of an index build): large blocks are mapped apart again, as in a
// program just started. The heap keeps its large pages: a helper touches
// megabytes of fresh heap for each file, and a fault per large page costs far
// less than the faults of the small pages it holds.
void mapLargeBlocksApart();

// A helper analyses one file after another, and the allocator would keep the
// high-water mark of the largest file for the rest of the batch. After each
// file this hands freed pages back to the system, but only once the resident
// set has grown by more than the slack over the smallest seen so far:
// trimming after every small file would cost more than it returns. While it
// lives, the allocator keeps up to the slack free at the heap's top itself.
class HeapWatermark {
public:
    explicit HeapWatermark(long long slackBytes);
    ~HeapWatermark();
    HeapWatermark(const HeapWatermark&) = delete;
    HeapWatermark& operator=(const HeapWatermark&) = delete;
    // `lastingBytes`: memory the process keeps for good once built (grammar
    // tables), which no trim can hand back and so does not count as growth.
    void afterFile(long long lastingBytes = 0);

private:
    long long m_slack;
    int m_statm = -1;
    long long m_baseline = -1;
};
