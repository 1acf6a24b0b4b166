#include "device/media/RowConverters.h"

#include <cstring>

namespace qeldevice {

namespace {
constexpr uint32_t w(uint32_t v) { return v * 0x010101u; }
} // namespace

const uint32_t rowDitherMatrix[4][4] = {
    {w(7), w(0), w(5), w(1)},
    {w(2), w(6), w(4), w(3)},
    {w(4), w(3), w(7), w(2)},
    {w(0), w(6), w(1), w(5)},
};

namespace {

// Byte by byte saturating add of the dither word (which has no alpha byte)
// to the colour bytes of p.
inline uint32_t ditherAdd(uint32_t p, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sum = ((p >> shift) & 0xff) + ((d >> shift) & 0xff);
        out |= (sum > 255 ? 255u : sum) << shift;
    }
    return out;
}

inline uint16_t pack(uint32_t p) {
    return uint16_t(((p >> 19) & 0x1f) << 10 | ((p >> 11) & 0x1f) << 5 | ((p >> 3) & 0x1f));
}

} // namespace

void convertRowOpaqueTo555(const RowConvertArgs* args) {
    const uint32_t* dither = rowDitherMatrix[args->row & 3];
    uint16_t* dst = args->dstRow;
    const uint32_t* src = args->srcRow;
    int32_t n = args->count;
    int32_t column = args->column;
    // A row that starts in the middle of a 32-bit word: its first pixel
    // alone, so the pairs after it are stored whole.
    if ((reinterpret_cast<uintptr_t>(dst) & 3) == 2 && n > 0) {
        *dst++ = pack(ditherAdd(*src++, dither[column & 3]));
        ++column;
        --n;
    }
    // Every group of four starts at the same matrix column.
    const uint32_t d0 = dither[column & 3], d1 = dither[(column + 1) & 3], d2 = dither[(column + 2) & 3],
                   d3 = dither[(column + 3) & 3];
    for (; n >= 4; n -= 4, src += 4, dst += 4, column += 4) {
        uint32_t pair[2] = {uint32_t(pack(ditherAdd(src[0], d0))) | uint32_t(pack(ditherAdd(src[1], d1))) << 16,
                            uint32_t(pack(ditherAdd(src[2], d2))) | uint32_t(pack(ditherAdd(src[3], d3))) << 16};
        std::memcpy(dst, pair, sizeof pair);
    }
    for (; n > 0; --n, ++column)
        *dst++ = pack(ditherAdd(*src++, dither[column & 3]));
}

void blendRowPremultipliedOver555(const RowConvertArgs* args) {
    const uint32_t* dither = rowDitherMatrix[args->row & 3];
    for (int32_t i = 0; i < args->count; ++i) {
        uint32_t s = args->srcRow[i];
        uint32_t a = s >> 24;
        uint32_t d = dither[(args->column + i) & 3];
        if (a == 0) continue;
        if (a == 255) {
            args->dstRow[i] = pack(ditherAdd(s, d));
            continue;
        }
        uint32_t e = args->dstRow[i];
        // Red and blue widened into bytes 2 and 0, scaled in one multiply.
        uint32_t redBlue = ((e & 0x7c00) << 9) | ((e & 0x1f) << 3);
        uint32_t green = (e & 0x3e0) << 6;
        uint32_t k = 256 - a;
        uint32_t sum = s + (((redBlue * k) >> 8) & 0x00ff00ff) + (((green * k) >> 8) & 0xff00);
        args->dstRow[i] = pack(ditherAdd(sum, d));
    }
}

RowConverter rowConverterFor555(int destinationFormat, int sourceFormat) {
    if (destinationFormat != 0) return nullptr;
    if (sourceFormat == 1) return convertRowOpaqueTo555;
    if (sourceFormat == 2) return blendRowPremultipliedOver555;
    return nullptr;
}

} // namespace qeldevice
