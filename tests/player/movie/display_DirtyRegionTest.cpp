#include <gtest/gtest.h>

#include <vector>

#include "player/movie/RasterTarget.h"
#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;

namespace {

// Covered cells of a small grid, for checking that rectangle sets cover the
// same area.
std::vector<bool> coverage(const SRECT* rects, int n, int size)
{
    std::vector<bool> cells(size * size, false);
    for (int i = 0; i < n; ++i)
        for (int y = rects[i].ymin; y < rects[i].ymax; ++y)
            for (int x = rects[i].xmin; x < rects[i].xmax; ++x)
                cells[y * size + x] = true;
    return cells;
}

struct Target : RasterTarget {
    explicit Target(int32_t factor, int32_t w = 500, int32_t h = 400) : RasterTarget(nullptr, factor)
    {
        setTarget(w, h);
        clearDirty();
    }
};

TEST(DisplayDirtyRegion, AttachingATargetMarksTheWholeViewportUnlessSuspended)
{
    RasterTarget t(nullptr, 4);
    t.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    EXPECT_EQ(t.dirty.count, 0) << "nothing is tracked without a target";
    t.setTarget(100, 50);
    EXPECT_EQ(t.viewport.xmax, 400);
    EXPECT_EQ(t.viewport.ymax, 200);
    ASSERT_EQ(t.dirty.count, 1);
    EXPECT_EQ(t.dirty.rects[0].xmax, 400);
    RasterTarget s(nullptr, 2);
    s.suspendDirty = true;
    s.setTarget(100, 100);
    EXPECT_EQ(s.dirty.count, 0);
}

TEST(DisplayDirtyRegion, RectanglesAreGrownClippedOrDropped)
{
    struct Case {
        SRECT in;
        bool grow;
        bool stored;
        SRECT out;
    } cases[] = {
        {{10, 10, 20, 20}, true, true, {6, 14, 16, 24}},          // a point grows 2 x factor each side
        {{SRECT::kEmpty, 0, 0, 0}, true, false, {}},              // empty before growing
        {{SRECT::kEmpty, 0, 0, 0}, false, false, {}},
        {{3000, 3100, 10, 20}, false, false, {}},                 // outside the viewport
        {{1900, 2100, -50, 30}, false, true, {1900, 2000, 0, 30}}, // crossing the edge: clipped
        {{2000, 2050, 10, 20}, false, true, {2000, 2000, 10, 20}}, // touching the edge
        {{10, 5, 0, 10}, true, true, {6, 9, 0, 14}},              // inverted but still ordered after growth
        {{10, 0, 0, 10}, true, false, {}},                        // inverted beyond the growth
    };
    for (const Case& c : cases) {
        Target t(2, 1000, 800); // viewport 2000 x 1600
        t.addDirtyRect(c.in, c.grow);
        ASSERT_EQ(t.dirty.count, c.stored ? 1 : 0) << c.in.xmin;
        if (c.stored) {
            const SRECT& r = t.dirty.rects[0];
            EXPECT_EQ(r.xmin, c.out.xmin);
            EXPECT_EQ(r.xmax, c.out.xmax);
            EXPECT_EQ(r.ymin, c.out.ymin);
            EXPECT_EQ(r.ymax, c.out.ymax);
            EXPECT_EQ(t.dirty.areas[0], (r.xmax - r.xmin) * (r.ymax - r.ymin));
        }
    }
}

TEST(DisplayDirtyRegion, MergingFollowsTheCostRule)
{
    // Edge-sharing rectangles cost 0: the unforced step leaves them.
    Target t(1);
    t.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    t.addDirtyRect(SRECT{10, 20, 0, 10}, false);
    EXPECT_EQ(t.dirty.count, 2);
    // An overlapping one merges with its cheapest partner at once.
    t.addDirtyRect(SRECT{15, 25, 2, 8}, false);
    ASSERT_EQ(t.dirty.count, 2);
    EXPECT_EQ(t.dirty.rects[1].xmax, 25);
    EXPECT_EQ(t.dirty.rects[1].xmin, 10);
    // Four separate rectangles always become three; the cheapest pair goes.
    Target f(1);
    SRECT far[] = {{0, 10, 0, 10}, {200, 210, 0, 10}, {400, 410, 300, 310}, {20, 30, 0, 10}};
    for (const SRECT& r : far)
        f.addDirtyRect(r, false);
    ASSERT_EQ(f.dirty.count, 3);
    EXPECT_EQ(f.dirty.rects[0].xmin, 0);
    EXPECT_EQ(f.dirty.rects[0].xmax, 30);
    EXPECT_EQ(f.dirty.areas[0], 300);
    EXPECT_EQ(f.dirtyBounds.xmax, 410);
    EXPECT_EQ(f.dirtyBounds.ymax, 310);
}

TEST(DisplayDirtyRegion, OverlappingRectanglesBecomeDisjointAndCoverTheSameCells)
{
    struct Case {
        SRECT a, b;
    } cases[] = {
        {{0, 20, 0, 20}, {10, 40, 10, 30}},   // corner overlap
        {{0, 40, 10, 20}, {15, 25, 0, 40}},   // cross
        {{5, 35, 0, 10}, {0, 40, 5, 40}},     // wide bottom
        {{0, 10, 0, 10}, {10, 20, 0, 10}},    // edge only: left alone
    };
    for (const Case& c : cases) {
        SRECTSet s;
        s.count = 2;
        s.rects[0] = c.a;
        s.rects[1] = c.b;
        // Areas that keep the merge step from running, so the split itself is checked.
        s.areas[0] = s.areas[1] = 0;
        auto before = coverage(s.rects, 2, 48);
        makeDirtyRectsDisjoint(s);
        ASSERT_EQ(s.count, 2);
        const SRECT& A = s.rects[0];
        const SRECT& B = s.rects[1];
        EXPECT_FALSE(A.xmin < B.xmax && B.xmin < A.xmax && A.ymin < B.ymax && B.ymin < A.ymax) << c.a.xmax;
        auto after = coverage(s.rects, 2, 48);
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i]) {
                ASSERT_TRUE(after[i]) << "cell " << i << " lost";
            }
        }
    }
    // With real areas, a heavy overlap merges first.
    SRECTSet m;
    m.count = 2;
    m.rects[0] = SRECT{0, 20, 0, 20};
    m.rects[1] = SRECT{2, 22, 2, 22};
    m.areas[0] = m.areas[1] = 400;
    makeDirtyRectsDisjoint(m);
    EXPECT_EQ(m.count, 1);
}

} // namespace

TEST(DisplayDirtyRegion, PresentRegionClipsAppendsAndMergesOnlyWhenFull)
{
    qeltest::DisplayTestHost host;
    DisplayList list(&host);
    const SRECT clip{0, 100, 0, 100};
    // Clipped to the view's dirty clip; wholly outside it, dropped.
    list.addPresentRect(SRECT{90, 150, 0, 10}, &clip);
    list.addPresentRect(SRECT{200, 300, 0, 10}, &clip);
    ASSERT_EQ(list.presentRects.count, 1);
    EXPECT_EQ(list.presentRects.rects[0].xmax, 100);
    // Overlapping rectangles are appended as they are: no merge step follows.
    list.addPresentRect(SRECT{85, 95, 0, 10}, &clip);
    list.addPresentRect(SRECT{0, 10, 50, 60}, nullptr);
    ASSERT_EQ(list.presentRects.count, 3);
    // The fourth is appended; the fifth first merges the cheapest pair (the
    // two overlapping ones), then takes the freed slot.
    list.addPresentRect(SRECT{0, 10, 90, 100}, &clip);
    ASSERT_EQ(list.presentRects.count, 4);
    list.addPresentRect(SRECT{40, 50, 40, 50}, &clip);
    ASSERT_EQ(list.presentRects.count, 4);
    EXPECT_EQ(list.presentRects.rects[0].xmin, 85);
    EXPECT_EQ(list.presentRects.rects[0].xmax, 100);
    EXPECT_EQ(list.presentRects.rects[3].xmin, 40);
}
