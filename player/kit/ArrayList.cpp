/*
 * Keeps the pointers in one contiguous block and shifts the tail on insertion and removal, so the
 * order of the items is preserved. Indexes are checked against the count, not the capacity, so
 * unused slots are never read. Growth replaces the block, and the old one is freed only after its
 * items are copied.
 */
#include "player/kit/ArrayList.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/ObjectTooLarge.h"

namespace coreplayer {

ArrayList::ArrayList() { ensureCapacity(16); }

ArrayList::~ArrayList() {
    QzGC::systemFreeIfNotNull(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
}

void ArrayList::ensureCapacity(int32_t n) {
    if (capacity_ >= n) return;
    int64_t grown = (static_cast<int64_t>(capacity_) * 7) >> 2;
    // The larger of the request and 1.75 times the capacity, plus 8, rounded down to a multiple of
    // 8, still exceeds n: the constructor's 16 gives 24, and a request for 25 then gives 42 + 8 =
    // 50, hence 48.
    int64_t c = (n > grown ? n : grown) + 8;
    if (c >= (int64_t(1) << 30)) abortObjectTooLarge();
    c &= ~int64_t(7);
    void** fresh = static_cast<void**>(QzGC::systemAlloc(sizeof(void*) * static_cast<size_t>(c), 0));
    if (count_) std::memcpy(fresh, items_, sizeof(void*) * static_cast<size_t>(count_));
    QzGC::systemFreeIfNotNull(items_);
    items_ = fresh;
    capacity_ = static_cast<int32_t>(c);
}

void* ArrayList::get(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return items_[index];
}

void* ArrayList::set(int32_t index, void* item) {
    if (index < 0 || index >= count_) return nullptr;
    void* old = items_[index];
    items_[index] = item;
    return old;
}

int32_t ArrayList::indexOf(const void* item) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

bool ArrayList::insertAt(int32_t index, void* item) {
    // An index equal to the count is accepted and appends.
    if (index < 0 || index > count_) return false;
    ensureCapacity(count_ + 1);
    std::memmove(items_ + index + 1, items_ + index, sizeof(void*) * static_cast<size_t>(count_ - index));
    items_[index] = item;
    ++count_;
    return true;
}

int32_t ArrayList::append(void* item) {
    insertAt(count_, item);
    return count_ - 1;
}

void* ArrayList::removeAt(int32_t index) {
    if (index < 0 || index >= count_) return nullptr;
    void* item = items_[index];
    std::memmove(items_ + index, items_ + index + 1, sizeof(void*) * static_cast<size_t>(count_ - index - 1));
    --count_;
    return item;
}

} // namespace coreplayer
