/*
 * Wraps malloc so that callers who don't pass kSystemAllocCanFail never see null: the heap is
 * asked to free memory, and a second failure aborts.
 */
#include "gc/SystemAlloc.h"

#include "gc/GCHeap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace QzGC {

static std::atomic<SystemMallocFn> gMalloc{nullptr};

void setSystemMallocForTesting(SystemMallocFn fn) {
    gMalloc.store(fn);
}

static void* rawMalloc(size_t size) {
    SystemMallocFn fn = gMalloc.load(std::memory_order_relaxed);
    return fn ? fn(size) : std::malloc(size);
}

void* systemAlloc(size_t size, int flags) {
    // malloc(0) may return null, which would look like exhaustion below.
    if (size == 0)
        size = 1;
    void* p = rawMalloc(size);
    if (!p && !(flags & kSystemAllocCanFail)) {
        GCHeap* heap = GCHeap::getHeap();
        if (!heap)
            std::abort();
        // The request is rounded up to blocks with room to spare: exactly two blocks' worth asks
        // for three.
        heap->requestFreeMemory((size / GCHeap::kBlockSize + 1) * GCHeap::kBlockSize);
        p = rawMalloc(size);
        if (!p)
            heap->abortOutOfMemory();
    }
    if (p && (flags & kSystemAllocZero))
        std::memset(p, 0, size);
    return p;
}

void systemFree(void* ptr) {
    std::free(ptr);
}

} // namespace QzGC
