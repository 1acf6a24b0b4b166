// A text line's node keeps its glyphs and clusters as a line program: they
// come back in order (the glyphs with the line's turn applied), in far
// fewer bytes than the records, and keep their places when a font they
// were read with goes away (an embedded face released with its movie).
#include "api/media/TextLineNode.h"
#include "text/engine/EngineFont.h"
#include "text/engine/FontStream.h"
#include "text/engine/LineBreaker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace coreplayer;
using namespace qel::textengine;

namespace {

std::vector<TextLineGlyph> readBack(const TextLineDrawing& d) {
    std::vector<TextLineGlyph> out;
    d.forEachGlyph([&](const TextLineGlyph& g) { out.push_back(g); });
    return out;
}

bool same(const TextLineGlyph& a, const TextLineGlyph& b) {
    return a.font == b.font && a.glyph == b.glyph && a.size == b.size && a.x == b.x && a.y == b.y &&
           a.color == b.color && a.rotation == b.rotation;
}

TEST(TextLineDrawing, GlyphsAndClustersComeBackAndOutliveTheirFont) {
    std::ifstream in(std::string(QEL_SOURCE_DIR) + "/tests/text/engine/fonts/latin-subset.ttf", std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    EngineStatus s = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, data.data(), int64_t(data.size()), 0, nullptr);
    EngineFont* font = fs ? EngineFont::open(defaultEngineAllocator(), &s, fs, 0) : nullptr;
    ASSERT_NE(font, nullptr);

    // A run in the font at its own advances, a kerned pair, a glyph of
    // another slot (a font the node has no engine font for), a lifted
    // glyph, a turned glyph, other sizes and colours.
    std::vector<TextLineGlyph> glyphs;
    int64_t pen = 0;
    for (uint32_t i = 0; i < 40; ++i) {
        TextLineGlyph g;
        g.font = i == 17 ? 1 : 0;
        g.glyph = 3 + i % 20;
        g.size = (i < 30 ? 20 : 31) * 2048;
        g.color = i % 7 == 0 ? 0xFF3366u : 0;
        g.rotation = i == 25 ? 1 : 0;
        g.x = int32_t(pen) - (i == 9 ? 1500 : 0);
        g.y = i == 12 ? 4 * 2048 : 0;
        glyphs.push_back(g);
        pen += (int64_t(font->advanceWidth(&s, g.glyph)) * g.size + font->unitsPerEm() / 2) / font->unitsPerEm();
    }
    for (uint8_t turn = 0; turn < 4; ++turn) {
        TextLineDrawing d;
        d.setGlyphs(glyphs, {}, {font, nullptr}, turn);
        ASSERT_EQ(d.glyphCount(), glyphs.size());
        std::vector<TextLineGlyph> back = readBack(d);
        ASSERT_EQ(back.size(), glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            TextLineGlyph want = glyphs[i];
            rotatePoint(0, 0, turn, glyphs[i].x, glyphs[i].y, &want.x, &want.y);
            want.rotation = uint8_t((glyphs[i].rotation + turn) & 3);
            EXPECT_TRUE(same(back[i], want)) << int(turn) << " glyph " << i << " x " << back[i].x << "/" << want.x;
        }
        EXPECT_LT(d.glyphBytes(), glyphs.size() * sizeof(TextLineGlyph) / 3);
    }

    // With the line's clusters (one a glyph, the kerned pair's edges
    // shared, a zero-width one): they come back as given, between glyphs
    // read as before.
    std::vector<LineCluster> clusters;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        LineCluster c{};
        int64_t right = i + 1 < glyphs.size() ? glyphs[i + 1].x : glyphs[i].x + 9000;
        c.xLeft = glyphs[i].x, c.xRight = right, c.xCenter = (c.xLeft + right) / 2;
        c.start = i, c.end = i + 1;
        c.wordBoundaryLeft = i % 5 == 0, c.wordBoundaryRight = i % 5 == 4;
        c.level = i >= 30 ? 1 : 0;
        clusters.push_back(c);
        if (i == 20) {
            LineCluster z = c;
            z.xLeft = z.xCenter = z.xRight = right;
            z.start = z.end = i + 1;
            clusters.push_back(z);
        }
    }
    auto clustersOf = [](const TextLineDrawing& d) {
        std::vector<LineCluster> out;
        d.forEachCluster([&](const LineCluster& c) { out.push_back(c); });
        return out;
    };
    auto sameClusters = [](const std::vector<LineCluster>& a, const std::vector<LineCluster>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].xLeft != b[i].xLeft || a[i].xCenter != b[i].xCenter || a[i].xRight != b[i].xRight ||
                a[i].start != b[i].start || a[i].end != b[i].end || a[i].wordBoundaryLeft != b[i].wordBoundaryLeft ||
                a[i].wordBoundaryRight != b[i].wordBoundaryRight || a[i].level != b[i].level)
                return false;
        return true;
    };

    // The font goes: the lines drawn with it keep every glyph and cluster
    // where it was.
    TextLineDrawing kept;
    kept.setGlyphs(glyphs, clusters, {font, nullptr}, 0);
    EXPECT_TRUE(sameClusters(clustersOf(kept), clusters));
    {
        std::vector<TextLineGlyph> back = readBack(kept);
        ASSERT_EQ(back.size(), glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(same(back[i], glyphs[i])) << "glyph " << i;
    }
    size_t before = kept.glyphBytes();
    forgetTextLineFont(font);
    font->destroy();
    fs->destroy(fs);
    std::vector<TextLineGlyph> back = readBack(kept);
    ASSERT_EQ(back.size(), glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_TRUE(same(back[i], glyphs[i])) << "glyph " << i;
    EXPECT_TRUE(sameClusters(clustersOf(kept), clusters));
    // Their places are now stored whole.
    EXPECT_GT(kept.glyphBytes(), before);
    // A line without glyphs has none to give.
    kept.setGlyphs({}, {}, {}, 0);
    EXPECT_EQ(kept.glyphCount(), 0u);
    EXPECT_TRUE(readBack(kept).empty());
}

} // namespace
