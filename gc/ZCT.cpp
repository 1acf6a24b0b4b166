/*
 * Reference-counted objects whose heap count has dropped to zero are queued here and destroyed in
 * batches, except those pinned by the stack or by an observer. Each queued object carries its own
 * table index in its composite word, so remove can clear the slot without a search. reap pins
 * first, then pops entries from the top; destructors may queue further objects through add, and
 * the same loop takes those too. Pinned objects wait on a separate block list and re-enter the
 * table at the end. Emptied blocks go to a spare list that both the table and the pinned list draw
 * on.
 */
#include "gc/ZCT.h"

#include "gc/GC.h"
#include "gc/FakeStack.h"
#include "gc/GCAlloc.h"
#include "gc/GCObject.h"
#include "gc/GCObserver.h"
#include "gc/PerformanceCounter.h"

#include <cstring>

namespace QzGC {

ZeroCountTable::ZeroCountTable(GC* gc) : gc_(gc) {}

ZeroCountTable::~ZeroCountTable() { destroy(); }

// A disabled table still gets its block table but no entry block; add and reap both return early
// on the flag.
void ZeroCountTable::init(bool disabled) {
    disabled_ = disabled;
    table_ = static_cast<RCObject***>(
        gc_->heap()->alloc(kTablePages, GCHeap::kExpand | GCHeap::kZero | GCHeap::kNoOOMHandling));
    if (disabled_)
        return;
    if (RCObject** b = getBlock())
        table_[blocks_++] = b;
}

// Frees the storage only: objects still queued are not destroyed. The null table_ makes a second
// call, such as the destructor's after an explicit destroy, do nothing.
void ZeroCountTable::destroy() {
    if (!table_)
        return;
    GCHeap* heap = gc_->heap();
    for (uint32_t i = 0; i < blocks_; i++)
        heap->free(table_[i]);
    blocks_ = 0;
    releaseSpareBlocks();
    for (RCObject** b = pinnedHead_; b;) {
        RCObject** next = reinterpret_cast<RCObject**>(b[0]);
        heap->free(b);
        b = next;
    }
    pinnedHead_ = pinnedCurrent_ = nullptr;
    heap->free(table_);
    table_ = nullptr;
    count_ = 0;
}

RCObject** ZeroCountTable::getBlock() {
    if (spare_) {
        RCObject** b = static_cast<RCObject**>(spare_);
        spare_ = *static_cast<void**>(spare_);
        // Only the link word is cleared. A block that served the pinned list may still hold old
        // pointers, which is harmless because a slot is written before count_ or pinnedPos_ comes
        // to cover it.
        b[0] = nullptr;
        return b;
    }
    // May fail and never calls listeners: counting must not recurse into collection work.
    return static_cast<RCObject**>(gc_->heap()->alloc(
        kBlockPages, GCHeap::kExpand | GCHeap::kZero | GCHeap::kCanFail | GCHeap::kNoOOMHandling));
}

void ZeroCountTable::putSpare(RCObject** block) {
    *reinterpret_cast<void**>(block) = spare_;
    spare_ = block;
}

void ZeroCountTable::releaseSpareBlocks() {
    while (spare_) {
        void* next = *static_cast<void**>(spare_);
        gc_->heap()->free(spare_);
        spare_ = next;
    }
}

// Inline in add, which every new counted object goes through.
[[gnu::always_inline]] inline bool ZeroCountTable::addInternal(RCObject* object) {
    for (;;) {
        if (count_ < blocks_ * kEntriesPerBlock) {
            *slotAt(count_) = object;
            // During a reap kPinned survives queueing, so a pinned object whose count falls to
            // zero now is set aside when popped instead of being destroyed.
            uint32_t keep = RCObject::kKeep | (reaping_ ? uint32_t(RCObject::kPinned) : 0u);
            // The index sits above the low 8 bits: entry 1025 is stored as 1025 << 8 = 0x40100,
            // and slotAt later splits it into block 1, slot 1.
            object->setComposite((object->composite() & keep) | (count_ << 8) | RCObject::kQueued);
            count_++;
            return true;
        }
        if (blocks_ >= kMaxBlocks)
            return false;
        RCObject** b = getBlock();
        if (!b)
            return false;
        table_[blocks_++] = b;
    }
}

[[gnu::hot]] void ZeroCountTable::add(RCObject* object) {
    if (disabled_ || !table_)
        return;
    // An unmarked object seen during the sweep is being swept itself.
    if (gc_->sweeping() && !GC::IsMarked(object))
        return;
    for (;;) {
        if (count_ < blocks_ * kEntriesPerBlock) {
            addInternal(object);
            return;
        }
        // A full table is reaped before it may grow, and each reap grants one block of growth.
        // With 1024 entries in one block, the first overflow reaps; if room appears, the allowance
        // stays for the next overflow, which then adds a block without reaping. Inside a running
        // reap the table just grows, since reap does not nest.
        if (!reaping_ && (growthAllowance_ == 0 || count_ >= kMaxEntries)) {
            reap(true);
            growthAllowance_ = 1;
            if (count_ < blocks_ * kEntriesPerBlock)
                continue;
        }
        if (count_ < kMaxEntries && blocks_ < kMaxBlocks) {
            if (RCObject** b = getBlock()) {
                table_[blocks_++] = b;
                if (growthAllowance_ > 0)
                    growthAllowance_--;
                continue;
            }
        }
        return; // left to the mark-sweep collector
    }
}

// The slot becomes a hole that reap skips; count_ does not shrink, as other objects' indexes must
// stay valid. The comparison with the slot matters because an object already popped has index 0,
// where another object may sit.
[[gnu::hot]] void ZeroCountTable::remove(RCObject* object) {
    uint32_t index = object->zctIndex();
    if (index < count_) {
        RCObject** slot = slotAt(index);
        if (*slot == object)
            *slot = nullptr;
    }
    object->setComposite(object->composite() & ~(RCObject::kIndexMask | RCObject::kQueued));
}

bool ZeroCountTable::pinnedPush(RCObject* object) {
    constexpr uint32_t kPerBlock = kEntriesPerBlock - 1; // entry 0 links the blocks
    // Slots 1 to 1023 hold objects. New blocks go in at the head, so only pinnedCurrent_ can be
    // partly filled; walks over the list take pinnedPos_ as its length and 1023 for the others.
    if (!pinnedCurrent_ || pinnedPos_ == kPerBlock) {
        RCObject** b = getBlock();
        if (!b)
            return false;
        b[0] = reinterpret_cast<RCObject*>(pinnedHead_);
        pinnedHead_ = b;
        pinnedCurrent_ = b;
        pinnedPos_ = 0;
    }
    pinnedCurrent_[1 + pinnedPos_++] = object;
    return true;
}

void ZeroCountTable::removePinned(RCObject* object) {
    for (RCObject** b = pinnedHead_; b; b = reinterpret_cast<RCObject**>(b[0])) {
        uint32_t n = b == pinnedCurrent_ ? pinnedPos_ : kEntriesPerBlock - 1;
        // The scan goes on after a match, as an object queued again during the reap can be on the
        // list twice.
        for (uint32_t i = 1; i <= n; i++) {
            if (b[i] == object)
                b[i] = nullptr;
        }
    }
}

namespace {
void pinFrame(void* arg, void* low, void* high) { static_cast<GC*>(arg)->pinRange(low, high); }
void pinCallback(void* arg, void* low, void* high) {
    forEachFakeFrame(low, high, pinFrame, arg);
    pinFrame(arg, low, high);
}
} // namespace

// Pinning has to be complete before the first entry is popped, since the kPinned bit alone decides
// between keeping and destroying. With scanStack false the thread's stack is not scanned, so
// objects referenced only from there are not pinned by this call.
[[gnu::hot]] void ZeroCountTable::reap(bool scanStack) {
    if (gc_->sweeping() || reaping_ || count_ == 0 || disabled_)
        return;
    reaping_ = true;
    freedWithReaped_ = 0;
    GCHooks* hooks = gc_->hooks();
    hooks->spanBegin(".gc.Reap");
    gc_->policy().signal(GCPolicyManager::kStartReapZCT);
    hooks->fakeFrameBegin("[reap]");
    uint64_t start = performanceCounter();
    size_t pagesBefore = gc_->policy().pagesOwned();

    if (scanStack)
        GC::withStackRange(pinCallback, gc_);
    gc_->pinStackMemoryRoots();

    for (GCObserver* o = gc_->observers(); o;) {
        // The link is read before the callback, so the walk survives an observer that unlinks
        // itself.
        GCObserver* next = o->next_;
        o->beforeReap();
        o = next;
    }
    pinnedHead_ = pinnedCurrent_ = nullptr;
    pinnedPos_ = 0;

    uint32_t reaped = 0;
    size_t reapedBytes = 0;
    const bool sampling = gc_->hasHooks();
    // The byte count is only logged: reading each object's block header for
    // it costs a cache line per object otherwise.
    const bool logging = gc_->heap()->config().gcstats;
    bool perObject = false;
    for (GCObserver* o = gc_->observers(); o; o = o->next_)
        perObject |= o->perObject_;
    // count_ is read afresh on each pass because destructors can push new entries. Releasing a
    // long chain of objects therefore runs in this loop rather than as deep recursion.
    while (count_ > 0) {
        uint32_t index = --count_;
        RCObject* object = *slotAt(index);
        *slotAt(index) = nullptr;
        // Popping the first entry of the last block leaves that block empty: with 3 blocks, index
        // 2048 gives 2048 / 1024 = 2 and block 2 becomes spare. Block 0 is kept.
        if ((index & (kEntriesPerBlock - 1)) == 0 && blocks_ > 1 && index / kEntriesPerBlock == blocks_ - 1) {
            putSpare(table_[--blocks_]);
            table_[blocks_] = nullptr;
        }
        if (!object)
            continue;
        uint32_t c = object->composite();
        // Index and queued bit go before the destructor runs, so the object no longer claims a
        // slot that a new entry may take.
        object->setComposite(c & ~(RCObject::kIndexMask | RCObject::kQueued));
        if (c & RCObject::kPinned) {
            pinnedPush(object);
            continue;
        }
        if (perObject) {
            for (GCObserver* o = gc_->observers(); o;) {
                GCObserver* next = o->next_;
                if (o->perObject_)
                    o->beforeReapObject(object);
                o = next;
            }
        }
        reaped++;
        if (logging)
            reapedBytes += GC::Size(object);
        object->~RCObject();
        freeItemStart(object); // its own start, just destroyed
        if (sampling)
            hooks->sampleCheck();
    }

    // The pinned objects become the table again, with fresh indexes.
    for (RCObject** b = pinnedHead_; b;) {
        RCObject** next = reinterpret_cast<RCObject**>(b[0]);
        uint32_t n = b == pinnedCurrent_ ? pinnedPos_ : kEntriesPerBlock - 1;
        for (uint32_t i = 1; i <= n; i++) {
            RCObject* object = b[i];
            if (!object)
                continue;
            uint32_t c = object->composite() & ~uint32_t(RCObject::kPinned);
            object->setComposite(c);
            // Only objects still at zero, shown by a count field of 1, return to the table. The
            // queued test skips one that is already back, including the second copy of an object
            // listed twice.
            if (c != 0 && !(c & (RCObject::kSticky | RCObject::kQueued)) && (c & RCObject::kCountMask) == 1) {
                reaping_ = false;
                addInternal(object);
                reaping_ = true;
            }
        }
        // The block is handed over only after its entries are read: addInternal may take a spare
        // block at once, and putSpare overwrites the link in entry 0.
        putSpare(b);
        b = next;
    }
    pinnedHead_ = pinnedCurrent_ = nullptr;
    pinnedPos_ = 0;

    for (GCObserver* o = gc_->observers(); o;) {
        GCObserver* next = o->next_;
        o->afterReap();
        o = next;
    }
    reaps_++;
    objectsReaped_ += reaped;
    lastReapObjects_ = reaped;
    if (logging && reaped > 0) {
        size_t pagesAfter = gc_->policy().pagesOwned();
        // Destructors or observers may leave more pages owned than before; the unsigned difference
        // would then wrap, so 0 is reported.
        size_t freed = pagesBefore > pagesAfter ? pagesBefore - pagesAfter : 0;
        double millis = double(performanceCounter() - start) * 1000.0 / double(performanceFrequency());
        gc_->gclog("[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
                   unsigned(reaped), unsigned(reapedBytes / 1024), unsigned(freed), unsigned(freed * 4), millis,
                   gc_->secondsSinceCreation());
    }
    reaping_ = false;
    gc_->policy().signal(GCPolicyManager::kEndReapZCT);
    hooks->fakeFrameEnd();
    hooks->spanEnd(".gc.Reap");
}

// Does nothing unless a reap was cut short. Entries not yet popped are still covered by count_, so
// only the objects set aside on the pinned list have to be put back, under new indexes.
void ZeroCountTable::resetAfterAbort() {
    if (!reaping_)
        return;
    for (RCObject** b = pinnedHead_; b;) {
        RCObject** next = reinterpret_cast<RCObject**>(b[0]);
        uint32_t n = b == pinnedCurrent_ ? pinnedPos_ : kEntriesPerBlock - 1;
        for (uint32_t i = 1; i <= n; i++) {
            if (RCObject* object = b[i]) {
                object->setComposite(object->composite() & ~uint32_t(RCObject::kPinned));
                if ((object->composite() & RCObject::kCountMask) == 1)
                    addInternal(object);
            }
        }
        putSpare(b);
        b = next;
    }
    pinnedHead_ = pinnedCurrent_ = nullptr;
    pinnedPos_ = 0;
    reaping_ = false;
}

} // namespace QzGC
