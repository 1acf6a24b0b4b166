/*
 * Tests nine-slice scaling and the rectangle, list and transform helpers around it. The expected
 * positions come from expectedAxis and mapAxis, which work on one axis at a time in double and
 * share no code with the mapping under test. getScale9Mapping fills the storage its caller
 * provides, or returns null when the object has to scale normally. A mapping obtained for a parent
 * is passed in again to obtain that of its child.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/DisplayGeometry.h"
#include "player/movie/Scale9Mapping.h"
#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

// Independent: the scaled column (or row) positions of one axis in double.
void expectedAxis(double b0, double g0, double g1, double b1, double scale, double t, double out[4])
{
    // The outer edges scale fully, while the margins lo and hi keep their unscaled size and are
    // measured inwards from those edges.
    double p0 = b0 * scale, p3 = b1 * scale;
    double lo = g0 - b0, hi = b1 - g1;
    double p1 = p0 + lo, p2 = p3 - hi;
    // Without one unit left for the middle, both margins shrink by the same factor. For 0, 300,
    // 1500, 2000 at scale 0.2 the edges are 0 and 400 and the margins 300 and 500, so r = 400 /
    // 800 = 0.5 and both inner lines meet at 150.
    if (p2 < p1 + 1) {
        double r = (p3 - p0) / (lo + hi);
        p1 = p0 + lo * r;
        p2 = p3 - hi * r;
    }
    // The translation is added last, so it has no part in sizing the margins.
    out[0] = p0 + t, out[1] = p1 + t, out[2] = p2 + t, out[3] = p3 + t;
}

// Finds the span holding v and interpolates linearly inside it. At scale 3 the lines land on 0,
// 300, 5500 and 6000, so 900 maps to 300 + 600 * 5200 / 1200 = 2900. Values beyond the outer lines
// continue the nearest span.
double mapAxis(double v, const double src[4], const double dst[4], double g0, double g1)
{
    int i = v <= g0 ? 0 : (v < g1 ? 1 : 2);
    return dst[i] + (v - src[i]) * (dst[i + 1] - dst[i]) / (src[i + 1] - src[i]);
}

TEST(DisplayScale9, RegionsKeepCornersAndStretchTheRest)
{
    // The third row squeezes both axes below their margins: 400 units for margins of 800 across,
    // and 600 for 900 down.
    struct Case {
        double sx, sy;
        int32_t tx, ty;
    } cases[] = {{3, 2, 0, 0}, {1, 1, 100, -50}, {0.2, 0.3, 7, 9}, {10, 0.5, -400, 400}};
    const SRECT bounds{0, 2000, -400, 1600};
    const SRECT grid{300, 1500, 100, 1200};
    for (const Case& c : cases) {
        DisplayTestHost host;
        DisplayList list(&host);
        PlaceRecord r = placeAt(host.define(SObject::kShape, 10, bounds), 1);
        MATRIX::setValues(r.matrix, c.sx, 0, 0, c.sy, c.tx, c.ty);
        SObject* o = Placement::placeObject(list, list.getRoot(), r);
        o->setScale9Grid(grid);
        MATRIX outer;
        // The outer matrix only shifts, which is why 1000 and 2000 are added to the expected
        // values below.
        MATRIX::setTranslation(1000, 2000, outer, false);
        Scale9Mapping storage;
        Scale9Mapping* m = getScale9Mapping(o, outer, storage, nullptr);
        ASSERT_NE(m, nullptr) << c.sx;

        double xsrc[4] = {0, 300, 1500, 2000}, ysrc[4] = {-400, 100, 1200, 1600};
        double xs[4], ys[4];
        // Reads the scale back from the matrix, because factors such as 0.2 are not exact in
        // 16.16.
        expectedAxis(0, 300, 1500, 2000, MATRIX::getA(r.matrix), c.tx, xs);
        expectedAxis(-400, 100, 1200, 1600, MATRIX::getD(r.matrix), c.ty, ys);
        // The samples sit on each line, next to the grid lines and inside each span; the y value
        // 1601 lies just outside the bounds.
        for (int32_t x : {0, 150, 300, 301, 900, 1499, 1500, 1800, 2000}) {
            for (int32_t y : {-400, 0, 100, 600, 1200, 1601}) {
                SPOINT got;
                scale9MapPoint(*m, SPOINT{x, y}, got);
                EXPECT_NEAR(got.x, mapAxis(x, xsrc, xs, 300, 1500) + 1000, 2.0) << c.sx << " x " << x;
                EXPECT_NEAR(got.y, mapAxis(y, ysrc, ys, 100, 1200) + 2000, 2.0) << c.sy << " y " << y;
                FloatPoint gf;
                scale9MapPointFloat(*m, FloatPoint{float(x), float(y)}, gf);
                EXPECT_NEAR(gf.x, mapAxis(x, xsrc, xs, 300, 1500) + 1000, 2.0);
            }
        }
        // Corners keep their size when there is room.
        if (c.sx * 2000 > 800) {
            SPOINT a, b;
            scale9MapPoint(*m, SPOINT{0, 0}, a);
            scale9MapPoint(*m, SPOINT{300, 0}, b);
            EXPECT_NEAR(b.x - a.x, 300, 1);
        }
        SRECT mapped;
        scale9MapRect(*m, bounds, mapped);
        EXPECT_NEAR(mapped.xmax - mapped.xmin, xs[3] - xs[0], 2);
        EXPECT_EQ(scale9MapLength(*m, 0), 0);
    }
}

TEST(DisplayScale9, ObjectsThatCannotBeSlicedScaleNormally)
{
    // Slicing needs a grid strictly inside the bounds with some width, and a matrix without turn
    // or mirror. A lower side equal to the bounds' 1600 is already enough to refuse.
    struct Case {
        const char* why;
        SRECT grid;
        double a, b, c, d;
    } cases[] = {
        {"grid touches the left side", {0, 1500, 100, 1200}, 2, 0, 0, 2},
        {"grid reaches past the bottom", {300, 1500, 100, 1600}, 2, 0, 0, 2},
        {"grid too thin", {300, 300, 100, 1200}, 2, 0, 0, 2},
        {"rotated", {300, 1500, 100, 1200}, 0, 1, -1, 0},
        {"mirrored", {300, 1500, 100, 1200}, -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        DisplayTestHost host;
        DisplayList list(&host);
        PlaceRecord r = placeAt(host.define(SObject::kShape, 10, SRECT{0, 2000, -400, 1600}), 1);
        MATRIX::setValues(r.matrix, c.a, c.b, c.c, c.d, 0, 0);
        SObject* o = Placement::placeObject(list, list.getRoot(), r);
        o->setScale9Grid(c.grid);
        MATRIX outer;
        MATRIX::setIdentity(outer, false);
        Scale9Mapping storage;
        EXPECT_EQ(getScale9Mapping(o, outer, storage, nullptr), nullptr) << c.why;
    }
}

TEST(DisplayScale9, ShapeChildrenInheritTheParentGridAfterTheirOwnMatrix)
{
    DisplayTestHost host;
    DisplayList list(&host);
    // The sprite's character has empty bounds, so the extent in which the grid must lie has to
    // come from the children placed below.
    CharacterDef* sprite = host.define(SObject::kSprite, 10, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
    CharacterDef* shape = host.define(SObject::kShape, 12, SRECT{0, 1000, 0, 1000});
    CharacterDef* text = host.define(SObject::kEditText, 12, SRECT{0, 1000, 0, 1000});
    PlaceRecord r = placeAt(sprite, 1);
    MATRIX::setValues(r.matrix, 2, 0, 0, 2, 0, 0);
    SObject* s = Placement::placeObject(list, list.getRoot(), r);
    SObject* child = Placement::placeObject(list, s, placeAt(shape, 1, 100, 0));
    SObject* field = Placement::placeObject(list, s, placeAt(text, 2));
    s->setScale9Grid(SRECT{300, 900, 300, 900});
    MATRIX id;
    MATRIX::setIdentity(id, false);
    Scale9Mapping own, inherited, none;
    Scale9Mapping* pm = getScale9Mapping(s, id, own, nullptr);
    ASSERT_NE(pm, nullptr);
    // The child has no grid of its own. Passing the sprite's mapping lets it inherit one, written
    // to the child's own storage, with its placement kept in innerMatrix.
    Scale9Mapping* cm = getScale9Mapping(child, id, inherited, pm);
    ASSERT_EQ(cm, &inherited);
    EXPECT_EQ(cm->innerMatrix.tx, 100);
    SPOINT viaChild, direct;
    // The child's origin is the point (100, 0) of the sprite, so both routes must end at the same
    // place.
    scale9MapPoint(*cm, SPOINT{0, 0}, viaChild);
    scale9MapPoint(*pm, SPOINT{100, 0}, direct);
    EXPECT_EQ(viaChild.x, direct.x);
    EXPECT_EQ(getScale9Mapping(field, id, none, pm), nullptr) << "text is not sliced";
}

TEST(DisplayGeometry, RectangleHelpersAndLists)
{
    SRECT e;
    SRECT::setEmpty(e);
    // The first point replaces the empty marker on every side, giving a rectangle of no size at
    // (5, 7).
    rectUnionPoint(e, SPOINT{5, 7});
    EXPECT_EQ(e.xmin, 5);
    EXPECT_EQ(e.xmax, 5);
    EXPECT_EQ(e.ymin, 7);
    SRECT r{0, 10, 0, 10};
    // A negative factor empties the rectangle instead of swapping its sides.
    rectScale(r, -1);
    EXPECT_TRUE(SRECT::isEmpty(r));
    SRECT s{1, 2, 3, 4};
    rectScale(s, 3);
    EXPECT_EQ(s.xmax, 6);
    // Sides are inclusive: sharing the corner at 10 counts as an overlap, and a gap of one unit
    // does not.
    EXPECT_TRUE(rectsOverlap(SRECT{0, 10, 0, 10}, SRECT{10, 20, 10, 20}));
    EXPECT_FALSE(rectsOverlap(SRECT{0, 10, 0, 10}, SRECT{11, 20, 0, 10}));
    SRECT::setEmpty(e);
    EXPECT_FALSE(rectsOverlap(e, SRECT{0, 10, 0, 10}));

    SRECTList list(16);
    for (int i = 0; i < 16; ++i)
        list.append(SRECT{i, i, i, i});
    EXPECT_EQ(list.capacity, 16u);
    // append returns the new count. The seventeenth item doubles the capacity to 32, and the
    // earlier items must move along, as items[3] shows.
    EXPECT_EQ(list.append(SRECT{99, 99, 99, 99}), 17u);
    EXPECT_EQ(list.capacity, 32u);
    EXPECT_EQ(list.items[3].xmin, 3);
    EXPECT_EQ(list.items[16].xmin, 99);
    // Resetting to 0 drops the array altogether. Doubling cannot grow from 0, so the next append
    // starts again at 16.
    list.reset(0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.append(SRECT{1, 1, 1, 1}), 1u);
    EXPECT_EQ(list.capacity, 16u);
}

TEST(DisplayGeometry, TransformsCompareExactlyAcrossMatrixModes)
{
    ColorTransform id;
    ColorTransform::setIdentity(id);
    MATRIX fixed, flt;
    MATRIX::setTranslation(5, 6, fixed, false);
    // The same translation in float form; the comparison has to look at values and not at how they
    // are stored.
    MATRIX::setTranslation(5, 6, flt, true);
    EXPECT_TRUE(transformsEqual(fixed, flt, id, id));
    flt.ty = 7;
    EXPECT_FALSE(transformsEqual(fixed, flt, id, id));
    MATRIX half = fixed;
    // 0x8000 is 0.5 in 16.16, so only the scale differs here.
    half.a = 0x8000;
    EXPECT_FALSE(transformsEqual(fixed, half, id, id));
    ColorTransform other = id;
    other.bAdd = 1;
    other.updateFlags();
    EXPECT_FALSE(transformsEqual(fixed, fixed, id, other));
}

} // namespace
