/*
 * Steps a 16.16 position along a row and hands each blended pixel to a store that writes it as a
 * packed word or as four 16-bit channels. Both public functions share sampleRow(), so they differ
 * only in output layout.
 */
#include "render/raster/BilinearRowSampler.h"

#include <cstring>

namespace coreplayer {

namespace {

inline uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One sample as a packed word. Red and blue share one lane, alpha and green
// the other; with weights summing to 256 every lane sum stays below 2^16.
inline uint32_t sampleAt(const BilinearRowParams& p, uint32_t x, uint32_t y) {
    uint32_t ix = x >> 16, iy = y >> 16;
    uint32_t fx = (x >> 8) & 255, fy = (y >> 8) & 255;
    const uint8_t* p00 = p.pixels + int64_t(iy) * p.rowBytes + int64_t(ix) * 4;
    // ox counts pixels and oy bytes. For a bitmap 4 wide, wrapX -3 leads back to the first column,
    // and 0 would repeat the last.
    int64_t ox = ix == (uint32_t(p.lastColumn) & 0xFFFF) ? p.wrapX : 1;
    int64_t oy = iy == (uint32_t(p.lastRow) & 0xFFFF) ? p.wrapY : p.rowBytes;
    const uint8_t* p01 = p00 + 4 * ox;
    const uint8_t* p10 = p00 + oy;
    const uint8_t* p11 = p10 + 4 * ox;
    uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8;
    uint32_t w01 = (fx * (256 - fy)) >> 8;
    uint32_t w10 = ((256 - fx) * fy) >> 8;
    // Taking the remainder keeps the sum at 256 after the truncations: fractions of 255 and 255
    // give 0, 0, 0 and 256.
    uint32_t w11 = 256 - w00 - w01 - w10;
    uint32_t c00 = load(p00), c01 = load(p01), c10 = load(p10), c11 = load(p11);
    constexpr uint32_t m = 0x00FF00FF;
    uint32_t rb = (c00 & m) * w00 + (c01 & m) * w01 + (c10 & m) * w10 + (c11 & m) * w11;
    uint32_t ag = ((c00 >> 8) & m) * w00 + ((c01 >> 8) & m) * w01 + ((c10 >> 8) & m) * w10 + ((c11 >> 8) & m) * w11;
    // Alpha and green were shifted down by 8 before weighting, so their sums already sit in place.
    return ((rb >> 8) & m) | (ag & ~m);
}

template <typename Store>
void sampleRow(BilinearRowParams& p, Store store) {
    uint32_t x = uint32_t(p.x), y = uint32_t(p.y);
    for (int32_t i = 0; i < p.count; ++i) {
        store(i, sampleAt(p, x, y));
        // Unsigned addition wraps without undefined behaviour, and negative steps still work.
        x += uint32_t(p.stepX);
        y += uint32_t(p.stepY);
    }
    // With a count of zero or less, the start position is returned unchanged.
    p.endX = int32_t(x);
    p.endY = int32_t(y);
}

} // namespace

void sampleBilinearRowPacked(BilinearRowParams& p) {
    auto* out = static_cast<uint8_t*>(p.dest);
    sampleRow(p, [out](int32_t i, uint32_t v) { std::memcpy(out + size_t(i) * 4, &v, 4); });
}

void sampleBilinearRowWide(BilinearRowParams& p) {
    auto* out = static_cast<uint8_t*>(p.dest);
    sampleRow(p, [out](int32_t i, uint32_t v) {
        uint16_t w[4] = {uint16_t(v & 255), uint16_t((v >> 8) & 255), uint16_t((v >> 16) & 255), uint16_t(v >> 24)};
        std::memcpy(out + size_t(i) * 8, w, 8);
    });
}

} // namespace coreplayer
