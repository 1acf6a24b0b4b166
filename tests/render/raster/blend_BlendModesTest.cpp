// Every blend mode against a float form of its formula, and a blended
// colour drawn through the rasteriser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "render/raster/BlendModes.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

// Float forms of the formulas; channels and alphas premultiplied 0..255.
double refChannel(int mode, double s, double sa, double d, double da) {
    switch (mode) {
    // When both alphas are 255 the outer terms vanish and s * d / 255 remains; otherwise each
    // colour shows unmultiplied where the other is transparent.
    case 3: return (s * (255 - da) + s * d + d * (255 - sa)) / 255;
    case 4: return s + d - s * d / 255;
    case 5: return std::max(d + s * (255 - da) / 255, s + d * (255 - sa) / 255);
    case 6: return std::min(d + s * (255 - da) / 255, s + d * (255 - sa) / 255);
    case 7: return s + d - 2 * std::min(sa * d, da * s) / 255;
    // Each channel is weighed by the other's alpha before the smaller is taken; for two opaque
    // colours this comes to |s - d|.
    case 8: return std::min(255.0, s + d);
    case 9: return std::max(0.0, d - s);
    case 10: return sa + d - 2 * sa * d / 255;
    case 11: return sa * d / 255;
    // Modes 11 and 12 ignore the source's colour: its alpha, or the rest of it to 255, scales the
    // destination.
    case 12: return (255 - sa) * d / 255;
    case 13:
    case 14: {
        // The two modes share both formulas and differ in who chooses: the destination in 13, the
        // source in 14. The floor follows integer halving: with da = 255 the half is 127, so d =
        // 128 takes the upper branch.
        bool upper = mode == 13 ? std::floor(da / 2) < d : std::floor(sa / 2) < s;
        if (upper) return s + d - (da * (sa - s) + d * (2 * s - sa)) / 255;
        return (d * (255 - sa) + s * (2 * d - da + 255)) / 255;
    }
    // This form divides by 256, so an opaque source would still leave d / 256 behind; the test
    // sets alphas 0 and 255 apart for modes 1 and 2.
    default: return s + d * (256 - sa) / 256; // over
    }
}

double refAlpha(int mode, double sa, double da) {
    switch (mode) {
    case 8:
    case 9: return std::min(255.0, sa + da);
    case 11: return sa * da / 255;
    case 12: return (255 - sa) * da / 255;
    // An opaque destination stays exactly opaque, with no float rounding.
    default: return da == 255 ? 255 : sa + da * (255 - sa) / 255;
    }
}

WideColor randomPremultiplied(std::mt19937& rng) {
    std::uniform_int_distribution<int> any(0, 255);
    int a = any(rng);
    if (any(rng) < 40) a = 255;
    if (any(rng) < 20) a = 0;
    // Channels are scaled by alpha, so none exceeds it; the formulas count on that. The draws
    // above make about 40 in 256 alphas opaque and then 20 in 256 transparent, since those ends
    // have cases of their own.
    auto ch = [&] { return static_cast<uint16_t>(a == 0 ? 0 : any(rng) * a / 255); };
    WideColor c;
    c.blue = ch();
    c.green = ch();
    c.red = ch();
    c.alpha = static_cast<uint16_t>(a);
    return c;
}

} // namespace

TEST(BlendModes, EveryModeMatchesItsFormula) {
    std::mt19937 rng(1234);
    for (int mode = 1; mode <= 14; ++mode) {
        SCOPED_TRACE(mode);
        int worst = 0;
        for (int i = 0; i < 4000; ++i) {
            WideColor s = randomPremultiplied(rng), d = randomPremultiplied(rng);
            // blendPixel() works in place: out goes in as the destination and comes back as the
            // result.
            WideColor out = d;
            blendPixel(s, out, mode, nullptr);
            WideColor spanOut[1] = {d};
            blendSpan(&s, spanOut, 1, mode, false, nullptr);
            ASSERT_EQ(std::memcmp(&out, &spanOut[0], sizeof out), 0) << "span and pixel forms differ";
            const uint16_t WideColor::*chans[3] = {&WideColor::blue, &WideColor::green, &WideColor::red};
            for (auto m : chans) {
                double ref = std::clamp(refChannel(mode, s.*m, s.alpha, d.*m, d.alpha), 0.0, 255.0);
                if (mode <= 2 && s.alpha == 255) ref = s.*m;
                if (mode <= 2 && s.alpha == 0) ref = d.*m;
                // Rounding up makes the limit strict: an error of 1.01 counts as 2 and fails.
                worst = std::max(worst, int(std::ceil(std::fabs(out.*m - ref))));
            }
            // In modes 1 and 2 alpha goes through the same formula as a colour channel, with alpha
            // passed as the channel.
            double refA = mode <= 2 ? (s.alpha == 0 ? d.alpha : (s.alpha == 255 ? 255 : refChannel(1, s.alpha, s.alpha, d.alpha, d.alpha)))
                                    : refAlpha(mode, s.alpha, d.alpha);
            worst = std::max(worst, int(std::ceil(std::fabs(out.alpha - refA))));
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(BlendModes, ConstantSourceSpansAndEdgeCases) {
    WideColor white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // White added to white would be 510 and must stop at 255; below, white taken from black would
    // be -255 and must stop at 0, while alpha stays 255.
    WideColor d = white;
    blendPixel(white, d, 8, nullptr);
    EXPECT_EQ(d.red, 255);
    EXPECT_EQ(d.alpha, 255);
    d = black;
    blendPixel(white, d, 9, nullptr);
    EXPECT_EQ(d.red, 0);
    EXPECT_EQ(d.alpha, 255);
    d = WideColor{100, 50, 20, 255};
    blendPixel(WideColor{10, 20, 30, 40}, d, 3, nullptr);
    EXPECT_EQ(d.alpha, 255); // multiply over an opaque destination stays opaque
    d = WideColor{1, 2, 3, 4};
    blendPixel(white, d, 15, nullptr); // shader mode without a shader
    EXPECT_EQ(d.blue, 255);
    EXPECT_EQ(d.red, 0);
    EXPECT_EQ(d.alpha, 0);

    WideColor src = {40, 80, 120, 200};
    WideColor span[5], single[5];
    for (int i = 0; i < 5; ++i) span[i] = single[i] = WideColor{uint16_t(i * 50), 10, 200, 255};
    // With the constant flag set, the one source colour serves all five destinations; without it
    // the span would need a source per pixel.
    blendSpan(&src, span, 5, 4, true, nullptr);
    for (int i = 0; i < 5; ++i) {
        blendPixel(src, single[i], 4, nullptr);
        EXPECT_EQ(std::memcmp(&span[i], &single[i], sizeof src), 0);
    }
}

TEST(BlendModes, BlendedColourThroughTheRasteriser) {
    for (int mode : {3, 4, 7, 9, 13, 14}) {
        SCOPED_TRACE(mode);
        Canvas cv(32, 16, 4);
        uint8_t bg[3] = {200, 120, 40}; // blue, green, red
        cv.raster.addBackground(bg, 2, nullptr, 0);
        RColor* c = cv.solid(180, 60, 250, 255);
        c->blendMode = static_cast<uint8_t>(mode);
        cv.add({{{4, 4}, {20, 4}, {20, 12}, {4, 12}}}, c);
        cv.raster.paintToSurface();
        WideColor expect{200, 120, 40, 255};
        // The same blend done directly gives the wanted pixel. Equality is exact because (10, 8)
        // lies well inside the rectangle, where coverage is full.
        blendPixel(c->colour, expect, mode, nullptr);
        uint32_t p = cv.at(10, 8);
        EXPECT_EQ(Canvas::ch(p, 16), expect.red);
        EXPECT_EQ(Canvas::ch(p, 8), expect.green);
        EXPECT_EQ(Canvas::ch(p, 0), expect.blue);
        EXPECT_EQ(cv.at(28, 8), 0xFF2878C8u); // background untouched
    }
}
