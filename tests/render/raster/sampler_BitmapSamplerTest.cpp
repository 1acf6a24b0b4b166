#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/raster/BitmapSampler.h"

using namespace coreplayer;

namespace {

struct Pixels {
    int w, h;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
    SamplerBitmap bitmap() const {
        SamplerBitmap b;
        b.format = SamplerBitmap::kArgb;
        b.width = w;
        b.height = h;
        b.rowBytes = w * 4;
        b.pixels = reinterpret_cast<const uint8_t*>(px.data());
        return b;
    }
};

Pixels randomPixels(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Pixels p{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (auto& v : p.px) v = rng() | 0xFF000000u;
    return p;
}

double channel(uint32_t p, int c) { return double((p >> (8 * c)) & 255); }

uint16_t get(const WideColor& c, int i) { return i == 0 ? c.blue : i == 1 ? c.green : i == 2 ? c.red : c.alpha; }

} // namespace

TEST(BoxFilterSampler, CheckerboardReducesToMidGrey) {
    Pixels board{16, 16, std::vector<uint32_t>(256)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) board.px[size_t(y) * 16 + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    SamplerBitmap b = board.bitmap();
    BoxFilterSpan span{&b, false, 0, 0x40000, 0, 0, 0x40000};
    WideColor out[4];
    int32_t sx = 0x1234, sy = 0x8000;
    BitmapFill::sampleBoxFiltered(span, sx, sy, 4, out);
    EXPECT_EQ(sx, 0x1234 + 4 * 0x40000);
    for (const WideColor& c : out) {
        EXPECT_EQ(c.alpha, 255);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(get(c, i), 127.5, 12.0);
    }
    // No reduction: the sampler leaves the span alone.
    BoxFilterSpan unit{&b, false, 0, 0x10000, 0, 0, 0x10000};
    WideColor keep[1] = {{1, 2, 3, 4}};
    int32_t ux = 0, uy = 0;
    BitmapFill::sampleBoxFiltered(unit, ux, uy, 1, keep);
    EXPECT_EQ(keep[0].blue, 1);
    EXPECT_EQ(ux, 0);
}

TEST(BoxFilterSampler, TransparentFootprints) {
    Pixels clear{8, 8, std::vector<uint32_t>(64, 0x00000000u)};
    clear.px[0] = 0x00336699u; // alpha 0 with colour: what a nearest fallback shows
    SamplerBitmap b = clear.bitmap();
    WideColor out[1];
    int32_t sx = 0, sy = 0;
    // A bitmap with transparency reduces to transparent black.
    BitmapFill::sampleBoxFiltered({&b, true, 1, 0x30000, 0, 0, 0x30000}, sx, sy, 1, out);
    EXPECT_EQ(out[0].alpha, 0);
    EXPECT_EQ(out[0].red, 0);
    // An opaque bitmap whose footprint has no alpha falls back to the nearest pixel.
    sx = sy = 0;
    BitmapFill::sampleBoxFiltered({&b, true, 0, 0x30000, 0, 0, 0x30000}, sx, sy, 1, out);
    EXPECT_EQ(out[0].red, 0x33);
    EXPECT_EQ(out[0].green, 0x66);
    EXPECT_EQ(out[0].blue, 0x99);
}

TEST(BoxFilterSampler, ClampAndRepeatAtTheRightEdge) {
    // Columns 0..3 red, 4..7 blue: a footprint past the right edge clamps to
    // blue, or wraps into red.
    Pixels p{8, 2, std::vector<uint32_t>(16)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) p.px[size_t(y) * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    SamplerBitmap b = p.bitmap();
    WideColor out[1];
    int32_t sx = 0x70000, sy = 0;
    BitmapFill::sampleBoxFiltered({&b, true, 0, 0x40000, 0, 0, 0x20000}, sx, sy, 1, out);
    EXPECT_EQ(out[0].blue, 255);
    EXPECT_EQ(out[0].red, 0);
    sx = 0x70000;
    sy = 0;
    BitmapFill::sampleBoxFiltered({&b, false, 0, 0x40000, 0, 0, 0x20000}, sx, sy, 1, out);
    EXPECT_GT(out[0].red, 150);  // three of the four columns wrap to red
    EXPECT_LT(out[0].blue, 100);
    // Formats 3 and 4 decode to the same colours as their ARGB twin.
    uint32_t table[256] = {};
    table[7] = 0xFF00FF00u;
    std::vector<uint8_t> indices(16, 7);
    SamplerBitmap pal{SamplerBitmap::kPalette, 4, 4, 4, indices.data(), table};
    sx = sy = 0;
    BitmapFill::sampleBoxFiltered({&pal, false, 0, 0x20000, 0, 0, 0x20000}, sx, sy, 1, out);
    EXPECT_EQ(out[0].green, 255);
    EXPECT_EQ(out[0].red, 0);
    std::vector<uint16_t> rgb(16, uint16_t(31 << 10));
    SamplerBitmap r555{SamplerBitmap::kRgb555, 4, 4, 8, reinterpret_cast<const uint8_t*>(rgb.data()), nullptr};
    sx = sy = 0;
    BitmapFill::sampleBoxFiltered({&r555, false, 0, 0x20000, 0, 0, 0x20000}, sx, sy, 1, out);
    EXPECT_EQ(out[0].red, 255);
    EXPECT_EQ(out[0].alpha, 255);
}

namespace {

// Float reference of a projected sample: position as the sampler computes
// it, then addressing and filtering in double precision.
uint32_t referenceSample(const Pixels& p, double u, double v, int32_t maxU, int32_t maxV, bool smooth, bool repeat,
                         int c) {
    double su = std::trunc(u), sv = std::trunc(v);
    double pu, pv; // 16.16 source position
    if (repeat) {
        pu = double(int64_t(su) & 0xFFFF) * maxU;
        pv = double(int64_t(sv) & 0xFFFF) * maxV;
    } else {
        pu = std::clamp(su, 0.0, double(maxU));
        pv = std::clamp(sv, 0.0, double(maxV));
    }
    pu /= 65536.0;
    pv /= 65536.0;
    if (!smooth) return uint32_t(channel(p.at(int(std::floor(pu + 0.5)), int(std::floor(pv + 0.5))), c));
    int x0 = int(pu), y0 = int(pv);
    double fx = pu - x0, fy = pv - y0;
    double top = channel(p.at(x0, y0), c) * (1 - fx) + channel(p.at(x0 + 1, y0), c) * fx;
    double bottom = channel(p.at(x0, y0 + 1), c) * (1 - fx) + channel(p.at(x0 + 1, y0 + 1), c) * fx;
    return uint32_t(std::lround(top * (1 - fy) + bottom * fy));
}

} // namespace

TEST(PerspectiveSampler, NearestAndSmoothWithClampAndRepeatFollowTheFloatReference) {
    const Pixels p = randomPixels(9, 7, 5);
    for (bool repeat : {false, true}) {
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << "repeat " << repeat << " smooth " << smooth);
            PerspectiveFillRecord r;
            if (repeat) {
                // Positions in 1/65536 of the bitmap, tiling about twice across the span.
                r.planes[0][0] = 3000.0f;
                r.planes[0][2] = 700.0f;
                r.planes[1][1] = 4000.0f;
                r.planes[1][0] = 300.0f;
                r.maxU = p.w - 1;
                r.maxV = p.h - 1;
            } else {
                // 16.16 positions running past both edges, so that clamping shows.
                r.planes[0][0] = 0.4f * 65536;
                r.planes[0][2] = -2.0f * 65536;
                r.planes[1][1] = 0.3f * 65536;
                r.planes[1][0] = 0.05f * 65536;
                r.maxU = (p.w - 1) * 65536 - 1;
                r.maxV = (p.h - 1) * 65536 - 1;
            }
            r.planes[2][0] = 0.01f;
            r.planes[2][2] = 1.0f;
            r.offsetX = 0.5f;
            for (int row = 0; row < 20; row += 3) {
                ProjectiveSpanParams params;
                PerspectiveFill::startSpan(r, 2.0f, float(row), params);
                ProjectiveSpanParams ref = params;
                WideColor out[40];
                PerspectiveFill::sample32(params, reinterpret_cast<const uint8_t*>(p.px.data()), p.w * 4, 40, out, smooth,
                                          repeat);
                for (int i = 0; i < 40; ++i) {
                    float rw = 1.0f / ref.w;
                    double u = double(ref.u * rw), v = double(ref.v * rw);
                    ref.u += ref.du;
                    ref.v += ref.dv;
                    ref.w += ref.dw;
                    for (int c = 0; c < 4; ++c) {
                        int want = int(referenceSample(p, u, v, r.maxU, r.maxV, smooth, repeat, c));
                        EXPECT_NEAR(int(get(out[i], c)), want, smooth ? 2 : 0) << row << " " << i << " " << c;
                    }
                }
                EXPECT_FLOAT_EQ(params.u, ref.u);
            }
        }
    }
}

TEST(PerspectiveSampler, Rgb555AndDegeneratePositions) {
    std::vector<uint16_t> px = {uint16_t(31 << 10), uint16_t(31 << 5), 31, uint16_t(0x7FFF)};
    PerspectiveFillRecord r;
    r.planes[0][0] = 65536.0f; // one column per pixel
    r.planes[2][2] = 1.0f;
    r.maxU = 65535;
    r.maxV = 65535;
    ProjectiveSpanParams params;
    PerspectiveFill::startSpan(r, 0, 0, params);
    WideColor out[4];
    PerspectiveFill::sample16(params, reinterpret_cast<const uint8_t*>(px.data()), 4, 3, out, false, false);
    EXPECT_EQ(out[0].red, 255);
    EXPECT_EQ(out[1].green, 255);
    EXPECT_EQ(out[2].green, 255); // clamped to the last column
    EXPECT_EQ(out[2].alpha, 255);
    // w crossing zero: positions are clamped, and w = 0 gives transparent black.
    r.planes[2][0] = -0.5f;
    r.planes[2][2] = 1.0f;
    PerspectiveFill::startSpan(r, 0, 0, params);
    PerspectiveFill::sample16(params, reinterpret_cast<const uint8_t*>(px.data()), 4, 4, out, false, false);
    EXPECT_EQ(out[2].alpha, 0);
    EXPECT_EQ(out[3].alpha, 255);
}

// Every 5-bit level of each channel of a 15-bit bitmap widens to the same
// 8-bit value through the box sampler and the perspective sampler (plain
// and smoothed) as the bitmap fills give it.
TEST(BitmapSamplers, Rgb555LevelsTakeTheWideningTable) {
    const uint8_t widened[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
                                 135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};
    struct Channel {
        const char* name;
        int shift;
        uint16_t WideColor::*field;
    };
    const Channel channels[] = {{"red", 10, &WideColor::red}, {"green", 5, &WideColor::green}, {"blue", 0, &WideColor::blue}};
    for (const Channel& ch : channels) {
        // One row of 32 columns, column v at level v, with the guard column
        // and row the smoothed read takes beside the last pixel (a plane's
        // surface has its border).
        std::vector<uint16_t> row(33 * 2);
        for (int v = 0; v < 33; ++v)
            row[size_t(v)] = row[size_t(33 + v)] = uint16_t(std::min(v, 31) << ch.shift);
        for (bool smooth : {false, true}) {
            PerspectiveFillRecord r;
            r.planes[0][0] = 65536.0f; // one column per pixel
            r.planes[2][2] = 1.0f;
            r.maxU = 31 << 16;
            r.maxV = 0;
            ProjectiveSpanParams params;
            PerspectiveFill::startSpan(r, 0, 0, params);
            WideColor out[32];
            PerspectiveFill::sample16(params, reinterpret_cast<const uint8_t*>(row.data()), 66, 32, out, smooth, false);
            for (int v = 0; v < 32; ++v)
                EXPECT_EQ(out[v].*ch.field, widened[v]) << ch.name << " level " << v << (smooth ? " smoothed" : "");
        }
        for (int v = 0; v < 32; ++v) {
            // A 4 x 4 bitmap of one level, averaged over 2 x 2 pixels.
            std::vector<uint16_t> flat(16, uint16_t(v << ch.shift));
            SamplerBitmap b{SamplerBitmap::kRgb555, 4, 4, 8, reinterpret_cast<const uint8_t*>(flat.data()), nullptr};
            int32_t sx = 0x8000, sy = 0x8000;
            WideColor out[1];
            BitmapFill::sampleBoxFiltered({&b, true, 0, 0x20000, 0, 0, 0x20000}, sx, sy, 1, out);
            EXPECT_EQ(out[0].*ch.field, widened[v]) << ch.name << " level " << v << " box";
            EXPECT_EQ(out[0].alpha, 255);
        }
    }
}

namespace {

// The box average worked cell by cell over the footprint, every index
// wrapped (a repeating fill) or clamped into the bitmap.
WideColor plainBox(const Pixels& p, bool clamp, int64_t x, int64_t y, int64_t w, int64_t h) {
    const int64_t c0 = x >> 16, c1 = (x + w) >> 16, r0 = y >> 16, r1 = (y + h) >> 16;
    const uint64_t fcw = 255 - ((x >> 8) & 255), lcw = ((x + w) >> 8) & 255;
    const uint64_t frw = 255 - ((y >> 8) & 255), lrw = ((y + h) >> 8) & 255;
    uint64_t weights = 0, sums[4] = {};
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const uint64_t cw = c == c0 ? fcw : c == c1 ? lcw : 256, rw = r == r0 ? frw : r == r1 ? lrw : 256;
            const uint64_t wt = (r == r0 || r == r1) ? (cw * rw) >> 8 : cw;
            const int64_t col = clamp ? std::clamp<int64_t>(c, 0, p.w - 1) : ((c % p.w) + p.w) % p.w;
            const int64_t row = clamp ? std::clamp<int64_t>(r, 0, p.h - 1) : ((r % p.h) + p.h) % p.h;
            const uint32_t v = p.at(int(col), int(row));
            weights += wt;
            for (int k = 0; k < 4; ++k) sums[k] += wt * ((v >> (8 * k)) & 255);
        }
    uint16_t out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = weights >= 65536 ? uint16_t(sums[k] / weights)
                                  : uint16_t((((0x1000000 + weights - 1) / weights) * sums[k]) >> 24);
    return {out[0], out[1], out[2], out[3]};
}

} // namespace

TEST(BoxFilterSampler, FootprintsLargerThanTheBitmap) {
    // Footprints several times the bitmap's size, at fractional starts on
    // both sides of 0, repeating and clamped, come out as the cell-by-cell
    // average.
    const Pixels p = randomPixels(3, 2, 11);
    const SamplerBitmap b = p.bitmap();
    const int32_t steps[][2] = {{0x74C00, 0x5A300}, {0x30000, 0x21000}, {0x1F0F0, 0xB0010}};
    const int32_t starts[][2] = {{0x12345, -0x2F0F1}, {-0x70000, 0x8080}, {0x5, 0x3FFFF}};
    for (bool clamp : {false, true})
        for (const auto& st : steps)
            for (const auto& at : starts) {
                int32_t sx = at[0], sy = at[1];
                WideColor out[2];
                BitmapFill::sampleBoxFiltered({&b, clamp, 0, st[0], 0, 0, st[1]}, sx, sy, 2, out);
                for (int i = 0; i < 2; ++i) {
                    const WideColor want = plainBox(p, clamp, int64_t(at[0]) + int64_t(i) * st[0], at[1], st[0], st[1]);
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(get(out[i], k), get(want, k)) << clamp << " " << st[0] << " " << at[0] << " " << i;
                }
            }
    // A footprint of about eleven thousand periods each way: the whole
    // bitmap's average, counted period by period (the cell-by-cell walk
    // would visit a thousand million cells).
    Pixels flat{3, 3, std::vector<uint32_t>(9, 0xFFFF0000u)};
    flat.px[4] = 0xFF0000FFu;
    const SamplerBitmap fb = flat.bitmap();
    int32_t sx = 0, sy = 0;
    WideColor huge[1];
    BitmapFill::sampleBoxFiltered({&fb, false, 0, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF}, sx, sy, 1, huge);
    EXPECT_EQ(huge[0].red, 226);  // 255 x 8 / 9
    EXPECT_EQ(huge[0].blue, 28);  // 255 / 9
    EXPECT_EQ(huge[0].alpha, 255);
}
