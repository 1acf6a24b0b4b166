/*
 * Maps object addresses to ids by open addressing, where a removal leaves a marker so that later
 * probes walk on past the slot. put, get and remove all search through find; put and remove may
 * call rehash, which rebuilds the table without the markers. Capacities stay powers of two, as the
 * index masks require.
 */
#include "vm/SampleObjectIds.h"

#include "gc/GCHeap.h"
#include "gc/VMPI.h"

#include <cstring>

namespace skarvel {

SampleObjectIds::SampleObjectIds() { rehash(kInitialCapacity, false); }

SampleObjectIds::~SampleObjectIds() {
    QzGC::platformFree(table_);
    table_ = nullptr;
}

SampleObjectIds::Entry* SampleObjectIds::find(uintptr_t key) const {
    size_t mask = capacity_ - 1;
    size_t i = start(key);
    // With a power-of-two capacity the growing step visits each slot once in capacity_ steps, so
    // the search ends even without an empty slot.
    for (size_t step = 1; step <= capacity_; step++) {
        Entry& e = table_[i];
        if (e.key == key)
            return &e;
        if (e.key == 0)
            return nullptr;
        i = (i + step) & mask;
    }
    return nullptr;
}

bool SampleObjectIds::rehash(size_t capacity, bool mayFail) {
    auto* fresh = static_cast<Entry*>(QzGC::platformAlloc(capacity * sizeof(Entry), mayFail));
    if (!fresh)
        return false;
    std::memset(fresh, 0, capacity * sizeof(Entry));
    Entry* old = table_;
    size_t oldCapacity = capacity_;
    table_ = fresh;
    capacity_ = capacity;
    live_ = used_ = 0;
    for (size_t i = 0; i < oldCapacity; i++)
        if (old[i].key > 1)
            put(reinterpret_cast<const void*>(old[i].key), old[i].id);
    QzGC::platformFree(old);
    return true;
}

void SampleObjectIds::put(const void* keyPtr, uint64_t id) {
    uintptr_t key = reinterpret_cast<uintptr_t>(keyPtr);
    if (key <= 1)
        return;
    if (Entry* e = find(key)) {
        e->id = id;
        return;
    }
    // Markers count towards the load: at capacity 1024 the insert that finds used_ at 767
    // rehashes, to 2048 if more than 512 entries are live, else at 1024 again to shed markers.
    if ((used_ + 1) * 4 >= capacity_ * 3)
        rehash(live_ * 2 > capacity_ ? capacity_ * 2 : capacity_, false);
    size_t mask = capacity_ - 1;
    size_t i = start(key);
    for (size_t step = 1; table_[i].key > 1; step++)
        i = (i + step) & mask;
    if (table_[i].key == 0)
        used_++;
    table_[i] = {id, key};
    live_++;
}

bool SampleObjectIds::get(const void* key, uint64_t& id) const {
    Entry* e = find(reinterpret_cast<uintptr_t>(key));
    if (!e)
        return false;
    id = e->id;
    return true;
}

bool SampleObjectIds::remove(const void* key) {
    Entry* e = find(reinterpret_cast<uintptr_t>(key));
    if (!e)
        return false;
    e->key = 1;
    e->id = 0;
    live_--;
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    bool aborted = heap && heap->getStatus() == QzGC::kMemAbort;
    // Capacity 1024 halves once live_ is down to 204. If the allocation fails, the larger table
    // stays in use.
    if (!aborted && capacity_ > kMinCapacity && live_ * 5 < capacity_)
        rehash(capacity_ / 2, true);
    return true;
}

} // namespace skarvel
