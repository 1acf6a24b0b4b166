// The new-object report of strings, namespaces and script objects to the
// sampler: one flag test unless a sampler has switched the heap's hooks on.
#pragma once

#include "gc/GCHeap.h"

#include <cstdint>

namespace skarvel {

// Kinds: 1 string, 2 namespace, 3 script object.
constexpr uintptr_t kSampledString = 1;
constexpr uintptr_t kSampledNamespace = 2;
// Tells the core's sampler and, for strings and namespaces, its allocation
// trace.
void sampleNewObjectSlow(const void* object, uintptr_t kind);

inline void sampleNewObject(const void* object, uintptr_t kind) {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    if (heap && heap->allocationHooks())
        sampleNewObjectSlow(object, kind);
}

} // namespace skarvel
