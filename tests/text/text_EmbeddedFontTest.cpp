// Text fields in the movie's fonts: a DefineEditText with embedFonts lays out
// with the DefineFont3 advances and metrics and draws the glyph outlines,
// compared with the same shapes filled directly where the layout puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/movie/EditText.h"
#include "player/movie/RenderNode.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticText.h"
#include "text/Saffron.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using namespace coreplayer;

namespace {

// DefineFont3 "Shapes" with layout: 'A' a square 10240 units wide standing
// on the baseline (advance 12288), 'B' a triangle with a curved side
// (advance 14336); ascent 16384, descent 4096 of the 20480-unit em; the
// pair AB kerned by -2048.
std::vector<uint8_t> shapesFont(uint16_t id)
{
    ShapeWriter square(3);
    square.startRecordsWithoutStyles(1, 0);
    square.styleChange().moveTo(0, 0).fill0(1).end();
    square.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240).endShape();
    ShapeWriter triangle(3);
    triangle.startRecordsWithoutStyles(1, 0);
    triangle.styleChange().moveTo(0, 0).fill0(1).end();
    triangle.lineTo(12288, 0).curveTo(-2048, -6144, -4096, -8192).lineTo(-6144, 8192).endShape();
    const std::vector<uint8_t> a = square.data(), b = triangle.data();
    ByteWriter w;
    w.u16(id).u8(0x80 | 0x04).u8(1).u8(6);
    w.bytes(reinterpret_cast<const uint8_t*>("Shapes"), 6);
    w.u16(2);
    const uint32_t table = 6;  // two glyph offsets and the code table offset
    w.u16(table).u16(uint32_t(table + a.size())).u16(uint32_t(table + a.size() + b.size()));
    w.bytes(a).bytes(b);
    w.u16('A').u16('B');
    w.u16(16384).u16(4096).s16(0);
    w.s16(12288).s16(14336);
    w.rect(0, 10240, -10240, 0).rect(0, 12288, -8192, 0);
    w.u16(1).u16('A').u16('B').s16(-2048);
    return w.take();
}

std::vector<uint8_t> fieldTag(uint16_t id, const std::string& text, uint16_t flags)
{
    ByteWriter b;
    b.u16(id).rect(0, 4000, 0, 1000);
    b.u16(RichEdit::kHasFont | RichEdit::kHasText | RichEdit::kHasColor | flags);
    b.u16(1).u16(400);  // "Shapes" at 20 px
    b.u8(0).u8(0).u8(0xff).u8(0xff);
    b.string("");
    b.string(text);
    return b.take();
}

struct Field {
    RecordingMovieHost host;
    std::unique_ptr<ScriptPlayer> movie;
    SObject node;
    explicit Field(const std::string& text, uint16_t flags = RichEdit::kEmbedFonts,
                   const std::vector<uint8_t>& csmSettings = {})
    {
        SwfMovie m(10);
        m.tag(75, shapesFont(1));
        m.tag(37, fieldTag(2, text, flags));
        if (!csmSettings.empty()) {
            std::vector<uint8_t> body{2, 0};
            for (uint8_t byte : csmSettings)
                body.push_back(byte);
            m.tag(74, body);
        }
        m.showFrame();
        movie = std::make_unique<ScriptPlayer>(&host);
        feed(*movie, m.build(), 0);
        node.characterKind = SObject::kEditText;
        node.character = movie->findCharacter(2);
    }
    EditTextField& field() { return *editTextField(node); }
    std::vector<uint32_t> draw(double scale)
    {
        registerTextDrawers();
        RenderNodeContext ctx;
        // Four samples a pixel, as the stage at its usual quality.
        ctx.aaFactor = 4;
        MATRIX::setValues(ctx.matrix, 0.2 * scale, 0, 0, 0.2 * scale, 0, 0);
        renderDrawer(SObject::kEditText)->draw(node, ctx);
        return field().pixels;
    }
};

}  // namespace

TEST(TextEmbeddedFont, LayoutFollowsTheFontsAdvancesAndMetrics)
{
    Field f("ABA");
    ASSERT_NE(f.node.character, nullptr);
    RichEdit& e = f.field().edit;
    EXPECT_TRUE(e.hasFlag(RichEdit::kEmbedFonts));
    // Twips: 20 px is 400 twips, so A advances 240 and B 280; ascent 320,
    // descent 80; the text starts at the 40-twip gutter.
    LineMetrics m = e.getLineMetrics(0);
    EXPECT_EQ(m.ascent, 320);
    EXPECT_EQ(m.descent, 80);
    EXPECT_DOUBLE_EQ(e.getCharX(0, 0, nullptr, false), 40);
    EXPECT_DOUBLE_EQ(e.getCharX(0, 1, nullptr, false), 280);
    EXPECT_DOUBLE_EQ(e.getCharX(0, 2, nullptr, false), 560);
    EXPECT_EQ(e.getTextWidth(), 760);
    // The layout does not depend on the scale the field is seen at.
    f.draw(3.0);
    EXPECT_DOUBLE_EQ(e.getCharX(0, 2, nullptr, false), 560);
    // Kerning applies when the format asks for it.
    e.setRangeFormat(0, 3, [](ECharFormat& c) { c.flags |= ECharFormat::kKerning; c.invalidateMetrics(); },
                     [](EParaFormat&) {});
    EXPECT_DOUBLE_EQ(e.getCharX(0, 2, nullptr, false), 520);
}

TEST(TextEmbeddedFont, GlyphsMatchTheirOutlinesFilledDirectly)
{
    for (double scale : {1.0, 1.37, 2.5}) {
        Field f("ABA");
        std::vector<uint32_t> got = f.draw(scale);
        const double s = 0.05 * scale;  // pixels per twip
        const int32_t w = int32_t(std::ceil(4000 * s)) + 1, h = int32_t(std::ceil(1000 * s)) + 1;
        ASSERT_EQ(got.size(), size_t(w) * size_t(h)) << scale;
        // The pen positions reach the pixels through the view's scale, so an
        // edge may sit a 64th of a pixel away from the reference's.
        const int kTolerance = 8;
        // The reference: each glyph's outline filled at its pen position
        // (twips 40, 280, 560 on the baseline at 360), 400 twips an em.
        std::vector<uint32_t> want(got.size(), 0);
        SurfacePixels target{want.data(), w, h, w * 4};
        CharacterDef* font = f.movie->findCharacter(1);
        ASSERT_NE(font, nullptr);
        const double unit = 400.0 / 20480 * s;
        const SRECT clip{int32_t(std::floor(40 * s)), int32_t(std::ceil(3960 * s)), int32_t(std::floor(40 * s)),
                         int32_t(std::ceil(960 * s))};
        const struct { uint16_t glyph; double x; } pens[] = {{0, 40}, {1, 280}, {0, 560}};
        for (const auto& p : pens) {
            const double m[6] = {unit, 0, 0, unit, p.x * s, 360 * s};
            fillFontGlyph(*font, p.glyph, m, 0xff0000ffu, true, target, clip);
        }
        int differing = 0, inked = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            int most = 0;
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int(got[i] >> shift & 0xff) - int(want[i] >> shift & 0xff)));
            differing += most > kTolerance;
            inked += got[i] != 0;
        }
        EXPECT_EQ(differing, 0) << scale;
        EXPECT_GT(inked, int(250 * scale * scale)) << scale;
    }
    // At 20 twips a pixel the square A covers whole pixels: 10 by 10 from
    // x 2 and from y 8 to the baseline at 18.
    Field f("A");
    std::vector<uint32_t> px = f.draw(1.0);
    const int w = 201;
    int full = 0;
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = x >= 2 && x < 12 && y >= 8 && y < 18;
            uint32_t p = px[size_t(y) * w + size_t(x)];
            EXPECT_EQ(p, inside ? 0xff0000ffu : 0u) << x << "," << y;
            full += p == 0xff0000ffu;
        }
    EXPECT_EQ(full, 100);
}

TEST(TextEmbeddedFont, MissingFontsAndGlyphsDrawNothing)
{
    // A character the font lacks takes no room and draws nothing.
    Field gap("AZA");
    EXPECT_DOUBLE_EQ(gap.field().edit.getCharX(0, 2, nullptr, false), 280);
    // Without embedFonts the same field uses the device font of the name
    // (not installed: a substitute), which draws.
    Field device("AB", 0);
    EXPECT_FALSE(device.field().edit.hasFlag(RichEdit::kEmbedFonts));
    int inked = 0;
    for (uint32_t p : device.draw(1.0))
        inked += p != 0;
    EXPECT_GT(inked, 20);
    // A field whose font is not in the movie lays out and draws no glyphs.
    Field none("AB");
    none.field().edit.setRangeFormat(0, 2, [](ECharFormat& c) { c.setFontName("Nowhere", 10); c.invalidateMetrics(); },
                                     [](EParaFormat&) {});
    EXPECT_EQ(none.field().edit.getTextWidth(), 0);
    for (uint32_t p : none.draw(1.0))
        EXPECT_EQ(p, 0u);
}

TEST(TextEmbeddedFont, TypedCharactersNeedAGlyph)
{
    // The font has A and B only: a typed a becomes A, z is dropped, a line
    // end always goes in; script text keeps what the font lacks.
    Field f("", RichEdit::kEmbedFonts | RichEdit::kMultiline);
    RichEdit& e = f.field().edit;
    e.setSelection(0, 0);
    for (char16_t c : std::u16string(u"azB\nb"))
        e.insertTypedChar(c);
    EXPECT_EQ(e.getText(), "AB\rB");
    e.replaceText(0, 0, u"z");
    EXPECT_EQ(e.getText(), "zAB\rB");
}

namespace {

int inkOf(const std::vector<uint32_t>& px)
{
    int sum = 0;
    for (uint32_t p : px)
        sum += int(p >> 24);
    return sum;
}

std::vector<uint8_t> csmBytes(uint8_t flags, float thickness, float sharpness)
{
    std::vector<uint8_t> out{flags, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(out.data() + 1, &thickness, 4);
    std::memcpy(out.data() + 5, &sharpness, 4);
    return out;
}

}  // namespace

TEST(TextEmbeddedFont, AdvancedAntiAliasingDrawsThroughTheDistanceField)
{
    Saffron::destroy();
    for (double scale : {1.0, 2.0, 3.5}) {
        // The same field without and with the CSMTextSettings that ask for
        // advanced anti-aliasing (pixel grid fitting).
        Field normal("ABA");
        Field advanced("ABA", RichEdit::kEmbedFonts, csmBytes(0x40 | 0x08, 0, 0));
        ASSERT_EQ(advanced.field().renderSettings(advanced.node.character).antiAliasType, 1);
        const std::vector<uint32_t> outline = normal.draw(scale);
        const std::vector<uint32_t> field = advanced.draw(scale);
        ASSERT_EQ(outline.size(), field.size());
        EXPECT_NE(outline, field) << scale;
        // The glyphs are the same shapes: the ink agrees within the cutoffs'
        // half-pixel band and the grid fitting's shift, and all of it lies
        // near the outline-filled glyphs.
        const int a = inkOf(outline), b = inkOf(field);
        EXPECT_NEAR(b, a, a * 0.25 / scale + 2000) << scale;
        const int w = int(std::ceil(4000 * 0.05 * scale)) + 1;
        for (size_t i = 0; i < field.size(); ++i) {
            if (!(field[i] >> 24))
                continue;
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && size_t(ny) * size_t(w) + size_t(nx) < outline.size())
                        near = outline[size_t(ny) * size_t(w) + size_t(nx)] >> 24;
                }
            ASSERT_TRUE(near) << x << "," << y << " at " << scale;
        }
        // A redraw takes every glyph from the image cache, with the same
        // pixels.
        Saffron& saffron = Saffron::get();
        const uint32_t entries = saffron.imageCache().entryCount(), hits = saffron.imageCache().hits();
        EXPECT_GE(entries, 2u);  // A and B; the second A is a hit
        const std::vector<uint32_t> again = advanced.draw(scale);
        EXPECT_EQ(again, field);
        EXPECT_EQ(saffron.imageCache().entryCount(), entries);
        EXPECT_EQ(saffron.imageCache().hits(), hits + 3);
    }
    // Thickness from the settings makes the glyphs bolder; normal
    // anti-aliasing in the tag keeps the outline fill.
    const int plain = inkOf(Field("AB", RichEdit::kEmbedFonts, csmBytes(0x40, 0, 0)).draw(2.0));
    const int bold = inkOf(Field("AB", RichEdit::kEmbedFonts, csmBytes(0x40, 200, 0)).draw(2.0));
    EXPECT_GT(bold, plain * 1.05);
    Field outlineField("AB");
    Field normalTag("AB", RichEdit::kEmbedFonts, csmBytes(0x00, 200, 0));
    EXPECT_EQ(normalTag.draw(2.0), outlineField.draw(2.0));
    // The movie's switch turned off forces the outline fill.
    Field forced("AB", RichEdit::kEmbedFonts, csmBytes(0x40, 0, 0));
    forced.movie->textRendering.antiAliasSwitch = 0;
    EXPECT_EQ(forced.draw(2.0), outlineField.draw(2.0));
    Saffron::destroy();
}
