/*
 * Keeps int keys in ascending order in one array and their values at the same indexes in another.
 * find() is the binary search that put() and the index lookups build on; a miss comes back as the
 * complement of the insertion point.
 */
#include "player/kit/SortedIntMap.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/ObjectTooLarge.h"

namespace coreplayer {

SortedIntMap::SortedIntMap(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    if (capacity >= (1 << 30)) abortObjectTooLarge();
    if (capacity) {
        keys_ = static_cast<int32_t*>(QzGC::systemAlloc(sizeof(int32_t) * static_cast<size_t>(capacity), 0));
        values_ = static_cast<Value*>(QzGC::systemAlloc(sizeof(Value) * static_cast<size_t>(capacity), 0));
    }
    capacity_ = capacity;
}

SortedIntMap::~SortedIntMap() {
    QzGC::systemFreeIfNotNull(keys_);
    QzGC::systemFreeIfNotNull(values_);
    keys_ = nullptr;
    values_ = nullptr;
    capacity_ = count_ = 0;
}

void SortedIntMap::grow() {
    // Doubled in 64 bits, so the limit is tested before anything can overflow. An empty map grows
    // to 4, 8, 16 and so on.
    int64_t c = capacity_ ? static_cast<int64_t>(capacity_) * 2 : 4;
    if (c >= (int64_t(1) << 30)) abortObjectTooLarge();
    auto* keys = static_cast<int32_t*>(QzGC::systemAlloc(sizeof(int32_t) * static_cast<size_t>(c), 0));
    auto* values = static_cast<Value*>(QzGC::systemAlloc(sizeof(Value) * static_cast<size_t>(c), 0));
    if (count_) {
        std::memcpy(keys, keys_, sizeof(int32_t) * static_cast<size_t>(count_));
        std::memcpy(values, values_, sizeof(Value) * static_cast<size_t>(count_));
    }
    QzGC::systemFreeIfNotNull(keys_);
    QzGC::systemFreeIfNotNull(values_);
    keys_ = keys;
    values_ = values;
    capacity_ = static_cast<int32_t>(c);
}

int32_t SortedIntMap::find(int32_t key) const {
    int32_t lo = 0, hi = count_;
    while (lo <= hi - 1) {
        int32_t mid = (lo + hi - 1) / 2;
        if (keys_[mid] < key) lo = mid + 1;
        else if (keys_[mid] == key) return mid;
        else hi = mid;
    }
    // Negative even for position 0: with keys 10, 20, 30, looking for 25 gives ~2 = -3 and for 5
    // gives ~0 = -1.
    return ~lo;
}

SortedIntMap::Value SortedIntMap::put(int32_t key, Value value) {
    if (count_ == 0 || key > keys_[count_ - 1]) {
        if (count_ == capacity_) grow();
        keys_[count_] = key;
        values_[count_] = value;
        ++count_;
        // A new key answers 0, so the caller cannot tell it from a key that held 0.
        return 0;
    }
    int32_t i = find(key);
    if (i >= 0) {
        Value old = values_[i];
        values_[i] = value;
        return old;
    }
    if (count_ == capacity_) grow();
    int32_t p = ~i;
    // The ranges overlap, hence memmove. Both arrays shift alike, or keys and values would no
    // longer match.
    std::memmove(keys_ + p + 1, keys_ + p, sizeof(int32_t) * static_cast<size_t>(count_ - p));
    std::memmove(values_ + p + 1, values_ + p, sizeof(Value) * static_cast<size_t>(count_ - p));
    keys_[p] = key;
    values_[p] = value;
    ++count_;
    return 0;
}

SortedIntMap::Value SortedIntMap::valueAt(int32_t index) const {
    if (index < 0 || index >= count_) return 0;
    return values_[index];
}

int32_t SortedIntMap::keyAt(int32_t index) const {
    if (index < 0 || index >= count_) return -1;
    return keys_[index];
}

int32_t SortedIntMap::indexAtOrBefore(int32_t key) const {
    int32_t i = find(key);
    // -1 when every key is larger. With keys 10, 20, 30, key 25 gives 2 - 1 = 1.
    return i >= 0 ? i : ~i - 1;
}

int32_t SortedIntMap::indexAtOrAfter(int32_t key) const {
    int32_t i = find(key);
    // Gives count_ when every key is smaller; keyAt() then answers -1 and valueAt() 0.
    return i >= 0 ? i : ~i;
}

} // namespace coreplayer
