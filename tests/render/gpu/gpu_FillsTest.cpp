// The GPU fill and line-style descriptors: translucency, stop limits and
// the gradient digest, the focal and miter clamps, the gradient square's
// mapping and the morph variants' interpolation.
#include <gtest/gtest.h>

#include "render/gpu/GPUFills.h"
#include "render/gpu/GPUShapeCache.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace coreplayer;

TEST(GPUFillsTest, ColourTranslucency)
{
    GPUColorFill f;
    EXPECT_EQ(f.colour, 0xff000000u);
    EXPECT_FALSE(f.translucent);
    f.setColor(0xfeffffffu);
    EXPECT_TRUE(f.translucent);
    f.setARGB(0xff000000u);
    EXPECT_FALSE(f.translucent);
}

TEST(GPUFillsTest, GradientStopsAndDigest)
{
    uint32_t colours[20];
    uint8_t ratios[20];
    for (int i = 0; i < 20; ++i) {
        colours[i] = 0xff000000u | uint32_t(i * 0x0a0b0c);
        ratios[i] = uint8_t(i * 12);
    }
    GPUGradientFill g(GPUGradientFill::kLinear);
    g.setStops(20, colours, ratios);
    EXPECT_EQ(g.count, 16);
    EXPECT_FALSE(g.translucent);
    g.setStops(0, colours, ratios);
    EXPECT_FALSE(g.translucent);
    colours[1] = 0x80ffffffu;
    g.setStops(3, colours, ratios);
    EXPECT_TRUE(g.translucent);
    // Ratios and spread do not enter the digest; colours, kind and
    // interpolation do.
    GPUGradientFill h(GPUGradientFill::kLinear);
    uint8_t other[3] = {5, 100, 200};
    h.setStops(3, colours, other);
    EXPECT_EQ(g.hash, h.hash);
    h.setSpread(2);
    EXPECT_EQ(g.hash, h.hash);
    h.setInterpolation(1);
    EXPECT_NE(g.hash, h.hash);
    GPUGradientFill r(GPUGradientFill::kRadial);
    r.setStops(3, colours, ratios);
    EXPECT_NE(g.hash, r.hash);
    // The digest as written out: count ^ type << 4 ^ interpolation << 6,
    // each colour rotated right by its index, then folded.
    GPUGradientFill one(GPUGradientFill::kRadial);
    const uint32_t c1[2] = {0xff102030u, 0xff405060u};
    const uint8_t r1[2] = {0, 255};
    one.setStops(2, c1, r1);
    uint32_t x = 2u ^ (1u << 4);
    x ^= c1[0];
    x ^= (c1[1] >> 1) | (c1[1] << 31);
    x ^= x >> 16;
    x ^= (x >> 8) & 0xff;
    EXPECT_EQ(one.hash, x);
}

TEST(GPUFillsTest, ClampsAndLineStyles)
{
    GPUGradientFill g(GPUGradientFill::kFocal);
    g.setFocal(1.0f);
    EXPECT_FLOAT_EQ(g.focal, 0.9765625f);
    g.setFocal(-2.0f);
    EXPECT_FLOAT_EQ(g.focal, -0.9765625f);
    GPULineStyle l;
    EXPECT_FLOAT_EQ(l.miterLimit, 4.0f);
    l.setMiterLimit(0x80);
    EXPECT_FLOAT_EQ(l.miterLimit, 1.0f);
    l.setMiterLimit(0x180);
    EXPECT_FLOAT_EQ(l.miterLimit, 1.5f);
    l.setWidth(40);
    EXPECT_FLOAT_EQ(l.width, 40.0f);
    // The line style owns its fill.
    auto fill = std::make_unique<GPUColorFill>();
    l.setFill(std::move(fill));
    EXPECT_NE(l.fill, nullptr);
}

TEST(GPUFillsTest, GradientSquareMapping)
{
    MATRIX m{0x10000, 0, 0, 0x10000, 100, 200, 0};
    GPUGradientFill radial(GPUGradientFill::kRadial);
    radial.setMatrix(m);
    EXPECT_FLOAT_EQ(radial.matrix[0], 16384.0f);
    EXPECT_FLOAT_EQ(radial.matrix[4], 100.0f);
    GPUGradientFill linear(GPUGradientFill::kLinear);
    linear.setMatrix(m);
    EXPECT_FLOAT_EQ(linear.matrix[0], 32768.0f);
    EXPECT_FLOAT_EQ(linear.matrix[4], float(100 - (32768 >> 2)));
    EXPECT_FLOAT_EQ(linear.matrix[5], float(200 - (32768 >> 2)));
    GPUBitmapFill b;
    b.setMatrix(MATRIX{0x20000, 0, 0, 0x8000, 7, -3, 0});
    EXPECT_FLOAT_EQ(b.matrix[0], 2.0f);
    EXPECT_FLOAT_EQ(b.matrix[3], 0.5f);
    EXPECT_FLOAT_EQ(b.matrix[5], -3.0f);
    float m4[16] = {};
    b.setTextureMatrix(m4);
    EXPECT_EQ(b.textureMatrixGiven, 1);
    b.setProjection(m4);
    EXPECT_EQ(b.projected, 1);
    b.setMatrix(MATRIX{0x10000, 0, 0, 0x10000, 0, 0, 0});
    EXPECT_EQ(b.textureMatrixGiven, 0);
    EXPECT_EQ(b.projected, 0);
}

TEST(GPUFillsTest, MorphsInterpolate)
{
    GPUMorphColorFill c;
    c.start = 0xff000000u;
    c.end = 0xffffffffu;
    c.setRatio(0.5f);
    EXPECT_EQ(c.colour, 0xff808080u);
    EXPECT_FALSE(c.translucent);
    c.setRatio(-1.0f); // outside 0..1: the nearest end
    EXPECT_EQ(c.colour, 0xff000000u);
    c.setRatio(7.0f);
    EXPECT_EQ(c.colour, 0xffffffffu);

    GPUMorphGradientFill g(GPUGradientFill::kLinear);
    const uint32_t sc[2] = {0xff000000u, 0x00ffffffu}, ec[2] = {0xffffffffu, 0xffffffffu};
    const uint8_t sr[2] = {0, 100}, er[2] = {100, 255};
    g.setMorphStops(2, sc, sr, ec, er);
    g.start = MATRIX{0x10000, 0, 0, 0x10000, 0, 0, 0};
    g.end = MATRIX{0x30000, 0, 0, 0x10000, 0, 0, 0};
    g.setRatio(0.5f);
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.ratios[0], 50);
    EXPECT_EQ(g.ratios[1], 178);
    EXPECT_TRUE(g.translucent);
    EXPECT_FLOAT_EQ(g.matrix[0], float(0x20000 / 2));
    const uint32_t h = g.hash;
    g.setRatio(0.5f); // the same ratio: nothing changes
    EXPECT_EQ(g.hash, h);
    g.setRatio(1.0f);
    EXPECT_FALSE(g.translucent);

    GPUMorphLineStyle l;
    l.startWidth = 20;
    l.endWidth = 60;
    auto fill = std::make_unique<GPUMorphColorFill>();
    fill->start = 0xff0000ffu;
    fill->end = 0xffff0000u;
    l.setFill(std::move(fill));
    l.setRatio(0.25f);
    EXPECT_FLOAT_EQ(l.width, 30.0f);
    // Each channel start + ((end - start) * 16384 + 0x8000 >> 16), rounded down.
    EXPECT_EQ(static_cast<GPUColorFill*>(l.fill.get())->colour, 0xff4000bfu);
}

// The shape cache's budget: under churn the total stays within the limit
// (entries not drawn this frame go, least recently drawn first), an entry
// drawn this frame is neither evicted nor replaced, and a key found again
// is the same entry.
TEST(GPUShapeCacheTest, BudgetEvictionAndReplacement)
{
    using coreplayer::GPUKeptShape;
    using coreplayer::GPUShapeCache;
    GPUShapeCache cache(64 * 1024);
    int released = 0;
    cache.onRelease = [&](GPUKeptShape&) { ++released; };
    auto make = [](uint32_t id, size_t vertices) {
        auto s = std::make_unique<GPUKeptShape>();
        s->key.resize(4);
        std::memcpy(s->key.data(), &id, 4);
        s->hash = GPUShapeCache::hashKey(s->key.data(), 4);
        s->meshes.resize(1);
        s->meshes[0].vertices.assign(vertices, 0.0f);
        return s;
    };
    for (uint32_t i = 0; i < 200; ++i) {
        cache.beginFrame();
        ASSERT_NE(cache.insert(make(i, 1000)), nullptr);
        EXPECT_LE(cache.total(), cache.limit()) << i;
    }
    EXPECT_GT(cache.evictions(), 150u);
    EXPECT_EQ(released, int(cache.evictions()));
    // The newest keys are there, the oldest gone.
    uint32_t id = 199;
    EXPECT_NE(cache.find(reinterpret_cast<uint8_t*>(&id), 4, GPUShapeCache::hashKey(reinterpret_cast<uint8_t*>(&id), 4)),
              nullptr);
    id = 0;
    EXPECT_EQ(cache.find(reinterpret_cast<uint8_t*>(&id), 4, GPUShapeCache::hashKey(reinterpret_cast<uint8_t*>(&id), 4)),
              nullptr);

    // One frame whose own shapes exceed the budget keeps them all.
    cache.beginFrame();
    std::vector<GPUKeptShape*> frame;
    for (uint32_t i = 1000; i < 1040; ++i)
        frame.push_back(cache.insert(make(i, 1000)));
    for (uint32_t i = 1000; i < 1040; ++i) {
        uint32_t k = i;
        EXPECT_EQ(cache.find(reinterpret_cast<uint8_t*>(&k), 4, GPUShapeCache::hashKey(reinterpret_cast<uint8_t*>(&k), 4)),
                  frame[i - 1000]);
    }
    // The same key again in the same frame: the drawn entry stays.
    EXPECT_EQ(cache.insert(make(1000, 10)), nullptr);
    // Next frame: the budget holds again after the next insertion, and a
    // replaced entry is released.
    cache.beginFrame();
    const int before = released;
    ASSERT_NE(cache.insert(make(1000, 10)), nullptr);
    EXPECT_LE(cache.total(), cache.limit());
    EXPECT_GT(released, before);
    cache.clear();
    EXPECT_EQ(cache.total(), 0u);
    EXPECT_EQ(cache.size(), 0u);
}
