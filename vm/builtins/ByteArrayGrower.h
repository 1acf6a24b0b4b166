// The bracket around every change of a ByteArray's array (used by its own
// source files only).
#pragma once

#include "vm/builtins/ByteArray.h"

namespace skarvel {

// Brackets one change of the array: when it ends, subscribers hear of a new
// array or length, and an owned array that was replaced is freed (only then,
// so a copy from the old bytes may run while the grower lives).
// Brackets one change of the array. Growers nest; the outermost one, when it
// ends, tells subscribers of a new array or length and frees the owned array
// it started with if that was replaced (only then, so a copy from the old
// bytes may run meanwhile). Arrays made and replaced inside are freed at once.
class ByteArray::Grower {
public:
    explicit Grower(ByteArray* owner) : owner_(owner), outer_(owner->grower_ == nullptr) {
        if (!outer_)
            return;
        owner->grower_ = this;
        array_ = owner->buffer_->array;
        length_ = owner->buffer_->length;
        capacity_ = owner->buffer_->capacity;
        owned_ = !owner->isBorrowed();
    }
    ~Grower() {
        if (!outer_)
            return;
        owner_->grower_ = nullptr;
        Buffer* b = owner_->buffer_;
        if (b->array != array_ || b->length != length_)
            owner_->notifySubscribers();
        if (owned_ && array_ && b->array != array_)
            owner_->freeOwnedArray(array_, capacity_);
    }
    Grower(const Grower&) = delete;
    Grower& operator=(const Grower&) = delete;

    // Whether `array` is one the outermost grower will free or must keep.
    bool isOriginal(const uint8_t* array) const { return array == array_; }

private:
    ByteArray* owner_;
    bool outer_;
    uint8_t* array_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    bool owned_ = false;
};

} // namespace skarvel
