// The blur filter against a float box blur, its kernel and reach, edge
// cases, bounded work on hostile parameters, and the split over workers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter_FilterTestSupport.h"
#include "render/bitmap/BlurFilter.h"

using namespace coreplayer;
using namespace filtertest;

namespace {

// A picture like a cached shape: an anti-aliased disc with a colour ramp.
Image discImage(int w, int h)
{
    Image im(w, h);
    // The disc sits a little above the middle, so the picture is not symmetric from top to bottom.
    // At 256 x 190 the centre is (128, 85.5) and the radius 66.5.
    double cx = w * 0.5, cy = h * 0.45, r = std::min(w, h) * 0.35;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Coverage falls from 1 to 0 over one pixel across the rim: a pixel centre exactly on
            // the radius gets 0.5, which becomes alpha 128.
            double cover = std::clamp(r - d + 0.5, 0.0, 1.0);
            uint32_t a = static_cast<uint32_t>(std::lrint(cover * 255));
            // Colours are fractions of alpha, so none exceeds it and the words are valid
            // premultiplied ones. At alpha 255, x 128 of 256 gives red 127.
            uint32_t red = a * x / w, green = a * y / h, blue = a / 2;
            im.at(x, y) = a << 24 | red << 16 | green << 8 | blue;
        }
    return im;
}

} // namespace

TEST(BlurFilter, KernelWeightsFollowTheBlurSize)
{
    struct Case {
        double b;
        // In each row the total is e * (2g + 1) + 2l: for size 4 that is 16 * 3 + 2 * 8 = 64.
        // Dividing the total by e gives the width really used, 64 / 16 = 4, while 200 comes out as
        // 199 because its edge weight is 0.
        uint32_t e, g, l, total;
    } cases[] = {
        {2.0, 32, 0, 16, 64}, {3.0, 32, 1, 0, 96}, {4.0, 16, 1, 8, 64}, {8.0, 8, 3, 4, 64},
        {127.9, 1, 63, 0, 127}, {200.0, 1, 99, 0, 199},
    };
    for (const Case& c : cases) {
        // The first argument of make() is the length of the line; 1000 is long enough not to limit
        // any size in the table.
        BoxKernel k;
        ASSERT_TRUE(k.make(1000, c.b)) << c.b;
        EXPECT_EQ(k.fullWeight, c.e) << c.b;
        EXPECT_EQ(k.g, c.g) << c.b;
        EXPECT_EQ(k.edgeWeight, c.l) << c.b;
        EXPECT_EQ(k.total, c.total) << c.b;
        EXPECT_LT(k.total, 256u) << c.b;
    }
    BoxKernel k;
    EXPECT_FALSE(k.make(1000, 1.0));
    EXPECT_FALSE(k.make(2, 8.0)) << "a line of 2 pixels is never blurred";
    ASSERT_TRUE(k.make(1000, 400.0)) << "sizes above 254 are cut to 254";
    EXPECT_EQ(k.g, 126u);
}

TEST(BlurFilter, BoundsGrowByTheReachOfTheRepeatedBox)
{
    struct Case {
        double blur;
        int quality;
        double scale;
        // The rows fit half the blur times the scale times the pass multiplier, rounded up: blur 8
        // at quality 3 gives 4 * 2.7 = 10.8, so 11.
        int reach;
    } cases[] = {
        {4, 1, 1, 2}, {4, 3, 1, 6}, {4, 0, 1, 0}, {1, 1, 1, 1}, {8, 3, 1, 11}, {4, 1, 2, 4}, {10, 11, 1, 25},
        {10, 15, 1, 35},
    };
    for (const Case& c : cases) {
        BlurFilter f;
        f.blurX = f.blurY = c.blur;
        f.quality = c.quality;
        // The rectangle lists xmin, xmax, ymin, ymax, so this one is 100 wide and 50 high.
        SRECT r = f.growBounds(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, 1, FilterScale{c.scale, c.scale});
        EXPECT_EQ(r.xmin, -c.reach) << c.blur << " q" << c.quality;
        EXPECT_EQ(r.xmax, 100 + c.reach);
        EXPECT_EQ(r.ymin, -c.reach);
        // The third argument multiplies the reach after it was rounded: blur 1 reaches 1 pixel and
        // then 2, though twice its unrounded 0.5 would be just 1.
        SRECT r2 = f.growBounds(SRECT{0, 100, 0, 50}, SRECT{0, 100, 0, 50}, 2, FilterScale{c.scale, c.scale});
        EXPECT_EQ(r2.xmin, -2 * c.reach);
    }
    EXPECT_FLOAT_EQ(passMultiplier(11), 5.0f);
    EXPECT_FLOAT_EQ(passMultiplier(15), 7.0f);
    EXPECT_FLOAT_EQ(passMultiplier(3), 2.7f);
}

TEST(BlurFilter, MatchesAFloatBoxBlurOverTransparentSurroundings)
{
    // Each pass floors its division, so a channel may lie below the float
    // value by up to one per pass and axis.
    struct Case {
        double bx, by;
        int q;
    } cases[] = {{2, 2, 1}, {3, 5, 1}, {4, 4, 2}, {6.5, 3.25, 3}, {8, 8, 3}, {2, 1, 2}, {20, 9, 1}};
    Image src = randomImage(37, 23, 7);
    Planes ref0 = planesOf(src);
    for (const Case& c : cases) {
        BlurFilter f;
        f.blurX = c.bx;
        f.blurY = c.by;
        f.quality = c.q;
        Image out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(f, src, out, ox, oy));
        // Margin of the float picture around the source, well above the widest reach in the table,
        // which is 11 for size 8 at quality 3.
        const int extra = 64;
        Planes ref = floatBlur(ref0, extra, c.bx, c.by, c.q);
        int worst = 0;
        for (int y = 0; y < out.s.height; ++y)
            for (int x = 0; x < out.s.width; ++x) {
                uint32_t p = out.get(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    // Source pixel 0 lies at ox in the output and at extra in the reference, so x
                    // - ox + extra names the same spot in both. With ox 10, output column 0 is
                    // reference column 54.
                    double want = ref.get(ch, x - ox + extra, y - oy + extra);
                    // Rounds the difference up to whole steps. The small subtraction keeps
                    // floating-point noise from turning an exact 2 into 3.
                    int diff = static_cast<int>(std::ceil(std::fabs(channel(p, ch) - want) - 1e-9));
                    worst = std::max(worst, diff);
                }
                // Flooring must not lift a colour above its alpha, or the word would no longer be
                // premultiplied.
                EXPECT_LE(channel(p, 0), channel(p, 3));
                EXPECT_LE(channel(p, 2), channel(p, 3));
            }
        // One step for each pass on each of the two axes, and one more: at quality 3 the limit is
        // 7.
        EXPECT_LE(worst, 2 * c.q + 1) << c.bx << "x" << c.by << " q" << c.q;
    }
}

TEST(BlurFilter, EdgeCasesOfOneLine)
{
    // One opaque pixel spreads over 2g + 3 pixels, 2g + 1 when l is 0.
    struct Case {
        double b;
        int spread;
    } cases[] = {{2, 3}, {3, 3}, {4, 5}, {8, 9}};
    for (const Case& c : cases) {
        Image im(41, 1);
        // Lit in the middle of 41 pixels, so even the widest spread, 4 to each side, stays clear
        // of the ends.
        im.at(20, 0) = 0xffffffffu;
        BlurFilter f;
        f.blurX = c.b;
        f.blurY = 1;
        f.quality = 1;
        // The same surface is source and target, so this also checks that blurring in place does
        // not read back its own results.
        ASSERT_TRUE(f.blurRect(im.s, im.s.bounds(), im.s, 0, 0, FilterScale{}, FilterEnv{}));
        int lit = 0;
        for (int x = 0; x < 41; ++x)
            lit += im.get(x, 0) != 0;
        // Even the faintest end pixel counts: for size 8 it gets 255 * 4 / 64, floored to 15,
        // which is not 0.
        EXPECT_EQ(lit, c.spread) << c.b;
    }
    // An opaque line stays opaque to its ends; a transparent window stays 0.
    Image line(30, 3, 0xff804020u);
    // Clears row 0 and leaves rows 1 and 2 opaque. With blurY at 1 the rows must not mix.
    line.rect(0, 0, 30, 1, 0);
    BlurFilter f;
    f.blurX = 6;
    f.blurY = 1;
    f.quality = 3;
    ASSERT_TRUE(f.blurRect(line.s, line.s.bounds(), line.s, 0, 0, FilterScale{}, FilterEnv{}));
    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(line.get(x, 0), 0u);
        EXPECT_EQ(line.get(x, 1), 0xff804020u) << x;
    }
    // Quality 0 or sizes of 1 only move the source window.
    for (int q : {0, 1}) {
        BlurFilter g;
        g.quality = q;
        // The case of quality 0 keeps the default sizes, so there the quality alone has to switch
        // the blur off.
        if (q == 1)
            g.blurX = g.blurY = 1;
        Image src = randomImage(9, 7, 3), out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(g, src, out, ox, oy));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(out.get(x + ox, y + oy), src.get(x, y));
    }
}

TEST(BlurFilter, HostileParametersStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Covers sizes and a quality far above the range, NaN, negative values, the highest
        // quality with large sizes, and a huge scale.
        double bx, by;
        int q;
        double scale;
    } cases[] = {
        {1e12, 1e12, 1, 1}, {300, 300, 1000, 1}, {nan, nan, 3, 1}, {-5, -5, -3, 1}, {120, 90, 15, 1},
        {8, 8, 3, 1e9},
    };
    Image src = randomImage(20, 20, 11);
    for (const Case& c : cases) {
        BlurFilter f;
        f.blurX = c.bx;
        f.blurY = c.by;
        f.quality = c.q;
        FilterScale sc{c.scale, c.scale};
        SRECT q{0, 20, 0, 20};
        SRECT o = f.growBounds(q, q, 1, sc);
        // The reach of the largest blur at the largest quality, per scale.
        if (c.scale == 1) {
            EXPECT_GE(o.xmin, -4000) << c.bx;
            EXPECT_LE(o.xmax, 4020);
        }
        // A refused size fails cleanly; a permitted one is written.
        EXPECT_LT(rectWidth(o), 65536) << "scale " << c.scale;
        // Only outputs of moderate size are allocated. The result of apply() is left unchecked
        // because a refusal is as acceptable as a blur; what counts is that the call returns.
        if (rectWidth(o) <= 2048 && rectHeight(o) <= 2048 && rectWidth(o) > 0) {
            Image out(rectWidth(o), rectHeight(o));
            f.apply(src.s, q, out.s, o, q, sc, FilterEnv{});
        }
    }
}

TEST(BlurFilter, WorkersGiveTheSamePixelsAsOneThread)
{
    // The same filter runs once with the default environment and once with this one, so a seam
    // between the workers' shares would show as differing pixels.
    FilterEnv threaded = pooledEnv();
    Image inputs[] = {randomImage(301, 203, 5), discImage(256, 190)};
    struct Case {
        double bx, by;
        int q;
    } cases[] = {{8, 8, 3}, {2.5, 17, 1}, {30, 4, 2}};
    for (const Image& src : inputs)
        for (const Case& c : cases) {
            BlurFilter f;
            f.blurX = c.bx;
            f.blurY = c.by;
            f.quality = c.q;
            Image a(1, 1), b(1, 1);
            int ax, ay, bx, by;
            ASSERT_TRUE(applyWhole(f, src, a, ax, ay));
            ASSERT_TRUE(applyWhole(f, src, b, bx, by, threaded));
            // Equal sizes come first, since the loop below indexes both pixel arrays with one
            // counter.
            ASSERT_EQ(a.px.size(), b.px.size());
            size_t differ = 0, first = 0;
            // The counter is raised only for differing pixels, and its old value is 0 just once,
            // so first keeps the earliest mismatch while all are counted.
            for (size_t i = 0; i < a.px.size(); ++i)
                if (a.px[i] != b.px[i] && differ++ == 0)
                    first = i;
            // The index is turned back into a column and a row: at an output width of 320, index
            // 645 is column 5 of row 2.
            EXPECT_EQ(differ, 0u) << c.bx << "x" << c.by << " q" << c.q << " first at " << first % a.s.width << ","
                                  << first / a.s.width << " " << std::hex << a.px[first] << " vs " << b.px[first];
        }
}
