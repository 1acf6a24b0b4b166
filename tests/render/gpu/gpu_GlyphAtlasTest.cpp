// The glyph atlas's packing and queueing rules, without a GL: where the
// packer cuts a page, which free rectangle a request takes, which strips it
// gives up, and the order new glyphs are placed in.
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"
#include "render/gpu/GPUGlyphAtlas.h"

using namespace coreplayer;

namespace {

using Rects = std::vector<std::vector<int32_t>>;

Rects freeOf(const AtlasPacker& p)
{
    Rects out;
    for (const AtlasPacker::Rect& r : p.freeRects())
        out.push_back({r.x, r.y, r.w, r.h});
    return out;
}

RenderGlyphBitmap* glyph(int32_t w, int32_t h)
{
    auto* g = new RenderGlyphBitmap(w, h, std::vector<uint8_t>(size_t(w) * size_t(h), 255));
    g->retain();
    return g;
}

} // namespace

TEST(AtlasPackerTest, CutsTakeTheSmallestFitAndGiveUpThinStrips)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> requests;
        Rects places;     // x, y of each request
        Rects free;       // afterwards, largest first
        int32_t used[4];
    };
    const Case cases[] = {
        // The first cut is across (502 x 512 >= 502 x 512), the second down.
        {"10 x 10 in a fresh page", {{10, 10}}, {{0, 0}}, {{0, 10, 512, 502}, {10, 0, 502, 10}}, {0, 0, 10, 10}},
        // The strip to the right of the first is the smallest that fits.
        {"a row beside the first",
         {{10, 10}, {400, 10}},
         {{0, 0}, {10, 0}},
         {{0, 10, 512, 502}, {410, 0, 102, 10}},
         {0, 0, 410, 10}},
        // A strip 7 pixels wide is given up.
        {"nearly the page's width", {{505, 10}}, {{0, 0}}, {{0, 10, 512, 502}}, {0, 0, 505, 10}},
        {"a whole page", {{512, 512}}, {{0, 0}}, {}, {0, 0, 512, 512}},
    };
    for (const Case& c : cases) {
        AtlasPacker p;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            AtlasPacker::Rect r;
            ASSERT_TRUE(p.allocate(c.requests[i].first, c.requests[i].second, r)) << c.what;
            EXPECT_EQ((std::vector<int32_t>{r.x, r.y}), c.places[i]) << c.what;
            EXPECT_EQ(r.w, c.requests[i].first) << c.what;
            EXPECT_EQ(r.h, c.requests[i].second) << c.what;
        }
        EXPECT_EQ(freeOf(p), c.free) << c.what;
        EXPECT_EQ((std::vector<int32_t>(p.used(), p.used() + 4)), (std::vector<int32_t>(c.used, c.used + 4))) << c.what;
    }
    // Nothing larger than what is free; pruning drops what reaches the used
    // bounds' right or bottom edge (the texture ends there).
    AtlasPacker p;
    AtlasPacker::Rect r;
    EXPECT_FALSE(p.allocate(513, 1, r));
    EXPECT_FALSE(p.allocate(0, 5, r));
    ASSERT_TRUE(p.allocate(100, 20, r));
    ASSERT_TRUE(p.allocate(30, 30, r));
    p.prune();
    for (const AtlasPacker::Rect& f : p.freeRects()) {
        EXPECT_LT(f.x + f.w, p.used()[2]);
        EXPECT_LT(f.y + f.h, p.used()[3]);
    }
}

TEST(GPUGlyphAtlasTest, QueuesTallestFirstAndRefusesWhatNoPageHolds)
{
    GLApi none{}; // nothing here reaches GL
    GPUGlyphAtlas atlas(none);
    const float quad[4] = {0, 0, 1, 1};
    const uint8_t white[4] = {255, 255, 255, 255};
    RenderGlyphBitmap* a = glyph(3, 5);
    RenderGlyphBitmap* b = glyph(2, 9);
    RenderGlyphBitmap* c = glyph(4, 9);
    RenderGlyphBitmap* page = glyph(512, 512);
    RenderGlyphBitmap* wide = glyph(513, 4);
    RenderGlyphBitmap* empty = glyph(0, 4);
    EXPECT_TRUE(atlas.addGlyphQuad(a, quad, white));
    EXPECT_TRUE(atlas.addGlyphQuad(b, quad, white));
    EXPECT_TRUE(atlas.addGlyphQuad(c, quad, white));
    EXPECT_EQ(atlas.pendingSizes(), (std::vector<std::pair<int32_t, int32_t>>{{4, 9}, {2, 9}, {3, 5}}));
    EXPECT_TRUE(atlas.addGlyphQuad(page, quad, white));
    EXPECT_FALSE(atlas.addGlyphQuad(wide, quad, white));
    EXPECT_FALSE(atlas.addGlyphQuad(empty, quad, white));
    EXPECT_FALSE(atlas.addGlyphQuad(nullptr, quad, white));
    EXPECT_EQ(atlas.pendingSizes().front(), (std::pair<int32_t, int32_t>{512, 512}));
    EXPECT_EQ(atlas.glyphCount(), 4u);
    for (RenderGlyphBitmap* g : {a, b, c, page, wide, empty})
        g->release();
    // The atlas holds its own references until it is released.
    atlas.release(true);
    EXPECT_EQ(atlas.glyphCount(), 0u);
}
