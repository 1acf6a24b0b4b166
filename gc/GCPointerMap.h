// An open-addressing map from object address to pointer (the collector's
// weak-reference table, the sampler's object table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GCPointerMap {
public:
    struct Entry {
        const void* value;
        const void* key; // 0 empty, 1 deleted
    };
    static constexpr size_t kMinCapacity = 16;

    explicit GCPointerMap(size_t capacity = kMinCapacity);
    ~GCPointerMap();
    GCPointerMap(const GCPointerMap&) = delete;
    GCPointerMap& operator=(const GCPointerMap&) = delete;

    // False only when the table had to grow and no memory could be had.
    bool put(const void* key, const void* value);
    const void* get(const void* key) const;
    // Removes the key; returns its value (null when absent).
    const void* remove(const void* key, bool allowShrink = true);
    void clear();
    // The slot of `key`, or null.
    Entry* findSlot(const void* key) const;
    // Shrinks when live entries are few; skipped once the heap has aborted.
    void maybeShrink();

    size_t count() const { return live_; }
    size_t capacity() const { return capacity_; }
    Entry* entries() const { return table_; }

    template <typename F>
    void forEach(F&& fn) const {
        for (size_t i = 0; i < capacity_; i++) {
            if (uintptr_t(table_[i].key) > 1)
                fn(table_[i].key, table_[i].value);
        }
    }

private:
    size_t indexOf(const void* key) const {
        uintptr_t k = reinterpret_cast<uintptr_t>(key);
        k = (k >> 3) | (k << (sizeof(uintptr_t) * 8 - 3));
        return size_t(k) & (capacity_ - 1);
    }
    bool rebuild(bool mayFail);
    static Entry* allocTable(size_t capacity, bool mayFail);

    Entry* table_ = nullptr;
    size_t capacity_ = 0;
    size_t live_ = 0;
    size_t used_ = 0; // live plus deleted slots
};

} // namespace QzGC
