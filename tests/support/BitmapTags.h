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

// A DefineBitsLossless body with the character id: format 4 (15-bit words,
// red in bits 10-14, stored big-endian, rows padded to 4 bytes).
inline std::vector<uint8_t> lossless15(uint16_t id, int w, int h, const std::vector<uint16_t>& words)
{
    const size_t row = (size_t(w) * 2 + 3) & ~size_t(3);
    std::vector<uint8_t> raw(row * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = words[size_t(y) * size_t(w) + size_t(x)];
            raw[size_t(y) * row + size_t(x) * 2] = uint8_t(v >> 8);
            raw[size_t(y) * row + size_t(x) * 2 + 1] = uint8_t(v);
        }
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    std::vector<uint8_t> body(7 + size_t(n));
    const uint8_t head[7] = {uint8_t(id), uint8_t(id >> 8), 4, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    std::copy(head, head + 7, body.begin());
    std::copy(z.begin(), z.begin() + long(n), body.begin() + 7);
    return body;
}

} // namespace qeltest
