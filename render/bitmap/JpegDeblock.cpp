/*
 * Works out how strongly the 8 x 8 block edges of a decoded plane are smoothed, then smooths them.
 * The strength from deblockStrengths shapes the correction table that deblockPlane builds. One
 * filter pass serves both directions: it writes its result transposed, so running it from plane to
 * scratch and back handles the other edges and restores the layout.
 */
#include "render/bitmap/JpegDeblock.h"

#include <algorithm>

namespace coreplayer {

uint32_t combinedDeblockFactor(uint32_t content, bool fileHasFactor, uint32_t fileFactor) {
    if (!fileHasFactor) return content;
    if (content == 0) return fileFactor;
    uint64_t f = uint64_t(content) * fileFactor;
    // Both factors are 8.8, so their product is divided by 256: 384 (1.5) and 512 (2.0) give 768
    // (3.0).
    return f >= (uint64_t(1) << 24) ? 65535u : uint32_t(f / 256);
}

void deblockStrengths(const uint16_t* table0, const uint16_t* table1, uint32_t factor, int32_t& luma, int32_t& chroma) {
    auto sum = [](const uint16_t* t) {
        int64_t s = 0;
        for (int i = 0; i < 64; ++i) s += t[i];
        return s;
    };
    // 16384 is 64 entries times 256, which makes this the table's mean times the factor: entries
    // of 16 at factor 256 give 16.
    luma = table0 ? int32_t(sum(table0) * factor / 16384) : 0;
    chroma = table1 ? int32_t((luma + sum(table1)) * int64_t(factor) / 16384) : luma;
}

namespace {

// One direction: every line of src (width samples, all 8-line block rows
// but the last) filtered at its block edges; results land transposed in
// dst (height samples per line).
void deblockPass(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, const int32_t* ramp) {
    for (int32_t line = 0; line < (height / 8 - 1) * 8; ++line) {
        const uint8_t* row = src + size_t(line) * size_t(width);
        for (int32_t x = 8; x <= width - 8; x += 8) {
            const uint8_t* p = row + x; // p[-1] and p[0] sit on either side of the edge
            int equal = 0;
            for (int k = -4; k < 3; ++k) equal += p[k] == p[k + 1];
            int32_t r[8];
            // Fewer than six equal pairs of the seven means texture, so just the two samples at
            // the edge move; flatter sides get all eight averaged.
            if (equal < 6) {
                for (int k = -4; k < 4; ++k) r[k + 4] = p[k];
                int32_t d = ramp[((p[-2] - p[1] + 3 * (p[0] - p[-1]) + 4) >> 3) + 256];
                r[3] = std::clamp(p[-1] + d, 0, 255);
                r[4] = std::clamp(p[0] - d, 0, 255);
            } else {
                int32_t s = 4;
                for (int k = -7; k <= -1; ++k) s += p[k];
                r[0] = (s + p[-4]) >> 3;
                // A sliding sum of seven samples with the centre counted twice: flat sides of 100
                // and 108 become 103 and 105 at the edge.
                for (int k = -3; k <= 2; ++k) {
                    s += p[k + 3] - p[k - 4];
                    r[k + 4] = (s + p[k]) >> 3;
                }
                r[7] = (s + p[6] - p[-1] + p[3]) >> 3;
            }
            for (int k = 0; k < 8; ++k) dst[size_t(x - 4 + k) * size_t(height) + size_t(line)] = uint8_t(r[k]);
        }
    }
}

} // namespace

void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t width, int32_t height, int32_t strength) {
    int32_t ramp[512] = {};
    // Corrections grow up to a and fall back to 0 at 2 * a, so large steps stay sharp: strength 40
    // gives a = 10, and inputs 6, 14 and 20 yield 6, 6 and 0. The cap keeps 2 * a inside the
    // table.
    int32_t a = std::min(strength / 4, 127);
    if (a >= 1)
        for (int32_t x = -256; x < 256; ++x) {
            int32_t v = 0;
            if (x > -a && x < a)
                v = x;
            else if (x >= a && x < 2 * a)
                v = 2 * a - x;
            else if (x <= -a && x > -2 * a)
                v = -2 * a - x;
            ramp[x + 256] = v;
        }
    deblockPass(plane, scratch, width, height, ramp);
    deblockPass(scratch, plane, height, width, ramp);
}

} // namespace coreplayer
