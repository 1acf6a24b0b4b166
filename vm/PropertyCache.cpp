/*
 * Builds and fills a method's table of remembered property bindings. One allocation holds the
 * header, the entries and a 16-bit entry number for each code byte; create numbers the sites, and
 * fill later overwrites the entry its offset maps to.
 */
#include "vm/PropertyCache.h"

#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"

#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <cstring>
#include <new>

namespace skarvel {

namespace {

bool isCachedSite(uint8_t op) {
    switch (op) {
    case OP_getproperty:
    case OP_setproperty:
    case OP_initproperty:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid:
    case OP_constructprop:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_getlex:
        return true;
    default:
        return false;
    }
}

} // namespace

PropertyCache* PropertyCache::create(QzGC::GC* gc, const uint8_t* code, uint32_t codeLength) {
    uint32_t sites = 0;
    forEachInstruction(code, codeLength, [&](const DecodedInstruction& in) { sites += isCachedSite(in.op); });
    // Entry 0 is reserved for offsets that are not sites. The cap keeps the highest entry number
    // at 0xFFFF, which still fits the 16-bit table.
    uint32_t count = 1 + (sites < 0xFFFF ? sites : 0xFFFF);
    size_t size = sizeof(PropertyCache) + (count - 1) * sizeof(Entry) + size_t(codeLength) * sizeof(uint16_t);
    void* mem = gc->alloc(size, QzGC::GC::kContainsPointers | QzGC::GC::kExact);
    std::memset(mem, 0, size);
    auto* cache = ::new (mem) PropertyCache(count, codeLength);
    uint16_t* index = cache->entryIndex();
    uint32_t next = 0;
    forEachInstruction(code, codeLength, [&](const DecodedInstruction& in) {
        // Three sites get entries 1, 2 and 3; past 65535 sites the numbering wraps to 1. Without
        // sites the modulus would be 0, but then this line never divides.
        if (isCachedSite(in.op))
            index[in.offset] = uint16_t(1 + next++ % (count - 1));
    });
    return cache;
}

PropertyCache::Entry* PropertyCache::fill(uint32_t offset, VTable* vtable, Binding binding) {
    Entry* e = entryAt(offset);
    QzGC::GC::GetGC(this)->writeBarrier(this, &e->vtable, vtable);
    e->site = offset + 1;
    describe(e, vtable, binding);
    return e;
}

void PropertyCache::describe(Entry* e, VTable* vtable, Binding binding) {
    e->binding = binding;
    // Cleared first so that a reused entry keeps no slot data from its previous binding.
    e->slotOffset = 0;
    e->sst = 0;
    if (isSlotBinding(binding)) {
        TraitsBindings* tb = vtable->traits()->getTraitsBindings();
        e->slotOffset = tb->getSlotOffset(bindingToSlotId(binding));
        e->sst = tb->getSlotSST(bindingToSlotId(binding));
    }
}

bool PropertyCache::gcTrace(QzGC::GC* gc, size_t) {
    // Marking the tables here is what keeps them alive while cached.
    for (uint32_t i = 0; i < count_; i++)
        gc->markExact(entries_[i].vtable);
    return false;
}

} // namespace skarvel
