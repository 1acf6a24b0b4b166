/*
 * Holds UTF-16 text in two forms: a decoded buffer of exact size and a builder that grows as units
 * are appended. Both own their heap block and track the text by count. In the builder, changes of
 * capacity go through resize, which moves the text to a fresh zero-filled block.
 */
#include "player/kit/WideTextBuffer.h"

#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/ObjectTooLarge.h"
#include "player/kit/StringRep16.h"
#include "player/kit/TextConversion.h"

namespace coreplayer {

void WideTextBuffer::initFromUTF8(const char* bytes, int32_t byteCount) {
    clear();
    // The first pass counts and the second fills, so no spare unit or terminator is allocated.
    int32_t n = utf8ToUTF16Buffer(bytes, byteCount, nullptr, 0);
    if (n <= 0) return;
    chars = static_cast<char16_t*>(QzGC::systemAlloc(static_cast<size_t>(n) * sizeof(char16_t), 0));
    length = utf8ToUTF16Buffer(bytes, byteCount, chars, n);
}

void WideTextBuffer::clear() {
    QzGC::systemFreeIfNotNull(chars);
    chars = nullptr;
    length = 0;
}

// Capacity starts at 1 or more because push grows by doubling, and zero would stay zero.
UTF16Builder::UTF16Builder(int32_t capacity) { resize(capacity < 1 ? 1 : capacity); }

UTF16Builder::~UTF16Builder() { QzGC::systemFreeIfNotNull(chars_); }

// Exactly n zero-filled units, keeping the units already built.
void UTF16Builder::resize(int64_t n) {
    if (n >= 0x3FFFFFFF) abortObjectTooLarge();
    auto* fresh = static_cast<char16_t*>(
        QzGC::systemAlloc(static_cast<size_t>(n) * sizeof(char16_t), QzGC::kSystemAllocZero));
    if (count_ > n) count_ = static_cast<int32_t>(n);
    if (chars_ && count_) std::memcpy(fresh, chars_, static_cast<size_t>(count_) * sizeof(char16_t));
    QzGC::systemFreeIfNotNull(chars_);
    chars_ = fresh;
    capacity_ = static_cast<int32_t>(n);
}

// Sets the capacity rather than raising it: an n below the current count cuts the text.
void UTF16Builder::reserve(int32_t n) { resize(n < 1 ? 1 : n); }

void UTF16Builder::push(char16_t unit) {
    // At capacity 4 the fourth push sees 3 + 1 >= 4 and doubles to 8 first.
    if (static_cast<uint32_t>(count_) + 1 >= static_cast<uint32_t>(capacity_))
        resize(static_cast<int64_t>(capacity_) * 2);
    chars_[count_++] = unit;
}

int32_t UTF16Builder::appendUnits(const char16_t* units, int32_t n) {
    if (!units || n <= 0) return count_;
    // With capacity 4, count 3 and n 5, the new capacity is 13.
    if (static_cast<int64_t>(count_) + n >= capacity_) resize(static_cast<int64_t>(n) + 2 * static_cast<int64_t>(capacity_));
    std::memcpy(chars_ + count_, units, static_cast<size_t>(n) * sizeof(char16_t));
    count_ += n;
    return count_;
}

int32_t UTF16Builder::appendRep(StringRep16* rep) {
    if (!rep) return count_;
    return appendUnits(rep->chars(), rep->length());
}

} // namespace coreplayer
