/*
 * Records, for one type, where the metadata list of each slot and method starts in the ABC bytes.
 * The build walks the type's own traits, takes each index from the bindings table and stores the
 * position under it; inherited members are left null. The lookups then follow the base pointers
 * until a table has an entry, and also report the pool whose indices that list uses.
 */
#include "vm/TraitsMetadata.h"

#include "vm/AvmCore.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/QualifiedNameTable.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/TraitsIterator.h"

namespace skarvel {

using QzGC::GC;

TraitsMetadata::TraitsMetadata(TraitsMetadata* base, PoolObject* pool, MetadataPtr metadataPos, uint32_t slotCount,
                               uint32_t methodCount)
    : base_(base), pool_(pool), slotCount_(slotCount), methodCount_(methodCount), metadataPos_(metadataPos) {}

// `extra` is the room behind the object for the slot positions followed by the method positions.
// Zeroed memory matters: a null entry means no metadata here.
void* TraitsMetadata::operator new(size_t size, GC* gc, size_t extra) {
    return gc->alloc(size + extra, GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
}

// Marking the base keeps the whole chain of tables alive for as long as this one, which the
// lookups rely on.
bool TraitsMetadata::gcTrace(GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    gc->markExact(base_);
    gc->markExact(pool_);
    return false;
}

TraitsMetadata* TraitsMetadata::build(Traits* traits) {
    AvmCore* core = traits->core;
    if (core->isVerbose(AvmCore::VB_traits)) {
        PrintWriter& c = core->console();
        c.write("Generate TraitsMetadata for ");
        traits->format(c);
        c.write("\n");
    }
    TraitsBindings* tb = traits->getTraitsBindings();
    TraitsMetadata* base = traits->getBase() ? traits->getBase()->getTraitsMetadata() : nullptr;
    PoolObject* pool = traits->getPool();
    uint32_t slots = tb->slotCount();
    uint32_t methods = tb->methodCount();
    auto* tm = new (core->gc, (slots + methods) * sizeof(MetadataPtr))
        TraitsMetadata(base, pool, traits->getMetadataPos(), slots, methods);

    // Slots and methods are found through the binding of their name, which
    // numbers them as the bindings' scan did.
    TraitsIterator it(traits->traitsPos());
    TraitRecord t;
    while (it.next(t)) {
        if (!t.metadataPos)
            continue;
        String* name;
        Namespace* ns;
        // Without a toplevel a name that cannot be bound is skipped instead of throwing.
        if (!readTraitName(pool, t.nameIndex, nullptr, name, ns))
            continue;
        Binding b = Binding(tb->table()->get(name, ns));
        if (t.isSlotKind()) {
            if (isSlotBinding(b) && bindingToSlotId(b) < slots)
                tm->slotPositions()[bindingToSlotId(b)] = t.metadataPos;
        } else if (t.isMethodKind() && (isMethodBinding(b) || isAccessorBinding(b))) {
            // An accessor binding carries the getter's index and the setter has the next one: id 6
            // puts the getter's position at 6 and the setter's at 7.
            uint32_t index = bindingId(b) + (t.kind == TRAIT_Setter ? 1 : 0);
            if (index < methods)
                tm->methodPositions()[index] = t.metadataPos;
        }
    }
    traits->setTraitsMetadataRef(tm);
    if (core->metadataCache)
        core->metadataCache->add(tm);
    return tm;
}

TraitsMetadata::MetadataPtr TraitsMetadata::getSlotMetadataPos(uint32_t i, PoolObject*& residingPool) const {
    // A null entry sends the search to the base, so a member without metadata of its own reports
    // what a base has at the same index. The walk ends at the first table too short to hold i.
    for (const TraitsMetadata* tm = this; tm && i < tm->slotCount_; tm = tm->base_) {
        if (MetadataPtr p = tm->slotPositions()[i]) {
            residingPool = tm->pool_;
            return p;
        }
    }
    residingPool = nullptr;
    return nullptr;
}

TraitsMetadata::MetadataPtr TraitsMetadata::getMethodMetadataPos(uint32_t i, PoolObject*& residingPool) const {
    for (const TraitsMetadata* tm = this; tm && i < tm->methodCount_; tm = tm->base_) {
        if (MetadataPtr p = tm->methodPositions()[i]) {
            residingPool = tm->pool_;
            return p;
        }
    }
    residingPool = nullptr;
    return nullptr;
}

} // namespace skarvel
