// Gradient and bitmap fills of recorded drawings against the same fills of
// a DefineShape3 drawn by the shape path (swfrender's calls): a 200 x 100
// pixel rectangle per case, painted at factor 4 on the same background,
// must come out the same pixel for pixel (within one level).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/DrawCommandList.h"
#include "render/raster/GraphicsCommands.h"
#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/support/SwfWriter.h"
#include "tools/swfrender/ShapeRender.h"

using namespace coreplayer;

namespace {

constexpr int kAA = 4;
constexpr uint32_t kBackground = 0xE0F0D0;
constexpr int32_t kW = 4000, kH = 2000; // twips

// The rectangle in a DefineShape3 with one fill, rendered by the shape path.
swfrender::RenderedShape shapePicture(const qeltest::FillStyle& fill, RFillBitmap* bitmap)
{
    qeltest::ShapeWriter shape(3);
    int f = shape.addFill(fill);
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(f).end();
    // The writer takes each lineTo as a step from the last point, while listPicture passes corner
    // positions. Going right, down, left and up keeps the inside on the right of each edge, the
    // side fill1 paints.
    shape.lineTo(kW, 0).lineTo(0, kH).lineTo(-kW, 0).lineTo(0, -kH).endShape();
    qeltest::SwfMovie movie(10);
    const int32_t bounds[4] = {0, kW, 0, kH};
    movie.tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, shape));
    movie.showFrame();
    swfrender::RenderedShape out;
    std::string error;
    // Only id 9 resolves to a bitmap, the id the bitmap test gives its fill. ASSERT can't be used
    // here, since the function returns a value.
    EXPECT_TRUE(swfrender::renderShape(movie.build(), 1, 1.0, kAA, kBackground, out, error,
                                       [bitmap](uint16_t id) { return id == 9 ? bitmap : nullptr; }))
        << error;
    return out;
}

// The same rectangle recorded in a command list and drawn through it.
swfrender::RenderedShape listPicture(GraphicsCommands& g)
{
    // The caller must have begun a fill in g already; only the path and the end of the fill are
    // added here.
    g.moveTo(nullptr, 0, 0);
    g.lineTo(nullptr, kW, 0);
    g.lineTo(nullptr, kW, kH);
    g.lineTo(nullptr, 0, kH);
    g.lineTo(nullptr, 0, 0);
    g.endFill(nullptr);
    swfrender::RenderedShape out;
    out.width = kW / 20;
    out.height = kH / 20;
    out.pixels.assign(size_t(out.width) * out.height, 0);
    RSurface surface;
    surface.pixels = reinterpret_cast<uint8_t*>(out.pixels.data());
    surface.rowBytes = out.width * 4;
    surface.width = out.width;
    surface.height = out.height;
    surface.format = 1;
    RRasterizer raster(kAA);
    raster.setContentVersion(10);
    raster.attach(&surface, nullptr, kAA);
    raster.reset();
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    CommandListOptions o;
    o.raster = &raster;
    o.allocator = &allocator;
    // Maps twips to subpixels: 4 / 20 = 0.2, so 4000 twips become 800 steps, four for each of 200
    // pixels. The scale must use the same factor as the rasterizer, or the shape comes out at the
    // wrong size.
    MATRIX::setValues(o.matrix, kAA / 20.0, 0, 0, kAA / 20.0, 0, 0);
    o.aaFactor = kAA;
    o.version = 10;
    drawCommandList(g, drawing, o);
    // Blue goes first: 0xE0F0D0 becomes D0, F0, E0.
    uint8_t bg[3] = {uint8_t(kBackground & 255), uint8_t(kBackground >> 8 & 255), uint8_t(kBackground >> 16 & 255)};
    raster.addBackground(bg, 2, nullptr, 0);
    raster.addShape(drawing.edges, drawing.colours, nullptr);
    raster.paintToSurface();
    // Released only after painting, since the rasterizer has been given the edges and colours of
    // this drawing.
    drawing.release(allocator);
    return out;
}

// Counts the pixels in which a channel differs by more than one level. Unequal sizes give -1,
// which fails the callers' comparison with 0 and keeps the loop from indexing past the shorter
// picture.
int mismatches(const swfrender::RenderedShape& a, const swfrender::RenderedShape& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height)
        return -1;
    int bad = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            if (std::abs(int(a.pixels[i] >> s & 255) - int(b.pixels[i] >> s & 255)) > 1) {
                // Only the first three bad pixels are printed, but the count goes on. The break
                // makes a pixel count once, however many channels differ.
                if (++bad <= 3)
                    ADD_FAILURE() << "pixel " << i % size_t(a.width) << "," << i / size_t(a.width) << " " << std::hex
                                  << a.pixels[i] << " against " << b.pixels[i];
                break;
            }
    return bad;
}

MATRIX fixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
{
    return MATRIX{a, b, c, d, tx, ty, 0};
}

TEST(DrawCommandListFills, GradientsMatchTheShapePath)
{
    struct Case {
        const char* name;
        int kind;         // list kind: 1 linear, 0 radial
        uint8_t swfType;  // 0x10, 0x12, 0x13
        uint32_t flags;   // list flags word
        uint8_t spread;   // SWF spread
        uint8_t interpolation;
        // Integer division leaves the focal values unchanged: 128 * 256 / 255 = 128 and -200 * 256
        // / 255 = -200. The list holds -200 as nine-bit two's complement, 312.
        int16_t focal;    // SWF 8.8
        // 16.16 terms over the SWF gradient square, 32768 units wide. 8000 gives 8000 / 65536 *
        // 32768 = 4000 twips, the whole width; 2000 gives 1000 twips, so four ramp widths fit
        // across.
        int32_t a, b, c, d;
    };
    // Focal ratio 0.5: 128 in the list's nine bits, 128 * 256 / 255 in 8.8.
    const Case cases[] = {
        {"linear", 1, 0x10, 0, 0, 0, 0, 8000, 0, 0, 4000},
        {"linear reflect", 1, 0x10, 0x800, 1, 0, 0, 2000, 0, 0, 4000},
        {"linear repeat rotated", 1, 0x10, 0x1000, 2, 0, 0, 1400, 1400, -1400, 1400},
        {"linear in linear RGB", 1, 0x10, 0x200, 0, 1, 0, 8000, 0, 0, 4000},
        {"radial", 0, 0x12, 0, 0, 0, 0, 8000, 0, 0, 4000},
        {"radial repeat", 0, 0x12, 0x1000, 2, 0, 0, 3000, 0, 0, 3000},
        {"focal reflect", 0, 0x13, 0x800 | 128, 1, 0, 128 * 256 / 255, 4000, 0, 0, 4000},
        {"focal behind", 0, 0x13, 0x1FF & uint32_t(-200), 0, 0, -200 * 256 / 255, 6000, 1000, -1000, 3000},
    };
    const uint32_t colours[3] = {0xFF0000, 0x00C000, 0x2040FF};
    const float alphas[3] = {100, 50, 100};
    const uint32_t ratios[3] = {0, 100, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qeltest::FillStyle fill;
        fill.type = c.swfType;
        fill.matrix = qeltest::Matrix::general(c.a, c.b, c.c, c.d, kW / 2, kH / 2);
        fill.spread = c.spread;
        fill.interpolation = c.interpolation;
        fill.focalPoint = c.focal;
        for (int i = 0; i < 3; ++i)
            fill.gradient.push_back({uint8_t(ratios[i]), (i == 1 ? 0x80000000u : 0xFF000000u) | colours[i]});
        swfrender::RenderedShape want = shapePicture(fill, nullptr);

        GraphicsCommands g;
        // The fill must be begun before listPicture adds the path to the same list.
        ASSERT_TRUE(g.beginGradientFill(nullptr, c.kind, 3, colours, alphas, ratios,
                                        fixed(c.a, c.b, c.c, c.d, kW / 2, kH / 2), false, c.flags, false));
        EXPECT_EQ(mismatches(listPicture(g), want), 0);
    }
}

TEST(DrawCommandListFills, BitmapFillsMatchTheShapePath)
{
    std::vector<uint32_t> argb(12 * 8);
    // Red steps by 21 up to 231 and green by 32 up to 224, so both stay within a byte and no two
    // texels are alike. A shifted or mirrored bitmap therefore shows up.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            argb[size_t(y * 12 + x)] = 0xFF000000u | uint32_t(x * 21) << 16 | uint32_t(y * 32) << 8 | ((x ^ y) & 1) * 200;
    struct Case {
        const char* name;
        bool clip, smooth;
        int32_t a, b, c, d, tx, ty;
    };
    // Scales are twips per texel in 16.16: 5 * 20 makes a texel five pixels wide, so the bitmap
    // covers 60 x 40 pixels and repeats. The clipped one covers 84 x 32 from pixel 15,10 and ends
    // inside the rectangle, so the area around it is compared too.
    const Case cases[] = {
        {"repeated", false, false, 5 * 20 << 16, 0, 0, 5 * 20 << 16, 0, 0},
        {"clipped", true, false, 7 * 20 << 16, 0, 0, 4 * 20 << 16, 300, 200},
        {"smoothed", false, true, 9 * 20 << 16, 0, 0, 6 * 20 << 16, 0, 0},
        {"rotated", false, false, 60 << 16, 50 << 16, -50 << 16, 60 << 16, 1500, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = std::make_shared<rastertest::TestPixels>(12, 8, argb, SamplerBitmap::kArgb, false);
        // Bit 0 means clipped and bit 1 means not smoothed, hence the inverted test. Repeated
        // gives 0x42, clipped 0x43 and smoothed 0x40.
        qeltest::FillStyle fill = qeltest::FillStyle::bitmap(
            9, qeltest::Matrix::general(c.a, c.b, c.c, c.d, c.tx, c.ty), uint8_t(0x40 | (c.clip ? 1 : 0) | (c.smooth ? 0 : 2)));
        swfrender::RenderedShape want = shapePicture(fill, bitmap.get());

        GraphicsCommands g;
        g.bitmapFill(nullptr, bitmap, fixed(c.a, c.b, c.c, c.d, c.tx, c.ty), c.clip, c.smooth, false);
        EXPECT_EQ(mismatches(listPicture(g), want), 0);
    }
}

} // namespace
