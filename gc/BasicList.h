// A pointer list that tolerates additions and removals while it is walked.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace QzGC {

// Used for the heap's status listeners and collectors. Removing an entry while a
// walk is running leaves a hole that is compacted once the last walk finishes.
// The list does its own locking only through its owner (the heap lock).
template <typename T>
class BasicList {
public:
    static constexpr uint32_t kGrowth = 4;
    static constexpr uint32_t kMaxCapacity = 1u << 30;

    BasicList() = default;
    ~BasicList() { std::free(items_); }
    BasicList(const BasicList&) = delete;
    BasicList& operator=(const BasicList&) = delete;

    // False when the list cannot grow (the caller aborts).
    bool add(T* item) {
        if (count_ == capacity_) {
            uint32_t cap = capacity_ + kGrowth;
            if (cap >= kMaxCapacity)
                return false;
            T** grown = static_cast<T**>(std::realloc(items_, sizeof(T*) * cap));
            if (!grown)
                return false;
            items_ = grown;
            capacity_ = cap;
        }
        items_[count_++] = item;
        return true;
    }

    void remove(T* item) {
        for (uint32_t i = 0; i < count_; i++) {
            if (items_[i] != item)
                continue;
            if (iterators_ > 0) {
                items_[i] = nullptr;
                if (i != count_ - 1)
                    holes_ = true;
                else
                    count_--;
            } else {
                std::memmove(items_ + i, items_ + i + 1, sizeof(T*) * (count_ - i - 1));
                count_--;
            }
            return;
        }
    }

    // Live entries (holes excluded).
    uint32_t size() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < count_; i++)
            n += items_[i] != nullptr;
        return n;
    }
    uint32_t capacity() const { return capacity_; }

    // Walks live entries; `fn` may add or remove entries.
    template <typename F>
    void forEach(F&& fn) {
        struct Walk {
            BasicList* list;
            ~Walk() {
                if (--list->iterators_ == 0 && list->holes_)
                    list->compact();
            }
        } walk{this};
        iterators_++;
        for (uint32_t i = 0; i < count_; i++) {
            if (T* item = items_[i])
                fn(item);
        }
    }

private:
    void compact() {
        uint32_t out = 0;
        for (uint32_t i = 0; i < count_; i++) {
            if (items_[i])
                items_[out++] = items_[i];
        }
        count_ = out;
        holes_ = false;
    }

    T** items_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t iterators_ = 0;
    bool holes_ = false;
};

} // namespace QzGC
