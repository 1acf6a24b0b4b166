// DefineFont4 characters through the text engine: glyph lookup, outlines
// walked as curve records in twips, bitmaps, and font programs that cannot
// be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "render/raster/Curve.h"
#include "render/raster/Matrix.h"
#include "text/engine/CffFont.h"

using coreplayer::CharacterDef;
using coreplayer::MATRIX;
using coreplayer::SCURVE;

namespace {

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A DefineFont4 character over a font program (flags 0x04: has font data).
struct Font4 {
    explicit Font4(std::vector<uint8_t> program, uint8_t flags = 0x04) : data(std::move(program)), c(nullptr, 1, coreplayer::kCharFont, 91) {
        c.kindData.font.flags = flags;
        c.kindData.font.fontData = data.empty() ? nullptr : data.data();
        c.kindData.font.fontDataLength = int32_t(data.size());
    }
    ~Font4() { c.releaseData(); }
    std::vector<uint8_t> data;
    CharacterDef c;
};

MATRIX scale(int32_t a, int32_t d) {
    MATRIX m{};
    m.a = a;
    m.d = d;
    return m;
}

} // namespace

TEST(DefineFont4, GlyphIndexAndOutlineInTwips) {
    // Cff2048.otf: 2048 units per em, glyphs for A to D; "A" spans
    // (100, 0)-(1100, 1300) in font units.
    Font4 f(readFile("tests/content/text/fonts/Cff2048.otf"));
    ASSERT_NE(f.c.getDefineFont4Font(), nullptr);
    EXPECT_NE(f.c.getGlyphIndex('A'), 0xFFFF);
    EXPECT_NE(f.c.getGlyphIndex('D'), f.c.getGlyphIndex('A'));
    EXPECT_EQ(f.c.getGlyphIndex('Z'), 0xFFFF);
    EXPECT_EQ(f.c.getGlyphIndex(0x1F600), 0xFFFF);

    // At the drawing scale of 1024 pixels per em (one font unit is half a
    // pixel, ten twips), y down.
    ASSERT_TRUE(f.c.loadGlyphOutline(f.c.getGlyphIndex('A'), scale(0x4000000, 0x4000000)));
    SCURVE curve{};
    int moves = 0, edges = 0, rc;
    int32_t minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    while ((rc = f.c.nextGlyphRecord(nullptr, curve)) != 128) {
        ASSERT_TRUE(rc == 0 || rc == 1);
        if (rc == 1) {
            ++moves;
            continue;
        }
        ++edges;
        for (const auto& p : {curve.anchor1, curve.anchor2}) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        if (curve.isLine) {
            EXPECT_EQ(curve.control.x, (curve.anchor1.x + curve.anchor2.x) >> 1);
            EXPECT_EQ(curve.control.y, (curve.anchor1.y + curve.anchor2.y) >> 1);
        }
    }
    EXPECT_GE(moves, 1);
    EXPECT_GE(edges, 3);
    // Hinting may move edges by a pixel (20 twips).
    EXPECT_NEAR(minX, 1000, 20);
    EXPECT_NEAR(maxX, 11000, 20);
    EXPECT_NEAR(minY, -13000, 20);
    EXPECT_NEAR(maxY, 0, 20);
    EXPECT_EQ(f.c.nextGlyphRecord(nullptr, curve), 128);

    // The record matrix maps each point: half the size, moved by 100 twips.
    ASSERT_TRUE(f.c.loadGlyphOutline(f.c.getGlyphIndex('A'), scale(0x4000000, 0x4000000)));
    MATRIX half = scale(0x8000, 0x8000);
    half.tx = 100;
    int32_t minHalf = INT_MAX;
    while ((rc = f.c.nextGlyphRecord(&half, curve)) != 128)
        if (rc == 0) minHalf = std::min({minHalf, curve.anchor1.x, curve.anchor2.x});
    EXPECT_NEAR(minHalf, 100 + minX / 2, 1);

    // A float matrix is taken in 16.16.
    MATRIX fm{};
    fm.setFloatElements(1024.0f, 0.0f, 0.0f, 1024.0f);
    ASSERT_TRUE(f.c.loadGlyphOutline(f.c.getGlyphIndex('A'), fm));
    int32_t floatMin = INT_MAX;
    while ((rc = f.c.nextGlyphRecord(nullptr, curve)) != 128)
        if (rc == 0) floatMin = std::min({floatMin, curve.anchor1.x, curve.anchor2.x});
    EXPECT_EQ(floatMin, minX);

    // Bitmaps, grey and subpixel: both cover the glyph at 32 pixels.
    for (bool subpixel : {false, true}) {
        qel::textengine::CffBitmap bm;
        ASSERT_TRUE(f.c.renderGlyph(f.c.getGlyphIndex('A'), scale(32 << 16, 32 << 16), 0, subpixel, &bm)) << subpixel;
        EXPECT_GT(bm.width, 10) << subpixel;
        EXPECT_GT(bm.height, 15) << subpixel;
        EXPECT_TRUE(std::any_of(bm.buffer.begin(), bm.buffer.end(), [](uint8_t v) { return v != 0; })) << subpixel;
    }
}

TEST(DefineFont4, ProgramsThatCannotBeRead) {
    struct Case { const char* label; std::vector<uint8_t> data; uint8_t flags; };
    std::vector<uint8_t> good = readFile("tests/content/text/fonts/Cff2048.otf");
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 3));
    std::vector<uint8_t> noise(good.size(), 0xA5);
    const Case cases[] = {
        {"no font data flag", good, 0x00},
        {"no data", {}, 0x04},
        {"cut to a third", cut, 0x04},
        {"noise", noise, 0x04},
    };
    for (const Case& c : cases) {
        Font4 f(c.data, c.flags);
        EXPECT_EQ(f.c.getGlyphIndex('A'), 0xFFFF) << c.label;
        SCURVE curve{};
        f.c.loadGlyphOutline(0, scale(0x4000000, 0x4000000));
        int records = 0;
        while (f.c.nextGlyphRecord(nullptr, curve) != 128 && records < 100000) ++records;
        EXPECT_LT(records, 100000) << c.label;
    }
    // A program whose charstrings spend the step budget: the outline load
    // fails or ends, and the walk ends.
    Font4 hostile(readFile("tests/content/text/fonts/hostile/Hostile-CallTree.otf"));
    SCURVE curve{};
    for (uint32_t g = 0; g < 4; ++g) {
        hostile.c.loadGlyphOutline(g, scale(0x4000000, 0x4000000));
        int records = 0;
        while (hostile.c.nextGlyphRecord(nullptr, curve) != 128 && records < 1000000) ++records;
        EXPECT_LT(records, 1000000);
    }
    // Not a DefineFont4: nothing.
    CharacterDef shape(nullptr, 2, coreplayer::kCharShape, 2);
    EXPECT_EQ(shape.getDefineFont4Font(), nullptr);
    EXPECT_EQ(shape.getGlyphIndex('A'), 0xFFFF);
    EXPECT_EQ(shape.nextGlyphRecord(nullptr, curve), 128);
}
