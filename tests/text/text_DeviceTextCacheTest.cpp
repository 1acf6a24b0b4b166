// The device text texture cache over a recording texture device that keeps
// alpha textures in memory and blends their quads into a picture: runs
// rendered once and drawn again from their textures, with the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

#include "text/CharFormat.h"
#include "text/DeviceFonts.h"
#include "text/DeviceTextCache.h"

using namespace coreplayer;

namespace {

class PictureTextures : public TextTextureDevice {
public:
    explicit PictureTextures(const SurfacePixels& target) : target_(target) {}
    uint32_t createAlphaTexture(int32_t w, int32_t h, const uint8_t* coverage) override
    {
        textures_[++next_] = Texture{w, h, std::vector<uint8_t>(coverage, coverage + size_t(w) * size_t(h))};
        return next_;
    }
    bool textureValid(uint32_t texture) override { return textures_.count(texture) && !discarded_.count(texture); }
    void releaseTexture(uint32_t texture) override
    {
        textures_.erase(texture);
        ++released;
    }
    void drawQuad(uint32_t texture, const SRECT& quad, int32_t u, int32_t v, uint32_t argb) override
    {
        const Texture& t = textures_.at(texture);
        ++quads;
        for (int32_t y = quad.ymin; y < quad.ymax; ++y)
            for (int32_t x = quad.xmin; x < quad.xmax; ++x) {
                const int32_t tx = u + x - quad.xmin, ty = v + y - quad.ymin;
                if (x < 0 || y < 0 || x >= target_.width || y >= target_.height || tx >= t.w || ty >= t.h)
                    continue;
                const uint32_t c = t.alpha[size_t(ty) * size_t(t.w) + size_t(tx)];
                uint32_t& d = target_.row(y)[x];
                // Coverage in the colour over what is there (premultiplied).
                const uint32_t a = ((argb >> 24) * c + 127) / 255, inv = 255 - a;
                uint32_t out = 0;
                for (int s = 0; s < 32; s += 8) {
                    const uint32_t src = s == 24 ? a : ((argb >> s & 0xff) * a + 127) / 255;
                    out |= std::min<uint32_t>(255, src + ((d >> s & 0xff) * inv + 127) / 255) << s;
                }
                d = out;
            }
    }
    void discard(uint32_t texture) { discarded_[texture] = true; }
    size_t live() const { return textures_.size(); }
    int quads = 0, released = 0;

private:
    struct Texture {
        int32_t w, h;
        std::vector<uint8_t> alpha;
    };
    SurfacePixels target_;
    std::map<uint32_t, Texture> textures_;
    std::map<uint32_t, bool> discarded_;
    uint32_t next_ = 0;
};

struct CacheRig {
    std::vector<uint32_t> picture = std::vector<uint32_t>(320 * 120, 0);
    std::vector<uint32_t> scratchPixels;
    SurfacePixels target{picture.data(), 320, 120, 320 * 4};
    SurfacePixels scratch;
    DeviceFontDevice font;
    DeviceFontRunDevice runs{font};
    PictureTextures gpu{target};
    DeviceTextCache cache{gpu};
    const SRECT all{0, 320, 0, 120};
    explicit CacheRig(int scratchW = 200, int scratchH = 60)
        : scratchPixels(size_t(scratchW) * size_t(scratchH), 0), scratch{scratchPixels.data(), scratchW, scratchH, scratchW * 4}
    {
        ECharFormat f;
        f.reset("DejaVu Sans", -400, 0, 0xff000000u, 10);
        font.selectFormat(f, 10, 0.05);
        int32_t a = 0, d = 0, n = 0;
        font.getFontMetrics(a, d, n);
        cache.selectFont(DeviceTextFontKey{"DejaVu Sans", 0, 400, a, d});
    }
    bool draw(const std::u16string& text, int32_t x, int32_t y, uint32_t argb = 0xff204080u)
    {
        return cache.drawText(runs, scratch, x, y, text.data(), int(text.size()), argb, 10, all, all);
    }
    void clear() { std::fill(picture.begin(), picture.end(), 0u); }
};

int inked(const std::vector<uint32_t>& px)
{
    int n = 0;
    for (uint32_t p : px)
        n += p != 0;
    return n;
}

}  // namespace

TEST(DeviceTextCache, RedrawsHitTheCacheWithTheSamePixels)
{
    CacheRig s;
    // The same word twice in a frame: rendered once, drawn twice.
    ASSERT_TRUE(s.draw(u"Word", 10, 40));
    ASSERT_TRUE(s.draw(u"Word", 110, 90));
    EXPECT_EQ(s.cache.renders(), 1u);
    EXPECT_EQ(s.cache.hits(), 1u);
    EXPECT_EQ(s.cache.entryCount(), 1u);
    const std::vector<uint32_t> first = s.picture;
    EXPECT_GT(inked(first), 100);
    // The second copy is the first moved by (100, 50).
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(first[size_t(y + 50) * 320 + size_t(x + 100)], first[size_t(y) * 320 + size_t(x)]) << x << "," << y;
    // The next frame draws the same pixels from the cache.
    s.clear();
    s.draw(u"Word", 10, 40);
    s.draw(u"Word", 110, 90);
    EXPECT_EQ(s.picture, first);
    EXPECT_EQ(s.cache.renders(), 1u);
    EXPECT_EQ(s.cache.hits(), 3u);
    // Another colour is the same texture in that colour.
    s.clear();
    s.draw(u"Word", 10, 40, 0xffff0000u);
    EXPECT_EQ(s.cache.renders(), 1u);
    // The run drawn without the cache gives the same pixels, within the
    // rounding of coverage taken through a white drawing.
    std::vector<uint32_t> direct(320 * 120, 0);
    SurfacePixels d{direct.data(), 320, 120, 320 * 4};
    s.runs.drawRun(d, 10, 40, u"Word", 4, 0xffff0000u);
    int worst = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        for (int sh = 0; sh < 32; sh += 8)
            worst = std::max(worst, std::abs(int(direct[i] >> sh & 0xff) - int(s.picture[i] >> sh & 0xff)));
    EXPECT_LE(worst, 2);
    EXPECT_EQ(inked(direct), inked(s.picture));
}

TEST(DeviceTextCache, DiscardedTexturesChangedTextAndTheAreaBound)
{
    CacheRig s;
    s.draw(u"alpha", 10, 40);
    ASSERT_EQ(s.cache.entryCount(), 1u);
    // The GPU discards the texture: the run is rendered again.
    s.gpu.discard(1);
    s.draw(u"alpha", 10, 40);
    EXPECT_EQ(s.cache.renders(), 2u);
    EXPECT_EQ(s.cache.entryCount(), 1u);
    // Changed text makes an entry of its own; the total area stays within
    // the scratch surface's, the oldest entries going first.
    const int64_t room = int64_t(s.scratch.width) * s.scratch.height;
    for (int i = 0; i < 40; ++i) {
        s.draw(u"text " + std::u16string(1, char16_t('a' + i % 26)) + u" " + std::u16string(size_t(i % 5), u'x'), 10,
               40);
        EXPECT_LE(s.cache.cachedArea(), room);
        EXPECT_EQ(s.gpu.live(), s.cache.entryCount());
    }
    EXPECT_GT(s.gpu.released, 10);
    const uint32_t renders = s.cache.renders();
    // The most recent run is still there; the first ones aged out.
    s.draw(u"text n xxxx", 10, 40);
    EXPECT_EQ(s.cache.renders(), renders);
    s.draw(u"alpha", 10, 40);
    EXPECT_EQ(s.cache.renders(), renders + 1);
    // Another font is another key.
    s.cache.selectFont(DeviceTextFontKey{"DejaVu Sans", 1, 400, 0, 0});
    s.draw(u"alpha", 10, 40);
    EXPECT_EQ(s.cache.renders(), renders + 2);
    // No font selected: drawn, not kept.
    s.cache.clearFont();
    const size_t entries = s.cache.entryCount();
    EXPECT_TRUE(s.draw(u"alpha", 10, 40));
    EXPECT_EQ(s.cache.entryCount(), entries);
    EXPECT_EQ(s.gpu.live(), entries);
}

TEST(DeviceTextCache, ClippedRunsAreReusedOnlyClippedAlike)
{
    CacheRig s(60, 40);
    // Wider than the scratch surface: clipped to its width.
    ASSERT_TRUE(s.draw(u"a long line of text", 5, 30));
    EXPECT_EQ(s.cache.renders(), 1u);
    EXPECT_LE(s.cache.cachedArea(), 60 * 40);
    s.draw(u"a long line of text", 5, 30);
    EXPECT_EQ(s.cache.renders(), 1u);
    // Clipped another way (the bounds cut the box's left): made again.
    const SRECT cut{20, 320, 0, 120};
    s.cache.drawText(s.runs, s.scratch, 5, 30, u"a long line of text", 19, 0xff000000u, 10, s.all, cut);
    EXPECT_EQ(s.cache.renders(), 2u);
    EXPECT_EQ(s.cache.entryCount(), 1u);
    // Nothing to draw: an empty run or a box outside the bounds.
    EXPECT_FALSE(s.draw(u"", 5, 30));
    const SRECT none{400, 500, 400, 500};
    EXPECT_FALSE(s.cache.drawText(s.runs, s.scratch, 5, 30, u"ab", 2, 0xff000000u, 10, s.all, none));
}

TEST(DeviceTextCache, RunsOfAnotherLayoutAreKeptApart)
{
    CacheRig s;
    // The same text and font whose glyphs stand elsewhere (letter spacing,
    // another pen phase) is another picture: each is rendered once and both
    // stay, and the empty layout is a layout of its own.
    const int32_t tight[] = {0, 0, 640, 1280}, loose[] = {0, 0, 800, 1600};
    const std::u16string text = u"abc";
    auto draw = [&](std::span<const int32_t> layout) {
        return s.cache.drawText(s.runs, s.scratch, 10, 40, text.data(), 3, 0xff000000u, 10, s.all, s.all, layout);
    };
    ASSERT_TRUE(draw(tight));
    ASSERT_TRUE(draw(loose));
    EXPECT_EQ(s.cache.renders(), 2u);
    EXPECT_EQ(s.cache.entryCount(), 2u);
    ASSERT_TRUE(draw(tight));
    ASSERT_TRUE(draw(loose));
    EXPECT_EQ(s.cache.renders(), 2u);
    EXPECT_EQ(s.cache.hits(), 2u);
    ASSERT_TRUE(draw({}));
    EXPECT_EQ(s.cache.renders(), 3u);
    EXPECT_EQ(s.cache.entryCount(), 3u);
}

TEST(DeviceTextCache, KeysAreEightBitForOldContentAndPlainAscii)
{
    // Runs of another text never share an entry: old content's 8-bit
    // keys hold only characters a byte stands for, so U+0141 is not taken
    // for U+0041 (its low byte); an 8-bit key and a UTF-16 key of the same
    // characters are apart too.
    struct Case {
        int version;
        unsigned renders;
    } cases[] = {{5, 2}, {6, 2}, {10, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CacheRig s;
        const std::u16string a = u"A\u0141", b = u"A\u0041";
        s.cache.drawText(s.runs, s.scratch, 10, 40, a.data(), 2, 0xff000000u, c.version, s.all, s.all);
        s.cache.drawText(s.runs, s.scratch, 10, 40, b.data(), 2, 0xff000000u, c.version, s.all, s.all);
        EXPECT_EQ(s.cache.renders(), c.renders);
    }
}
