#pragma once
// A map from 32-bit keys to word values in two parallel arrays kept in
// ascending key order.

#include <cstdint>

namespace coreplayer {

class SortedIntMap {
public:
    using Value = uintptr_t;

    explicit SortedIntMap(int32_t capacity = 1024);
    ~SortedIntMap();
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    // The key's index, or the complement of where it would be inserted.
    int32_t find(int32_t key) const;
    // The replaced value for an existing key, else 0.
    Value put(int32_t key, Value value);
    bool contains(int32_t key) const { return find(key) >= 0; }
    Value valueAt(int32_t index) const;
    int32_t keyAt(int32_t index) const;
    int32_t indexAtOrBefore(int32_t key) const;
    int32_t indexAtOrAfter(int32_t key) const;
    void clear() { count_ = 0; }
    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    void grow();

    int32_t* keys_ = nullptr;
    Value* values_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

} // namespace coreplayer
