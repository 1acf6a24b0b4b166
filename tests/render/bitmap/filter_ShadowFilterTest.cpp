// Drop shadow, glow, bevel and the gradient kinds: bounds, a float
// reference of the glow, the composition modes, offsets, hostile
// parameters and the split over workers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter_FilterTestSupport.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/raster/ColorTransform.h"

using namespace coreplayer;
using namespace filtertest;

namespace {

// The square covers margin up to but not including size - margin on both axes: size 40 and margin
// 8 fill pixels 8 to 31. The rest stays transparent, so masks have an edge on all four sides.
Image squareImage(int size, int margin, uint32_t colour)
{
    Image im(size, size);
    im.rect(margin, margin, size - margin, size - margin, colour);
    return im;
}

} // namespace

TEST(ShadowFilter, BoundsGrowByOffsetAndBlur)
{
    SRECT q{0, 100, 0, 100};
    DropShadowFilter shadow;
    // The default shadow falls to the right and down, so only the maxima move, from 100 to 104.
    SRECT r = shadow.growBounds(q, q, 1, FilterScale{});
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 104);
    EXPECT_EQ(r.ymin, 0);
    EXPECT_EQ(r.ymax, 104);

    GlowFilter glow;
    // A glow has no offset and reaches equally far, 4 pixels, on both sides.
    r = glow.growBounds(q, q, 1, FilterScale{});
    EXPECT_EQ(r.xmin, -4);
    EXPECT_EQ(r.xmax, 104);
    EXPECT_EQ(r.ymin, -4);

    DropShadowFilter innerShadow;
    innerShadow.inner = true;
    // An inner shadow is drawn within the object, so even a distance of 40 must leave the bounds
    // alone.
    innerShadow.distance = 40;
    r = innerShadow.growBounds(q, q, 1, FilterScale{});
    EXPECT_TRUE(rectNearlyEqual(r, q, 0));

    BevelFilter bevel;
    r = bevel.growBounds(q, SRECT{10, 90, 10, 90}, 1, FilterScale{});
    // Inner by default: grown by rX + |dx| = 4 and clipped to the source.
    EXPECT_TRUE(rectNearlyEqual(r, SRECT{6, 94, 6, 94}, 0));
    // Once the bevel is not an inner one, the clip to the source no longer holds it back and the 4
    // pixels show outside.
    bevel.inner = false;
    r = bevel.growBounds(q, q, 1, FilterScale{});
    EXPECT_EQ(r.xmin, -4);
    EXPECT_EQ(r.ymax, 104);
    // A shadow to the upper left moves the left and top edges only.
    DropShadowFilter up;
    // 1.25 times pi is 225 degrees; as y grows downwards, both cosine and sine point to the upper
    // left. The right edge may still gain a little from the blur, hence the limit of 102 and not
    // 100.
    up.angle = 3.14159265358979 * 1.25;
    r = up.growBounds(q, q, 1, FilterScale{});
    EXPECT_LT(r.xmin, 0);
    EXPECT_LE(r.xmax, 102);
}

TEST(ShadowFilter, GlowMatchesAFloatReference)
{
    // Outer glow of strength 1: the blurred alpha coloured, with the object
    // drawn over it.
    struct Case {
        double blur;
        int quality;
    } cases[] = {{4, 1}, {6, 2}, {3, 3}};
    Image src = squareImage(24, 6, 0xffc08040u);
    // A half-transparent patch inside the opaque square lets the glow show through, so drawing the
    // object over it is tested as well as the blur.
    src.rect(10, 10, 14, 14, 0x80402010u);
    for (const Case& c : cases) {
        GlowFilter f;
        f.blurX = f.blurY = c.blur;
        f.quality = c.quality;
        f.strength = 256;
        f.color = 0xff0000ffu;
        Image out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(f, src, out, ox, oy));
        // The reference planes carry a margin of 40 pixels. Output x stands for source x - ox, and
        // adding pad keeps the index from going negative where the glow reaches outside the
        // source.
        const int pad = 40;
        Planes want = floatShadow(f, nullptr, planesOf(src), pad);
        // Differences from the float reference are rounded up, so an error of 2.3 counts as 3. The
        // 1e-9 taken off first keeps floating-point noise on a whole difference from being counted
        // as one more.
        int worst = 0;
        for (int y = 0; y < out.s.height; ++y)
            for (int x = 0; x < out.s.width; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, static_cast<int>(std::ceil(
                                                std::fabs(channel(out.get(x, y), ch) - want.get(ch, x - ox + pad, y - oy + pad)) - 1e-9)));
        // The allowance grows with quality, 5, 7 and 9 for 1, 2 and 3, as repeated blurring adds
        // up rounding errors.
        EXPECT_LE(worst, 2 * c.quality + 3) << c.blur << " q" << c.quality;
    }
}

TEST(ShadowFilter, CompositionModes)
{
    const uint32_t red = 0xffff0000u;
    Image src = squareImage(30, 5, red);
    // With inner hidden the centre is 0, because the object is not drawn and the glow from the
    // edges does not reach that far. With hidden the outer glow fills the centre, so just its lack
    // of red is tested.
    struct Case {
        const char* name;
        bool inner, knockout, composite;
        uint32_t middle;   // expected at the square's centre (exact), or
        bool middleTinted; // the centre only has to be non-red
        bool outsideLit;   // a pixel just outside the square carries glow
    } cases[] = {
        {"outer", false, false, true, red, false, true},
        {"knockout", false, true, true, 0, false, true},
        {"inner", true, false, true, red, false, false},
        {"inner hidden", true, false, false, 0, false, false},
        {"hidden", false, false, false, 0, true, true},
    };
    for (const Case& c : cases) {
        GlowFilter f;
        // Blue shares no channel with the red square, so a blue part can only come from the glow
        // and a red part from the object.
        f.color = 0xff0000ffu;
        f.inner = c.inner;
        f.knockout = c.knockout;
        f.compositeSource = c.composite;
        Image out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(f, src, out, ox, oy)) << c.name;
        uint32_t mid = out.get(15 + ox, 15 + oy);
        if (c.middleTinted)
            EXPECT_EQ(mid & 0x00ff0000u, 0u) << c.name << " " << std::hex << mid;
        else
            EXPECT_EQ(mid, c.middle) << c.name << " " << std::hex << mid;
        // The square starts at column 5, so column 4 is the first pixel outside its left edge.
        uint32_t outside = out.get(4 + ox, 15 + oy);
        if (c.outsideLit)
            EXPECT_GT(outside >> 24, 0u) << c.name;
        else
            EXPECT_EQ(outside, 0u) << c.name;
        if (c.inner) {
            // The inner glow lies along the inside edges.
            uint32_t edge = out.get(5 + ox, 15 + oy);
            if (c.composite)
                EXPECT_GT(edge & 0xff, 0u) << c.name << " " << std::hex << edge;
            else
                EXPECT_GT(edge >> 24, 0u) << c.name;
        }
    }
}

TEST(ShadowFilter, HardShadowLandsAtItsOffset)
{
    // Blur 1 leaves the mask sharp: the hidden object's shadow is its own
    // alpha moved by the distance, in the shadow colour.
    Image src(12, 9);
    src.rect(2, 3, 7, 6, 0xff00ff00u);
    // One pixel of alpha 0x80 shows that the shadow takes over partial alpha and not just a hard
    // on or off.
    src.at(8, 1) = 0x80008000u;
    struct Case {
        double angleDeg;
        int dx, dy;
    } cases[] = {{0, 4, 0}, {90, 0, 4}, {180, -4, 0}, {270, 0, -4}};
    // Angles run clockwise on screen, since y grows downwards: 90 degrees moves the shadow down.
    // The expected moves rest on the filter's default distance of 4.
    for (const Case& c : cases) {
        DropShadowFilter f;
        f.blurX = f.blurY = 1;
        f.angle = c.angleDeg * 3.14159265358979 / 180;
        f.compositeSource = false;
        f.color = 0xff102030u;
        Image out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(f, src, out, ox, oy)) << c.angleDeg;
        // The loop deliberately runs past the images on all sides and relies on get giving 0
        // there, so stray pixels around the shadow are caught too.
        for (int y = -6; y < 15; ++y)
            for (int x = -6; x < 18; ++x) {
                // The expected alpha is looked up backwards: at angle 0, pixel (12, 1) takes the
                // 0x80 of source pixel (8, 1). The green of the object must not appear, as only
                // its alpha is used.
                uint32_t a = src.get(x - c.dx, y - c.dy) >> 24;
                uint32_t want = premultiplyARGB(0xff102030u, a);
                EXPECT_EQ(out.get(x + ox, y + oy), want) << c.angleDeg << " at " << x << "," << y;
            }
    }
}

TEST(ShadowFilter, BevelLightsTheEdgesFacingTheLight)
{
    // Mid grey leaves room in both directions, so a highlight can raise the red channel and a
    // shadow can lower it.
    Image src = squareImage(40, 8, 0xff808080u);
    BevelFilter f;
    Image out(1, 1);
    int ox, oy;
    ASSERT_TRUE(applyWhole(f, src, out, ox, oy));
    // Captures by reference, so it reads whatever out, ox and oy hold at the time of the call; it
    // has to be used before the next applyWhole replaces them.
    auto red = [&](int x, int y) { return channel(out.get(x + ox, y + oy), 2); };
    EXPECT_GT(red(9, 20), 0x80) << "left edge takes the highlight";
    EXPECT_GT(red(20, 9), 0x80) << "top edge takes the highlight";
    EXPECT_LT(red(30, 20), 0x80) << "right edge takes the shadow";
    EXPECT_LT(red(20, 30), 0x80) << "bottom edge takes the shadow";
    // The centre is about 12 pixels from the nearest edge, beyond the reach of the bevel, and must
    // keep its colour exactly.
    EXPECT_EQ(out.get(20 + ox, 20 + oy), 0xff808080u);
    EXPECT_EQ(out.get(3 + ox, 20 + oy), 0u) << "an inner bevel stays inside";
    for (int y = 8; y < 32; ++y)
        EXPECT_EQ(out.get(20 + ox, y + oy) >> 24, 0xffu);

    // The gradient bevel maps no difference to the ramp's middle entry.
    GradientFilter g(true);
    g.gradient.stopCount = 3;
    uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    uint8_t ratios[3] = {0, 128, 255};
    for (int i = 0; i < 3; ++i) {
        g.gradient.stopColours[i] = colours[i];
        g.gradient.stopRatios[i] = ratios[i];
    }
    // The ramp is built from the stops, so this has to come after the last change to them and
    // before the filter is applied.
    g.rebuildRamp();
    EXPECT_EQ(g.ramp[0], 0xffff0000u);
    EXPECT_EQ(g.ramp[255], 0xff0000ffu);
    ASSERT_TRUE(applyWhole(g, src, out, ox, oy));
    // The middle stop has ratio 128, so entry 128 is opaque green and covers the grey object
    // completely.
    EXPECT_EQ(out.get(20 + ox, 20 + oy), g.ramp[128]);
    EXPECT_EQ(std::string(g.className()), "tevix.filters.GradientBevelFilter");
    EXPECT_EQ(g.kind(), BitmapFilter::kGradientBevel);
    GradientFilter glow(false);
    EXPECT_EQ(glow.kind(), BitmapFilter::kGradientGlow);
}

TEST(ShadowFilter, ClonesAndEquality)
{
    GlowFilter glow;
    DropShadowFilter shadow;
    // The shadow takes over the glow's parameters so that the kind is left to tell them apart;
    // equals must not stop at comparing numbers.
    shadow.color = glow.color;
    shadow.blurX = shadow.blurY = glow.blurX;
    shadow.strength = glow.strength;
    shadow.angle = glow.angle;
    shadow.distance = glow.distance;
    EXPECT_FALSE(shadow.equals(glow)) << "kinds differ";
    auto c = glow.clone();
    EXPECT_TRUE(c->equals(glow));
    EXPECT_EQ(std::string(c->className()), "tevix.filters.GlowFilter");
    GradientFilter a(false), b(false);
    a.gradient.stopCount = b.gradient.stopCount = 1;
    a.gradient.stopColours[0] = 0xff112233u;
    // The stop colours differ by one step in blue, enough to make the filters unequal.
    b.gradient.stopColours[0] = 0xff112234u;
    EXPECT_FALSE(a.equals(b));
    EXPECT_TRUE(a.clone()->equals(a));
}

TEST(ShadowFilter, HostileParametersStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Image src = squareImage(16, 3, 0xffffffffu);
    // The cases cover distances and angles that are huge, infinite or NaN, a blur far beyond any
    // radius, and negative or oversized strength and quality. Converting such a double to int
    // without limiting it first is undefined in C++, so growBounds has to bound the values itself.
    struct Case {
        double distance, angle, blur;
        int strength, quality;
    } cases[] = {
        {1e300, 0.5, 4, 256, 1}, {nan, nan, 4, 256, 1}, {4, inf, 4, 256, 1}, {-1e9, 1, 4, 256, 1},
        {4, 1, 1e9, 256, 2}, {4, 1, 4, 256, 99}, {4, 1, 4, 0x7fffffff, 1}, {4, 1, -3, -5, -2}, {300, 1, 4, 256, 1},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            std::unique_ptr<DropShadowFilter> f;
            if (kind == 0)
                f = std::make_unique<DropShadowFilter>();
            else if (kind == 1)
                f = std::make_unique<BevelFilter>();
            else
                f = std::make_unique<GradientFilter>(true);
            f->distance = c.distance;
            f->angle = c.angle;
            f->blurX = f->blurY = c.blur;
            f->strength = c.strength;
            f->quality = c.quality;
            SRECT q{0, 16, 0, 16};
            SRECT o = f->growBounds(q, q, 1, FilterScale{});
            // Even NaN must give usable bounds that still contain something, since the sizes below
            // are computed from them.
            ASSERT_FALSE(SRECT::isEmpty(o));
            // Reaches and offsets are bounded (offsets at 2^28 pixels, beyond
            // any bitmap side); applying is tried where the output is small
            // enough for a quick test.
            EXPECT_LT(rectWidth(o), (1 << 29) + 65536);
            // The limit is 2^29 + 65536 = 536936448, room for an offset of 2^28 to both sides plus
            // the blur, and still well within a 32-bit int.
            EXPECT_LT(rectHeight(o), (1 << 29) + 65536);
            if (rectWidth(o) > 0 && rectHeight(o) > 0 && rectWidth(o) <= 1024 && rectHeight(o) <= 1024) {
                Image out(rectWidth(o), rectHeight(o));
                // The return value is ignored on purpose: the filter may refuse such parameters,
                // and the test asks only that the call comes back.
                f->apply(src.s, q, out.s, o, q, FilterScale{}, FilterEnv{});
            }
        }
    }
}

TEST(ShadowFilter, WorkersGiveTheSamePixelsAsOneThread)
{
    FilterEnv threaded = pooledEnv();
    Image src = randomImage(120, 90, 21);
    src.rect(20, 20, 80, 60, 0xff336699u);
    std::vector<std::unique_ptr<DropShadowFilter>> filters;
    filters.push_back(std::make_unique<DropShadowFilter>());
    filters.push_back(std::make_unique<GlowFilter>());
    // The three filters cover a plain shadow, an inner glow and a bevel with three blur passes, so
    // the split is tried on different kinds of mask.
    filters.back()->inner = true;
    filters.push_back(std::make_unique<BevelFilter>());
    filters.back()->quality = 3;
    for (auto& f : filters) {
        Image a(1, 1), b(1, 1);
        int ax, ay, bx, by;
        ASSERT_TRUE(applyWhole(*f, src, a, ax, ay));
        ASSERT_TRUE(applyWhole(*f, src, b, bx, by, threaded));
        // No tolerance is given: dividing the work must not change the rounding or leave a seam
        // where two parts meet.
        EXPECT_TRUE(a.px == b.px) << f->className();
    }
}

TEST(ShadowFilter, GradientKindsIndexTheRampByStrengthAndDifference)
{
    // Sharp masks (blur 1): the outer gradient glow takes ramp[strength * v]
    // (v the source alpha) and draws the object over it; the full gradient
    // bevel maps no difference to the middle entry.
    Image src = squareImage(40, 5, 0xff808080u);
    // The patch covers pixels 8 to 11 with alpha 0x40, giving the ramp lookup a value between its
    // two ends.
    src.rect(8, 8, 12, 12, 0x40404040u);
    // The strengths scale the index, with 256 standing for 1: the glow runs at full and half
    // strength, the bevel at full and double. Doubling a difference of 0 changes nothing, so both
    // bevel cases expect entry 128.
    struct Case {
        bool bevel;
        int strength;
        bool onTop;
    } cases[] = {{false, 256, false}, {false, 128, false}, {true, 256, true}, {true, 512, true}};
    for (const Case& c : cases) {
        GradientFilter f(c.bevel);
        f.blurX = f.blurY = 1;
        // The bevel compares two samples set apart by the distance, so it needs one above 0; the
        // glow is centred on the object.
        f.distance = c.bevel ? 2 : 0;
        f.strength = c.strength;
        f.inner = false;
        f.onTop = c.onTop;
        f.gradient.stopCount = 2;
        f.gradient.stopColours[0] = 0x00000000u;
        f.gradient.stopColours[1] = 0xff0000ffu;
        f.gradient.stopRatios[0] = 0;
        f.gradient.stopRatios[1] = 255;
        f.rebuildRamp();
        Image out(1, 1);
        int ox, oy;
        ASSERT_TRUE(applyWhole(f, src, out, ox, oy));
        if (!c.bevel) {
            // Outside the object v is 0: ramp[0], transparent here.
            EXPECT_EQ(out.get(2 + ox, 10 + oy), f.ramp[0]);
            // The half-transparent middle shows the object over ramp[k].
            uint32_t k = std::min<uint32_t>((c.strength * 0x40) >> 8, 255);
            // Strength 256 gives k = 64 and strength 128 gives k = 32, so halving the strength
            // moves the lookup halfway down the ramp.
            uint32_t under = f.ramp[k];
            uint32_t s = src.get(10, 10);
            uint32_t got = out.get(10 + ox, 10 + oy);
            // The object's blue is already premultiplied and is added as it is, while the glow
            // below it is weighted by the remaining 191 / 255. The margin of 1.5 allows for
            // rounding in the filter's integer blend.
            EXPECT_NEAR(channel(got, 0), channel(s, 0) + channel(under, 0) * (255 - 0x40) / 255.0, 1.5) << c.strength;
            EXPECT_EQ(out.get(6 + ox, 6 + oy), 0xff808080u) << "the opaque object covers its glow";
        } else {
            // Far from any edge the two samples agree: entry 128 over the object.
            uint32_t mid = out.get(30 + ox, 30 + oy);
            uint32_t c128 = f.ramp[128];
            EXPECT_EQ(mid >> 24, 0xffu);
            // Here the roles are swapped: the ramp colour lies on top and the grey 0x80 shows
            // through by 256 minus the ramp's alpha, over 256.
            EXPECT_NEAR(channel(mid, 0), channel(c128, 0) + 0x80 * (256 - (c128 >> 24)) / 256.0, 1.5);
        }
    }
}
