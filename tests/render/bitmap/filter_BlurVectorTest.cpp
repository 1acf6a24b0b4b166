// The vector form of the blur's 32-bit lines gives the pixels of the scalar
// lanes: random pictures (also colour above alpha and colour without alpha),
// blur sizes whose totals are and are not powers of two, even sizes and odd
// ones, every quality, lines from one pixel up and line counts that are not
// multiples of four; the eight-line form (AVX2) and the four-line one each.
#include <gtest/gtest.h>

#include <random>

#include "filter_FilterTestSupport.h"
#include "render/bitmap/BlurFilter.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace filtertest;

namespace {

// Any words: also colour above alpha and colour without alpha.
Image roughImage(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    Image im(w, h);
    for (uint32_t& p : im.px) {
        uint32_t kind = rng() % 8, a = rng() % 256;
        if (kind == 0)
            p = 0;
        else if (kind == 1)
            p = rng() & 0x00ffffffu; // colour without alpha
        else if (kind == 2)
            p = rng(); // colour above alpha
        else
            p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
    }
    return im;
}

std::vector<uint32_t> blurLines(const Image& im, int passes, double b, bool vector, bool wide)
{
    setBlurVectorLines(vector);
    setBlurWideLines(wide);
    std::vector<uint32_t> out(im.px.size());
    const int w = im.s.width, h = im.s.height;
    // Rows into columns of out (the first pass of the filter).
    blurPassARGB(im.px.data(), w * 4, out.data(), intptr_t(h) * 4, w, h, passes, b, FilterEnv{});
    setBlurVectorLines(true);
    setBlurWideLines(true);
    return out;
}

// The whole filter's pixels through the vector or the scalar lines.
std::vector<uint32_t> filterPixels(BlurFilter& f, const Image& src, const FilterEnv& env, bool vector, bool wide = true)
{
    setBlurVectorLines(vector);
    setBlurWideLines(wide);
    Image out(1, 1);
    int ox, oy;
    EXPECT_TRUE(applyWhole(f, src, out, ox, oy, env));
    setBlurVectorLines(true);
    setBlurWideLines(true);
    return out.px;
}

TEST(BlurVector, VectorLinesMatchTheScalarLanes)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 7}, {3, 4}, {7, 1}, {37, 23}, {130, 9}, {600, 5}, {45, 17}};
    // Even sizes give an edge weight of half the full one (6 and 10 with totals
    // that are not powers of two, 8 and 16 with ones that are).
    const double blurs[] = {1.5, 2.0, 2.7, 3.0, 5.25, 6.0, 8.0, 10.0, 13.7, 16.0, 64.0, 100.5, 254.0, 300.0};
    uint32_t seed = 1;
    for (auto [w, h] : sizes)
        for (double b : blurs)
            for (int passes : {1, 2, 3, 15}) {
                Image im = roughImage(w, h, seed++);
                const std::vector<uint32_t> scalar = blurLines(im, passes, b, false, false);
                for (bool wide : {true, false})
                    ASSERT_EQ(blurLines(im, passes, b, true, wide), scalar)
                        << w << "x" << h << " blur " << b << " passes " << passes << " wide " << wide;
            }
}

TEST(BlurVector, FilterPixelsMatchTheScalarLanes)
{
    // The whole filter, both directions and the padded buffer, with and
    // without workers.
    uint32_t seed = 500;
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {61, 40}, {97, 33}})
        for (double bx : {2.0, 4.5, 9.0})
            for (int quality : {1, 3})
                for (bool workers : {false, true}) {
                    Image src = roughImage(w, h, seed++);
                    BlurFilter f;
                    f.blurX = bx;
                    f.blurY = bx * 1.3;
                    f.quality = quality;
                    FilterEnv env = workers ? pooledEnv() : FilterEnv{};
                    ASSERT_EQ(filterPixels(f, src, env, true), filterPixels(f, src, env, false)) << w << "x" << h << " blur " << bx << " quality " << quality
                                                     << " workers " << workers;
                }
}

TEST(BlurVector, ThirdPartyBytesMatchTheScalarLanes)
{
    // The corpus movies' bytes as pictures: data none of our generators made.
    const auto movies = rastertest::thirdPartyMovies();
    if (movies.empty())
        GTEST_SKIP() << "no third-party corpus beside the checkout";
    for (size_t m = 0; m < movies.size(); ++m) {
        Image src(97, 61);
        src.px = rastertest::wordsOf(movies[m], 97, 61);
        src.s.pixels = src.px.data();
        for (double b : {2.0, 6.0, 8.0, 9.5})
            for (bool workers : {false, true}) {
                BlurFilter f;
                f.blurX = b;
                f.blurY = b + 1;
                f.quality = 3;
                FilterEnv env = workers ? pooledEnv() : FilterEnv{};
                const std::vector<uint32_t> scalar = filterPixels(f, src, env, false);
                for (bool wide : {true, false})
                    ASSERT_EQ(filterPixels(f, src, env, true, wide), scalar)
                        << "movie " << m << " blur " << b << " workers " << workers << " wide " << wide;
            }
    }
}

} // namespace
