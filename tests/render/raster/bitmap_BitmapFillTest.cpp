// Bitmap fills painted through the rasteriser: nearest and smoothed
// sampling, repeating and clamped edges, for palette, RGB555 and ARGB
// bitmaps, against a float reference of the sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RasterTestCanvas.h"
#include "render/raster/BitmapFillProcs.h"
#include "render/raster/RasterTables.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

// Width and height differ, so a sampler that swaps its axes, or wraps x by the height, gives wrong
// texels instead of passing by luck.
constexpr int kW = 4, kH = 3;

// Rows from the top, x fastest, which is the order texel() indexes. Red tells the column (0, 80,
// 160, 240), green the row (0, 120, 240) and blue is a checkerboard, so no two texels are alike:
// (3, 2) is 0xFFF0F0FF. All are opaque.
std::vector<uint32_t> picture() {
    std::vector<uint32_t> p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p.push_back(0xFF000000u | uint32_t(x * 80) << 16 | uint32_t(y * 120) << 8 | uint32_t(((x + y) & 1) * 255));
    return p;
}

// The picture as a sampler sees it in each format (RGB555 keeps 5 bits).
double texel(const std::vector<uint32_t>& p, int format, int x, int y, int shift) {
    // The shift picks the channel of an ARGB word: 24 alpha, 16 red, 8 green, 0 blue.
    int c = int((p[size_t(y) * kW + x] >> shift) & 255);
    // Only the colour channels lose their low three bits, going through the same expand5 table as
    // the rasteriser's code; alpha stays at 255 because the picture is opaque.
    if (format == SamplerBitmap::kRgb555 && shift < 24) c = expand5[c >> 3];
    return c;
}

double reference(const std::vector<uint32_t>& p, int format, int type, double scale, double ox, double oy, int px,
                 int py, int shift) {
    // Bit 0 of the fill type clamps at the edges, bit 1 turns smoothing off: 0x43 is clamped and
    // nearest, 0x40 repeating and smoothed.
    bool clipped = type & 1, smooth = !(type & 2);
    // Sampling is at pixel centres, and scale is device pixels per texel: with origin 8 and scale
    // 4, pixel 10 gives u = (10.5 - 8) / 4 = 0.625, inside texel 0.
    double u = (px + 0.5 - ox) / scale, v = (py + 0.5 - oy) / scale;
    // The remainder of a negative number is negative in C++, hence the second step when repeating:
    // i = -1 with n = 4 gives (-1 + 4) % 4 = 3, the last column.
    auto idx = [&](int i, int n) { return clipped ? std::clamp(i, 0, n - 1) : ((i % n) + n) % n; };
    if (!smooth) return texel(p, format, idx(int(std::floor(u)), kW), idx(int(std::floor(v)), kH), shift);
    // Texel centres lie at halves, so half a texel is taken off before the split into index and
    // fraction. For u = 0.625 this leaves 0.125: i = 0, fx = 0.125, that is 7/8 of column 0 and
    // 1/8 of column 1.
    u -= 0.5, v -= 0.5;
    int i = int(std::floor(u)), j = int(std::floor(v));
    double fx = u - i, fy = v - j;
    auto t = [&](int a, int b) { return texel(p, format, idx(a, kW), idx(b, kH), shift); };
    return (1 - fy) * ((1 - fx) * t(i, j) + fx * t(i + 1, j)) + fy * ((1 - fx) * t(i, j + 1) + fx * t(i + 1, j + 1));
}

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

} // namespace

// Each format, fill type and antialiasing level paints the picture with its origin at (8, 6),
// inside a larger rectangle, and compares all four channels of the inner pixels with reference().
// The worst error is collected first, so a failure reports one number and not hundreds.
TEST(BitmapFill, SamplingByFormatAndFillType) {
    const std::vector<uint32_t> pic = picture();
    struct Case {
        const char* name;
        int type;
        double scale;
    } cases[] = {
        {"nearest, repeating", 0x42, 4}, {"nearest, clamped", 0x43, 4},   {"smoothed, repeating", 0x40, 4},
        {"smoothed, clamped", 0x41, 4},  {"smoothed, shrunk", 0x40, 0.75}, {"nearest, unscaled", 0x42, 1},
    };
    for (int format : {SamplerBitmap::kArgb, SamplerBitmap::kPalette, SamplerBitmap::kRgb555}) {
        for (const Case& k : cases) {
            for (int aa : {1, 4}) {
                SCOPED_TRACE(testing::Message() << k.name << ", format " << format << ", aa " << aa);
                TestPixels bitmap(kW, kH, pic, format, false);
                Canvas cv(40, 30, aa);
                RColor* c = bitmapColour(cv, bitmap, k.type, k.scale, 8, 6);
                ASSERT_EQ(c->kind, RColor::kBitmap);
                cv.add({rect(4, 3, 36, 27)}, c);
                cv.raster.paintToSurface();
                int worst = 0;
                // The range stays a pixel inside the rectangle (4, 3)-(36, 27), where coverage is
                // full. It still reaches left of and above the origin, so negative texel positions
                // are tried: pixel 5 gives u = -0.625, which repeats to column 3 or clamps to
                // column 0.
                for (int y = 4; y < 26; ++y)
                    for (int x = 5; x < 35; ++x)
                        for (int shift : {0, 8, 16, 24}) {
                            double want = reference(pic, format, k.type, k.scale, 8, 6, x, y, shift);
                            worst = std::max(worst, int(std::lround(std::fabs(Canvas::ch(cv.at(x, y), shift) - want))));
                        }
                // Smoothed samples weigh neighbours in 256ths of a pixel.
                EXPECT_LE(worst, k.type & 2 ? 0 : 3);
                EXPECT_EQ(cv.at(2, 2), 0u); // outside the shape
                // The built cache holds a lock on the bitmap's pixels; freeing it must bring the
                // count back to 0 before the bitmap goes out of scope.
                c->freeCache();
                EXPECT_EQ(bitmap.locks, 0);
            }
        }
    }
}

TEST(BitmapFill, TransparentBitmapWithColourTransformOverTheBackground) {
    // Half-transparent red pixels, the transform halves green's offset in.
    std::vector<uint32_t> pic(kW * kH, 0x80800000u);
    TestPixels bitmap(kW, kH, pic, SamplerBitmap::kArgb, true);
    Canvas cv(20, 20, 4);
    uint8_t bg[3] = {255, 0, 0}; // blue
    cv.raster.addBackground(bg, 2, nullptr, 0);
    RColor* c = cv.newColour();
    c->setKind(RColor::kBitmap);
    RBitmapFill* f = c->bitmapFill();
    f->bitmap = &bitmap;
    f->fillType = 0x42;
    ColorTransform::setIdentity(f->colorTransform);
    f->colorTransform.gAdd = 100;
    f->colorTransform.updateFlags();
    // The matrix is 16.16 fixed point and maps device to bitmap: 16384 / 65536 is a quarter texel
    // per pixel, so the picture is drawn four times enlarged.
    f->deviceToBitmap = MATRIX{16384, 0, 0, 16384, 0, 0, 2};
    c->blendMode = 1;
    // The cache is built from the fill as it stands, so bitmap, type, transform and matrix have to
    // be set before this call.
    c->buildCache();
    cv.add({rect(2, 2, 18, 18)}, c);
    cv.raster.paintToSurface();
    uint32_t p = cv.at(10, 10);
    // Unpremultiplied (255, 100, 0) at alpha 128 over opaque blue.
    EXPECT_NEAR(Canvas::ch(p, 16), 128, 2);
    // Premultiplied, the offset of 100 weighs 100 * 128 / 255 = 50; the blue background keeps 255
    // * 127 / 255 = 127.
    EXPECT_NEAR(Canvas::ch(p, 8), 50, 2);
    EXPECT_NEAR(Canvas::ch(p, 0), 127, 2);
    EXPECT_EQ(Canvas::ch(p, 24), 255);
}

// A bitmap that can't supply pixels makes buildCache() turn the colour into a solid one, and
// painting that must leave the canvas as it was. The canvas therefore starts with a recognisable
// value, and composeOverExisting is set before painting.
TEST(BitmapFill, BitmapWithoutPixelsDrawsNothing) {
    struct NoPixels : RFillBitmap {
        bool hasAlpha() const override { return false; }
        bool canSupplyPixels() const override { return false; }
    } none;
    Canvas cv(10, 10, 4, 0x11223344u);
    RColor* c = cv.newColour();
    c->setKind(RColor::kBitmap);
    c->bitmapFill()->bitmap = &none;
    c->bitmapFill()->deviceToBitmap = MATRIX{65536, 0, 0, 65536, 0, 0, 2};
    c->buildCache();
    EXPECT_EQ(c->kind, RColor::kSolid);
    cv.raster.composeOverExisting = 1;
    cv.add({rect(1, 1, 9, 9)}, c);
    cv.raster.paintToSurface();
    EXPECT_EQ(cv.at(5, 5), 0x11223344u);
}

TEST(BitmapFill, DegenerateMatricesBuildTheirSampler) {
    // Elements at the int32 extremes (a hostile movie's fill matrix): the
    // sampler set-up must not overflow taking their magnitudes.
    const std::vector<uint32_t> pic = picture();
    // The magnitude of INT32_MIN is 2^31, one more than an int32 holds. The cases put it on the
    // diagonal, in all four elements, and off the diagonal beside zeros.
    const MATRIX cases[] = {
        {INT32_MIN, 0, 0, INT32_MIN, 0, 0, 2},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0, 2},
        {0, INT32_MIN, INT32_MAX, 0, 0x7FFF, 0x7FFF, 2},
    };
    for (int type : {0x40, 0x42}) {
        for (const MATRIX& m : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", a " << m.a << ", b " << m.b);
            TestPixels bitmap(kW, kH, pic, SamplerBitmap::kArgb, false);
            Canvas cv(8, 8, 4);
            cv.raster.qualityFlags = 7;
            RColor* c = cv.newColour();
            c->setKind(RColor::kBitmap);
            c->bitmapFill()->bitmap = &bitmap;
            c->bitmapFill()->fillType = int16_t(type);
            ColorTransform::setIdentity(c->bitmapFill()->colorTransform);
            c->bitmapFill()->deviceToBitmap = m;
            c->buildCache();
            // Nothing is painted here: the test ends with the colour still a bitmap, not fallen
            // back to solid, and with its lock released.
            EXPECT_EQ(c->kind, RColor::kBitmap);
            c->freeCache();
            EXPECT_EQ(bitmap.locks, 0);
        }
    }
}

TEST(BitmapFill, AlphaMultiplierOfTheColourTransformWeighsTheBitmap) {
    // An opaque red bitmap under a half alpha multiplier, drawn over black:
    // about half red, whichever path samples it. The colour is filed as the
    // caller found the bitmap (opaque), so the fill itself must notice that
    // the transform makes it translucent.
    std::vector<uint32_t> pic(kW * kH, 0xFFFF0000u);
    // Multipliers count in 256ths and the offset is added in 0..255 units: 128 halves 255 to
    // 127.5, 64 gives 63.75, and rAdd -128 leaves red 127, halved to 63.5, within the tolerance of
    // 2. A multiplier of 0 must leave plain black.
    struct Case {
        int type;
        int16_t aMul, rAdd;
        int version;
        double want; // red over black, in 0..255
    } cases[] = {
        {0x42, 128, 0, 10, 127.5}, {0x40, 128, 0, 10, 127.5}, {0x42, 128, 0, 6, 127.5},
        {0x42, 64, 0, 10, 63.75},  {0x42, 128, -128, 10, 63.75}, {0x43, 0, 0, 10, 0},
    };
    for (const Case& k : cases)
        for (bool alphaBitmap : {false, true})
            for (int aa : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "type " << k.type << ", aMul " << k.aMul << ", rAdd " << k.rAdd << ", version "
                                                << k.version << ", alpha bitmap " << alphaBitmap << ", aa " << aa);
                TestPixels bitmap(kW, kH, pic, SamplerBitmap::kArgb, alphaBitmap);
                Canvas cv(20, 20, aa);
                cv.raster.setContentVersion(k.version);
                uint8_t black[3] = {0, 0, 0};
                cv.raster.addBackground(black, 2, nullptr, 0);
                RColor* c = cv.newColour();
                c->setKind(RColor::kBitmap);
                RBitmapFill* f = c->bitmapFill();
                f->bitmap = &bitmap;
                f->fillType = int16_t(k.type);
                ColorTransform::setIdentity(f->colorTransform);
                f->colorTransform.aMul = k.aMul;
                f->colorTransform.rAdd = k.rAdd;
                f->colorTransform.updateFlags();
                f->deviceToBitmap = MATRIX{16384, 0, 0, 16384, 0, 0, 2};
                c->blendMode = 0;
                c->buildCache();
                cv.add({rect(2, 2, 18, 18)}, c);
                cv.raster.paintToSurface();
                // One point in the middle and one just inside the lower left corner of the square
                // (2, 2)-(18, 18); both are fully covered, so antialiasing doesn't change the
                // wanted value.
                for (auto [x, y] : {std::pair{10, 10}, std::pair{3, 17}}) {
                    uint32_t p = cv.at(x, y);
                    EXPECT_NEAR(Canvas::ch(p, 16), k.want, 2) << x << "," << y;
                    EXPECT_EQ(Canvas::ch(p, 8), 0);
                    EXPECT_EQ(Canvas::ch(p, 0), 0);
                    EXPECT_EQ(Canvas::ch(p, 24), 255);
                }
                c->freeCache();
            }
}
