// The wrap-free runs of 32-bit bitmap fills (nearest and bilinear) give the
// pixels of the per-pixel word loop and of the wide samplers: random
// matrices (scaled, rotated, mirrored, axis-aligned, magnified hundreds of
// times, offset far outside the bitmap),
// repeated and clamped fills, bitmaps down to one pixel and of odd widths,
// with and without alpha, on both 32-bit target formats.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/raster/BitmapFillProcs.h"
#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct Fill {
    int bw, bh, type, format;
    bool alpha;
    int32_t a, b, c, d, tx, ty;
    int width = 71; // of the target
};

std::vector<uint32_t> picture(int w, int h, bool alpha, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(size_t(w) * h);
    for (uint32_t& q : p) {
        uint32_t a = alpha ? rng() % 256 : 255;
        uint32_t r = rng() % 256 * a / 255, g = rng() % 256 * a / 255, b = rng() % 256 * a / 255;
        q = (alpha ? a : rng() & 255) << 24 | r << 16 | g << 8 | b;
    }
    return p;
}

// kRuns128: the runs with the 128-bit loops only (the 256-bit ones off).
enum Path { kRuns, kRuns128, kPerPixel, kWide };

// pixels: the bitmap's words (null: a random picture from seed).
std::vector<uint32_t> paint(const Fill& f, Path path, uint32_t seed, const std::vector<uint32_t>* pixels = nullptr) {
    setBitmapDirectWords(path != kWide);
    setBitmapWordRuns(path == kRuns || path == kRuns128);
    const bool wide = setBitmapWideVectors(path != kRuns128);
    TestPixels bitmap(f.bw, f.bh, pixels ? *pixels : picture(f.bw, f.bh, f.alpha, seed), SamplerBitmap::kArgb, f.alpha);
    Canvas cv(f.width, 45, 4, 0xff204060u);
    cv.surface.format = f.format;
    cv.raster.attach(&cv.surface, nullptr, 4);
    cv.raster.reset();
    RColor* c = cv.newColour();
    c->setKind(RColor::kBitmap);
    RBitmapFill* bf = c->bitmapFill();
    bf->bitmap = &bitmap;
    bf->fillType = int16_t(f.type);
    ColorTransform::setIdentity(bf->colorTransform);
    bf->deviceToBitmap = MATRIX{f.a, f.b, f.c, f.d, f.tx, f.ty, 2};
    c->blendMode = f.alpha ? 1 : 0;
    c->buildCache();
    const double w = f.width;
    cv.add({{{1.5, 0.75}, {w - 1, 2}, {w - 5, 44.5}, {0.25, 43}}}, c);
    cv.raster.paintToSurface();
    setBitmapWideVectors(wide);
    setBitmapDirectWords(true);
    setBitmapWordRuns(true);
    return cv.pixels;
}

TEST(FastBitmapRuns, WrapFreeRunsMatchThePerPixelLoopAndTheWideSamplers) {
    std::mt19937 rng(2026);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Rows of smoothed fills keep the bitmap's unpacked columns up to 512
    // wide: bitmaps about that width take either side of the limit.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {13, 7}, {64, 33}, {511, 3}, {513, 2}};
    int count = 0;
    for (auto [bw, bh] : sizes)
        for (int type : {0x40, 0x41, 0x42, 0x43})
            for (int trial = 0; trial < 10; ++trial) {
                // Trials 0, 1 and 6 to 9 keep to bitmap rows (no rotation):
                // mirrored across either axis, and magnified hundreds of times.
                const bool aligned = trial < 2 || trial >= 6;
                double scale = trial >= 8 ? uni(100, 900) : uni(0.25, 4), angle = aligned ? 0.0 : uni(-3.2, 3.2);
                if (trial == 7) angle = 3.14159265358979323846;
                double sx = trial == 3 || trial == 6 || trial == 9 ? -1 : 1;
                double ca = std::cos(angle) / scale, sa = std::sin(angle) / scale;
                // Offsets up to a few bitmaps away, so clamped fills sample their
                // edges and repeated fills wrap from negative positions.
                double ox = uni(-3, 3) * bw, oy = uni(-3, 3) * bh;
                Fill f{bw, bh, type, 1 + int(rng() % 2), rng() % 2 == 0,
                       int32_t(std::lround(sx * ca * 65536)), int32_t(std::lround(sa * 65536)),
                       int32_t(std::lround(-sa * 65536)), int32_t(std::lround(ca * 65536)),
                       int32_t(std::lround(ox * 65536)), int32_t(std::lround(oy * 65536))};
                // Rows of hundreds of samples on one bitmap row take the
                // weights of smoothed fills from a table made once a row.
                for (int width : {71, aligned ? 613 : 0}) {
                    if (!width) continue;
                    f.width = width;
                    uint32_t seed = uint32_t(++count);
                    auto runs = paint(f, kRuns, seed);
                    ASSERT_EQ(runs, paint(f, kPerPixel, seed)) << bw << "x" << bh << " type " << type << " trial " << trial
                                                               << " width " << width;
                    ASSERT_EQ(runs, paint(f, kWide, seed)) << bw << "x" << bh << " type " << type << " trial " << trial
                                                           << " width " << width;
                    ASSERT_EQ(runs, paint(f, kRuns128, seed)) << bw << "x" << bh << " type " << type << " trial " << trial
                                                              << " width " << width;
                }
            }
}

TEST(FastBitmapRuns, SmoothedRowsMatchAcrossVectorWidths) {
    // Long smoothed rows on one bitmap row take the weight table and the
    // unpacked columns, eight samples a step where the machine has 256-bit
    // lanes and four otherwise: scales near 1 either way, shrinking and
    // magnifying, mirrored; bitmaps either side of the column buffer's
    // width; rows of lengths that leave every remainder of 8 and runs longer
    // than the 256 samples whose offsets the 256-bit loop works out at a time.
    // Vertically each fill scales as horizontally, or not at all with a
    // fractional or a whole offset: every row then has the same vertical
    // fraction (zero with a whole offset), and the weights made for one row
    // serve the next ones, and the next paint's.
    const double scales[] = {1 + 3 / 65536.0, 1 - 2 / 65536.0, 1 / 1.7, 1.7, 3.3, -1.0, -0.51};
    const std::pair<int, int> sizes[] = {{40, 9}, {300, 5}, {511, 4}, {512, 3}, {513, 3}};
    enum Vertical { kAsHorizontal, kUnscaledFractional, kUnscaledWhole };
    std::mt19937 rng(84);
    uint32_t seed = 900;
    for (auto [bw, bh] : sizes)
        for (double scale : scales)
            for (int type : {0x40, 0x41})
                for (Vertical vertical : {kAsHorizontal, kUnscaledFractional, kUnscaledWhole}) {
                    const double ox = std::uniform_real_distribution<double>(-2, 2)(rng) * bw;
                    double oy = std::uniform_real_distribution<double>(-2, 2)(rng) * bh;
                    if (vertical == kUnscaledWhole) oy = std::floor(oy);
                    const int32_t a = int32_t(std::lround(65536 / scale));
                    const int32_t d = vertical == kAsHorizontal ? int32_t(std::lround(65536 / std::fabs(scale))) : 65536;
                    for (int width : {300, 613, 1031}) {
                        Fill f{bw, bh, type, 1 + int(seed % 2), seed % 3 == 0, a, 0, 0, d,
                               int32_t(std::lround(ox * 65536)), int32_t(std::lround(oy * 65536)), width};
                        ++seed;
                        auto runs = paint(f, kRuns, seed);
                        ASSERT_EQ(runs, paint(f, kRuns128, seed)) << bw << "x" << bh << " scale " << scale << " type " << type
                                                                  << " vertical " << vertical << " width " << width;
                        ASSERT_EQ(runs, paint(f, kPerPixel, seed)) << bw << "x" << bh << " scale " << scale << " type " << type
                                                                   << " vertical " << vertical << " width " << width;
                    }
                }
}

TEST(FastBitmapRuns, StepsAlongOneAxisAndZeroSteps) {
    // Rows that move only along v, or not at all, and unscaled rows.
    const int32_t one = 0x10000;
    const Fill fills[] = {
        {13, 7, 0x40, 1, false, 0, one / 3, -one / 2, 0, 5 * one, -2 * one},
        {13, 7, 0x41, 2, true, 0, -one / 3, one / 2, 0, one / 7, 3 * one},
        {13, 7, 0x40, 2, true, one, 0, 0, one, one / 2, one / 3},
        {13, 7, 0x42, 1, false, one, 0, 0, one, 0, 0},
        {5, 3, 0x40, 1, false, 0, 0, 0, 0, one * 2 + one / 2, one + one / 3},
    };
    uint32_t seed = 77;
    for (Fill f : fills)
        // Each row smoothed and nearest (bit 1 of the fill type).
        for (int type : {f.type, f.type ^ 2}) {
            f.type = type;
            auto runs = paint(f, kRuns, seed);
            EXPECT_EQ(runs, paint(f, kPerPixel, seed)) << "type " << f.type << " a " << f.a << " b " << f.b;
            EXPECT_EQ(runs, paint(f, kWide, seed)) << "type " << f.type << " a " << f.a << " b " << f.b;
            ++seed;
        }
}

TEST(FastBitmapRuns, ThirdPartyBytesAsBitmaps) {
    // The corpus movies' bytes as bitmaps (premultiplied where they have
    // alpha): scaled as the fill benchmark does, mirrored, and rotated.
    const auto movies = thirdPartyMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus beside the checkout";
    const int32_t k = int32_t(65536 / 1.7), r1 = int32_t(0.5 * 65536), r2 = int32_t(0.8 * 65536);
    const Fill matrices[] = {{64, 33, 0, 1, false, k, 0, 0, k, 0, 0},
                             {64, 33, 0, 2, true, -k, 0, 0, k, 3 << 16, -(5 << 16)},
                             {64, 33, 0, 1, true, r1, r2, -r2, r1, 7 << 16, 1 << 16}};
    uint32_t seed = 900;
    for (size_t m = 0; m < movies.size(); ++m)
        for (Fill f : matrices)
            for (int type : {0x40, 0x41, 0x42, 0x43})
                for (int width : {71, 613}) {
                    f.type = type;
                    f.width = width;
                    std::vector<uint32_t> px = wordsOf(movies[m], f.bw, f.bh);
                    for (uint32_t& q : px) {
                        uint32_t a = f.alpha ? q >> 24 : 255;
                        auto ch = [&](int sh) { return std::min((q >> sh) & 255, a); };
                        q = a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
                    }
                    auto runs = paint(f, kRuns, seed, &px);
                    ASSERT_EQ(runs, paint(f, kPerPixel, seed, &px)) << "movie " << m << " type " << type << " width " << width;
                    ASSERT_EQ(runs, paint(f, kWide, seed, &px)) << "movie " << m << " type " << type << " width " << width;
                }
}

} // namespace
