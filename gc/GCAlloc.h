// One size class of one allocator family: items of a fixed size in one-page blocks.
#pragma once

#include "gc/GCBlock.h"

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;

class GCSizeClassAlloc {
public:
    GCSizeClassAlloc(GC* gc, uint32_t itemSize, int classIndex, bool containsPointers, bool rcObject,
                     bool finalized);
    virtual ~GCSizeClassAlloc();
    GCSizeClassAlloc(const GCSizeClassAlloc&) = delete;
    GCSizeClassAlloc& operator=(const GCSizeClassAlloc&) = delete;

    void* alloc(int flags) { return run_ ? allocFromRun(flags) : allocGeneric(flags); }
    virtual void free(void* item);

    // The run of the 8-byte pointer-free class (GC::allocDouble). Only that
    // allocator has one; the run lives in the collector for the inline path.
    void setRun(GCAllocRun* run) { run_ = run; }
    // Returns the run's items to their blocks and gives back their charges
    // (before the policy looks at the budget, sweeps and hook changes).
    void flushRun();

    // Index of the item containing an address of `b` (at or above firstItem).
    uint32_t itemIndex(const GCBlock* b, uintptr_t address) const {
        return uint32_t(((address - reinterpret_cast<uintptr_t>(b->firstItem)) * multiplier_) >> shift_);
    }
    char* itemAt(const GCBlock* b, uint32_t index) const { return b->firstItem + size_t(index) * itemSize_; }

    // Sweeping
    void sweep();                       // the sweep proper (finalizes dead objects)
    // The collector's end: finalizes every item still allocated and leaves
    // the blocks as they are (they go back to the heap whole next).
    void finalizeAll();
    void sweepBlockLazily(GCBlock* b);  // frees a needs-sweeping block's dead items
    void finishLazySweep();
    void coalesceQuickList();
    void clearMarks();                  // after a full lazy sweep: every mark dropped
    // Calls fn(arg, object) for every marked object (overflow recovery).
    void forEachMarked(void (*fn)(void* arg, void* object), void* arg);

    // Statistics
    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    uint32_t bitsShift() const { return bitsShift_; }
    uint32_t multiplier() const { return multiplier_; }
    uint32_t shift() const { return shift_; }
    bool bitsInline() const { return bitsInline_; }
    bool containsPointers() const { return containsPointers_; }
    bool finalized() const { return finalized_; }
    bool rcObject() const { return rcObject_; }
    size_t numBlocks() const { return numBlocks_; }
    size_t bytesInUse() const { return itemsInUse() * itemSize_; }
    size_t itemsInUse() const { return itemsInUse_ - runCharged(); }
    size_t totalBytes() const { return numBlocks_ * itemsPerBlock_ * size_t(itemSize_); }
    size_t quickListLength() const;
    bool hasNeedsSweep() const { return needsSweep_ != nullptr; }
    size_t spareBlocks() const { return numSpare_ + numSweptSpare_; }
    // Hands the spare empty blocks back to the heap (every collection does).
    void releaseSpareBlocks();
    // Keeps a block whose items all died in the sweep for this class's next
    // new block, until the next collection: a program that makes garbage at a
    // steady rate would otherwise give the same pages back to the heap (which
    // decommits them) and fault them in again every cycle.
    void keepSweptBlock(GCBlock* b);
    // Called before a block of this class gives back its mark bytes.
    void dropBitsCache() { bitsCachePage_ = 0; }
    GCBlock* firstBlock() const { return firstBlock_; }
    bool sweptThisSweep = false;

private:
    void* allocGeneric(int flags);
    void* allocSlow(int flags);
    void* allocFromRun(int flags);
    bool runAllowed() const;
    bool refillRun();
    size_t runCharged() const;
    GCBlock* createBlock(bool canFail);
    void freeBlockToHeap(GCBlock* b);
    void retireBlock(GCBlock* b);
    void initBlockItems(GCBlock* b, bool zero);
    void unlinkBlock(GCBlock* b);
    void pushHasFree(GCBlock* b);
    void removeHasFree(GCBlock* b);
    void pushNeedsSweep(GCBlock* b);
    void removeNeedsSweep(GCBlock* b);
    void freeIntoBlock(GCBlock* b, void* item);
    void clearBlockMarks(GCBlock* b);
    uint8_t& markOf(const GCBlock* b, const void* item) const {
        return b->bits[(reinterpret_cast<uintptr_t>(item) & kGCPageMask) >> bitsShift_];
    }
    // The mark byte of one of this class's items, found without reading its
    // page header where that can be avoided: every page header sits at the
    // same cache-set index, so the headers of the pages an allocation
    // sequence visits evict one another. Inline bits follow the header; the
    // others come from a one-page cache, dropped whenever a block's bits are
    // freed (dropBitsCache).
    uint8_t& itemMark(const void* item) {
        uintptr_t a = reinterpret_cast<uintptr_t>(item);
        uintptr_t page = a & ~kGCPageMask;
        if (bitsInline_)
            return reinterpret_cast<uint8_t*>(page)[kBlockHeaderSize + ((a & kGCPageMask) >> bitsShift_)];
        if (page != bitsCachePage_) {
            bitsCachePage_ = page;
            bitsCache_ = reinterpret_cast<const GCBlock*>(page)->bits;
        }
        return bitsCache_[(a & kGCPageMask) >> bitsShift_];
    }

    GC* gc_;
    uint32_t itemSize_;
    uint32_t itemsPerBlock_;
    uint32_t bitsShift_;
    uint32_t numBitsBytes_;
    int classIndex_;
    bool bitsInline_;
    uint32_t multiplier_;
    uint32_t shift_;
    bool containsPointers_;
    bool rcObject_;
    bool finalized_;

    GCBlock* firstBlock_ = nullptr;
    GCBlock* lastBlock_ = nullptr;
    GCBlock* hasFree_ = nullptr;
    GCBlock* needsSweep_ = nullptr;
    size_t numBlocks_ = 0;
    // Empty blocks kept for the next block this class needs, linked through
    // `next`: a class whose live count hovers around a block boundary would
    // otherwise take a page from the heap and give it back over and over.
    static constexpr size_t kMaxSpareBlocks = 2;
    GCBlock* spare_ = nullptr;
    size_t numSpare_ = 0;
    // Blocks of dead items (set aside by the sweep): zeroed and relinked
    // when taken.
    GCBlock* sweptSpare_ = nullptr;
    size_t numSweptSpare_ = 0;

    void* quickList_ = nullptr;
    // Items the quick list may still take; an item popped gives one back.
    int64_t quickBudget_ = 0;
    int64_t quickBudgetObtained_ = 0;
    size_t itemsInUse_ = 0;
    GCAllocRun* run_ = nullptr;
    uintptr_t bitsCachePage_ = 0;
    uint8_t* bitsCache_ = nullptr;

    friend class GC;
};

// Free of a collected item's own start, as GC::alloc returned it: a small
// item goes straight to its size class, without the page-map lookup and the
// item-start check a pointer of unknown origin needs.
void freeItemStart(void* item);

} // namespace QzGC
