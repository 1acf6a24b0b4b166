#pragma once
// A growable array of pointers. The list owns only its item array, never the
// items.

#include <cstdint>

namespace coreplayer {

class ArrayList {
public:
    ArrayList();
    ~ArrayList();
    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;

    void ensureCapacity(int32_t n);
    void* get(int32_t index) const;
    // The previous item; null and no change out of range.
    void* set(int32_t index, void* item);
    int32_t indexOf(const void* item) const;
    bool insertAt(int32_t index, void* item);
    int32_t append(void* item);
    void* removeAt(int32_t index);

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    void** items_ = nullptr;
};

} // namespace coreplayer
