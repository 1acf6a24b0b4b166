// swfrender draws a shape filled with a movie's lossless bitmap as cairo
// draws the same bitmap over the same rectangle; fills of bitmaps it cannot
// decode stay solid red.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "tests/support/SwfWriter.h"
#include "tools/swfrender/MovieBitmaps.h"
#include "tools/swfrender/ShapeRender.h"

using namespace qeltest;

namespace {

constexpr int kW = 160, kH = 120, kTexW = 5, kTexH = 6;

// Stays opaque, so straight and premultiplied colour are the same words and can go both into the
// movie and to cairo. The largest products, 240 and 250, still fit a byte; texel(1, 0) is
// 0xFF3C00C8.
uint32_t texel(int x, int y) { return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 50) << 8 | uint32_t((x ^ y) & 1) * 200; }

std::vector<uint8_t> losslessBody(uint16_t id) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < kTexH; ++y)
        for (int x = 0; x < kTexW; ++x) {
            // Written byte by byte as alpha, red, green, blue, so the movie's order doesn't depend
            // on the host's endianness.
            uint32_t w = texel(x, y);
            raw.insert(raw.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
        }
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    // On entry n is the buffer's capacity, afterwards the bytes written, hence the resize.
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    // Little-endian id, format 5 (32-bit pixels), then 16-bit width and height. The high size
    // bytes are fixed at 0, so both sides must stay below 256.
    const uint8_t header[7] = {uint8_t(id), uint8_t(id >> 8), 5, kTexW, 0, kTexH, 0};
    z.insert(z.begin(), header, header + 7);
    return z;
}

// A rectangle (10, 10)-(150, 110) pixels filled with bitmap 3: texels 4
// pixels wide, the bitmap's origin at (30, 20), repeating, not smoothed.
std::vector<uint8_t> movie(int bitmapTag, const std::vector<uint8_t>& bitmapBody) {
    ShapeWriter shape(3);
    // Shape units are twentieths of a pixel: a 16.16 scale of 80 is 4 pixels a texel, and 600, 400
    // is (30, 20).
    int fill = shape.addFill(FillStyle::bitmap(3, Matrix::scale(80 << 16, 80 << 16, 600, 400), 0x42));
    shape.startRecords();
    shape.styleChange().moveTo(200, 200).fill1(fill).end();
    // Each step is relative to the last point and the four sum to zero, closing the outline: 2800
    // / 20 = 140 pixels across.
    shape.lineTo(2800, 0).lineTo(0, 2000).lineTo(-2800, 0).lineTo(0, -2000).endShape();
    SwfMovie m(10);
    m.tag(bitmapTag, bitmapBody);
    const int32_t bounds[4] = {0, kW * 20, 0, kH * 20};
    m.tag(tags::kDefineShape3, defineShapeBody(7, bounds, shape));
    m.showFrame();
    return m.build();
}

} // namespace

TEST(SwfrenderBitmapFill, LosslessBitmapDrawsAsCairoDrawsIt) {
    std::vector<uint8_t> swf = movie(36, losslessBody(3));
    swfrender::MovieBitmaps bitmaps(swf);
    swfrender::RenderedShape out;
    std::string error;
    ASSERT_TRUE(swfrender::renderShape(swf, 7, 1.0, 4, 0xFFFFFF, out, error,
                                       [&](uint16_t id) { return bitmaps.find(id); }))
        << error;
    ASSERT_EQ(out.width, kW);
    EXPECT_TRUE(bitmaps.warnings.empty());

    // Cairo draws in these vectors' own memory, so neither may be resized while its surface lives.
    std::vector<uint32_t> tex, ref(size_t(kW) * kH, 0);
    for (int y = 0; y < kTexH; ++y)
        for (int x = 0; x < kTexW; ++x) tex.push_back(texel(x, y));
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(ref.data()),
                                                             CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tex.data()),
                                                                 CAIRO_FORMAT_ARGB32, kTexW, kTexH, kTexW * 4);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
    cairo_matrix_t m;
    // A pattern matrix maps the page to the image, the inverse of the movie's fill matrix. The
    // translation applies first: pixel (34, 20) becomes (4, 0), then texel (1, 0).
    cairo_matrix_init_scale(&m, 0.25, 0.25);
    cairo_matrix_translate(&m, -30, -20);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 10, 10, 140, 100);
    cairo_fill(cr);
    cairo_surface_flush(s);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_destroy(s);

    int differing = 0;
    // Leaves out the rectangle's outermost pixel ring, so edge coverage can't count as a
    // difference.
    for (int y = 11; y < 109; ++y)
        for (int x = 11; x < 149; ++x) differing += (out.pixels[size_t(y) * kW + x] & 0xFFFFFF) != (ref[size_t(y) * kW + x] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(out.pixels[2 * kW + 2] & 0xFFFFFF, 0xFFFFFFu); // background outside the rectangle
}

TEST(SwfrenderBitmapFill, UndecodedBitmapStaysSolidRed) {
    // Bitmap id 3, as the fill expects, then JPEG start and end markers with no image between.
    std::vector<uint8_t> jpeg = {3, 0, 0xFF, 0xD8, 0xFF, 0xD9};
    std::vector<uint8_t> swf = movie(21, jpeg);
    swfrender::MovieBitmaps bitmaps(swf);
    swfrender::RenderedShape out;
    std::string error;
    ASSERT_TRUE(swfrender::renderShape(swf, 7, 1.0, 4, 0xFFFFFF, out, error,
                                       [&](uint16_t id) { return bitmaps.find(id); }));
    // Pixel (80, 60) is the rectangle's centre.
    EXPECT_EQ(out.pixels[60 * kW + 80] & 0xFFFFFF, 0xFF0000u);
    ASSERT_EQ(bitmaps.warnings.size(), 1u);
}
