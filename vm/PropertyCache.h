// Per-method memory of property bindings: for each getproperty, setproperty,
// callproperty and constructprop site (and each name search, for the first scope object
// it looks at), the receiver's virtual table last seen there and
// what the name is bound to in its type, so that a repeated access skips the
// name lookup. Every site of the body has its own entry, found through a
// table from instruction offset to entry. The entries hold their tables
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

    // For the body of `codeLength` bytes at `code`.
    static PropertyCache* create(QzGC::GC* gc, const uint8_t* code, uint32_t codeLength);

    Entry* find(uint32_t offset, VTable* vtable) {
        Entry* e = entryAt(offset);
        return e->site == offset + 1 && e->vtable == vtable ? e : nullptr;
    }
    // Records `binding` of `vtable`'s type for the site at `offset`.
    Entry* fill(uint32_t offset, VTable* vtable, Binding binding);
    // An entry's binding and, for a slot, its place in `vtable`'s objects.
    static void describe(Entry* e, VTable* vtable, Binding binding);

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

private:
    PropertyCache(uint32_t count, uint32_t length) : count_(count), length_(length) {}
    // Offsets that are not sites share entry 0, which no site fills. Sites
    // beyond the table's reach share entries; a shared entry only costs lookups.
    Entry* entryAt(uint32_t offset) { return &entries_[offset < length_ ? entryIndex()[offset] : 0]; }
    uint16_t* entryIndex() { return reinterpret_cast<uint16_t*>(entries_ + count_); }
    uint32_t count_;
    uint32_t length_;
    Entry entries_[1];
};

} // namespace skarvel
