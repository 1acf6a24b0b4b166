// Hit testing on the native tree: real shape data through the parser and the
// edge builder, checked against a double-precision reference of the same
// geometry under the same matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/SObject.h"
#include "tests/player/movie/input_Scene.h"

namespace {

using namespace coreplayer;
using namespace inputtest;

// The reference: the double-precision inverse of an object's chain mapped
// onto a device point.
bool referenceHolds(const SObject& o, const Polygon& poly, double dx, double dy)
{
    MATRIX m;
    HitTester::deviceMatrix(o, m);
    const double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), d = MATRIX::getD(m);
    const double det = a * d - b * c;
    const double x = dx - m.tx, y = dy - m.ty;
    const double lx = (d * x - c * y) / det, ly = (-b * x + a * y) / det;
    return poly.contains(lx, ly);
}

const Polygon kRect{{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}};
const Polygon kTriangle{{{0, 0}, {1600, 400}, {200, 1400}}};

struct Case {
    const char* name;
    MATRIX outer;
    MATRIX inner;
    const Polygon* poly;
};

TEST(HitTestShapes, PointsUnderRotatedScaledAndSkewedShapesMatchTheFloatReference)
{
    const Case cases[] = {
        {"identity", makeMatrix(1, 0, 0, 1, 50, 40), makeMatrix(1, 0, 0, 1, 0, 0), &kRect},
        {"rotated 30", rotScale(30, 1, 1, 200, 100), makeMatrix(1, 0, 0, 1, 0, 0), &kRect},
        {"scaled 2.5 x 0.4", rotScale(0, 2.5, 0.4, 60, 300), makeMatrix(1, 0, 0, 1, -20, 10), &kRect},
        {"rotated and scaled nested", rotScale(-50, 1.5, 1.5, 300, 250), rotScale(20, 0.75, 1.25, 10, -30), &kTriangle},
        {"skewed", makeMatrix(1, 0.4, -0.6, 1, 250, 120), makeMatrix(1, 0, 0, 1, 0, 0), &kTriangle},
        {"mirrored", makeMatrix(-1, 0, 0, 1, 400, 200), rotScale(90, 1, -1, 0, 0), &kRect},
    };
    for (const Case& k : cases) {
        Scene s;
        SObject* sp = s.sprite(s.list.getRoot(), 1, k.outer);
        SObject* sh = s.shape(sp, 1, *k.poly, k.inner);
        ShapeCharacterHitSource source;
        HitTester tester(source);
        int inside = 0, checked = 0;
        for (int py = 0; py < 600; py += 7) {
            for (int px = 0; px < 800; px += 7) {
                const double dx = px * kAA, dy = py * kAA;
                const bool ref = referenceHolds(*sh, *k.poly, dx, dy);
                // Points within a device pixel of an edge are left to rounding.
                bool clear = true;
                for (auto [ox, oy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}})
                    clear = clear && referenceHolds(*sh, *k.poly, dx + ox, dy + oy) == ref;
                if (!clear)
                    continue;
                ++checked;
                inside += ref;
                SObject* target = tester.findMouseTarget(s.list, SPOINT{px, py});
                ASSERT_EQ(target, ref ? sp : nullptr) << k.name << " at " << px << "," << py;
                ASSERT_EQ(tester.hitTestPoint(*sp, SPOINT{px * kAA, py * kAA}, true), ref) << k.name;
                ASSERT_EQ(s.list.getRoot()->firstChild, sp);
            }
        }
        EXPECT_GT(inside, 20) << k.name;
        EXPECT_GT(checked - inside, 20) << k.name;
    }
}

TEST(HitTestShapes, TargetRulesForNestingMouseFlagsMasksAndClipLayers)
{
    // Three siblings overlap at (120, 60): back, front (above back), and a
    // nested child inside front.
    Scene s;
    SObject* root = s.list.getRoot();
    SObject* back = s.sprite(root, 1, makeMatrix(1, 0, 0, 1, 100, 50));
    s.shape(back, 1, kRect, makeMatrix(1, 0, 0, 1, 0, 0));
    SObject* front = s.sprite(root, 2, makeMatrix(1, 0, 0, 1, 110, 55));
    s.shape(front, 1, kRect, makeMatrix(0.2, 0, 0, 0.2, 0, 0));
    SObject* child = s.sprite(front, 2, makeMatrix(1, 0, 0, 1, 5, 0));
    s.shape(child, 1, kRect, makeMatrix(0.1, 0, 0, 0.5, 0, 0));
    ShapeCharacterHitSource source;
    HitTester tester(source);
    auto at = [&](int x, int y) {
        s.list.noteChanged();
        return tester.findMouseTarget(s.list, SPOINT{x, y});
    };

    EXPECT_EQ(at(116, 60), child);  // the nested sprite wins over its parent
    EXPECT_EQ(at(112, 57), front);  // front's own shape outside the child
    EXPECT_EQ(at(180, 90), back);   // only back there
    EXPECT_EQ(at(50, 20), nullptr); // nothing
    EXPECT_EQ(at(900, 20), nullptr); // off the stage

    child->inputFlags &= ~SObject::kMouseEnabled;
    EXPECT_EQ(at(116, 60), front) << "a disabled child lets its parent take the pointer";
    child->inputFlags |= SObject::kMouseEnabled;
    front->inputFlags &= ~SObject::kMouseChildren;
    EXPECT_EQ(at(116, 60), front) << "mouseChildren off: the container is the target";
    front->inputFlags &= ~SObject::kMouseEnabled;
    EXPECT_EQ(at(116, 60), back) << "neither front nor its children: the pointer falls through";
    front->inputFlags |= SObject::kMouseEnabled | SObject::kMouseChildren;
    front->setFlag(SObject::kVisible, false);
    EXPECT_EQ(at(116, 60), back) << "invisible objects are not targets";
    EXPECT_TRUE(tester.hitTestPoint(*front, SPOINT{116 * kAA, 60 * kAA}, true)) << "hitTestPoint sees invisible shapes";
    front->setFlag(SObject::kVisible, true);

    // A mask over back: back is hit only where the mask's shape is.
    SObject* mask = s.sprite(root, 5, makeMatrix(1, 0, 0, 1, 150, 70));
    s.shape(mask, 1, kRect, makeMatrix(0.5, 0, 0, 0.5, 0, 0));
    back->setMask(mask);
    EXPECT_EQ(at(180, 90), back) << "inside the mask";
    EXPECT_EQ(at(104, 95), nullptr) << "outside the mask";
    back->setMask(nullptr);
    EXPECT_EQ(at(104, 95), back);

    // A clip layer at depth 10 clips depths 11..12; depth 20 is not clipped.
    SObject* layer = s.shape(root, 10, kRect, makeMatrix(0.5, 0, 0, 0.5, 400, 300));
    layer->setClipDepth(12);
    SObject* clipped = s.sprite(root, 11, makeMatrix(1, 0, 0, 1, 420, 310));
    s.shape(clipped, 1, kRect, makeMatrix(1, 0, 0, 1, 0, 0));
    SObject* unclipped = s.sprite(root, 20, makeMatrix(1, 0, 0, 1, 420, 400));
    s.shape(unclipped, 1, kRect, makeMatrix(1, 0, 0, 1, 0, 0));
    EXPECT_EQ(at(430, 320), clipped) << "inside the clip layer";
    EXPECT_EQ(at(520, 320), nullptr) << "clipped away";
    EXPECT_EQ(at(500, 420), unclipped) << "beyond the clipped depths";

    std::vector<SObject*> all;
    s.list.noteChanged();
    tester.objectsUnderPoint(s.list, SPOINT{116, 60}, all);
    ASSERT_EQ(all.size(), 3u) << "three shapes, back to front";
    EXPECT_EQ(all[0]->parent, back);
    EXPECT_EQ(all[1]->parent, front);
    EXPECT_EQ(all[2]->parent, child);
    SObject* top = tester.findObjectUnderPoint(s.list, SPOINT{116, 60});
    EXPECT_EQ(top, all[2]);

    EXPECT_TRUE(tester.hitTestObject(*back, *front));
    EXPECT_FALSE(tester.hitTestObject(*back, *unclipped));
    EXPECT_TRUE(tester.hitTestPoint(*back, SPOINT{104 * kAA, 95 * kAA}, false));
    EXPECT_FALSE(tester.hitTestPoint(*back, SPOINT{99 * kAA, 95 * kAA}, false));
}

TEST(HitTestShapes, TouchSearchFindsAnInteractiveObjectNearTheFinger)
{
    Scene s;
    SObject* small = s.sprite(s.list.getRoot(), 1, makeMatrix(1, 0, 0, 1, 300, 300));
    s.shape(small, 1, kRect, makeMatrix(0.1, 0, 0, 0.1, 0, 0)); // 10 x 5 pixels
    ShapeCharacterHitSource source;
    HitTester tester(source);
    const struct {
        int x, y;
        bool touch;
        SObject* expected;
    } rows[] = {
        {305, 302, false, small}, {305, 302, true, small}, // exact hits either way
        {330, 302, false, nullptr}, {330, 302, true, small}, // 20 pixels right of it
        {305, 280, true, small},                             // 20 pixels above
        {380, 302, true, nullptr},                           // beyond the 40-pixel radius
    };
    for (const auto& r : rows) {
        s.list.noteChanged();
        EXPECT_EQ(tester.findMouseTarget(s.list, SPOINT{r.x, r.y}, r.touch), r.expected)
            << r.x << "," << r.y << " touch " << r.touch;
    }
}

TEST(HitTestShapes, TopmostFirstWalkAgreesWithThePlainWalk)
{
    // Overlapping rotated sprites, nested sprites, disabled ones, scrolled
    // ones and a clip layer: the fast walk (siblings from the top, cheap boxes, identity
    // matrices skipped) and the plain bottom-up walk name the same target.
    Scene s;
    SObject* root = s.list.getRoot();
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<SObject*> sprites;
    for (int i = 0; i < 300; ++i) {
        SObject* parent = sprites.empty() || next(4) ? root : sprites[next(static_cast<uint32_t>(sprites.size()))];
        SObject* sp = s.sprite(parent, i + 1,
                               rotScale(next(360), 0.3 + next(20) / 10.0, 0.3 + next(20) / 10.0,
                                        parent == root ? next(800) : next(40), parent == root ? next(600) : next(40)));
        s.shape(sp, 1, next(2) ? kRect : kTriangle, next(3) ? makeMatrix(1, 0, 0, 1, 0, 0) : rotScale(15, 0.5, 1, 3, 4));
        if (!next(10))
            sp->inputFlags &= ~SObject::kMouseEnabled;
        if (!next(10))
            sp->inputFlags &= ~SObject::kMouseChildren;
        if (!next(8)) {
            const int32_t x = static_cast<int32_t>(next(30)) * 20, y = static_cast<int32_t>(next(20)) * 20;
            const SRECT r{x, x + 200 + static_cast<int32_t>(next(400)) * 5, y, y + 200 + static_cast<int32_t>(next(300)) * 5};
            setRenderScrollRect(*sp, &r);
        }
        sprites.push_back(sp);
    }
    SObject* layer = s.shape(root, 100, kRect, rotScale(10, 3, 3, 200, 200));
    layer->setClipDepth(150);
    ShapeCharacterHitSource source;
    HitTester fast(source), plain(source);
    plain.topmostFirst = false;
    int hits = 0;
    for (int py = 0; py < 600; py += 8) {
        for (int px = 0; px < 800; px += 8) {
            s.list.noteChanged();
            SObject* a = fast.findMouseTarget(s.list, SPOINT{px, py});
            s.list.noteChanged();
            SObject* b = plain.findMouseTarget(s.list, SPOINT{px, py});
            ASSERT_EQ(a, b) << px << "," << py;
            hits += a != nullptr;
            ASSERT_EQ(fast.findObjectUnderPoint(s.list, SPOINT{px, py}), plain.findObjectUnderPoint(s.list, SPOINT{px, py}));
        }
    }
    EXPECT_GT(hits, 500);
}

TEST(HitTestShapes, EdgeRulesOfThePointTest)
{
    // Two overlapping squares of one colour under even-odd, the same under
    // non-zero winding, and an edge's lower end excluded.
    RColor colour(nullptr);
    auto edge = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t rule, int8_t dir) {
        auto* e = new REdge;
        e->colour1 = &colour;
        e->x1 = x1; e->y1 = y1; e->x2 = x2; e->y2 = y2;
        e->isLine = 1;
        e->fillRule = rule;
        e->direction = dir;
        return e;
    };
    for (uint8_t rule : {uint8_t(1), uint8_t(2)}) {
        std::vector<REdge*> es = {edge(0, 0, 0, 100, rule, 1), edge(100, 0, 100, 100, rule, -1),
                                  edge(50, 50, 50, 150, rule, 1), edge(150, 50, 150, 150, rule, -1)};
        for (size_t i = 0; i + 1 < es.size(); ++i)
            es[i]->next = es[i + 1];
        EXPECT_TRUE(pointInEdges(es[0], 25, 25));
        EXPECT_EQ(pointInEdges(es[0], 75, 75), rule == 2) << "overlap: out under even-odd, in under winding";
        EXPECT_TRUE(pointInEdges(es[0], 120, 120));
        EXPECT_FALSE(pointInEdges(es[0], 25, 100)) << "lower end excluded";
        EXPECT_TRUE(pointInEdges(es[0], 25, 0)) << "upper end included";
        EXPECT_FALSE(pointInEdges(es[0], 200, 60));
        for (REdge* e : es)
            delete e;
    }
}

TEST(HitTestShapes, ScrollRectMovesAndCutsWhatThePointerFinds)
{
    // A sprite at (100, 100) holds two 20-pixel squares, at x 0 and at
    // x 40 of its content; its scrollRect shows content x 30 to 60, y 0 to
    // 20 at its origin. The second square appears at stage x 110 to 130,
    // the first not at all. Each table row: a stage point, the object the
    // pointer finds there, and the local point of the second square.
    Scene s;
    SObject* root = s.list.getRoot();
    SObject* sp = s.sprite(root, 1, makeMatrix(1, 0, 0, 1, 100, 100));
    const Polygon square{{{0, 0}, {400, 0}, {400, 400}, {0, 400}}};
    SObject* first = s.shape(sp, 1, square, makeMatrix(1, 0, 0, 1, 0, 0));
    SObject* second = s.shape(sp, 2, square, makeMatrix(1, 0, 0, 1, 40, 0));
    const SRECT scroll{30 * 20, 60 * 20, 0, 20 * 20};
    setRenderScrollRect(*sp, &scroll);
    ShapeCharacterHitSource source;
    HitTester tester(source);
    const struct {
        int x, y;
        SObject* pointer;
        SObject* under;
    } rows[] = {
        {105, 105, nullptr, nullptr}, // the first square's unscrolled place: cut away
        {115, 105, sp, second},       // the second square, moved left by 30
        {129, 119, sp, second},
        {135, 105, nullptr, nullptr}, // inside the rectangle, nothing drawn there
        {145, 105, nullptr, nullptr}, // the second square's unscrolled place, beyond the rectangle
        {115, 125, nullptr, nullptr}, // below the rectangle
    };
    for (const auto& r : rows) {
        s.list.noteChanged();
        EXPECT_EQ(tester.findMouseTarget(s.list, SPOINT{r.x, r.y}), r.pointer) << r.x << "," << r.y;
        EXPECT_EQ(tester.findObjectUnderPoint(s.list, SPOINT{r.x, r.y}), r.under) << r.x << "," << r.y;
        EXPECT_EQ(tester.hitTestPoint(*sp, SPOINT{r.x * kAA, r.y * kAA}, true), r.under != nullptr) << r.x;
    }
    EXPECT_FALSE(tester.hitTestPoint(*first, SPOINT{105 * kAA, 105 * kAA}, true));
    // The content's local space is the scrolled one.
    MATRIX m;
    HitTester::deviceMatrix(*second, m);
    EXPECT_EQ(m.tx, (100 + 40 - 30) * kAA);
    EXPECT_EQ(m.ty, 100 * kAA);

    // Rotated and scaled, the rectangle turns with its sprite.
    sp->setMatrix(rotScale(90, 2, 2, 300, 100));
    s.list.noteChanged();
    // Content (x, y) of the sprite lands at (300 - 2 (y), 100 + 2 (x - 30)).
    EXPECT_EQ(tester.findObjectUnderPoint(s.list, SPOINT{290, 125}), second); // content (42.5, 5)
    EXPECT_EQ(tester.findObjectUnderPoint(s.list, SPOINT{290, 95}), nullptr);  // content (27.5, 5): cut
    EXPECT_EQ(tester.findObjectUnderPoint(s.list, SPOINT{250, 125}), nullptr); // content (42.5, 25): cut
}

} // namespace
