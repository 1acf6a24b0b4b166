#pragma once
// Bodies of the lossless bitmap tags for test movies and decoder tests.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qeltest {

// A DefineBitsLossless2 body after the character id: format 5 (32-bit
// words, stored as A R G B bytes; the words are premultiplied already).
inline std::vector<uint8_t> lossless32Body(int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw;
    for (uint32_t v : argb)
        raw.insert(raw.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    // Sized first: g++ 12 warns falsely on inserting after a short list.
    std::vector<uint8_t> body(5 + size_t(n));
    const uint8_t head[5] = {5, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    std::copy(head, head + 5, body.begin());
    std::copy(z.begin(), z.begin() + long(n), body.begin() + 5);
    return body;
}

// The same with the character id in front.
inline std::vector<uint8_t> lossless32WithId(uint16_t id, int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rest = lossless32Body(w, h, argb);
    std::vector<uint8_t> body(2 + rest.size());
    body[0] = uint8_t(id);
    body[1] = uint8_t(id >> 8);
    std::copy(rest.begin(), rest.end(), body.begin() + 2);
    return body;
}

} // namespace qeltest
