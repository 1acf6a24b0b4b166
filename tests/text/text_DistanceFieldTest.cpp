// The distance-field glyph rasteriser against a float reference: the same
// outlines, their curves sampled densely, the exact signed distance of each
// sample mapped through the same cutoffs; at several sizes, scales and
// rotations. Then the cutoffs' rules (CSM rows, thickness, sharpness), the
// glyph caches and the drawing of glyphs through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "text/AutoHinter.h"
#include "text/DistanceField.h"
#include "text/GlyphCache.h"
#include "text/Saffron.h"
#include "text/SaffronRenderer.h"

using namespace coreplayer;

namespace {

struct OutlineBuilder {
    GlyphOutline o;
    float x = 0, y = 0;
    bool any = false;
    void grow(float px, float py)
    {
        if (!any) {
            o.xMin = o.xMax = px, o.yMin = o.yMax = py, any = true;
            return;
        }
        o.xMin = std::min(o.xMin, px), o.xMax = std::max(o.xMax, px);
        o.yMin = std::min(o.yMin, py), o.yMax = std::max(o.yMax, py);
    }
    OutlineBuilder& move(float px, float py)
    {
        o.segments.push_back({kGlyphMoveTo, px, py, 0, 0});
        ++o.contourCount;
        grow(px, py);
        x = px, y = py;
        return *this;
    }
    OutlineBuilder& line(float px, float py)
    {
        o.segments.push_back({kGlyphLineTo, px, py, 0, 0});
        grow(px, py);
        x = px, y = py;
        return *this;
    }
    OutlineBuilder& quad(float cx, float cy, float px, float py)
    {
        o.segments.push_back({kGlyphCurveTo, px, py, cx, cy});
        grow(px, py);
        grow(cx, cy);
        x = px, y = py;
        return *this;
    }
};

// An "O" of four curves with a counter wound the other way, and a
// triangle beside it: straight edges, curves, a hole and a sharp corner.
GlyphOutline testGlyph()
{
    OutlineBuilder b;
    const float cx = 380, cy = -380;
    b.move(cx, cy - 340).quad(cx + 340, cy - 340, cx + 340, cy).quad(cx + 340, cy + 340, cx, cy + 340)
        .quad(cx - 340, cy + 340, cx - 340, cy).quad(cx - 340, cy - 340, cx, cy - 340);
    b.move(cx, cy - 180).quad(cx - 180, cy - 180, cx - 180, cy).quad(cx - 180, cy + 180, cx, cy + 180)
        .quad(cx + 180, cy + 180, cx + 180, cy).quad(cx + 180, cy - 180, cx, cy - 180);
    b.move(760, 0).line(1000, 0).line(880, -700).line(760, 0);
    b.o.glyphCode = 'O';
    return b.o;
}

// Dense polyline of the outline mapped by the render params.
struct RefPolyline {
    std::vector<std::vector<std::pair<double, double>>> contours;
};

RefPolyline referencePolyline(const GlyphOutline& o, const ImplicitGlyph& h, const GlyphRenderParams& p)
{
    RefPolyline out;
    auto norm = [&](double v, bool isY) { return v * h.scale + (isY ? h.offsetY : h.offsetX); };
    auto mapPt = [&](double u, double w) {
        return std::pair<double, double>{p.tx + p.xx * u + p.xy * w, p.ty + p.yx * u + p.yy * w};
    };
    double lx = 0, ly = 0;
    for (const GlyphSegment& s : o.segments) {
        const double x = norm(s.x, false), y = norm(s.y, true);
        if (s.type == kGlyphMoveTo) {
            out.contours.emplace_back();
            out.contours.back().push_back(mapPt(x, y));
        } else if (s.type == kGlyphLineTo) {
            out.contours.back().push_back(mapPt(x, y));
        } else {
            const double qx = norm(s.cx, false), qy = norm(s.cy, true);
            for (int k = 1; k <= 512; ++k) {
                const double t = k / 512.0, u = 1 - t;
                out.contours.back().push_back(
                    mapPt(u * u * lx + 2 * u * t * qx + t * t * x, u * u * ly + 2 * u * t * qy + t * t * y));
            }
        }
        lx = x, ly = y;
    }
    return out;
}

double referenceSignedDistance(const RefPolyline& poly, double px, double py)
{
    double best = 1e30;
    int winding = 0;
    for (const auto& c : poly.contours)
        for (size_t i = 1; i < c.size(); ++i) {
            const double ax = c[i - 1].first, ay = c[i - 1].second, bx = c[i].first, by = c[i].second;
            const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
            const double cross = dx * (py - ay) - dy * (px - ax);
            if (ay <= py && by > py && cross > 0)
                ++winding;
            else if (by <= py && ay > py && cross < 0)
                --winding;
        }
    return winding ? best : -best;
}

int referenceCoverage(double v, double c, double d)
{
    if (v < c)
        return 0;
    if (v >= d)
        return 255;
    return int((v - c) / (d - c) * 255);
}

struct Rendered {
    GlyphPlacement placed;
    GlyphImage* image = nullptr;
    ~Rendered() { releaseGlyphImage(image); }
};

void renderAt(const ImplicitGlyph& g, const GlyphPlacementRequest& req, Rendered& out)
{
    placeGlyph(req, g, true, out.placed);
    out.image = newGlyphImage(0, out.placed.width, out.placed.height, 12);
    renderGlyphImage(&g, out.placed.params, *out.image);
}

int inkOf(const GlyphImage& image)
{
    int sum = 0;
    for (size_t n = 0; n < size_t(image.width) * image.height; ++n)
        sum += image.pixels[n];
    return sum;
}

}  // namespace

// Straight edges only: a square with a square hole and a sharp triangle.
GlyphOutline polygonGlyph()
{
    OutlineBuilder b;
    b.move(40, -40).line(640, -40).line(640, -640).line(40, -640).line(40, -40);
    b.move(200, -200).line(200, -480).line(480, -480).line(480, -200).line(200, -200);
    b.move(700, 0).line(1000, 0).line(760, -720).line(700, 0);
    b.o.glyphCode = 'H';
    return b.o;
}

void compareWithReference(const GlyphOutline& outline, bool curved)
{
    ImplicitGlyph* g = buildImplicitGlyph(&outline);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->magic, ImplicitGlyph::kMagic);
    EXPECT_EQ(g->totalSize, 80 + 20 * outline.segments.size());
    struct Case {
        float size, xScale, yScale, degrees, inside, outside;
    };
    const Case cases[] = {
        {10, 1, 1, 0, 0.5f, -0.56f},   {24, 1, 1, 0, 0.5f, -0.56f},    {60, 1, 1, 0, 0.61f, -0.47f},
        {16, 2, 1, 0, 0.5f, -0.56f},   {24, 1, 1, 30, 0.5f, -0.56f},   {24, 1.5f, 1.5f, 90, 0.5f, -0.56f},
        {40, 1, 0.6f, -45, 0.3f, -0.8f}, {12, 3, 3, 200, 0.075f, -0.675f},
    };
    for (const Case& c : cases) {
        GlyphPlacementRequest req;
        req.x = 0.3f;
        req.y = 0.7f;
        req.size = c.size;
        req.xScale = c.xScale;
        req.yScale = c.yScale;
        req.rotation = c.degrees * 3.14159265f / 180;
        req.insideCutoff = c.inside;
        req.outsideCutoff = c.outside;
        Rendered r;
        renderAt(*g, req, r);
        ASSERT_GT(r.placed.width, 0);
        const GlyphRenderParams& p = r.placed.params;
        const RefPolyline poly = referencePolyline(outline, *g, p);
        // Flattening keeps every piece within 0.1 pixel of its curve, which
        // the cutoffs' slope turns into coverage levels; straight edges
        // differ by the float arithmetic and the truncation only.
        const int tolerance = curved ? int(std::ceil(0.1 * 255 / (c.inside - c.outside))) + 2 : 2;
        const double meanTolerance = curved ? 2.0 : 0.2;
        long total = 0;
        int worst = 0, inked = 0;
        // Three pixels around the box too: the reference has no ink there.
        for (int j = -3; j < r.placed.height + 3; ++j)
            for (int i = -3; i < r.placed.width + 3; ++i) {
                const int want = referenceCoverage(referenceSignedDistance(poly, i, j), c.outside, c.inside);
                const bool inBox = i >= 0 && j >= 0 && i < r.placed.width && j < r.placed.height;
                const int got = inBox ? r.image->pixels[size_t(j) * r.placed.width + size_t(i)] : 0;
                const int diff = std::abs(got - want);
                worst = std::max(worst, diff);
                total += diff;
                inked += want > 0;
            }
        const double mean = double(total) / ((r.placed.width + 6) * (r.placed.height + 6));
        SCOPED_TRACE(testing::Message() << (curved ? "curves, " : "lines, ") << "size " << c.size << " scale " << c.xScale << "x" << c.yScale << " at "
                                        << c.degrees << " degrees");
        EXPECT_LE(worst, tolerance);
        EXPECT_LT(mean, meanTolerance);
        EXPECT_GT(inked, int(c.size * c.size * c.xScale * c.yScale * 0.1));
    }
    freeImplicitGlyph(g);
}

TEST(DistanceFieldGlyph, MatchesTheFloatReferenceAtSizesScalesAndRotations)
{
    compareWithReference(testGlyph(), true);
    compareWithReference(polygonGlyph(), false);
}

TEST(DistanceFieldGlyph, EdgeCasesOfTheRasteriser)
{
    // No segments: a blank image; a zero-size image returns at once.
    GlyphOutline empty;
    ImplicitGlyph* none = buildImplicitGlyph(&empty);
    GlyphImage* image = newGlyphImage(0, 8, 8, 0);
    std::memset(image->pixels, 0x55, 64);
    renderGlyphImage(none, GlyphRenderParams{}, *image);
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(image->pixels[n], 0);
    GlyphImage* zero = newGlyphImage(0, 0, 5, 0);
    renderGlyphImage(none, GlyphRenderParams{}, *zero);
    releaseGlyphImage(zero);
    EXPECT_EQ(buildImplicitGlyph(nullptr), nullptr);
    freeImplicitGlyph(none);

    // A square from x 2.5 to 5.5 pixels: equal cutoffs threshold the
    // distance, so coverage is 0 or 255 only.
    OutlineBuilder b;
    b.move(0, 0).line(300, 0).line(300, 300).line(0, 300).line(0, 0);
    ImplicitGlyph* sq = buildImplicitGlyph(&b.o);
    GlyphRenderParams p;
    const float k = 3.0f / (300 * sq->scale);  // 3 pixels across
    p.xx = p.yy = k;
    p.tx = 2.5f - k * sq->offsetX;
    p.ty = 2.5f - k * sq->offsetY;
    p.insideCutoff = p.outsideCutoff = 0;
    renderGlyphImage(sq, p, *image);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 3 && x <= 5 && y >= 3 && y <= 5;
            EXPECT_EQ(image->pixels[y * 8 + x], inside ? 255 : 0) << x << "," << y;
        }
    // A glyph larger than the image is clipped: the middle, beyond every
    // band, is still full.
    p.xx = p.yy = 40.0f / (300 * sq->scale);
    p.tx = -10 - p.xx * sq->offsetX;
    p.ty = -10 - p.yy * sq->offsetY;
    p.insideCutoff = 0.5f;
    p.outsideCutoff = -0.56f;
    renderGlyphImage(sq, p, *image);
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(image->pixels[n], 255);
    // A segment end exactly on a sample row is counted once: a square whose
    // corners sit on rows 2 and 6 covers whole rows between them.
    p.xx = p.yy = 4.0f / (300 * sq->scale);
    p.tx = 2 - p.xx * sq->offsetX;
    p.ty = 2 - p.yy * sq->offsetY;
    p.insideCutoff = p.outsideCutoff = 0;
    renderGlyphImage(sq, p, *image);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(image->pixels[y * 8 + 4], y >= 2 && y <= 5 ? 255 : 0) << y;
    // Sub-pixel words with the fringe filter at full strength come out grey.
    GlyphImage* rgb = newGlyphImage(1, 8, 8, 0);
    p.mode = 1;
    p.lcdFilter = 1;
    p.lcdFilterStrength = 1;
    p.xx = p.yy = 3.3f / (300 * sq->scale);
    p.tx = 2.2f - p.xx * sq->offsetX;
    p.insideCutoff = 0.5f;
    p.outsideCutoff = -0.56f;
    renderGlyphImage(sq, p, *rgb);
    auto* words = reinterpret_cast<uint32_t*>(rgb->pixels);
    int painted = 0;
    for (int n = 0; n < 64; ++n) {
        const uint32_t w = words[n];
        if (!w)
            continue;
        ++painted;
        EXPECT_EQ(w >> 16 & 0xff, w & 0xff) << n;
        EXPECT_EQ(w >> 8 & 0xff, w & 0xff) << n;
    }
    EXPECT_GT(painted, 9);
    // The run-skip pass: painted pixels get alpha 0, an empty one the count
    // of empty pixels before the next painted one (255: none follows).
    std::vector<uint32_t> before(words, words + 64);
    encodeRunSkipAlpha(*rgb);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t was = before[size_t(y * 8 + x)], now = words[y * 8 + x];
            EXPECT_EQ(now & 0xffffff, was & 0xffffff);
            if (was >> 24) {
                EXPECT_EQ(now >> 24, 0u);
                continue;
            }
            uint32_t gap = 0;
            int n = x + 1;
            while (n < 8 && !(before[size_t(y * 8 + n)] >> 24))
                ++gap, ++n;
            EXPECT_EQ(now >> 24, n == 8 ? 255u : gap) << x << "," << y;
        }
    releaseGlyphImage(rgb);
    releaseGlyphImage(image);
    freeImplicitGlyph(sq);
}

TEST(DistanceFieldGlyph, PackedHintNumbersRoundTrip)
{
    for (float v : {0.0f, 0.5f, -0.75f, 3.25f, 1000.0f, 0.001953125f}) {
        const float back = unpackHintNumber(packHintNumber(v));
        EXPECT_NEAR(back, v, std::fabs(v) / 512) << v;
    }
    EXPECT_EQ(packHintNumber(1e20f), 0);
    EXPECT_EQ(packHintNumber(1e-20f), 0);
}

TEST(CSMTables, RowsTablesAndInterpolation)
{
    CSMTable t;
    auto row = [](float size, int type, float in, float out) {
        CSMSettingsRow r;
        r.fontSize = size, r.colorType = type, r.insideCutoff = in, r.outsideCutoff = out;
        return r;
    };
    t.rows = {row(8, 0, 0.3f, -0.4f), row(12, 0, 0.5f, -0.5f), row(12, 0, 0.6f, -0.6f), row(20, 0, 0.7f, -0.7f),
              row(20, 0, 0.9f, -0.9f), row(10, 1, 0.1f, -0.8f)};
    struct Case {
        float size;
        int type;
        float lowerIn, upperIn;  // 0: none
    };
    const Case cases[] = {
        {4, 0, 0, 0.3f},       // below the smallest: only an upper row
        {8, 0, 0.3f, 0.5f},    // on a row: it is the lower one
        {12, 0, 0.6f, 0.7f},   // equal sizes: the later lower, the earlier upper
        {15, 0, 0.6f, 0.7f},
        {30, 0, 0.9f, 0},      // above the largest
        {10, 1, 0.1f, 0},
        {10, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const CSMSettingsRow* lo = nullptr;
        const CSMSettingsRow* hi = nullptr;
        findCSMRows(t, c.size, c.type, lo, hi);
        SCOPED_TRACE(c.size);
        EXPECT_EQ(lo ? lo->insideCutoff : 0, c.lowerIn);
        EXPECT_EQ(hi ? hi->insideCutoff : 0, c.upperIn);
    }
    // Interpolation between two rows, and the object's adjustments.
    TextRenderSettings plain;
    CSMSettingsRow r = interpolateCSMRow(plain, 16, &t.rows[2], &t.rows[3]);
    EXPECT_FLOAT_EQ(r.adjustedInside, 0.65f);
    EXPECT_FLOAT_EQ(r.adjustedOutside, -0.65f);
    // A size below the smallest row uses that row unchanged.
    r = interpolateCSMRow(plain, 4, nullptr, &t.rows[0]);
    EXPECT_FLOAT_EQ(r.adjustedInside, 0.3f);
    TextRenderSettings thick;
    thick.thickness = 100;  // 0.01 per pixel of size, both cutoffs down
    r = interpolateCSMRow(thick, 20, &t.rows[4], nullptr);
    EXPECT_FLOAT_EQ(r.adjustedInside, 0.9f - 0.2f);
    EXPECT_FLOAT_EQ(r.adjustedOutside, -0.9f - 0.2f);
    TextRenderSettings sharp;
    sharp.sharpness = 400;  // clamped to 0.04: the band narrows by 0.04 x size
    r = interpolateCSMRow(sharp, 10, &t.rows[4], nullptr);
    EXPECT_FLOAT_EQ(r.adjustedInside, 0.9f - 0.2f);
    EXPECT_FLOAT_EQ(r.adjustedOutside, -0.9f + 0.2f);

    // Tables by name and style: a bold italic table serves styled
    // requests only.
    CSMTableList list;
    list.reset("Arial", 3).rows.push_back(row(12, 0, 1, -1));
    EXPECT_NE(list.find("Arial", 3), nullptr);
    EXPECT_EQ(list.find("Arial", 1), list.find("Arial", 3));
    EXPECT_EQ(list.find("Arial", 0), nullptr);
    EXPECT_EQ(list.find("arial", 3), nullptr);
    // Setting a table again empties it.
    list.reset("Arial", 3);
    EXPECT_TRUE(list.find("Arial", 3)->rows.empty());
    EXPECT_EQ(list.size(), 1u);

    // The built-in tables: 49, in points times 4/3.
    Saffron s;
    EXPECT_EQ(s.builtinTables().size(), 49u);
    const CSMTable* arial = s.builtinTables().find("Arial", 0);
    ASSERT_NE(arial, nullptr);
    EXPECT_FLOAT_EQ(arial->rows[0].fontSize, 8);
    EXPECT_FLOAT_EQ(arial->rows[0].outsideCutoff, -0.44f);
    EXPECT_FLOAT_EQ(arial->rows[0].insideCutoff, 0.436f);
    // A font of no table: its fallback family's table, "default" for codes
    // other than 0 to 2; the movie's own table wins over the built-in one.
    EXPECT_EQ(s.lookupFontTable(nullptr, "Nowhere", 0, 7)->fontName, "default");
    EXPECT_EQ(s.lookupFontTable(nullptr, "Nowhere", 0, 0)->fontName, "Courier New");
    EXPECT_EQ(s.lookupFontTable(nullptr, "Arial", 1, 7), arial);
    MovieTextRendering movie;
    movie.tables.reset("Arial", 0).rows.push_back(row(12, 0, 0.2f, -0.2f));
    const CSMTable* own = s.lookupFontTable(&movie, "Arial", 0, 7);
    EXPECT_NE(own, arial);
    const CSMSettingsRow* lo = nullptr;
    const CSMSettingsRow* hi = nullptr;
    s.findRowsForFont(*own, &movie, 14, 0, lo, hi);
    EXPECT_FLOAT_EQ(lo->insideCutoff, 0.2f);
    // The switch set: the built-in table decides.
    movie.antiAliasSwitch = 1;
    s.findRowsForFont(*own, &movie, 14, 0, lo, hi);
    EXPECT_FLOAT_EQ(lo->insideCutoff, 0.56f);
    // Without rows of the colour type the built-in table's rows serve.
    movie.antiAliasSwitch = 999;
    s.findRowsForFont(*own, &movie, 14, 1, lo, hi);
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->colorType, 1);

    // White text uses the light rows; luminance exactly 20000 the dark ones.
    TextRenderSettings none;
    const CSMSettingsRow white = chooseCSMRow(s, arial, nullptr, none, 16, 0xffffffffu);
    EXPECT_EQ(white.colorType, 1);
    // 30 r + 59 g + 11 b = 20000 with r = g = b would need 200; use a mix.
    const uint32_t grey = 0xff000000u | 200u << 16 | 200u << 8 | 200u;  // 20000
    EXPECT_EQ(chooseCSMRow(s, arial, nullptr, none, 16, grey).colorType, 0);
    EXPECT_EQ(chooseCSMRow(s, nullptr, nullptr, none, 16, grey).adjustedInside, 0.5f);
}

TEST(CSMTables, SettingsFromTheTagAndTheEffectiveTypes)
{
    // Bits 7-6 anti-alias type, 5-3 grid fit, then thickness and sharpness.
    uint8_t data[9] = {0x40 | 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
    const float thickness = 50, sharpness = -120;
    std::memcpy(data + 1, &thickness, 4);
    std::memcpy(data + 5, &sharpness, 4);
    TextRenderSettings s = readCSMTextSettings(data, 9, 7, false);
    EXPECT_EQ(s.antiAliasType, 1);
    EXPECT_EQ(s.gridFitType, 2);
    EXPECT_EQ(s.thickness, 50);
    EXPECT_EQ(s.sharpness, -120);
    EXPECT_EQ(s.characterId, 7);
    // No data: normal; a field script made: everything unset.
    EXPECT_EQ(readCSMTextSettings(nullptr, 0, 7, false).antiAliasType, 0);
    TextRenderSettings script = readCSMTextSettings(nullptr, 0, 7, true);
    EXPECT_EQ(script.antiAliasType, 3);
    EXPECT_EQ(script.gridFitType, 7);
    // Short data reads zeros rather than past its end.
    EXPECT_EQ(readCSMTextSettings(data, 3, 7, false).thickness, 0);
    struct Case {
        int32_t setting, movieSwitch, version, want;
    };
    const Case cases[] = {{3, 999, 8, 1}, {3, 999, 7, 0}, {0, 999, 10, 0}, {1, 999, 6, 1},
                          {1, 0, 10, 0},  {0, 1, 10, 1},  {3, 0, 10, 0}};
    for (const Case& c : cases) {
        TextRenderSettings t;
        t.antiAliasType = c.setting;
        EXPECT_EQ(effectiveAntiAliasType(t, c.movieSwitch, c.version), c.want)
            << c.setting << " " << c.movieSwitch << " " << c.version;
    }
    Saffron saffron;
    TextRenderSettings unset;
    EXPECT_EQ(saffron.effectiveGridFitType(unset), 1);
    saffron.defaultGridFit = 0;
    EXPECT_EQ(saffron.effectiveGridFitType(unset), 0);
    unset.gridFitType = 2;
    EXPECT_EQ(saffron.effectiveGridFitType(unset), 2);
}

TEST(CSMTables, ThicknessAndSharpnessMoveCoverage)
{
    const GlyphOutline outline = testGlyph();
    ImplicitGlyph* g = buildImplicitGlyph(&outline);
    CSMSettingsRow base;
    base.fontSize = 24, base.insideCutoff = 0.5f, base.outsideCutoff = -0.56f;
    auto measure = [&](float thickness, float sharpness, int& partial) {
        TextRenderSettings s;
        s.thickness = thickness;
        s.sharpness = sharpness;
        const CSMSettingsRow r = interpolateCSMRow(s, 24, &base, nullptr);
        GlyphPlacementRequest req;
        req.size = 24;
        req.insideCutoff = r.adjustedInside;
        req.outsideCutoff = r.adjustedOutside;
        Rendered out;
        renderAt(*g, req, out);
        partial = 0;
        for (size_t n = 0; n < size_t(out.image->width) * out.image->height; ++n)
            partial += out.image->pixels[n] > 0 && out.image->pixels[n] < 255;
        return inkOf(*out.image);
    };
    int basePartial = 0;
    const int baseInk = measure(0, 0, basePartial);
    struct Case {
        float thickness, sharpness;
        int inkDirection;      // the sign of the change of ink
        int partialDirection;  // of the count of partly covered pixels
    };
    const Case cases[] = {{100, 0, 1, 0}, {200, 0, 1, 0}, {-100, 0, -1, 0}, {0, 300, 0, -1}, {0, -300, 0, 1}};
    for (const Case& c : cases) {
        int partial = 0;
        const int ink = measure(c.thickness, c.sharpness, partial);
        SCOPED_TRACE(testing::Message() << "thickness " << c.thickness << " sharpness " << c.sharpness);
        if (c.inkDirection > 0) {
            EXPECT_GT(ink, baseInk * 1.05);
        } else if (c.inkDirection < 0) {
            EXPECT_LT(ink, baseInk * 0.95);
        } else {
            EXPECT_NEAR(ink, baseInk, baseInk * 0.05);
        }
        if (c.partialDirection < 0) {
            EXPECT_LT(partial, basePartial);
        } else if (c.partialDirection > 0) {
            EXPECT_GT(partial, basePartial);
        }
    }
    // Thicker is monotonic.
    int p1 = 0, p2 = 0;
    EXPECT_LT(measure(100, 0, p1), measure(200, 0, p2));
    freeImplicitGlyph(g);
}

TEST(GlyphCaches, HitsEvictionAndBoundedMemory)
{
    EXPECT_EQ(GlyphCache::create(0, 10, 1, 4, 2), nullptr);
    EXPECT_EQ(GlyphCache::create(100, 10, 2, 4, 2), nullptr);
    EXPECT_EQ(GlyphCache::create(100, 10, 1, 4, 0), nullptr);
    // Images of 10 x 10 bytes: 100 + 48 extra + 20, plus 32 per entry.
    const uint32_t perEntry = 100 + 48 + 20 + 4 * 2 + 24;
    auto cache = GlyphCache::create(perEntry * 4, 1000, GlyphCache::kImages, 4, 2);
    ASSERT_NE(cache, nullptr);
    std::vector<GlyphImage*> images;
    for (uint32_t i = 0; i < 6; ++i) {
        GlyphImage* image = newGlyphImage(0, 10, 10, 12);
        image->refCount = 1;  // the drawer's
        const uint32_t key[2] = {i, 7};
        EXPECT_EQ(cache->lookup(key, true, i), nullptr);
        EXPECT_TRUE(cache->insert(key, image, i));
        EXPECT_EQ(image->refCount, 2u);
        images.push_back(image);
        // The first image stays in use by its glyph; the others are let go.
        if (i > 0)
            releaseGlyphImageReference(image);
    }
    EXPECT_EQ(cache->entryCount(), 6u);
    // Image 0 is still drawn, so eviction stopped at it: the cache went over
    // its budget rather than free it.
    const uint32_t k0[2] = {0, 7}, k5[2] = {5, 7}, k1[2] = {1, 7};
    EXPECT_EQ(cache->lookup(k0, false, 9), images[0]);
    EXPECT_EQ(cache->lookup(k5, true, 9), images[5]);
    EXPECT_EQ(cache->hits(), 1u);
    // Once the glyph lets image 0 go, the next insertion evicts from the
    // least recent end and keeps to the budget.
    releaseGlyphImageReference(images[0]);
    GlyphImage* more = newGlyphImage(0, 10, 10, 12);
    const uint32_t k6[2] = {6, 7};
    EXPECT_TRUE(cache->insert(k6, more, 10));
    EXPECT_LE(cache->bytesUsed(), perEntry * 4);
    EXPECT_EQ(cache->lookup(k0, false, 10), nullptr);
    EXPECT_EQ(cache->lookup(k1, false, 10), nullptr);
    EXPECT_EQ(cache->lookup(k6, false, 10), more);
    // An image larger than the whole budget is refused and stays with its
    // owner.
    GlyphImage* huge = newGlyphImage(0, 100, 100, 12);
    const uint32_t kh[2] = {99, 7};
    EXPECT_FALSE(cache->insert(kh, huge, 11));
    EXPECT_EQ(huge->refCount, 0u);
    releaseGlyphImage(huge);
    // Purging removes what was last used at or before the cutoff.
    const uint32_t before = cache->entryCount();
    cache->purgeOlderThan(9);
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_LT(cache->entryCount(), before);
    EXPECT_EQ(cache->lookup(k6, false, 12), more);
    // The entry budget evicts once per insertion past it.
    auto counted = GlyphCache::create(1u << 20, 3, GlyphCache::kImplicitGlyphs, 2, 3);
    const GlyphOutline outline = testGlyph();
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t key[3] = {i, 0, 0};
        EXPECT_TRUE(counted->insert(key, buildImplicitGlyph(&outline), i));
        EXPECT_LE(counted->entryCount(), 3u);
    }
    // Many chains in few buckets: lookups still find every key.
    auto chained = GlyphCache::create(1u << 24, 1u << 20, GlyphCache::kImplicitGlyphs, 1, 3);
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t key[3] = {i, i * 7, 1};
        chained->insert(key, buildImplicitGlyph(&outline), 0);
    }
    for (uint32_t i = 0; i < 200; i += 17) {
        const uint32_t key[3] = {i, i * 7, 1};
        EXPECT_NE(chained->lookup(key, true, 1), nullptr) << i;
    }
    chained->clear();
    EXPECT_EQ(chained->entryCount(), 0u);
    EXPECT_EQ(chained->bytesUsed(), 0u);
}

TEST(GlyphCaches, Hashes)
{
    // Equal data gives equal keys, a changed byte another key; the tail
    // bytes count.
    const uint8_t a[] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t b[sizeof a];
    std::memcpy(b, a, sizeof a);
    EXPECT_EQ(superFastHash(a, sizeof a), superFastHash(b, sizeof b));
    b[6] = 9;
    EXPECT_NE(superFastHash(a, sizeof a), superFastHash(b, sizeof b));
    EXPECT_NE(superFastHash(a, 5), superFastHash(a, 6));
    EXPECT_EQ(superFastHash(nullptr, 3), 0u);
    const uint32_t w1[4] = {1, 2, 3, 4}, w2[4] = {1, 2, 3, 5};
    EXPECT_NE(lookup2Hash(w1, 4, 0x12311998u), lookup2Hash(w2, 4, 0x12311998u));
    EXPECT_NE(lookup2Hash(w1, 3, 0x12311998u), lookup2Hash(w1, 4, 0x12311998u));
}

TEST(GlyphDrawing, RedrawsHitTheCachesWithTheSamePixels)
{
    Saffron saffron;
    const GlyphOutline outline = testGlyph();
    int builds = 0;
    auto source = [&](GlyphOutline& out) {
        ++builds;
        out = outline;
        return true;
    };
    SaffronGlyph g;
    g.fontKey = 1234;
    g.charCode = 'O';
    g.heightTwips = 480;  // 24 px
    g.row = interpolateCSMRow(TextRenderSettings{}, 24, nullptr, nullptr);
    auto draw = [&](float x, float y) {
        std::vector<uint32_t> px(64 * 48, 0);
        SurfacePixels t{px.data(), 64, 48, 64 * 4};
        g.x = x, g.y = y;
        EXPECT_TRUE(drawSaffronGlyph(saffron, g, source, 0xff202020u, t, SRECT{0, 64, 0, 48}));
        return px;
    };
    const std::vector<uint32_t> first = draw(10.2f, 30);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(saffron.imageCache().entryCount(), 1u);
    const std::vector<uint32_t> again = draw(10.2f, 30);
    EXPECT_EQ(first, again);
    EXPECT_EQ(saffron.imageCache().hits(), 1u);
    // A whole pixel further: the same image, moved.
    const std::vector<uint32_t> moved = draw(13.2f, 31);
    EXPECT_EQ(saffron.imageCache().entryCount(), 1u);
    for (int y = 0; y + 1 < 48; ++y)
        for (int x = 0; x + 3 < 64; ++x)
            ASSERT_EQ(moved[size_t(y + 1) * 64 + size_t(x + 3)], first[size_t(y) * 64 + size_t(x)]) << x << "," << y;
    // Pixel fitting snaps x to eighths: a quarter pixel gives a second image.
    draw(10.45f, 30);
    EXPECT_EQ(saffron.imageCache().entryCount(), 2u);
    EXPECT_EQ(builds, 1);  // the distance-field record is shared
    // Without grid fitting, the same position with no snapping.
    g.gridFit = 0;
    draw(10.2f, 30);
    EXPECT_EQ(saffron.imageCache().entryCount(), 3u);
    // Rotated glyphs are rendered every time, never cached.
    g.rotation = 0.5f;
    draw(30, 30);
    draw(30, 30);
    EXPECT_EQ(saffron.imageCache().entryCount(), 3u);
    g.rotation = 0;
    // A glyph whose image would be 1024 pixels or more is skipped.
    g.heightTwips = 30000;
    std::vector<uint32_t> px(16, 0);
    SurfacePixels t{px.data(), 4, 4, 16};
    g.charCode = 'P';
    EXPECT_FALSE(drawSaffronGlyph(saffron, g, source, 0xff000000u, t, SRECT{0, 4, 0, 4}));
    // No outline, or fewer than two segments: nothing drawn.
    g.heightTwips = 480;
    g.charCode = 'Q';
    EXPECT_FALSE(drawSaffronGlyph(saffron, g, [](GlyphOutline&) { return false; }, 0xff000000u, t, SRECT{0, 4, 0, 4}));
    // Purging after 30 seconds unused empties both caches.
    saffron.tick(100000);
    EXPECT_EQ(saffron.imageCache().entryCount(), 0u);
    EXPECT_EQ(saffron.distanceFieldCache().entryCount(), 0u);
}

TEST(GlyphDrawing, SnappingFollowsTheGridFitType)
{
    struct Case {
        float x, y;
        int gridFit;
        float degrees;
        float wantX, wantY;
    };
    const Case cases[] = {
        {10.3f, 5.3f, 1, 0, 10.75f, 5},    // pixel: rint(8x + 4) / 8; whole y
        {10.0f, 5.6f, 1, 0, 10.5f, 6},     // a whole pixel moves half a pixel right
        {-2.2f, -1.4f, 1, 180, -1.75f, -1}, // upside down alike
        {10.3f, 5.3f, 0, 0, 10.5f, 5.5f},  // none: halves
        {10.3f, 5.3f, 2, 90, 10.5f, 5},    // sub-pixel: halves of x, whole y
        {10.3f, 5.3f, 1, 45, 10.3f, 5.3f}, // not a multiple of 90 degrees
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        snapGlyphPosition(x, y, c.gridFit, c.degrees * 3.141f / 180);
        EXPECT_FLOAT_EQ(x, c.wantX) << c.gridFit << " " << c.degrees;
        EXPECT_FLOAT_EQ(y, c.wantY) << c.gridFit << " " << c.degrees;
    }
}

TEST(GlyphDrawing, CoverageBlendMatchesThePlainBlend)
{
    // The blend's per-colour tables and its shortcuts (empty destination,
    // full source alpha) against the arithmetic written out per pixel, over
    // random colours, coverage and destinations.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int round = 0; round < 200; ++round) {
        GlyphImage* image = newGlyphImage(0, 9, 7, 0);
        for (int n = 0; n < 63; ++n) {
            const uint32_t r = next() >> 24;
            image->pixels[n] = uint8_t(r < 64 ? 0 : r < 128 ? 255 : r);
        }
        const uint32_t argb = round % 3 == 0 ? (next() | 0xff000000u) : next();
        std::vector<uint32_t> got(12 * 10), want;
        for (uint32_t& p : got) {
            const uint32_t a = next() >> 24;
            // Premultiplied destinations, some of them empty.
            p = a < 60 ? 0 : a << 24 | (next() >> 8 & 0xffffff);
            for (int s = 0; s < 24; s += 8)
                p = (p & ~(0xffu << s)) | std::min(p >> s & 0xff, a) << s;
        }
        want = got;
        SurfacePixels t{got.data(), 12, 10, 48};
        blendGlyphCoverage(*image, 2, 1, argb, t, SRECT{0, 11, 0, 10});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                if (x + 2 >= 11)
                    continue;
                const uint32_t cv = image->pixels[y * 9 + x];
                if (!cv)
                    continue;
                uint32_t& d = want[size_t(y + 1) * 12 + size_t(x + 2)];
                const uint32_t sa = ((argb >> 24) * cv + 127) / 255, inv = 255 - sa;
                uint32_t out = 0;
                for (int s = 0; s < 32; s += 8) {
                    const uint32_t src = s == 24 ? sa : ((argb >> s & 0xff) * sa + 127) / 255;
                    out |= std::min<uint32_t>(255, src + ((d >> s & 0xff) * inv + 127) / 255) << s;
                }
                d = out;
            }
        ASSERT_EQ(got, want) << round;
        releaseGlyphImage(image);
    }
}

namespace {

struct Box {
    float l, t, r, b;  // outline units, y down
};

// Three tall stems under one bar and over another, the shape of many Han
// glyphs; wound clockwise as seen, or the other way.
GlyphOutline stemGlyph(const std::vector<Box>& boxes, bool clockwise)
{
    OutlineBuilder b;
    for (const Box& x : boxes) {
        if (clockwise)
            b.move(x.l, x.t).line(x.r, x.t).line(x.r, x.b).line(x.l, x.b).line(x.l, x.t);
        else
            b.move(x.l, x.t).line(x.l, x.b).line(x.r, x.b).line(x.r, x.t).line(x.l, x.t);
    }
    b.o.glyphCode = 0x5C71;
    return b.o;
}

const std::vector<Box> kStemBoxes = {
    {100, -700, 180, -100}, {400, -700, 470, -100}, {700, -700, 790, -100},  // vertical stems
    {60, -800, 830, -740},  {20, -60, 860, 0},                                // horizontal stems
};

// Where a stem's two edges go: the first lands halfway between two sample
// centres on the pixel below it, the width grows to half a pixel at least
// and thin stems grow towards a whole pixel with the size.
std::pair<float, float> hintedStem(float lo, float hi, float k)
{
    const float n = std::floor(lo);
    float w = std::max(0.5f, hi - lo);
    if (w < 1) {
        const float t = std::clamp(k * 0.0625f - 0.875f, 0.0f, 1.0f);
        w = (1 - t) * w + t;
    }
    return {n + 0.5f, n + 0.5f + w};
}

}  // namespace

TEST(AutomaticHinter, StemsLandOnPixelsAndMatchTheFloatReferenceOfTheHintedShape)
{
    struct Case {
        float size, x, y;
        bool clockwise;
    };
    const Case cases[] = {{12, 0.3f, 0.6f, true}, {16, 0.1f, 0.2f, true}, {16, 0.7f, 0.9f, false},
                          {24, 0.45f, 0.05f, true}, {37, 0.9f, 0.5f, false}, {13, 0.25f, 0.75f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.clockwise ? " clockwise" : " anticlockwise"));
        const GlyphOutline outline = stemGlyph(kStemBoxes, c.clockwise);
        ImplicitGlyph* g = buildImplicitGlyph(&outline);
        GlyphPlacementRequest req;
        req.x = c.x, req.y = c.y, req.size = c.size, req.gridFit = 3;
        Rendered hinted;
        renderAt(*g, req, hinted);
        const GlyphRenderParams& p = hinted.placed.params;
        ASSERT_EQ(p.hintMode, 3);
        // The boxes in image pixels, then where the hinter must put them:
        // vertical stems move on x only, horizontal ones on y only.
        RefPolyline want;
        for (size_t i = 0; i < kStemBoxes.size(); ++i) {
            const Box& b = kStemBoxes[i];
            float l = p.tx + p.xx * (b.l * g->scale + g->offsetX), r = p.tx + p.xx * (b.r * g->scale + g->offsetX);
            float t = p.ty + p.yy * (b.t * g->scale + g->offsetY), bt = p.ty + p.yy * (b.b * g->scale + g->offsetY);
            if (i < 3)
                std::tie(l, r) = hintedStem(l, r, p.hintParam);
            else
                std::tie(t, bt) = hintedStem(t, bt, p.hintParam);
            want.contours.push_back({{l, t}, {r, t}, {r, bt}, {l, bt}, {l, t}});
        }
        int worst = 0;
        long total = 0, changed = 0;
        // The same request without the hinter differs.
        GlyphRenderParams unhinted = p;
        unhinted.hintMode = 0;
        Rendered plain;
        plain.image = newGlyphImage(0, hinted.placed.width, hinted.placed.height, 0);
        renderGlyphImage(g, unhinted, *plain.image);
        const int W = hinted.placed.width, H = hinted.placed.height;
        for (int j = -3; j < H + 3; ++j)
            for (int i = -3; i < W + 3; ++i) {
                const int ref = referenceCoverage(referenceSignedDistance(want, i, j), p.outsideCutoff, p.insideCutoff);
                const bool in = i >= 0 && j >= 0 && i < W && j < H;
                const int got = in ? hinted.image->pixels[size_t(j) * size_t(W) + size_t(i)] : 0;
                worst = std::max(worst, std::abs(got - ref));
                total += std::abs(got - ref);
            }
        for (size_t n = 0; n < size_t(W) * size_t(H); ++n)
            changed += hinted.image->pixels[n] != plain.image->pixels[n];
        EXPECT_LE(worst, 2);
        EXPECT_LT(double(total) / ((W + 6) * (H + 6)), 0.2);
        EXPECT_GT(changed, 0) << "hinting moved nothing";
        freeImplicitGlyph(g);
    }
}

TEST(AutomaticHinter, NeighbouringStemsAndFailures)
{
    // Image-space outline: two stems side by side, the later one's pixel
    // just after the earlier one's, the earlier one below half a pixel: the
    // earlier stem takes the pixel before, the later one keeps its own.
    auto rect = [](std::vector<GlyphSegment>& s, float l, float t, float r, float b) {
        s.push_back({kGlyphMoveTo, l, t, 0, 0});
        s.push_back({kGlyphLineTo, r, t, 0, 0});
        s.push_back({kGlyphLineTo, r, b, 0, 0});
        s.push_back({kGlyphLineTo, l, b, 0, 0});
        s.push_back({kGlyphLineTo, l, t, 0, 0});
    };
    std::vector<GlyphSegment> s;
    rect(s, 3.2f, 1, 3.9f, 10);
    rect(s, 4.6f, 1, 5.3f, 10);
    ASSERT_TRUE(autoHintOutline(s, 10));
    EXPECT_FLOAT_EQ(s[0].x, 2.5f);
    EXPECT_FLOAT_EQ(s[1].x, 3.2f);  // width 0.7 kept (k 10 grows nothing)
    EXPECT_FLOAT_EQ(s[5].x, 4.5f);
    EXPECT_FLOAT_EQ(s[6].x, 5.2f);
    // The closing point follows the start point.
    EXPECT_FLOAT_EQ(s[4].x, s[0].x);
    EXPECT_FLOAT_EQ(s[9].x, s[5].x);
    // Tall stems (9 pixels) are no horizontal stems: y stays.
    EXPECT_FLOAT_EQ(s[0].y, 1);
    EXPECT_FLOAT_EQ(s[2].y, 10);

    // Points between moved points are interpolated along the contour: the
    // curve's control point and the serif's corner keep their proportions.
    std::vector<GlyphSegment> c = {{kGlyphMoveTo, 2.3f, 0, 0, 0},  {kGlyphLineTo, 3.4f, 0, 0, 0},
                                   {kGlyphLineTo, 3.4f, 8, 0, 0},  {kGlyphCurveTo, 5.4f, 9, 4.4f, 8.6f},
                                   {kGlyphLineTo, 2.3f, 9, 0, 0},  {kGlyphLineTo, 2.3f, 0, 0, 0}};
    ASSERT_TRUE(autoHintOutline(c, 20));
    EXPECT_FLOAT_EQ(c[0].x, 2.5f);
    const float right = c[1].x;  // 2.5 + 1.1
    EXPECT_NEAR(right, 3.6f, 1e-5f);
    // Beyond the moved range: shifted with the nearer (right) edge.
    EXPECT_NEAR(c[3].x, 5.4f + (right - 3.4f), 1e-5f);
    EXPECT_NEAR(c[3].cx, 4.4f + (right - 3.4f), 1e-5f);

    // No move first, or nothing at all: the hinter refuses and the glyph
    // renders blank.
    std::vector<GlyphSegment> bad = {{kGlyphLineTo, 1, 1, 0, 0}, {kGlyphLineTo, 2, 1, 0, 0}};
    EXPECT_FALSE(autoHintOutline(bad, 10));
    std::vector<GlyphSegment> none;
    EXPECT_FALSE(autoHintOutline(none, 10));
    GlyphOutline open;
    open.segments = {{kGlyphLineTo, 100, -100, 0, 0}, {kGlyphLineTo, 600, -100, 0, 0}, {kGlyphLineTo, 600, -600, 0, 0}};
    open.xMin = 100, open.xMax = 600, open.yMin = -600, open.yMax = -100;
    ImplicitGlyph* g = buildImplicitGlyph(&open);
    GlyphPlacementRequest req;
    req.size = 20;
    req.gridFit = 3;
    Rendered r;
    renderAt(*g, req, r);
    EXPECT_EQ(inkOf(*r.image), 0);
    req.gridFit = 1;
    Rendered unhinted;
    renderAt(*g, req, unhinted);
    EXPECT_GT(inkOf(*unhinted.image), 0);
    freeImplicitGlyph(g);

    // The scripts hinted.
    for (uint32_t code : {0x6C34u, 0x3042u, 0x4E00u, 0x3005u, 0xF900u, 0x20000u})
        EXPECT_TRUE(isHanOrHiragana(code)) << std::hex << code;
    for (uint32_t code : {0x41u, 0x30A2u, 0x3000u, 0xAC00u, 0x309Bu, 0x0416u})
        EXPECT_FALSE(isHanOrHiragana(code)) << std::hex << code;
}

TEST(AutomaticHinter, PixelFittedHanGlyphsOfNewMoviesAreHinted)
{
    // The same outline under a Han code and a Latin code, pixel-fitted:
    // only the Han glyph of a SWF 10 movie is hinted; SWF 9, no grid
    // fitting or a rotation leave it as the Latin one.
    const GlyphOutline outline = stemGlyph(kStemBoxes, true);
    auto source = [&](GlyphOutline& out) {
        out = outline;
        return true;
    };
    auto draw = [&](uint16_t code, int version, int gridFit, float rotation) {
        Saffron saffron;
        SaffronGlyph g;
        g.fontKey = 77;
        g.charCode = code;
        g.heightTwips = 320;  // 16 px
        g.x = 6.3f, g.y = 26.6f;
        g.gridFit = gridFit;
        g.rotation = rotation;
        g.contentVersion = g.rootVersion = version;
        g.row = interpolateCSMRow(TextRenderSettings{}, 16, nullptr, nullptr);
        std::vector<uint32_t> px(40 * 40, 0);
        SurfacePixels t{px.data(), 40, 40, 40 * 4};
        EXPECT_TRUE(drawSaffronGlyph(saffron, g, source, 0xff000000u, t, SRECT{0, 40, 0, 40}));
        return px;
    };
    EXPECT_NE(draw(0x5C71, 10, 1, 0), draw('E', 10, 1, 0));
    EXPECT_NE(draw(0x3072, 11, 1, 0), draw('E', 11, 1, 0));
    EXPECT_EQ(draw(0x5C71, 9, 1, 0), draw('E', 9, 1, 0));
    EXPECT_EQ(draw(0x5C71, 10, 0, 0), draw('E', 10, 0, 0));
    EXPECT_EQ(draw(0x5C71, 10, 2, 0), draw('E', 10, 2, 0));
    EXPECT_EQ(draw(0x5C71, 10, 1, 0.3f), draw('E', 10, 1, 0.3f));
}
