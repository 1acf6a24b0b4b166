// Where the metadata of each slot and method of a type lies in the ABC block.
// Like the bindings, rebuilt on demand and held strongly only by a core cache.
#pragma once

#include "vm/QCache.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class TraitsMetadata : public QCachedItem {
public:
    using MetadataPtr = const uint8_t*;

    // The result replaces the traits' weak reference and enters the core's
    // metadata cache.
    static TraitsMetadata* build(Traits* traits);

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // The position of the metadata index list of slot or method i, looked up
    // here and then in the bases' tables, with the pool it belongs to; null
    // when there is none.
    MetadataPtr getSlotMetadataPos(uint32_t i, PoolObject*& residingPool) const;
    MetadataPtr getMethodMetadataPos(uint32_t i, PoolObject*& residingPool) const;
    MetadataPtr getMetadataPos(PoolObject*& residingPool) const {
        residingPool = pool_;
        return metadataPos_;
    }

    TraitsMetadata* base() const { return base_; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t methodCount() const { return methodCount_; }

private:
    TraitsMetadata(TraitsMetadata* base, PoolObject* pool, MetadataPtr metadataPos, uint32_t slotCount,
                   uint32_t methodCount);
    static void* operator new(size_t size, QzGC::GC* gc, size_t extra);
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*, size_t) { QzGC::GC::Free(p); }
    MetadataPtr* slotPositions() const { return reinterpret_cast<MetadataPtr*>(const_cast<TraitsMetadata*>(this) + 1); }
    MetadataPtr* methodPositions() const { return slotPositions() + slotCount_; }

    TraitsMetadata* const base_;
    PoolObject* const pool_;
    const uint32_t slotCount_;
    const uint32_t methodCount_;
    const MetadataPtr metadataPos_;
};

} // namespace skarvel
