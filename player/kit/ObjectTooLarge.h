#pragma once
// The player kit's answer to a size that cannot be represented: the heap's
// object-too-large abort (which unwinds to the guarded entry).

#include <cstdlib>

#include "gc/GCHeap.h"

namespace coreplayer {

[[noreturn]] inline void abortObjectTooLarge() {
    if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) heap->abortObjectTooLarge();
    std::abort(); // no heap: nothing to unwind to
}

} // namespace coreplayer
