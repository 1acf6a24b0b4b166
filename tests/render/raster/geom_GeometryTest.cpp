/*
 * Pins the integer geometry helpers with exact expected values, from 16.16 fixed-point arithmetic
 * and float conversion up to points and rectangles. The tests share no state: they build small
 * literals, call a helper and compare. Rectangles are written in the order xmin, xmax, ymin, ymax,
 * in SRECT initialisers and in expectRect alike. emptyRect supplies the sentinel with which the
 * union, intersection and comparison tests reach the empty case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/Geometry.h"

using namespace coreplayer;

namespace {

void expectRect(const SRECT& r, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    EXPECT_EQ(r.xmin, xmin);
    EXPECT_EQ(r.xmax, xmax);
    EXPECT_EQ(r.ymin, ymin);
    EXPECT_EQ(r.ymax, ymax);
}

SRECT emptyRect()
{
    SRECT r;
    SRECT::setEmpty(r);
    return r;
}

} // namespace

TEST(GeomFixed, MultiplyRoundsTiesUpward)
{
    // Half of 3 is 1.5 and gives 2, while half of -3 is -1.5 and gives -1. The last result wraps
    // to zero instead of clamping, unlike fixedDivide.
    const struct {
        int32_t p, q, expected;
    } cases[] = {
        {0x8000, 1, 1},   {0x8000, -1, 0},  {0x8000, 3, 2},  {0x8000, -3, -1}, {0x10000, 5, 5},
        {0x10000, -5, -5}, {0x18000, 2, 3}, {INT32_MIN, INT32_MIN, 0}, // low 32 bits of 2^46
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedMultiply(c.p, c.q), c.expected) << c.p << " * " << c.q;
}

TEST(GeomFixed, DivideRoundsHalvesAwayFromZeroAndSaturates)
{
    // 1 / 0x20000 is half of the smallest fixed unit and becomes 1. A zero divisor yields the
    // limit that matches the sign of x, with 0 / 0 counted as positive.
    const struct {
        int32_t x, y, expected;
    } cases[] = {
        {1, 2, 0x8000},        {-1, 0x20000, -1},       {1, 0x20000, 1},         {1, -0x20000, -1},
        {5, 0, INT32_MAX},     {-5, 0, INT32_MIN},      {0, 0, INT32_MAX},       {0x10000, 0x10000, 0x10000},
        {INT32_MAX, 1, INT32_MAX}, {INT32_MIN, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX}, {3, 0x40000, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixedDivide(c.x, c.y), c.expected) << c.x << " / " << c.y;
}

TEST(GeomFixed, FloatConversionsRoundToEvenAndSaturate)
{
    EXPECT_EQ(roundToInt32(2.5), 2);
    EXPECT_EQ(roundToInt32(3.5), 4);
    EXPECT_EQ(roundToInt32(-2.5), -2);
    // A plain cast of NaN or an out-of-range double is undefined in C++, so zero and the limits
    // must come from the functions themselves.
    EXPECT_EQ(roundToInt32(NAN), 0);
    EXPECT_EQ(roundToInt32(1e20), INT32_MAX);
    EXPECT_EQ(roundToInt32(-1e20), INT32_MIN);
    EXPECT_EQ(truncToInt32(-2.7), -2);
    EXPECT_EQ(truncToInt32(1e20), INT32_MAX);
    EXPECT_EQ(floatToFixed(0.5f), 0x8000);
    EXPECT_EQ(floatToFixed(1.5f / 65536.0f), 2);
    EXPECT_FLOAT_EQ(fixedToFloat(0x18000), 1.5f);
}

TEST(GeomPoint, LengthsAndDistances)
{
    EXPECT_EQ(SPOINT::approxLength({3, 4}), 6);
    EXPECT_EQ(SPOINT::approxLength({-3, -4}), 6);
    EXPECT_EQ(SPOINT::approxDistance({10, 10}, {7, 6}), 6);
    EXPECT_EQ(SPOINT::length({3, 4}), 5);
    EXPECT_EQ(SPOINT::length({1, 1}), 1);
    EXPECT_EQ(SPOINT::distance({0, 0}, {-6, 8}), 10);
    // Extreme coordinates neither trap nor wrap into negative lengths.
    EXPECT_GT(SPOINT::length({INT32_MIN, INT32_MIN}), 0);
    SPOINT::approxLength({INT32_MIN, INT32_MIN});
}

TEST(GeomPoint, PolarAndDirection)
{
    // The angle is that of the first point seen from the second, in 16.16 degrees: (5, 0) minus
    // (5, 10) points along negative y, hence -90.
    EXPECT_EQ(SPOINT::angleFrom({10, 10}, {0, 0}), 45 * 65536);
    EXPECT_EQ(SPOINT::angleFrom({5, 0}, {5, 10}), -90 * 65536);
    SPOINT out;
    SPOINT::setPolar(out, 100, 90 * 65536, {5, 5});
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 105);
    SPOINT::setPolar(out, 100, 180 * 65536, {0, 0});
    EXPECT_EQ(out.x, -100);
    EXPECT_EQ(out.y, 0);
}

TEST(GeomPoint, SetLength)
{
    SPOINT p{3, 4};
    SPOINT::setLength(p, 10);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 8);
    SPOINT z{0, 0};
    SPOINT::setLength(z, 10);
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
}

TEST(GeomRect, EmptyAndUnbounded)
{
    SRECT r = emptyRect();
    expectRect(r, 0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff);
    EXPECT_TRUE(SRECT::isEmpty(r));
    SRECT::setUnbounded(r);
    expectRect(r, -4194304, 4194303, -4194304, 4194303);
    EXPECT_FALSE(SRECT::isEmpty(r));
}

TEST(GeomRect, GetPointByIndex)
{
    const SRECT r{-3, 10, 0, 21};
    // Indices 0 to 3 are the corners, starting at (xmin, ymax); 4 to 7 are the edge midpoints and
    // 8 is the centre, which also answers for an index out of range. The middle of -3 and 10 is 7
    // >> 1 = 3.
    const struct {
        int index;
        SPOINT p;
    } cases[] = {{0, {-3, 21}}, {1, {10, 21}}, {2, {10, 0}}, {3, {-3, 0}}, {4, {3, 21}}, {5, {10, 10}},
                 {6, {3, 0}},   {7, {-3, 10}}, {8, {3, 10}}, {99, {3, 10}}, {-1, {3, 10}}};
    for (const auto& c : cases) {
        SPOINT p;
        SRECT::getPoint(p, r, c.index);
        EXPECT_EQ(p.x, c.p.x) << c.index;
        EXPECT_EQ(p.y, c.p.y) << c.index;
    }
    SPOINT p;
    SRECT::getPoint(p, SRECT{-3, 0, -3, 0}, 8); // arithmetic shift rounds down
    EXPECT_EQ(p.x, -2);
}

TEST(GeomRect, GrowLikeScalesTheReferenceChange)
{
    SRECT r{0, 10, 0, 20};
    // Each edge moves by the reference edge's change times own size over reference size: ymin
    // shifts by -50 * 20 / 100 = -10.
    SRECT::growLike(r, SRECT{0, 100, 0, 100}, SRECT{-10, 110, -50, 100});
    expectRect(r, -1, 11, -10, 20);

    // A reference of zero width divides by 1.
    SRECT z{0, 10, 0, 10};
    SRECT::growLike(z, SRECT{5, 5, 0, 10}, SRECT{4, 6, 0, 10});
    expectRect(z, -10, 20, 0, 10);
}

TEST(GeomRect, InterpolateIsNotClamped)
{
    SRECT out;
    SRECT::interpolate(SRECT{0, 100, 0, 100}, SRECT{100, 200, -100, 100}, 0x8000, out);
    expectRect(out, 50, 150, -50, 100);
    SRECT::interpolate(SRECT{0, 100, 0, 100}, SRECT{100, 200, -100, 100}, 0x20000, out);
    expectRect(out, 200, 300, -200, 100);
    SRECT::interpolate(SRECT{0, 1, 0, 0}, SRECT{1, 0, 0, 0}, 0x8000, out);
    EXPECT_EQ(out.xmin, 1); // half a unit rounds upward
    EXPECT_EQ(out.xmax, 1);
}

TEST(GeomRect, DivideByAAFactor)
{
    SRECT r{-3, 5, -1, 7};
    // Every edge rounds down, maxima included: -3 / 4 gives -1 and 7 / 4 gives 1. Factor 3 leaves
    // the rectangle as it was.
    SRECT::divideByAAFactor(r, 4);
    expectRect(r, -1, 1, -1, 1);
    SRECT s{-3, 5, -1, 7};
    SRECT::divideByAAFactor(s, 3);
    expectRect(s, -3, 5, -1, 7);
    SRECT t{-17, 33, 0, 16};
    expectRect(SRECT::divideByAAFactor(t, 16), -2, 2, 0, 1);
}

TEST(GeomRect, UnionWithPointsAndRects)
{
    SRECT r = emptyRect();
    rectUnionPoint(r, {5, -2});
    expectRect(r, 5, 5, -2, -2);
    rectUnionPoint(r, {-1, 4});
    expectRect(r, -1, 5, -2, 4);

    SRECT out;
    // An empty operand must be skipped, since a plain maximum would pull xmax up to the sentinel
    // 0x7ffffff.
    rectUnion(out, emptyRect(), r);
    expectRect(out, -1, 5, -2, 4);
    rectUnion(out, r, emptyRect());
    expectRect(out, -1, 5, -2, 4);
    SRECT a{0, 10, 0, 10};
    rectUnion(a, a, SRECT{20, 30, -5, 5});
    expectRect(a, 0, 30, -5, 10);
}

TEST(GeomRect, Intersect)
{
    SRECT out;
    rectIntersect(out, SRECT{0, 10, 0, 10}, SRECT{10, 20, 0, 10});
    expectRect(out, 10, 10, 0, 10); // touching: zero width, not empty
    EXPECT_FALSE(SRECT::isEmpty(out));
    rectIntersect(out, SRECT{0, 10, 0, 10}, SRECT{11, 20, 0, 10});
    EXPECT_TRUE(SRECT::isEmpty(out));
    expectRect(out, 0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff);
    rectIntersect(out, emptyRect(), SRECT{0, 10, 0, 10});
    EXPECT_TRUE(SRECT::isEmpty(out));
    SRECT a{0, 10, 0, 10};
    rectIntersect(a, a, SRECT{5, 20, -5, 7});
    expectRect(a, 5, 10, 0, 7);
}

TEST(GeomRect, NearlyEqualAndGapDistance)
{
    EXPECT_TRUE(rectNearlyEqual(emptyRect(), emptyRect(), 0));
    EXPECT_TRUE(rectNearlyEqual(emptyRect(), emptyRect(), 1000));
    // The sentinel 0x7ffffff is smaller than 1 << 30, so comparing edges alone would call these
    // two equal; emptiness has to be tested first.
    EXPECT_FALSE(rectNearlyEqual(emptyRect(), SRECT{0, 1, 0, 1}, 1 << 30));
    EXPECT_FALSE(rectNearlyEqual(SRECT{0, 1, 0, 1}, emptyRect(), 1 << 30));
    EXPECT_TRUE(rectNearlyEqual(SRECT{0, 10, 0, 10}, SRECT{1, 9, -1, 11}, 1));
    EXPECT_FALSE(rectNearlyEqual(SRECT{0, 10, 0, 10}, SRECT{1, 9, -1, 12}, 1));
    EXPECT_TRUE(rectNearlyEqual(SRECT{INT32_MIN, 0, 0, 0}, SRECT{INT32_MIN, 0, 0, 0}, 0));

    EXPECT_EQ(rectGapDistance(SRECT{0, 10, 0, 10}, SRECT{5, 20, 5, 20}), 0.0f);
    // The gaps are 13 - 10 = 3 in x and 14 - 10 = 4 in y, so the distance is 5.
    EXPECT_EQ(rectGapDistance(SRECT{0, 10, 0, 10}, SRECT{13, 20, 14, 20}), 5.0f);
    EXPECT_EQ(rectGapDistance(SRECT{13, 20, 14, 20}, SRECT{0, 10, 0, 10}), 5.0f);
    EXPECT_EQ(rectGapDistance(SRECT{0, 10, 0, 10}, SRECT{0, 10, 17, 20}), 7.0f);
}
