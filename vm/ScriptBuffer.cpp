/*
 * Places the bytes of one block in a collected object, either copied inline after the header or
 * merely pointed to, in which case the caller keeps them valid.
 */
#include "vm/ScriptBuffer.h"

#include "gc/GCHeap.h"

#include <cstring>

namespace skarvel {

ScriptBuffer* ScriptBuffer::createCopy(QzGC::GC* gc, const uint8_t* bytes, uint32_t length) {
    // No pointers inside: the bytes are data.
    void* mem = gc->alloc(sizeof(ScriptBuffer) + size_t(length), QzGC::GC::kFinalize);
    uint8_t* copy = static_cast<uint8_t*>(mem) + sizeof(ScriptBuffer);
    // With length zero, `bytes` may be null.
    if (length)
        std::memcpy(copy, bytes, length);
    return ::new (mem) ScriptBuffer(copy, length);
}

ScriptBuffer* ScriptBuffer::createReadOnly(QzGC::GC* gc, const uint8_t* bytes, uint32_t length) {
    void* mem = gc->alloc(sizeof(ScriptBuffer), QzGC::GC::kFinalize);
    return ::new (mem) ScriptBuffer(bytes, length);
}

} // namespace skarvel
