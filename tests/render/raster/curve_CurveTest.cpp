/*
 * Checks the integer quadratic segment SCURVE, which also stands for straight lines through its
 * isLine flag. The helpers build a segment by value and compare results point by point, since most
 * operations write into an output argument. Expected values are exact integers, so the tests pin
 * down the rounding of midpoints, splits and float conversion as well as the geometry. The ray
 * tests then combine segments into a closed outline, where the parity of the summed crossings
 * tells inside from outside.
 */
#include <gtest/gtest.h>

#include "render/raster/Curve.h"

using namespace coreplayer;

namespace {

SCURVE curve(SPOINT a1, SPOINT c, SPOINT a2)
{
    SCURVE r;
    SCURVE::set(r, a1, c, a2);
    return r;
}

SCURVE line(SPOINT a1, SPOINT a2)
{
    SCURVE r;
    SCURVE::setLine(r, a1, a2);
    return r;
}

void expectPoint(const SPOINT& p, int32_t x, int32_t y)
{
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
}

// The flag is compared too, so a split that moved no point but changed line into curve would not
// match.
bool same(const SCURVE& a, const SCURVE& b)
{
    return a.anchor1.x == b.anchor1.x && a.anchor1.y == b.anchor1.y && a.control.x == b.control.x &&
           a.control.y == b.control.y && a.anchor2.x == b.anchor2.x && a.anchor2.y == b.anchor2.y &&
           a.isLine == b.isLine;
}

void expectRect(const SRECT& r, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    EXPECT_EQ(r.xmin, xmin);
    EXPECT_EQ(r.xmax, xmax);
    EXPECT_EQ(r.ymin, ymin);
    EXPECT_EQ(r.ymax, ymax);
}

} // namespace

TEST(CurveConstruction, LinesCarryTheirMidpoint)
{
    SCURVE l = line({0, 0}, {3, 5});
    // The midpoint is halved by a shift: (0 + 3) >> 1 = 1 and (0 + 5) >> 1 = 2.
    expectPoint(l.control, 1, 2);
    EXPECT_TRUE(l.line());
    expectPoint(line({-3, 0}, {0, -1}).control, -2, -1); // arithmetic shift rounds down
    SCURVE twin;
    SCURVE::setLine(twin, SPOINT{0, 0}, 3, 5);
    expectPoint(twin.control, 1, 2);
    // Adding the two ends in 32 bits would overflow, yet the midpoint of equal ends has to be that
    // same point.
    expectPoint(line({INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}).control, INT32_MAX, INT32_MIN);

    EXPECT_FALSE(curve({1, 2}, {3, 4}, {5, 6}).line());

    SCURVE r;
    SCURVE::setRounded(r, {0.5f, 1.5f}, {-0.5f, 2.5f}, {2.49f, -2.51f});
    // Ties go to the even integer: 0.5 and -0.5 give 0, while 1.5 and 2.5 both give 2.
    expectPoint(r.anchor1, 0, 2);
    expectPoint(r.control, 0, 2);
    expectPoint(r.anchor2, 2, -3);
    EXPECT_EQ(r.isLine, 0);
    SCURVE::setLineRounded(r, {0.4f, 1.0f}, {2.0f, 2.0f});
    expectPoint(r.anchor1, 0, 1);
    // The midpoint is taken before rounding. Halving the rounded ends 1 and 2 with a shift would
    // give y = 1 instead of 2.
    expectPoint(r.control, 1, 2); // round(1.2), round(1.5)
    EXPECT_EQ(r.isLine, 1);
}

TEST(CurveBounds, ControlAndTightBounds)
{
    SRECT r;
    SCURVE apex = curve({0, 0}, {10, 20}, {20, 0});
    SCURVE::controlBounds(r, apex);
    expectRect(r, 0, 20, 0, 20);
    SCURVE::tightBounds(r, apex);
    // A quadratic with both ends at y = 0 rises to half its control's height, here 20 / 2 = 10.
    expectRect(r, 0, 20, 0, 10);

    SCURVE left = curve({0, 0}, {-20, 20}, {0, 40});
    SCURVE::tightBounds(r, left);
    expectRect(r, -10, 0, 0, 40);
    SCURVE::controlBounds(r, left);
    expectRect(r, -20, 0, 0, 40);

    // Monotonic on both axes: the anchors' box.
    SCURVE::tightBounds(r, curve({0, 0}, {5, 8}, {10, 10}));
    expectRect(r, 0, 10, 0, 10);

    // A line ignores its control point.
    SCURVE l = line({0, 0}, {10, 10});
    l.control = {50, -50};
    SCURVE::controlBounds(r, l);
    expectRect(r, 0, 10, 0, 10);
    SCURVE::tightBounds(r, l);
    expectRect(r, 0, 10, 0, 10);

    // The box spans only the first anchor (0, 0) and the given point; the far anchor at x = 20
    // does not widen it.
    SCURVE::anchorBox(r, apex, SPOINT{-5, 7});
    expectRect(r, -5, 0, 0, 7);

    // Extreme coordinates give some box without trapping.
    SCURVE::tightBounds(r, curve({INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}));
}

TEST(CurveFlatness, FlatnessAndSharpness)
{
    // The control (10, 20) lies 20 away from the chord's midpoint (10, 0).
    EXPECT_EQ(SCURVE::flatness(curve({0, 0}, {10, 20}, {20, 0})), 20);
    EXPECT_EQ(SCURVE::flatness(curve({0, 0}, {10, 0}, {20, 0})), 0);
    SCURVE l = line({0, 0}, {0, 1});
    l.control = {100, 100};
    EXPECT_EQ(SCURVE::flatness(l), 0);
    EXPECT_FALSE(SCURVE::isSharp(l)); // a line never is, whatever its points

    EXPECT_TRUE(SCURVE::isSharp(curve({0, 0}, {0, 100}, {1, 0})));
    EXPECT_FALSE(SCURVE::isSharp(curve({0, 0}, {50, 6}, {100, 0})));  // d not above 6
    EXPECT_FALSE(SCURVE::isSharp(curve({0, 0}, {50, 20}, {100, 0}))); // chord too long
    EXPECT_TRUE(SCURVE::isSharp(curve({0, 0}, {10, 20}, {20, 0})));   // chord 20 < 2 * 20
}

TEST(CurveSplit, HalvesAndParameterSplits)
{
    SCURVE c = curve({0, 0}, {10, 20}, {20, 0});
    SCURVE a, b;
    SCURVE::splitHalf(c, a, b);
    expectPoint(a.anchor1, 0, 0);
    expectPoint(a.control, 5, 10);
    expectPoint(a.anchor2, 10, 10);
    expectPoint(b.anchor1, 10, 10);
    expectPoint(b.control, 15, 10);
    expectPoint(b.anchor2, 20, 0);

    SCURVE a2, b2;
    // The parameter is 16.16 fixed point, so 0x8000 is one half and 0x4000 one quarter.
    SCURVE::splitAt(c, 0x8000, a2, b2);
    EXPECT_TRUE(same(a, a2));
    EXPECT_TRUE(same(b, b2));

    SCURVE::splitAt(c, 0x4000, a2, b2);
    expectPoint(a2.control, 3, 5);    // 2.5 rounds up
    expectPoint(b2.control, 13, 15);  // 12.5 rounds up, 15
    // 3 + 10 / 4 = 5.5 becomes 6 and 5 + 10 / 4 = 7.5 becomes 8. The exact curve passes through
    // (5, 7.5), so repeated rounding can move the split point by a unit.
    expectPoint(a2.anchor2, 6, 8);    // lerp((3, 5), (13, 15)), each step rounded
    expectPoint(b2.anchor1, 6, 8);

    SCURVE::splitAt(c, 0, a2, b2);
    expectPoint(a2.anchor2, 0, 0);
    // At parameter 0 the first part collapses onto the start and the second is the whole curve.
    EXPECT_TRUE(same(b2, c));

    SCURVE l = line({-7, 0}, {0, 9});
    SCURVE::splitHalf(l, a, b);
    EXPECT_TRUE(a.line());
    EXPECT_TRUE(b.line());
    expectPoint(a.anchor2, -4, 4);

    // In place: the source may be one of the outputs.
    SCURVE d = c;
    // The second half still needs the source's end (20, 0), so that has to be read before d is
    // overwritten.
    SCURVE::splitHalf(d, d, b);
    expectPoint(b.anchor2, 20, 0);
    expectPoint(d.anchor2, 10, 10);
}

TEST(CurveSplit, Reversal)
{
    SCURVE c = curve({1, 2}, {3, 4}, {5, 6});
    // The flag is forced on to show that reversal carries it along, even though the control is
    // kept as it is.
    c.isLine = 1;
    SCURVE r;
    SCURVE::copyReversed(c, r);
    expectPoint(r.anchor1, 5, 6);
    expectPoint(r.control, 3, 4);
    expectPoint(r.anchor2, 1, 2);
    EXPECT_EQ(r.isLine, 1);
    SCURVE::reverse(c);
    expectPoint(c.anchor1, 5, 6);
    expectPoint(c.anchor2, 1, 2);
}

TEST(CurveRay, CrossingCounts)
{
    EXPECT_EQ(SCURVE::rayCrossings(line({0, 5}, {10, 5}), {-5, 5}, 0), 0);
    // The ray runs towards larger x. The y range is half open: y = 0 counts and y = 10 does not,
    // so a ray through a vertex shared by two stacked segments counts it once.
    EXPECT_EQ(SCURVE::rayCrossings(line({0, 0}, {0, 10}), {-5, 0}, 0), 1);
    EXPECT_EQ(SCURVE::rayCrossings(line({0, 0}, {0, 10}), {-5, 10}, 0), 0);
    EXPECT_EQ(SCURVE::rayCrossings(line({0, 0}, {0, 10}), {5, 5}, 0), 0);

    SCURVE bulge = curve({0, 0}, {20, 10}, {0, 20}); // reaches x = 10 at y = 10
    EXPECT_EQ(SCURVE::rayCrossings(bulge, {5, 10}, 0), 1);
    EXPECT_EQ(SCURVE::rayCrossings(bulge, {15, 10}, 0), 0);
    EXPECT_EQ(SCURVE::rayCrossings(bulge, {-5, 10}, 0), 1);

    // An outline: the counts of its segments add up to an odd number inside.
    const SCURVE square[4] = {line({0, 0}, {100, 0}), line({100, 0}, {100, 100}), line({100, 100}, {0, 100}),
                              line({0, 100}, {0, 0})};
    auto count = [&](SPOINT p) {
        int n = 0;
        for (const SCURVE& s : square)
            n += SCURVE::rayCrossings(s, p, 0);
        return n;
    };
    // To the right of (50, 50) lies one vertical side, from (150, 50) none, and from (-50, 50)
    // both, which is even again.
    EXPECT_EQ(count({50, 50}) % 2, 1);
    EXPECT_EQ(count({150, 50}) % 2, 0);
    EXPECT_EQ(count({-50, 50}) % 2, 0);

    // A huge curve around the point ends at the depth limit.
    SCURVE big = curve({0, 0}, {2000000000, 1000000000}, {0, 2000000000});
    // A horizontal ray meets a quadratic at most twice, so giving up at the limit must not add
    // more than that.
    EXPECT_LE(SCURVE::rayCrossings(big, {1000000000, 1000000000}, 0), 2);
}

TEST(CurveFit, FitBetweenKeepsTheLongerArm)
{
    SCURVE out;
    SCURVE src = curve({0, 0}, {10, 10}, {20, 0});
    // The chord grows from 20 to 40, so the scale is 2. The control's offset from the old end,
    // (-10, 10), becomes (-20, 20) and is added to (40, 0).
    SCURVE::fitBetween(out, src, {0, 0}, {40, 0});
    expectPoint(out.anchor1, 0, 0);
    expectPoint(out.control, 20, 20); // arms equal: taken from q
    expectPoint(out.anchor2, 40, 0);
    EXPECT_EQ(out.isLine, 0);

    // The offset from the start, (30, 10), is doubled to (60, 20).
    SCURVE::fitBetween(out, curve({0, 0}, {30, 10}, {40, 0}), {0, 0}, {80, 0});
    expectPoint(out.control, 60, 20); // the first arm is longer: taken from p

    SCURVE::fitBetween(out, src, {5, 5}, {5, 5});
    expectPoint(out.control, 5, 5); // s = 0

    // The arms are equal, so the unscaled offset (10, 10) is added to the new end (100, 0).
    SCURVE::fitBetween(out, curve({0, 0}, {10, 10}, {0, 0}), {0, 0}, {100, 0});
    expectPoint(out.control, 110, 10); // zero chord: scale 1
}
