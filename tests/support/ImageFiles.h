#pragma once
// Pieces of small image files for tests: PNG chunks with their CRC, and GIF
// image data of literal LZW codes (a clear code before each, so that the
// code width stays 3 bits for a 4-colour table).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qeltest {

inline void putBigEndian32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

inline void pngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    putBigEndian32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBigEndian32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// The sub-blocks (and terminator) of an image's data for LZW code size 2
// holding these palette indices (each below 4).
inline std::vector<uint8_t> gifLiteralBlocks(const std::vector<int>& indices) {
    std::vector<int> codes;
    for (int index : indices)
        codes.insert(codes.end(), {4, index});
    codes.push_back(5);
    std::vector<uint8_t> packed, out;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8)
            packed.push_back(uint8_t(acc)), acc >>= 8, bits -= 8;
    }
    if (bits)
        packed.push_back(uint8_t(acc));
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

} // namespace qeltest
