/*
 * Allocates class objects out of line, sparing the header's template the allocator's definition.
 */
#include "vm/NativeTables.h"

#include "vm/ClassClosure.h"

namespace skarvel {

void* nativedetail::allocClassObject(VTable* cvtable, size_t cppSize) {
    return ClassClosure::allocScriptObject(cvtable, cppSize);
}

} // namespace skarvel
