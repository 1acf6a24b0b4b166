// Native glue over the script Point and Rectangle: made from native code,
// read back through their slots, and a rectangle as an integer rectangle.
#include "api/display/GeomGlue.h"
#include "tests/api/display/bridge_harness.h"

#include "vm/ScriptObject.h"
#include "vm/Utf8String.h"

#include <cmath>
#include <limits>

namespace bridgeTest {
namespace {

using coreplayer::SRECT;

// The far edges are the sums x + w and y + h, rounded after adding: x 2.5 and w 1 give 3.5 and so
// 4, where rounding each first would give 2 + 1 = 3. A negative width stays as it is, so x 10 and
// w -5 leave xmax 5 below xmin 10.
TEST(RectangleToSRECT, RoundsEachEdgeTiesToEvenWithoutReordering) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, w, h;
        // NaN becomes 0 and values out of range clamp to the int32_t limits. In the last row xmin
        // clamps to INT32_MIN, but -inf + inf is NaN, so xmax is 0.
        int32_t xmin, ymin, xmax, ymax;
    } cases[] = {
        {0.5, 1.5, 2, 2, 0, 2, 2, 4},
        {10, 10, -5, 3, 10, 10, 5, 13},
        {2.5, -2.5, 1, 1, 2, -2, 4, -2},
        {-0.4, 0.6, 0.3, 0.3, 0, 1, 0, 1},
        {NAN, 1, 1, NAN, 0, 1, 0, 0},
        {-inf, 1e300, inf, 1, INT32_MIN, INT32_MAX, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        SRECT r = coreplayer::rectangleToSRECT(c.x, c.y, c.w, c.h);
        // EXPECT lets the loop go on after a mismatch, so the inputs are printed to tell which row
        // failed.
        EXPECT_EQ(r.xmin, c.xmin) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.ymin, c.ymin) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.xmax, c.xmax) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.ymax, c.ymax) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
}

using GeomGlueTest = BridgeFixture;

TEST_F(GeomGlueTest, NativeMadeObjectsAreTheScriptClassesAndReadBack) {
    startCore();
    // A failed ASSERT inside the lambda returns from the lambda only; the check of ran below still
    // runs.
    bool ran = core->guarded([&] {
        skarvel::ScriptObject* rect = coreplayer::constructRectangle(*core, 0.5, 1.5, 2, 2);
        SRECT r{};
        ASSERT_TRUE(coreplayer::rectangleObjectToSRECT(*core, rect, r));
        EXPECT_EQ(r.xmin, 0);
        EXPECT_EQ(r.ymin, 2);
        EXPECT_EQ(r.xmax, 2);
        EXPECT_EQ(r.ymax, 4);
        // The script methods work on what native code made.
        skarvel::Atom text = core->callPublicMethod(rect, "toString", 0, nullptr);
        // The text shows the fractions the object was made with, so the rounding above touched
        // only the SRECT. The temporary Utf8String lives until the comparison ends, which keeps
        // c_str() valid.
        EXPECT_STREQ(skarvel::Utf8String(core->string(text)).c_str(), "(x=0.5, y=1.5, w=2, h=2)");

        skarvel::ScriptObject* point = coreplayer::constructPoint(*core, 3, 4);
        // Slot 0 holds x and slot 1 holds y; the differing values 3 and 4 would show a swap.
        EXPECT_EQ(core->number(point->getSlotAtom(0)), 3);
        EXPECT_EQ(core->number(point->getSlotAtom(1)), 4);
        // Anything but a Rectangle is refused and leaves the output alone.
        SRECT untouched{7, 7, 7, 7};
        EXPECT_FALSE(coreplayer::rectangleObjectToSRECT(*core, point, untouched));
        EXPECT_FALSE(coreplayer::rectangleObjectToSRECT(*core, nullptr, untouched));
        EXPECT_EQ(untouched.xmin, 7);
        EXPECT_EQ(untouched.ymax, 7);
    });
    EXPECT_TRUE(ran) << joined();
}

TEST_F(GeomGlueTest, MatrixAndColorTransformMembers) {
    startCore();
    loadMovie("MatrixMembers");
    frames(1);
    // The lines must match in order. A zero scale inverts to Infinity, while the singular skew
    // gives the identity. Row 0 reads a, c, tx and column 0 reads a, b, 0; index 3 reads the same
    // as index 2. The colour's offsets 51, 102 and 153 are hex 33, 66 and 99, hence 336699.
    EXPECT_EQ(joined(),
              "gradient true true 0 0 50 25\n"
              "gradient turned 50 100 60 45\n"
              "invert scale (a=0.5, b=0, c=0, d=0.25, tx=-1, ty=-1)\n"
              "invert flat (a=Infinity, b=0, c=0, d=0.5, tx=-Infinity, ty=-2)\n"
              "invert singular skew (a=1, b=0, c=0, d=1, tx=0, ty=0)\n"
              "invert turn (a=0, b=-1, c=1, d=0, tx=0, ty=10)\n"
              "row 0 1,3,5\n"
              "row 1 2,4,6\n"
              "row 2 0,0,1\n"
              "row 3 0,0,1\n"
              "column 0 1,2,0\n"
              "column 1 3,4,0\n"
              "column 2 5,6,1\n"
              "column 3 5,6,1\n"
              "row from (a=10, b=2, c=11, d=4, tx=12, ty=6)\n"
              "column from (a=10, b=2, c=20, d=21, tx=12, ty=6) back 20,21,0\n"
              "color (redMultiplier=0, greenMultiplier=0, blueMultiplier=0, alphaMultiplier=1, redOffset=51, greenOffset=102, blueOffset=153, alphaOffset=0) reads 336699\n");
}

} // namespace
} // namespace bridgeTest
