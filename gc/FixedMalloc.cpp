/*
 * Routes each request by size: small ones go to one of a row of locked fixed-size allocators,
 * larger ones to whole heap pages. Freeing needs no size, because only a large block starts on a
 * page boundary; other pointers lead to their allocator through the page header. Address lookup
 * tries a root hint first, then the size classes, then the heap's page runs. The global functions
 * at the end forward to the current heap's pool and abort when there is no heap.
 */
#include "gc/FixedMalloc.h"

#include "gc/GCHeap.h"

#include <cstring>
#include <new>

namespace QzGC {

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;
// Requests of this size or more are refused before they are rounded up to pages.
constexpr size_t kTooLarge = 0xFFFFF000u;

// Maps a size in 8-byte steps to the smallest class that holds it. For 130 bytes the index is (130
// + 7) / 8 = 17, meaning up to 136 bytes, and the first class that fits is 144. The class sizes
// must ascend, since c only moves forward.
struct SizeClassTable {
    uint8_t index[kPage / 8]; // by (n + 7) / 8
    constexpr SizeClassTable() : index{} {
        int c = 1;
        for (size_t i = 1; i < kPage / 8; i++) {
            while (c < FixedPoolMalloc::kNumSizeClasses - 1 && FixedPoolMalloc::kSizeClasses[c] < 8 * i)
                c++;
            index[i] = uint8_t(c);
        }
    }
};
constexpr SizeClassTable kClassTable;

} // namespace

// The size must not exceed kLargestAlloc: table entries beyond it hold the last class, which would
// be too small. Sizes up to 4 are handled apart because the table would give them 8-byte items.
int FixedPoolMalloc::sizeClassIndex(size_t size) {
    if (size < 5)
        return 0;
    return kClassTable.index[(size + 7) / 8];
}

// The allocators are built in place inside storage_, so destroy() has to run their destructors by
// hand.
FixedPoolMalloc::FixedPoolMalloc(GCHeap* heap) : heap_(heap) {
    for (int i = 0; i < kNumSizeClasses; i++)
        classes_[i] = new (storage_[i]) FixedAlloc(kSizeClasses[i], heap, true);
}

FixedPoolMalloc::~FixedPoolMalloc() {
    destroy();
}

void FixedPoolMalloc::destroy() {
    // The destructor calls this again after an explicit teardown, and the allocators must not be
    // destroyed twice.
    if (destroyed_)
        return;
    destroyed_ = true;
    for (int i = 0; i < kNumSizeClasses; i++)
        classes_[i]->~FixedAlloc();
}

FixedPoolMalloc* FixedPoolMalloc::getFixedMalloc() {
    GCHeap* heap = GCHeap::getHeap();
    return heap ? &heap->fixedMalloc() : nullptr;
}

void* FixedPoolMalloc::alloc(size_t size, int flags) {
    if (size > kLargestAlloc)
        return allocLarge(size, flags);
    return classes_[sizeClassIndex(size)]->alloc(size, flags);
}

void* FixedPoolMalloc::allocLarge(size_t size, int flags) {
    if (size >= kTooLarge) {
        if (flags & kCanFail)
            return nullptr;
        heap_->abortObjectTooLarge();
    }
    size_t pages = (size + kPage - 1) / kPage;
    // The heap has its own flag values, so each flag is translated rather than passed through.
    int heapFlags = GCHeap::kExpand | ((flags & kZero) ? GCHeap::kZero : 0) | ((flags & kCanFail) ? GCHeap::kCanFail : 0);
    void* p = heap_->alloc(pages, heapFlags);
    if (p) {
        {
            SpinLockGuard g(largeLock_);
            largePages_ += pages;
        }
        heap_->allocHook(p, size);
    }
    return p;
}

void FixedPoolMalloc::freeLarge(void* ptr) {
    // The page count has to be read while the heap still knows the block. The free hook gets whole
    // pages, while the allocation hook got the requested size.
    size_t pages = heap_->size(ptr);
    {
        SpinLockGuard g(largeLock_);
        largePages_ -= pages;
    }
    heap_->freeHook(ptr, pages * kPage);
    heap_->free(ptr);
}

void FixedPoolMalloc::free(void* ptr) {
    if (!ptr)
        return;
    // Items of a size class start at least 64 bytes into their page, so an aligned pointer is a
    // large block. This holds only for the start of an allocation, not for a pointer into its
    // middle.
    if ((reinterpret_cast<uintptr_t>(ptr) & (kPage - 1)) == 0)
        freeLarge(ptr);
    else
        FixedAlloc::getFixedAlloc(ptr)->free(ptr);
}

size_t FixedPoolMalloc::largeBlockSize(const void* ptr) const {
    return heap_->size(ptr) * kPage;
}

size_t FixedPoolMalloc::size(const void* ptr) const {
    if ((reinterpret_cast<uintptr_t>(ptr) & (kPage - 1)) == 0)
        return largeBlockSize(ptr);
    return FixedAlloc::itemSizeOf(ptr);
}

// Accepts pointers into the middle of an allocation. On false, start and size are left untouched.
bool FixedPoolMalloc::findAllocation(const void* ptr, const void*& start, size_t& size) const {
    {
        SpinLockGuard g(rootHintLock_);
        const char* h = static_cast<const char*>(rootHintAddress_);
        if (h && ptr >= h && static_cast<const char*>(ptr) < h + rootHintSize_) {
            start = h;
            size = rootHintSize_;
            return true;
        }
    }
    const void* page = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(ptr) & ~uintptr_t(kPage - 1));
    for (int i = 0; i < kNumSizeClasses; i++) {
        if (classes_[i]->containsPage(page)) {
            void* item = classes_[i]->findItemStart(ptr);
            if (!item)
                return false;
            start = item;
            size = classes_[i]->itemSize();
            return true;
        }
    }
    // A large block: walk back to the start of its run.
    for (const char* p = static_cast<const char*>(page); heap_->inArena(p); p -= kPage) {
        size_t pages = heap_->size(p);
        if (pages) {
            // The nearest run below may end before ptr; then ptr belongs to no allocation.
            if (static_cast<const char*>(ptr) >= p + pages * kPage)
                return false;
            start = p;
            size = pages * kPage;
            return true;
        }
        // Stops before the step back would leave the arena.
        if (p == heap_->arenaBase())
            break;
    }
    return false;
}

void FixedPoolMalloc::setRootHint(const void* address, size_t size) {
    SpinLockGuard g(rootHintLock_);
    rootHintAddress_ = address;
    rootHintSize_ = size;
}

// There is one hint slot and a later hint replaces an earlier one, so clearing with the older
// address must leave the newer hint alone.
void FixedPoolMalloc::clearRootHint(const void* address) {
    SpinLockGuard g(rootHintLock_);
    if (rootHintAddress_ == address) {
        rootHintAddress_ = nullptr;
        rootHintSize_ = 0;
    }
}

// The counts are read one after another, so the sum is no snapshot while other threads allocate.
size_t FixedPoolMalloc::totalPages() const {
    size_t pages;
    {
        SpinLockGuard g(largeLock_);
        pages = largePages_;
    }
    for (int i = 0; i < kNumSizeClasses; i++)
        pages += classes_[i]->numBlocks();
    return pages;
}

// Counts item sizes, not requested sizes: a live 10-byte request adds 16.
size_t FixedPoolMalloc::bytesInUse() const {
    size_t bytes;
    {
        SpinLockGuard g(largeLock_);
        bytes = largePages_ * kPage;
    }
    for (int i = 0; i < kNumSizeClasses; i++)
        bytes += classes_[i]->bytesInUse();
    return bytes;
}

// ---- Global entry points ------------------------------------------------------

static FixedPoolMalloc& pool() {
    FixedPoolMalloc* p = FixedPoolMalloc::getFixedMalloc();
    if (!p) {
        // Allocating before the heap exists is a start-up ordering fault.
        std::abort();
    }
    return *p;
}

void* fixedPoolAlloc(size_t size) {
    return pool().alloc(size, 0);
}

void fixedPoolFree(void* ptr) {
    if (ptr)
        pool().free(ptr);
}

void* poolMalloc(size_t n) {
    return pool().alloc(n ? n : 1, 0);
}

void* poolCalloc(size_t count, size_t size) {
    uint64_t total = uint64_t(count) * uint64_t(size);
    // Dividing back detects a product that wrapped: 2^32 times 2^32 gives 0, and 0 / 2^32 is not
    // the count. This must precede the change of 0 to 1 below.
    if ((size && total / size != count) || total > 0xFFFFFFFFu)
        GCHeap::getHeap() ? GCHeap::getHeap()->abortObjectTooLarge() : std::abort();
    if (total == 0)
        total = 1;
    return pool().alloc(size_t(total), FixedPoolMalloc::kZero);
}

// Always moves to a new block, even when shrinking, so old pointers are invalid afterwards. A size
// of 0 does not free; it yields a minimal block.
void* poolRealloc(void* ptr, size_t n) {
    if (n == 0)
        n = 1;
    FixedPoolMalloc& p = pool();
    void* fresh = p.alloc(n, 0);
    if (ptr) {
        // This is the usable size, not the one first requested: growing a 20-byte request copies
        // all 24 bytes of its item. The smaller of both sizes keeps the copy inside both blocks.
        size_t old = p.size(ptr);
        std::memcpy(fresh, ptr, old < n ? old : n);
        p.free(ptr);
    }
    return fresh;
}

void poolFree(void* ptr) {
    if (ptr)
        pool().free(ptr);
}

} // namespace QzGC
