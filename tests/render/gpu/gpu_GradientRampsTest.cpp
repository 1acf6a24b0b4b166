#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>

#include "render/gpu/GPUGradientRamps.h"
#include "render/raster/GradientFill.h"

using namespace coreplayer;

namespace {

GPUGradientFill gradient(std::initializer_list<std::pair<int, uint32_t>> stops, int interpolation = 0,
                         int32_t type = GPUGradientFill::kLinear)
{
    GPUGradientFill g(type);
    uint32_t colours[16];
    uint8_t ratios[16];
    int n = 0;
    for (const auto& s : stops) {
        ratios[n] = uint8_t(s.first);
        colours[n++] = s.second;
    }
    g.setStops(n, colours, ratios);
    g.setInterpolation(interpolation);
    return g;
}

std::array<uint8_t, 1024> ramp(const GPUGradientFill& g, const ColorTransform* ct = nullptr)
{
    uint32_t words[5];
    gradientTransformWords(ct, words);
    std::array<uint8_t, 1024> out{};
    buildGradientRampTexels(g, words, out.data());
    return out;
}

// Entry i as 0xRRGGBBAA.
uint32_t entry(const std::array<uint8_t, 1024>& r, int i)
{
    return uint32_t(r[i * 4]) << 24 | uint32_t(r[i * 4 + 1]) << 16 | uint32_t(r[i * 4 + 2]) << 8 | r[i * 4 + 3];
}

} // namespace

TEST(GradientRamps, EntriesAreInterpolatedInFixedPointAndPremultipliedIn256ths)
{
    const auto bw = ramp(gradient({{0, 0xff000000u}, {255, 0xffffffffu}}));
    EXPECT_EQ(entry(bw, 0), 0x000000ffu);
    EXPECT_EQ(entry(bw, 128), 0x808080ffu); // opaque: as interpolated
    EXPECT_EQ(entry(bw, 255), 0xffffffffu);
    const auto half = ramp(gradient({{0, 0x80000000u}, {255, 0x80ffffffu}}));
    EXPECT_EQ(entry(half, 128), 0x40404080u); // 128 x 128 >> 8
    EXPECT_EQ(entry(half, 255), 0x7f7f7f80u);

    const auto one = ramp(gradient({{90, 0xff336699u}}));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(entry(one, i), entry(one, 0));
    const auto same = ramp(gradient({{10, 0xc0102030u}, {200, 0xc0102030u}}));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(entry(same, i), entry(same, 0));
    EXPECT_EQ(ramp(gradient({{0, 0x80ff0000u}}))[0], 0x7f);
}

TEST(GradientRamps, OpaqueStopsStayOpaqueAcrossWideSegments)
{
    // A 16.16 step of 65536 / 200 loses a part: rounded, 255 and 255 gave
    // 254 in between, a translucent ramp between two opaque stops.
    const auto r = ramp(gradient({{0, 0xff000000u}, {200, 0xff20ff80u}, {255, 0xffffffffu}}));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(r[i * 4 + 3], 255) << i;
}

TEST(GradientRamps, StopsOfOneRatioChangeTheColourOneStopAnEntry)
{
    // Yellow, cyan and magenta at 100: each entry moves on by one stop, so
    // the empty segments give yellow at 101 and cyan at 102, then magenta.
    const auto r = ramp(gradient({{64, 0xff204080u}, {100, 0xffffff00u}, {100, 0xff00ffffu}, {100, 0xffff00ffu}}));
    EXPECT_EQ(entry(r, 64), 0x204080ffu);
    EXPECT_EQ(entry(r, 100), 0xffff00ffu);
    EXPECT_EQ(entry(r, 101), 0xffff00ffu);
    EXPECT_EQ(entry(r, 102), 0x00ffffffu);
    for (int i = 103; i < 256; ++i)
        EXPECT_EQ(entry(r, i), 0xff00ffffu) << i;
    // Ratios out of order: red up to 201 (200, then the empty segment
    // 200..40), at 202 the segment 40..90 reaches past its end (blue
    // -112/50, green 162/50 of a channel, kept to 0 and 255), then green.
    const auto back = ramp(gradient({{200, 0xffff0000u}, {40, 0xff0000ffu}, {90, 0xff00ff00u}}));
    EXPECT_EQ(entry(back, 200), 0xff0000ffu);
    EXPECT_EQ(entry(back, 201), 0xff0000ffu);
    for (int i = 202; i < 256; ++i)
        EXPECT_EQ(entry(back, i), 0x00ff00ffu) << i;
}

TEST(GradientRamps, LinearLightInterpolatesBetweenConvertedStops)
{
    const auto r = ramp(gradient({{0, 0xff000000u}, {255, 0xffffffffu}}, 1));
    for (int i : {0, 1, 12, 128, 200, 255}) {
        const uint32_t v = uint32_t(i); // linear value of entry i
        const uint32_t c = linearToSrgb(0xff000000u | v << 16 | v << 8 | v);
        EXPECT_EQ(r[i * 4], uint8_t((c >> 16) & 255)) << i;
    }
    EXPECT_GT(r[128 * 4], 180); // lighter than the sRGB middle
}

// The interpolated colours are the software ramp's, whose entry i is the
// same ratio (random opaque gradients, both interpolations).
TEST(GradientRamps, OpaqueColoursEqualTheSoftwareRamp)
{
    std::mt19937 rng(54);
    for (int n = 0; n < 400; ++n) {
        GradientRecord rec{};
        rec.stopCount = uint8_t(1 + rng() % 16);
        for (int i = 0; i < rec.stopCount; ++i) {
            rec.stopRatios[i] = uint8_t(n % 5 == 0 ? rng() % 256 : std::min<uint32_t>(255, i * 17 + rng() % 20));
            rec.stopColours[i] = 0xff000000u | (rng() & 0xffffffu);
        }
        const int mode = n % 2;
        uint32_t soft[257];
        buildGradientRamp(rec, soft, mode);
        GPUGradientFill g(GPUGradientFill::kLinear);
        g.setStops(rec.stopCount, rec.stopColours, rec.stopRatios);
        g.setInterpolation(mode);
        const auto r = ramp(g);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(0xff000000u | entry(r, i) >> 8, soft[i]) << "gradient " << n << " entry " << i;
    }
}

TEST(GradientRamps, TheColourTransformAppliesToTheConvertedStops)
{
    ColorTransform half{};
    ColorTransform::setIdentity(half);
    half.aMul = 128;
    half.rAdd = 20;
    half.updateFlags();
    const auto r = ramp(gradient({{0, 0xff000000u}, {255, 0xff000000u}}), &half);
    EXPECT_EQ(entry(r, 50), uint32_t((20 * 127) >> 8) << 24 | 127u);
}

TEST(GradientRamps, CacheFindsOneRampPerGradientAndTransform)
{
    GradientRampCache cache;
    GPUGradientFill g = gradient({{0, 0xff102030u}, {255, 0xff405060u}}, 0, GPUGradientFill::kRadial);
    GradientRampTexture* a = cache.find(g, nullptr);
    EXPECT_TRUE(a->dirty);
    a->dirty = false;
    // Spread and focal do not make another ramp; ratios do.
    GPUGradientFill spread = g;
    spread.setSpread(2);
    spread.setFocal(0.5f);
    EXPECT_EQ(cache.find(spread, nullptr), a);
    EXPECT_FALSE(a->dirty);
    GPUGradientFill moved = gradient({{0, 0xff102030u}, {128, 0xff405060u}}, 0, GPUGradientFill::kRadial);
    EXPECT_EQ(moved.hash, g.hash);
    GradientRampTexture* b = cache.find(moved, nullptr);
    EXPECT_NE(b, a);
    // The same gradient under two colour transforms: two ramps.
    ColorTransform t1{}, t2{};
    ColorTransform::setIdentity(t1);
    ColorTransform::setIdentity(t2);
    t1.rMul = 100;
    t1.updateFlags();
    t2.gAdd = -40;
    t2.updateFlags();
    GradientRampTexture* c1 = cache.find(g, &t1);
    GradientRampTexture* c2 = cache.find(g, &t2);
    EXPECT_NE(c1, c2);
    EXPECT_NE(c1, a);
    EXPECT_EQ(cache.find(g, &t1), c1);
    // An identity transform is no transform.
    ColorTransform id{};
    ColorTransform::setIdentity(id);
    EXPECT_EQ(cache.find(g, &id), a);
    // The entry found last is at its home slot.
    EXPECT_EQ(uint32_t(cache.slotOf(a)), a->home);
}

TEST(GradientRamps, TheCacheIsBoundedAndRecyclesEntries)
{
    GradientRampCache cache;
    std::set<GradientRampTexture*> seen;
    for (uint32_t i = 0; i < 2000; ++i) {
        GradientRampTexture* e = cache.find(gradient({{0, 0xff000000u | i}, {255, 0xffffffffu}}), nullptr);
        EXPECT_TRUE(e->dirty);
        e->dirty = false;
        e->texture = i + 1;
        seen.insert(e);
    }
    EXPECT_LE(cache.entries(), GradientRampCache::kSlots);
    EXPECT_LE(seen.size(), size_t(GradientRampCache::kSlots));
    std::set<uint32_t> textures;
    cache.clear([&](uint32_t t) { textures.insert(t); });
    EXPECT_EQ(textures.size(), size_t(seen.size()));
    EXPECT_EQ(cache.entries(), 0u);
}
