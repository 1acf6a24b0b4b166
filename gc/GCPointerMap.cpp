/*
 * Maps object addresses to pointers by open addressing in one table whose capacity is a power of
 * two. Lookup, insertion and rebuilding walk the same probe sequence, so a key is found again
 * wherever it was placed. Removal leaves a marker in the slot; rebuilding drops the markers and
 * picks the new size from the live count.
 */
#include "gc/GCPointerMap.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace QzGC {

namespace {
const void* const kDeleted = reinterpret_cast<const void*>(uintptr_t(1));
}

GCPointerMap::Entry* GCPointerMap::allocTable(size_t capacity, bool mayFail) {
    int flags = kSystemAllocZero | (mayFail ? kSystemAllocCanFail : 0);
    return static_cast<Entry*>(systemAlloc(capacity * sizeof(Entry), flags));
}

GCPointerMap::GCPointerMap(size_t capacity) {
    size_t c = kMinCapacity;
    while (c < capacity)
        c <<= 1;
    table_ = allocTable(c, false);
    capacity_ = c;
}

GCPointerMap::~GCPointerMap() { systemFreeIfNotNull(table_); }

GCPointerMap::Entry* GCPointerMap::findSlot(const void* key) const {
    if (uintptr_t(key) <= 1)
        return nullptr;
    size_t mask = capacity_ - 1;
    size_t i = indexOf(key);
    // Steps of 1, 2, 3 and so on reach each slot once when the capacity is a power of two: from
    // slot 5 of 16 they go to 6, 8, 11, 15, 4. The bound ends the search in a table with no empty
    // slot.
    for (size_t step = 1; step <= capacity_; step++) {
        Entry& e = table_[i];
        if (e.key == key)
            return &e;
        if (e.key == nullptr)
            return nullptr;
        i = (i + step) & mask;
    }
    return nullptr;
}

const void* GCPointerMap::get(const void* key) const {
    Entry* e = findSlot(key);
    return e ? e->value : nullptr;
}

bool GCPointerMap::put(const void* key, const void* value) {
    if (uintptr_t(key) <= 1)
        return false;
    // Looking for the key first keeps it unique: the loop below takes the first deleted slot, and
    // the key may sit further along.
    if (Entry* e = findSlot(key)) {
        e->value = value;
        return true;
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        size_t mask = capacity_ - 1;
        size_t i = indexOf(key);
        Entry* slot = nullptr;
        for (size_t step = 1; step <= capacity_; step++) {
            Entry& e = table_[i];
            if (e.key == kDeleted || e.key == nullptr) {
                slot = &e;
                break;
            }
            i = (i + step) & mask;
        }
        // used_ already counts a deleted slot, so only live_ grows.
        if (slot && slot->key == kDeleted) {
            slot->key = key;
            slot->value = value;
            live_++;
            return true;
        }
        // With 16 slots the twelfth entry still goes in (44 < 48), while a thirteenth rebuilds the
        // table first.
        if (slot && (attempt > 0 || 4 * used_ < 3 * capacity_)) {
            slot->key = key;
            slot->value = value;
            live_++;
            used_++;
            return true;
        }
        if (!rebuild(false))
            return false;
    }
    return false;
}

const void* GCPointerMap::remove(const void* key, bool allowShrink) {
    Entry* e = findSlot(key);
    if (!e)
        return nullptr;
    const void* v = e->value;
    // An empty slot here would end the search for keys that were placed past it.
    e->key = kDeleted;
    e->value = nullptr;
    live_--;
    if (allowShrink)
        maybeShrink();
    return v;
}

void GCPointerMap::maybeShrink() {
    if (capacity_ > kMinCapacity && live_ * 5 < capacity_) {
        GCHeap* heap = GCHeap::getHeap();
        if (heap && heap->getStatus() == kMemAbort)
            return;
        rebuild(true);
    }
}

void GCPointerMap::clear() {
    Entry* t = allocTable(kMinCapacity, true);
    if (t) {
        systemFree(table_);
        table_ = t;
        capacity_ = kMinCapacity;
    } else {
        for (size_t i = 0; i < capacity_; i++)
            table_[i] = Entry{nullptr, nullptr};
    }
    live_ = used_ = 0;
}

bool GCPointerMap::rebuild(bool mayFail) {
    size_t newCapacity = capacity_;
    // Twelve live entries in 16 slots double the table; five live and seven deleted keep it at 16
    // and just lose the deleted ones.
    if (live_ * 2 > capacity_)
        newCapacity = capacity_ * 2;
    else if (live_ * 5 < capacity_ && capacity_ > kMinCapacity)
        newCapacity = capacity_ / 2;
    bool shrinkOnly = newCapacity < capacity_;
    Entry* t = allocTable(newCapacity, mayFail || shrinkOnly);
    if (!t)
        return false;
    Entry* old = table_;
    size_t oldCapacity = capacity_;
    table_ = t;
    capacity_ = newCapacity;
    live_ = used_ = 0;
    size_t mask = capacity_ - 1;
    for (size_t j = 0; j < oldCapacity; j++) {
        if (uintptr_t(old[j].key) <= 1)
            continue;
        size_t i = indexOf(old[j].key);
        for (size_t step = 1; table_[i].key != nullptr; step++)
            i = (i + step) & mask;
        table_[i] = old[j];
        live_++;
        used_++;
    }
    systemFree(old);
    return true;
}

} // namespace QzGC
