// Drawing command lists (fills with lines, quadratic and cubic curves,
// several subpaths, strokes, gradient fills, a fill left open) rasterised
// through the command-list walk, against cairo drawing the same paths.
// Black on white: no coverage outside cairo's shape grown by a pixel, no
// hole inside it shrunk by a pixel, total coverage within a small fraction;
// colours: pixels well inside within a small delta.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/movie/DrawCommandList.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

// Size of both images in pixels, and the raster's device units per pixel along each axis. kAA
// reaches the canvas, the walk's options and both twip matrices, and these have to agree: a scale
// of kAA / 20 turns 20 twips into 4 units, which is one pixel.
constexpr int kW = 160, kH = 120, kAA = 4;

// One drawing step in pixels; the command list gets twips (x 20).
struct Step {
    // The order matters, because drawOurs uses the value as an index into its kCode and kValues
    // tables.
    enum Op { Move, Line, Quad, Cubic } op;
    // Move and Line use two values, Quad four (control, end) and Cubic six (two controls, end);
    // the rest stay zero.
    double p[6];
};

// The tests fill this by position, as in {name, steps, Solid, 0xc04020, 0, false}, so a field
// inserted before delta would shift their values into the wrong members.
struct Drawing {
    std::string name;
    std::vector<Step> steps;
    enum Fill { None, Solid, Linear } fill = Solid;
    uint32_t rgb = 0x3060c0;
    double lineWidth = 0; // pixels; 0: no line
    // False leaves out endFill, and drawOurs then expects the walk to report that it closed the
    // fill itself.
    bool closeFill = true;
    int delta = 3;
    // Allowed difference between the two coverage sums, as a fraction of cairo's sum.
    double tolerance = 0.01;
    // As one path batch with this winding (1 even-odd, 2 non-zero) instead
    // of single commands; 0: single commands.
    int pathWinding = 0;
    // Triangles (three points each) drawn as one triangle batch.
    std::vector<Pt> triangles{};
    int version = 13;
};

// drawCairo spells out the same ramp by hand, red at offset 0 and blue at 1, so a change here has
// to be made there too.
const uint32_t kStopColours[2] = {0xff0000, 0x0000ff};
const float kStopAlphas[2] = {100, 100};
const uint32_t kStopRatios[2] = {0, 255};

// Rounds to the nearest twip instead of truncating: 118.3 pixels become 2366 and -10 become -200.
int32_t tw(double px) { return int32_t(std::lround(px * 20)); }

// Records the drawing as commands, walks them into edges and colours, and rasterises those. With
// black set, solid fills, gradients and lines turn opaque black, so a pixel's darkness is its
// coverage.
std::vector<uint32_t> drawOurs(const Drawing& d, bool black)
{
    GraphicsCommands g;
    // The width goes in as whole pixels, truncated, while drawCairo starts from the full value in
    // twips, so a Drawing needs a whole-number lineWidth.
    if (d.lineWidth > 0)
        g.lineStyle(nullptr, int32_t(d.lineWidth), black ? 0 : 0x202020, 100, false, 0, 0);
    if (d.fill == Drawing::Solid || (black && d.fill != Drawing::None)) {
        g.beginFill(nullptr, black ? 0 : d.rgb, 100, false);
    } else if (d.fill == Drawing::Linear) {
        // The gradient square (32768 twips wide) over x 20..140 px.
        MATRIX m;
        MATRIX::setIdentity(m, false);
        // The square is centred on the origin: its left edge at -16384 lands at -1200 + 1600 = 400
        // twips, pixel 20, and its right edge at 2800 twips, pixel 140. The gradient line in
        // drawCairo has the same ends.
        MATRIX::setValues(m, 120 * 20 / 32768.0, 0, 0, 120 * 20 / 32768.0, tw(80), tw(60));
        g.beginGradientFill(nullptr, 1, 2, kStopColours, kStopAlphas, kStopRatios, m, false, 0, false);
    }
    if (d.pathWinding) {
        std::vector<int32_t> cmds;
        std::vector<double> data;
        for (const Step& s : d.steps) {
            static const int kCode[] = {1, 2, 3, 6}, kValues[] = {2, 2, 4, 6};
            cmds.push_back(kCode[s.op]);
            // Copies just the values the command uses, so Move, Quad, Cubic gives 2 + 4 + 6 = 12
            // numbers for three commands. They stay in pixels and do not pass through tw.
            data.insert(data.end(), s.p, s.p + kValues[s.op]);
        }
        g.drawPath(nullptr, cmds.data(), int32_t(cmds.size()), data.data(), int32_t(data.size()), d.pathWinding);
    }
    if (!d.triangles.empty()) {
        // Two numbers a point, in pixels like the path data: the two test triangles make twelve.
        std::vector<double> v;
        for (const Pt& p : d.triangles)
            v.push_back(p.x), v.push_back(p.y);
        g.drawTriangles(nullptr, v.data(), int32_t(v.size()), nullptr, 0, nullptr, 0, 0);
    }
    for (const Step& s : d.steps) {
        // The path batch has already drawn these steps, so replaying them would add the same
        // outline twice.
        if (d.pathWinding)
            break;
        switch (s.op) {
        case Step::Move: g.moveTo(nullptr, tw(s.p[0]), tw(s.p[1])); break;
        case Step::Line: g.lineTo(nullptr, tw(s.p[0]), tw(s.p[1])); break;
        case Step::Quad: g.curveTo(nullptr, tw(s.p[0]), tw(s.p[1]), tw(s.p[2]), tw(s.p[3])); break;
        case Step::Cubic:
            g.cubicCurveTo(nullptr, tw(s.p[0]), tw(s.p[1]), tw(s.p[2]), tw(s.p[3]), tw(s.p[4]), tw(s.p[5]));
            break;
        }
    }
    if (d.fill != Drawing::None && d.closeFill)
        g.endFill(nullptr);

    Canvas cv(kW, kH, kAA);
    uint8_t white[3] = {255, 255, 255};
    cv.raster.addBackground(white, 2, nullptr, 0);
    REdgeAllocator allocator;
    CommandListOptions o;
    o.raster = &cv.raster;
    o.allocator = &allocator;
    MATRIX::setIdentity(o.matrix, false);
    MATRIX::setValues(o.matrix, kAA / 20.0, 0, 0, kAA / 20.0, 0, 0);
    o.aaFactor = kAA;
    o.version = d.version;
    ShapeDrawing out;
    drawCommandList(g, out, o);
    // Read after the walk: the flag has to be set exactly when a fill was begun and no endFill
    // followed.
    EXPECT_EQ(g.implicitlyClosed != 0, d.fill != Drawing::None && !d.closeFill) << d.name;
    cv.raster.addShape(out.edges, out.colours, nullptr);
    cv.raster.paintToSurface();
    // The raster holds out.edges until it has painted, so they go back to the allocator here and
    // not straight after addShape.
    out.release(allocator);
    return cv.pixels;
}

std::vector<uint32_t> drawCairo(const Drawing& d, bool black)
{
    std::vector<uint32_t> pixels(size_t(kW) * kH, 0);
    // cairo draws straight into the vector's memory, so the vector must not be resized while the
    // surface exists. ARGB32 is a native-endian 32-bit word, which lets compare use the same
    // shifts on both images.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    auto path = [&](bool forFill) {
        cairo_new_path(cr);
        // The current point, kept by hand because converting a quadratic curve needs its start.
        double x = 0, y = 0;
        for (const Step& s : d.steps) {
            switch (s.op) {
            case Step::Move:
                // On the first Move there is no current point and the call has no effect; on a
                // later one it closes the subpath just ended. Strokes skip it, since a closing
                // line would show.
                if (forFill)
                    cairo_close_path(cr);
                cairo_move_to(cr, s.p[0], s.p[1]);
                x = s.p[0], y = s.p[1];
                break;
            case Step::Line: cairo_line_to(cr, s.p[0], s.p[1]); x = s.p[0], y = s.p[1]; break;
            case Step::Quad:
                // cairo has no quadratic curve, so it is raised to an identical cubic whose
                // controls lie two thirds of the way from each end to the quadratic control. From
                // (20, 60) by (80, -20) to (140, 60) the controls are (60, 6.67) and (100, 6.67).
                cairo_curve_to(cr, x + 2 * (s.p[0] - x) / 3, y + 2 * (s.p[1] - y) / 3, s.p[2] + 2 * (s.p[0] - s.p[2]) / 3,
                               s.p[3] + 2 * (s.p[1] - s.p[3]) / 3, s.p[2], s.p[3]);
                x = s.p[2], y = s.p[3];
                break;
            case Step::Cubic:
                cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
                x = s.p[4], y = s.p[5];
                break;
            }
        }
        if (forFill)
            cairo_close_path(cr);
    };
    if (d.fill != Drawing::None) {
        cairo_pattern_t* pattern = nullptr;
        if (black || d.fill == Drawing::Solid) {
            uint32_t c = black ? 0 : d.rgb;
            cairo_set_source_rgb(cr, (c >> 16 & 255) / 255.0, (c >> 8 & 255) / 255.0, (c & 255) / 255.0);
        } else {
            pattern = cairo_pattern_create_linear(20, 0, 140, 0);
            cairo_pattern_add_color_stop_rgb(pattern, 0, 1, 0, 0);
            cairo_pattern_add_color_stop_rgb(pattern, 1, 0, 0, 1);
            cairo_matrix_t corner;
            // cairo samples a gradient at pixel centres; the shift maps x + 0.5 to x, so both
            // sides evaluate it at the pixel's corner.
            cairo_matrix_init_translate(&corner, -0.5, -0.5);
            cairo_pattern_set_matrix(pattern, &corner);
            cairo_set_source(cr, pattern);
        }
        if (d.triangles.empty()) {
            path(true);
            // Single commands have pathWinding 0 and take the even-odd rule here, the same as a
            // batch with winding 1.
            cairo_set_fill_rule(cr, d.pathWinding == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        } else {
            // Each triangle on its own: overlaps stay filled.
            for (size_t t = 0; t + 2 < d.triangles.size(); t += 3) {
                cairo_new_path(cr);
                // After cairo_new_path the first cairo_line_to acts as a move, so no separate move
                // is needed.
                for (int k = 0; k < 3; ++k)
                    cairo_line_to(cr, d.triangles[t + k].x, d.triangles[t + k].y);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        if (pattern)
            cairo_pattern_destroy(pattern);
    }
    if (d.lineWidth > 0) {
        uint32_t c = black ? 0 : 0x202020;
        cairo_set_source_rgb(cr, (c >> 16 & 255) / 255.0, (c >> 8 & 255) / 255.0, (c & 255) / 255.0);
        // cairo_fill has consumed the path, and the stroke needs it without the closing lines, so
        // it is built again.
        path(false);
        // The width the stroke gets through the object matrix's width rule.
        MATRIX m;
        MATRIX::setIdentity(m, false);
        MATRIX::setValues(m, kAA / 20.0, 0, 0, kAA / 20.0, 0, 0);
        // Width 5 is 100 twips, 20 device units, and so 5 pixels again.
        cairo_set_line_width(cr, MATRIX::transformDistance(m, tw(d.lineWidth)) / double(kAA));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}

// Coverage of a black-on-white pixel (green channel).
double ink(uint32_t p) { return 1.0 - ((p >> 8) & 255) / 255.0; }

// The smallest and largest cairo coverage over the 3 x 3 block around (x, y).
void neighbourhood(const std::vector<uint32_t>& px, int x, int y, double& lo, double& hi)
{
    lo = 1, hi = 0;
    // The block is clipped at the borders, so a corner pixel is judged by four pixels.
    for (int j = std::max(0, y - 1); j <= std::min(kH - 1, y + 1); ++j) {
        for (int i = std::max(0, x - 1); i <= std::min(kW - 1, x + 1); ++i) {
            double v = ink(px[size_t(j) * kW + i]);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
}

void compare(const Drawing& d)
{
    SCOPED_TRACE(d.name);
    auto ours = drawOurs(d, true), ref = drawCairo(d, true);
    double total = 0, totalRef = 0;
    int stray = 0, holes = 0, solidInside = 0;
    std::vector<char> inside(ours.size(), 0);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            size_t k = size_t(y) * kW + x;
            total += ink(ours[k]);
            totalRef += ink(ref[k]);
            double lo, hi;
            neighbourhood(ref, x, y, lo, hi);
            // One level of rounding is let through: green 254 passes and 253 counts as stray.
            if (hi == 0 && ink(ours[k]) > 1.5 / 255)
                ++stray;
            // Comparing with 1 is exact, because green 0 gives 1.0 - 0.0.
            if (lo == 1) {
                inside[k] = 1;
                ++solidInside;
                if (ink(ours[k]) < 253.5 / 255)
                    ++holes;
            }
        }
    }
    // Keeps the checks from passing on an empty drawing, and ensures that totalRef is not zero in
    // the division below.
    ASSERT_GT(solidInside, 20);
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_LT(std::fabs(total - totalRef) / totalRef, d.tolerance) << total << " vs " << totalRef;

    auto oursC = drawOurs(d, false), refC = drawCairo(d, false);
    int worst = 0;
    for (size_t k = 0; k < oursC.size(); ++k) {
        // Edge pixels mix fill and background by coverage, so colour is compared just where
        // cairo's whole neighbourhood is covered.
        if (!inside[k])
            continue;
        for (int s : {0, 8, 16})
            worst = std::max(worst, std::abs(int(oursC[k] >> s & 255) - int(refC[k] >> s & 255)));
    }
    EXPECT_LE(worst, d.delta);
}

TEST(CommandListVsCairo, EveryCommandKind)
{
    // Both rectangles of the hole case run in the same direction, so a non-zero fill would cover
    // the hole and fail.
    const Drawing drawings[] = {
        {"lines and quadratic curves",
         {{Step::Move, {20, 20}}, {Step::Line, {120, 15.5}}, {Step::Quad, {150, 60, 118.3, 104}},
          {Step::Line, {30.2, 100}}, {Step::Quad, {5, 60, 20, 20}}}},
        {"cubic curves",
         {{Step::Move, {20, 60}}, {Step::Cubic, {20, -10, 140, -10, 140, 60}},
          {Step::Cubic, {140, 130, 60, 80, 20, 60}}}},
        {"a move inside a fill starts a new subpath (even-odd hole)",
         {{Step::Move, {10, 10}}, {Step::Line, {150, 10}}, {Step::Line, {150, 110}}, {Step::Line, {10, 110}},
          {Step::Move, {50, 40}}, {Step::Line, {110, 40}}, {Step::Line, {110, 80}}, {Step::Line, {50, 80}}}},
        {"a fill left open is closed at the end",
         {{Step::Move, {30, 20}}, {Step::Line, {140, 40}}, {Step::Quad, {100, 110, 25, 95}}},
         Drawing::Solid, 0xc04020, 0, false},
        {"linear gradient fill",
         {{Step::Move, {10, 10}}, {Step::Line, {150, 10}}, {Step::Line, {150, 110}}, {Step::Line, {10, 110}}},
         Drawing::Linear, 0, 0, true, 5},
    };
    for (const Drawing& d : drawings)
        compare(d);
}

TEST(CommandListVsCairo, LineStyles)
{
    Drawing polyline{"round-joined polyline with a curve",
                     {{Step::Move, {20, 100}}, {Step::Line, {50, 20}}, {Step::Line, {90, 90}},
                      {Step::Quad, {130, 10, 145, 100}}},
                     Drawing::None};
    polyline.lineWidth = 5;
    polyline.tolerance = 0.015;
    Drawing cubicLine{"stroked cubic", {{Step::Move, {15, 90}}, {Step::Cubic, {40, -20, 120, 140, 145, 30}}}, Drawing::None};
    cubicLine.lineWidth = 10;
    cubicLine.tolerance = 0.015;
    // The last line returns to the start explicitly, because drawCairo leaves stroked paths open
    // and would otherwise lack the left side.
    Drawing both{"filled and stroked",
                 {{Step::Move, {30, 30}}, {Step::Line, {130, 30}}, {Step::Line, {130, 90}}, {Step::Line, {30, 90}},
                  {Step::Line, {30, 30}}}};
    both.lineWidth = 4;
    both.tolerance = 0.015;
    // Widths whose device width is even: the stroker offsets each side by
    // half the width in whole device units.
    for (const Drawing& d : {polyline, cubicLine, both})
        compare(d);
}

} // namespace

namespace {

TEST(CommandListVsCairo, PathAndTriangleBatches)
{
    // Each step turns 144 degrees, so five steps make two full turns and end at the start. The
    // middle pentagon is wound twice: even-odd leaves it empty, non-zero fills it.
    std::vector<Step> star;
    for (int i = 0; i <= 5; ++i) {
        double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({i == 0 ? Step::Move : Step::Line, {80 + 52 * std::cos(a), 60 + 52 * std::sin(a)}});
    }
    Drawing evenOdd{"star path, even-odd", star};
    evenOdd.pathWinding = 1;
    Drawing nonZero{"star path, non-zero", star};
    nonZero.pathWinding = 2;
    Drawing curves{"path with quadratic and cubic curves",
                   {{Step::Move, {20, 60}}, {Step::Quad, {80, -20, 140, 60}}, {Step::Cubic, {120, 140, 40, 140, 20, 60}}}};
    curves.pathWinding = 2;
    Drawing tris{"overlapping triangles", {}};
    // The two triangles overlap, so treating them as one even-odd path would leave a gap where
    // they cross.
    tris.triangles = {{10, 10}, {120, 20}, {30, 100}, {50, 30}, {150, 60}, {70, 110}};
    tris.closeFill = true;
    for (const Drawing& d : {evenOdd, nonZero, curves, tris})
        compare(d);
}

} // namespace
