/*
 * Builds and tears down a collector and provides what allocation, marking and sweeping rest on:
 * pages and their two-bit kinds, mark-byte arrays, lists of roots and observers, the entry lock
 * and a scratch stack. allocBlock takes pages from the heap and records them in the page map,
 * which free and findObjectStart read to turn an address into an object. Emptied blocks wait on
 * two lists until freeCollectedBlocks keeps them for their classes or hands them back. A thread
 * enters the collector before working with it, and the outermost enter and leave are also where
 * requested collections and reaps run. When an out-of-memory abort unwinds through GCScopedEnter,
 * resetAfterAbort drops the unfinished cycle before the lock is released.
 */
#include "gc/GC.h"
#include "gc/FakeStack.h"

#include "gc/GCAlloc.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCLargeAlloc.h"
#include "gc/GCObject.h"
#include "gc/GCObserver.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/PerformanceCounter.h"
#include "gc/SystemAlloc.h"
#include "gc/VMPI.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace QzGC {

namespace {
// Entry i serves requests of 8*i+1 to 8*(i+1) bytes and holds the first class that fits the upper
// end. A request of 130 bytes reads entry 16, which covers up to 136, and gets class 16 with items
// of 144 bytes. cls only moves forward, so kSizeClasses must stay in ascending order.
constexpr std::array<uint8_t, GC::kSizeClassSteps> sizeClassIndexTable() {
    std::array<uint8_t, GC::kSizeClassSteps> v{};
    int cls = 0;
    for (size_t i = 0; i < v.size(); i++) {
        while (GC::kSizeClasses[cls] < 8 * (i + 1))
            cls++;
        v[i] = uint8_t(cls);
    }
    return v;
}
} // namespace

// constinit forces the table to be computed at compile time. If the last size class were smaller
// than the last step, the build would fail rather than the loop read past kSizeClasses.
constinit const std::array<uint8_t, GC::kSizeClassSteps> GC::kSizeClassIndexTable = sizeClassIndexTable();

std::atomic<int> GC::anyMarking_{0};
std::atomic<int> GC::anyPresweep_{0};

// The early return keeps the shared count balanced: a collector adds at most one, however often it
// is told the same state. resetAfterAbort relies on this when it switches presweep off without
// knowing whether it was on.
void GC::setPresweep(bool on) {
    if (presweep_ == on)
        return;
    presweep_ = on;
    if (on)
        anyPresweep_.fetch_add(1, std::memory_order_relaxed);
    else
        anyPresweep_.fetch_sub(1, std::memory_order_relaxed);
}

namespace {
thread_local GC* t_currentGC = nullptr;
// The address of this variable differs between live threads and is not null, so it serves as a
// thread id and leaves 0 free to mean "no owner" in owner_.
thread_local char t_threadTag;
uintptr_t currentThreadId() { return reinterpret_cast<uintptr_t>(&t_threadTag); }
} // namespace

// A segment of the scratch stack: registered as a dynamic-size root that
// covers the part in use.
struct GC::StackSegment : public GCRoot {
    // The usable bytes follow the object directly, so a segment has to be constructed in a block
    // of sizeof(StackSegment) + cap bytes, as stackAllocPush does.
    StackSegment(GC* gc, StackSegment* prevSeg, size_t cap)
        : GCRoot(gc, reinterpret_cast<char*>(this) + sizeof(StackSegment), cap, GCRoot::kDynamicSize, true),
          prev(prevSeg),
          capacity(cap) {}
    // Marking sees just the bytes below top; whatever popped frames left above it keeps nothing
    // alive.
    size_t size() const override { return top; }
    char* data() { return reinterpret_cast<char*>(this + 1); }
    StackSegment* prev;
    size_t capacity;
    size_t top = 0;
};

void* GC::operator new(size_t size) { return systemAlloc(size, kSystemAllocZero); }
void GC::operator delete(void* p) { systemFree(p); }

GC::GC(GCHeap* heap, const GCConfig& config)
    : heap_(heap),
      config_(config),
      disabled_(config.mode == GCConfig::kDisabled),
      greedy_(config.mode == GCConfig::kGreedy),
      incremental_(config.mode == GCConfig::kIncremental),
      drc_(config.drc && config.mode != GCConfig::kDisabled),
      incrementalValidation_(config.incrementalValidation),
      policy_(this, heap, config),
      creationTicks_(performanceCounter()),
      weakRefs_(16),
      markStack_(heap),
      barrierStack_(heap),
      arenaBase_(reinterpret_cast<uintptr_t>(heap->arenaBase())),
      zct_(this) {
    zct_.init(!drc_);
    for (int cls = 0; cls < kNumSizeClasses; cls++) {
        uint32_t sz = kSizeClasses[cls];
        // The three flags stand for pointers, reference counts and finalization. Counted items
        // have all three set.
        allocs_[kFamilyPointers][cls] = new GCSizeClassAlloc(this, sz, cls, true, false, false);
        allocs_[kFamilyPointersFinalized][cls] = new GCSizeClassAlloc(this, sz, cls, true, false, true);
        allocs_[kFamilyRC][cls] = new GCSizeClassAlloc(this, sz, cls, true, true, true);
        allocs_[kFamilyOpaque][cls] = new GCSizeClassAlloc(this, sz, cls, false, false, false);
        allocs_[kFamilyOpaqueFinalized][cls] = new GCSizeClassAlloc(this, sz, cls, false, false, true);
    }
    // Boxed numbers come from the 8-byte pointer-free class, whose items hold exactly one double.
    doubleAlloc_ = allocs_[kFamilyOpaque][0];
    doubleAlloc_->setRun(&doubleRun_);
    largeAlloc_ = new GCLargeObjectAlloc(this);
    stackSegment_ = nullptr;
    // Creates the first scratch segment up front. The saved frame has no segment, so the pop takes
    // the branch that keeps the first one and merely resets its top to 0.
    GCStackAllocFrame first;
    stackAllocPush(1000, first);
    stackAllocPop(first);
    {
        GCScopedEnter enter(this);
        void* mem = alloc(sizeof(GCWeakRef), 0);
        emptyWeakRef_ = ::new (mem) GCWeakRef(nullptr);
        // neutralizeRootItem writes this object's address over mark-stack entries that must no
        // longer be followed, so it has to be set before a root can be withdrawn during marking.
        markStack_.setDeadItem(reinterpret_cast<uintptr_t>(emptyWeakRef_));
        barrierStack_.setDeadItem(reinterpret_cast<uintptr_t>(emptyWeakRef_));
    }
    heap_->addGC(this);
    // Comes last because a status change may call straight back into Collect, which needs the
    // allocators, the mark stacks and the empty weak reference in place.
    heap_->addStatusListener(this);
}

GC::~GC() {
    while (stackSegment_) {
        StackSegment* s = stackSegment_;
        stackSegment_ = s->prev;
        s->~StackSegment();
        systemFree(s);
    }
    GC* previous = nullptr;
    // A collector that stayed current would make GCScopedEnter below do nothing, since it skips
    // the thread's current collector. That is why previous becomes null when this collector is the
    // current one.
    if (heldByCurrentThread()) {
        // Leave completely: the destructor enters afresh for the final sweep.
        previous = t_currentGC == this ? nullptr : t_currentGC;
        while (entryCount_ > 0)
            leave(this, false, previous);
    }
    heap_->removeGC(this);
    heap_->removeStatusListener(this);
    // From here doPendingWork returns at once, so entering and leaving for the final sweep starts
    // neither a collection nor a reap, and gclog omits the heap dump.
    destroying_ = true;
    {
        GCScopedEnter enter(this);
        finalSweep();
    }
    // The allocators go after the final sweep, which still needs them. Each pointer is nulled as
    // it goes, and getBytesInUse skips null ones.
    for (auto& family : allocs_) {
        for (GCSizeClassAlloc*& a : family) {
            delete a;
            a = nullptr;
        }
    }
    delete largeAlloc_;
    largeAlloc_ = nullptr;
    while (bitsPages_) {
        // The link to the next page lies in the page itself and must be read before the page is
        // freed.
        void* next = *static_cast<void**>(bitsPages_);
        heap_->free(bitsPages_);
        policy_.signalBlockDeallocation(1);
        bitsPages_ = next;
    }
    for (uint8_t*& p : pageMap_) {
        if (p) {
            heap_->free(p);
            p = nullptr;
        }
    }
    {
        SpinLockGuard g(rootLock_);
        // Roots still linked here are owned elsewhere, so they are detached and not deleted.
        // Clearing gc_ and the mark-stack pointers leaves them no way back into the collector's
        // memory.
        for (GCRoot* list : {roots_, stackRoots_}) {
            for (GCRoot* r = list; r;) {
                GCRoot* next = r->next_;
                r->gc_ = nullptr;
                r->next_ = r->prev_ = nullptr;
                r->markStackItem_ = r->markStackSentinel_ = nullptr;
                r = next;
            }
        }
        roots_ = stackRoots_ = nullptr;
    }
    for (GCObserver* o = observers_; o;) {
        GCObserver* next = o->next_;
        o->gc_ = nullptr;
        o->next_ = o->prev_ = nullptr;
        o = next;
    }
    observers_ = nullptr;
    zct_.destroy();
}

// ---- The process's collectors ---------------------------------------------------

namespace {
// The mutex and the list below are created on first use and not destroyed, so a collector with
// static lifetime can still register before main or unregister at exit.
std::mutex& collectorsLock() {
    static std::mutex* m = new std::mutex();
    return *m;
}
std::vector<GC*>& liveCollectors() {
    static auto* v = new std::vector<GC*>();
    return *v;
}
} // namespace

GC::Registration::Registration(GC* collector) : gc(collector) {
    std::lock_guard<std::mutex> hold(collectorsLock());
    std::vector<GC*>& live = liveCollectors();
    live.push_back(gc);
    // Stored under the lock so that it agrees with the list: the first collector is named, and a
    // second one replaces the name with null, which sends GetGC to the page header.
    only_.store(live.size() == 1 ? gc : nullptr, std::memory_order_seq_cst);
}

GC::Registration::~Registration() {
    std::lock_guard<std::mutex> hold(collectorsLock());
    std::vector<GC*>& live = liveCollectors();
    for (size_t i = 0; i < live.size(); i++) {
        if (live[i] == gc) {
            live.erase(live.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    // With A and B alive, destroying A names B again; destroying the last collector stores null.
    only_.store(live.size() == 1 ? live[0] : nullptr, std::memory_order_seq_cst);
}

// ---- Allocation ----------------------------------------------------------------

// GC::alloc is defined beside the size classes' allocation (GCAlloc.cpp), which
// it takes inline.

void* GC::allocDoubleSlow(double value) {
    // No null check is needed: without kCanFail, alloc does not return null.
    void* p = alloc(sizeof(double), 0);
    std::memcpy(p, &value, sizeof value);
    return p;
}

void GC::flushRuns() {
    if (doubleAlloc_)
        doubleAlloc_->flushRun();
}

void GC::budgetExhausted() {
    // Items waiting in the run were charged when it was filled, and flushing gives that charge
    // back. With a budget of -100 and 30 unused 8-byte items, the refund of 240 leaves 140 and no
    // collection is due.
    if (doubleRun_.head) {
        doubleAlloc_->flushRun();
        if (policy_.minorRemaining >= 0)
            return;
    }
    CollectionWork();
}

void* GC::allocExtra(size_t size, size_t extra, int flags) {
    // Compares by subtraction because size + extra could wrap round to a small number and yield an
    // object far too short. An overflow aborts even when kCanFail is given.
    if (extra > SIZE_MAX - size)
        heap_->abortObjectTooLarge();
    return alloc(size + extra, flags);
}

// Shortcut without the page-map checks of GC::free: the caller must pass the exact start of an
// item, not null and not an interior pointer.
[[gnu::hot]] void freeItemStart(void* item) {
    // Small blocks mark one byte per item of up to 2 KB; a large object's
    // header always has the page shift.
    GCBlockHeader* h = blockHeaderOf(item);
    if (h->bitsShift < 12)
        static_cast<GCSizeClassAlloc*>(h->alloc)->free(item);
    else
        h->gc->free(item);
}

void GC::free(void* ptr) {
    if (!ptr)
        return;
    // An address outside this collector's pages, or in a continuation page of a large object,
    // matches neither branch below and is ignored.
    uint8_t kind = pageMapKind(ptr);
    if (kind == kGCSmallPage) {
        GCBlock* b = reinterpret_cast<GCBlock*>(blockHeaderOf(ptr));
        GCSizeClassAlloc* a = static_cast<GCSizeClassAlloc*>(b->alloc);
        uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
        // Only an item start may be freed; anything else is ignored.
        if (p < reinterpret_cast<uintptr_t>(b->firstItem) || a->itemAt(b, a->itemIndex(b, p)) != ptr)
            return;
        a->free(ptr);
    } else if (kind == kGCLargeFirst) {
        GCLargeBlock* b = GCLargeObjectAlloc::blockOf(ptr);
        if (b->object() == ptr)
            largeAlloc_->free(ptr);
    }
}

void* GC::findObjectStart(const void* ptr) const {
    uint8_t kind = pageMapKind(ptr);
    uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
    switch (kind) {
    case kGCSmallPage: {
        GCBlock* b = reinterpret_cast<GCBlock*>(a & ~kGCPageMask);
        // An address in the block header belongs to no item.
        if (a < reinterpret_cast<uintptr_t>(b->firstItem))
            return nullptr;
        GCSizeClassAlloc* al = static_cast<GCSizeClassAlloc*>(b->alloc);
        return al->itemAt(b, al->itemIndex(b, a));
    }
    case kGCLargeFirst:
    case kGCLargeContinuation: {
        uintptr_t page = a & ~kGCPageMask;
        // Continuation pages carry no header, so the walk steps back until it meets another kind.
        // A pointer into the third page of an object takes two steps, and the cost grows with the
        // distance from the first page.
        while (pageMapKind(reinterpret_cast<void*>(page)) == kGCLargeContinuation)
            page -= kGCPageSize;
        if (pageMapKind(reinterpret_cast<void*>(page)) != kGCLargeFirst)
            return nullptr;
        // An address inside the large header lies before the object. The test applies to the first
        // page alone, because the other pages hold object bytes from their start.
        if (kind == kGCLargeFirst && a - page < kLargeHeaderSize)
            return nullptr;
        return reinterpret_cast<GCLargeBlock*>(page)->object();
    }
    default:
        return nullptr;
    }
}

// The null tests allow a call while the allocators are not all built or are already being deleted.
size_t GC::getBytesInUse() const {
    size_t total = largeAlloc_ ? largeAlloc_->bytesInUse() : 0;
    for (const auto& family : allocs_) {
        for (GCSizeClassAlloc* a : family) {
            if (a)
                total += a->bytesInUse();
        }
    }
    return total;
}

// External memory draws on the same budget as collector objects, so this call can start collection
// work. Objects the caller still needs must be reachable by then.
void GC::reportExternalAlloc(size_t bytes, int kind) {
    external_[kind & 1] += bytes;
    policy_.signalExternalAllocation(bytes);
    policy_.minorRemaining -= int64_t(bytes);
    if (policy_.minorRemaining < 0)
        budgetExhausted();
}

void GC::reportExternalFree(size_t bytes, int kind) {
    size_t& e = external_[kind & 1];
    // Clamps at zero, so that releasing 500 bytes with 300 recorded leaves 0 and does not wrap.
    e = bytes > e ? 0 : e - bytes;
    policy_.signalExternalDeallocation(bytes);
    policy_.minorRemaining += int64_t(bytes);
}

// ---- Pages, the page map and mark-byte arrays -----------------------------------------

uint8_t* GC::pageMapEntryFor(uintptr_t a, bool create) {
    uintptr_t off = a - arenaBase_;
    uint8_t*& page = pageMap_[off >> 26];
    if (!page && create)
        page = static_cast<uint8_t*>(heap_->alloc(1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kNoOOMHandling));
    return page;
}

void GC::setPageMap(void* start, size_t pages, uint8_t firstKind) {
    uintptr_t a = reinterpret_cast<uintptr_t>(start);
    for (size_t i = 0; i < pages; i++, a += kGCPageSize) {
        uint8_t kind = firstKind;
        if (i > 0 && firstKind == kGCLargeFirst)
            kind = kGCLargeContinuation;
        uint8_t* page = pageMapEntryFor(a, true);
        uintptr_t off = a - arenaBase_;
        // For offset 0x5000, the sixth page of the arena, this selects byte 1 and the shift below
        // is 2, so the kind goes into bits 2 and 3. pageMapKind decodes the same layout, and the
        // two must change together.
        uint8_t& byte = page[(off >> 14) & 0xFFF];
        int shift = int((off >> 12) & 3) * 2;
        byte = uint8_t((byte & ~(3 << shift)) | (kind << shift));
    }
    uintptr_t s = reinterpret_cast<uintptr_t>(start);
    // The bounds let pageMapKind reject most foreign addresses before it indexes pageMap_. They
    // just widen here, and clearPageMap leaves them alone.
    if (s < memStart_)
        memStart_ = s;
    if (a > memEnd_)
        memEnd_ = a;
}

void GC::clearPageMap(void* start, size_t pages) {
    uintptr_t a = reinterpret_cast<uintptr_t>(start);
    for (size_t i = 0; i < pages; i++, a += kGCPageSize) {
        uint8_t* page = pageMapEntryFor(a, false);
        if (!page)
            continue;
        uintptr_t off = a - arenaBase_;
        int shift = int((off >> 12) & 3) * 2;
        page[(off >> 14) & 0xFFF] &= uint8_t(~(3 << shift));
    }
}

void* GC::allocBlock(size_t pages, uint8_t firstKind, bool zero, bool canFail) {
    int flags = GCHeap::kExpand | (zero ? GCHeap::kZero : 0) | (canFail ? GCHeap::kCanFail : 0);
    void* p = heap_->alloc(pages, flags);
    if (!p)
        return nullptr;
    // Both the first and the last byte are checked because pageMap_ is indexed by the distance
    // from arenaBase_; a page outside the arena would index beyond the array.
    if (!heap_->inArena(p) || !heap_->inArena(static_cast<char*>(p) + pages * kGCPageSize - 1))
        heap_->abortInconsistentHeap("collector page outside the heap's range");
    setPageMap(p, pages, firstKind);
    policy_.signalBlockAllocation(pages);
    return p;
}

void GC::freeBlock(void* block, size_t pages) {
    // The kinds are cleared before the heap gets the pages back, so that a lookup cannot take
    // pages that already have a new user for collector pages.
    clearPageMap(block, pages);
    heap_->free(block);
    policy_.signalBlockDeallocation(pages);
}

namespace {
// Bytes needed to mark one block: one per 2^shift bytes, the largest power of two not above the
// item size. For 24-byte items shift is 4, giving 256 bytes, and no two items share one. Items of
// 1968 bytes would need 4, which is raised to 8 so that a free array can hold its list link.
size_t bitsBytesFor(int cls) {
    uint32_t size = GC::kSizeClasses[cls];
    uint32_t shift = 0;
    while ((2u << shift) <= size)
        shift++;
    size_t bytes = kGCPageSize >> shift;
    return bytes < sizeof(void*) ? sizeof(void*) : bytes;
}
} // namespace

uint8_t* GC::allocBits(int sizeClass, size_t bytes) {
    (void)bytes;
    // A recycled array still carries the list link in its first word; nothing here clears it.
    if (uint8_t* b = bitsFreeLists_[sizeClass]) {
        bitsFreeLists_[sizeClass] = *reinterpret_cast<uint8_t**>(b);
        return b;
    }
    size_t need = bitsBytesFor(sizeClass);
    if (size_t(bitsTop_ - bitsNext_) < need) {
        // Hand the remainder to the largest class whose arrays still fit.
        size_t left = size_t(bitsTop_ - bitsNext_);
        // Classes ascend in item size, so their arrays shrink and the first that fits is the
        // largest. With 240 bytes left, items of 8 to 24 bytes need 512 or 256, so the 32-byte
        // class receives an array of 128.
        for (int c = 0; c < kNumSizeClasses && left >= sizeof(void*); c++) {
            size_t n = bitsBytesFor(c);
            if (n <= left) {
                *reinterpret_cast<uint8_t**>(bitsNext_) = bitsFreeLists_[c];
                bitsFreeLists_[c] = reinterpret_cast<uint8_t*>(bitsNext_);
                break;
            }
        }
        void* page = heap_->alloc(1, GCHeap::kExpand | GCHeap::kNoOOMHandling);
        policy_.signalBlockAllocation(1);
        *static_cast<void**>(page) = bitsPages_;
        bitsPages_ = page;
        // The first word links the page into bitsPages_ for the destructor; arrays start after the
        // second.
        bitsNext_ = static_cast<char*>(page) + sizeof(void*) * 2;
        bitsTop_ = static_cast<char*>(page) + kGCPageSize;
    }
    uint8_t* b = reinterpret_cast<uint8_t*>(bitsNext_);
    bitsNext_ += need;
    return b;
}

void GC::freeBits(uint8_t* bits, int sizeClass) {
    *reinterpret_cast<uint8_t**>(bits) = bitsFreeLists_[sizeClass];
    // The lists are kept by class, and allocBits hands entries out without checking their length,
    // so sizeClass must be the one the array was allocated for.
    bitsFreeLists_[sizeClass] = bits;
}

bool GC::obtainQuickListBudget(size_t bytes) {
    int64_t need = int64_t(bytes);
    // Asks allocators in turn to coalesce until enough budget has come back, for at most one full
    // round of 5 * 40 = 200. The position persists between calls, so the same allocators are not
    // drained first each time. Index 85 means family 2, class 5.
    for (int i = 0; i < kNumFamilies * kNumSizeClasses && quickListBudget_ < need; i++) {
        int idx = quickListRoundRobin_;
        quickListRoundRobin_ = (quickListRoundRobin_ + 1) % (kNumFamilies * kNumSizeClasses);
        if (GCSizeClassAlloc* a = allocs_[idx / kNumSizeClasses][idx % kNumSizeClasses])
            a->coalesceQuickList();
    }
    // On failure nothing has been deducted, and the caller must do without the budget.
    if (quickListBudget_ < need)
        return false;
    quickListBudget_ -= need;
    return true;
}

void GC::coalesceAllQuickLists() {
    for (auto& family : allocs_) {
        for (GCSizeClassAlloc* a : family)
            a->coalesceQuickList();
    }
}

void GC::addBlockToFree(GCBlock* b) {
    b->next = blocksToFree_;
    blocksToFree_ = b;
}

void GC::addLargeToFree(GCLargeBlock* b) {
    b->next = largeToFree_;
    largeToFree_ = b;
}

void GC::freeCollectedBlocks(size_t& pagesReturned) {
    // Up to the smallest cycle's volume of emptied blocks stays with their
    // classes for the next cycle, which would take as many pages again (a
    // fixed amount, so the pages held after a collection do not follow the
    // load factor); greedy mode and a heap near its limits give everything
    // back.
    size_t keep = 0;
    if (!greedy_ && !explicitCollection_ && heap_->getStatus() == kMemNormal)
        keep = policy_.lowerLimit;
    while (GCBlock* b = blocksToFree_) {
        // Unlinked before anything else, because keeping or freeing the block may reuse its link
        // or release its memory.
        blocksToFree_ = b->nextBlock();
        GCSizeClassAlloc* a = static_cast<GCSizeClassAlloc*>(b->alloc);
        // With a limit of 16 and 20 emptied blocks, 16 stay with their classes and 4 go back. Kept
        // blocks do not count in pagesReturned.
        if (keep > 0) {
            keep--;
            a->keepSweptBlock(b);
            continue;
        }
        a->dropBitsCache();
        // Inline mark bytes disappear with the page; a separate array has to return to its class's
        // list or it would be lost until the collector is destroyed.
        if (!a->bitsInline())
            freeBits(b->bits, a->classIndex_);
        freeBlock(b, 1);
        pagesReturned++;
    }
    while (GCLargeBlock* b = largeToFree_) {
        largeToFree_ = b->nextLarge();
        size_t pages = GCLargeObjectAlloc::pagesOf(b);
        freeBlock(b, pages);
        pagesReturned += pages;
    }
}

// ---- Roots and observers ---------------------------------------------------------------

void GC::addRoot(GCRoot* root, bool stackMemory) {
    SpinLockGuard g(rootLock_);
    GCRoot*& head = stackMemory ? stackRoots_ : roots_;
    root->prev_ = nullptr;
    root->next_ = head;
    if (head)
        head->prev_ = root;
    head = root;
}

void GC::removeRoot(GCRoot* root) {
    SpinLockGuard g(rootLock_);
    // Done before unlinking and under the same lock: the mark stack may still hold entries for
    // memory that its owner is about to release.
    neutralizeRootItem(root);
    GCRoot*& head = root->stackMemory_ ? stackRoots_ : roots_;
    if (root->prev_)
        root->prev_->next_ = root->next_;
    else if (head == root)
        head = root->next_;
    if (root->next_)
        root->next_->prev_ = root->prev_;
    root->next_ = root->prev_ = nullptr;
}

// The entries may lie in the middle of the mark stack, where they cannot be popped, so their words
// are overwritten in place: four for the item, two for the sentinel. The caller holds rootLock_.
void GC::neutralizeRootItem(GCRoot* root) {
    uintptr_t dead = markStack_.deadItem();
    if (root->markStackItem_) {
        for (int i = 0; i < 4; i++)
            root->markStackItem_[i] = dead;
    }
    if (root->markStackSentinel_) {
        for (int i = 0; i < 2; i++)
            root->markStackSentinel_[i] = dead;
    }
    root->markStackItem_ = root->markStackSentinel_ = nullptr;
}

void GC::clearRootItems() {
    SpinLockGuard g(rootLock_);
    for (GCRoot* list : {roots_, stackRoots_}) {
        // These pointers lead into mark-stack storage. Left set after the stack is cleared, they
        // would let a later removeRoot overwrite unrelated entries.
        for (GCRoot* r = list; r; r = r->next_)
            r->markStackItem_ = r->markStackSentinel_ = nullptr;
    }
}

void GC::addObserver(GCObserver* o) {
    o->prev_ = nullptr;
    o->next_ = observers_;
    if (observers_)
        observers_->prev_ = o;
    observers_ = o;
}

void GC::removeObserver(GCObserver* o) {
    if (o->prev_)
        o->prev_->next_ = o->next_;
    else if (observers_ == o)
        observers_ = o->next_;
    if (o->next_)
        o->next_->prev_ = o->prev_;
    o->next_ = o->prev_ = nullptr;
}

// ---- Entry -------------------------------------------------------------------------------

GC* GC::GetCurrent() { return t_currentGC; }

// The answer is stable although other threads change owner_: no other thread stores this thread's
// id, and this thread cannot leave while it is asking.
bool GC::heldByCurrentThread() const { return owner_.load(std::memory_order_acquire) == currentThreadId(); }

bool GC::enter(GC* gc, AbortUnwindObject* unwindObject, bool runPendingWork, bool tryOnly) {
    uintptr_t me = currentThreadId();
    // The owner test makes entry recursive; without it a nested call would spin forever on a lock
    // its own thread holds. False is returned just for tryOnly when the lock is taken.
    if (gc->owner_.load(std::memory_order_acquire) != me) {
        if (tryOnly) {
            if (!gc->lock_.tryLock())
                return false;
        } else {
            gc->lock_.lock();
        }
        gc->owner_.store(me, std::memory_order_release);
    }
    GCEnterFrame* frame = GCEnterFrame::current();
    t_currentGC = gc;
    if (frame)
        frame->setCurrentGC(gc);
    // Only the outermost entry records the unwind object and the stack position. Pending work runs
    // last because it may collect, and needs the entry state complete.
    if (gc->entryCount_++ == 0) {
        if (unwindObject && frame && !unwindObject->isRegistered())
            frame->addUnwindObject(unwindObject);
        gc->enterObject_ = unwindObject;
        gc->stackEnter_ = __builtin_frame_address(0);
        if (runPendingWork)
            gc->doPendingWork();
    }
    return true;
}

void GC::leave(GC* gc, bool runPendingWork, GC* previousGC) {
    // An unmatched leave, or one from a thread that does not hold the collector, is ignored.
    if (gc->entryCount_ <= 0 || !gc->heldByCurrentThread())
        return;
    // Pending work runs while the count is still 1, so the lock is held and this collector is
    // still current.
    if (gc->entryCount_ == 1) {
        if (runPendingWork)
            gc->doPendingWork();
        if (gc->enterObject_)
            gc->enterObject_->removeFromFrame();
    }
    t_currentGC = previousGC;
    if (GCEnterFrame* frame = GCEnterFrame::current())
        frame->setCurrentGC(previousGC);
    if (--gc->entryCount_ == 0) {
        gc->enterObject_ = nullptr;
        gc->stackEnter_ = nullptr;
        // The owner is cleared before the unlock. In the other order the next thread could store
        // its id first and have it overwritten with 0.
        gc->owner_.store(0, std::memory_order_release);
        gc->lock_.unlock();
    }
}

// Neither path scans the stack, so an object referenced just from there may be freed. enter and
// leave therefore call this at the outermost level alone.
void GC::doPendingWork() {
    if (destroying_)
        return;
    if (policy_.collectionRequested) {
        // A requested collection frees what nothing reaches at the request.
        // A cycle already under way may have marked such objects while they
        // were still reachable (how far it got depends on its time slices),
        // so it is finished first and a fresh cycle follows.
        if (marking_)
            Collect(false, GCPolicyManager::kEndFinalizeAndSweep);
        Collect(false, GCPolicyManager::kEndFinalizeAndSweep);
    } else
        zct_.reap(false);
}

void GC::onMemoryStatusChange(MemoryStatus, MemoryStatus newStatus) {
    if (newStatus != kMemFreeRequest)
        return;
    if (heldByCurrentThread()) {
        // The thread is in the middle of using the collector, so objects may be referenced from
        // its frames alone and the stack must be scanned.
        Collect(true, GCPolicyManager::kEndFinalizeAndSweep);
        return;
    }
    // Does not wait: if another thread holds the collector, this request passes without a
    // collection from it.
    GCScopedEnter enter(this, GCScopedEnter::kTryOnly);
    if (enter.entered())
        Collect(false, GCPolicyManager::kEndFinalizeAndSweep);
}

namespace {
struct UnlockedCall {
    GC* gc;
    void (*fn)(void*);
    void* data;
};
} // namespace

// Runs fn with the collector released, so other threads may enter and collect meanwhile. The
// caller's stack, with the registers spilled into it, is registered as a root for that time, which
// keeps objects held in its frames alive.
void GC::callUnlocked(void (*fn)(void*), void* data) {
    UnlockedCall call{this, fn, data};
    withStackRange(
        [](void* arg, void* low, void* high) {
            UnlockedCall* c = static_cast<UnlockedCall*>(arg);
            GC* gc = c->gc;
            GCRoot root(gc, low, size_t(static_cast<char*>(high) - static_cast<char*>(low)), GCRoot::kDynamicSize,
                        true);
            // Sanitized builds keep locals in fake frames off the stack too.
            struct FakeRoots {
                GC* gc;
                std::vector<std::unique_ptr<GCRoot>> roots;
            } fake{gc, {}};
            forEachFakeFrame(
                low, high,
                [](void* a, void* beg, void* end) {
                    FakeRoots* f = static_cast<FakeRoots*>(a);
                    f->roots.push_back(std::make_unique<GCRoot>(
                        f->gc, beg, size_t(static_cast<char*>(end) - static_cast<char*>(beg)), 0, true));
                },
                &fake);
            if (!gc->heldByCurrentThread()) {
                c->fn(c->data);
                return;
            }
            // The whole nesting depth is put aside: a count of 3 drops to 0 for the call and
            // returns to 3 afterwards, so the outer leaves still match.
            int count = gc->entryCount_;
            AbortUnwindObject* uw = gc->enterObject_;
            void* stackEnter = gc->stackEnter_;
            GC* current = t_currentGC;
            // While the lock is released, an abort inside fn must not unwind an entry that is not
            // in force.
            if (uw)
                uw->removeFromFrame();
            gc->entryCount_ = 0;
            gc->enterObject_ = nullptr;
            gc->owner_.store(0, std::memory_order_release);
            gc->lock_.unlock();
            // With no current collector, a GCScopedEnter inside fn really takes the lock instead
            // of assuming it is held.
            t_currentGC = nullptr;
            c->fn(c->data);
            // The lock comes first; the fields restored below may have been used by another thread
            // in the meantime.
            gc->lock_.lock();
            gc->owner_.store(currentThreadId(), std::memory_order_release);
            gc->entryCount_ = count;
            gc->enterObject_ = uw;
            gc->stackEnter_ = stackEnter;
            t_currentGC = current;
            GCEnterFrame* frame = GCEnterFrame::current();
            if (frame)
                frame->setCurrentGC(current);
            if (uw && frame && !uw->isRegistered())
                frame->addUnwindObject(uw);
        },
        &call);
}

// Runs with the collector still held. The policy phase and the zero count table are reset whether
// or not a cycle was under way, since a reap can be interrupted as well.
void GC::resetAfterAbort() {
    policy_.resetPhase();
    zct_.resetAfterAbort();
    if (marking_ || sweeping_) {
        // Roots forget their mark-stack entries before the stacks holding them are emptied.
        clearRootItems();
        markStack_.clear();
        barrierStack_.clear();
        size_t pages = 0;
        freeCollectedBlocks(pages);
        clearAllMarks();
        for (auto& family : allocs_) {
            for (GCSizeClassAlloc* a : family)
                a->sweptThisSweep = false;
        }
        largeAlloc_->sweepRunning = false;
        sweeping_ = false;
        setPresweep(false);
        setMarking(false);
    }
    // The code that would have lowered these counters was skipped by the unwinding. A leftover
    // markerActive_ would make collecting() report true from then on.
    markStackOverflow_ = false;
    markerActive_ = 0;
    exactScanDepth_ = 0;
}

GCScopedEnter::GCScopedEnter(GC* gc, int mode) {
    // For the collector already current, the scope does nothing: entered() stays false and the
    // destructor leaves nothing. The previous collector is read before enter replaces it.
    if (gc && gc != GC::GetCurrent()) {
        GC* previous = GC::GetCurrent();
        if (GC::enter(gc, this, true, mode == kTryOnly)) {
            entered_ = gc;
            previous_ = previous;
        }
    }
}

GCScopedEnter::~GCScopedEnter() {
    if (entered_)
        GC::leave(entered_, true, previous_);
    entered_ = nullptr;
}

void GCScopedEnter::unwind() {
    if (!entered_)
        return;
    GC* gc = entered_;
    // Cleared first, so that a destructor running later does not leave a second time. The reset
    // comes before leave because leave releases the lock.
    entered_ = nullptr;
    gc->resetAfterAbort();
    GC::leave(gc, false, previous_);
}

// ---- Scratch stack -------------------------------------------------------------------------

void* GC::stackAllocPush(size_t size, GCStackAllocFrame& frame) {
    // Rounding 0xFFFFFFF9 up to a multiple of 8 would no longer fit in 32 bits, so sizes from
    // there on abort.
    if (size >= 0xFFFFFFF9u)
        heap_->abortObjectTooLarge();
    size = (size + 7) & ~size_t(7);
    // The position is saved before a segment may be added. With 800 of 1000 bytes used, a request
    // for 300 rounds to 304, does not fit and opens a new segment; the frame still names the old
    // one with top 800.
    frame.segment = stackSegment_;
    frame.top = stackSegment_ ? stackSegment_->top : 0;
    if (!stackSegment_ || stackSegment_->capacity - stackSegment_->top < size) {
        size_t cap = size < 1000 ? 1000 : size;
        cap = (cap + 7) & ~size_t(7);
        void* mem = systemAlloc(sizeof(StackSegment) + cap, kSystemAllocZero);
        stackSegment_ = ::new (mem) StackSegment(this, stackSegment_, cap);
    }
    char* p = stackSegment_->data() + stackSegment_->top;
    stackSegment_->top += size;
    // Popped memory keeps its old contents, and stale words would be scanned as pointers once top
    // covers them.
    std::memset(p, 0, size);
    return p;
}

// Frames must be popped in reverse order. Segments newer than the saved one are freed, so popping
// the frame from the example above brings back the old segment with top 800. A frame saved before
// any segment existed empties the first one but keeps it.
void GC::stackAllocPop(const GCStackAllocFrame& frame) {
    while (stackSegment_ && stackSegment_ != frame.segment) {
        if (!frame.segment && !stackSegment_->prev)
            break; // keep the first segment
        StackSegment* s = stackSegment_;
        stackSegment_ = s->prev;
        s->~StackSegment();
        systemFree(s);
    }
    if (stackSegment_)
        stackSegment_->top = stackSegment_ == frame.segment ? frame.top : 0;
}

// ---- Statistics ---------------------------------------------------------------------------------

double GC::secondsSinceCreation() const {
    return double(performanceCounter() - creationTicks_) / double(performanceFrequency());
}

void GC::gclog(const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    // Text beyond 4095 characters is cut off. It is then passed on as an argument to "%s", so
    // percent signs in it are not interpreted again.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    platformLog("%s", buf);
    if (!destroying_)
        heap_->dumpMemoryInfo();
}

void GC::dumpStats() {
    size_t pageBytes = policy_.pagesOwned() * kGCPageSize;
    size_t inUse = getBytesInUse();
    GCHeap::statsLine("[mem] \tmanaged overhead ", pageBytes > inUse ? pageBytes - inUse : 0, pageBytes);
    uint64_t marked = policy_.bytesMarkedTotal();
    uint64_t markTicks = policy_.eventTotalTicks(GCPolicyManager::kEndStartIncrementalMark) +
                         policy_.eventTotalTicks(GCPolicyManager::kEndIncrementalMark);
    uint64_t markMillis = markTicks * 1000 / performanceFrequency();
    // Bytes divided by milliseconds * 1024 come close to megabytes per second: 1048576 bytes in 1
    // ms print as 1024. Less than a millisecond of marking prints no rate, which also avoids
    // dividing by zero.
    if (marked && markMillis)
        platformLog("[mem] \tmark rate %u mb/s\n", unsigned(marked / (markMillis * 1024)));
    platformLog("[mem] \tmark increments %d\n", markIncrements_);
    platformLog("[mem] \tsweeps %d \n", sweeps_);
    size_t overhead = 0;
    static const Family order[kNumFamilies] = {kFamilyRC, kFamilyPointers, kFamilyPointersFinalized, kFamilyOpaque,
                                               kFamilyOpaqueFinalized};
    for (Family f : order) {
        for (int cls = 0; cls < kNumSizeClasses; cls++) {
            GCSizeClassAlloc* a = allocs_[f][cls];
            size_t total = a->totalBytes();
            size_t used = a->bytesInUse();
            // Capped so that a class reporting more bytes used than it owns adds 0 instead of
            // wrapping.
            overhead += total - (used < total ? used : total);
            if (heap_->config().verbose && a->itemsInUse() > 0) {
                int eff = total ? int(used * 100 / total) : 100;
                // The counted family is tested first because its items contain pointers too and
                // would otherwise be labelled "gc".
                const char* label = f == kFamilyRC ? "rc" : a->containsPointers() ? "gc" : "opaque";
                platformLog("[mem] gc[%d] %s allocator:   %d%% efficiency %d bytes (%d kb) in use out of %d bytes (%d kb)\n",
                            int(a->itemSize()), label, eff, int(used), int(used / 1024), int(total),
                            int(total / 1024));
            }
        }
    }
    platformLog("Overhead %u bytes (%u kb)\n", unsigned(overhead), unsigned(overhead / 1024));
}

} // namespace QzGC
