#include "render/raster/GraphicsCommands.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/DrawTransformState.h"
#include "player/movie/SObjectGraphics.h"
#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

// Plain double affine maps for the independent side of the comparisons.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine of(const MATRIX& m)
    {
        return {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), double(m.tx), double(m.ty)};
    }
    // this first, then o.
    Affine then(const Affine& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    void map(double x, double y, double& ox, double& oy) const
    {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

MATRIX makeMatrix(double sx, double sy, double degrees, int32_t tx, int32_t ty)
{
    double r = degrees * M_PI / 180;
    MATRIX m;
    MATRIX::setIdentity(m, false);
    MATRIX::setValues(m, sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), tx, ty);
    return m;
}

struct Tree {
    DisplayTestHost host;
    DisplayList list{&host, 4};
    // Sprites have no bounds of their own: only their children count.
    CharacterDef* sprite = host.define(SObject::kSprite, 10, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
    CharacterDef* box = host.define(SObject::kShape, 10, SRECT{-100, 300, -50, 150});
    std::vector<SObject*> chain; // outermost first

    Tree(const std::vector<MATRIX>& matrices, const MATRIX& view)
    {
        list.setViewMatrix(view);
        SObject* parent = list.getRoot();
        for (size_t i = 0; i < matrices.size(); ++i) {
            PlaceRecord r = placeAt(i + 1 == matrices.size() ? box : sprite, 1);
            r.matrix = matrices[i];
            parent = Placement::placeObject(list, parent, r);
            chain.push_back(parent);
        }
    }
};

TEST(DisplayTransforms, NestedMatricesMatchADoubleComposition)
{
    MATRIX view = makeMatrix(0.2, 0.2, 0, 40, 80); // twips to device units at factor 4
    struct Case {
        std::vector<MATRIX> matrices;
    } cases[] = {
        {{makeMatrix(1, 1, 0, 200, 100)}},
        {{makeMatrix(2, 0.5, 30, 1000, -400), makeMatrix(1, 1, -45, 60, 20), makeMatrix(0.75, 1.5, 10, 7, 9)}},
        {{makeMatrix(-1, 1, 90, 0, 0), makeMatrix(3, 3, 180, -2000, 500)}},
    };
    for (const Case& c : cases) {
        Tree t(c.matrices, view);
        SObject* leaf = t.chain.back();
        Affine expected = Affine::of(leaf->matrix);
        for (int i = int(t.chain.size()) - 2; i >= 0; --i)
            expected = expected.then(Affine::of(t.chain[i]->matrix));
        expected = expected.then(Affine::of(view));

        MATRIX got;
        leaf->getConcatenatedMatrix(got, false);
        const double f = 4;
        EXPECT_NEAR(MATRIX::getA(got), expected.a * 20 / f, 1e-3);
        EXPECT_NEAR(MATRIX::getB(got), expected.b * 20 / f, 1e-3);
        EXPECT_NEAR(MATRIX::getC(got), expected.c * 20 / f, 1e-3);
        EXPECT_NEAR(MATRIX::getD(got), expected.d * 20 / f, 1e-3);
        // Each level rounds its translation to whole units.
        double tol = 20 / f * (t.chain.size() + 1);
        EXPECT_NEAR(got.tx, expected.tx * 20 / f, tol);
        EXPECT_NEAR(got.ty, expected.ty * 20 / f, tol);

        // Device bounds: the box's corners through the double composition.
        double xs[2] = {-100, 300}, ys[2] = {-50, 150};
        double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18;
        for (double x : xs)
            for (double y : ys) {
                double ox, oy;
                expected.map(x, y, ox, oy);
                minx = std::min(minx, ox), maxx = std::max(maxx, ox);
                miny = std::min(miny, oy), maxy = std::max(maxy, oy);
            }
        SRECT dev;
        t.chain.front()->getTransformedBounds(dev, true, false);
        // The shared parent matrix gives exactly the same device bounds (the
        // per-frame pass computes it once for all siblings).
        for (SObject* o : t.chain) {
            SRECT viaWalk, viaShared;
            o->getTransformedBounds(viaWalk, true, false);
            MATRIX shared;
            o->getParentToRootMatrix(shared);
            SRECT::setEmpty(viaShared);
            o->getTreeBounds(shared, viaShared, false, false, true);
            EXPECT_EQ(std::memcmp(&viaWalk, &viaShared, sizeof(SRECT)), 0);
        }
        double btol = 2.0 * (t.chain.size() + 1);
        EXPECT_NEAR(dev.xmin, minx, btol);
        EXPECT_NEAR(dev.xmax, maxx, btol);
        EXPECT_NEAR(dev.ymin, miny, btol);
        EXPECT_NEAR(dev.ymax, maxy, btol);
    }
}

TEST(DisplayTransforms, ConcatenatedTranslationTruncatesPerFactor)
{
    DisplayTestHost host;
    DisplayList list(&host, 4);
    CharacterDef* shape = host.define(SObject::kShape);
    SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(shape, 1, 4003, -4003));
    MATRIX m;
    o->getConcatenatedMatrix(m, false);
    EXPECT_EQ(m.tx, 20015);
    EXPECT_EQ(m.ty, -20015);
    EXPECT_DOUBLE_EQ(MATRIX::getA(m), 5.0);
}

TEST(DisplayTransforms, ColourTransformsConcatenateFromTheRoot)
{
    DisplayTestHost host;
    DisplayList list(&host);
    CharacterDef* sprite = host.define(SObject::kSprite);
    struct Level {
        int16_t mul, add;
    } levels[] = {{128, 20}, {300, -40}, {256, 0}, {64, 100}};
    SObject* parent = list.getRoot();
    for (const Level& l : levels) {
        PlaceRecord r = placeAt(sprite, 1);
        r.flags |= PlaceRecord::kHasColorTransform;
        r.colorTransform.rMul = r.colorTransform.gMul = l.mul;
        r.colorTransform.rAdd = l.add;
        r.colorTransform.aMul = 256;
        r.colorTransform.updateFlags();
        parent = Placement::placeObject(list, parent, r);
    }
    ColorTransform ct;
    parent->getConcatenatedColorTransform(ct);
    // Outermost first: c' = mul_outer * (inner) / 256 + add_outer, in integers.
    int mul = 256, add = 0;
    for (const Level& l : levels) {
        add = add + mul * l.add / 256;
        mul = mul * l.mul / 256;
    }
    EXPECT_EQ(ct.rMul, mul);
    EXPECT_EQ(ct.gMul, mul);
    EXPECT_EQ(ct.rAdd, add);
    EXPECT_EQ(ct.aMul, 256);
    EXPECT_EQ(ct.flags, uint32_t(ColorTransform::kHasMultiply | ColorTransform::kHasAdd));
    // Applied to a colour, the product equals applying each level in turn
    // within the truncation of the integer steps.
    double v = 200;
    for (int i = 3; i >= 0; --i)
        v = v * levels[i].mul / 256.0 + levels[i].add;
    EXPECT_NEAR(200.0 * ct.rMul / 256 + ct.rAdd, v, 2.0);

    ColorTransform id;
    ColorTransform::setIdentity(id);
    ColorTransform acc = id;
    concatColorTransform(acc, ct);
    EXPECT_TRUE(sameColorTransform(acc, ct)) << "an identity accumulator takes the own transform";
    concatColorTransform(ct, id);
    EXPECT_TRUE(sameColorTransform(acc, ct)) << "an identity own transform changes nothing";
}

TEST(DisplayTransforms, PixelBoundsRoundTheWidthUpFromTheDeviceExtent)
{
    struct Case {
        int32_t factor;
        SRECT childBounds; // device units (identity everywhere)
        SRECT expected;
    } cases[] = {
        {4, {5, 7, 0, 8}, {1, 2, 0, 2}},      // 2 units at xmin 5: x0 1, w 1
        {4, {0, 1, 0, 4}, {0, 1, 0, 1}},
        {2, {-9, 9, 3, 3}, {-4, 5, 1, 1}},
        {1, {10, 20, 30, 45}, {10, 20, 30, 45}},
    };
    for (const Case& c : cases) {
        DisplayTestHost host;
        DisplayList list(&host, c.factor);
        CharacterDef* sprite = host.define(SObject::kSprite);
        CharacterDef* shape = host.define(SObject::kShape, 10, c.childBounds);
        SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(sprite, 1));
        Placement::placeObject(list, o, placeAt(shape, 1));
        SRECT px;
        o->getPixelBounds(px);
        EXPECT_EQ(px.xmin, c.expected.xmin) << c.factor;
        EXPECT_EQ(px.xmax, c.expected.xmax) << c.factor;
        EXPECT_EQ(px.ymin, c.expected.ymin) << c.factor;
        EXPECT_EQ(px.ymax, c.expected.ymax) << c.factor;
    }
    // No children, no drawing: the origin's device position.
    DisplayTestHost host;
    DisplayList list(&host, 4);
    SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(host.define(SObject::kSprite), 1, 40, 80));
    SRECT px;
    o->getPixelBounds(px);
    EXPECT_EQ(px.xmin, 10);
    EXPECT_EQ(px.xmax, 10);
    EXPECT_EQ(px.ymin, 20);
    EXPECT_EQ(px.ymax, 20);
}

TEST(DisplayTransforms, CharacterBoundsFollowStrokesAndTheMovieVersion)
{
    struct Case {
        int32_t version;
        bool strokes;
        bool hasThread;
        int32_t expectedXmax;
    } cases[] = {
        {8, false, true, 90}, {8, true, true, 100}, {7, false, true, 100}, {7, true, true, 100}, {7, false, false, 90},
    };
    for (const Case& c : cases) {
        SObject o;
        o.setCharacter(reinterpret_cast<CharacterDef*>(&o), SObject::kShape);
        o.shapeBounds = SRECT{0, 100, 0, 100};
        o.edgeBounds = SRECT{5, 90, 5, 95};
        o.swfVersion = c.version;
        o.thread = c.hasThread ? reinterpret_cast<ScriptThread*>(&o) : nullptr;
        SRECT r;
        o.getCharacterBounds(c.strokes, r);
        EXPECT_EQ(r.xmax, c.expectedXmax) << c.version << c.strokes << c.hasThread;
        o.thread = nullptr;
        o.character = nullptr;
    }
}

} // namespace

namespace {

TEST(DisplayTransforms, DrawingCommandsGiveTheBoundsOfTheirObject)
{
    struct Case {
        int32_t version;
        bool strokes;
        SRECT expected;
    } cases[] = {
        {8, false, {0, 2000, 0, 1000}}, {8, true, {-20, 2020, -20, 1020}}, {7, false, {-40, 2040, -40, 1040}},
    };
    for (const Case& c : cases) {
        DisplayTestHost host;
        DisplayList list(&host, 4);
        SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(host.define(SObject::kSprite, c.version), 1));
        o->thread = reinterpret_cast<ScriptThread*>(o); // a timeline of the movie's version
        o->swfVersion = c.version;
        GraphicsCommands* g = o->getGraphics();
        SObjectGraphicsOwner owner(o);
        o->flags &= ~SObject::kChanged;
        g->lineStyle(&owner, 2, 0, 100, false, 0, 0);
        g->moveTo(&owner, 0, 0);
        g->lineTo(&owner, 2000, 0);
        g->lineTo(&owner, 2000, 1000);
        EXPECT_TRUE(o->has(SObject::kChanged)) << "appending marks the owner";
        SRECT r;
        o->getCharacterBounds(c.strokes, r);
        EXPECT_EQ(r.xmin, c.expected.xmin) << c.version << c.strokes;
        EXPECT_EQ(r.xmax, c.expected.xmax) << c.version << c.strokes;
        EXPECT_EQ(r.ymax, c.expected.ymax) << c.version << c.strokes;
        if (c.version == 8 && c.strokes) {
            // Pixel bounds: the stroked drawing at factor 4, identity view.
            SRECT px;
            o->getPixelBounds(px);
            EXPECT_EQ(px.xmin, -20 / 4);
            EXPECT_EQ(px.xmax, -5 + (3 + 2040) / 4);
        }
        o->thread = nullptr;
    }
}

} // namespace

namespace {

TEST(DisplayTransforms, BoundsUnderAMatrixGrowByTheTransformedStroke)
{
    // A shape whose strokes overhang its edges by 20 twips on every side.
    const SRECT shape{-20, 1020, -20, 520}, edges{0, 1000, 0, 500};
    struct Case {
        int32_t version;
        double scale;
        uint8_t strokeFlags;
        bool onTimeline;
        int32_t expectedXmin, expectedXmax;
    } cases[] = {
        // Old timelines: the edge-less rule, no growth.
        {7, 2, 0, true, -40, 2040},
        // From SWF 8: the stroked box grown by the scaled half width (20 x 2).
        {8, 2, 1, true, -80, 2080},
        // SWF 9 adds half a pixel of the factor (4) on the right.
        {9, 2, 1, true, -80, 2082},
        // Non-scaling strokes share the rule of modes 0 and 1 here.
        {8, 1, 2, true, -40, 1040},
        {8, 1, 0, false, -40, 1040},
    };
    for (const Case& c : cases) {
        DisplayTestHost host;
        DisplayList list(&host, 4);
        SObject* o = Placement::placeObject(list, list.getRoot(), placeAt(host.define(SObject::kShape, c.version, shape), 1));
        o->edgeBounds = edges;
        o->strokeFlags = c.strokeFlags;
        o->thread = c.onTimeline ? reinterpret_cast<ScriptThread*>(o) : nullptr;
        MATRIX m;
        MATRIX::setIdentity(m, false);
        MATRIX::setValues(m, c.scale, 0, 0, c.scale, 0, 0);
        SRECT r;
        o->boundsUnderMatrix(m, r);
        EXPECT_EQ(r.xmin, c.expectedXmin) << c.version << " " << c.scale;
        EXPECT_EQ(r.xmax, c.expectedXmax) << c.version << " " << c.scale;
        o->thread = nullptr;
    }
    // Other characters with an identity linear part: edge bounds, no growth.
    DisplayTestHost host;
    DisplayList list(&host, 4);
    SObject* t = Placement::placeObject(list, list.getRoot(), placeAt(host.define(SObject::kStaticText, 10, shape), 1));
    t->edgeBounds = edges;
    MATRIX id;
    MATRIX::setTranslation(100, 0, id, false);
    SRECT r;
    t->boundsUnderMatrix(id, r);
    EXPECT_EQ(r.xmin, 100);
    EXPECT_EQ(r.xmax, 1100);

    // A drawing's own stroke flags decide under a scaling matrix (x 2, y
    // 0.5): the half width 20 twips gives len 40, (80, 20) under the linear
    // part. Scaling strokes grow by the scaled distance, (57 + 1) / 2 = 29
    // (82 truncated, times 1/sqrt 2); non-scaling strokes by the larger
    // component, (80 + 1) / 2 = 40; both by the larger of the two and the
    // unscaled width (20 x 4 / 20 = 4). SWF 10 adds (4 + 1) / 2 on the right.
    struct Drawn {
        uint16_t lineFlags[2];
        int count;
        int32_t growth;
    } drawn[] = {{{0}, 1, 29}, {{6}, 1, 40}, {{0, 6}, 2, 40}};
    for (const Drawn& d : drawn) {
        DisplayTestHost drawHost;
        DisplayList drawList(&drawHost, 4);
        SObject* g = Placement::placeObject(drawList, drawList.getRoot(), placeAt(drawHost.define(SObject::kStaticText, 10, shape), 1));
        ASSERT_TRUE(g);
        g->edgeBounds = edges;
        GraphicsCommands* cmds = g->getGraphics();
        for (int i = 0; i < d.count; ++i)
            cmds->lineStyle(nullptr, 2, 0, 100, false, d.lineFlags[i], 3 << 8);
        MATRIX m;
        MATRIX::setIdentity(m, false);
        MATRIX::setValues(m, 2, 0, 0, 0.5, 0, 0);
        SRECT b;
        g->boundsUnderMatrix(m, b);
        EXPECT_EQ(b.xmin, -40 - d.growth) << d.lineFlags[0];
        EXPECT_EQ(b.xmax, 2040 + d.growth + 2) << d.lineFlags[0];
        EXPECT_EQ(b.ymin, -10 - d.growth) << d.lineFlags[0];
    }
}

TEST(DisplayTransforms, ScriptChildListFollowsTheChain)
{
    DisplayTestHost host;
    DisplayList list(&host);
    CharacterDef* shape = host.define(SObject::kShape);
    SObject* p = list.getRoot();
    EXPECT_TRUE(p->rebuildChildList().toVector().empty());
    SObject* a = Placement::placeObject(list, p, placeAt(shape, 2));
    SObject* b = Placement::placeObject(list, p, placeAt(shape, 1));
    EXPECT_TRUE(p->has(SObject::kChildListStale));
    EXPECT_EQ(p->rebuildChildList().toVector(), (std::vector<SObject*>{b, a}));
    EXPECT_EQ(p->scriptChildCount, 2);
    EXPECT_FALSE(p->has(SObject::kChildListStale));
    Placement::removeObjectAtDepth(list, p, 1, nullptr);
    EXPECT_EQ(p->rebuildChildList().toVector(), std::vector<SObject*>{a});
}

// Concatenated matrices, colour transforms and pixel bounds of trees on the
// stage and off it (never placed, placed without a parent, taken off the
// stage): every level of the chain counts; the view matrix and device units
// only on the stage.
MATRIX scaled(double sx, double sy, int32_t tx, int32_t ty)
{
    MATRIX m;
    MATRIX::setIdentity(m, false);
    MATRIX::setValues(m, sx, 0, 0, sy, tx, ty);
    return m;
}

enum class Where { Stage, Unparented, Removed, Bare };

TEST(DisplayConcatenated, OnAndOffStageTreesConcatenateTheWholeChain)
{
    struct Level {
        MATRIX matrix;
        int16_t rMul, rAdd;
    };
    const std::vector<Level> chain = {
        {scaled(2, 2, 200, 100), 128, 10},
        {scaled(0.5, 1, -40, 60), 256, -20},
        {scaled(1, 3, 20, 0), 200, 30},
    };
    const MATRIX view = scaled(0.1, 0.1, 8, 16); // twips to device units at factor 2
    const Where wheres[] = {Where::Stage, Where::Unparented, Where::Removed, Where::Bare};
    for (Where where : wheres) {
        SCOPED_TRACE(int(where));
        DisplayTestHost host;
        DisplayList list(&host, 2);
        list.setViewMatrix(view);
        CharacterDef* sprite = host.define(SObject::kSprite, 10, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
        CharacterDef* box = host.define(SObject::kShape, 10, SRECT{0, 400, 0, 200});
        SObject bare;
        SObject* parent = where == Where::Stage || where == Where::Removed ? list.getRoot()
                          : where == Where::Bare                           ? &bare
                                                                           : nullptr;
        std::vector<SObject*> nodes;
        for (size_t i = 0; i < chain.size(); ++i) {
            PlaceRecord r = placeAt(i + 1 == chain.size() ? box : sprite, 1);
            r.matrix = chain[i].matrix;
            r.flags |= PlaceRecord::kHasColorTransform;
            r.colorTransform.rMul = chain[i].rMul;
            r.colorTransform.rAdd = chain[i].rAdd;
            r.colorTransform.updateFlags();
            parent = Placement::placeObject(list, parent, r);
            ASSERT_NE(parent, nullptr);
            nodes.push_back(parent);
        }
        if (where == Where::Removed) {
            ASSERT_EQ(Placement::removeChild(nodes.front()), 0);
        }
        const bool onStage = where == Where::Stage;
        SObject* leaf = nodes.back();

        // The matrix: the chain (leaf first), then the view on the stage.
        Affine want = Affine::of(leaf->matrix);
        for (int i = int(nodes.size()) - 2; i >= 0; --i)
            want = want.then(Affine::of(nodes[size_t(i)]->matrix));
        if (where == Where::Bare)
            want = want.then(Affine::of(bare.matrix));
        double unit = 1;
        if (onStage) {
            want = want.then(Affine::of(view));
            unit = 20.0 / 2; // device units back to twips
        }
        MATRIX got;
        leaf->getConcatenatedMatrix(got, true);
        EXPECT_NEAR(MATRIX::getA(got), want.a * unit, 1e-3);
        EXPECT_NEAR(MATRIX::getB(got), want.b * unit, 1e-3);
        EXPECT_NEAR(MATRIX::getC(got), want.c * unit, 1e-3);
        EXPECT_NEAR(MATRIX::getD(got), want.d * unit, 1e-3);
        EXPECT_NEAR(got.tx, want.tx * unit, 2 * unit * double(nodes.size()));
        EXPECT_NEAR(got.ty, want.ty * unit, 2 * unit * double(nodes.size()));

        // The colour transform: outermost first, every level.
        int mul = 256, add = 0;
        for (const Level& l : chain) {
            add = add + mul * l.rAdd / 256;
            mul = mul * l.rMul / 256;
        }
        ColorTransform ct;
        leaf->getConcatenatedColorTransform(ct);
        EXPECT_EQ(ct.rMul, mul);
        EXPECT_EQ(ct.rAdd, add);
        EXPECT_EQ(ct.gMul, 256);

        // Pixel bounds of the leaf's parent (its child's box; no rotation,
        // so the box's corners map to the corners of the bounds), from the
        // same composition: device units over the factor on the stage,
        // twips over 20 off it.
        const double xs[2] = {0, 400}, ys[2] = {0, 200};
        double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
        for (double x : xs)
            for (double y : ys) {
                double px = want.a * x + want.c * y + want.tx, py = want.b * x + want.d * y + want.ty;
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
        const double per = onStage ? 2 : 20;
        SRECT px;
        nodes[1]->getPixelBounds(px);
        EXPECT_NEAR(px.xmin, std::floor(x0 / per), 1);
        EXPECT_NEAR(px.xmax, std::ceil(x1 / per), 1);
        EXPECT_NEAR(px.ymin, std::floor(y0 / per), 1);
        EXPECT_NEAR(px.ymax, std::ceil(y1 / per), 1);

        // The top of the chain itself: its own matrix (and the view on the stage).
        MATRIX top;
        nodes.front()->getConcatenatedMatrix(top, true);
        EXPECT_NEAR(MATRIX::getA(top), MATRIX::getA(nodes.front()->matrix) * (onStage ? 0.1 * unit : 1) *
                                           (where == Where::Bare ? MATRIX::getA(bare.matrix) : 1), 1e-3);
        if (where == Where::Unparented || where == Where::Removed) {
            // A tree off the list still needs deleting by its owner.
            nodes.front()->destroyChildren();
            delete nodes.front();
        }
    }
}

TEST(DisplayConcatenated, TheStageRootIsTheViewMatrix)
{
    DisplayTestHost host;
    DisplayList list(&host, 4);
    list.setViewMatrix(scaled(0.4, 0.2, 40, 80));
    MATRIX m;
    list.getRoot()->getConcatenatedMatrix(m, true);
    // Device units at factor 4 back to twips: times 5.
    EXPECT_NEAR(MATRIX::getA(m), 2.0, 1e-4);
    EXPECT_NEAR(MATRIX::getD(m), 1.0, 1e-4);
    EXPECT_EQ(m.tx, 200);
    EXPECT_EQ(m.ty, 400);
    ColorTransform ct;
    list.getRoot()->getConcatenatedColorTransform(ct);
    EXPECT_EQ(ct.rMul, 256);
    EXPECT_EQ(ct.rAdd, 0);
}

} // namespace
