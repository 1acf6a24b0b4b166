// The sampler's table from object address to the 64-bit id of its samples:
// open addressing, the address rotated right by 3 as the start slot, probing
// with a growing step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel {

class SampleObjectIds {
public:
    static constexpr size_t kInitialCapacity = 1024;
    static constexpr size_t kMinCapacity = 16;

    SampleObjectIds();
    ~SampleObjectIds();
    SampleObjectIds(const SampleObjectIds&) = delete;
    SampleObjectIds& operator=(const SampleObjectIds&) = delete;

    void put(const void* key, uint64_t id);
    // False when the key is absent.
    bool get(const void* key, uint64_t& id) const;
    // Removes the key; may shrink the table.
    bool remove(const void* key);
    size_t count() const { return live_; }
    size_t capacity() const { return capacity_; }

private:
    struct Entry {
        uint64_t id;
        uintptr_t key; // 0 empty, 1 deleted
    };
    size_t start(uintptr_t key) const {
        uintptr_t k = (key >> 3) | (key << (sizeof(uintptr_t) * 8 - 3));
        return size_t(k) & (capacity_ - 1);
    }
    Entry* find(uintptr_t key) const;
    // False (table unchanged) when `mayFail` and no memory could be had.
    bool rehash(size_t capacity, bool mayFail);

    Entry* table_ = nullptr;
    size_t capacity_ = 0;
    size_t live_ = 0;
    size_t used_ = 0; // live plus deleted
};

} // namespace skarvel
