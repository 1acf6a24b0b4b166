// The rasteriser against cairo drawing the same fixtures, each built from
// this test's own description of its geometry and fill. Coverage (both
// drawn in black on white): nothing outside the 1-pixel dilation of cairo's
// shape, no hole inside its 1-pixel erosion, total coverage within half a
// percent. Colour: pixels inside the erosion within a small delta.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LayerStack.h"
#include "render/raster/LineStroker.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

constexpr int kW = 160, kH = 120;

// Filled by position in the tests: points, width, join, cap. Points and width are in pixels.
struct Stroke {
    std::vector<Pt> points; // an open polyline
    double width = 8;
    int join = 0; // 0 round, 1 bevel
    int cap = 0;  // 0 round, 1 none (butt), 2 square
};

// For a linear fill cx is the start of the ramp and size its length; for the radial kinds (cx, cy)
// is the centre and size the radius.
struct Gradient {
    int type = 0x10; // 0x10 linear, 0x12 radial, 0x13 focal
    int spread = 0;  // 0 pad, 4 reflect, 8 repeat
    // In 1/256 of the radius, used with type 0x13: 128 with size 45 moves the focus 22.5 pixels to
    // the right of the centre, and a negative value moves it left.
    int16_t focal = 0;
    double cx = 0, cy = 0, size = 1;
};

struct Bitmap {
    // drawCairo reads two bits of it: bit 0 clamps at the border instead of repeating, bit 1 picks
    // the nearest texel instead of smoothing. So 0x43 is nearest and clamped.
    int type = 0x40; // SWF bitmap fill type
    // scale is the size of a texel in pixels and (ox, oy) the pixel position of the bitmap's
    // corner: texel x is (pixel x - ox) / scale.
    double scale = 4, ox = 0, oy = 0;
};

enum class FillKind { Solid, Gradient, Bitmap };

// One constructor takes polygons, the other a stroke. Both drawing functions choose by
// polys.empty(), so a fixture with polygons never has its stroke drawn.
struct Fixture {
    Fixture(std::string n, std::vector<Polygon> p, int r = 2) : name(std::move(n)), polys(std::move(p)), rule(r) {}
    Fixture(std::string n, Stroke s) : name(std::move(n)), stroke(std::move(s)) {}
    std::string name;
    std::vector<Polygon> polys; // or a stroke when polys is empty
    int rule = 2;               // 1 even-odd, 2 non-zero
    Stroke stroke;
    FillKind kind = FillKind::Solid;
    uint32_t argb = 0xFF000000u;
    Gradient gradient;
    Bitmap bitmap;
    // Largest difference allowed in a colour channel of an interior pixel.
    int delta = 2;
    double coverageTolerance = 0.005;
    bool skipSeams = false; // repeating gradients jump: leave out pixels at the jumps
};

// Both sides read their stops from this record, so a change here stays in step. The offsets are
// out of 255, which puts the middle stop at 128 / 255, just past half.
const GradientRecord kStops = gradientStops({{0, 0xFF0000FFu}, {128, 0xFF20C040u}, {255, 0xFFFFFF00u}});

std::vector<uint32_t> texels() {
    std::vector<uint32_t> p;
    // Red tells the column and green the row, and blue alternates, so a shifted or swapped texel
    // shows up as a colour difference. The largest values, 4 * 60 = 240 and 5 * 50 = 250, still
    // fit a byte. With full alpha the words are also valid premultiplied pixels for cairo.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) p.push_back(0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 50) << 8 | uint32_t((x ^ y) & 1) * 200);
    return p;
}

// ---------------------------------------------------------------- ours

std::vector<uint32_t> drawOurs(const Fixture& f, bool black) {
    TestPixels bitmap(5, 6, texels(), SamplerBitmap::kArgb, false); // outlives the canvas's colours
    Canvas cv(kW, kH, 4);
    uint8_t white[3] = {255, 255, 255};
    cv.raster.addBackground(white, 2, nullptr, 0);
    RColor* c;
    // The black pass also drops the fixture's alpha: a half-transparent fill would otherwise look
    // like half coverage.
    if (black || f.kind == FillKind::Solid) {
        uint32_t w = black ? 0xFF000000u : f.argb;
        c = cv.solid(int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255), int(w >> 24));
    } else if (f.kind == FillKind::Gradient) {
        const Gradient& g = f.gradient;
        c = gradientColour(cv, g.type, g.spread, g.focal, kStops, g.cx, g.cy, g.size);
    } else {
        c = bitmapColour(cv, bitmap, f.bitmap.type, f.bitmap.scale, f.bitmap.ox, f.bitmap.oy);
    }
    // Lives in the function's scope, not in the stroke branch, because the edges it supplies are
    // still needed when paintToSurface runs.
    REdgeAllocator allocator;
    REdge* edges = nullptr;
    if (!f.polys.empty()) {
        edges = cv.edges(f.polys, c, uint8_t(f.rule));
    } else {
        const int aa = cv.raster.aaFactor;
        // The builder gets the address of edges, which is how the stroker's outline reaches
        // addShape below.
        CurveEdgeBuilder builder(&allocator, 10, &edges);
        // The cap code is written twice, at bits 6 and 8, one field for each end, because
        // cairo_set_line_cap also styles both ends. Square caps give 2 << 6 | 2 << 8 = 640.
        int16_t flags = int16_t((f.stroke.join == 1 ? LineStroker::kJoinBevel : LineStroker::kJoinRound) |
                                f.stroke.cap << 6 | f.stroke.cap << 8);
        LineStroker stroker(&builder, aa, flags, 768);
        // Width and points are in device units, four to a pixel: 6.5 pixels become 26.
        stroker.begin(int32_t(std::lround(f.stroke.width * aa)), c);
        auto sp = [aa](Pt p) { return SPOINT{int32_t(std::lround(p.x * aa)), int32_t(std::lround(p.y * aa))}; };
        // Starts at 1 because each segment joins a point to the one before it. The segments must
        // go in point order, between begin and end, to form one joined line.
        for (size_t i = 1; i < f.stroke.points.size(); ++i) {
            SCURVE s;
            SCURVE::setLine(s, sp(f.stroke.points[i - 1]), sp(f.stroke.points[i]));
            stroker.addCurve(s);
        }
        stroker.end();
    }
    cv.raster.addShape(edges, c, nullptr);
    cv.raster.paintToSurface();
    return cv.pixels;
}

// ---------------------------------------------------------------- cairo

struct CairoCanvas {
    // The surface wraps the vector's memory instead of holding its own, so pixels must keep its
    // size and place for as long as the surface exists.
    CairoCanvas() : pixels(size_t(kW) * kH, 0) {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32,
                                                      kW, kH, kW * 4);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // The destructor body runs before the members are destroyed, so the context and surface are
    // gone before their pixel memory is freed. A copy of this struct would release both a second
    // time.
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Replaces the current path and closes each polygon. It reads p[0] unchecked, so a polygon
    // must have at least one point.
    void path(const std::vector<Polygon>& polys) {
        cairo_new_path(cr);
        for (const Polygon& p : polys) {
            cairo_move_to(cr, p[0].x, p[0].y);
            for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
            cairo_close_path(cr);
        }
    }
    // Takes plain, not premultiplied, components: cairo multiplies by alpha itself. 0x80CC3300
    // becomes red 0.8, green 0.2, blue 0 and alpha 128 / 255.
    void argb(uint32_t w) {
        cairo_set_source_rgba(cr, (w >> 16 & 255) / 255.0, (w >> 8 & 255) / 255.0, (w & 255) / 255.0, (w >> 24) / 255.0);
    }
    std::vector<uint32_t> pixels;
    cairo_surface_t* surface;
    cairo_t* cr;
};

cairo_extend_t extendOf(int spread) {
    return spread == 4 ? CAIRO_EXTEND_REFLECT : spread == 8 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD;
}

std::vector<uint32_t> drawCairo(const Fixture& f, bool black) {
    CairoCanvas cc;
    cairo_t* cr = cc.cr;
    // The image surface below uses this memory directly, so the vector has to outlive the drawing.
    std::vector<uint32_t> tex = texels();
    cairo_surface_t* image = nullptr;
    cairo_pattern_t* pattern = nullptr;
    if (black || f.kind == FillKind::Solid) {
        cc.argb(black ? 0xFF000000u : f.argb);
    } else if (f.kind == FillKind::Gradient) {
        const Gradient& g = f.gradient;
        if (g.type == 0x10) {
            pattern = cairo_pattern_create_linear(g.cx, 0, g.cx + g.size, 0);
        } else {
            // The inner circle is a point at the focus, and the outer one is centred on (cx, cy).
            // Type 0x12 ignores focal and puts both at the centre.
            double fx = g.cx + (g.type == 0x13 ? g.focal / 256.0 * g.size : 0);
            pattern = cairo_pattern_create_radial(fx, g.cy, 0, g.cx, g.cy, g.size);
        }
        for (int i = 0; i < kStops.stopCount; ++i) {
            uint32_t w = kStops.stopColours[i];
            cairo_pattern_add_color_stop_rgb(pattern, kStops.stopRatios[i] / 255.0, (w >> 16 & 255) / 255.0,
                                             (w >> 8 & 255) / 255.0, (w & 255) / 255.0);
        }
        cairo_pattern_set_extend(pattern, extendOf(g.spread));
        // Gradients are evaluated at pixel corners here, at centres by cairo.
        cairo_matrix_t corner;
        cairo_matrix_init_translate(&corner, -0.5, -0.5);
        cairo_pattern_set_matrix(pattern, &corner);
    } else {
        image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tex.data()), CAIRO_FORMAT_ARGB32, 5, 6,
                                                    20);
        pattern = cairo_pattern_create_for_surface(image);
        cairo_matrix_t m;
        // A cairo pattern matrix maps user space to the pattern, so it is the inverse of the
        // placement. The translation added next is applied first: pixel x 34.55 with ox 30.3 and
        // scale 4.25 gives 4.25 / 4.25 = texel 1.
        cairo_matrix_init_scale(&m, 1 / f.bitmap.scale, 1 / f.bitmap.scale);
        cairo_matrix_translate(&m, -f.bitmap.ox, -f.bitmap.oy);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, f.bitmap.type & 2 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(pattern, f.bitmap.type & 1 ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    }
    // A null pattern means that argb has already set a plain colour as the source.
    if (pattern) cairo_set_source(cr, pattern);
    if (!f.polys.empty()) {
        cc.path(f.polys);
        cairo_set_fill_rule(cr, f.rule == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    } else {
        cairo_new_path(cr);
        cairo_move_to(cr, f.stroke.points[0].x, f.stroke.points[0].y);
        for (size_t i = 1; i < f.stroke.points.size(); ++i) cairo_line_to(cr, f.stroke.points[i].x, f.stroke.points[i].y);
        cairo_set_line_width(cr, f.stroke.width);
        cairo_set_line_join(cr, f.stroke.join == 1 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, f.stroke.cap == 0 ? CAIRO_LINE_CAP_ROUND
                                                 : f.stroke.cap == 1 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_SQUARE);
        cairo_stroke(cr);
    }
    // Pending drawing has to reach the vector before pixels is copied into the result.
    cairo_surface_flush(cc.surface);
    if (pattern) cairo_pattern_destroy(pattern);
    if (image) cairo_surface_destroy(image);
    return cc.pixels;
}

// ---------------------------------------------------------------- checks

double coverageOf(uint32_t p) { return 1.0 - ((p >> 8) & 255) / 255.0; } // black on white

// The largest difference among blue, green and red; alpha is left out. 0xFF3366CC against
// 0xFF3064CC gives 3.
int channelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
    return d;
}

// True when every pixel of the 3 x 3 neighbourhood of (x, y) satisfies test.
bool around(int x, int y, const std::function<bool(int, int)>& test) {
    // Neighbours off the surface are skipped and count as satisfied, so a border pixel is judged
    // by those that exist.
    for (int j = y - 1; j <= y + 1; ++j)
        for (int i = x - 1; i <= x + 1; ++i)
            if (i >= 0 && j >= 0 && i < kW && j < kH && !test(i, j)) return false;
    return true;
}

void checkFixture(const Fixture& f) {
    SCOPED_TRACE(f.name);
    std::vector<uint32_t> oursK = drawOurs(f, true), cairoK = drawCairo(f, true);
    auto cov = [](const std::vector<uint32_t>& v, int x, int y) { return coverageOf(v[size_t(y) * kW + x]); };
    double sumOurs = 0, sumCairo = 0;
    int outside = 0, holes = 0, interior = 0;
    std::vector<bool> inner(size_t(kW) * kH, false);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            sumOurs += cov(oursK, x, y);
            sumCairo += cov(cairoK, x, y);
            // A pixel counts when cairo has no ink anywhere around it and ours is darker than one
            // level, the margin left for rounding.
            if (around(x, y, [&](int i, int j) { return cov(cairoK, i, j) == 0; }) && cov(oursK, x, y) > 1.5 / 255) ++outside;
            if (around(x, y, [&](int i, int j) { return cov(cairoK, i, j) == 1; })) {
                // Remembered for the colour pass, where pixels on an edge would differ by coverage
                // and not by fill.
                inner[size_t(y) * kW + x] = true;
                ++interior;
                if (cov(oursK, x, y) < 253.5 / 255) ++holes;
            }
        }
    // A fixture that draws next to nothing would pass the other checks; stopping here also keeps
    // sumCairo above zero for the division.
    ASSERT_GT(interior, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_LT(std::fabs(sumOurs - sumCairo) / sumCairo, f.coverageTolerance) << "ours " << sumOurs << " cairo " << sumCairo;

    std::vector<uint32_t> ours = drawOurs(f, false), ref = drawCairo(f, false);
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!inner[size_t(y) * kW + x]) continue;
            // A repeat jumps from yellow back to blue, a distance of 255, and a tiny shift of the
            // jump would fail the pixel. The ramp itself stays well under 60: its steepest part,
            // red 32 to 255 over about 12.5 pixels at size 25, changes by about 18 a pixel.
            if (f.skipSeams && !around(x, y, [&](int i, int j) {
                    return channelDistance(ref[size_t(j) * kW + i], ref[size_t(y) * kW + x]) < 60;
                }))
                continue;
            int d = channelDistance(ours[size_t(y) * kW + x], ref[size_t(y) * kW + x]);
            // Keeps the place of the worst pixel so that a failure message can point to it.
            if (d > worst) worst = d, wx = x, wy = y;
        }
    EXPECT_LE(worst, f.delta) << "at " << wx << ", " << wy;
}

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

const std::vector<Polygon> kBlob = {circle(80, 60, 47.3)};
// Nearly fills the surface, so a gradient or bitmap is also seen beyond its own ends: the padded
// linear ramp covers 40 to 120, and the rectangle 6.3 to 153.2. The fractional edges give partly
// covered border pixels.
const std::vector<Polygon> kWide = {rect(6.3, 8.6, 153.2, 111.4)};

} // namespace

TEST(RasterVsCairo, GeometryAndFillRules) {
    // The same star appears under both rules, which differ in its middle: even-odd leaves it open
    // and non-zero fills it. Most coordinates are fractional, so edges fall between pixel borders.
    const Fixture fixtures[] = {
        {"circle", {circle(80, 60, 45.5)}, 2},
        {"star even-odd", {regularStar(80, 60, 55, 5, 2)}, 1},
        {"star non-zero", {regularStar(80, 60, 55, 5, 2)}, 2},
        {"ring even-odd", {circle(80, 60, 50), circle(80, 60, 25.7)}, 1},
        {"overlapping squares non-zero", {rect(10.2, 10.7, 90.4, 80.1), rect(50.6, 40.3, 150.8, 110.9)}, 2},
        {"sliver", {{{10, 10}, {150, 100}, {150, 107.5}}}, 2},
        {"seven point star, skewed", {regularStar(77.3, 63.1, 57, 7, 3)}, 1},
    };
    for (Fixture f : fixtures) {
        // Outline points lie on the quarter-pixel grid and round parts are
        // quadratic arcs: a thin stroke's area moves by up to about 1%.
        if (f.polys.empty()) f.coverageTolerance = 0.015;
        checkFixture(f);
    }
}

TEST(RasterVsCairo, Fills) {
    auto solid = [](std::string n, uint32_t argb) {
        Fixture f{n, kBlob};
        f.argb = argb;
        return f;
    };
    auto gradient = [](std::string n, int type, int spread, int16_t focal, double cx, double size) {
        Fixture f{n, kWide};
        f.kind = FillKind::Gradient;
        f.gradient = Gradient{type, spread, focal, cx, 60, size};
        f.delta = 4; // a 256-entry ramp
        // Reflected ramps run back the way they came and have no jump, so just the repeating ones
        // need pixels left out.
        f.skipSeams = spread == 8;
        return f;
    };
    auto bitmap = [](std::string n, int type, double scale) {
        Fixture f{n, kWide};
        f.kind = FillKind::Bitmap;
        // At scale 4.25 texel edges lie at 30.3 + 4.25k and pixel centres at x + 0.5; they would
        // meet at x = 29.8 + 4.25k, which is never whole. Nearest sampling therefore has no ties
        // that the two sides could break differently.
        f.bitmap = Bitmap{type, scale, 30.3, 20.3}; // no pixel centre on a texel edge
        // Nearest sampling copies a texel unchanged and has to match exactly; smoothing mixes
        // texels and may round differently.
        f.delta = type & 2 ? 0 : 4;
        return f;
    };
    const Fixture fixtures[] = {
        solid("solid opaque", 0xFF3366CCu),
        solid("solid transparent", 0x80CC3300u),
        gradient("linear pad", 0x10, 0, 0, 40, 80),
        gradient("linear reflect", 0x10, 4, 0, 50, 30),
        gradient("linear repeat", 0x10, 8, 0, 50, 30),
        gradient("radial pad", 0x12, 0, 0, 80, 45),
        gradient("radial reflect", 0x12, 4, 0, 80, 25),
        gradient("radial repeat", 0x12, 8, 0, 80, 25),
        gradient("focal pad", 0x13, 0, 128, 80, 45),
        gradient("focal reflect", 0x13, 4, -100, 80, 30),
        bitmap("bitmap nearest, repeat", 0x42, 4.25),
        bitmap("bitmap nearest, clamp", 0x43, 4.25),
        bitmap("bitmap smoothed, repeat", 0x40, 6.5),
        bitmap("bitmap smoothed, clamp", 0x41, 6.5),
        bitmap("bitmap smoothed, shrunk", 0x40, 0.8),
    };
    for (Fixture f : fixtures) {
        // Outline points lie on the quarter-pixel grid and round parts are
        // quadratic arcs: a thin stroke's area moves by up to about 1%.
        if (f.polys.empty()) f.coverageTolerance = 0.015;
        checkFixture(f);
    }
}

TEST(RasterVsCairo, Strokes) {
    // Whole-pixel points land exactly on the quarter-pixel grid, so rounding does not move the
    // centre line.
    const std::vector<Pt> zigzag = {{20, 100}, {50, 20}, {80, 95}, {110, 25}, {140, 90}};
    const std::vector<Pt> hook = {{25, 30}, {130, 30}, {130, 95}, {60, 70}};
    // The widths become 36, 36, 48 and 26 device units, so half of each is a whole number too.
    const Fixture fixtures[] = {
        {"round joins and caps", Stroke{zigzag, 9, 0, 0}},
        {"bevel joins, no caps", Stroke{zigzag, 9, 1, 1}},
        {"bevel joins, square caps", Stroke{hook, 12, 1, 2}},
        {"round joins, square caps", Stroke{hook, 6.5, 0, 2}},
    };
    for (Fixture f : fixtures) {
        // Outline points lie on the quarter-pixel grid and round parts are
        // quadratic arcs: a thin stroke's area moves by up to about 1%.
        if (f.polys.empty()) f.coverageTolerance = 0.015;
        checkFixture(f);
    }
}

TEST(RasterVsCairo, BlendLayersOfOverlappingShapes) {
    // A below; P and Q overlap inside one layer that blends with A and the
    // background: cairo composites the group and blends it with the operator.
    struct Mode {
        // The number given to LayerStack::push, paired with the cairo operator expected to give
        // the same result.
        int mode;
        cairo_operator_t op;
    } modes[] = {{3, CAIRO_OPERATOR_MULTIPLY}, {4, CAIRO_OPERATOR_SCREEN},     {5, CAIRO_OPERATOR_LIGHTEN},
                 {6, CAIRO_OPERATOR_DARKEN},   {7, CAIRO_OPERATOR_DIFFERENCE}, {8, CAIRO_OPERATOR_ADD},
                 {13, CAIRO_OPERATOR_OVERLAY}, {14, CAIRO_OPERATOR_HARD_LIGHT}};
    // Each entry is left, right, top, bottom, in whole pixels. All three overlap around (85, 60),
    // so one image holds A, P and Q alone and in their combinations.
    const SRECT rects[3] = {{10, 100, 10, 100}, {40, 130, 25, 90}, {70, 150, 40, 112}};
    // A is opaque, while P and Q have alpha 160 and 210. Where P and Q overlap, blending the
    // finished group differs from blending them one by one, which is what the test has to tell
    // apart.
    const uint32_t colours[3] = {0xFFC83C1Eu, 0xA05ADC8Cu, 0xD2FAC814u};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        Canvas cv(kW, kH, 4);
        uint8_t bg[3] = {200, 120, 40};
        cv.raster.addBackground(bg, 2, nullptr, 0);
        CairoCanvas cc;
        // The background bytes above run blue, green, red, so cairo gets them in reverse: red 40,
        // green 120, blue 200.
        cairo_set_source_rgb(cc.cr, 40 / 255.0, 120 / 255.0, 200 / 255.0);
        cairo_paint(cc.cr);
        LayerStack layers;
        for (int i = 0; i < 3; ++i) {
            const SRECT& r = rects[i];
            uint32_t w = colours[i];
            RColor* c = cv.solid(int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255), int(w >> 24));
            // Opened once, before P. Q is then drawn into the same layer and the same cairo group,
            // while A stays below with a null layer stack.
            if (i == 1) {
                layers.push(m.mode);
                cairo_push_group(cc.cr);
            }
            Polygon p = rect(r.xmin, r.ymin, r.xmax, r.ymax);
            cv.raster.addShape(cv.edges({p}, c, 1), c, nullptr, i ? &layers : nullptr);
            cc.path({p});
            cc.argb(w);
            cairo_fill(cc.cr);
        }
        cairo_pop_group_to_source(cc.cr);
        // Set after the group is popped, so P and Q combine with the normal operator inside it and
        // the blend applies once, to the finished group.
        cairo_set_operator(cc.cr, m.op);
        cairo_paint(cc.cr);
        cairo_surface_flush(cc.surface);
        cv.raster.paintToSurface();
        int worst = 0, checked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool nearEdge = false;
                for (const SRECT& r : rects)
                    nearEdge = nearEdge || std::abs(x - r.xmin) <= 1 || std::abs(x - r.xmax) <= 1 ||
                               std::abs(y - r.ymin) <= 1 || std::abs(y - r.ymax) <= 1;
                if (nearEdge) continue;
                ++checked;
                worst = std::max(worst, channelDistance(cv.pixels[size_t(y) * kW + x], cc.pixels[size_t(y) * kW + x]));
            }
        // The six vertical lines take 18 columns and the six horizontal ones 18 rows, leaving 142
        // * 102 = 14484 pixels to compare.
        EXPECT_GT(checked, 10000);
        EXPECT_LE(worst, 3);
    }
}
