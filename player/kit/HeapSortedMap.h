#pragma once
// A sorted map from int keys to values in two parallel lists, keys kept in
// ascending order (the player's live touch points by id). Lookups are a
// binary search; ids arrive mostly ascending, so put() appends in the usual
// case.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

template <typename V>
class HeapSortedMap {
public:
    explicit HeapSortedMap(size_t capacity = 64) {
        keys_.reserve(capacity);
        values_.reserve(capacity);
    }

    // The key's index in the key list, or the complement of where it would go.
    int32_t find(int32_t key) const {
        int32_t lo = 0, hi = int32_t(keys_.size());
        while (lo < hi) {
            int32_t mid = (lo + hi - 1) / 2;
            if (keys_[mid] < key)
                lo = mid + 1;
            else if (keys_[mid] > key)
                hi = mid;
            else
                return mid;
        }
        return ~lo;
    }

    // The value the key had, or `value` when the key is new.
    V put(int32_t key, V value) {
        if (keys_.empty() || key > keys_.back()) {
            keys_.push_back(key);
            values_.push_back(value);
            return value;
        }
        int32_t i = find(key);
        if (i >= 0) {
            V previous = values_[size_t(i)];
            values_[size_t(i)] = value;
            return previous;
        }
        keys_.insert(keys_.begin() + ~i, key);
        values_.insert(values_.begin() + ~i, value);
        return value;
    }

    bool remove(int32_t key) {
        int32_t i = find(key);
        if (i < 0)
            return false;
        keys_.erase(keys_.begin() + i);
        values_.erase(values_.begin() + i);
        return true;
    }

    size_t size() const { return keys_.size(); }
    int32_t keyAt(size_t i) const { return keys_[i]; }
    const V& valueAt(size_t i) const { return values_[i]; }
    void clear() {
        keys_.clear();
        values_.clear();
    }

private:
    std::vector<int32_t> keys_;
    std::vector<V> values_;
};

} // namespace coreplayer
