/*
 * Appends bytes to one collected buffer and moves the text to a larger block when a write and its
 * NUL would not fit.
 */
#include "vm/StringOutputStream.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace skarvel {

StringOutputStream::~StringOutputStream() {
    QzGC::GC::Free(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    gc_ = nullptr;
}

void StringOutputStream::write(const char* text) { write(text, std::strlen(text)); }

void StringOutputStream::write(const void* bytes, size_t count) {
    if (count == 0)
        return;
    // Grow to twice the new length plus room for the NUL, so that appends stay
    // amortised linear.
    if (count > (SIZE_MAX - 2) / 2 - length_)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    size_t total = length_ + count;
    // Equality must also grow, or the NUL would fall outside: a first write of 3 bytes allocates
    // 8, and a total of 8 then reallocates to 18.
    if (!buffer_ || total >= capacity_) {
        size_t size = total * 2 + 2;
        char* grown = static_cast<char*>(gc_->alloc(size));
        if (buffer_) {
            std::memcpy(grown, buffer_, length_);
            QzGC::GC::Free(buffer_);
        }
        buffer_ = grown;
        capacity_ = size;
    }
    std::memcpy(buffer_ + length_, bytes, count);
    length_ = total;
    buffer_[length_] = 0;
}

} // namespace skarvel
