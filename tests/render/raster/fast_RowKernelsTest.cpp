// The block row kernels in the rasteriser give the per-pixel loops' pixels:
// source over on 32-bit rows and the alpha of opaque spans, row by row
// (generated and third-party words) and through whole paints (anti-aliased
// solid and bitmap fills over a picture, both 32-bit formats, kernels on
// against off).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/raster/BlendModes.h"
#include "render/raster/SpanProcs.h"
#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

uint32_t premultiplied(uint32_t v) {
    const uint32_t a = v >> 24;
    uint32_t out = a << 24;
    for (int s = 0; s < 24; s += 8) out |= (((v >> s) & 255) * a / 255) << s;
    return out;
}

// Rows of words: generated ones, then each third-party movie's.
std::vector<std::vector<uint32_t>> sourceRows(int width) {
    std::vector<std::vector<uint32_t>> rows;
    std::mt19937 rng(2024);
    for (int k = 0; k < 40; ++k) {
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (auto& p : row) {
            uint32_t v = rng();
            switch ((v >> 3) % 4) { // runs of opaque and clear pixels too
            case 0: v |= 0xff000000u; break;
            case 1: v &= 0x00ffffffu; break;
            default: break;
            }
            p = v;
        }
        rows.push_back(row);
    }
    for (const auto& movie : thirdPartyMovies()) rows.push_back(wordsOf(movie, width, 1));
    return rows;
}

TEST(FastRowKernels, BlendedSpanMatchesThePerPixelComposite) {
    const int width = 203; // blocks of eight and a tail
    Canvas cv(width, 1, 4);
    RRasterizer& r = cv.raster;
    r.rowPixels = reinterpret_cast<uint8_t*>(cv.pixels.data());
    r.xOrigin = 0;
    const auto rows = sourceRows(width);
    ASSERT_GT(rows.size(), 40u);
    for (size_t k = 0; k < rows.size(); ++k) {
        const std::vector<uint32_t>& backdrop = rows[(k + 1) % rows.size()];
        std::vector<WideColor> source(static_cast<size_t>(width));
        std::vector<uint32_t> words(static_cast<size_t>(width));
        for (int i = 0; i < width; ++i) words[size_t(i)] = premultiplied(rows[k][size_t(i)]);
        unpackPixels32(source.data(), words.data(), width);
        // Spans of several lengths and starts along the row.
        for (int x1 : {0, 1, 5}) {
            const int x2 = std::min(width, x1 + (k % 2 ? 128 : 197));
            std::vector<uint32_t> plain = backdrop;
            std::vector<WideColor> work(static_cast<size_t>(x2 - x1));
            unpackPixels32(work.data(), plain.data() + x1, x2 - x1);
            compositeSpanOver(source.data() + x1, work.data(), x2 - x1);
            packPixels32(plain.data() + x1, work.data(), x2 - x1);
            cv.pixels = backdrop;
            r.rowPixels = reinterpret_cast<uint8_t*>(cv.pixels.data());
            ASSERT_TRUE(blendSpanOver32(&r, x1, x2, source.data() + x1)) << "row " << k;
            ASSERT_EQ(cv.pixels, plain) << "row " << k << " from " << x1;
        }
    }
}

TEST(FastRowKernels, SourcesTheBlockBlendWouldChangeAreRefused) {
    // A clear pixel with colour adds that colour in a block of eight, and a
    // channel above 255 does not fit a word: both leave the row to the
    // per-pixel composite, untouched.
    Canvas cv(16, 1, 4, 0x80402010u);
    cv.raster.rowPixels = reinterpret_cast<uint8_t*>(cv.pixels.data());
    cv.raster.xOrigin = 0;
    const std::vector<uint32_t> before = cv.pixels;
    std::vector<WideColor> span(16, WideColor{10, 20, 30, 128});
    span[3] = WideColor{5, 0, 0, 0};
    EXPECT_FALSE(blendSpanOver32(&cv.raster, 0, 16, span.data()));
    span[3] = WideColor{10, 20, 300, 128};
    EXPECT_FALSE(blendSpanOver32(&cv.raster, 0, 16, span.data()));
    EXPECT_EQ(cv.pixels, before);
    span[3] = WideColor{0, 0, 0, 0};
    EXPECT_TRUE(blendSpanOver32(&cv.raster, 0, 16, span.data()));
    EXPECT_EQ(cv.pixels[3], before[3]);
    // Each channel source + ((destination x (256 - 128)) >> 8): alpha
    // 128 + 64, red 30 + 32, green 20 + 16, blue 10 + 8.
    EXPECT_EQ(cv.pixels[0], 0xc03e2412u);
}

std::vector<uint32_t> paintScene(int format, int aa, const std::vector<uint32_t>& backdrop, const std::vector<uint32_t>& picture,
                                 bool kernels) {
    setRasterRowKernels(kernels);
    const int w = 97, h = 61;
    Canvas cv(w, h, aa);
    cv.pixels = backdrop;
    if (format == 1)
        for (auto& p : cv.pixels) p |= 0xff000000u;
    cv.surface.pixels = reinterpret_cast<uint8_t*>(cv.pixels.data());
    cv.surface.format = format;
    cv.raster.attach(&cv.surface, nullptr, aa);
    cv.raster.reset();
    cv.raster.composeOverExisting = 1; // over the picture already there
    // An opaque ground under part of the scene: opaque shapes' level edges
    // over it make fully covered runs whose sub-rows differ.
    cv.add({{{0, 0}, {48.5, 0}, {48.5, 61}, {0, 61}}}, cv.solid(20, 140, 90, 255));
    const double ca = std::cos(0.4) / 2.3, sa = std::sin(0.4) / 2.3;
    const MATRIX toBitmap{int32_t(std::lround(ca * 65536)), int32_t(std::lround(sa * 65536)),
                          int32_t(std::lround(-sa * 65536)), int32_t(std::lround(ca * 65536)), 0, 0, 2};
    auto bitmapColour = [&](TestPixels& pixels, uint8_t blendMode) {
        RColor* c = cv.newColour();
        c->setKind(RColor::kBitmap);
        RBitmapFill* f = c->bitmapFill();
        f->bitmap = &pixels;
        f->fillType = 0x40;
        ColorTransform::setIdentity(f->colorTransform);
        f->deviceToBitmap = toBitmap;
        c->blendMode = blendMode;
        c->buildCache();
        return c;
    };
    TestPixels bitmap(23, 17, picture, SamplerBitmap::kArgb, true);
    RColor* b = bitmapColour(bitmap, 1);
    cv.add({{{3.3, 2.1}, {93.7, 9.4}, {71.2, 58.8}, {6.1, 50.3}}}, b);
    // An opaque 16-bit bitmap: its samples go out as opaque spans.
    TestPixels plain(23, 17, picture, SamplerBitmap::kRgb555, false);
    RColor* o = bitmapColour(plain, 0);
    cv.add({{{52.2, 30.1}, {95.5, 33.4}, {90.1, 60.2}, {55.7, 58.9}}}, o);
    // Anti-aliased solids of every kind of alpha over it and each other.
    int k = 0;
    for (int a : {255, 200, 128, 31, 1}) {
        RColor* c = cv.solid((a * 3 + 40) % 256 * a / 255, (a * 7) % 256 * a / 255, (100 + a) % 256 * a / 255, a);
        const double x = 8.3 + 15.7 * k, y = 4.6 + 9.1 * k;
        cv.add({{{x, y}, {x + 41.2, y + 6.7}, {x + 22.9, y + 30.3}}}, c);
        // Level tops and bottoms inside a pixel row: runs that cover only
        // some of its sub-rows.
        cv.add({{{x + 2.5, y + 3.3}, {x + 37.5, y + 3.3}, {x + 37.5, y + 19.6}, {x + 2.5, y + 19.6}}}, c);
        ++k;
    }
    cv.raster.paintToSurface();
    setRasterRowKernels(true);
    return cv.pixels;
}

TEST(FastRowKernels, PaintsMatchWithTheKernelsOnAndOff) {
    const int w = 97, h = 61;
    std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> cases;
    std::mt19937 rng(99);
    {
        std::vector<uint32_t> backdrop(size_t(w) * h), picture(23 * 17);
        for (auto& p : backdrop) p = premultiplied(rng());
        for (auto& p : picture) p = premultiplied(rng());
        cases.emplace_back(backdrop, picture);
    }
    const auto movies = thirdPartyMovies();
    for (size_t i = 0; i < movies.size(); ++i) {
        std::vector<uint32_t> backdrop = wordsOf(movies[i], w, h), picture = wordsOf(movies[(i + 1) % movies.size()], 23, 17);
        for (auto& p : backdrop) p = premultiplied(p);
        for (auto& p : picture) p = premultiplied(p);
        cases.emplace_back(backdrop, picture);
    }
    for (size_t i = 0; i < cases.size(); ++i)
        for (int format : {1, 2})
            for (int aa : {4, 8}) {
            const auto on = paintScene(format, aa, cases[i].first, cases[i].second, true);
            const auto off = paintScene(format, aa, cases[i].first, cases[i].second, false);
            ASSERT_EQ(on, off) << "case " << i << " format " << format << " aa " << aa;
            ASSERT_NE(on, cases[i].first) << "case " << i << " painted nothing";
            }
}

} // namespace
