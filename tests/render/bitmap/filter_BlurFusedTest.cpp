// The blur filter blurring straight from the source into the destination
// gives the pixels of the plain form (a padded copy blurred in place, then
// copied out): random pictures, parts of the source, source bounds smaller
// than the picture, destinations that clip the result on every side, scales,
// qualities, with and without workers; pixels outside the result stay.
#include <gtest/gtest.h>

#include "filter_FilterTestSupport.h"
#include "render/bitmap/BlurFilter.h"

using namespace coreplayer;
using namespace filtertest;

namespace {

struct Case {
    int w, h;           // source picture
    SRECT srcRect;      // the part filtered
    SRECT bounds;       // source bounds
    int dw, dh;         // destination surface
    SRECT dstRect;      // where the result goes
    double bx, by;
    int quality;
    FilterScale scale;
};

std::vector<uint32_t> applied(BlurFilter& f, const Image& src, const Case& c, const FilterEnv& env, bool fused,
                              bool& ok)
{
    // Both padded forms, also where the result covers the destination.
    setBlurFusedApply(fused);
    setBlurInPlaceWay(false);
    Image dst(c.dw, c.dh, 0x12345678u);
    ok = f.apply(src.s, c.srcRect, dst.s, c.dstRect, c.bounds, c.scale, env);
    setBlurInPlaceWay(true);
    setBlurFusedApply(true);
    return dst.px;
}

TEST(BlurFused, MatchesThePaddedCopy)
{
    const Case cases[] = {
        {40, 30, {0, 40, 0, 30}, {0, 40, 0, 30}, 60, 50, {0, 60, 0, 50}, 4, 4, 1, {}},
        {40, 30, {0, 40, 0, 30}, {0, 40, 0, 30}, 60, 50, {0, 60, 0, 50}, 8, 8, 3, {}},
        // A part of the picture, bounds inside it.
        {64, 48, {5, 50, 7, 40}, {3, 60, 2, 44}, 80, 70, {0, 80, 0, 70}, 6, 3.5, 2, {}},
        // The destination clips the result on the left and top, then right and bottom.
        {50, 40, {0, 50, 0, 40}, {0, 50, 0, 40}, 30, 25, {-10, 60, -7, 47}, 9, 5, 3, {}},
        {50, 40, {0, 50, 0, 40}, {0, 50, 0, 40}, 30, 25, {5, 90, 4, 70}, 5, 9, 1, {}},
        // One direction only.
        {33, 21, {0, 33, 0, 21}, {0, 33, 0, 21}, 60, 40, {0, 60, 0, 40}, 1, 7, 3, {}},
        {33, 21, {0, 33, 0, 21}, {0, 33, 0, 21}, 60, 40, {0, 60, 0, 40}, 7, 1, 2, {}},
        // Bounds that miss the source rectangle.
        {20, 20, {0, 20, 0, 20}, {30, 40, 30, 40}, 40, 40, {0, 40, 0, 40}, 4, 4, 1, {}},
        // Scaled, and a tall thin picture.
        {90, 60, {0, 90, 0, 60}, {0, 90, 0, 60}, 130, 100, {0, 130, 0, 100}, 5, 5, 2, {1.7, 0.6}},
        {3, 200, {0, 3, 0, 200}, {0, 3, 0, 200}, 40, 240, {0, 40, 0, 240}, 10, 16, 3, {}},
        // Larger than the line count the workers split on.
        {300, 180, {0, 300, 0, 180}, {0, 300, 0, 180}, 330, 210, {0, 330, 0, 210}, 8, 8, 3, {}},
    };
    uint32_t seed = 900;
    for (const Case& c : cases)
        for (bool workers : {false, true}) {
            Image src = randomImage(c.w, c.h, seed++);
            BlurFilter f;
            f.blurX = c.bx;
            f.blurY = c.by;
            f.quality = c.quality;
            FilterEnv env = workers ? pooledEnv() : FilterEnv{};
            bool okFused = false, okPlain = false;
            std::vector<uint32_t> fused = applied(f, src, c, env, true, okFused);
            std::vector<uint32_t> plain = applied(f, src, c, env, false, okPlain);
            EXPECT_EQ(okFused, okPlain);
            ASSERT_EQ(fused, plain) << "case " << (&c - cases) << " workers " << workers;
        }
}

TEST(BlurFused, SourceMayBeTheDestination)
{
    // In place: the row pass reads the whole source before the column pass
    // writes.
    Image a = randomImage(70, 50, 7), b = a;
    BlurFilter f;
    f.blurX = f.blurY = 6;
    f.quality = 2;
    SRECT q{10, 60, 10, 40};
    setBlurFusedApply(true);
    ASSERT_TRUE(f.apply(a.s, q, a.s, q, a.s.bounds(), FilterScale{}, FilterEnv{}));
    setBlurFusedApply(false);
    ASSERT_TRUE(f.apply(b.s, q, b.s, q, b.s.bounds(), FilterScale{}, FilterEnv{}));
    setBlurFusedApply(true);
    EXPECT_EQ(a.px, b.px);
}

} // namespace
