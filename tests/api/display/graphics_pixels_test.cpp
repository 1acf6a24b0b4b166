// Pixels of the drawing API against cairo: GraphicsPixels draws a triangle,
// a fill closed by a curve, a circle, a rectangle and a round-ended stroke
// in black on the white stage; the host program renders the stage to a PNG
// and cairo draws the same paths (the circle as a true arc). The checks are
// the rasteriser's against cairo: nothing outside the 1-pixel dilation of
// cairo's coverage, no hole inside its 1-pixel erosion, total coverage
// within 1.5 percent (the tolerance of the stroked fixtures there).
#ifdef QEL_HAVE_CAIRO

#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/loader_host.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 220;

std::vector<double> cairoCoverage() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_move_to(cr, 20, 20);
    cairo_line_to(cr, 120, 30);
    cairo_line_to(cr, 60, 110);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The quadratic from (140, 20) through control (210, 60) to (140, 100).
    auto quad = [&](double x0, double y0, double cx, double cy, double x1, double y1) {
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                       y1 + 2.0 / 3 * (cy - y1), x1, y1);
    };
    cairo_move_to(cr, 140, 20);
    quad(140, 20, 210, 60, 140, 100);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 60, 170, 30, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_rectangle(cr, 230, 20, 60, 40);
    cairo_fill(cr);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 130, 140);
    cairo_line_to(cr, 200, 190);
    cairo_line_to(cr, 210, 140);
    cairo_stroke(cr);
    cairo_surface_flush(surface);
    std::vector<double> out(size_t(kW) * kH);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            out[size_t(y) * kW + x] = 1.0 - ((p >> 8) & 255) / 255.0;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

TEST(GraphicsPixelsTest, DrawingApiMatchesCairo) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("draw.swf"), loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/GraphicsPixels.swf"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 1 --trace --png out.png draw.swf");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(run.out, "drawn\n") << run.err;
    std::string png = loaderTest::readFile(dir.file("out.png"));
    coreplayer::ImagePixels ours;
    coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(decoder.readHeader() && decoder.decode(ours)) << run.err;
    ASSERT_GE(ours.width, kW);
    ASSERT_GE(ours.height, kH);
    ASSERT_EQ(ours.argb[0] & 0xFFFFFF, 0xFFFFFFu) << "the stage is white";

    std::vector<double> ref = cairoCoverage();
    auto mine = [&](int x, int y) { return 1.0 - ((ours.argb[size_t(y) * size_t(ours.width) + x] >> 8) & 255) / 255.0; };
    auto theirs = [&](int x, int y) { return ref[size_t(y) * kW + x]; };
    auto around = [&](int x, int y, const std::function<bool(int, int)>& test) {
        for (int j = y - 1; j <= y + 1; ++j)
            for (int i = x - 1; i <= x + 1; ++i)
                if (i >= 0 && j >= 0 && i < kW && j < kH && !test(i, j))
                    return false;
        return true;
    };
    double sumOurs = 0, sumCairo = 0;
    int outside = 0, holes = 0, interior = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            sumOurs += mine(x, y);
            sumCairo += theirs(x, y);
            if (around(x, y, [&](int i, int j) { return theirs(i, j) == 0; }) && mine(x, y) > 1.5 / 255) {
                if (++outside < 5)
                    ADD_FAILURE() << "painted outside at " << x << "," << y;
            }
            if (around(x, y, [&](int i, int j) { return theirs(i, j) == 1; })) {
                ++interior;
                if (mine(x, y) < 253.5 / 255 && ++holes < 5)
                    ADD_FAILURE() << "hole at " << x << "," << y;
            }
        }
    EXPECT_GT(interior, 5000);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_LT(std::fabs(sumOurs - sumCairo) / sumCairo, 0.015) << "ours " << sumOurs << " cairo " << sumCairo;
}

} // namespace

#endif
