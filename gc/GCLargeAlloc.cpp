/*
 * Gives each large object its own run of pages, with a header in front that links it into a doubly
 * linked list. Allocation pushes at the head, and an explicit free either releases the block at
 * once or empties it and leaves it for the sweep, which removes whatever is unmarked. The byte and
 * block counts change together with the list.
 */
#include "gc/GCLargeAlloc.h"

#include "gc/GC.h"
#include "gc/GCObject.h"

#include <cstring>

namespace QzGC {

GCLargeObjectAlloc::GCLargeObjectAlloc(GC* gc) : gc_(gc) {}

GCLargeObjectAlloc::~GCLargeObjectAlloc() {
    // Unlinking moves the head forward, which is what ends the loop. No object destructors are
    // called here.
    while (GCLargeBlock* b = objects_) {
        unlink(b);
        gc_->freeBlock(b, pagesOf(b));
    }
}

// The size is read from the header and the links are cleared, so call this before the block is
// released, and fetch the successor first when walking the list.
void GCLargeObjectAlloc::unlink(GCLargeBlock* b) {
    GCLargeBlock* next = b->nextLarge();
    if (b->prev)
        b->prev->next = next;
    else if (objects_ == b)
        objects_ = next;
    if (next)
        next->prev = b->prev;
    b->next = nullptr;
    b->prev = nullptr;
    bytesInUse_ -= b->size;
    count_--;
}

void* GCLargeObjectAlloc::alloc(size_t size, int flags) {
    if (size >= 0xFFFFEFE0u)
        gc_->heap()->abortObjectTooLarge();
    // Rounds up to whole pages, and the slack belongs to the object: one byte more than
    // kGCPageSize - kLargeHeaderSize takes two pages and yields 2 * kGCPageSize - kLargeHeaderSize
    // usable bytes. The budget is charged for that full amount.
    size_t pages = (size + kLargeHeaderSize + kGCPageSize - 1) / kGCPageSize;
    size_t usable = pages * kGCPageSize - kLargeHeaderSize;
    GCPolicyManager& policy = gc_->policy();
    policy.minorRemaining -= int64_t(usable);
    if (policy.minorRemaining < 0)
        gc_->budgetExhausted();
    // Memory that will be scanned for pointers is zeroed even if the caller did not ask, or stale
    // bytes could be taken for references.
    bool zero = (flags & (GC::kZero | GC::kContainsPointers)) != 0;
    void* mem = gc_->allocBlock(pages, kGCLargeFirst, zero, (flags & GC::kCanFail) != 0);
    if (!mem)
        return nullptr;
    GCLargeBlock* b = static_cast<GCLargeBlock*>(mem);
    b->bitsShift = 12;
    b->containsPointers = (flags & GC::kContainsPointers) != 0;
    b->rcObject = (flags & GC::kRCObject) != 0;
    b->largeFlags = 0;
    b->size = uint32_t(usable);
    b->gc = gc_;
    b->alloc = this;
    b->bits = &b->mark;
    std::memset(b->pad, 0, sizeof b->pad);
    uint8_t mark = uint8_t(flags & (kFinalizable | kExactlyTraced));
    // Born marked while a sweep that has not reached the large objects runs,
    // so that the sweep keeps it (the list walk of a running large sweep does
    // not see new heads, so those are born white).
    if (gc_->sweeping() && !swept && !sweepRunning)
        mark |= kMarked;
    b->mark = mark;
    b->reserved = 0;
    b->prev = nullptr;
    b->next = objects_;
    if (objects_)
        objects_->prev = b;
    objects_ = b;
    bytesInUse_ += usable;
    count_++;
    gc_->heap()->allocHook(b->object(), usable);
    return b->object();
}

void GCLargeObjectAlloc::free(void* object) {
    GCLargeBlock* b = blockOf(object);
    uint8_t& m = b->mark;
    // The marker may still reach this object, so its pages stay mapped and only the contents are
    // wiped. Finalizable or exactly traced objects keep their first word, which holds the vtable
    // pointer. Dropping kFinalizable stops the sweep from running a destructor on the wiped
    // object.
    if (gc_->marking() && (gc_->sweeping() || (m & kQueued) || (b->largeFlags & kScannedInPieces))) {
        size_t keep = (m & (kFinalizable | kExactlyTraced)) ? sizeof(void*) : 1;
        std::memset(static_cast<char*>(object) + keep, 0, b->size - keep);
        m &= uint8_t(~kFinalizable);
        if (m & kHasWeakRef)
            gc_->clearWeakRef(object);
        return;
    }
    if (!gc_->marking()) // the budget paces a running mark (see the small classes)
        gc_->policy().minorRemaining += int64_t(b->size);
    // The hook and the weak reference are handled while the header is intact, because m refers
    // into the block that is about to be released.
    gc_->heap()->freeHook(object, b->size);
    if (m & kHasWeakRef)
        gc_->clearWeakRef(object);
    unlink(b);
    gc_->freeBlock(b, pagesOf(b));
}

void GCLargeObjectAlloc::sweep() {
    sweepRunning = true;
    for (GCLargeBlock* b = objects_; b;) {
        // Read before unlink clears the link.
        GCLargeBlock* next = b->nextLarge();
        if (b->mark & kMarked) {
            b->mark &= uint8_t(~kFreeItem);
        } else {
            unlink(b);
            void* object = b->object();
            if (b->mark & kFinalizable) {
                b->mark &= uint8_t(~kFinalizable);
                // A null first word means there is no vtable to call the destructor through.
                if (*static_cast<void**>(object))
                    static_cast<GCTraceableBase*>(object)->~GCTraceableBase();
            }
            gc_->heap()->freeHook(object, b->size);
            gc_->addLargeToFree(b);
        }
        b = next;
    }
    sweepRunning = false;
    swept = true;
}

void GCLargeObjectAlloc::clearMarks() {
    for (GCLargeBlock* b = objects_; b; b = b->nextLarge())
        b->mark &= uint8_t(~kFreeItem);
}

// The link is read after the callback returns, so fn must not free or unlink the object it is
// given.
void GCLargeObjectAlloc::forEachMarked(void (*fn)(void* arg, void* object), void* arg) {
    for (GCLargeBlock* b = objects_; b; b = b->nextLarge()) {
        if ((b->mark & kMarked) && b->containsPointers)
            fn(arg, b->object());
    }
}

} // namespace QzGC
