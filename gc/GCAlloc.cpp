#include "gc/GCAlloc.h"

#include "gc/GC.h"
#include "gc/GCLargeAlloc.h"
#include "gc/GCObject.h"

#include <cstdlib>
#include <cstring>

namespace QzGC {

GCSizeClassAlloc::GCSizeClassAlloc(GC* gc, uint32_t itemSize, int classIndex, bool containsPointers, bool rcObject,
                                   bool finalized)
    : gc_(gc),
      itemSize_(itemSize),
      itemsPerBlock_(uint32_t((kGCPageSize - kBlockHeaderSize) / itemSize)),
      classIndex_(classIndex),
      containsPointers_(containsPointers),
      rcObject_(rcObject),
      finalized_(finalized) {
    bitsShift_ = 0;
    while ((2u << bitsShift_) <= itemSize)
        bitsShift_++;
    numBitsBytes_ = uint32_t(kGCPageSize >> bitsShift_);
    size_t left = (kGCPageSize - kBlockHeaderSize) - size_t(itemSize) * itemsPerBlock_;
    bitsInline_ = containsPointers && left >= numBitsBytes_;
    // Item index without division: the largest shift whose multiplier stays
    // below 8192.
    shift_ = 0;
    for (uint32_t s = 0; s < 40; s++) {
        if ((uint64_t(1) << s) / itemSize + 1 < 8192)
            shift_ = s;
    }
    multiplier_ = uint32_t((uint64_t(1) << shift_) / itemSize + 1);
    if (gc_->obtainQuickListBudget(size_t(itemsPerBlock_) * itemSize_)) {
        quickBudget_ = itemsPerBlock_;
        quickBudgetObtained_ = itemsPerBlock_;
    }
}

GCSizeClassAlloc::~GCSizeClassAlloc() {
    coalesceQuickList();
    while (GCBlock* b = firstBlock_) {
        if (b->needsSweep)
            removeNeedsSweep(b);
        else if (hasFree_ == b || b->prevFree)
            removeHasFree(b);
        freeBlockToHeap(b);
    }
    releaseSpareBlocks();
    if (quickBudgetObtained_ > 0)
        gc_->returnQuickListBudget(size_t(quickBudgetObtained_) * itemSize_);
}

// ---- Lists ----------------------------------------------------------------------------

void GCSizeClassAlloc::pushHasFree(GCBlock* b) {
    b->prevFree = nullptr;
    b->nextFree = hasFree_;
    if (hasFree_)
        hasFree_->prevFree = b;
    hasFree_ = b;
}

void GCSizeClassAlloc::removeHasFree(GCBlock* b) {
    if (b->prevFree)
        b->prevFree->nextFree = b->nextFree;
    else if (hasFree_ == b)
        hasFree_ = b->nextFree;
    else
        std::abort(); // corrupted block list
    if (b->nextFree)
        b->nextFree->prevFree = b->prevFree;
    b->prevFree = b->nextFree = nullptr;
}

void GCSizeClassAlloc::pushNeedsSweep(GCBlock* b) {
    b->needsSweep = true;
    b->prevFree = nullptr;
    b->nextFree = needsSweep_;
    if (needsSweep_)
        needsSweep_->prevFree = b;
    needsSweep_ = b;
}

void GCSizeClassAlloc::removeNeedsSweep(GCBlock* b) {
    if (b->prevFree)
        b->prevFree->nextFree = b->nextFree;
    else if (needsSweep_ == b)
        needsSweep_ = b->nextFree;
    else
        std::abort();
    if (b->nextFree)
        b->nextFree->prevFree = b->prevFree;
    b->prevFree = b->nextFree = nullptr;
    b->needsSweep = false;
}

void GCSizeClassAlloc::unlinkBlock(GCBlock* b) {
    GCBlock* next = b->nextBlock();
    if (b->prev)
        b->prev->next = next;
    else if (firstBlock_ == b)
        firstBlock_ = next;
    else
        std::abort();
    if (next)
        next->prev = b->prev;
    else
        lastBlock_ = b->prev;
    b->next = nullptr;
    b->prev = nullptr;
    numBlocks_--;
}

void GCSizeClassAlloc::freeBlockToHeap(GCBlock* b) {
    unlinkBlock(b);
    dropBitsCache();
    if (!bitsInline_)
        gc_->freeBits(b->bits, classIndex_);
    gc_->freeBlock(b, 1);
}

void GCSizeClassAlloc::retireBlock(GCBlock* b) {
    // Greedy mode and a heap near its limit want every page back at once.
    if (numSpare_ >= kMaxSpareBlocks || gc_->greedy() || gc_->heap()->getStatus() != kMemNormal) {
        freeBlockToHeap(b);
        return;
    }
    unlinkBlock(b);
    b->next = spare_;
    spare_ = b;
    numSpare_++;
}

void GCSizeClassAlloc::keepSweptBlock(GCBlock* b) {
    // Its page stays a collector page: every item reads as free, so a stale
    // pointer into it marks and traces nothing.
    std::memset(b->bits, kFreeItem, numBitsBytes_);
    b->next = sweptSpare_;
    sweptSpare_ = b;
    numSweptSpare_++;
}

void GCSizeClassAlloc::releaseSpareBlocks() {
    dropBitsCache();
    for (GCBlock** list : {&spare_, &sweptSpare_}) {
        while (GCBlock* b = *list) {
            *list = b->nextBlock();
            if (!bitsInline_)
                gc_->freeBits(b->bits, classIndex_);
            gc_->freeBlock(b, 1);
        }
    }
    numSpare_ = numSweptSpare_ = 0;
}

// Zeroes a block's items (and inline mark bytes) and links them all free.
void GCSizeClassAlloc::initBlockItems(GCBlock* b, bool zero) {
    if (zero)
        std::memset(reinterpret_cast<char*>(b) + kBlockHeaderSize, 0, kGCPageSize - kBlockHeaderSize);
    // Link every item to the next, four per step (this pass touches the page
    // once; the 8-byte class makes one block per 506 boxed numbers).
    char* item = b->firstItem;
    char* lastItem = b->firstItem + size_t(itemsPerBlock_ - 1) * itemSize_;
    size_t step = itemSize_;
    for (; item + 4 * step <= lastItem; item += 4 * step) {
        *reinterpret_cast<void**>(item) = item + step;
        *reinterpret_cast<void**>(item + step) = item + 2 * step;
        *reinterpret_cast<void**>(item + 2 * step) = item + 3 * step;
        *reinterpret_cast<void**>(item + 3 * step) = item + 4 * step;
    }
    for (; item < lastItem; item += step)
        *reinterpret_cast<void**>(item) = item + step;
    *reinterpret_cast<void**>(lastItem) = nullptr;
    b->firstFree = b->firstItem;
    b->numFree = int16_t(itemsPerBlock_);
}

GCBlock* GCSizeClassAlloc::createBlock(bool canFail) {
    // Items of one word are fully written by their free links, so their
    // pages need no zeroing.
    bool zero = itemSize_ > sizeof(void*) || bitsInline_;
    GCBlock* b = spare_;
    if (b) {
        // A spare block is empty: every item is on its free list and zero past
        // its link (each path that frees an item clears it), and its header
        // describes this class. Only its list links and marks are set again.
        spare_ = b->nextBlock();
        numSpare_--;
    } else if ((b = sweptSpare_) != nullptr) {
        sweptSpare_ = b->nextBlock();
        numSweptSpare_--;
        initBlockItems(b, zero);
    } else {
        uint8_t* bits = bitsInline_ ? nullptr : gc_->allocBits(classIndex_, numBitsBytes_);
        void* page = gc_->allocBlock(1, kGCSmallPage, zero, canFail);
        if (!page) {
            if (bits)
                gc_->freeBits(bits, classIndex_);
            return nullptr;
        }
        b = static_cast<GCBlock*>(page);
        b->bitsShift = uint8_t(bitsShift_);
        b->containsPointers = containsPointers_;
        b->rcObject = rcObject_;
        b->largeFlags = 0;
        b->size = itemSize_;
        b->gc = gc_;
        b->alloc = this;
        b->bits = bitsInline_ ? static_cast<uint8_t*>(page) + kBlockHeaderSize : bits;
        b->firstItem = static_cast<char*>(page) + kGCPageSize - size_t(itemSize_) * itemsPerBlock_;
        b->pad = 0;
        initBlockItems(b, false);
    }
    b->next = nullptr;
    b->prev = nullptr;
    b->prevFree = b->nextFree = nullptr;
    b->needsSweep = false;
    b->sweepParity = (gc_->sweeping() && sweptThisSweep) ? gc_->sweepParity() : uint8_t(gc_->sweepParity() ^ 1);
    std::memset(b->bits, kFreeItem, numBitsBytes_);
    pushHasFree(b);
    if (lastBlock_) {
        lastBlock_->next = b;
        b->prev = lastBlock_;
    } else {
        firstBlock_ = b;
    }
    lastBlock_ = b;
    numBlocks_++;
    return b;
}

// ---- Allocation and explicit free -----------------------------------------------------------

[[gnu::always_inline]] inline void* GCSizeClassAlloc::allocGeneric(int flags) {
    GCPolicyManager& policy = gc_->policy();
    policy.minorRemaining -= itemSize_;
    if (policy.minorRemaining < 0)
        gc_->budgetExhausted();
    void* item = quickList_;
    if (item) {
        quickList_ = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
        quickBudget_++;
        itemMark(item) = uint8_t(flags & (kFinalizable | kExactlyTraced));
    } else {
        item = allocSlow(flags);
        if (!item)
            return nullptr;
    }
    itemsInUse_++;
    gc_->heap()->allocHook(item, itemSize_);
    return item;
}

// The collector's allocation entry: the size class's quick list is taken
// inline (this is every small allocation's path).
[[gnu::hot]] void* GC::alloc(size_t size, int flags) {
    if (hooks_ != &noHooks_)
        hooks_->sampleCheck();
    if (flags & kRCObject)
        flags |= kFinalize | kContainsPointers;
    if (size <= kLargestSmallAlloc) {
        // Family by flags & 0x0E (pointers, finalizer, reference counted).
        static constexpr Family kFamilyOfFlags[8] = {
            kFamilyOpaque, kFamilyPointers, kFamilyOpaqueFinalized, kFamilyPointersFinalized,
            kFamilyRC,     kFamilyRC,       kFamilyRC,              kFamilyRC,
        };
        return allocs_[kFamilyOfFlags[(flags >> 1) & 7]][sizeClassIndex(size)]->alloc(flags);
    }
    if (size < 0xFFFFFFF9u)
        return largeAlloc_->alloc(size, flags);
    heap_->abortObjectTooLarge();
}

void* GCSizeClassAlloc::allocSlow(int flags) {
    // While sweeping (or in greedy mode) items are taken one at a time, so
    // nothing sits on the quick list across the sweep.
    bool direct = gc_->sweeping() || gc_->greedy();
    if (!direct && quickBudget_ < int64_t(itemsPerBlock_) &&
        gc_->obtainQuickListBudget(size_t(itemsPerBlock_) * itemSize_)) {
        quickBudget_ += itemsPerBlock_;
        quickBudgetObtained_ += itemsPerBlock_;
    }
    GCBlock* b;
    for (;;) {
        b = hasFree_;
        if (b)
            break;
        if (!gc_->sweeping() && needsSweep_) {
            sweepBlockLazily(needsSweep_);
            continue;
        }
        b = createBlock((flags & GC::kCanFail) != 0);
        if (!b)
            return nullptr;
        break;
    }
    uint8_t mark = uint8_t(flags & (kFinalizable | kExactlyTraced));
    void* item;
    if (direct) {
        item = b->firstFree;
        b->firstFree = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
        if (--b->numFree == 0)
            removeHasFree(b);
        if (gc_->sweeping() && b->sweepParity != gc_->sweepParity())
            mark |= kMarked; // the pending sweep of this block must keep it
    } else {
        int n = b->numFree;
        quickList_ = b->firstFree;
        b->firstFree = nullptr;
        b->numFree = 0;
        removeHasFree(b);
        quickBudget_ -= n;
        item = quickList_;
        quickList_ = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
        quickBudget_++;
    }
    itemMark(item) = mark;
    return item;
}

// ---- The run ---------------------------------------------------------------------------
//
// The run replaces, for the 8-byte pointer-free class, the per-object charge
// of the budget and the per-object mark store: items are taken from a block's
// free list in one go, charged together (no more than the budget allows
// without going negative, so collection work starts at the same allocation as
// with per-object charging) and marked allocated, and are then popped by the
// inline path without any counting.

bool GCSizeClassAlloc::runAllowed() const {
    // While sweeping or greedy, items are taken one at a time; hooks see every
    // allocation.
    return !gc_->sweeping() && !gc_->greedy() && !gc_->hasHooks() && !gc_->heap()->allocationHooks();
}

size_t GCSizeClassAlloc::runCharged() const {
    size_t n = 0;
    if (run_) {
        for (void* p = run_->head; p; p = *static_cast<void**>(p))
            n++;
    }
    return n;
}

bool GCSizeClassAlloc::refillRun() {
    int64_t budget = gc_->policy().minorRemaining;
    size_t affordable = budget > 0 ? size_t(budget) / itemSize_ : 0;
    if (affordable == 0)
        return false; // collection work is due: the general path charges per object
    void* head;
    void* last = nullptr;
    size_t n = 0;
    if (quickList_) {
        // Freed items first, as the general path would.
        head = quickList_;
        void* p = head;
        for (; p && n < affordable; n++) {
            markByteOf(p) = 0;
            last = p;
            p = *static_cast<void**>(p);
        }
        quickList_ = p;
        quickBudget_ += int64_t(n);
    } else {
        GCBlock* b;
        for (;;) {
            b = hasFree_;
            if (b)
                break;
            if (needsSweep_) {
                sweepBlockLazily(needsSweep_);
                continue;
            }
            b = createBlock(true);
            if (!b)
                return false; // the general path fails or aborts as the flags say
            break;
        }
        head = b->firstFree;
        void* p = head;
        if (b->numFree == int16_t(itemsPerBlock_) && affordable >= itemsPerBlock_) {
            // A whole empty block: its list is taken as it is.
            n = itemsPerBlock_;
            p = nullptr;
            size_t firstMark = (reinterpret_cast<uintptr_t>(b->firstItem) & kGCPageMask) >> bitsShift_;
            std::memset(b->bits + firstMark, 0, numBitsBytes_ - firstMark);
        } else {
            for (; p && n < affordable; n++) {
                markOf(b, p) = 0;
                last = p;
                p = *static_cast<void**>(p);
            }
        }
        b->firstFree = p;
        b->numFree = int16_t(b->numFree - int(n));
        if (b->numFree == 0)
            removeHasFree(b);
    }
    if (last)
        *static_cast<void**>(last) = nullptr;
    gc_->policy().minorRemaining -= int64_t(n * itemSize_);
    itemsInUse_ += n;
    run_->head = head;
    return true;
}

void GCSizeClassAlloc::flushRun() {
    if (!run_)
        return;
    void* item = run_->head;
    run_->head = nullptr;
    size_t n = 0;
    while (item) {
        void* next = *static_cast<void**>(item);
        GCBlock* b = static_cast<GCBlock*>(blockHeaderOf(item));
        markOf(b, item) = kFreeItem;
        freeIntoBlock(b, item);
        if (b->numFree == int16_t(itemsPerBlock_) && !b->needsSweep) {
            removeHasFree(b);
            retireBlock(b);
        }
        item = next;
        n++;
    }
    gc_->policy().minorRemaining += int64_t(n * itemSize_);
    itemsInUse_ -= n;
}

void* GCSizeClassAlloc::allocFromRun(int flags) {
    void* item = run_->head;
    if (!item) {
        if (!runAllowed() || !refillRun())
            return allocGeneric(flags);
        item = run_->head;
    }
    run_->head = *static_cast<void**>(item);
    *static_cast<void**>(item) = nullptr;
    if (uint8_t m = uint8_t(flags & (kFinalizable | kExactlyTraced)))
        markByteOf(item) = m;
    return item;
}

void GCSizeClassAlloc::freeIntoBlock(GCBlock* b, void* item) {
    *static_cast<void**>(item) = b->firstFree;
    b->firstFree = item;
    if (b->numFree == 0 && !b->needsSweep)
        pushHasFree(b);
    b->numFree++;
}

// Freed items are cleared in place: most are a few words, which stores do
// faster than a call (the attribute keeps the loop from becoming one).
[[gnu::optimize("no-tree-loop-distribute-patterns"), gnu::hot]] void GCSizeClassAlloc::free(void* item) {
    GCBlock* b = static_cast<GCBlock*>(blockHeaderOf(item));
    uint8_t& m = markOf(b, item);
    if ((m & kFreeItem) == kFreeItem)
        return; // already free
    if (gc_->marking() && (gc_->sweeping() || (m & kQueued))) {
        // It may still be on a mark stack (or the sweep is looking at it):
        // clear it and let the sweep reclaim it.
        size_t keep = (m & (kFinalizable | kExactlyTraced)) ? sizeof(void*) : 1;
        std::memset(static_cast<char*>(item) + keep, 0, itemSize_ - keep);
        m &= uint8_t(~kFinalizable);
        if (m & kHasWeakRef)
            gc_->clearWeakRef(item);
        return;
    }
    gc_->heap()->freeHook(item, itemSize_);
    if (m & kHasWeakRef)
        gc_->clearWeakRef(item);
    m = kFreeItem;
    itemsInUse_--;
    // While marking, the budget paces the mark by what is allocated: memory
    // freed and taken again must still move it, or a program that recycles
    // everything through its counts would keep the barriers slow for good.
    if (!gc_->marking())
        gc_->policy().minorRemaining += itemSize_;
    if (itemSize_ <= 256) {
        // Sizes are multiples of 8: 32-byte steps, then 16 and 8.
        char* p = static_cast<char*>(item);
        uint32_t n = itemSize_;
        for (; n >= 32; n -= 32, p += 32)
            __builtin_memset(p, 0, 32);
        if (n >= 16) {
            __builtin_memset(p, 0, 16);
            p += 16;
            n -= 16;
        }
        if (n)
            __builtin_memset(p, 0, 8);
    } else {
        std::memset(item, 0, itemSize_);
    }
    if (b->needsSweep) {
        freeIntoBlock(b, item);
        sweepBlockLazily(b);
        return;
    }
    if (quickBudget_ <= 0 && !gc_->greedy() &&
        gc_->obtainQuickListBudget(size_t(itemsPerBlock_) * itemSize_)) {
        quickBudget_ += itemsPerBlock_;
        quickBudgetObtained_ += itemsPerBlock_;
    }
    if (quickBudget_ > 0 && !gc_->greedy()) {
        *static_cast<void**>(item) = quickList_;
        quickList_ = item;
        quickBudget_--;
        return;
    }
    freeIntoBlock(b, item);
    if (b->numFree == int16_t(itemsPerBlock_)) {
        removeHasFree(b);
        retireBlock(b);
    }
}

void GCSizeClassAlloc::coalesceQuickList() {
    flushRun();
    void* item = quickList_;
    quickList_ = nullptr;
    while (item) {
        void* next = *static_cast<void**>(item);
        GCBlock* b = static_cast<GCBlock*>(blockHeaderOf(item));
        freeIntoBlock(b, item);
        if (b->numFree == int16_t(itemsPerBlock_) && !b->needsSweep) {
            removeHasFree(b);
            retireBlock(b);
        }
        item = next;
    }
    quickBudget_ = quickBudgetObtained_;
    if (quickBudgetObtained_ > int64_t(itemsPerBlock_)) {
        int64_t excess = quickBudgetObtained_ - itemsPerBlock_;
        gc_->returnQuickListBudget(size_t(excess) * itemSize_);
        quickBudgetObtained_ -= excess;
        quickBudget_ -= excess;
    }
}

size_t GCSizeClassAlloc::quickListLength() const {
    size_t n = 0;
    for (void* p = quickList_; p; p = *static_cast<void**>(p))
        n++;
    return n;
}

// ---- Sweeping ---------------------------------------------------------------------------

namespace {
// Whether any mark byte says marked (bit 0 without bit 1), eight at a time:
// bytes that belong to no item hold the free value and never match.
bool anyMarked(const uint8_t* bits, size_t n) {
    constexpr uint64_t kLow = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bits + i, sizeof w);
        if (w & ~(w >> 1) & kLow)
            return true;
    }
    for (; i < n; i++) {
        if ((bits[i] & kFreeItem) == kMarked)
            return true;
    }
    return false;
}
} // namespace

// Drops the marked and queued bits of every byte that is not the free value,
// eight at a time. Bytes that belong to no item hold the free value or zero
// and are left as they are.
void GCSizeClassAlloc::clearBlockMarks(GCBlock* b) {
    constexpr uint64_t kLow = 0x0101010101010101ull;
    constexpr uint64_t kBoth = kLow * kFreeItem;
    uint8_t* bits = b->bits;
    const size_t n = numBitsBytes_;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bits + i, sizeof w);
        uint64_t markBits = w & kBoth;
        if (!markBits)
            continue;
        uint64_t freeBytes = (w & (w >> 1) & kLow) * kFreeItem;
        uint64_t clear = markBits & ~freeBytes;
        if (!clear)
            continue;
        w &= ~clear;
        std::memcpy(bits + i, &w, sizeof w);
    }
    for (; i < n; i++) {
        uint8_t& m = bits[i];
        if ((m & kFreeItem) != kFreeItem)
            m &= uint8_t(~kFreeItem);
    }
}

void GCSizeClassAlloc::sweep() {
    // Spares live from one collection to the next at most, so the pages a
    // class holds beyond its live blocks stay bounded.
    releaseSpareBlocks();
    for (GCBlock* b = firstBlock_; b;) {
        GCBlock* next = b->nextBlock();
        if (b->needsSweep)
            removeNeedsSweep(b);
        bool anyLive = false;
        bool anyDead = false;
        if (finalized_) {
            // Locals: the destructors may change anything but this block's
            // bits array and layout.
            const size_t size = itemSize_;
            const uint32_t count = itemsPerBlock_;
            const uint32_t shift = bitsShift_;
            uint8_t* const bits = b->bits;
            GCHeap* heap = gc_->heap();
            char* item = b->firstItem;
            size_t offset = reinterpret_cast<uintptr_t>(item) & kGCPageMask;
            for (uint32_t i = 0; i < count; i++, item += size, offset += size) {
                uint8_t& m = bits[offset >> shift];
                if (m & kMarked)
                    continue; // free or live
                heap->freeHook(item, size);
                if (m & kFinalizable) {
                    m &= uint8_t(~kFinalizable);
                    if (*reinterpret_cast<void**>(item))
                        reinterpret_cast<GCTraceableBase*>(item)->~GCTraceableBase();
                }
            }
            // Decide after the destructors: they may have allocated here.
            // Whether any item died matters only to a block with live items.
            anyLive = anyMarked(bits, numBitsBytes_);
            if (anyLive) {
                item = b->firstItem;
                offset = reinterpret_cast<uintptr_t>(item) & kGCPageMask;
                for (uint32_t i = 0; i < count && !anyDead; i++, offset += size) {
                    if (!(bits[offset >> shift] & kMarked))
                        anyDead = true;
                }
            }
        } else {
            anyLive = anyMarked(b->bits, numBitsBytes_);
            anyDead = true;
        }
        bool onHasFree = hasFree_ == b || b->prevFree != nullptr;
        if (!anyLive) {
            if (onHasFree)
                removeHasFree(b);
            if (!finalized_ && gc_->heap()->allocationHooks()) {
                // Dead items still count as handed out until now.
                char* item = b->firstItem;
                for (uint32_t i = 0; i < itemsPerBlock_; i++, item += itemSize_) {
                    if ((markOf(b, item) & kFreeItem) != kFreeItem)
                        gc_->heap()->freeHook(item, itemSize_);
                }
            }
            itemsInUse_ -= itemsPerBlock_ - uint32_t(b->numFree);
            b->sweepParity = gc_->sweepParity();
            unlinkBlock(b);
            gc_->addBlockToFree(b);
        } else if (!anyDead) {
            clearBlockMarks(b);
            b->sweepParity = gc_->sweepParity();
        } else {
            if (onHasFree)
                removeHasFree(b);
            pushNeedsSweep(b);
            b->sweepParity = gc_->sweepParity();
        }
        b = next;
    }
}

void GCSizeClassAlloc::finalizeAll() {
    if (!finalized_)
        return;
    const size_t size = itemSize_;
    const uint32_t count = itemsPerBlock_;
    const uint32_t shift = bitsShift_;
    for (GCBlock* b = firstBlock_; b;) {
        GCBlock* next = b->nextBlock();
        uint8_t* const bits = b->bits;
        char* item = b->firstItem;
        size_t offset = reinterpret_cast<uintptr_t>(item) & kGCPageMask;
        for (uint32_t i = 0; i < count; i++, item += size, offset += size) {
            uint8_t& m = bits[offset >> shift];
            if ((m & kFreeItem) == kFreeItem || !(m & kFinalizable))
                continue;
            m &= uint8_t(~kFinalizable);
            if (*reinterpret_cast<void**>(item))
                reinterpret_cast<GCTraceableBase*>(item)->~GCTraceableBase();
        }
        b = next;
    }
}

void GCSizeClassAlloc::sweepBlockLazily(GCBlock* b) {
    if (b->needsSweep)
        removeNeedsSweep(b);
    bool hooks = !finalized_ && gc_->heap()->allocationHooks();
    void* firstFree = b->firstFree;
    int numFree = b->numFree;
    // Locals: the mark-byte stores may alias anything, members would be
    // reloaded on every item.
    const size_t size = itemSize_;
    const uint32_t count = itemsPerBlock_;
    const uint32_t shift = bitsShift_;
    uint8_t* const bits = b->bits;
    char* item = b->firstItem;
    size_t offset = reinterpret_cast<uintptr_t>(item) & kGCPageMask;
    for (uint32_t i = 0; i < count; i++, item += size, offset += size) {
        uint8_t& m = bits[offset >> shift];
        if (m & kFreeItem) {
            if ((m & kFreeItem) != kFreeItem)
                m &= uint8_t(~kFreeItem); // lives
            continue;
        }
        if (hooks)
            gc_->heap()->freeHook(item, size);
        m = kFreeItem;
        // The first word is the free link.
        if (size > sizeof(void*))
            std::memset(item + sizeof(void*), 0, size - sizeof(void*));
        *reinterpret_cast<void**>(item) = firstFree;
        firstFree = item;
        numFree++;
    }
    itemsInUse_ -= size_t(numFree - b->numFree);
    b->firstFree = firstFree;
    b->numFree = int16_t(numFree);
    if (numFree == int(itemsPerBlock_))
        retireBlock(b);
    else if (numFree > 0)
        pushHasFree(b);
}

void GCSizeClassAlloc::finishLazySweep() {
    while (needsSweep_)
        sweepBlockLazily(needsSweep_);
}

void GCSizeClassAlloc::clearMarks() {
    for (GCBlock* b = firstBlock_; b; b = b->nextBlock())
        clearBlockMarks(b);
}

void GCSizeClassAlloc::forEachMarked(void (*fn)(void* arg, void* object), void* arg) {
    for (GCBlock* b = firstBlock_; b; b = b->nextBlock()) {
        char* item = b->firstItem;
        for (uint32_t i = 0; i < itemsPerBlock_; i++, item += itemSize_) {
            uint8_t m = markOf(b, item);
            if ((m & kFreeItem) == kMarked)
                fn(arg, item);
        }
    }
}

} // namespace QzGC
