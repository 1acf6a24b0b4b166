// Memory outside the collected heap that is scanned for collected pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;

class GCRoot {
public:
    enum : uintptr_t { kDynamicSize = 1, kExactRoot = 2, kFlagMask = 3 };

    // A root over the object's own allocation from the fixed-size allocator
    // (found through its allocation; an object outside it covers itself only).
    explicit GCRoot(GC* gc);
    // An explicit range, scanned conservatively.
    GCRoot(GC* gc, const void* start, size_t size);
    // A root with flags: kExactRoot calls traceRefs instead of scanning; with
    // kDynamicSize the size is read through size().
    GCRoot(GC* gc, const void* start, size_t size, uintptr_t flags, bool stackMemory = false);
    virtual ~GCRoot();
    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    // Exact roots mark their references here; true while more work remains.
    virtual bool traceRefs(GC* /*gc*/, size_t /*cursor*/) { return false; }
    // Dynamic-size roots report their current size.
    virtual size_t size() const { return sizeAndFlags_ & ~kFlagMask; }

    void set(const void* start, size_t size);
    void detach();

    GC* gc() const { return gc_; }
    const void* start() const { return object_; }
    size_t byteCount() const { return (sizeAndFlags_ & kDynamicSize) ? size() : sizeAndFlags_ & ~kFlagMask; }
    bool isExact() const { return (sizeAndFlags_ & kExactRoot) != 0; }
    bool isDynamic() const { return (sizeAndFlags_ & kDynamicSize) != 0; }

private:
    friend class GC;
    void registerWith(GC* gc, const void* start, size_t size, uintptr_t flags, bool stackMemory);

    GC* gc_ = nullptr;
    GCRoot* next_ = nullptr;
    GCRoot* prev_ = nullptr;
    const void* object_ = nullptr;
    uintptr_t sizeAndFlags_ = 0;
    // The pending root-range item on the mark stack and the sentinel below it.
    uintptr_t* markStackItem_ = nullptr;
    uintptr_t* markStackSentinel_ = nullptr;
    bool stackMemory_ = false;
    bool fromFixedMalloc_ = false;
};

} // namespace QzGC
