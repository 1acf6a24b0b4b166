/*
 * Checks the colour arithmetic on packed ARGB words, byte quadruples and WideColor: scaling by
 * alpha and back, interpolation with 16.16 ratios, and colour transforms on colours and gradient
 * stops. A transform multiplies in 256ths, adds its offset and clamps to 0..255. Its flags decide
 * whether it is applied at all, so updateFlags() has to run after the values change and before the
 * transform is used. Most wanted values are worked out by hand, and the premultiply test also
 * compares with exact rounding.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/raster/ColorTransform.h"

using namespace coreplayer;

namespace {

ColorTransform transform(int16_t mul, int16_t add)
{
    // After the flags come multiplier and offset pairs for alpha, red, green and blue, in that
    // order.
    ColorTransform ct{0, mul, add, mul, add, mul, add, mul, add};
    ct.updateFlags();
    return ct;
}

} // namespace

TEST(ColorPremultiply, ScalesEveryChannelByAlpha)
{
    // Alpha is scaled as well as colour: 0x80 * 128 / 255 rounds to 0x40, and red 0xFF becomes
    // 0x80.
    EXPECT_EQ(premultiplyARGB(0x80FF0000u, 128), 0x40800000u);
    EXPECT_EQ(premultiplyARGB(0x80FF0000u, 0), 0u);
    EXPECT_EQ(premultiplyARGB(0x12345678u, 0x100), 0u); // only the low 8 bits count
    EXPECT_EQ(premultiplyARGB(0x12345678u, 255), 0x12345678u);
    EXPECT_EQ(premultiplyARGB(0xFFFFFFFFu, 1), 0x01010101u);
    // Exact rounding to nearest of channel * alpha / 255 for every pair.
    for (uint32_t a = 1; a < 255; a += 7)
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t got = premultiplyARGB(v << 16, a);
            // Integer form of rounding to nearest: v = 100 and a = 50 give 5000 / 255 = 19.6, and
            // (10000 + 255) / 510 = 20.
            EXPECT_EQ((got >> 16) & 0xff, (v * a * 2 + 255) / 510) << v << " " << a;
        }
}

TEST(ColorPremultiply, UnpremultiplyUsesTheReciprocalTable)
{
    EXPECT_EQ(unpremultiplyARGB(0xFF123456u), 0xFF123456u);
    EXPECT_EQ(unpremultiplyARGB(0u), 0u);
    // Red is 64 * 255 / 128 = 127.5 and comes out as 127.
    EXPECT_EQ(unpremultiplyARGB(0x80400000u), 0x807F0000u);
    EXPECT_EQ(unpremultiplyARGB(0x00102030u), 0x00000000u); // alpha 0: colour gone
    EXPECT_EQ(unpremultiplyARGB(0x10FF0000u), 0x10FF0000u); // invalid channel clamps
    // Round trip stays within one unit for valid colours.
    for (uint32_t a = 16; a < 255; a += 17)
        for (uint32_t v = 0; v < 256; v += 5) {
            uint32_t p = premultiplyARGB(0xFF000000u | (v << 8), a); // alpha becomes a
            uint32_t back = (unpremultiplyARGB(p) >> 8) & 0xff;
            // A small alpha leaves few steps to restore from: at a = 16 one premultiplied unit is
            // worth about 16 of the original, and the tolerance is 15 + 1.
            EXPECT_NEAR(static_cast<int>(back), static_cast<int>(v), static_cast<int>(255 / a) + 1);
        }
}

TEST(ColorInterpolate, WideColorsAndBytes)
{
    WideColor out;
    // 0x8000 is one half; alpha, halfway between 255 and 0, is 127.5 and rounds up to 128.
    WideColor::interpolate(WideColor{0, 100, 200, 255}, WideColor{100, 0, 200, 0}, 0x8000, out);
    EXPECT_EQ(out.blue, 50);
    EXPECT_EQ(out.green, 50);
    EXPECT_EQ(out.red, 200);
    EXPECT_EQ(out.alpha, 128);
    WideColor::interpolate(WideColor{0, 0, 0, 0}, WideColor{100, 0, 0, 0}, 0x20000, out);
    EXPECT_EQ(out.blue, 200); // not clamped: room above 255

    const uint8_t a[4] = {0, 100, 200, 255};
    const uint8_t b[4] = {255, 0, 201, 0};
    uint8_t o[4];
    interpolateRGBA(a, b, 0x10000, o);
    EXPECT_EQ(0, std::memcmp(o, b, 4));
    // Unlike the wide form, the byte form limits the ratio to 0..0x10000: larger values give b and
    // negative ones a.
    interpolateRGBA(a, b, 0x7FFFFFFF, o);
    EXPECT_EQ(0, std::memcmp(o, b, 4));
    interpolateRGBA(a, b, -5, o);
    EXPECT_EQ(0, std::memcmp(o, a, 4));
    interpolateRGBA(a, b, 0x8000, o);
    EXPECT_EQ(o[0], 128);
    EXPECT_EQ(o[1], 50);
    EXPECT_EQ(o[2], 201);
    EXPECT_EQ(o[3], 128);
}

// Bit 0 says that a multiplier isn't 256, bit 1 that an offset isn't 0; one channel is enough to
// set either.
TEST(ColorTransformFlags, KindFromTheEightValues)
{
    ColorTransform ct;
    ColorTransform::setIdentity(ct);
    ct.updateFlags();
    EXPECT_EQ(ct.flags, 0u);
    ct.gAdd = 5;
    ct.updateFlags();
    EXPECT_EQ(ct.flags, 2u);
    ct.gAdd = 0;
    ct.aMul = 128;
    ct.updateFlags();
    EXPECT_EQ(ct.flags, 1u);
    ct.bAdd = -1;
    ct.updateFlags();
    EXPECT_EQ(ct.flags, 3u);
}

TEST(ColorTransformApply, WideColorsClampToTheChannelRange)
{
    WideColor c[2] = {{200, 200, 200, 200}, {10, 20, 30, 40}};
    // 200 doubled is 400 and stops at 255, while 40 becomes 80.
    ColorTransform::applyToWideColors(transform(512, 0), c, 2);
    EXPECT_EQ(c[0].blue, 255);
    EXPECT_EQ(c[1].alpha, 80);

    WideColor d{200, 100, 50, 255};
    ColorTransform::applyToWideColors(transform(256, -300), &d, 1); // offsets only
    EXPECT_EQ(d.blue, 0);
    EXPECT_EQ(d.alpha, 0);

    WideColor e{100, 100, 100, 100};
    // 100 * -1 + 50 = -50, clamped to 0. That leaves blue at 0, so the call with count 0 would
    // show as 10 if it touched the colour.
    ColorTransform::applyToWideColors(transform(-256, 50), &e, 1);
    EXPECT_EQ(e.red, 0);
    ColorTransform::applyToWideColors(transform(128, 10), &e, 0); // count 0: nothing
    EXPECT_EQ(e.blue, 0);

    // Flags are trusted: a transform whose flags say identity does nothing.
    ColorTransform stale{0, 0, 0, 0, 0, 0, 0, 0, 0};
    WideColor f{1, 2, 3, 4};
    ColorTransform::applyToWideColors(stale, &f, 1);
    EXPECT_EQ(f.red, 3);

    // Per-channel values go to their own channels.
    ColorTransform ch{0, 256, 1, 256, 2, 256, 3, 256, 4};
    ch.updateFlags();
    // From a source of zeros each channel ends as its own offset, which shows a mixed-up channel
    // at once.
    WideColor g{0, 0, 0, 0};
    ColorTransform::applyToWideColors(ch, &g, 1);
    EXPECT_EQ(g.alpha, 1);
    EXPECT_EQ(g.red, 2);
    EXPECT_EQ(g.green, 3);
    EXPECT_EQ(g.blue, 4);
}

TEST(ColorTransformApply, GradientStopsAreCappedAtSixteen)
{
    GradientRecord g{};
    g.stopCount = 20;
    for (int i = 0; i < GradientRecord::kMaxStops; ++i)
        g.stopColours[i] = 0x80402010u;
    // Per channel: 0x80 * 2 + 1 exceeds 255 and stops at FF, 0x40 gives 81, 0x20 gives 41 and 0x10
    // gives 21. The count of 20 is written back as 16.
    ColorTransform::applyToGradient(transform(512, 1), g);
    EXPECT_EQ(g.stopCount, 16);
    for (int i = 0; i < GradientRecord::kMaxStops; ++i)
        EXPECT_EQ(g.stopColours[i], 0xFF814121u) << i;

    GradientRecord h{};
    h.stopCount = 1;
    h.stopColours[0] = 0x10203040u;
    h.stopColours[1] = 0x10203040u;
    // Only the first stop is counted, so the second must stay. In the first, 0x10 and 0x20 fall to
    // 0, and 0x30 and 0x40 become 0x10 and 0x20.
    ColorTransform::applyToGradient(transform(256, -0x20), h); // multiplier applied as well
    EXPECT_EQ(h.stopColours[0], 0x00001020u);
    EXPECT_EQ(h.stopColours[1], 0x10203040u);

    ColorTransform id;
    ColorTransform::setIdentity(id);
    GradientRecord k{};
    k.stopCount = 200;
    // The cap comes with the work: an identity transform returns the record with its count of 200
    // as it was.
    ColorTransform::applyToGradient(id, k);
    EXPECT_EQ(k.stopCount, 200); // flags 0: untouched
}
