// Items of one size carved from whole heap pages.
#pragma once

#include "gc/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GCHeap;

class FixedAlloc {
public:
    // Flags of alloc().
    enum { kZero = 1, kCanFail = 2 };

    // The header at the start of every page. On this 64-bit build it takes 64
    // bytes (the six links are pointer-sized), so items fill 4032 bytes.
    struct FixedBlock {
        void* firstFree;       // freed items; each holds the in-page offset of the next
        void* nextItem;        // next never-used item, or null
        FixedBlock* next;      // all blocks
        FixedBlock* prev;
        uint16_t numAlloc;     // items in use
        uint16_t size;         // item size
        FixedBlock* nextFree;  // blocks with room
        FixedBlock* prevFree;
        FixedAlloc* alloc;     // owner
    };
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kItemSpace = kBlockSize - kHeaderSize;
    static_assert(sizeof(FixedBlock) <= kHeaderSize, "block header too large");

    // `locked`: the allocator is shared between threads and takes its own lock.
    FixedAlloc(uint32_t itemSize, GCHeap* heap, bool locked = false);
    ~FixedAlloc();
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    // `size` is only reported to the allocation hook.
    void* alloc(size_t size, int flags = 0);
    // Frees an item of this allocator (under its lock when it is locked).
    void free(void* item);
    // Frees any item of any allocator, without locking.
    static void freeItem(void* item);
    // Returns every block to the heap.
    void destroy();

    static FixedBlock* getBlock(const void* item) {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(kBlockSize - 1));
    }
    static FixedAlloc* getFixedAlloc(const void* item) { return getBlock(item)->alloc; }
    static uint32_t itemSizeOf(const void* item) { return getBlock(item)->size; }

    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    uint32_t numBlocks() const { return numBlocks_; }
    size_t itemsInUse() const;
    size_t bytesInUse() const { return itemsInUse() * itemSize_; }
    bool containsPage(const void* page) const;
    // Start of the item holding `p` (p inside one of this allocator's pages).
    void* findItemStart(const void* p) const;

private:
    FixedBlock* createBlock(bool canFail);
    void freeBlock(FixedBlock* b);
    void freeInBlock(FixedBlock* b, void* item);

    GCHeap* heap_;
    uint32_t itemsPerBlock_;
    uint32_t itemSize_;
    FixedBlock* firstBlock_ = nullptr;
    FixedBlock* lastBlock_ = nullptr;
    FixedBlock* firstFree_ = nullptr;
    uint32_t numBlocks_ = 0;
    bool locked_;
    mutable SpinLock lock_;
};

} // namespace QzGC
