// Base classes of collected objects.
#pragma once

#include "gc/GC.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace QzGC {

// Collected objects without a virtual table: scanned conservatively when
// allocated with kContainsPointers, never finalized.
class GCObject {
public:
    static void* operator new(size_t size, GC* gc, int flags = GC::kContainsPointers) {
        return gc->alloc(size, flags);
    }
    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, int) { GC::Free(p); }
};

// The virtual-table layout every traced or finalized object shares: the
// destructor pair first, then the exact tracer. The collector calls these
// through this base (it never knows the concrete class).
class GCTraceableBase {
public:
    virtual ~GCTraceableBase() = default;
    // Marks the object's collected references with GC::markExact or
    // GC::markAtom. `cursor` counts calls for tracers that work in chunks;
    // returns true while more chunks remain.
    virtual bool gcTrace(GC* /*gc*/, size_t /*cursor*/) { return false; }

    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, int) { GC::Free(p); }
};

// Exactly traced, never finalized.
class GCTraceableObject : public GCTraceableBase {
public:
    static void* operator new(size_t size, GC* gc, int flags = 0) {
        return gc->alloc(size, flags | GC::kContainsPointers | GC::kExact);
    }
    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, int) { GC::Free(p); }
};

// Its destructor runs in the sweep that finds it unreachable. Conservatively
// scanned unless allocated with kExact.
class GCFinalizedObject : public GCTraceableBase {
public:
    static void* operator new(size_t size, GC* gc, int flags = GC::kContainsPointers) {
        return gc->alloc(size, flags | GC::kFinalize);
    }
    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, int) { GC::Free(p); }
};

// A finalized object that also counts its references from the heap. The count
// word follows the virtual table pointer.
class RCObject : public GCFinalizedObject {
public:
    enum : uint32_t {
        kCountMask = 0x000000FF,   // count + 1
        kIndexMask = 0x0FFFFF00,   // zero-count table index
        kReservedBit = 0x10000000, // preserved by every operation
        kPinned = 0x20000000,
        kSticky = 0x40000000,
        kQueued = 0x80000000u,
        kKeep = 0x500000FF,
    };

    static void* operator new(size_t size, GC* gc, int flags = 0) {
        return gc->alloc(size, flags | GC::kRCObject | GC::kFinalize | GC::kContainsPointers);
    }
    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, int) { GC::Free(p); }

    // New objects start uncounted and queued, so that one nobody stores is reaped.
    RCObject() : composite_(1) { GC::GetGC(this)->zct().add(this); }
    ~RCObject() override;
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;

    uint32_t composite() const { return composite_; }
    void setComposite(uint32_t c) { composite_ = c; }
    uint32_t refCount() const { return (composite_ & kCountMask) - 1; }
    bool isSticky() const { return (composite_ & kSticky) != 0; }
    bool inZCT() const { return (composite_ & kQueued) != 0; }
    bool isPinned() const { return (composite_ & kPinned) != 0; }
    uint32_t zctIndex() const { return (composite_ & kIndexMask) >> 8; }
    // Stops counting for good (also used for objects that must never be
    // reaped). A sticky object is never queued, so one still waiting in the
    // zero-count table leaves it here; otherwise the next reap would free it.
    void stick() {
        if ((composite_ & (kQueued | kPinned)) == kQueued)
            GC::GetGC(this)->zct().remove(this);
        composite_ |= kSticky;
    }

    void incrementRef() { incrementRefAt(this); }
    void decrementRef() { decrementRefAt(this); }

    // Counting through the object's address: the count word is read as raw
    // memory, so releasing a member whose referent was already finalized in
    // the same sweep (its word is then 0) is harmless.
    static uint32_t* compositeAt(void* object) {
        return reinterpret_cast<uint32_t*>(static_cast<char*>(object) + sizeof(void*));
    }
    static void incrementRefAt(void* object) {
        uint32_t* w = compositeAt(object);
        uint32_t c = *w;
        if (c == 0 || (c & kSticky))
            return;
        c++;
        if ((c & kCountMask) == kCountMask) {
            // A count that would reach 255 is no longer tracked.
            *w = (c - 1) | kSticky;
            return;
        }
        *w = c;
        if (c & kQueued)
            leaveZCT(static_cast<RCObject*>(object));
    }
    static void decrementRefAt(void* object) {
        uint32_t* w = compositeAt(object);
        uint32_t c = *w;
        if (c == 0 || (c & kSticky) || (c & kCountMask) == 1)
            return;
        *w = --c;
        if ((c & kCountMask) == 1)
            enterZCT(static_cast<RCObject*>(object));
    }
    // The zero-count table's steps of the counts, out of line: the counts
    // are inline in every counted store.
    [[gnu::noinline]] static void enterZCT(RCObject* object);
    [[gnu::noinline]] static void leaveZCT(RCObject* object);

private:
    uint32_t composite_;
};


inline void incrementRefOf(const void* p) {
    if (uintptr_t(p) > 7)
        RCObject::incrementRefAt(const_cast<void*>(p));
}
inline void decrementRefOf(const void* p) {
    if (uintptr_t(p) > 7)
        RCObject::decrementRefAt(const_cast<void*>(p));
}

} // namespace QzGC
