// Static text: the records of DefineText walked into glyphs, and the glyph
// outlines of the embedded font filled where the records put them.
#include <gtest/gtest.h>

#include "player/movie/RenderNode.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticText.h"
#include "player/movie/EditText.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using namespace coreplayer;

namespace {

// DefineFont3 with one square glyph (code 'A'): 10240 units wide, from the
// baseline up by the same, in the 20480-unit em.
std::vector<uint8_t> squareFont(uint16_t id)
{
    ShapeWriter glyph(3);
    glyph.startRecordsWithoutStyles(1, 0);
    glyph.styleChange().moveTo(0, 0).fill0(1).end();
    glyph.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240).endShape();
    std::vector<uint8_t> shape = glyph.data();
    ByteWriter b;
    b.u16(id).u8(0x04).u8(1).u8(4);
    b.bytes(reinterpret_cast<const uint8_t*>("Box"), 3);
    b.u8(0);
    b.u16(1);                                    // one glyph
    b.u16(4).u16(uint32_t(4 + shape.size()));    // offset table, code table offset
    b.bytes(shape);
    b.u16('A');
    return b.take();
}

// DefineText2: two glyphs 300 twips apart at the baseline y 400, 400 twips high.
std::vector<uint8_t> text(uint16_t id, uint16_t font, uint32_t argb)
{
    ByteWriter b;
    b.u16(id).rect(0, 1000, 0, 600);
    b.matrix(Matrix{});
    b.u8(1).u8(10);  // glyph bits, advance bits
    b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(font).rgba(argb).s16(100).s16(400).u16(400);
    b.u8(2);
    b.ubits(0, 1).sbits(300, 10).ubits(0, 1).sbits(300, 10).flushBits();
    b.u8(0);
    return b.take();
}

}  // namespace

TEST(TextStaticText, RecordsBecomeGlyphsAndFillTheirOutlines)
{
    SwfMovie m(10);
    m.tag(75, squareFont(1));
    m.tag(33, text(2, 1, 0xffff0000u));
    m.showFrame();
    RecordingMovieHost host;
    auto movie = std::make_unique<ScriptPlayer>(&host);
    feed(*movie, m.build(), 0);
    CharacterDef* def = movie->findCharacter(2);
    ASSERT_NE(def, nullptr);
    std::vector<StaticGlyph> glyphs;
    double matrix[6];
    EXPECT_TRUE(readStaticText(*def, glyphs, matrix));
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].x, 100);
    EXPECT_EQ(glyphs[1].x, 400);
    EXPECT_EQ(glyphs[1].y, 400);
    EXPECT_EQ(glyphs[0].height, 400);
    EXPECT_EQ(glyphs[0].color, 0xffff0000u);

    // At 1 pixel per 20 twips each glyph is a 10-pixel square with its
    // bottom on the baseline (y 20 px), at x 5 and 20 px.
    std::vector<uint32_t> pixels(50 * 30, 0);
    SurfacePixels target{pixels.data(), 50, 30, 50 * 4};
    paintStaticText(*def, target, 0, 0, 0.05, true);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 50 + size_t(x)]; };
    EXPECT_EQ(at(7, 15), 0xffff0000u);
    EXPECT_EQ(at(24, 12), 0xffff0000u);
    EXPECT_EQ(at(17, 15), 0u);   // between the glyphs
    EXPECT_EQ(at(7, 22), 0u);    // below the baseline
    EXPECT_EQ(at(7, 8), 0u);     // above the square
    int inked = 0;
    for (uint32_t p : pixels)
        inked += p >> 24 == 255;
    EXPECT_EQ(inked, 200);

    // Through the drawer, at twice the scale.
    registerTextDrawers();
    SObject node;
    node.characterKind = SObject::kStaticText;
    node.character = def;
    RenderNodeDrawer* drawer = renderDrawer(SObject::kStaticText);
    ASSERT_NE(drawer, nullptr);
    RenderNodeContext ctx;
    MATRIX::setValues(ctx.matrix, 0.1, 0, 0, 0.1, 0, 0);
    drawer->draw(node, ctx);
    ASSERT_NE(node.textState, nullptr);

    // Damaged records: every cut of the tag reads without crash.
    std::vector<uint8_t> body = text(2, 1, 0xff00ff00u);
    for (size_t cut = 12; cut < body.size(); ++cut) {
        SwfMovie c(10);
        c.tag(75, squareFont(1));
        c.tag(33, std::vector<uint8_t>(body.begin(), body.begin() + long(cut)));
        c.showFrame();
        RecordingMovieHost h;
        auto mv = std::make_unique<ScriptPlayer>(&h);
        feed(*mv, c.build(), 0);
        if (CharacterDef* d = mv->findCharacter(2)) {
            std::vector<StaticGlyph> g;
            readStaticText(*d, g, matrix);
            paintStaticText(*d, target, 0, 0, 0.05, false);
        }
    }
}
