// Gradient ramps and fills (linear, radial, focal; pad, reflect, repeat)
// against a float reference computed from the gradient's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/raster/GradientFill.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

GradientRecord twoStops(uint32_t from, uint32_t to) {
    GradientRecord r{};
    r.stopCount = 2;
    r.stopRatios[0] = 0;
    r.stopRatios[1] = 255;
    r.stopColours[0] = from;
    r.stopColours[1] = to;
    return r;
}

// Folds a ratio t (1 = the end stop) by the spread code (0 pad, 4 reflect, 8 repeat).
double fold(double t, int spreadCode) {
    if (spreadCode == 4) {
        t = std::fmod(std::fabs(t), 2.0);
        return t > 1 ? 2 - t : t;
    }
    if (spreadCode == 8) return t - std::floor(t);
    return std::clamp(t, 0.0, 1.0);
}

struct GradientCase {
    const char* name;
    int type;       // 0x10, 0x12, 0x13
    int spreadCode; // 0, 4, 8
    int16_t focal;
    int aa;
};

// A gradient over the whole 160 x 120 canvas. Geometry in pixels: linear
// runs from x = 30 (ratio 0) to x = 110 (ratio 1); radial and focal are
// centred on (80, 60) with radius 50, the focal point at focal/256 of the
// radius on the x axis.
void checkGradient(const GradientCase& c) {
    const int w = 160, h = 120;
    const double cx = 80, cy = 60, radius = 50, x0 = 30, len = 80;
    Canvas cv(w, h, c.aa);
    RColor* g = cv.newColour();
    g->setKind(RColor::kGradient);
    RGradientFill* gf = g->gradientFill();
    gf->type = c.type;
    gf->flags = static_cast<uint8_t>(c.spreadCode);
    gf->focalPoint = c.focal;
    gf->gradient = twoStops(0xFF0000FFu, 0xFFFFFF00u); // blue to yellow
    MATRIX& m = gf->deviceToGradient;
    MATRIX::setIdentity(m, false);
    m.mode = 2;
    if (c.type == 0x10) {
        // (x * 256) maps to u = (x - centre) * 2^23 / len.
        m.a = static_cast<int32_t>(std::lround(std::ldexp(1.0, 31) / len));
        m.d = m.a;
        m.tx = static_cast<int32_t>(std::lround(-(x0 + len / 2) * std::ldexp(1.0, 23) / len));
    } else {
        m.a = m.d = static_cast<int32_t>(std::lround(std::ldexp(1.0, 30) / radius));
        m.tx = static_cast<int32_t>(std::lround(-cx * std::ldexp(1.0, 22) / radius));
        m.ty = static_cast<int32_t>(std::lround(-cy * std::ldexp(1.0, 22) / radius));
    }
    g->buildCache();
    cv.add({{{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}}}, g);
    cv.raster.paintToSurface();

    double o = std::clamp(int(c.focal), -250, 250) / 256.0;
    auto ratio = [&](double px, double py) {
        if (c.type == 0x10) return (px - x0) / len;
        double dx = (px - cx) / radius, dy = (py - cy) / radius;
        if (c.type == 0x12) return std::sqrt(dx * dx + dy * dy);
        // Solve |F + D / r| = 1 for the focal point F = (o, 0), D = P - F.
        double ddx = dx - o, fd = o * ddx, d2 = ddx * ddx + dy * dy, k = 1 - o * o;
        return (fd + std::sqrt(fd * fd + k * d2)) / k;
    };
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The fill is sampled at the pixel's corner.
            double t = fold(ratio(x, y), c.spreadCode);
            // Near a fold of reflect or repeat the ramp jumps: skip those pixels.
            if (c.spreadCode && (std::fabs(t) < 0.03 || std::fabs(1 - t) < 0.03)) continue;
            int red = int(std::lround(255 * t)), blue = int(std::lround(255 * (1 - t)));
            uint32_t p = cv.at(x, y);
            worst = std::max({worst, std::abs(Canvas::ch(p, 16) - red), std::abs(Canvas::ch(p, 8) - red),
                              std::abs(Canvas::ch(p, 0) - blue)});
            ASSERT_EQ(p >> 24, 255u);
        }
    // One ramp step is 255/256 per channel; a pixel moves the ratio by up to
    // 1/len, plus the ordered dither of the float paths.
    EXPECT_LE(worst, 6) << c.name;
}

} // namespace

TEST(GradientFill, FillsMatchTheGeometry) {
    const GradientCase cases[] = {
        {"linear pad", 0x10, 0, 0, 4},        {"linear reflect", 0x10, 4, 0, 4}, {"linear repeat", 0x10, 8, 0, 4},
        {"linear pad hq", 0x10, 0, 0, 16},    {"linear reflect hq", 0x10, 4, 0, 16},
        {"linear repeat hq", 0x10, 8, 0, 8},  {"radial pad", 0x12, 0, 0, 4},     {"radial pad hq", 0x12, 0, 0, 16},
        {"focal pad", 0x13, 0, 128, 4},       {"focal reflect", 0x13, 4, -100, 4},
        {"focal repeat", 0x13, 8, 200, 2},    {"focal reflect hq", 0x13, 4, 160, 16},
        {"focal repeat hq", 0x13, 8, -60, 16}, {"focal beyond 250 clamps", 0x13, 0, 300, 4},
    };
    for (const GradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkGradient(c);
    }
}

TEST(GradientRamp, EntriesInterpolateAndPremultiply) {
    uint32_t ramp[257];
    buildGradientRamp(twoStops(0xFF000000u, 0xFFFFFFFFu), ramp, 0);
    EXPECT_EQ(ramp[128], 0xFF808080u);
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);

    GradientRecord r = twoStops(0xFFFF0000u, 0xFF00FF00u);
    r.stopRatios[0] = 64;
    r.stopRatios[1] = 192;
    buildGradientRamp(r, ramp, 0);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(ramp[i], 0xFFFF0000u);
    for (int i = 192; i <= 256; ++i) EXPECT_EQ(ramp[i], 0xFF00FF00u);

    buildGradientRamp(twoStops(0x00FFFFFFu, 0x80FF0000u), ramp, 0);
    EXPECT_EQ(ramp[0], 0u); // alpha 0: no colour
    uint32_t mid = ramp[255];
    EXPECT_EQ(mid >> 24, 0x80u);
    EXPECT_EQ((mid >> 16) & 255, 255u * 0x81 >> 8);

    float f[257 * 4];
    buildGradientRampFloat(twoStops(0xFF000000u, 0xFFFFFFFFu), f, 0);
    EXPECT_NEAR(f[4 * 128], 128.0f, 1e-3f);
    EXPECT_FLOAT_EQ(f[4 * 256 + 3], 255.0f);
}

TEST(GradientRamp, SpreadAndDither) {
    EXPECT_FLOAT_EQ(GradientFill::spread(1.25f, 4), 0.75f);
    EXPECT_FLOAT_EQ(GradientFill::spread(-0.25f, 4), 0.25f);
    EXPECT_FLOAT_EQ(GradientFill::spread(1.25f, 8), 0.25f);
    EXPECT_FLOAT_EQ(GradientFill::spread(1.25f, 0), 1.0f);
    const int firstRow[8] = {0, 32, 8, 40, 2, 34, 10, 42};
    const int firstColumn[8] = {0, 48, 12, 60, 3, 51, 15, 63};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(GradientFill::ditherValue(i, 0), firstRow[i]);
        EXPECT_EQ(GradientFill::ditherValue(0, i), firstColumn[i]);
    }
}

TEST(GradientRamp, LinearLightRoundTripsTheEnds) {
    EXPECT_EQ(srgbToLinear(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(srgbToLinear(0x80000000u), 0x80000000u);
    EXPECT_LT((srgbToLinear(0xFF808080u) >> 16) & 255, 0x80u);
    uint32_t ramp[257];
    buildGradientRamp(twoStops(0xFF000000u, 0xFFFFFFFFu), ramp, 1);
    EXPECT_GT((ramp[128] >> 16) & 255, 0x80u); // the linear-light midpoint is lighter
}
