// Glyph pictures through the whole render pipeline: a movie with a text
// field (in a DefineFont3 made from DejaVu Sans's own outlines, or in the
// DejaVu Sans device font) placed in a rotated and scaled sprite, loaded
// into a player and drawn by the stage render into pixels, against FreeType
// drawing the same outlines at the same size and place by itself.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/movie/EditText.h"
#include "tests/player/render_Scenes.h"
#include "tests/support/OutlineFont.h"
#include "tests/text/text_fixture.h"
#include "text/DeviceFonts.h"
#include "text/RichEdit.h"
#include "text/Saffron.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::ByteWriter;
using qeltest::Matrix;

namespace {

constexpr int kW = 360, kH = 240;
const char16_t kText[] = u"Rag&exQ";

const qeltest::OutlineFont& dejavuOutlines()
{
    static const qeltest::OutlineFont font =
        qeltest::readOutlineFont(DeviceFontLibrary::shared().fileFor("DejaVu Sans", false, false), kText);
    return font;
}

// The twips-to-twips matrix of a placement: uniform scale, then a rotation
// by `degrees` (clockwise on the screen), then the translation; stored in
// 16.16 as the tag stores it, and the doubles those fixed values are.
struct Placement {
    Matrix tag;
    double m[6];
    Placement(double scale, double degrees, int32_t tx, int32_t ty)
    {
        const double r = degrees * M_PI / 180;
        auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
        tag = Matrix::general(fx(scale * std::cos(r)), fx(scale * std::sin(r)), fx(-scale * std::sin(r)),
                              fx(scale * std::cos(r)), tx, ty);
        m[0] = tag.a / 65536.0, m[1] = tag.b / 65536.0, m[2] = tag.c / 65536.0, m[3] = tag.d / 65536.0;
        m[4] = tx, m[5] = ty;
    }
};

// p (field twips) through the field's and the sprite's matrices to stage
// pixels. The display list keeps each object's translation in whole device
// units (a pixel over the anti-aliasing factor), rounded as its matrices
// are chained: the sprite's first, then the field's through it.
void toStage(const Placement& field, const Placement& parent, int aa, double x, double y, double& sx, double& sy)
{
    const double k = aa / 20.0;  // device units per twip
    const double ptx = std::rint(parent.m[4] * k), pty = std::rint(parent.m[5] * k);
    const double ftx = std::rint(k * (parent.m[0] * field.m[4] + parent.m[2] * field.m[5])) + ptx;
    const double fty = std::rint(k * (parent.m[1] * field.m[4] + parent.m[3] * field.m[5])) + pty;
    const double fx = field.m[0] * x + field.m[2] * y, fy = field.m[1] * x + field.m[3] * y;
    sx = (parent.m[0] * fx + parent.m[2] * fy) / 20 + ftx / aa;
    sy = (parent.m[1] * fx + parent.m[3] * fy) / 20 + fty / aa;
}

std::vector<uint8_t> editTextTag(uint16_t id, uint16_t font, int sizeTwips, const std::string& text, uint16_t flags,
                                 int32_t width, int32_t height)
{
    ByteWriter b;
    b.u16(id).rect(0, width, 0, height);
    b.u16(RichEdit::kHasFont | RichEdit::kHasText | RichEdit::kHasColor | RichEdit::kReadOnly | flags);
    b.u16(font).u16(uint32_t(sizeTwips));
    b.u8(0).u8(0).u8(0).u8(0xff);  // opaque black
    b.string("");
    b.string(text);
    return qeltest::tag(37, b.take());
}

std::vector<uint8_t> csmTextSettings(uint16_t id, uint8_t flags)
{
    ByteWriter b;
    b.u16(id).u8(flags);
    b.u32(0).u32(0).u8(0);  // thickness and sharpness 0
    return qeltest::tag(74, b.take());
}

std::vector<uint8_t> fontTag(uint16_t id, const std::string& name = "DejaVu Outlines")
{
    return qeltest::tag(75, qeltest::outlineFont3Body(id, name, dejavuOutlines()));
}

// Coverage 0..255 of one FreeType rendering, kW x kH, row 0 at the top.
struct Coverage {
    std::vector<uint8_t> v = std::vector<uint8_t>(size_t(kW) * kH, 0);
    int at(int x, int y) const { return v[size_t(y) * kW + x]; }
    int ink() const
    {
        int n = 0;
        for (uint8_t c : v)
            n += c != 0;
        return n;
    }
};

// FreeType fills the outline (stage pixels, y down) by itself: grey
// coverage, or the mono rasteriser's pixel-centre rule for aliased text.
void freetypeFill(std::vector<FT_Vector>& points, std::vector<char>& tags, std::vector<short>& ends, bool mono,
                  Coverage& out)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Outline o{};
    o.n_points = short(points.size());
    o.n_contours = short(ends.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = FT_OUTLINE_EVEN_ODD_FILL;
    const int pitch = mono ? (kW + 7) / 8 : kW;
    std::vector<uint8_t> bits(size_t(pitch) * kH, 0);
    FT_Bitmap bm{};
    bm.rows = kH;
    bm.width = kW;
    bm.pitch = pitch;
    bm.buffer = bits.data();
    bm.num_grays = mono ? 2 : 256;
    bm.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out.v[size_t(y) * kW + x] =
                mono ? ((bits[size_t(y) * pitch + size_t(x >> 3)] >> (7 - (x & 7))) & 1) * 255 : bits[size_t(y) * pitch + x];
    FT_Done_FreeType(lib);
}

struct Comparison {
    int over = 0;       // pixels differing by more than the tolerance
    int largest = 0;
    int inkOurs = 0, inkRef = 0;  // pixels with any ink
    long sumOurs = 0, sumRef = 0; // total coverage
    int firstX = -1, firstY = -1;
};

// Black text on nothing: the picture's alpha is the coverage; colour stays 0.
Comparison compareCoverage(const Picture& p, const Coverage& ref, int tolerance)
{
    Comparison c;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int a = int(p.at(x, y) >> 24), e = ref.at(x, y);
            EXPECT_EQ(p.at(x, y) & 0xffffff, 0u) << x << "," << y;
            c.inkOurs += a != 0, c.inkRef += e != 0;
            c.sumOurs += a, c.sumRef += e;
            const int d = std::abs(a - e);
            c.largest = std::max(c.largest, d);
            if (d > tolerance && c.over++ == 0)
                c.firstX = x, c.firstY = y;
        }
    return c;
}

void dump(const Picture& p, const Coverage& ref, const Comparison& c)
{
    if (!getenv("GLYPH_DUMP") || c.firstX < 0)
        return;
    for (int y = std::max(0, c.firstY - 3); y < std::min(kH, c.firstY + 4); ++y) {
        for (int x = std::max(0, c.firstX - 8); x < std::min(kW, c.firstX + 9); ++x)
            printf("%3d/%3d ", int(p.at(x, y) >> 24), ref.at(x, y));
        printf("\n");
    }
}

struct EmbeddedCase;

class TextGlyphPictures : public qelplayertest::PlayerFixture {
protected:
    Picture drawCase(const EmbeddedCase& c, std::vector<std::vector<uint8_t>> defs, const Placement& own,
                     std::unique_ptr<CorePlayer>& player);
    void SetUp() override
    {
        PlayerFixture::SetUp();
        registerTextDrawers();
        Saffron::destroy();
    }
    void TearDown() override
    {
        Saffron::destroy();
        PlayerFixture::TearDown();
    }
    // The movie: the field (character 2) at `field` inside sprite 3, placed at `parent`.
    Picture draw(const std::vector<std::vector<uint8_t>>& defs, const Placement& field, const Placement& parent, int aa,
                 std::unique_ptr<CorePlayer>& player)
    {
        Place inner;
        inner.depth = 1, inner.character = 2, inner.matrix = &field.tag;
        Place outer;
        outer.depth = 1, outer.character = 3, outer.matrix = &parent.tag;
        std::vector<std::vector<uint8_t>> tags = defs;
        tags.push_back(sprite(3, {place3(inner)}));
        tags.push_back(place3(outer));
        player = std::make_unique<CorePlayer>(settings());
        LoadResult r = player->loadRootMovie(writeFile("glyphs.swf", movie(kW, kH, tags)));
        EXPECT_TRUE(r.ok) << r.error;
        player->layoutStageView(kW, kH);
        Picture p{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
        StageRenderOptions o;
        o.aaFactor = aa;
        o.background = false;
        renderStage(*player->mainDisplayList(), p.surface(), o);
        return p;
    }
};

// The field of the drawn movie (the only text field).
EditTextField* fieldIn(SObject* o)
{
    for (; o; o = o->nextSibling) {
        if (EditTextField* f = editTextField(*o))
            return f;
        if (EditTextField* f = fieldIn(o->firstChild))
            return f;
    }
    return nullptr;
}
EditTextField* fieldOf(CorePlayer& player) { return fieldIn(player.mainDisplayList()->getRoot()); }

}  // namespace

namespace {

enum Mode { kNormal, kAliased, kAdvanced, kAdvancedPixel };

struct EmbeddedCase {
    int sizePx;
    double scale, degrees;  // the sprite's
    int32_t x, y;           // the text's place in the sprite, twips
    Mode mode;
};

const EmbeddedCase kEmbeddedCases[] = {
    {12, 1, 0, 0, 0, kNormal},         {20, 1, 0, 7, 13, kNormal},    {36, 1, 0, 0, 0, kNormal},
    {20, 1.7, 0, 11, 3, kNormal},      {16, 0.6, 0, 0, 0, kNormal},   {20, 1, 30, 0, 0, kNormal},
    {24, 1.3, -75, 5, 0, kNormal},     {18, 1, 90, 0, 0, kNormal},    {20, 1, 0, 7, 13, kAliased},
    {28, 1.4, 20, 0, 0, kAliased},     {20, 1, 0, 0, 0, kAdvanced},   {14, 1, 0, 3, 9, kAdvanced},
    {20, 1.5, 0, 0, 0, kAdvancedPixel}, {22, 1, 25, 0, 0, kAdvanced}, {40, 0.8, -40, 0, 0, kAdvanced},
};

std::string ascii(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += char(c);
    return out;
}

// The sprite of a case: it scales the text and turns it about its middle
// left, keeping it on the stage.
Placement parentOf(const EmbeddedCase& c) { return Placement(c.scale, c.degrees, 60 * 20, c.degrees > 45 ? 10 * 20 : 100 * 20); }

// FreeType fills the outlines of the text's glyphs, each at its pen (twips
// in the text's own space) and `sizeTwips` high, where the case puts them on
// the stage.
void embeddedReference(const EmbeddedCase& c, const Placement& own, const std::vector<double>& pens, double baseline,
                       int sizeTwips, int aa, Coverage& ref)
{
    const qeltest::OutlineFont& font = dejavuOutlines();
    const Placement parent = parentOf(c);
    const std::string text = ascii(kText);
    const double unit = double(sizeTwips) / qeltest::OutlineFont::kEm;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (size_t i = 0; i < text.size(); ++i) {
        const qeltest::OutlineGlyph* g = font.find(char16_t(text[i]));
        ASSERT_NE(g, nullptr);
        double ox, oy;
        toStage(own, parent, aa, pens[i], baseline, ox, oy);
        if ((c.mode == kAdvanced || c.mode == kAdvancedPixel) && std::fmod(std::fabs(c.degrees), 90) == 0) {
            // The snap of an upright pen: pixel fitting puts it on the eighth
            // nearest half a pixel right of it, otherwise on half pixels.
            ox = c.mode == kAdvancedPixel ? std::rint(8 * ox + 4) / 8 : std::rint(2 * ox) / 2;
            oy = c.mode == kAdvancedPixel ? std::rint(oy) : std::rint(2 * oy) / 2;
        }
        double ax, ay, bx, by, cx, cy;
        toStage(own, parent, aa, 0, 0, ax, ay);
        toStage(own, parent, aa, unit, 0, bx, by);
        toStage(own, parent, aa, 0, unit, cx, cy);
        auto map = [&](int32_t x, int32_t y, FT_Vector& v) {
            const double sx = ox + (bx - ax) * x + (cx - ax) * y, sy = oy + (by - ay) * x + (cy - ay) * y;
            v.x = FT_Pos(std::lround(sx * 64));
            v.y = FT_Pos(std::lround((kH - sy) * 64));
        };
        qeltest::appendOutline(*g, map, points, tags, ends);
    }
    freetypeFill(points, tags, ends, c.mode == kAliased, ref);
    ASSERT_GT(ref.ink(), 15 * c.sizePx * c.scale) << "the text is off the stage";
}

// The picture against the reference, with the case's mode's tolerances
// (stated with the tests).
void expectMatches(const EmbeddedCase& c, const Picture& p, const Coverage& ref)
{
    if (c.mode == kNormal) {
        Comparison d = compareCoverage(p, ref, 16);
        dump(p, ref, d);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
        return;
    }
    if (c.mode == kAliased) {
        Comparison d = compareCoverage(p, ref, 0);
        dump(p, ref, d);
        EXPECT_LE(d.over, d.inkRef / 200 + 1) << "first at " << d.firstX << "," << d.firstY;
        return;
    }
    Comparison d = compareCoverage(p, ref, 160);
    dump(p, ref, d);
    EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
    EXPECT_GT(double(d.sumOurs), 0.85 * double(d.sumRef));
    EXPECT_LT(double(d.sumOurs), 1.02 * double(d.sumRef));
    // The ink's centre of mass: where the glyphs are (within 0.15 px: the
    // distance field's ink sits about 0.1 px further along the text's x
    // axis than FreeType's in every case).
    double mx = 0, my = 0, rx = 0, ry = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double a = double(p.at(x, y) >> 24), r = ref.at(x, y);
            mx += a * x, my += a * y, rx += r * x, ry += r * y;
        }
    EXPECT_NEAR(mx / double(d.sumOurs), rx / double(d.sumRef), 0.15);
    EXPECT_NEAR(my / double(d.sumOurs), ry / double(d.sumRef), 0.15);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!(p.at(x, y) >> 24))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = x + dx >= 0 && y + dy >= 0 && x + dx < kW && y + dy < kH && ref.at(x + dx, y + dy);
            ASSERT_TRUE(near) << x << "," << y;
        }
}

std::string caseName(const EmbeddedCase& c)
{
    return (testing::Message() << c.sizePx << " px, scale " << c.scale << ", " << c.degrees << " degrees, mode "
                               << int(c.mode))
        .GetString();
}

// DefineText2 of the text in font 1 at `sizeTwips`: one record, the pen from
// (x, baseline) on, each glyph advancing by its advance rounded to twips.
std::vector<uint8_t> staticTextTag(uint16_t id, int sizeTwips, int32_t x, int32_t baseline, std::vector<double>& pens)
{
    const qeltest::OutlineFont& font = dejavuOutlines();
    const std::string text = ascii(kText);
    ByteWriter b;
    b.u16(id).rect(0, sizeTwips * 6, 0, sizeTwips * 2);
    b.matrix(Matrix{});
    b.u8(4).u8(16);  // glyph bits, advance bits
    b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(1).rgba(0xff000000u).s16(x).s16(baseline).u16(uint32_t(sizeTwips));
    b.u8(uint32_t(text.size()));
    double pen = x;
    for (char ch : text) {
        size_t index = 0;
        while (font.glyphs[index].code != char16_t(ch))
            ++index;
        const int32_t advance = int32_t(std::lround(font.glyphs[index].advance * double(sizeTwips) / qeltest::OutlineFont::kEm));
        b.ubits(uint32_t(index), 4).sbits(advance, 16);
        pens.push_back(pen);
        pen += advance;
    }
    b.flushBits();
    b.u8(0);
    return qeltest::tag(33, b.take());
}

}  // namespace

// The movie of a case: its definitions (character 2 the text), the CSM
// settings its mode asks for, the text at `own` in the case's sprite, drawn
// at the mode's anti-aliasing factor.
Picture TextGlyphPictures::drawCase(const EmbeddedCase& c, std::vector<std::vector<uint8_t>> defs, const Placement& own,
                                    std::unique_ptr<CorePlayer>& player)
{
    if (c.mode == kAdvanced)
        defs.push_back(csmTextSettings(2, 0x40));
    if (c.mode == kAdvancedPixel)
        defs.push_back(csmTextSettings(2, 0x48));
    return draw(defs, own, parentOf(c), c.mode == kAliased ? 1 : 4, player);
}

// Text in the movie's DefineFont3 holding DejaVu Sans's outlines, in a
// sprite that scales and turns it, at several sizes and places; first a text
// field.
// - Normal anti-aliasing fills the outlines where the layout puts the pens,
//   under the field's whole transform, so the picture is FreeType's filling
//   of the same curves within where each puts a point: both keep points to a
//   64th of a pixel, which moves an edge's coverage by up to 4 of 255 each
//   way, so a pixel crossed by several edges (thin stems, curve tips) may
//   differ by 16 at most.
// - At stage quality low (one sample a pixel) the outlines are aliased,
//   compared with FreeType's mono rasteriser: the same rule, with the points
//   rounded apart, so a pixel whose centre lies within a 64th of a pixel of
//   an edge may go the other way (at most 1 in 200 of the ink).
// - Advanced anti-aliasing draws the distance field, its pens snapped by the
//   renderer's grid rules when upright (the reference snaps them alike). Its
//   edges are the CSM cutoffs' ramp, not area coverage, so an edge pixel may
//   differ by up to 160 of 255, and the cutoffs sit inside the outline (more
//   so at small sizes), so the ink is 85% to 102% of FreeType's; but no
//   inked pixel lies farther than a pixel from FreeType's ink and the ink's
//   centre of mass is FreeType's within 0.15 px.
TEST_F(TextGlyphPictures, EmbeddedDefineFont3FieldsMatchFreeType)
{
    ASSERT_EQ(dejavuOutlines().glyphs.size(), std::u16string(kText).size());
    const std::string text = ascii(kText);
    for (const EmbeddedCase& c : kEmbeddedCases) {
        SCOPED_TRACE(caseName(c));
        const int sizeTwips = c.sizePx * 20;
        const Placement field(1, 0, c.x, c.y);
        std::vector<std::vector<uint8_t>> defs{fontTag(1), editTextTag(2, 1, sizeTwips, text, RichEdit::kEmbedFonts,
                                                                         sizeTwips * 6, sizeTwips * 2)};
        std::unique_ptr<CorePlayer> player;
        const int aa = c.mode == kAliased ? 1 : 4;
        const Picture p = drawCase(c, defs, field, player);
        EditTextField* f = fieldOf(*player);
        ASSERT_NE(f, nullptr);
        RichEdit& e = f->edit;
        ASSERT_TRUE(e.hasFlag(RichEdit::kEmbedFonts));
        // The pens: the 2-pixel gutter, then the font's advances at the
        // size, in twips (whole twips, cut, unless the distance field draws
        // the text); the layout agrees.
        const bool wholeTwips = c.mode == kNormal || c.mode == kAliased;
        std::vector<double> pens;
        double pen = 40;
        for (size_t i = 0; i < text.size(); ++i) {
            EXPECT_NEAR(e.getCharX(0, int32_t(i), nullptr, false), pen, 0.5) << i;
            pens.push_back(pen);
            const int advance = dejavuOutlines().find(char16_t(text[i]))->advance;
            pen += wholeTwips ? double(advance * sizeTwips / qeltest::OutlineFont::kEm)
                              : advance * double(sizeTwips) / qeltest::OutlineFont::kEm;
        }
        Coverage ref;
        embeddedReference(c, field, pens, 40 + e.getLineMetrics(0).ascent, sizeTwips, aa, ref);
        expectMatches(c, p, ref);
    }
}

// The same glyphs as static text (DefineText2), its pens where its record
// puts them, with the same tolerances.
TEST_F(TextGlyphPictures, EmbeddedDefineFont3StaticTextMatchesFreeType)
{
    for (const EmbeddedCase& c : kEmbeddedCases) {
        SCOPED_TRACE(caseName(c));
        const int sizeTwips = c.sizePx * 20;
        const Placement text(1, 0, c.x, c.y);
        std::vector<double> pens;
        const int32_t baseline = sizeTwips + 17;
        std::vector<std::vector<uint8_t>> defs{fontTag(1), staticTextTag(2, sizeTwips, 40, baseline, pens)};
        std::unique_ptr<CorePlayer> player;
        const int aa = c.mode == kAliased ? 1 : 4;
        const Picture p = drawCase(c, defs, text, player);
        Coverage ref;
        embeddedReference(c, text, pens, baseline, sizeTwips, aa, ref);
        expectMatches(c, p, ref);
    }
}

namespace {

// FreeType's own rendering of DejaVu Sans glyphs at pixel size px, each pen
// placed by hand in stage pixels.
void deviceReference(const std::string& text, double px, double x, double baseline, Coverage& out)
{
    ASSERT_TRUE(texttest::freetypeDejaVuRun(text, px, x, baseline, true, [&](int X, int Y, unsigned v) {
        if (X >= 0 && Y >= 0 && X < kW && Y < kH)
            out.v[size_t(Y) * kW + X] = uint8_t(std::min(255u, unsigned(out.at(X, Y)) + v));
    }));
}

}  // namespace

// The same field in the DejaVu Sans device font. Device text lays out and
// draws at the size it is seen, in device pixels: the pens at the gutter
// (rounded to a pixel), then the font's advances at that size, the baseline
// at the ascent rounded down; its picture lies on the stage's pixel grid
// wherever the field is placed. FreeType renders each glyph at its pen's
// fraction of a pixel, as the field does: a pixel differs by at most 4 of
// 255 (the premultiplied blend's rounding, and where two glyphs' edges share
// a pixel the reference adds their coverage while the field composites one
// over the other). A device text field seen turned, skewed or mirrored draws
// nothing at all: device glyphs are drawn upright only.
TEST_F(TextGlyphPictures, DeviceTextFieldsMatchFreeType)
{
    struct Case {
        int sizePx;
        double scale, degrees;
        int32_t fieldX, fieldY;
        bool mirrored;
    } cases[] = {
        {12, 1, 0, 0, 0, false},  {20, 1, 0, 7, 13, false},  {33, 1, 0, 0, 0, false}, {16, 2.5, 0, 3, 0, false},
        {20, 0.55, 0, 0, 9, false}, {20, 1, 30, 0, 0, false}, {20, 1.5, 90, 0, 0, false}, {20, 1, 0, 0, 0, true},
    };
    const std::string text = "abcdefghi";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizePx << " px, scale " << c.scale << ", " << c.degrees << " degrees"
                                        << (c.mirrored ? ", mirrored" : ""));
        const int sizeTwips = c.sizePx * 20;
        Placement field(1, 0, c.fieldX, c.fieldY);
        Placement parent(c.scale, c.degrees, 20 * 20 + 7, 60 * 20 + 3);
        if (c.mirrored) {
            parent.tag.d = -parent.tag.d, parent.m[3] = -parent.m[3];
            parent.tag.hasScale = true;
        }
        std::vector<std::vector<uint8_t>> defs{
            fontTag(1, "DejaVu Sans"),  // the name of the device font
            editTextTag(2, 1, sizeTwips, text, 0, sizeTwips * 8, sizeTwips * 2)};
        std::unique_ptr<CorePlayer> player;
        const Picture p = draw(defs, field, parent, 4, player);
        EditTextField* f = fieldOf(*player);
        ASSERT_NE(f, nullptr);
        ASSERT_FALSE(f->edit.hasFlag(RichEdit::kEmbedFonts));
        Coverage ref;
        if (c.degrees == 0 && !c.mirrored) {
            const double s = c.scale / 20;  // stage pixels per field twip
            const double px = c.sizePx * c.scale;
            double x0, y0;
            toStage(field, parent, 4, 0, 0, x0, y0);
            const double gutter = std::lround(40 * s);
            deviceReference(text, px, x0 + gutter, y0 + gutter + std::trunc(1901 * px / 2048), ref);
            ASSERT_GT(ref.ink(), 20);
        }
        Comparison d = compareCoverage(p, ref, 4);
        dump(p, ref, d);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
        if (!ref.ink()) {
            EXPECT_EQ(d.inkOurs, 0);
        }
    }
}
