/*
 * Copies bytes in and out of a fixed ring in at most two pieces, one up to the end of the storage
 * and one from its start.
 */
#include "player/movie/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

int32_t ByteRing::write(const uint8_t* source, int32_t n) {
    // A write is all or nothing. One byte stays free because write_ equal to read_ means empty.
    if (n <= 0 || n > freeSpace()) return 0;
    // With capacity 8, write_ at 6 and n of 4, two bytes go to 6 and 7, two to 0 and 1, and write_
    // becomes 2.
    const int32_t first = std::min(n, capacity_ - write_);
    std::memcpy(data_.get() + write_, source, static_cast<size_t>(first));
    std::memcpy(data_.get(), source + first, static_cast<size_t>(n - first));
    write_ = (write_ + n) % capacity_;
    return n;
}

int32_t ByteRing::peek(int32_t offset, uint8_t* destination, int32_t maximum) const {
    const int32_t have = used();
    if (offset < 0 || offset >= have || maximum <= 0) return 0;
    const int32_t n = std::min(maximum, have - offset);
    const int32_t start = (read_ + offset) % capacity_;
    const int32_t first = std::min(n, capacity_ - start);
    std::memcpy(destination, data_.get() + start, static_cast<size_t>(first));
    std::memcpy(destination + first, data_.get(), static_cast<size_t>(n - first));
    return n;
}

int32_t ByteRing::read(uint8_t* destination, int32_t maximum, bool consume) {
    const int32_t n = peek(0, destination, maximum);
    if (consume) skip(n);
    return n;
}

void ByteRing::skip(int32_t n) {
    n = std::clamp(n, 0, used());
    read_ = (read_ + n) % capacity_;
}

} // namespace coreplayer
