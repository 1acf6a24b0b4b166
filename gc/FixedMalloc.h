// The general non-collected allocator: 41 size classes plus whole-page blocks.
#pragma once

#include "gc/FixedAlloc.h"
#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GCHeap;

class FixedPoolMalloc {
public:
    enum { kZero = FixedAlloc::kZero, kCanFail = FixedAlloc::kCanFail };
    static constexpr int kNumSizeClasses = 41;
    // The largest request served by a size class; larger ones get whole pages.
    static constexpr size_t kLargestAlloc = 2016;
    // The 64-bit page header is 64 bytes, so the top classes are trimmed to keep
    // the same number of items per page as a 32-byte header allowed.
    static constexpr uint16_t kSizeClasses[kNumSizeClasses] = {
        4,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104,
        112, 120, 128, 144, 160, 176, 184, 192, 200, 208, 224, 232, 248, 264,
        288, 312, 336, 368, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016,
    };

    explicit FixedPoolMalloc(GCHeap* heap);
    ~FixedPoolMalloc();
    FixedPoolMalloc(const FixedPoolMalloc&) = delete;
    FixedPoolMalloc& operator=(const FixedPoolMalloc&) = delete;

    // The heap's instance, or null when there is no heap.
    static FixedPoolMalloc* getFixedMalloc();

    void* alloc(size_t size, int flags = 0);
    void free(void* ptr);
    void* allocLarge(size_t size, int flags);
    void freeLarge(void* ptr);
    size_t largeBlockSize(const void* ptr) const;
    // Usable size of an allocation (item size or whole pages).
    size_t size(const void* ptr) const;
    // The allocation containing `ptr`; false when it lies in none.
    bool findAllocation(const void* ptr, const void*& start, size_t& size) const;

    // The size class index for a request of 1..kLargestAlloc bytes.
    static int sizeClassIndex(size_t size);

    // Hint for an object that registers itself as a root from its constructor.
    void setRootHint(const void* address, size_t size);
    void clearRootHint(const void* address);

    // Statistics.
    size_t totalPages() const;
    size_t bytesInUse() const;
    size_t largePages() const { return largePages_; }
    const FixedAlloc& sizeClass(int i) const { return *classes_[i]; }

    // Returns every page to the heap (heap teardown).
    void destroy();

private:
    GCHeap* heap_;
    alignas(FixedAlloc) unsigned char storage_[kNumSizeClasses][sizeof(FixedAlloc)];
    FixedAlloc* classes_[kNumSizeClasses];
    mutable SpinLock rootHintLock_;
    const void* rootHintAddress_ = nullptr;
    size_t rootHintSize_ = 0;
    mutable SpinLock largeLock_;
    size_t largePages_ = 0;
    bool destroyed_ = false;
};

// The runtime's new and delete for native objects.
void* fixedPoolAlloc(size_t size);
void fixedPoolFree(void* ptr);

// malloc-style entry points for separately compiled libraries.
void* poolMalloc(size_t n);
void* poolCalloc(size_t count, size_t size);
void* poolRealloc(void* ptr, size_t n);
void poolFree(void* ptr);

} // namespace QzGC
