#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/raster/BilinearRowSampler.h"

using namespace coreplayer;

namespace {

struct Bitmap {
    int w, h;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// Straightforward per-channel form of the filter, with explicit wrapping of
// the right and lower neighbours to column and row 0.
uint32_t reference(const Bitmap& b, uint32_t x, uint32_t y) {
    int ix = int(x >> 16), iy = int(y >> 16);
    int fx = (x >> 8) & 255, fy = (y >> 8) & 255;
    int jx = ix == b.w - 1 ? 0 : ix + 1, jy = iy == b.h - 1 ? 0 : iy + 1;
    int w00 = ((256 - fx) * (256 - fy)) >> 8, w01 = (fx * (256 - fy)) >> 8, w10 = ((256 - fx) * fy) >> 8;
    int w11 = 256 - w00 - w01 - w10;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        auto c = [&](int cx, int cy) { return int((b.at(cx, cy) >> s) & 255); };
        int v = (c(ix, iy) * w00 + c(jx, iy) * w01 + c(ix, jy) * w10 + c(jx, jy) * w11) >> 8;
        out |= uint32_t(v) << s;
    }
    return out;
}

BilinearRowParams params(const Bitmap& b, int32_t x, int32_t y, int32_t sx, int32_t sy, int count, void* dest) {
    BilinearRowParams p;
    p.stepX = sx;
    p.stepY = sy;
    p.x = x;
    p.y = y;
    p.lastColumn = b.w - 1;
    p.lastRow = b.h - 1;
    p.wrapX = 1 - b.w;
    p.rowBytes = b.w * 4;
    p.wrapY = p.rowBytes - p.rowBytes * b.h;
    p.pixels = reinterpret_cast<const uint8_t*>(b.px.data());
    p.count = count;
    p.dest = dest;
    return p;
}

Bitmap randomBitmap(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bitmap b{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (auto& p : b.px) p = rng();
    return b;
}

} // namespace

TEST(BilinearRowSampler, MatchesTheReferenceIncludingWrappedNeighbours) {
    Bitmap b = randomBitmap(7, 5, 1);
    // Runs that pass through the last column and the last row, with steps that
    // are not multiples of 1/256 (the low bits are ignored), and run lengths
    // that are and are not multiples of four.
    struct Run {
        int32_t x, y, sx, sy, count;
    };
    for (Run r : {Run{0, 0, 0x5A5A, 0x3333, 13}, Run{0x60000, 0x40000, 0, 0, 4}, Run{0x6F000, 0x4C000, -0x9000, -0x7001, 9},
                  Run{0x18000, 0x48000, 0x4000, 0, 17}, Run{0x68080, 0x18000, 0, 0x2000, 7}}) {
        std::vector<uint32_t> packed(r.count, 0xDEADBEEF);
        std::vector<uint16_t> wide(size_t(r.count) * 4, 0xDEAD);
        BilinearRowParams p = params(b, r.x, r.y, r.sx, r.sy, r.count, packed.data());
        sampleBilinearRowPacked(p);
        BilinearRowParams q = params(b, r.x, r.y, r.sx, r.sy, r.count, wide.data());
        sampleBilinearRowWide(q);
        uint32_t x = uint32_t(r.x), y = uint32_t(r.y);
        for (int i = 0; i < r.count; ++i) {
            uint32_t want = reference(b, x, y);
            EXPECT_EQ(packed[i], want) << i;
            for (int c = 0; c < 4; ++c) EXPECT_EQ(wide[size_t(i) * 4 + c], (want >> (8 * c)) & 255) << i;
            x += uint32_t(r.sx);
            y += uint32_t(r.sy);
        }
        EXPECT_EQ(p.endX, int32_t(x));
        EXPECT_EQ(p.endY, int32_t(y));
        EXPECT_EQ(q.endX, int32_t(x));
    }
}

TEST(BilinearRowSampler, ExactCasesAndEmptyRuns) {
    Bitmap b = randomBitmap(4, 4, 2);
    uint32_t out[4] = {1, 2, 3, 4};
    // count 0: nothing written, end position = start.
    BilinearRowParams p = params(b, 0x12345, 0x23456, 0x10000, 0, 0, out);
    sampleBilinearRowPacked(p);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(p.endX, 0x12345);
    EXPECT_EQ(p.endY, 0x23456);
    // Whole positions copy the pixel.
    p = params(b, 0x20000, 0x10000, 0x10000, 0, 2, out);
    sampleBilinearRowPacked(p);
    EXPECT_EQ(out[0], b.at(2, 1));
    EXPECT_EQ(out[1], b.at(3, 1));
    // A flat region keeps its colour and opaque alpha.
    Bitmap flat{3, 3, std::vector<uint32_t>(9, 0xFF204060u)};
    p = params(flat, 0x8123, 0x17777, 0x3456, 0x1111, 4, out);
    sampleBilinearRowPacked(p);
    for (uint32_t v : out) EXPECT_EQ(v, 0xFF204060u);
    // 1x1 bitmap: every neighbour is the pixel itself.
    Bitmap one{1, 1, {0x80402010u}};
    p = params(one, 0xFF00, 0xFF00, 0, 0, 3, out);
    p.wrapX = 0;
    p.wrapY = 0;
    sampleBilinearRowPacked(p);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], 0x80402010u);
    // Fractions 128/128 weigh the four neighbours 64 each.
    Bitmap quad{2, 2, {0x00000000u, 0x04040404u, 0x08080808u, 0xFCFCFCFCu}};
    p = params(quad, 0x8000, 0x8000, 0, 0, 1, out);
    sampleBilinearRowPacked(p);
    EXPECT_EQ(out[0], 0x42424242u); // (0 + 4 + 8 + 252) / 4
}
