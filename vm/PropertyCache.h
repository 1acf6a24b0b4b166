// Per-method memory of property bindings: for each getproperty, setproperty
// and callproperty site with a compile-time name, the receiver's virtual
// table last seen there and what the name is bound to in its type, so that
// a repeated access skips the name lookup. Direct-mapped by instruction
// offset; a collision only costs a lookup. The entries hold their tables
// strongly, so a cached table cannot be replaced by another at its address.
#pragma once

#include "gc/GCObject.h"
#include "vm/Binding.h"

#include <cstdint>

namespace skarvel {

class VTable;

class PropertyCache : public QzGC::GCTraceableObject {
public:
    struct Entry {
        VTable* vtable;
        uint32_t site; // instruction offset + 1; 0 when empty
        Binding binding;
        uint32_t slotOffset; // byte offset of a slot binding in the object
        uint32_t sst;        // storage form of that slot
    };

    // Sized for a body of `codeLength` bytes.
    static PropertyCache* create(QzGC::GC* gc, uint32_t codeLength);

    // Every site takes at least two bytes (opcode and name index), so half
    // the offset tells sites apart: no two sites of a body share an entry
    // unless the body is longer than twice the entry count.
    static uint32_t indexOf(uint32_t offset) { return offset >> 1; }

    Entry* find(uint32_t offset, VTable* vtable) {
        Entry* e = &entries_[indexOf(offset) & mask_];
        return e->site == offset + 1 && e->vtable == vtable ? e : nullptr;
    }
    // Records `binding` of `vtable`'s type for the site at `offset`.
    Entry* fill(uint32_t offset, VTable* vtable, Binding binding);

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

private:
    explicit PropertyCache(uint32_t count) : mask_(count - 1) {}
    uint32_t mask_;
    Entry entries_[1];
};

} // namespace skarvel
