// Colour matrix, convolution and displacement map against float
// references and their edge cases; the filter list's chaining.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "filter_FilterTestSupport.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"
#include "render/raster/ColorTransform.h"

using namespace coreplayer;
using namespace filtertest;

namespace {

// Fills the weights row by row (red, green, blue, alpha, the fifth value of a row being the added
// offset) and then calls prepare. That call has to follow the weights, because alphaOnly and
// useFixed are settled from them. The index is not checked, so a list must not be longer than
// f.matrix.
ColorMatrixFilter matrixOf(std::initializer_list<float> m)
{
    ColorMatrixFilter f;
    int i = 0;
    for (float v : m)
        f.matrix[i++] = v;
    f.prepare();
    return f;
}

// Straight-colour matrix product in double, rounded and clamped.
uint32_t referenceMatrix(const float* m, uint32_t premul)
{
    // The matrix works on straight colour, so the alpha is divided out first and multiplied back
    // in at the end. The channels go in as red, green, blue, alpha to match the order of the
    // matrix rows.
    uint32_t q = unpremultiplyARGB(premul);
    double ch[4] = {double((q >> 16) & 0xff), double((q >> 8) & 0xff), double(q & 0xff), double(q >> 24)}, v[4];
    colorMatrixStraight(m, ch, v);
    int out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = std::clamp(static_cast<int>(std::lrint(v[r])), 0, 255);
    // The word is built opaque because premultiplyARGB takes the alpha as its second argument. The
    // clamp above keeps the shifted values from spilling into a neighbouring channel, and at alpha
    // 255 there is nothing to multiply.
    uint32_t p = 0xff000000u | out[0] << 16 | out[1] << 8 | out[2];
    return out[3] < 255 ? premultiplyARGB(p, out[3]) : p;
}

} // namespace

// Checks the path flags as well as the pixels, so a matrix that gives the right colours by the
// wrong route still fails.
TEST(ColorMatrixFilter, PathsAndResultsAgainstADoubleReference)
{
    // alphaOnly and fixed are the flags expected after prepare; with both false the filter works
    // in double. tolerance is the largest error allowed in a channel: 0 for "large row", where the
    // double result has to equal the reference, and 1 where integer arithmetic may round
    // differently.
    struct Case {
        const char* name;
        std::vector<float> m;
        bool alphaOnly, fixed;
        int tolerance;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, true, false, 0},
        {"half alpha", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0}, true, false, 1},
        {"alpha 1.5", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1.5f, 0}, false, true, 1},
        {"grey",
         {0.3086f, 0.6094f, 0.082f, 0, 0, 0.3086f, 0.6094f, 0.082f, 0, 0, 0.3086f, 0.6094f, 0.082f, 0, 0, 0, 0, 0, 1, 0},
         false, true, 1},
        {"swap and offset", {0, 0, 1, 0, 20, 0, 1, 0, 0, -30, 1, 0, 0, 0, 5, 0, 0, 0, 0.8f, 10}, false, true, 1},
        {"large row", {10, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, false, false, 0},
        {"negative", {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0}, false, true, 1},
    };
    Image src = randomImage(31, 17, 9);
    for (const Case& c : cases) {
        ColorMatrixFilter f;
        // Copies as many bytes as f.matrix holds, so a new case needs a full set of 20 weights or
        // the copy reads past the end of its vector.
        std::memcpy(f.matrix, c.m.data(), sizeof f.matrix);
        f.prepare();
        EXPECT_EQ(f.alphaOnly, c.alphaOnly) << c.name;
        EXPECT_EQ(f.useFixed, c.fixed) << c.name;
        Image out(31, 17);
        // SRECT lists xmin, xmax, ymin, ymax with exclusive maxima, so this is the whole 31 by 17
        // image. Source, output and clip share it because a colour matrix does not grow the
        // bounds.
        SRECT q{0, 31, 0, 17};
        ASSERT_TRUE(f.apply(src.s, q, out.s, q, q, FilterScale{}, FilterEnv{}));
        // The largest error over the image is kept and tested once, so a broken case gives one
        // failure with its name instead of up to 527.
        int worst = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 31; ++x) {
                uint32_t s = src.get(x, y), got = out.get(x, y);
                uint32_t want;
                // Scaling the alpha of a straight colour scales all four premultiplied channels
                // alike, so this reference skips the division by alpha. A weight of 0.5 gives k =
                // 128, and a channel of 200 becomes (200 * 128) >> 8 = 100; the identity gives k =
                // 256 and leaves the word unchanged.
                if (c.alphaOnly) {
                    uint32_t k = static_cast<uint32_t>(c.m[18] * 256);
                    want = 0;
                    for (int sh = 0; sh < 32; sh += 8)
                        want |= ((((s >> sh) & 0xff) * k) >> 8) << sh;
                } else {
                    want = referenceMatrix(c.m.data(), s);
                }
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(channel(got, ch) - channel(want, ch)));
            }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
    // The identity on the double path (no prepare) leaves pixels as they are.
    ColorMatrixFilter plain;
    Image out(31, 17);
    SRECT q{0, 31, 0, 17};
    ASSERT_TRUE(plain.apply(src.s, q, out.s, q, q, FilterScale{}, FilterEnv{}));
    // Compares channel 0, the blue byte, with a margin of 1 for the rounding of dividing by alpha
    // and multiplying back.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            EXPECT_LE(std::abs(channel(out.get(x, y), 0) - channel(src.get(x, y), 0)), 1);
}

TEST(ColorMatrixFilter, TransparentPixelsTakeTheOffsetColour)
{
    // The weights are all zero and the offsets for red and alpha are 255, so the result does not
    // depend on the input. A shortcut that skipped transparent source pixels would leave these at
    // 0 and fail.
    ColorMatrixFilter f = matrixOf({0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255});
    Image src(2, 1), out(2, 1);
    SRECT q{0, 2, 0, 1};
    ASSERT_TRUE(f.apply(src.s, q, out.s, q, q, FilterScale{}, FilterEnv{}));
    EXPECT_EQ(out.get(0, 0), 0xffff0000u);
    // With an opaque destination the alpha row no longer counts: g computes alpha 0, yet full red
    // with alpha 255 is expected, so the colour must not be multiplied by that 0.
    out.s.format = FilterSurface::kFormatOpaque;
    ColorMatrixFilter g = matrixOf({0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(g.apply(src.s, q, out.s, q, q, FilterScale{}, FilterEnv{}));
    EXPECT_EQ(out.get(1, 0), 0xffff0000u);
    // An alpha result of 254 is premultiplied, 255 and above stored as is.
    Image one(1, 1, 0xff646464u), res(1, 1);
    // The alpha row gives 255 * 1 - 1 = 254, the largest result that still has to be
    // premultiplied.
    ColorMatrixFilter a254 = matrixOf({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, -1});
    ASSERT_TRUE(a254.apply(one.s, SRECT{0, 1, 0, 1}, res.s, SRECT{0, 1, 0, 1}, SRECT{0, 1, 0, 1}, FilterScale{}, FilterEnv{}));
    EXPECT_EQ(res.get(0, 0) >> 24, 254u);
    EXPECT_EQ(res.get(0, 0), premultiplyARGB(0xff646464u, 254));
    // NaN weights never take the fixed path nor produce garbage.
    float nan = std::numeric_limits<float>::quiet_NaN();
    ColorMatrixFilter n = matrixOf({nan, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    // Comparisons with NaN are false, so a range check phrased the wrong way round would let such
    // a weight through to the integer path. The NaN sits in the red row, which is why the red byte
    // is the one expected to be 0.
    EXPECT_FALSE(n.useFixed);
    ASSERT_TRUE(n.apply(one.s, SRECT{0, 1, 0, 1}, res.s, SRECT{0, 1, 0, 1}, SRECT{0, 1, 0, 1}, FilterScale{}, FilterEnv{}));
    EXPECT_EQ(res.get(0, 0) & 0x00ff0000u, 0u);
}

TEST(ConvolutionFilter, EdgeCasesOfTheKernel)
{
    // Sets the size before the weights so that the entries written by index exist; w must not hold
    // more than x * y of them.
    auto make = [](int x, int y, std::vector<float> w, float divisor) {
        ConvolutionFilter f;
        f.setMatrixSize(x, y);
        for (size_t i = 0; i < w.size(); ++i)
            f.matrix[i] = w[i];
        f.divisor = divisor;
        return f;
    };
    // Asks the filter for its grown bounds and makes an output of that size. Pixel (0, 0) of the
    // returned image therefore stands for (o.xmin, o.ymin), and with a 3 by 3 kernel source pixel
    // (x, y) is found at (x + 1, y + 1).
    auto run = [](ConvolutionFilter& f, const Image& src) {
        SRECT q{0, src.s.width, 0, src.s.height};
        SRECT o = f.growBounds(q, q, 1, FilterScale{});
        Image out(rectWidth(o), rectHeight(o));
        EXPECT_TRUE(f.apply(src.s, q, out.s, o, q, FilterScale{}, FilterEnv{}));
        return out;
    };
    // Identity returns opaque pixels unchanged.
    Image opaque = randomImage(9, 8, 4);
    // Full alpha makes straight and premultiplied colour the same, so the identity can be tested
    // for exact equality without rounding loss.
    for (auto& p : opaque.px)
        p |= 0xff000000u;
    ConvolutionFilter id = make(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1);
    Image out = run(id, opaque);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(out.get(x + 1, y + 1), opaque.get(x, y));
    // Bias 0 truncates in effect: (100 + 101) / 2 gives 100, (100 + 102) / 2 101.
    struct Pair {
        uint32_t a, b, want;
    } pairs[] = {{100, 101, 100}, {100, 102, 101}, {0, 255, 127}};
    // The pixels are opaque and differ in blue alone, so the low byte shows the rounding directly.
    // The last pair averages to 127.5 and has to give 127.
    for (const Pair& p : pairs) {
        Image two(2, 1);
        two.at(0, 0) = 0xff000000u | p.a;
        two.at(1, 0) = 0xff000000u | p.b;
        ConvolutionFilter avg = make(2, 1, {1, 1}, 2);
        Image r = run(avg, two);
        // The bounds grow by one column; output 2 reads source columns 0 and 1.
        EXPECT_EQ(r.get(2, 0) & 0xff, p.want) << p.a << "+" << p.b;
    }
    // Divisor 0 behaves as 1; sizes of 0 copy the source.
    ConvolutionFilter zero = make(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0);
    out = run(zero, opaque);
    EXPECT_EQ(out.get(4, 4), opaque.get(3, 3));
    ConvolutionFilter none;
    // A filter whose size was not set must not grow the bounds either, since the whole pixel
    // buffers are compared.
    out = run(none, opaque);
    EXPECT_EQ(out.px, opaque.px);
    // Without clamp the outside is the colour: a box darkens edges to green.
    Image white(6, 6, 0xffffffffu);
    ConvolutionFilter box = make(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9);
    box.clamp = false;
    box.color = 0xff00ff00u;
    out = run(box, white);
    // Output (1, 1) is the source corner: four of the nine samples are white and five take the
    // green colour. Red and blue come to 4 * 255 / 9 = 113.3, stored as 113 or 0x71, while green
    // stays at 255.
    EXPECT_EQ(out.get(1, 1), 0xff71ff71u) << std::hex << out.get(1, 1);
    // Output (3, 3) is source (2, 2), whose neighbours all lie inside the image, so no green gets
    // in.
    EXPECT_EQ(out.get(3, 3), 0xffffffffu);
    box.clamp = true;
    out = run(box, white);
    EXPECT_EQ(out.get(1, 1), 0xffffffffu);
    // preserveAlpha keeps the source alpha; off, alpha is convolved.
    Image half(4, 1, 0x80808080u);
    half.at(3, 0) = 0;
    ConvolutionFilter h3 = make(3, 1, {1, 1, 1}, 3);
    h3.clamp = false;
    out = run(h3, half);
    EXPECT_EQ(out.get(1, 0) >> 24, 0x80u);
    h3.preserveAlpha = false;
    out = run(h3, half);
    // Output 1 is centred on source column 0 and samples columns -1, 0 and 1. The outside adds no
    // alpha here, so the result is (0 + 128 + 128) / 3 = 85.3, stored as 0x55.
    EXPECT_EQ(out.get(1, 0) >> 24, 0x55u);
    // The matrix keeps its entries when the size shrinks.
    ConvolutionFilter grow;
    grow.setMatrixSize(3, 3);
    grow.setMatrixSize(2, 3);
    // 2 by 3 needs 6 entries, but the capacity stays at the 9 that 3 by 3 asked for.
    EXPECT_EQ(grow.matrixCapacity(), 9);
}

TEST(ConvolutionFilter, MatchesAFloatReference)
{
    Image src = randomImage(15, 11, 17);
    // The weights add up to 4.025, a gain of 1.15 over the divisor 3.5. With the bias of 12 a flat
    // area of 255 would come to about 305, so bright areas can run into the upper clamp, and the
    // negative weights pull other results down.
    std::vector<float> w = {0.5f, -1, 0.25f, 2, 1.5f, -0.75f, 0, 1, 0.125f, 0.3f, 0.2f, -0.1f};
    for (bool clampEdges : {true, false}) {
        ConvolutionFilter f;
        f.setMatrixSize(4, 3);
        for (size_t i = 0; i < w.size(); ++i)
            f.matrix[i] = w[i];
        f.divisor = 3.5f;
        f.bias = 12;
        f.preserveAlpha = false;
        f.clamp = clampEdges;
        f.color = 0x80204060u;
        SRECT q{0, 15, 0, 11};
        SRECT o = f.growBounds(q, q, 1, FilterScale{});
        Image out(rectWidth(o), rectHeight(o));
        ASSERT_TRUE(f.apply(src.s, q, out.s, o, q, FilterScale{}, FilterEnv{}));
        int worst = 0;
        for (int y = 0; y < out.s.height; ++y)
            for (int x = 0; x < out.s.width; ++x) {
                // Output pixel (x, y) is centred on source (x - 2, y - 1).
                auto at = [&](int sx, int sy, double* p) {
                    uint32_t q;
                    // Beyond the image the sample is either the nearest edge pixel or the filter's
                    // colour. That colour is already straight, so it is used without the division
                    // by alpha that source pixels need.
                    if (sx < 0 || sy < 0 || sx >= 15 || sy >= 11) {
                        if (clampEdges)
                            q = unpremultiplyARGB(src.get(std::clamp(sx, 0, 14), std::clamp(sy, 0, 10)));
                        else
                            q = f.color;
                    } else {
                        q = unpremultiplyARGB(src.get(sx, sy));
                    }
                    for (int c = 0; c < 4; ++c)
                        p[c] = channel(q, c);
                };
                double sums[4];
                convolveStraight(f, at, x - 2, y - 1, sums);
                int ch[4];
                // Subtracting 0.499 before rounding to nearest acts as truncation for nearly all
                // values: 100.5 becomes 100.001 and gives 100. Taking off 0.5 would turn a whole
                // 101 into the tie 100.5, which rounds to the even 100.
                for (int c = 0; c < 4; ++c)
                    ch[c] = std::clamp(static_cast<int>(std::lrint(sums[c] - 0.499)), 0, 255);
                uint32_t want = 0xff000000u | ch[2] << 16 | ch[1] << 8 | ch[0];
                // The sums are straight colour, so they are premultiplied by the convolved alpha
                // before they are compared with the output.
                if (ch[3] != 255)
                    want = premultiplyARGB(want, ch[3]);
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(channel(out.get(x, y), c) - channel(want, c)));
            }
        EXPECT_LE(worst, 1) << "clamp " << clampEdges;
    }
}

TEST(DisplacementMapFilter, MovesPixelsByTheMapChannels)
{
    Image src = randomImage(16, 12, 23);
    // Builds a map of one repeated word, so that every pixel it covers is moved by the same
    // amount.
    auto mapOf = [](int w, int h, uint32_t word) {
        auto m = std::make_shared<DisplacementMapPixels>();
        m->pixels.make(w, h, FilterSurface::kFormatPremultiplied);
        for (auto& p : m->pixels.words)
            p = word;
        return m;
    };
    auto run = [&](DisplacementMapFilter& f, const Image& in) {
        SRECT q{0, in.s.width, 0, in.s.height};
        SRECT o = f.growBounds(q, q, 1, FilterScale{});
        Image out(rectWidth(o), rectHeight(o));
        EXPECT_TRUE(f.apply(in.s, q, out.s, o, q, FilterScale{}, FilterEnv{}));
        return out;
    };
    // A neutral map leaves the source unchanged, whatever the scale.
    DisplacementMapFilter neutral;
    // A channel of 128 means no move, as the offset is taken from channel - 128; the scale of 37
    // then multiplies 0.
    neutral.map = mapOf(16, 12, 0xff808080u);
    neutral.componentX = 1;
    neutral.componentY = 2;
    neutral.scaleX = neutral.scaleY = 37;
    EXPECT_EQ(run(neutral, src).px, src.px);

    // Red 255, componentX red, scaleX 10: a move of 1270/256 pixels.
    DisplacementMapFilter f;
    // (255 - 128) * 10 = 1270, in units of 1/256 pixel: 4 whole pixels and 246 left over. The
    // result thus blends the pixels 4 and 5 columns to the right, clamped to column 15.
    f.map = mapOf(16, 12, 0xffff8080u);
    f.componentX = 1;
    f.scaleX = 10;
    f.mode = DisplacementMapFilter::kClamp;
    Image out = run(f, src);
    const uint32_t fx = 246, w0 = 256 - fx;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t a = src.get(std::min(x + 4, 15), y), b = src.get(std::min(x + 5, 15), y), want = 0;
            // The weights of the two columns are 10 and 246 and add up to 256; the factor 256 is
            // the full vertical weight, as nothing moves in y. Channels of 100 and 200 give (1000
            // + 49200) >> 8 = 196. The shifts apply left to right, so the sum is reduced before it
            // is put in place.
            for (int sh = 0; sh < 32; sh += 8)
                want |= (((a >> sh) & 0xff) * ((256 * w0) >> 8) + ((b >> sh) & 0xff) * ((fx * 256) >> 8)) >> 8 << sh;
            EXPECT_EQ(out.get(x, y), want) << x << "," << y;
        }

    // The modes at the right edge with a whole move of 4 pixels.
    Image ramp(8, 1);
    // Blue runs 10, 30, 50 up to 150, a different value for each column, so the result tells which
    // column was read.
    for (int x = 0; x < 8; ++x)
        ramp.at(x, 0) = 0xff000000u | (x * 20 + 10);
    // The last pixel looks at column 7 + 4 = 11, outside the 8 columns. Wrapping gives 11 - 8 = 3
    // with blue 3 * 20 + 10 = 70; clamping and ignoring both end at column 7 with 150.
    struct Case {
        int mode;
        uint32_t want7; // the last pixel's result
        int growth;
    } cases[] = {
        {DisplacementMapFilter::kWrap, 0xff000000u | 70, 0},   // from column 3
        {DisplacementMapFilter::kClamp, 0xff000000u | 150, 0}, // the edge repeated
        {DisplacementMapFilter::kIgnore, 0xff000000u | 150, 0}, // stays in place
        {DisplacementMapFilter::kColor, 0xff00ff00u, 1},
    };
    for (const Case& c : cases) {
        DisplacementMapFilter g;
        // (1024 * (channel - 128)) >> 8 moves of 4 whole pixels: channel 129.
        g.map = mapOf(8, 1, 0xff818080u);
        g.componentX = 1;
        g.scaleX = 1024;
        g.mode = c.mode;
        g.color = 0xff00ff00u;
        SRECT q{0, 8, 0, 1};
        SRECT o = g.growBounds(q, q, 1, FilterScale{});
        // growth says whether the bounds widen at all, not by how much; of these modes only the
        // colour mode has something to draw outside the source.
        EXPECT_EQ(rectWidth(o) > 8, c.growth == 1) << c.mode;
        Image r(rectWidth(o), rectHeight(o));
        ASSERT_TRUE(g.apply(ramp.s, q, r.s, o, q, FilterScale{}, FilterEnv{}));
        // The output starts at o.xmin, o.ymin, so source coordinates are shifted by their
        // negatives before reading it.
        int ox = -o.xmin, oy = -o.ymin;
        EXPECT_EQ(r.get(7 + ox, oy), c.want7) << c.mode << std::hex << " got " << r.get(7 + ox, oy);
        // Pixel 0 reads column 4, which is inside the image, so the mode must make no difference
        // there.
        EXPECT_EQ(r.get(0 + ox, oy), ramp.get(4, 0)) << c.mode;
    }

    // Outside the map the source is copied as it is.
    DisplacementMapFilter part;
    // With its corner at (2, 2) the 4 by 4 map covers columns and rows 2 to 5. (0, 0) and (10, 9)
    // lie outside it and (3, 3) inside, where the source is displaced.
    part.map = mapOf(4, 4, 0xffff8080u);
    part.mapPointX = 2;
    part.mapPointY = 2;
    part.componentX = 1;
    part.scaleX = 10;
    out = run(part, src);
    EXPECT_EQ(out.get(0, 0), src.get(0, 0));
    EXPECT_EQ(out.get(10, 9), src.get(10, 9));
    EXPECT_NE(out.get(3, 3), src.get(3, 3));

    EXPECT_STREQ(DisplacementMapFilter::modeName(7), "unknown");
    // Names are matched with their case, and one that is not recognised falls back to wrap.
    EXPECT_EQ(DisplacementMapFilter::modeFromName("CLAMP"), DisplacementMapFilter::kWrap);
    EXPECT_EQ(DisplacementMapFilter::modeFromName("ignore"), DisplacementMapFilter::kIgnore);
    DisplacementMapFilter a, b;
    b.scaleY = 2;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(f.clone()->equals(f));
}

TEST(DisplacementMapFilter, AtDeviceScaleTwoTheMapIsDrawnAtElevenTenths)
{
    // A 10 x 1 map whose red channel is 128 + its column, scaleX 128 at a
    // device scale of 2: kx = 128 * 2 * 256, so column i moves by
    // (65536 * i) >> 8 = 256 i, i whole pixels. The map is drawn into a
    // (int)(2 * 10 + 0.99) = 20 pixel copy at the scale 21 / 10, copy
    // pixel x taking map column floor((x + 0.5) * 10 / 21); in clamp mode
    // output pixel x shows source pixel min(x + column, 19).
    auto map = std::make_shared<DisplacementMapPixels>();
    map->pixels.make(10, 1, FilterSurface::kFormatPremultiplied);
    // The largest red value is 128 + 9 = 137, so it stays within its byte. Green and blue remain
    // at the neutral 128.
    for (int i = 0; i < 10; ++i)
        map->pixels.words[i] = 0xff008080u | uint32_t(128 + i) << 16;
    Image src(20, 1);
    // Blue is ten times the column, at most 190, so no two source pixels are alike and a wrong
    // column cannot pass by chance.
    for (int x = 0; x < 20; ++x)
        src.at(x, 0) = 0xff000000u | uint32_t(x * 10);
    DisplacementMapFilter f;
    f.map = map;
    f.componentX = 1;
    f.scaleX = 128;
    f.mode = DisplacementMapFilter::kClamp;
    const FilterScale scale{2, 2};
    SRECT q{0, 20, 0, 1};
    SRECT o = f.growBounds(q, q, 1, scale);
    ASSERT_EQ(rectWidth(o), 20);
    Image out(20, 1);
    ASSERT_TRUE(f.apply(src.s, q, out.s, o, q, scale, FilterEnv{}));
    // Copy pixel 12 takes floor(12.5 * 10 / 21) = 5. A plain factor of 2 would give 6 there, so
    // the run of three fives is what sets the 21 / 10 scale apart.
    const int column[20] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 8, 9};
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(out.get(x, 0), src.get(std::min(x + column[x], 19), 0)) << "pixel " << x;
}

TEST(FilterList, ChainsFiltersAndGrowsByEach)
{
    FilterList list;
    auto blur = std::make_unique<BlurFilter>();
    list.append(std::move(blur));
    list.append(std::make_unique<GlowFilter>());
    Image src(10, 10);
    src.rect(3, 3, 7, 7, 0xffffffffu);
    FilterBuffer out;
    // The render call returns here where the source's pixel (0, 0) lies in the output.
    int32_t ox, oy;
    ASSERT_TRUE(list.render(src.s, out, ox, oy, FilterScale{}, FilterEnv{}));
    // The blur grows by 2 on each side, then the glow by 4.
    EXPECT_EQ(out.surface.width, 10 + 2 * 6);
    EXPECT_EQ(ox, 6);
    EXPECT_EQ(oy, 6);
    // The bounds computed without rendering have to agree with the rendered size: 0 - 2 - 4 = -6.
    SRECT all = list.growBounds(SRECT{0, 10, 0, 10}, SRECT{0, 10, 0, 10}, FilterScale{});
    EXPECT_EQ(all.xmin, -6);
    FilterList copy(list);
    EXPECT_TRUE(copy.equals(list));
    // A copied list owns filters of its own. If the pointers were shared, the change to quality
    // below would alter both lists and they would still compare equal.
    EXPECT_NE(copy.at(0), list.at(0));
    // The cast relies on the blur having been appended first, at index 0.
    static_cast<BlurFilter*>(copy.at(0))->quality = 2;
    EXPECT_FALSE(copy.equals(list));
}

TEST(FilterSurfaceList, RendersThePaddedBufferOnItsOwnGrid)
{
    // The render pass pads the object's pixels by the outset and expects the
    // filtered image on the same grid: the same pixels as filtering the
    // object alone, shifted by the padding.
    FilterList list;
    list.append(std::make_unique<GlowFilter>());
    auto shadow = std::make_unique<DropShadowFilter>();
    shadow->distance = 6;
    list.append(std::move(shadow));
    FilterSurfaceList surfaces(list);
    EXPECT_FALSE(surfaces.isEmpty());
    SurfaceFilterScale scale{2, 1};
    // The outset depends on the scale, so the same scale has to be used for the padding, the apply
    // call and the separate render, or the grids no longer match.
    SurfaceFilterOutset o = surfaces.outset(scale);
    EXPECT_GT(o.left, 0);
    EXPECT_GT(o.right, o.left) << "the shadow reaches right";
    Image object = randomImage(13, 9, 31);
    Image padded(13 + o.left + o.right, 9 + o.top + o.bottom);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            padded.at(x + o.left, y + o.top) = object.get(x, y);
    Image dest(padded.s.width, padded.s.height);
    // These are views onto the pixel vectors of padded and dest, which must stay alive and keep
    // their size until apply has returned.
    SurfacePixels src{padded.px.data(), padded.s.width, padded.s.height, padded.s.rowBytes};
    SurfacePixels dst{dest.px.data(), dest.s.width, dest.s.height, dest.s.rowBytes};
    ASSERT_TRUE(surfaces.apply(src, dst, scale));
    FilterBuffer alone;
    int32_t ox, oy;
    ASSERT_TRUE(list.render(object.s, alone, ox, oy, FilterScale{2, 1}, FilterEnv{}));
    // The sizes are asserted before the pixels, because equal word sequences mean the same picture
    // only if the rows are equally long.
    ASSERT_EQ(alone.surface.width, padded.s.width);
    ASSERT_EQ(alone.surface.height, padded.s.height);
    EXPECT_EQ(ox, o.left);
    EXPECT_EQ(oy, o.top);
    EXPECT_EQ(dest.px, alone.words);
    FilterSurfaceList none{FilterList{}};
    EXPECT_TRUE(none.isEmpty());
}
