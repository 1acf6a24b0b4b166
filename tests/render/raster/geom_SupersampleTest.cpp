/*
 * Checks the conversions between pixels and the finer supersampled grid. Points are multiplied on
 * the way up and divided on the way down, rounding toward minus infinity. Matrices have elements
 * and translation divided by the factor, in the form the flag asks for.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/raster/Supersample.h"

using namespace coreplayer;

TEST(GeomSupersample, PointsScaleBothWays)
{
    SPOINT p{-3, 5};
    scaleToSupersampled(4, p);
    EXPECT_EQ(p.x, -12);
    EXPECT_EQ(p.y, 20);
    SPOINT q{-3, 5};
    scaleToPixels(4, q);
    EXPECT_EQ(q.x, -1); // rounds toward minus infinity
    EXPECT_EQ(q.y, 1);
    SPOINT r{-3, 5};
    scaleToPixels(3, r); // not a factor the rasteriser sets
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.y, 5);
    SPOINT s{-33, 33};
    // -33 / 16 is -2.06 and goes down to -3, while 33 / 16 goes down to 2.
    scaleToPixels(16, s);
    EXPECT_EQ(s.x, -3);
    EXPECT_EQ(s.y, 2);
}

TEST(GeomSupersample, MatricesToPixels)
{
    MATRIX m{0x10000, 0, 0, 0x10000, 160, -32, 0};
    MATRIX out;
    matrixToPixels(16, false, m, out);
    EXPECT_EQ(out.a, 0x1000);
    EXPECT_EQ(out.d, 0x1000);
    EXPECT_EQ(out.tx, 10);
    EXPECT_EQ(out.ty, -2);
    EXPECT_EQ(out.mode, 0u);

    matrixToPixels(4, true, m, out);
    EXPECT_EQ(out.mode, 1u);
    EXPECT_EQ(out.fa(), 0.25f);
    EXPECT_EQ(out.tx, 40);

    MATRIX same{1, 2, 3, 4, 5, 6, 2};
    matrixToPixels(1, true, same, out);
    // Factor 1 copies the matrix word for word: the float flag is ignored and even mode 2
    // survives.
    EXPECT_EQ(0, std::memcmp(&same, &out, sizeof out)); // all seven words

    MATRIX inPlace{0x10000, 0, 0, 0x10000, 8, 8, 0};
    matrixToPixelsInPlace(2, false, inPlace);
    EXPECT_EQ(inPlace.a, 0x8000);
    EXPECT_EQ(inPlace.tx, 4);
    MATRIX untouched{0x10000, 0, 0, 0x10000, 8, 8, 0};
    matrixToPixelsInPlace(1, true, untouched);
    EXPECT_EQ(untouched.a, 0x10000);
    EXPECT_EQ(untouched.mode, 0u);
    matrixToPixelsInPlace(0, false, untouched); // no division by zero
    EXPECT_EQ(untouched.a, 0x10000);
}
