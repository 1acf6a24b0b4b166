#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LineStroker.h"
#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"

using namespace coreplayer;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Keeps the outline instead of making edges.
class RecordingStroker : public LineStroker {
public:
    RecordingStroker(int aa, int flags, int miter = 0) : LineStroker(nullptr, aa, int16_t(flags), int16_t(miter)) {}
    std::vector<SCURVE> out;

protected:
    void emit(const SCURVE& c) override { out.push_back(c); }
};

SCURVE line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SCURVE c;
    SCURVE::setLine(c, {x1, y1}, {x2, y2});
    return c;
}

SCURVE quad(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2) {
    SCURVE c;
    SCURVE::set(c, {x1, y1}, {cx, cy}, {x2, y2});
    return c;
}

// Non-zero winding of the outline around (px, py), curves flattened finely.
int winding(const std::vector<SCURVE>& outline, double px, double py) {
    int w = 0;
    for (const SCURVE& c : outline) {
        double x0 = c.anchor1.x, y0 = c.anchor1.y;
        const int steps = c.line() ? 1 : 32;
        for (int i = 1; i <= steps; ++i) {
            double t = double(i) / steps, s = 1 - t;
            double x1 = s * s * c.anchor1.x + 2 * s * t * c.control.x + t * t * c.anchor2.x;
            double y1 = s * s * c.anchor1.y + 2 * s * t * c.control.y + t * t * c.anchor2.y;
            if (c.line()) { x1 = c.anchor2.x; y1 = c.anchor2.y; }
            if ((y0 <= py) != (y1 <= py)) {
                double xc = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
                if (xc > px) w += y1 > y0 ? 1 : -1;
            }
            x0 = x1;
            y0 = y1;
        }
    }
    return w;
}

bool covered(const std::vector<SCURVE>& outline, double x, double y) { return winding(outline, x, y) != 0; }

// Covered area sampled at the centres of a grid of unit cells.
double coveredArea(const std::vector<SCURVE>& outline, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += covered(outline, x + 0.5, y + 0.5);
    return n;
}

// Every outline is made of closed loops: each point starts as many segments as it ends.
void expectClosed(const std::vector<SCURVE>& outline) {
    std::map<std::pair<int32_t, int32_t>, int> balance;
    for (const SCURVE& c : outline) {
        ++balance[{c.anchor1.x, c.anchor1.y}];
        --balance[{c.anchor2.x, c.anchor2.y}];
    }
    for (auto& [p, n] : balance) EXPECT_EQ(n, 0) << "at " << p.first << "," << p.second;
}

std::vector<SCURVE> strokeOpenLine(int flags, int width) {
    RecordingStroker s(1, flags);
    s.begin(width, nullptr);
    s.addCurve(line(0, 0, 400, 0));
    s.end();
    return s.out;
}

} // namespace

TEST(LineStroker, CapsOfAnOpenLineGiveTheirShapes) {
    struct Case {
        int flags;
        double area;
        bool (*inside)(double x, double y);
    };
    const Case cases[] = {
        {0x000 | 0x00, 400 * 40 + kPi * 400,  // round caps: a stadium
         [](double x, double y) {
             double cx = std::clamp(x, 0.0, 400.0);
             return std::hypot(x - cx, y) <= 20;
         }},
        {0x100 | 0x40, 400 * 40, [](double x, double y) { return x >= 0 && x <= 400 && std::abs(y) <= 20; }},
        {0x200 | 0x80, 440 * 40, [](double x, double y) { return x >= -20 && x <= 420 && std::abs(y) <= 20; }},
        // Cap code 3: no cap, the ends closed flat as with none.
        {0x300 | 0xC0, 400 * 40, [](double x, double y) { return x >= 0 && x <= 400 && std::abs(y) <= 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto outline = strokeOpenLine(c.flags, 40);
        expectClosed(outline);
        EXPECT_NEAR(coveredArea(outline, -40, -40, 440, 40), c.area, c.area * 0.01);
        for (double y = -30; y <= 30; y += 3.7)
            for (double x = -30; x <= 430; x += 4.3) {
                // Points well away from the expected boundary are classified exactly.
                bool in = c.inside(x, y);
                bool nearEdge = false;
                for (double dx : {-1.5, 1.5})
                    for (double dy : {-1.5, 1.5}) nearEdge |= c.inside(x + dx, y + dy) != in;
                if (!nearEdge) {
                    EXPECT_EQ(covered(outline, x, y), in) << x << "," << y;
                }
            }
    }
}

TEST(LineStroker, RoundCapIsHalfCircleOfAtMostFourQuadratics) {
    auto outline = strokeOpenLine(0, 40);
    int curves = 0;
    for (const SCURVE& c : outline) {
        if (c.line()) continue;
        ++curves;
        // Every cap piece stays near the circle of radius 20 around an end.
        double ex = c.anchor2.x < 200 ? 0 : 400;
        EXPECT_NEAR(std::hypot(c.anchor2.x - ex, c.anchor2.y), 20, 1.0);
    }
    EXPECT_GE(curves, 4);
    EXPECT_LE(curves, 8);
}

namespace {

std::vector<SCURVE> strokeSquare(int join, int width, int miter = 768) {
    RecordingStroker s(1, join, miter);
    s.begin(width, nullptr);
    s.addCurve(line(0, 0, 400, 0));
    s.addCurve(line(400, 0, 400, 400));
    s.addCurve(line(400, 400, 0, 400));
    s.addCurve(line(0, 400, 0, 0));
    s.end();
    return s.out;
}

} // namespace

TEST(LineStroker, JoinsOfAClosedSquare) {
    const double inner = 360.0 * 360.0;
    const double miterArea = 440.0 * 440.0 - inner;
    const double bevelArea = miterArea - 4 * 200.0;          // four corner triangles of 20 x 20
    const double roundArea = miterArea - 4 * (400 - kPi * 100); // four corners rounded with radius 20
    struct Case {
        int join;
        double area;
        bool cornerCovered;    // (-19, -19): only a sharp corner reaches it
        bool nearCornerCovered; // (-13, -13): inside the rounded corner, outside the bevel
    };
    const Case cases[] = {
        {0x20, miterArea, true, true},
        {0x10, bevelArea, false, false},
        {0x00, roundArea, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        auto outline = strokeSquare(c.join, 40);
        expectClosed(outline);
        EXPECT_NEAR(coveredArea(outline, -40, -40, 440, 440), c.area, c.area * 0.01);
        for (auto [x, y] : {std::pair{-19.0, -19.0}, {419.0, -19.0}, {419.0, 419.0}, {-19.0, 419.0}})
            EXPECT_EQ(covered(outline, x, y), c.cornerCovered) << x << "," << y;
        for (auto [x, y] : {std::pair{-13.0, -13.0}, {413.0, 413.0}})
            EXPECT_EQ(covered(outline, x, y), c.nearCornerCovered) << x << "," << y;
        EXPECT_FALSE(covered(outline, 200, 200)); // the hole stays open
        EXPECT_TRUE(covered(outline, 200, 0));
    }
}

TEST(LineStroker, SharpSpikeGetsACutMiter) {
    // Out along the x axis and back at 10 degrees: the miter would reach far beyond 3 widths.
    const double angle = 10 * kPi / 180;
    int32_t bx = int32_t(std::lrint(1000 * std::cos(angle))), by = int32_t(std::lrint(1000 * std::sin(angle)));
    RecordingStroker s(1, 0x20 | 0x40 | 0x100, 768);
    s.begin(40, nullptr);
    s.addCurve(line(bx, by, 0, 0));
    s.addCurve(line(0, 0, 1000, 0));
    s.end();
    expectClosed(s.out);
    // The full miter tip lies about 20 / sin(5 deg) = 229 units behind the joint; the cut keeps it
    // within half the limit (1.5 widths = 60) of the joint.
    EXPECT_FALSE(covered(s.out, -100, 0));
    EXPECT_FALSE(covered(s.out, -62, 2));
    EXPECT_TRUE(covered(s.out, -50, 2));
    // The same corner without a limit problem (limit 20 widths) keeps the sharp tip.
    RecordingStroker sharp(1, 0x20 | 0x40 | 0x100, 20 * 256);
    sharp.begin(40, nullptr);
    sharp.addCurve(line(bx, by, 0, 0));
    sharp.addCurve(line(0, 0, 1000, 0));
    sharp.end();
    // Its tip lies on the bisector at 185 degrees, about 229 units out.
    EXPECT_TRUE(covered(sharp.out, -169, -15));
    EXPECT_FALSE(covered(sharp.out, -240, -21));
}

TEST(LineStroker, HintedVerticalLinesSnapToThePixelGrid) {
    struct Case {
        int width;
        int32_t xmin, xmax;
    };
    // Factor 4, line at x = 9: width 8 lands on the pixel edge (9 + 2) & ~3 = 8,
    // width 4 on the pixel centre (9 & ~3) | 2 = 10.
    for (Case c : {Case{8, 4, 12}, Case{4, 8, 12}}) {
        RecordingStroker s(4, 0x1 | 0x40 | 0x100);
        s.begin(c.width, nullptr);
        s.addCurve(line(9, 1, 9, 101));
        s.end();
        ASSERT_FALSE(s.out.empty());
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (const SCURVE& k : s.out)
            for (const SPOINT& p : {k.anchor1, k.anchor2}) {
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
            }
        EXPECT_EQ(lo, c.xmin) << c.width;
        EXPECT_EQ(hi, c.xmax) << c.width;
    }
}

TEST(LineStroker, ThinLineCoversTheSameBandInBothDirections) {
    for (int width : {1, 2, 3}) {
        SCOPED_TRACE(width);
        RecordingStroker forward(1, 0), backward(1, 0);
        forward.begin(width, nullptr);
        forward.addCurve(line(0, 10, 50, 20));
        forward.end();
        backward.begin(width, nullptr);
        backward.addCurve(line(50, 20, 0, 10));
        backward.end();
        expectClosed(forward.out);
        expectClosed(backward.out);
        if (width == 1) {
            for (double y = 5; y < 25; y += 0.5)
                for (double x = 0.25; x < 50; x += 0.5)
                    EXPECT_EQ(covered(forward.out, x, y), covered(backward.out, x, y)) << x << "," << y;
        }
        double area = coveredArea(forward.out, -5, 0, 60, 30);
        EXPECT_NEAR(area, 50.0 * width, 4.0 + width);
    }
}

TEST(LineStroker, ThinCurvesSplitUntilMonotonic) {
    RecordingStroker s(1, 0);
    s.begin(2, nullptr);
    s.addCurve(quad(0, 0, 50, 100, 100, 0)); // turns in y: must be split
    s.end();
    expectClosed(s.out);
    EXPECT_GT(s.out.size(), 4u);
    EXPECT_TRUE(covered(s.out, 50, 49.5) || covered(s.out, 50, 50.5));
    EXPECT_FALSE(covered(s.out, 50, 20));
}

TEST(LineStroker, ThickCurveStrokeHasUniformWidth) {
    RecordingStroker s(1, 0x40 | 0x100);
    s.begin(20, nullptr);
    s.addCurve(quad(0, 0, 200, 0, 200, 200));
    s.end();
    expectClosed(s.out);
    // Along the curve, points 8 units to either side are covered and 13 units are not.
    for (int i = 1; i < 16; ++i) {
        double t = i / 16.0, u = 1 - t;
        double x = 2 * u * t * 200 + t * t * 200, y = t * t * 200;
        double tx = 2 * u * 200 + 2 * t * 0, ty = 2 * t * 200;
        double len = std::hypot(tx, ty), nx = ty / len, ny = -tx / len;
        EXPECT_TRUE(covered(s.out, x + 8 * nx, y + 8 * ny)) << t;
        EXPECT_TRUE(covered(s.out, x - 8 * nx, y - 8 * ny)) << t;
        EXPECT_FALSE(covered(s.out, x + 13 * nx, y + 13 * ny)) << t;
        EXPECT_FALSE(covered(s.out, x - 13 * nx, y - 13 * ny)) << t;
    }
}

TEST(LineStroker, DegenerateSegmentAndUnjoinedCorners) {
    RecordingStroker s(1, 0x30);
    s.begin(20, nullptr);
    s.addCurve(line(0, 0, 100, 0));
    SPOINT before = s.lastEnd();
    s.addCurve(quad(100, 0, 100, 0, 100, 0));
    EXPECT_EQ(s.lastEnd().x, before.x);
    EXPECT_EQ(s.lastEnd().y, before.y);
    EXPECT_EQ(s.out.size(), 2u);
    s.addCurve(line(100, 0, 100, 100));
    // Two sides and each segment closed across the corner: no join.
    EXPECT_EQ(s.out.size(), 6u);
    s.end(); // round caps at both ends
    EXPECT_GT(s.out.size(), 8u);
    expectClosed(s.out);
    // The corner's outer square stays empty, and nothing runs on beside it.
    EXPECT_TRUE(covered(s.out, 95, -5));
    EXPECT_TRUE(covered(s.out, 105, 5));
    EXPECT_FALSE(covered(s.out, 105, -5));
    EXPECT_FALSE(covered(s.out, 300, -5));
    EXPECT_FALSE(covered(s.out, 300, 50));

    // A closed path with join code 3 is closed the same way where it ends.
    RecordingStroker closed(1, 0x30);
    closed.begin(20, nullptr);
    closed.addCurve(line(0, 0, 100, 0));
    closed.addCurve(line(100, 0, 100, 100));
    closed.addCurve(line(100, 100, 0, 0));
    closed.end();
    expectClosed(closed.out);
    EXPECT_FALSE(covered(closed.out, -5, -5));
    EXPECT_FALSE(covered(closed.out, 300, -5));

    RecordingStroker empty(1, 0);
    empty.begin(20, nullptr);
    empty.end();
    EXPECT_TRUE(empty.out.empty());
}

TEST(LineStroker, ShapeStrokesBecomeNonZeroEdgesOfTheLineColour) {
    REdgeAllocator allocator;
    REdge* head = nullptr;
    CurveEdgeBuilder builder(&allocator, 10, &head);
    RColor colour;
    LineStroker stroker(&builder, 4, 0, 0);
    LineStyleEntry style;
    style.colour = &colour;
    style.width = 40;
    style.flags = 0x20 | 0x40 | 0x100;
    style.miterLimit = 768;
    ShapeStrokeSink& sink = stroker;
    sink.beginStroke(style);
    sink.addCurve(line(0, 0, 400, 0));
    sink.addCurve(line(400, 0, 400, 400));
    sink.endStroke();
    int count = 0;
    for (REdge* e = head; e; e = e->next, ++count) {
        EXPECT_EQ(e->colour1, &colour);
        EXPECT_EQ(e->fillRule, 2);
    }
    EXPECT_GE(count, 4);
    allocator.freeList(head);
}
