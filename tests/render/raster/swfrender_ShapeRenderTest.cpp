#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/SwfWriter.h"
#include "tools/swfrender/ShapeRender.h"

using namespace qeltest;

namespace {

constexpr uint32_t kInk = 0xFF2040C0;      // line colour, ARGB
constexpr uint32_t kBackground = 0xF0E0D0; // RRGGBB

// Red, green and blue of a painted pixel (surface bytes: blue, green, red, alpha).
uint32_t rgbAt(const swfrender::RenderedShape& r, int x, int y) {
    uint32_t p = r.pixels[static_cast<size_t>(y) * r.width + x];
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
    return uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// An unfilled square outline from (20, 20) to (120, 20) pixels at scale 1, 10
// pixels wide, in a 140 pixel square character 7.
void drawSquare(ShapeWriter& w, int line) {
    w.styleChange().moveTo(400, 400).line(line).end();
    w.lineTo(2000, 0).lineTo(0, 2000).lineTo(-2000, 0).lineTo(0, -2000);
}

std::vector<uint8_t> shapeMovie(int version, uint16_t lineFlags) {
    ShapeWriter shape(version);
    LineStyle ink = LineStyle::plain(200, kInk);
    ink.flags = lineFlags;
    int line = shape.addLine(ink);
    shape.startRecords();
    drawSquare(shape, line);
    shape.endShape();
    SwfMovie movie(10);
    const int32_t bounds[4] = {0, 2800, 0, 2800};
    const int code = version == 1 ? tags::kDefineShape : version == 3 ? tags::kDefineShape3 : tags::kDefineShape4;
    movie.tag(code, version == 4 ? defineShape4Body(7, bounds, bounds, 1, shape) : defineShapeBody(7, bounds, shape));
    movie.showFrame();
    return movie.build();
}

std::vector<uint8_t> morphMovie() {
    MorphShapeWriter morph(1);
    int line = morph.addLine({LineStyle::plain(200, kInk), LineStyle::plain(600, kInk)});
    ShapeWriter start(0), end(0);
    start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
    drawSquare(start, line);
    start.endShape();
    end.startRecordsWithoutStyles(0, 0);
    end.styleChange().moveTo(400, 400).end();
    end.lineTo(2000, 0).lineTo(0, 2000).lineTo(-2000, 0).lineTo(0, -2000).endShape();
    SwfMovie movie(10);
    const int32_t bounds[4] = {0, 2800, 0, 2800};
    movie.tag(tags::kDefineMorphShape, morph.body(7, bounds, bounds, start, end));
    movie.showFrame();
    return movie.build();
}

} // namespace

// Strokes are painted in their line colour and width; the unfilled inside
// stays background. Joins come from LINESTYLE2 flags: only a miter fills the
// outer corner of the square.
TEST(SwfRender, StrokedOutlineWithoutFillPaintsTheLineOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> swf;
        bool outerCornerPainted;
    };
    const Case cases[] = {
        {"DefineShape", shapeMovie(1, 0), false},
        {"DefineShape3", shapeMovie(3, 0), false},
        {"DefineShape4 bevel", shapeMovie(4, 0x10), false},
        {"DefineShape4 miter", shapeMovie(4, 0x20), true},
        {"DefineMorphShape at its start", morphMovie(), false},
    };
    const uint32_t ink = kInk & 0xFFFFFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swfrender::RenderedShape r;
        std::string error;
        ASSERT_TRUE(swfrender::renderShape(c.swf, 7, 1.0, 4, kBackground, r, error)) << error;
        ASSERT_EQ(r.width, 140);
        ASSERT_EQ(r.height, 140);
        // On each side of the square, across the line's middle.
        for (int t : {30, 70, 110}) {
            EXPECT_EQ(rgbAt(r, t, 20), ink) << t;
            EXPECT_EQ(rgbAt(r, t, 119), ink) << t;
            EXPECT_EQ(rgbAt(r, 20, t), ink) << t;
            EXPECT_EQ(rgbAt(r, 119, t), ink) << t;
            // Just inside and outside the 10 pixel line, and the interior.
            EXPECT_EQ(rgbAt(r, t, 27), kBackground) << t;
            EXPECT_EQ(rgbAt(r, t, 12), kBackground) << t;
            EXPECT_EQ(rgbAt(r, t, 60), kBackground) << t;
        }
        EXPECT_EQ(rgbAt(r, 15, 15) == ink, c.outerCornerPainted);
        EXPECT_EQ(rgbAt(r, 15, 15) == kBackground, !c.outerCornerPainted);
    }
}

TEST(SwfRender, BadMoviesFailWithAMessage) {
    swfrender::RenderedShape r;
    std::string error;
    EXPECT_FALSE(swfrender::renderShape(shapeMovie(1, 0), 8, 1.0, 4, kBackground, r, error));
    EXPECT_EQ(error, "no shape character 8");
    std::vector<uint8_t> cut = shapeMovie(4, 0x20);
    cut.resize(cut.size() - 12);
    error.clear();
    EXPECT_FALSE(swfrender::renderShape(cut, 7, 1.0, 4, kBackground, r, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(swfrender::renderShape({'F', 'W', 'S'}, 7, 1.0, 4, kBackground, r, error));
    EXPECT_FALSE(error.empty());
}
