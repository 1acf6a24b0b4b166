// The shader filter over a filter chain: shading at pixel centres of the
// unextended source, extensions, the transparent border around the source,
// widths that are not a multiple of four, and equality of clones; the
// blend shader over spans of wide pixels.
#include <gtest/gtest.h>

#include <vector>

#include "render/bitmap/ShaderBlend.h"
#include "render/bitmap/ShaderByteCode.h"
#include "render/bitmap/ShaderFilter.h"
#include "tests/support/ShaderAssembler.h"

using namespace coreplayer;

namespace {

// Output pixel (x, y) is the source pixel (x - 1, y).
const char* const kShift = "version 1\nparam in float2 f0.xy _OutCoord\nparam out float4 f3 dst\ntexture 0 4 src\n"
                           "load f1.x, -1\nload f1.y, 0\nadd f1.xy, f0.xy\nsample f3, f1.xy, t0\n";

// Takes a listing through the assembler, reader and translator into a filter that owns nothing but
// the program and an id. It uses EXPECT because the ASSERT macros return without a value and
// cannot stand in a function that returns one.
std::unique_ptr<ShaderFilter> shaderFilter(const char* listing)
{
    std::vector<uint8_t> bytes = qeltest::assembleShader(listing);
    ShaderByteCode code;
    ShaderTranslation t;
    EXPECT_TRUE(code.read(bytes.data(), bytes.size(), nullptr));
    EXPECT_TRUE(translateShader(code, {}, t, nullptr));
    auto f = std::make_unique<ShaderFilter>();
    f->program = t.program;
    // The id takes part in equals(), as BoundsCloneAndMissingProgram shows, and is set here by
    // hand.
    f->shader = 1;
    return f;
}

TEST(ShaderFilter, ShadesEachPixelOfTheGrownArea)
{
    const int W = 6, H = 3;
    // Column 3 is translucent and the rest opaque. Its colour bytes 0x40, 0x20 and 0x10 stay below
    // the alpha of 0x80, as premultiplied pixels must, so the round trip through floats has to
    // return it unchanged.
    std::vector<uint32_t> px;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px.push_back(x == 3 ? 0x80402010u : 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 90) << 8 | 7u);
    FilterSurface src;
    src.pixels = px.data();
    src.width = W;
    src.height = H;
    src.rowBytes = W * 4;
    struct Case {
        int32_t left, right, top, bottom;
    };
    // With a source of 6 by 3 these give output widths of 6, 7, 9, 12 and 9, with and without a
    // remainder after groups of four, and the fourth case also grows the height to 6.
    const Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {2, 1, 0, 0}, {3, 3, 1, 2}, {0, 3, 0, 0}};
    for (const Case& c : cases) {
        // Built anew for each case because the list below takes ownership of it.
        auto f = shaderFilter(kShift);
        f->leftExtension = c.left;
        f->rightExtension = c.right;
        f->topExtension = c.top;
        f->bottomExtension = c.bottom;
        FilterList list;
        list.append(std::move(f));
        FilterBuffer out;
        int32_t ox = 0, oy = 0;
        ASSERT_TRUE(list.render(src, out, ox, oy, FilterScale{}, FilterEnv{}));
        ASSERT_EQ(out.surface.width, W + c.left + c.right);
        ASSERT_EQ(out.surface.height, H + c.top + c.bottom);
        // The offsets tell where the source's first pixel lies in the grown output, so they equal
        // the left and top extensions.
        EXPECT_EQ(ox, c.left);
        EXPECT_EQ(oy, c.top);
        for (int y = 0; y < out.surface.height; ++y)
            for (int x = 0; x < out.surface.width; ++x) {
                // Undoes the extension, then the shift by one. With a left extension of 2, output
                // x = 2 maps to source -1 and is transparent, and x = 3 maps to source 0. Without
                // a right extension the last source column falls off the output.
                int sx = x - c.left - 1, sy = y - c.top;
                uint32_t want = sx >= 0 && sx < W && sy >= 0 && sy < H ? px[size_t(sy * W + sx)] : 0u;
                EXPECT_EQ(out.surface.at(x, y), want) << "extensions " << c.left << "," << c.right << " at " << x
                                                      << "," << y;
            }
    }
}

// A source rectangle inside the source: its first pixel lands at the
// destination rectangle's start, and a shader sampling left of it reads the
// source's own pixel there; only left of the source itself is transparent.
TEST(ShaderFilter, SamplesBesideTheSourceRectangleReadTheSource)
{
    // Opaque everywhere, so a 0 in the result can only mean a sample outside the source.
    const int W = 6, H = 3;
    std::vector<uint32_t> px;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px.push_back(0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 90) << 8 | 7u);
    FilterSurface src{px.data(), W, H, W * 4, FilterSurface::kFormatPremultiplied};
    struct Case {
        SRECT srcRect;
        int32_t dx, dy;
    };
    // The rectangles are given as xmin, xmax, ymin, ymax. Two start at x = 2 and x = 1, where the
    // pixel to the left exists, and the middle one starts at 0, where it does not. Each is placed
    // so that it fits into the 8 by 5 destination.
    const Case cases[] = {{{2, 5, 1, 3}, 1, 0}, {{0, 3, 0, 2}, 4, 2}, {{1, 6, 0, 3}, 0, 1}};
    for (const Case& c : cases) {
        const int DW = 8, DH = 5;
        // Refilled for every case with a colour the source does not contain, to show any write
        // beyond the placed rectangle.
        std::vector<uint32_t> dst(DW * DH, 0x11223344u);
        FilterSurface d{dst.data(), DW, DH, DW * 4, FilterSurface::kFormatPremultiplied};
        auto f = shaderFilter(kShift);
        const int32_t w = rectWidth(c.srcRect), h = rectHeight(c.srcRect);
        SRECT place{c.dx, c.dx + w, c.dy, c.dy + h};
        // The whole source's bounds go in next to the smaller rectangle; a filter that clipped its
        // samples to the rectangle would return 0 in the first column of the first and third
        // cases.
        ASSERT_TRUE(f->apply(src, c.srcRect, d, place, src.bounds(), FilterScale{}, FilterEnv{}));
        for (int y = 0; y < DH; ++y)
            for (int x = 0; x < DW; ++x) {
                uint32_t want = 0x11223344u;
                if (x >= place.xmin && x < place.xmax && y >= place.ymin && y < place.ymax) {
                    // For the first case, destination (1, 0) is source (1, 1): red 40, green 90,
                    // so 0xFF285A07.
                    int sx = c.srcRect.xmin + (x - place.xmin) - 1, sy = c.srcRect.ymin + (y - place.ymin);
                    want = sx >= 0 ? px[size_t(sy * W + sx)] : 0u;
                }
                EXPECT_EQ(dst[size_t(y * DW + x)], want) << "source x " << c.srcRect.xmin << " at " << x << "," << y;
            }
    }
}

TEST(ShaderFilter, BoundsCloneAndMissingProgram)
{
    ShaderFilter f;
    f.leftExtension = f.rightExtension = f.topExtension = f.bottomExtension = 5;
    FilterScale scaled{3, 3};
    // The extension is not multiplied by the scale: 5 grows 0..10 to -5..15 even at a scale of 3.
    SRECT g = f.growBounds(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, 1, scaled);
    EXPECT_EQ(g.xmin, -5);
    EXPECT_EQ(g.xmax, 15);
    EXPECT_EQ(g.ymin, -5);
    EXPECT_EQ(g.ymax, 15);
    f.shader = 42;
    // The filter has no program yet, so equality here rests on the id and the extensions.
    auto copy = f.clone();
    EXPECT_TRUE(copy->equals(f));
    ShaderFilter other;
    other.shader = 43;
    EXPECT_FALSE(other.equals(f));

    // Without a program nothing is written, and the chain still succeeds.
    std::vector<uint32_t> px(4, 0xFFFFFFFFu), dst(4, 0x12345678u);
    FilterSurface s{px.data(), 2, 2, 8, FilterSurface::kFormatPremultiplied};
    FilterSurface d{dst.data(), 2, 2, 8, FilterSurface::kFormatPremultiplied};
    ShaderFilter empty;
    EXPECT_TRUE(empty.apply(s, s.bounds(), d, d.bounds(), s.bounds(), FilterScale{}, FilterEnv{}));
    for (uint32_t w : dst)
        EXPECT_EQ(w, 0x12345678u);
}

} // namespace

namespace {

// A blend shader multiplying the layer into the background, against the
// product computed here; a layer of one constant pixel; 7 pixels run as
// four lanes and three.
TEST(ShaderBlend, MultipliesTheLayerIntoTheBackground)
{
    // Texture 0 is the background and texture 1 the layer, and that order is what ShaderBlend::run
    // fills in; both are sampled at the same coordinate.
    std::vector<uint8_t> bytes = qeltest::assembleShader(
        "version 1\nparam in float2 f0.xy _OutCoord\nparam out float4 f3 dst\ntexture 0 4 background\n"
        "texture 1 4 layer\nsample f1, f0.xy, t0\nsample f2, f0.xy, t1\nmul f1, f2\nmov f3, f1\n");
    ShaderByteCode code;
    ShaderTranslation t;
    ASSERT_TRUE(code.read(bytes.data(), bytes.size(), nullptr));
    ASSERT_TRUE(translateShader(code, {}, t, nullptr));
    ShaderBlend blend(t.program);
    for (bool constant : {false, true}) {
        std::vector<WideColor> bg, fg;
        // The values stay between 0 and 255 for i up to 6 although the fields are 16 bits wide,
        // and the expectation below divides by 255 to match.
        for (int i = 0; i < 7; ++i) {
            bg.push_back(WideColor{uint16_t(30 * i), uint16_t(200 - 20 * i), 255, 255});
            fg.push_back(WideColor{uint16_t(255 - 30 * i), 128, uint16_t(10 * i), uint16_t(200 + 5 * i)});
        }
        // run() blends in place, so the background is copied and bg keeps the original values for
        // the comparison.
        std::vector<WideColor> out = bg;
        blend.run(fg.data(), out.data(), 7, constant);
        for (int i = 0; i < 7; ++i) {
            // In constant mode fg[0] counts for all seven pixels; the other six layer entries
            // differ from it, so reading them would show.
            const WideColor& f = fg[constant ? 0 : size_t(i)];
            // Left unrounded: 30 * 225 / 255 is 26.47, and the tolerance of 0.51 accepts 26 but
            // not 27, so the result must be rounded to nearest.
            auto mul = [](int a, int b) { return a * b / 255.0; };
            EXPECT_NEAR(out[size_t(i)].blue, mul(bg[size_t(i)].blue, f.blue), 0.51) << i << " constant " << constant;
            EXPECT_NEAR(out[size_t(i)].green, mul(bg[size_t(i)].green, f.green), 0.51) << i;
            EXPECT_NEAR(out[size_t(i)].red, mul(bg[size_t(i)].red, f.red), 0.51) << i;
            EXPECT_NEAR(out[size_t(i)].alpha, mul(bg[size_t(i)].alpha, f.alpha), 0.51) << i;
        }
    }
}

} // namespace
