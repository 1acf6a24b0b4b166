/*
 * Checks how property writes become matrices, cached scales and angles, change flags and auxiliary
 * data. Setting a transform property updates the cached percentages and degrees and rebuilds the
 * matrix from them; setMatrix and updateTransformCache go the other way. Plain nodes on the stack
 * serve where no list is needed, and placed objects serve where the host's facts, such as bounds
 * or matrix precision, matter. Flags are cleared by hand before a setter runs, so that a raised
 * flag can only come from that setter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

// Differs from the plain host only in asking for float matrices; objects reach this choice through
// the list they are placed in.
struct FloatHost : DisplayTestHost {
    bool useFloatMatrices() const override { return true; }
};

// A shape node of 100 x 50 pixels at the origin, no list.
void makeBox(SObject& o, SRECT box = {0, 2000, 0, 1000})
{
    // Both rectangles are set alike, so a result does not depend on which of them the size code
    // reads. Coordinates are twentieths of a pixel: 2000 units are 100 pixels.
    o.characterKind = SObject::kShape;
    o.shapeBounds = o.edgeBounds = box;
}

// The first pair is the x axis and the second the y axis, so (0, 1, -1, 0) is a quarter turn.
// Translation is zero.
MATRIX fixedMatrix(double a, double b, double c, double d)
{
    MATRIX m;
    MATRIX::setIdentity(m, false);
    MATRIX::setValues(m, a, b, c, d, 0, 0);
    return m;
}

TEST(DisplaySObjectProperties, TransformPropertiesRebuildTheMatrix)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Steps run in order on one object, so a later step works from the scales and rotation the
    // earlier one left.
    struct Step {
        int index;
        double value;
    };
    // Scales are percentages, the matrix holds factors: width 300 on a box 100 pixels wide gives
    // xScale 300 and a = 3. In the turned case the box covers 50 pixels across, so asking for 100
    // gives a factor of 2. It goes to xScale, taking b from 1 to 2, while yScale and c stay. A box
    // without width gets scale 0 instead of a division by zero. A NaN rotation leaves 0 degrees,
    // whereas a NaN scale becomes 0.
    struct Case {
        const char* name;
        SRECT box;
        std::vector<Step> steps;
        double xScale, yScale, rotation;
        double a, b, c, d; // expected matrix
    } cases[] = {
        {"xscale", {0, 2000, 0, 1000}, {{SObject::kPropXScale, 200}}, 200, 100, 0, 2, 0, 0, 1},
        {"yscale negative", {0, 2000, 0, 1000}, {{SObject::kPropYScale, -50}}, 100, -50, 0, 1, 0, 0, -0.5},
        {"rotation", {0, 2000, 0, 1000}, {{SObject::kPropRotation, 90}}, 100, 100, 90, 0, 1, -1, 0},
        {"width", {0, 2000, 0, 1000}, {{SObject::kPropWidth, 300}}, 300, 100, 0, 3, 0, 0, 1},
        {"height", {0, 2000, 0, 1000}, {{SObject::kPropHeight, 25}}, 100, 50, 0, 1, 0, 0, 0.5},
        // Turned a quarter, the object's width runs along its own height.
        {"width when turned", {0, 2000, 0, 1000}, {{SObject::kPropRotation, 90}, {SObject::kPropWidth, 100}}, 200, 100,
         90, 0, 2, -1, 0},
        {"width of nothing wide", {0, 0, 0, 1000}, {{SObject::kPropWidth, 300}}, 0, 100, 0, 0, 0, 0, 1},
        {"nan rotation", {0, 2000, 0, 1000}, {{SObject::kPropRotation, nan}}, 100, 100, 0, 1, 0, 0, 1},
        {"nan scale", {0, 2000, 0, 1000}, {{SObject::kPropXScale, nan}}, 0, 100, 0, 0, 0, 0, 1},
    };
    for (const Case& k : cases) {
        SObject o;
        makeBox(o, k.box);
        for (const Step& s : k.steps)
            o.setTransformProperty(s.index, s.value);
        EXPECT_NEAR(o.xScale, k.xScale, 1e-6) << k.name;
        EXPECT_NEAR(o.yScale, k.yScale, 1e-6) << k.name;
        EXPECT_NEAR(o.rotation, k.rotation, 1e-6) << k.name;
        // These nodes belong to no list, and so to no host that could ask for float matrices.
        EXPECT_FALSE(o.matrix.isFloat()) << k.name;
        EXPECT_NEAR(MATRIX::getA(o.matrix), k.a, 1e-4) << k.name;
        EXPECT_NEAR(MATRIX::getB(o.matrix), k.b, 1e-4) << k.name;
        EXPECT_NEAR(MATRIX::getC(o.matrix), k.c, 1e-4) << k.name;
        EXPECT_NEAR(MATRIX::getD(o.matrix), k.d, 1e-4) << k.name;
    }
}

TEST(DisplaySObjectProperties, SizeMarksTheObjectOnlyWhenItsPixelSizeChanges)
{
    DisplayTestHost host;
    DisplayList list(&host, 4);
    CharacterDef* box = host.define(SObject::kShape, 10, SRECT{0, 2000, 0, 1000});
    SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(box, 1, 100, 100));
    // Placing may leave the object marked, which would hide whether the width setter marks it.
    o->flags &= ~SObject::kChanged;
    // The box is 2000 units wide, already 100 pixels, so this write changes nothing visible.
    o->setTransformProperty(SObject::kPropWidth, 100);
    EXPECT_FALSE(o->has(SObject::kChanged));
    o->setTransformProperty(SObject::kPropWidth, 150);
    EXPECT_TRUE(o->has(SObject::kChanged));
    // The rebuild works from scales and rotation only, so the translation has to be carried over
    // from the old matrix.
    EXPECT_EQ(o->matrix.tx, 100);
    EXPECT_EQ(o->matrix.ty, 100);
    // Float matrices: the rebuilt matrix is a float one.
    FloatHost fhost;
    DisplayList flist(&fhost, 4);
    CharacterDef* fbox = fhost.define(SObject::kShape, 10, SRECT{0, 2000, 0, 1000});
    SObject* f = Placement::placeObject(flist, flist.getRoot(), placeAt(fbox, 1));
    // The object finds float mode through its list's host. 50 percent is exactly 0.5 in a float.
    f->setTransformProperty(SObject::kPropXScale, 50);
    EXPECT_TRUE(f->matrix.isFloat());
    EXPECT_FLOAT_EQ(f->matrix.fa(), 0.5f);
}

TEST(DisplaySObjectProperties, SetMatrixCachesScalesExceptOnOldTimelines)
{
    // A mirrored matrix has a negative determinant, which shows up as one negative scale. For (0,
    // 1, 1, 0) the x axis gives 90 degrees and the sign goes to yScale. A plain flip of x is
    // reported as xScale -100 with rotation 0, not as a half turn with a negative yScale.
    struct Case {
        double a, b, c, d;
        double xScale, yScale, rotation;
    } cases[] = {
        {2, 0, 0, 1, 200, 100, 0},
        {-1, 0, 0, 1, -100, 100, 0},
        {1, 0, 0, -1, 100, -100, 0},    // mirrored through the y axis only
        {2, 0, 0, -0.5, 200, -50, 0},   // mirrored and scaled
        {0, 1, 1, 0, 100, -100, 90},    // mirrored and turned
        {0, 2, -2, 0, 200, 200, 90},
    };
    for (const Case& k : cases) {
        SObject o;
        o.setMatrix(fixedMatrix(k.a, k.b, k.c, k.d));
        EXPECT_NEAR(o.xScale, k.xScale, 1e-3) << k.a << k.b << k.c << k.d;
        EXPECT_NEAR(o.yScale, k.yScale, 1e-3) << k.a << k.b << k.c << k.d;
        EXPECT_NEAR(o.rotation, k.rotation, 1e-3) << k.a << k.b << k.c << k.d;
    }
    // A mirrored matrix set again through the cached values comes back.
    SObject m;
    makeBox(m);
    m.setMatrix(fixedMatrix(0, 1, 1, 0));
    // xScale is already 100, so this only forces a rebuild from 100, -100 and 90 degrees. Were the
    // sign of yScale lost on the way, c would come back as -1 instead of 1.
    m.setTransformProperty(SObject::kPropXScale, 100);
    EXPECT_NEAR(MATRIX::getA(m.matrix), 0, 1e-4);
    EXPECT_NEAR(MATRIX::getB(m.matrix), 1, 1e-4);
    EXPECT_NEAR(MATRIX::getC(m.matrix), 1, 1e-4);
    EXPECT_NEAR(MATRIX::getD(m.matrix), 0, 1e-4);

    // The timeline of a SWF 8 movie keeps what its script set; the placement
    // refreshes the values from the matrix.
    DisplayTestHost host;
    DisplayList list(&host, 4);
    CharacterDef* clip = host.define(SObject::kSprite, 8);
    SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(clip, 1));
    alignas(8) static unsigned char timelineToken[8]; // stands for a timeline; never read
    o->thread = reinterpret_cast<ScriptThread*>(timelineToken);
    // No matrix here yields 37, so the value shows whether setMatrix touched the cache. It must
    // not, because the object has a thread and its movie version is 8.
    o->xScale = 37;
    o->setMatrix(fixedMatrix(2, 0, 0, 1));
    EXPECT_DOUBLE_EQ(o->xScale, 37);
    // A direct refresh makes no exception for old timelines: a = 2 gives 200.
    o->updateTransformCache();
    EXPECT_DOUBLE_EQ(o->xScale, 200);
    // With version 9 the exception ends even though the thread is still set, so setMatrix caches
    // again.
    o->swfVersion = 9;
    o->setMatrix(fixedMatrix(3, 0, 0, 1));
    EXPECT_DOUBLE_EQ(o->xScale, 300);
    // The token is no real thread, so it is taken off before the list goes out of scope and tears
    // the object down.
    o->thread = nullptr;
}

TEST(DisplaySObjectProperties, TransformCacheFollowsThePlayersPrecision)
{
    // 45 degrees at scale 1: the 16.16 values are 46341, whose length
    // truncates to exactly one in fixed mode.
    MATRIX turned{46341, 46341, -46341, 46341, 0, 0, 0};
    // Twice 46341 squared is 4294976562, whose root is about 65536.07. Cut to an integer it is
    // 65536, exactly 1.0, hence the strict comparison with 100.
    SObject fixedObj;
    fixedObj.matrix = turned;
    fixedObj.updateTransformCache();
    EXPECT_DOUBLE_EQ(fixedObj.xScale, 100.0);
    EXPECT_DOUBLE_EQ(fixedObj.yScale, 100.0);
    EXPECT_NEAR(fixedObj.rotation, 45, 1e-4);
    // Exact equality holds because the refresh takes the rotation from the rounded 16.16 angle;
    // setMatrix keeps a more precise one.
    EXPECT_EQ(fixedObj.rotation, fixedObj.xAxisAngle / 65536.0);

    FloatHost host;
    DisplayList list(&host, 4);
    CharacterDef* box = host.define(SObject::kShape);
    SObject* f = Placement::placeObject(list, list.getRoot(), placeAt(box, 1));
    // The matrix itself is still in fixed form. The host's choice, not the form of the matrix,
    // decides how precisely the length is taken.
    f->matrix = turned;
    f->updateTransformCache();
    // The exact length of the 16.16 values, a little over one.
    double a = turned.a / 65536.0;
    EXPECT_NEAR(f->xScale, 100 * std::sqrt(2 * a * a), 1e-4);
    // The excess is only about 0.0001 percent, so this strict check is what tells the exact length
    // from the truncated one.
    EXPECT_GT(f->xScale, 100.0);
    EXPECT_NEAR(f->rotation, 45, 1e-4);
}

TEST(DisplaySObjectProperties, RectangleHelpers)
{
    // The rectangle is 50 high. An inset of 25 leaves height 0 at y = 25, which still counts as a
    // rectangle; an inset of 30 would cross the sides over and gives the empty one. Empty input
    // stays empty both ways, so its marker values are never shifted.
    struct Case {
        SRECT in;
        int32_t n;
        SRECT inset, outset;
    } cases[] = {
        {{0, 100, 0, 50}, 10, {10, 90, 10, 40}, {-10, 110, -10, 60}},
        {{0, 100, 0, 50}, 25, {25, 75, 25, 25}, {-25, 125, -25, 75}},
        {{0, 100, 0, 50}, 30, {SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}, {-30, 130, -30, 80}},
        {{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}, 5,
         {SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty},
         {SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}},
    };
    for (const Case& k : cases) {
        // Both helpers change their argument in place, so each gets its own copy.
        SRECT in = k.in, out = k.in;
        rectInset(in, k.n);
        rectOutset(out, k.n);
        EXPECT_EQ(SRECT::isEmpty(in), SRECT::isEmpty(k.inset));
        // An empty result is judged by isEmpty alone; its single coordinates are not compared.
        if (!SRECT::isEmpty(k.inset)) {
            EXPECT_EQ(in.xmin, k.inset.xmin);
            EXPECT_EQ(in.xmax, k.inset.xmax);
            EXPECT_EQ(in.ymin, k.inset.ymin);
            EXPECT_EQ(in.ymax, k.inset.ymax);
        }
        EXPECT_EQ(SRECT::isEmpty(out), SRECT::isEmpty(k.outset));
        if (!SRECT::isEmpty(k.outset)) {
            EXPECT_EQ(out.xmin, k.outset.xmin);
            EXPECT_EQ(out.ymax, k.outset.ymax);
        }
    }

    // Only xmin marks the rectangle as empty, and the zeros beside it are no coordinates. The
    // first point must replace all four sides: a plain union with (5, -3) would leave ymax at 0
    // instead of -3.
    FloatRect r{kFloatRectEmpty, 0, 0, 0};
    floatRectAddPoint(r, 5, -3);
    EXPECT_EQ(r.xmin, 5);
    EXPECT_EQ(r.xmax, 5);
    EXPECT_EQ(r.ymin, -3);
    EXPECT_EQ(r.ymax, -3);
    floatRectAddPoint(r, -1, 7);
    floatRectAddPoint(r, 9, 0);
    EXPECT_EQ(r.xmin, -1);
    EXPECT_EQ(r.xmax, 9);
    EXPECT_EQ(r.ymin, -3);
    EXPECT_EQ(r.ymax, 7);

    // Rounds to the nearest integer with halves going to the even one: 2.5 becomes 2 and 3.5
    // becomes 4.
    SRECT s = rectFromFloatRect(FloatRect{0.4f, 1.6f, 2.5f, 3.5f});
    EXPECT_EQ(s.xmin, 0);
    EXPECT_EQ(s.xmax, 2);
    EXPECT_EQ(s.ymin, 2);
    EXPECT_EQ(s.ymax, 4);
}

TEST(DisplaySObjectProperties, BlendModeByNameOrNumber)
{
    // A mode of -1 means the text is refused. Names must match in case, and numbers must lie in 1
    // to 15 with nothing after them; "0003" fails although its value is in range.
    struct Case {
        const char* text;
        int mode;
    } cases[] = {
        {"normal", 1}, {"layer", 2}, {"multiply", 3}, {"hardlight", 14}, {"shader", 15}, {"7", 7}, {"15", 15},
        {"0", -1}, {"16", -1}, {"", -1}, {"Multiply", -1}, {"3x", -1}, {"0003", -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(parseBlendMode(k.text), k.mode) << k.text;
        // Only names survive the round trip: the text "7" parses to mode 7, whose name is
        // "difference".
        if (k.mode > 0 && (k.text[0] < '0' || k.text[0] > '9')) {
            EXPECT_STREQ(blendModeName(k.mode), k.text);
        }
    }
    EXPECT_STREQ(blendModeName(7), "difference");
    EXPECT_EQ(blendModeName(0), nullptr);
    EXPECT_EQ(blendModeName(16), nullptr);

    DisplayTestHost host;
    DisplayList list(&host, 4);
    CharacterDef* box = host.define(SObject::kShape, 10);
    SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(box, 1));
    o->flags &= ~(SObject::kChanged | SObject::kScriptTransformed);
    // Mode 1 is the default, so no private record and no change mark arise. The object still
    // counts as touched by script, since the flag follows the call and not the value.
    EXPECT_TRUE(o->setBlendModeValue("normal"));
    EXPECT_FALSE(o->hasPrivateAux());
    EXPECT_FALSE(o->has(SObject::kChanged));
    EXPECT_TRUE(o->has(SObject::kScriptTransformed));
    // An unknown name reports failure and leaves the earlier mode in place.
    EXPECT_FALSE(o->setBlendModeValue("sparkle"));
    EXPECT_EQ(o->aux().blendMode, 1);
    EXPECT_TRUE(o->setBlendModeValue("screen"));
    EXPECT_TRUE(o->has(SObject::kChanged));
    EXPECT_STREQ(o->getBlendModeValue(), "screen");
}

TEST(DisplaySObjectProperties, AuxiliarySettersAndMasks)
{
    // Logs each notice in order, true for attached and false for detached. Both sources are
    // declared outside the inner block because the object's destructor still calls its source.
    struct Source : SObjectPixelSource {
        std::vector<std::pair<SObject*, bool>> events;
        void attachedTo(SObject* o) override { events.push_back({o, true}); }
        void detachedFrom(SObject* o) override { events.push_back({o, false}); }
    } first, second;
    {
        SObject o;
        o.setPixelSource(&first);
        // Setting the same source again sends no notice, so the first source sees one attach and,
        // when the second replaces it, one detach.
        o.setPixelSource(&first);
        o.setPixelSource(&second);
        ASSERT_EQ(first.events.size(), 2u);
        EXPECT_TRUE(first.events[0].second);
        EXPECT_FALSE(first.events[1].second);
    }
    // Destroying the object lets its source go.
    ASSERT_EQ(second.events.size(), 2u);
    EXPECT_FALSE(second.events[1].second);

    SObject o;
    // The tab index is already -1 by default, so clearing it needs no private record.
    o.clearTabIndex();
    EXPECT_FALSE(o.hasPrivateAux());
    o.setAuxFlag3(true);
    EXPECT_TRUE(o.auxFlag3());
    EXPECT_EQ(o.focusRect(), -1); // the focus bits are apart
    o.setAuxFlag3(false);
    EXPECT_FALSE(o.auxFlag3());

    // A shape shows its parent's grid; a sprite only its own.
    SObject parent, shape, sprite;
    shape.characterKind = SObject::kShape;
    sprite.characterKind = SObject::kSprite;
    // The parent is set by hand and its child chain stays empty, which is enough for a lookup of
    // the grid. The links are cut again before these nodes are destroyed.
    shape.parent = sprite.parent = &parent;
    EXPECT_FALSE(shape.hasScale9Grid());
    parent.setScale9Grid(SRECT{100, 200, 100, 200});
    EXPECT_TRUE(shape.hasScale9Grid());
    EXPECT_FALSE(sprite.hasScale9Grid());
    shape.parent = sprite.parent = nullptr;

    // An object is not its own mask; a mask that takes a mask is no longer one.
    SObject a, b, c;
    // The refusal comes before anything is written, so no private record is made either.
    EXPECT_FALSE(a.setMask(&a));
    EXPECT_FALSE(a.hasPrivateAux());
    EXPECT_TRUE(a.setMask(&b));
    EXPECT_TRUE(b.has(SObject::kIsMask));
    // b is serving as a's mask at this point. Giving b a mask of its own ends that role: a loses
    // its partner and b its mask flag, and then b and c are linked to each other.
    EXPECT_TRUE(b.setMask(&c));
    EXPECT_FALSE(b.has(SObject::kIsMask));
    EXPECT_EQ(a.aux().maskPartner, nullptr);
    EXPECT_EQ(c.aux().maskPartner, &b);
    // Takes the pair apart while both nodes are still alive.
    b.setMask(nullptr);
}

} // namespace
