// Weak references: a small collected object holding its referent's address.
#pragma once

#include "gc/GC.h"
#include "gc/GCObject.h"

namespace QzGC {

// Allocated without pointers, so the referent is not kept alive by it. At most
// one per object; the sweep that frees the referent clears it.
class GCWeakRef : public GCObject {
public:
    // The referent, or null once it was collected. Read while observers run
    // their pre-sweep hooks, an unmarked referent is kept for this collection.
    void* get() {
        if (GC::anyPresweeping()) [[unlikely]]
            return getDuringPresweep();
        return referent_;
    }
    // The raw value without the pre-sweep rule.
    void* peek() const { return referent_; }
    bool isNull() const { return referent_ == nullptr; }

private:
    friend class GC;
    void* getDuringPresweep();
    explicit GCWeakRef(const void* referent) : referent_(const_cast<void*>(referent)) {}
    void* referent_;
};

static_assert(sizeof(GCWeakRef) == sizeof(void*), "a weak reference is one word");

} // namespace QzGC
