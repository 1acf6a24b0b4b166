// The GPU fill and line-style descriptors: translucency, stop limits and
// the gradient digest, the focal and miter clamps, the gradient square's
// mapping and the morph variants' interpolation.
#include <gtest/gtest.h>

#include "render/gpu/GPUFills.h"
#include "render/gpu/GPUShapeCache.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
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
    const float focals[][2] = {{1.0f, 0.9765625f},  {-2.0f, -0.9765625f}, {0.9765625f, 0.9765625f},
                               {-0.5f, -0.5f},      {0.0f, 0.0f},          {std::nanf(""), 0.0f},
                               {1e30f, 0.9765625f}, {-1e30f, -0.9765625f}};
    for (const auto& f : focals) {
        g.setFocal(f[0]);
        EXPECT_FLOAT_EQ(g.focal, f[1]) << f[0];
    }
    GPULineStyle l;
    EXPECT_FLOAT_EQ(l.miterLimit, 4.0f);
    EXPECT_FLOAT_EQ(l.width, 0.0f);
    EXPECT_EQ(l.startCap, 0);
    EXPECT_EQ(l.join, 0);
    EXPECT_EQ(l.fill, nullptr);
    // 8.8 factors; below 1.0 counts as 1.0.
    const std::pair<uint32_t, float> miters[] = {{0x80, 1.0f}, {0, 1.0f}, {0xff, 1.0f}, {0x100, 1.0f},
                                                 {0x180, 1.5f}, {0x1000, 16.0f}, {0xffff, 0xffff / 256.0f}};
    for (const auto& [factor, limit] : miters) {
        l.setMiterLimit(factor);
        EXPECT_FLOAT_EQ(l.miterLimit, limit) << factor;
    }
    l.setWidth(40);
    EXPECT_FLOAT_EQ(l.width, 40.0f);
    // The line style owns its fill: deleting it deletes the fill.
    struct Counted final : GPUColorFill {
        explicit Counted(int& n) : deleted(n) {}
        ~Counted() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    {
        GPUMorphLineStyle owner;
        owner.setFill(std::make_unique<Counted>(deleted));
        EXPECT_NE(owner.fill, nullptr);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(GPUFillsTest, GradientSquareMapping)
{
    // A gradient's matrix maps its own coordinates to the shape's: linear
    // (u, v) over 0..1 covers the square -16384..16384 twips from its
    // corner, radial ones measure the radius from the centre (1 at the
    // square's edge). Expected points are the MATRIX applied to the
    // square's points in doubles.
    struct Case {
        const char* name;
        int32_t type;
        MATRIX m;
    };
    const Case cases[] = {
        {"linear identity", GPUGradientFill::kLinear, {0x10000, 0, 0, 0x10000, 100, 200, 0}},
        {"linear turned", GPUGradientFill::kLinear, {0, 0x8000, -0x8000, 0, -300, 40, 0}},
        {"linear sheared, flipped", GPUGradientFill::kLinear, {-0x18000, 0x4000, 0x2000, 0x30000, 7, -9, 0}},
        {"linear far past 16 bits", GPUGradientFill::kLinear, {0x60000000, 0x50000000, 0x60000000, 0x50000000, 5, 5, 0}},
        {"radial identity", GPUGradientFill::kRadial, {0x10000, 0, 0, 0x10000, 100, 200, 0}},
        {"focal sheared", GPUGradientFill::kFocal, {0x20000, -0x1000, 0x3000, 0x8000, -50, 60, 0}},
    };
    for (const Case& c : cases) {
        GPUGradientFill g(c.type);
        g.setMatrix(c.m);
        auto shape = [&](double x, double y, double& sx, double& sy) {
            sx = (double(c.m.a) * x + double(c.m.c) * y) / 65536.0 + c.m.tx;
            sy = (double(c.m.b) * x + double(c.m.d) * y) / 65536.0 + c.m.ty;
        };
        const bool linear = c.type == GPUGradientFill::kLinear;
        // (u, v) and the square's point it stands for.
        const double points[][4] = {{0, 0, linear ? -16384.0 : 0.0, linear ? -16384.0 : 0.0},
                                    {1, 0, 16384, linear ? -16384.0 : 0.0},
                                    {0, 1, linear ? -16384.0 : 0.0, 16384},
                                    {1, 1, 16384, 16384}};
        for (const auto& p : points) {
            double ex, ey;
            shape(p[2], p[3], ex, ey);
            const double gx = double(g.matrix[0]) * p[0] + double(g.matrix[2]) * p[1] + g.matrix[4];
            const double gy = double(g.matrix[1]) * p[0] + double(g.matrix[3]) * p[1] + g.matrix[5];
            // Whole-twip truncation, and float32 fields at large scales.
            double size = 0;
            for (float v : g.matrix)
                size += std::fabs(v);
            const double tolerance = 2.0 + 1e-6 * size;
            EXPECT_NEAR(gx, ex, tolerance) << c.name << " at (" << p[0] << ", " << p[1] << ")";
            EXPECT_NEAR(gy, ey, tolerance) << c.name << " at (" << p[0] << ", " << p[1] << ")";
        }
    }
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

    // Matrices move by t truncated (0.6: 39321, not 39322), each element
    // rounded half up, then as setMatrix.
    GPUMorphBitmapFill b;
    b.start = MATRIX{0x10000, 0, 0, 0x10000, 0, 0, 0};
    b.end = MATRIX{0x10003, 0, -0x10000, 0x10000, 0x100000, 1, 0};
    b.setTextureMatrix(std::array<float, 16>{}.data());
    b.setRatio(0.6f);
    EXPECT_EQ(b.textureMatrixGiven, 0);
    EXPECT_FLOAT_EQ(b.matrix[0], float(0x10000 + ((3 * 39321 + 0x8000) >> 16)) / 65536.0f);
    EXPECT_FLOAT_EQ(b.matrix[2], -39321.0f / 65536.0f);
    EXPECT_FLOAT_EQ(b.matrix[4], float(39321 * 16));
    b.setRatio(0.5f);
    EXPECT_FLOAT_EQ(b.matrix[5], 1.0f); // a half rounds up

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
    GPUMorphLineStyle odd;
    odd.startWidth = 0;
    odd.endWidth = 3;
    odd.setRatio(0.5f); // 1.5 rounds up
    EXPECT_FLOAT_EQ(odd.width, 2.0f);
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
