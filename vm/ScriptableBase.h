// The reference-counted base of strings, namespaces and script objects.
#pragma once

#include "gc/GCObject.h"

namespace skarvel {

// Starts uncounted and queued in the zero-count table (the RCObject rule), so
// that an instance nobody stores is reaped. Exactly traced: subclasses mark
// their references in gcTrace. The kind number is what the allocation
// sampler will be told once a core with a sampler exists.
class ScriptableBase : public QzGC::RCObject {
public:
    enum Kind { kString = 1, kNamespace = 2, kObject = 3 };

    static void* operator new(size_t size, QzGC::GC* gc, int flags = 0) {
        return QzGC::RCObject::operator new(size, gc, flags | QzGC::GC::kExact);
    }
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*, int) { QzGC::GC::Free(p); }

protected:
    ScriptableBase() = default;
};

} // namespace skarvel
