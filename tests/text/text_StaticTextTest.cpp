// Static text: the records of DefineText walked into glyphs, and the glyph
// outlines of the embedded font filled where the records put them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "player/movie/RenderNode.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticText.h"
#include "player/movie/EditText.h"
#include "player/movie/ScriptPlayer.h"
#include "text/Saffron.h"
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

namespace {

// A movie with the square font and the two-glyph text, with a
// CSMTextSettings tag for the text when settings are given.
struct StaticMovie {
    RecordingMovieHost host;
    std::unique_ptr<ScriptPlayer> movie;
    CharacterDef* def = nullptr;
    StaticMovie(int version, const std::vector<uint8_t>& settings)
    {
        SwfMovie m(version);
        m.tag(75, squareFont(1));
        m.tag(33, text(2, 1, 0xffff0000u));
        if (!settings.empty()) {
            ByteWriter b;
            b.u16(2);
            b.bytes(settings.data(), settings.size());
            m.tag(74, b.take());
        }
        m.showFrame();
        movie = std::make_unique<ScriptPlayer>(&host);
        feed(*movie, m.build(), 0);
        def = movie->findCharacter(2);
    }
    // shift moves the text right by that many target pixels.
    std::vector<uint32_t> paint(double scale, int w, int h, double shift = 0)
    {
        std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
        paintStaticText(*def, SurfacePixels{px.data(), w, h, w * 4}, -shift / scale, 0, scale, true);
        return px;
    }
};

// The flags byte, thickness and sharpness of a CSMTextSettings tag and its
// reserved byte.
std::vector<uint8_t> csmSettings(uint8_t flags, float thickness)
{
    std::vector<uint8_t> out{flags, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(out.data() + 1, &thickness, 4);
    return out;
}

}  // namespace

TEST(TextStaticText, AdvancedAntiAliasingDrawsThroughTheDistanceField)
{
    Saffron::destroy();
    StaticMovie normal(10, {});
    StaticMovie advanced(10, csmSettings(0x40 | 0x08, 0));  // advanced, pixel grid fit
    ASSERT_NE(advanced.def, nullptr);
    EXPECT_FALSE(staticTextDrawsAdvanced(*normal.def, staticTextRenderSettings(*normal.def)));
    EXPECT_TRUE(staticTextDrawsAdvanced(*advanced.def, staticTextRenderSettings(*advanced.def)));
    // Pens on whole pixels, which pixel fitting moves half a pixel right
    // (x = rint(8x + 4) / 8): the distance field's glyphs against the fill
    // of the same outlines half a pixel right of the pens. The
    // cutoffs' ramp (at most -0.8 to 0.8 pixel in these rows) against the
    // fill's one-pixel box differs by at most 0.3 / 1.6 of full coverage at
    // an edge pixel, and by little on average.
    for (double scale : {0.05, 0.1, 0.175, 0.3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const int w = int(1000 * scale) + 4, h = int(600 * scale) + 4;
        const std::vector<uint32_t> want = normal.paint(scale, w, h, 0.5);
        const std::vector<uint32_t> got = advanced.paint(scale, w, h);
        EXPECT_NE(got, want);
        int worst = 0;
        long total = 0, inkWant = 0, inkGot = 0, counted = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int a = int(got[i] >> 24), b = int(want[i] >> 24);
            if (!a && !b)
                continue;
            worst = std::max(worst, std::abs(a - b));
            total += std::abs(a - b);
            inkGot += a, inkWant += b, ++counted;
            // The colour is the text's, premultiplied by the coverage.
            EXPECT_EQ(got[i] & 0xffff, 0u);
        }
        EXPECT_LE(worst, 50);
        EXPECT_LT(double(total) / double(counted), 8.0);
        EXPECT_NEAR(double(inkGot), double(inkWant), double(inkWant) * 0.06);
    }
    // Glyphs taller than 256 pixels keep the outline fill.
    EXPECT_EQ(advanced.paint(0.7, 704, 424), normal.paint(0.7, 704, 424));
    // Normal anti-aliasing in the tag, the movie's switch turned off, or a
    // movie before SWF 8 keep the outline fill too.
    StaticMovie normalTag(10, csmSettings(0x00 | 0x08, 0));
    EXPECT_EQ(normalTag.paint(0.1, 104, 64), normal.paint(0.1, 104, 64));
    StaticMovie forced(10, csmSettings(0x40 | 0x08, 0));
    forced.movie->textRendering.antiAliasSwitch = 0;
    EXPECT_EQ(forced.paint(0.1, 104, 64), normal.paint(0.1, 104, 64));
    StaticMovie old(7, csmSettings(0x40 | 0x08, 0));
    StaticMovie oldNormal(7, {});
    EXPECT_EQ(old.paint(0.1, 104, 64), oldNormal.paint(0.1, 104, 64));
    // Thickness makes the glyphs bolder.
    StaticMovie bold(10, csmSettings(0x40 | 0x08, 200));
    auto ink = [](const std::vector<uint32_t>& px) {
        long sum = 0;
        for (uint32_t p : px)
            sum += p >> 24;
        return sum;
    };
    EXPECT_GT(ink(bold.paint(0.3, 304, 184)), ink(advanced.paint(0.3, 304, 184)) * 1.02);

    // Through the drawer: a redraw takes the glyphs from the image cache; a
    // turned view draws them turned (rendered each time, not cached).
    registerTextDrawers();
    RenderNodeDrawer* drawer = renderDrawer(SObject::kStaticText);
    auto drawnAt = [&](double scale, double degrees) {
        SObject node;
        node.characterKind = SObject::kStaticText;
        node.character = advanced.def;
        RenderNodeContext ctx;
        const double r = degrees * 3.14159265358979 / 180;
        MATRIX::setValues(ctx.matrix, scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r),
                          scale * std::cos(r), 0, 0);
        drawer->draw(node, ctx);
        const std::vector<uint32_t>* picture = staticTextPicture(node);
        return picture ? *picture : std::vector<uint32_t>{};
    };
    const std::vector<uint32_t> upright = drawnAt(0.1, 0);
    ASSERT_FALSE(upright.empty());
    const uint32_t hits = Saffron::get().imageCache().hits();
    EXPECT_EQ(drawnAt(0.1, 0), upright);
    EXPECT_GT(Saffron::get().imageCache().hits(), hits);
    const uint32_t entries = Saffron::get().imageCache().entryCount();
    for (double degrees : {30.0, 90.0}) {
        const std::vector<uint32_t> turned = drawnAt(0.1, degrees);
        EXPECT_NE(turned, upright) << degrees;
        EXPECT_GT(ink(turned), ink(upright) * 0.8) << degrees;
    }
    EXPECT_EQ(Saffron::get().imageCache().entryCount(), entries);
    Saffron::destroy();
}
