/*
 * Checks evaluating, halving, bounding and converting cubic curves to quadratics, with points
 * simple enough to work out by hand. The conversion tests need a list that has been reset with a
 * matrix, because the list supplies the scale in which the error is judged. cubicToQuadratics then
 * fills points, count and chosenDepth, and the tests read these together: two points for a piece,
 * and a power of two of pieces.
 */
#include <gtest/gtest.h>

#include "render/raster/CubicCurve.h"

using namespace coreplayer;

namespace {

// The identity matrix makes one curve unit one device unit, so a tolerance applies to the raw
// coordinates.
QuadList freshList()
{
    QuadList list;
    QuadList::reset(list, FloatMatrix{1, 0, 0, 1, 0, 0});
    return list;
}

} // namespace

TEST(CurveCubic, PointsAndHalves)
{
    CubicCurve c{{0, 0}, {0, 30}, {30, 30}, {30, 0}};
    FloatPoint p;
    cubicPoint(c, 0.0f, p);
    EXPECT_EQ(p.x, 0.0f);
    cubicPoint(c, 1.0f, p);
    EXPECT_EQ(p.x, 30.0f);
    // The weights at one half are 1/8, 3/8, 3/8 and 1/8, so x = (90 + 30) / 8 = 15 and y = (90 +
    // 90) / 8 = 22.5.
    cubicPoint(c, 0.5f, p);
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(p.y, 22.5f);

    CubicCurve a, b;
    cubicSplitHalf(c, a, b);
    EXPECT_FLOAT_EQ(a.p3.x, p.x);
    EXPECT_FLOAT_EQ(a.p3.y, p.y);
    EXPECT_EQ(b.p0.x, a.p3.x);
    EXPECT_FLOAT_EQ(a.p1.y, 15.0f);
    EXPECT_FLOAT_EQ(a.p2.x, 7.5f);
    EXPECT_FLOAT_EQ(a.p2.y, 22.5f);
    EXPECT_FLOAT_EQ(b.p2.x, 30.0f);
    EXPECT_EQ(b.p3.x, 30.0f);
    // The halves trace the same curve.
    FloatPoint q;
    cubicPoint(a, 0.5f, q);
    cubicPoint(c, 0.25f, p);
    EXPECT_NEAR(q.x, p.x, 1e-4);
    EXPECT_NEAR(q.y, p.y, 1e-4);
}

TEST(CurveCubic, BoundsAreExact)
{
    FloatRect r;
    cubicBounds(CubicCurve{{0, 0}, {10, 5}, {20, 5}, {30, 0}}, r);
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 30.0f);
    EXPECT_EQ(r.ymin, 0.0f);
    // Here y(t) = 15t(1 - t), which peaks at t = 0.5 with 3.75, below the controls' 5.
    EXPECT_FLOAT_EQ(r.ymax, 3.75f);

    // Controls inside the end points' span on both axes: the end points' box.
    cubicBounds(CubicCurve{{0, 0}, {10, 2}, {20, 8}, {30, 10}}, r);
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 30.0f);
    EXPECT_EQ(r.ymin, 0.0f);
    EXPECT_EQ(r.ymax, 10.0f);

    // Roots exactly at t = 0 and t = 1 contribute nothing.
    cubicBounds(CubicCurve{{0, 0}, {0, 0}, {10, 10}, {10, 10}}, r);
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 10.0f);
    EXPECT_EQ(r.ymax, 10.0f);

    // An S bend reaches outside on both sides.
    const FloatPoint p3{30, 0};
    // Here y(t) = 120t(1 - t)(1 - 2t), with extremes near 11.5 and -11.5 that mirror each other.
    cubicBounds(FloatPoint{0, 0}, FloatPoint{10, 40}, FloatPoint{20, -40}, &p3, r);
    EXPECT_GT(r.ymax, 10.0f);
    EXPECT_LT(r.ymin, -10.0f);
    EXPECT_NEAR(r.ymax, -r.ymin, 1e-3);
}

TEST(CurveCubic, StraightCubicIsOneQuadratic)
{
    QuadList list = freshList();
    cubicToQuadratics(CubicCurve{{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 0, 1, list);
    // A piece is stored as its control and its end point, so one quadratic counts as 2.
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.chosenDepth, 0);
    EXPECT_FLOAT_EQ(list.points[0].x, 15.0f);
    EXPECT_FLOAT_EQ(list.points[0].y, 0.0f);
    EXPECT_EQ(list.points[1].x, 30.0f);
}

TEST(CurveCubic, StrongBendStopsAtThirtyTwoQuadratics)
{
    QuadList list = freshList();
    // With tolerance 0 this bend is split until depth 5: 32 pieces, 64 points.
    cubicToQuadratics(CubicCurve{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, 0, 0, list);
    EXPECT_EQ(list.count, 64);
    EXPECT_EQ(list.chosenDepth, 5);
    EXPECT_EQ(list.points[63].x, 1000.0f);
    EXPECT_EQ(list.points[63].y, 0.0f);
}

TEST(CurveCubic, AllPiecesShareTheFirstAcceptedDepth)
{
    for (int32_t tol : {1, 4, 20, 100}) {
        QuadList list = freshList();
        CubicCurve c{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
        cubicToQuadratics(c, 0, tol, list);
        ASSERT_GE(list.chosenDepth, 0);
        EXPECT_EQ(list.count, 2 << list.chosenDepth) << tol;
        // End points step evenly through the parameter.
        int pieces = list.count / 2;
        for (int i = 0; i < pieces; ++i) {
            FloatPoint expected;
            cubicPoint(c, static_cast<float>(i + 1) / pieces, expected);
            // Index 2i + 1 is the end point of piece i; index 2i is its control.
            EXPECT_NEAR(list.points[2 * i + 1].x, expected.x, 0.01) << tol << " " << i;
            EXPECT_NEAR(list.points[2 * i + 1].y, expected.y, 0.01) << tol << " " << i;
        }
    }
}

TEST(CurveCubic, ErrorIsMeasuredInDeviceSpace)
{
    CubicCurve c{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    QuadList coarse = freshList();
    cubicToQuadratics(c, 0, 10, coarse);
    QuadList fine;
    // At scale 20 the curve spans 2000 device units instead of 100, so the same tolerance needs
    // deeper splitting.
    QuadList::reset(fine, FloatMatrix{20, 0, 0, 20, 0, 0});
    cubicToQuadratics(c, 0, 10, fine);
    EXPECT_GT(fine.chosenDepth, coarse.chosenDepth);
}
