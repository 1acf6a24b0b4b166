/*
 * Counts holders down atomically, destroys the object at 0 and keeps its storage in the system
 * allocator.
 */
#include "vm/builtins/SharedRCObject.h"

#include "gc/SystemAlloc.h"

namespace skarvel {

SharedRCObject::~SharedRCObject() = default;

int32_t SharedRCObject::release() {
    // fetch_sub yields the old count, so 1 is taken off again; the local copy stays valid after
    // destroy() has freed the object.
    int32_t n = count_.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (n == 0)
        destroy();
    return n;
}

void* SharedRCObject::operator new(size_t size) { return QzGC::systemAlloc(size); }

void SharedRCObject::operator delete(void* p) { QzGC::systemFree(p); }

} // namespace skarvel
