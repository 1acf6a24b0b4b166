// The device-text run textures the GPU renderer draws as glyph images: what
// a quad hands the renderer (the whole texture, or a cut of it kept while
// the same part is shown), blank runs, release and validity.
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/GPUTextTextures.h"

using namespace coreplayer;

namespace {

struct Filed {
    RenderGlyphBitmap* glyph;
    int32_t x, y;
    uint32_t argb;
};

struct Rig {
    GPUTextTextures textures;
    std::vector<Filed> filed;
    Rig()
    {
        textures.setSink([this](RenderGlyphBitmap& g, int32_t x, int32_t y, uint32_t argb) {
            g.retain();
            filed.push_back(Filed{&g, x, y, argb});
        });
    }
    ~Rig()
    {
        for (const Filed& f : filed)
            f.glyph->release();
    }
};

std::vector<uint8_t> ramp(int32_t w, int32_t h)
{
    std::vector<uint8_t> c(size_t(w) * size_t(h));
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = uint8_t(1 + i % 250);
    return c;
}

}  // namespace

TEST(GPUTextTextures, QuadsFileTheTextureOrACutOfIt)
{
    Rig r;
    const std::vector<uint8_t> coverage = ramp(10, 6);
    const uint32_t t = r.textures.createAlphaTexture(10, 6, coverage.data());
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(r.textures.textureValid(t));
    // The whole texture: the glyph image itself, at the quad's corner.
    r.textures.drawQuad(t, SRECT{40, 50, 20, 26}, 0, 0, 0xff102030u);
    ASSERT_EQ(r.filed.size(), 1u);
    EXPECT_EQ(r.filed[0].x, 40);
    EXPECT_EQ(r.filed[0].y, 20);
    EXPECT_EQ(r.filed[0].argb, 0xff102030u);
    EXPECT_EQ(r.filed[0].glyph->coverage, coverage);
    // Part of it (cut by a clip): the texels from (u, v) on.
    struct Part {
        SRECT quad;
        int32_t u, v;
    } parts[] = {{{43, 50, 20, 26}, 3, 0}, {{40, 50, 22, 25}, 0, 2}, {{45, 47, 23, 24}, 5, 3}};
    for (const Part& p : parts) {
        r.textures.drawQuad(t, p.quad, p.u, p.v, 0xff000000u);
        const RenderGlyphBitmap& g = *r.filed.back().glyph;
        const int32_t w = p.quad.xmax - p.quad.xmin, h = p.quad.ymax - p.quad.ymin;
        ASSERT_EQ(g.width, w);
        ASSERT_EQ(g.height, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                EXPECT_EQ(g.coverage[size_t(y * w + x)], coverage[size_t((p.v + y) * 10 + p.u + x)]);
        EXPECT_EQ(r.filed.back().x, p.quad.xmin);
        EXPECT_EQ(r.filed.back().y, p.quad.ymin);
    }
    // The same part again is the same image (the renderer's atlas keeps it);
    // another part makes a new one.
    r.textures.drawQuad(t, parts[2].quad, 5, 3, 0xff000000u);
    EXPECT_EQ(r.filed.back().glyph, r.filed[r.filed.size() - 2].glyph);
    // A part that does not lie inside the texture draws nothing.
    const size_t n = r.filed.size();
    r.textures.drawQuad(t, SRECT{0, 8, 0, 6}, 4, 0, 0xff000000u);
    r.textures.drawQuad(t, SRECT{0, 4, 0, 4}, -1, 0, 0xff000000u);
    EXPECT_EQ(r.filed.size(), n);
}

TEST(GPUTextTextures, BlankRunsReleaseAndValidity)
{
    Rig r;
    const std::vector<uint8_t> blank(12, 0), inked = ramp(4, 3);
    const uint32_t b = r.textures.createAlphaTexture(4, 3, blank.data());
    const uint32_t t = r.textures.createAlphaTexture(4, 3, inked.data());
    ASSERT_NE(b, 0u);
    ASSERT_NE(t, b);
    EXPECT_EQ(r.textures.createAlphaTexture(0, 3, inked.data()), 0u);
    EXPECT_EQ(r.textures.createAlphaTexture(4, 3, nullptr), 0u);
    // A run of no ink (spaces) files nothing.
    r.textures.drawQuad(b, SRECT{0, 4, 0, 3}, 0, 0, 0xff000000u);
    EXPECT_TRUE(r.filed.empty());
    r.textures.drawQuad(t, SRECT{0, 4, 0, 3}, 0, 0, 0xff000000u);
    ASSERT_EQ(r.filed.size(), 1u);
    // Released, a texture is no longer valid and draws nothing; the image
    // the renderer holds stays whole.
    r.textures.releaseTexture(t);
    EXPECT_FALSE(r.textures.textureValid(t));
    EXPECT_TRUE(r.textures.textureValid(b));
    r.textures.drawQuad(t, SRECT{0, 4, 0, 3}, 0, 0, 0xff000000u);
    EXPECT_EQ(r.filed.size(), 1u);
    EXPECT_EQ(r.filed[0].glyph->coverage, inked);
    EXPECT_FALSE(r.textures.textureValid(12345));
    r.textures.releaseTexture(12345);
    EXPECT_EQ(r.textures.textureCount(), 1u);
}

TEST(GPUTextTextures, TheCacheKeepsAndFreesItsRunsThroughIt)
{
    // A cache over the textures: a run drawn twice is rendered once and
    // filed twice as the same image; the cache's end releases every texture.
    Rig r;
    std::vector<uint32_t> scratchPixels(100 * 40, 0);
    const SurfacePixels scratch{scratchPixels.data(), 100, 40, 400};
    class Bars : public TextRunDevice {
    public:
        double measureRun(const char16_t*, int count) override { return count * 6; }
        void metrics(int32_t& a, int32_t& d) override { a = 10, d = 2; }
        void drawRun(const SurfacePixels& t, double x, double y, const char16_t* chars, int count,
                     uint32_t argb) override
        {
            for (int i = 0; i < count; ++i)
                if (chars[i] != u' ')
                for (int32_t py = int32_t(y) - 8; py < int32_t(y); ++py)
                    for (int32_t px = int32_t(x) + i * 6; px < int32_t(x) + i * 6 + 4; ++px)
                        if (px >= 0 && py >= 0 && px < t.width && py < t.height)
                            t.row(py)[px] = argb;
        }
    } bars;
    const SRECT all{0, 300, 0, 200};
    {
        DeviceTextCache cache(r.textures);
        cache.selectFont(DeviceTextFontKey{"bars", 0, 200, 10, 2});
        ASSERT_TRUE(cache.drawText(bars, scratch, 20, 30, u"abc", 3, 0xff804020u, 10, all, all));
        ASSERT_TRUE(cache.drawText(bars, scratch, 60, 90, u"abc", 3, 0xff804020u, 10, all, all));
        EXPECT_EQ(cache.renders(), 1u);
        ASSERT_EQ(r.filed.size(), 2u);
        EXPECT_EQ(r.filed[0].glyph, r.filed[1].glyph);
        // The texture is the inked part of the run's box: the three bars,
        // 8 rows above the baseline, from the pen to the last bar's end.
        const RenderGlyphBitmap& g = *r.filed[0].glyph;
        EXPECT_EQ(g.width, 16);
        EXPECT_EQ(g.height, 8);
        EXPECT_EQ(r.filed[0].x, 20);
        EXPECT_EQ(r.filed[0].y, 22);
        EXPECT_EQ(r.filed[1].x, 60);
        EXPECT_EQ(r.filed[1].y, 82);
        EXPECT_EQ(g.coverage[size_t(5 * g.width + 1)], 255);
        EXPECT_EQ(g.coverage[size_t(5 * g.width + 5)], 0);
        EXPECT_EQ(r.textures.textureCount(), 1u);
        // A run without ink makes no texture, files nothing and is kept:
        // drawn again, it is not rendered again.
        ASSERT_TRUE(cache.drawText(bars, scratch, 20, 60, u"   ", 3, 0xff804020u, 10, all, all));
        ASSERT_TRUE(cache.drawText(bars, scratch, 20, 60, u"   ", 3, 0xff804020u, 10, all, all));
        EXPECT_EQ(cache.renders(), 2u);
        EXPECT_EQ(cache.entryCount(), 2u);
        EXPECT_EQ(r.filed.size(), 2u);
        EXPECT_EQ(r.textures.textureCount(), 1u);
    }
    EXPECT_EQ(r.textures.textureCount(), 0u);
}
