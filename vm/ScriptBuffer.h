// The bytes of one ABC block, kept alive by the pool parsed from them.
#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace skarvel {

// Either a private copy of loaded bytes (inline after the header) or a
// read-only view of bytes that outlive the core (the built-in blocks).
class ScriptBuffer : public QzGC::GCFinalizedObject {
public:
    static ScriptBuffer* createCopy(QzGC::GC* gc, const uint8_t* bytes, uint32_t length);
    static ScriptBuffer* createReadOnly(QzGC::GC* gc, const uint8_t* bytes, uint32_t length);

    const uint8_t* data() const { return data_; }
    uint32_t length() const { return length_; }
    bool isReadOnly() const { return data_ != inlineBytes(); }

private:
    ScriptBuffer(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
    const uint8_t* inlineBytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }

    const uint8_t* data_;
    uint32_t length_;
};

} // namespace skarvel
