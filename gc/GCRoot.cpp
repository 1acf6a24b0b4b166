/*
 * Ties a range of uncollected memory to a collector for as long as the root is attached. The
 * constructors go through registerWith, which fills in the range before handing the root to the
 * collector, and the destructor detaches it. Size and flags share one word, which set updates
 * without losing the flags.
 */
#include "gc/GCRoot.h"

#include "gc/FixedMalloc.h"
#include "gc/GC.h"

namespace QzGC {

GCRoot::GCRoot(GC* gc) {
    const void* start = this;
    size_t size = sizeof(GCRoot);
    if (FixedPoolMalloc* fm = FixedPoolMalloc::getFixedMalloc()) {
        // The range is set again after a failed lookup, so the root covers just this object
        // whatever the lookup left there.
        if (fm->findAllocation(this, start, size))
            fromFixedMalloc_ = true;
        else
            start = this, size = sizeof(GCRoot);
    }
    registerWith(gc, start, size, 0, false);
}

GCRoot::GCRoot(GC* gc, const void* start, size_t size) { registerWith(gc, start, size, 0, false); }

GCRoot::GCRoot(GC* gc, const void* start, size_t size, uintptr_t flags, bool stackMemory) {
    registerWith(gc, start, size, flags & kFlagMask, stackMemory);
}

void GCRoot::registerWith(GC* gc, const void* start, size_t size, uintptr_t flags, bool stackMemory) {
    gc_ = gc;
    object_ = start;
    // The two low bits belong to the flags: size 30 with kExactRoot is stored as 28 | 2, and
    // byteCount gives 28.
    sizeAndFlags_ = (size & ~uintptr_t(kFlagMask)) | flags;
    stackMemory_ = stackMemory;
    if (gc_)
        gc_->addRoot(this, stackMemory);
}

GCRoot::~GCRoot() {
    detach();
    if (fromFixedMalloc_) {
        if (FixedPoolMalloc* fm = FixedPoolMalloc::getFixedMalloc())
            fm->clearRootHint(object_ ? object_ : this);
    }
}

void GCRoot::set(const void* start, size_t size) {
    if (gc_) {
        SpinLockGuard g(gc_->rootLock_);
        // The pending mark stack item for the old range is dealt with before the range changes,
        // both under the root lock.
        gc_->neutralizeRootItem(this);
        object_ = start;
        sizeAndFlags_ = (size & ~uintptr_t(kFlagMask)) | (sizeAndFlags_ & kFlagMask);
    } else {
        object_ = start;
        sizeAndFlags_ = (size & ~uintptr_t(kFlagMask)) | (sizeAndFlags_ & kFlagMask);
    }
}

void GCRoot::detach() {
    if (gc_) {
        gc_->removeRoot(this);
        gc_ = nullptr;
    }
    object_ = nullptr;
    sizeAndFlags_ &= kFlagMask;
}

} // namespace QzGC
