/*
 * Builds big-endian MP4 boxes in byte vectors, which nest by passing one box, or several joined
 * with cat, as another's payload.
 */
#pragma once
// Writing MP4 boxes for tests and benchmarks of the MP4 reader.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mp4boxes {

using Bytes = std::vector<uint8_t>;

inline void be(Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; i--)
        b.push_back(uint8_t(v >> (i * 8)));
}

inline Bytes box(const char* type, const Bytes& payload) {
    Bytes b;
    // The size counts itself and the type, so an empty payload gives 8.
    be(b, payload.size() + 8, 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

} // namespace mp4boxes
