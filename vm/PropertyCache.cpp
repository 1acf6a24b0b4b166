#include "vm/PropertyCache.h"

#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <cstring>
#include <new>

namespace skarvel {

PropertyCache* PropertyCache::create(QzGC::GC* gc, uint32_t codeLength) {
    // One entry per two bytes of code (a power of two in [8, 512]): the
    // sites of a loop sit a few bytes apart, and a shared entry between two
    // of them misses on every turn.
    uint32_t count = 8;
    while (count < 512 && count * 2 < codeLength)
        count *= 2;
    size_t size = sizeof(PropertyCache) + (count - 1) * sizeof(Entry);
    void* mem = gc->alloc(size, QzGC::GC::kContainsPointers | QzGC::GC::kExact);
    std::memset(mem, 0, size);
    return ::new (mem) PropertyCache(count);
}

PropertyCache::Entry* PropertyCache::fill(uint32_t offset, VTable* vtable, Binding binding) {
    Entry* e = &entries_[indexOf(offset) & mask_];
    QzGC::GC::GetGC(this)->writeBarrier(this, &e->vtable, vtable);
    e->site = offset + 1;
    e->binding = binding;
    e->slotOffset = 0;
    e->sst = 0;
    if (isSlotBinding(binding)) {
        TraitsBindings* tb = vtable->traits()->getTraitsBindings();
        e->slotOffset = tb->getSlotOffset(bindingToSlotId(binding));
        e->sst = tb->getSlotSST(bindingToSlotId(binding));
    }
    return e;
}

bool PropertyCache::gcTrace(QzGC::GC* gc, size_t) {
    for (uint32_t i = 0; i <= mask_; i++)
        gc->markExact(entries_[i].vtable);
    return false;
}

} // namespace skarvel
