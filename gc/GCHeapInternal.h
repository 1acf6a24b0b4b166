// Records of the page heap shared by its source files.
#pragma once

#include "gc/GCHeap.h"

namespace QzGC {

struct GCHeap::HeapBlock {
    char* baseAddr;        // first byte of the run; null inside a run
    uint32_t size;         // pages in the run; 0 inside a run
    uint32_t sizePrevious; // pages of the run just before; 0 at a region start
    HeapBlock* prev;       // free-list links, non-null while on a free list
    HeapBlock* next;
    bool committed;
    bool dirty;

    bool inFreeList() const { return next != nullptr; }
    void clear() {
        baseAddr = nullptr;
        size = sizePrevious = 0;
        prev = next = nullptr;
        committed = dirty = false;
    }
};

struct GCHeap::HeapRegion {
    HeapRegion* next;
    char* baseAddr;
    char* reserveTop;
    char* commitTop;
    intptr_t blockId; // first entry in the block table, -1 for a large mapping
};

// Holds the heap lock; the abort may already have released it on this thread.
class GCHeap::HeapLockGuard {
public:
    explicit HeapLockGuard(GCHeap* heap) : heap_(heap) { heap_->lockHeap(); }
    ~HeapLockGuard() {
        if (heap_->heldByThisThread())
            heap_->unlockHeap();
    }
    HeapLockGuard(const HeapLockGuard&) = delete;
    HeapLockGuard& operator=(const HeapLockGuard&) = delete;

private:
    GCHeap* heap_;
};

} // namespace QzGC
