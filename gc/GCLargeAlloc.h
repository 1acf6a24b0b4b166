// Objects above the largest size class: a run of whole pages each.
#pragma once

#include "gc/GCBlock.h"

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;

class GCLargeObjectAlloc {
public:
    explicit GCLargeObjectAlloc(GC* gc);
    virtual ~GCLargeObjectAlloc();
    GCLargeObjectAlloc(const GCLargeObjectAlloc&) = delete;
    GCLargeObjectAlloc& operator=(const GCLargeObjectAlloc&) = delete;

    void* alloc(size_t size, int flags);
    virtual void free(void* object);

    // Masks down to the start of the page, so the result is a block header only for an address in
    // the run's first page. An address in a later page must first be walked back, as
    // markConservativeDepth does.
    static GCLargeBlock* blockOf(const void* object) {
        return reinterpret_cast<GCLargeBlock*>(reinterpret_cast<uintptr_t>(object) & ~kGCPageMask);
    }
    // The stored size leaves out the header. The division rounds down, so it counts every page
    // only if size plus header fills whole pages.
    static size_t pagesOf(const GCLargeBlock* b) { return (b->size + kLargeHeaderSize) / kGCPageSize; }

    void sweep();
    void clearMarks();
    void forEachMarked(void (*fn)(void* arg, void* object), void* arg);

    size_t bytesInUse() const { return bytesInUse_; }
    size_t count() const { return count_; }
    GCLargeBlock* first() const { return objects_; }
    bool sweepRunning = false;
    bool swept = false; // this sweep has passed the large objects

private:
    void unlink(GCLargeBlock* b);

    GC* gc_;
    GCLargeBlock* objects_ = nullptr;
    size_t bytesInUse_ = 0;
    size_t count_ = 0;
};

} // namespace QzGC
