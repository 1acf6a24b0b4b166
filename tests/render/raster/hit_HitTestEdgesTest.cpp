// The point-in-shape test on the rasteriser's edge records: sides crossing
// the point's row at or right of it count, upper ends in, lower ends out,
// each fill rule on its own colours.
#include <gtest/gtest.h>

#include <vector>

#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

using namespace coreplayer;

namespace {

struct Edges {
    std::vector<REdge> list;
    // A side from (x1, y1) to (x2, y2), filed upper end first.
    void side(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RColor* c1, RColor* c2, uint8_t rule) {
        REdge e;
        int8_t dir = 1;
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dir = -1;
        }
        e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
        e.cx = (x1 + x2) >> 1, e.cy = (y1 + y2) >> 1;
        e.isLine = 1;
        e.colour1 = c1, e.colour2 = c2;
        e.fillRule = rule;
        e.direction = rule == 2 ? dir : 0;
        list.push_back(e);
    }
    void curve(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, RColor* c) {
        REdge e;
        e.x1 = x1, e.y1 = y1, e.cx = cx, e.cy = cy, e.x2 = x2, e.y2 = y2;
        e.colour1 = c;
        e.fillRule = 1;
        list.push_back(e);
    }
    // A closed square walked clockwise (or not) with rule 2.
    void square(int32_t x0, int32_t y0, int32_t s, RColor* c, bool clockwise) {
        const int32_t xs[4] = {x0, x0 + s, x0 + s, x0}, ys[4] = {y0, y0, y0 + s, y0 + s};
        for (int i = 0; i < 4; ++i) {
            const int a = clockwise ? i : 3 - i, b = clockwise ? (i + 1) % 4 : (6 - i) % 4;
            side(xs[a], ys[a], xs[b], ys[b], c, nullptr, 2);
        }
    }
    const REdge* head() {
        for (size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
        if (!list.empty()) list.back().next = nullptr;
        return list.empty() ? nullptr : &list[0];
    }
};

struct Case {
    int32_t x, y;
    bool hit;
};

void expectTable(const REdge* edges, const std::vector<Case>& cases, const char* what) {
    for (const Case& c : cases)
        EXPECT_EQ(hitTestEdges(edges, c.x, c.y), c.hit) << what << " at " << c.x << "," << c.y;
}

} // namespace

TEST(HitTestEdges, RectangleSidesLeftOutRightInTopInBottomOut) {
    RColor fill;
    Edges e;
    e.side(40, 0, 40, 40, &fill, nullptr, 1);
    e.side(80, 0, 80, 40, &fill, nullptr, 1);
    expectTable(e.head(),
                {{40, 10, false}, {41, 10, true}, {80, 10, true}, {81, 10, false}, {39, 10, false},
                 {60, 0, true}, {60, 39, true}, {60, 40, false}, {60, -1, false}, {80, 0, true}, {40, 39, false}},
                "rect");
}

TEST(HitTestEdges, TwoFillsOfOneSideEachCountTheirOwnCrossings) {
    // Rule 0: the shared side at 40 toggles both fills.
    RColor a, b;
    Edges e;
    e.side(0, 0, 0, 40, &a, nullptr, 0);
    e.side(40, 0, 40, 40, &a, &b, 0);
    e.side(80, 0, 80, 40, &b, nullptr, 0);
    expectTable(e.head(), {{0, 10, false}, {1, 10, true}, {40, 10, true}, {60, 10, true}, {80, 10, true},
                           {81, 10, false}, {-5, 10, false}},
                "two fills");
}

TEST(HitTestEdges, NonZeroWindingCountsDirections) {
    RColor fill;
    Edges same;
    same.square(0, 0, 100, &fill, true);
    same.square(25, 25, 50, &fill, true);
    expectTable(same.head(), {{50, 50, true}, {10, 50, true}, {150, 50, false}}, "same way round");
    Edges opposite;
    opposite.square(0, 0, 100, &fill, true);
    opposite.square(25, 25, 50, &fill, false);
    expectTable(opposite.head(), {{50, 50, false}, {10, 50, true}}, "opposite ways");
}

TEST(HitTestEdges, CurvedSideIsCrossedWhereTheCurveIs) {
    // Left side x = -40; right side bulges to x = 20 at y = 20.
    RColor fill;
    Edges e;
    e.side(-40, 0, -40, 40, &fill, nullptr, 1);
    e.curve(0, 0, 40, 20, 0, 40, &fill);
    expectTable(e.head(), {{19, 20, true}, {20, 20, true}, {21, 20, false}, {0, 1, true}, {2, 1, false},
                           {-40, 20, false}, {-39, 20, true}},
                "curve");
    EXPECT_FALSE(hitTestEdges(nullptr, 0, 0));
}
