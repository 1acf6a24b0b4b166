// The shape builder's tessellation (edges in twips, a fill sweep along x,
// trapezoid chains triangulated as monotone polygons): its edge geometry
// against the arithmetic of quadratics and segments, its fills against the
// crossing count of their outlines, and, as the differential check beside
// the edge tessellator, other people's shapes through both: at points off
// the outlines, each fill's triangles cover a point once where the
// software edges' rule says it is inside, and the two tessellations agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <filesystem>
#include <string>

#include "render/gpu/GPUMorph.h"
#include "render/gpu/GPUShape.h"
#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/render/gpu/GpuShapeRecords.h"
#include "tests/render/gpu/GpuTestEdges.h"

using namespace coreplayer;
using namespace gputest;

namespace {

GPUEdge curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1)
{
    GPUEdge e;
    e.x0 = x0, e.y0 = y0, e.cx = cx, e.cy = cy, e.x1 = x1, e.y1 = y1;
    return e;
}

GPUEdge line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    GPUEdge e = curve(x0, y0, x0, y0, x1, y1);
    e.flags = kEdgeStraight;
    return e;
}

TEST(GPUEdgeTest, StraightnessSplitsAndHeights)
{
    // A control point at the truncated midpoint, on the chord, or on an end
    // is a line; one off the chord is not.
    const struct { GPUEdge e; bool straight; } cases[] = {
        {curve(0, 0, 5, 2, 11, 5), true},    // (11/2, 5/2) truncated
        {curve(0, 0, 30, 15, 40, 20), true}, // on the chord
        {curve(0, 0, 0, 0, 40, 20), true},
        {curve(0, 0, 40, 20, 40, 20), true},
        {curve(0, 0, 30, 16, 40, 20), false},
        {curve(0, 0, 50, 25, 40, 20), false}, // on the line, past the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStraightEdge(c.e), c.straight) << c.e.cx << "," << c.e.cy;

    // (0,0) (100,100) (0,200): x peaks at t = 1/2, the point (50, 100);
    // both pieces become x-monotone with their control on the peak's x.
    GPUEdge e = curve(0, 0, 100, 100, 0, 200), second;
    orientEdge(e); // x1 == x0, y1 > y0: kept
    ASSERT_EQ(splitAtXExtremum(e, second, false), 1);
    EXPECT_EQ(std::make_tuple(e.x0, e.y0, e.cx, e.cy, e.x1, e.y1), std::make_tuple(0, 0, 50, 50, 50, 100));
    EXPECT_EQ(std::make_tuple(second.x0, second.y0, second.cx, second.cy, second.x1, second.y1), std::make_tuple(50, 100, 50, 150, 0, 200));
    EXPECT_TRUE(isXMonotone(e) && isXMonotone(second));
    // An extremum parameter of 0 in 16.16 makes the curve a line.
    GPUEdge flat = curve(0, 0, -1, 3, 1000000, 7);
    EXPECT_EQ(splitAtXExtremum(flat, second, false), 0);
    EXPECT_TRUE(flat.straight());
    EXPECT_EQ(flat.cx, 0);

    // y on a curve at the x where the control polygon's midpoints land:
    // (0,0) (64,128) (128,0): B(1/2) = (64, 64), B(1/4) = (32, 48).
    const GPUEdge arch = curve(0, 0, 64, 128, 128, 0);
    EXPECT_EQ(yAtX(arch, 64), 64);
    EXPECT_EQ(yAtX(arch, 32), 48);
    EXPECT_EQ(yAtX(arch, 0), 0);
    EXPECT_EQ(yAtX(arch, 128), 0);
    EXPECT_FLOAT_EQ(yAtXFloat(arch, 96), 48.0f);
    EXPECT_EQ(yAtX(line(0, 0, 10, 7), 5), 3); // 35 / 10 truncated
    // Whole-number midpoints, exact far from 0: (y0 + 2 cy + y1) / 4
    // = 4000000014 / 4, truncated.
    EXPECT_EQ(yAtX(curve(0, 1000000001, 64, 1000000003, 128, 1000000007), 64), 1000000003);
}

TEST(GPUEdgeTest, IntersectionsAndFlattening)
{
    int32_t tA = 0, tB = 0;
    auto seg = [](int64_t x, int64_t y) { return std::array<int64_t, 2>{x << 8, y << 8}; };
    {
        auto p0 = seg(0, 0), p1 = seg(100, 100), q0 = seg(0, 100), q1 = seg(100, 0);
        ASSERT_EQ(intersectSegments(p0.data(), p1.data(), q0.data(), q1.data(), tA, tB), 1);
        EXPECT_EQ(tA, 32768);
        EXPECT_EQ(tB, 32768);
    }
    {
        // Parallel and collinear overlapping segments never cross.
        auto p0 = seg(0, 0), p1 = seg(100, 0), q0 = seg(50, 0), q1 = seg(150, 0), r0 = seg(0, 10), r1 = seg(100, 10);
        EXPECT_EQ(intersectSegments(p0.data(), p1.data(), q0.data(), q1.data(), tA, tB), 0);
        EXPECT_EQ(intersectSegments(p0.data(), p1.data(), r0.data(), r1.data(), tA, tB), 0);
    }
    float points[8];
    // Lines from one start report nothing there; a true crossing is exact.
    EXPECT_EQ(intersectEdges(line(0, 0, 100, 50), line(0, 0, 100, -50), points), 0);
    ASSERT_EQ(intersectEdges(line(0, 0, 100, 100), line(0, 100, 100, 0), points), 1);
    EXPECT_FLOAT_EQ(points[0], 50);
    EXPECT_FLOAT_EQ(points[1], 50);
    // y = 40 meets the monotone half arch (0,0) (32,64) (64,64), whose y is
    // 128t - 64t², at t = 1 - sqrt(0.375), x = 64t = 24.81; the chords of
    // the stepper stray less than a twip from the curve there.
    ASSERT_EQ(intersectEdges(line(0, 40, 64, 40), curve(0, 0, 32, 64, 64, 64), points), 1);
    EXPECT_NEAR(points[0], 64 * (1 - std::sqrt(0.375)), 1.0);
    EXPECT_NEAR(points[1], 40, 1.0);
    // Two curves crossing once: y = 128t - 64t² and y = 60 - 60t², both at
    // x = 64t, meet where t² - 32t + 15 = 0.
    const double t = (32 - std::sqrt(1024.0 - 60)) / 2;
    ASSERT_EQ(intersectEdges(curve(0, 0, 32, 64, 64, 64), curve(0, 60, 32, 60, 64, 0), points), 1);
    EXPECT_NEAR(points[0], 64 * t, 1.0);
    EXPECT_NEAR(points[1], 60 - 60 * t * t, 1.0);

    // Depth 7 at tolerance 0: p0, p1 and every k/256 but 128.
    std::vector<float> out(2 * 258);
    const GPUEdge arch = curve(0, 0, 6400, 12800, 12800, 0);
    EXPECT_EQ(flattenEdge(arch, out.data(), 0, 7), 2 * 256);
    EXPECT_FLOAT_EQ(out[2], 12800 * (1 / 256.0f) * (1 / 256.0f) + 2 * 6400 * (1 / 256.0f) * (255 / 256.0f));
    // Flatness 40.96e6 whole, 2.56e6 a half: at 1e7, p0, B(1/4), B(3/4), p1.
    EXPECT_EQ(flattenEdge(arch, out.data(), 1e7f, 7), 8);
    EXPECT_FLOAT_EQ(out[2], 3200);
    EXPECT_FLOAT_EQ(out[3], 4800);
    EXPECT_EQ(flattenEdge(line(0, 0, 5, 5), out.data(), 0, 7), 4);
}

// Polygons in twips, and the crossing count of their sides.
using Polygon = std::vector<std::pair<int32_t, int32_t>>;

bool insidePolygons(const std::vector<Polygon>& ps, bool evenOdd, double x, double y)
{
    int parity = 0, wind = 0;
    for (const Polygon& p : ps)
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            if ((a.second <= y) != (b.second <= y)) {
                const double xc = a.first + double(b.first - a.first) * (y - a.second) / double(b.second - a.second);
                if (xc < x) {
                    parity ^= 1;
                    wind += b.second > a.second ? 1 : -1;
                }
            }
        }
    return evenOdd ? parity != 0 : wind != 0;
}

// How many of the region's triangles cover (x, y) (twips).
int regionCoverage(const GPUShape& s, const GPUFillRegion& r, double x, double y)
{
    const std::vector<float>& P = s.positions();
    const std::vector<uint32_t>& I = r.indices();
    int n = 0;
    for (size_t i = 0; i + 2 < I.size(); i += 3) {
        const float v[6] = {P[2 * I[i]], P[2 * I[i] + 1], P[2 * I[i + 1]], P[2 * I[i + 1] + 1], P[2 * I[i + 2]], P[2 * I[i + 2] + 1]};
        if (x < std::min({v[0], v[2], v[4]}) || x > std::max({v[0], v[2], v[4]}) || y < std::min({v[1], v[3], v[5]}) ||
            y > std::max({v[1], v[3], v[5]}))
            continue;
        n += insideTriangle(v, x, y);
    }
    return n;
}

std::unique_ptr<GPUShape> buildPolygons(const std::vector<Polygon>& ps, bool evenOdd, bool band = false)
{
    GPUShapeBuilder b;
    b.setBandSweep(band);
    b.begin(1, 0);
    b.setFill1(1, evenOdd);
    for (const Polygon& p : ps) {
        b.moveTo(p[0].first, p[0].second);
        for (size_t i = 1; i <= p.size(); ++i)
            b.lineTo(p[i % p.size()].first, p[i % p.size()].second);
    }
    auto shape = b.end();
    bool rebuilt = false;
    EXPECT_TRUE(shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt));
    return shape;
}

// Every point of a grid off the outlines is covered once inside, never outside.
void expectCoversPolygons(const std::vector<Polygon>& ps, bool evenOdd, int grid, const std::string& name, bool band = false)
{
    auto shape = buildPolygons(ps, evenOdd, band);
    ASSERT_EQ(shape->regions().size(), 1u) << name;
    const GPUFillRegion& r = *shape->regions()[0];
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (const Polygon& p : ps)
        for (const auto& v : p)
            x0 = std::min(x0, v.first), x1 = std::max(x1, v.first), y0 = std::min(y0, v.second), y1 = std::max(y1, v.second);
    int wrong = 0;
    for (int gy = 0; gy < grid; ++gy)
        for (int gx = 0; gx < grid; ++gx) {
            const double x = x0 + (x1 - x0) * (gx + 0.31830988) / grid, y = y0 + (y1 - y0) * (gy + 0.27182818) / grid;
            wrong += regionCoverage(*shape, r, x, y) != (insidePolygons(ps, evenOdd, x, y) ? 1 : 0);
        }
    EXPECT_EQ(wrong, 0) << name;
}

Polygon starPolygon(int32_t cx, int32_t cy, int32_t r)
{
    Polygon p;
    for (int i = 0; i < 5; ++i) {
        const double a = 2 * M_PI * ((i * 2) % 5) / 5 - M_PI / 2;
        p.emplace_back(cx + int32_t(std::lround(std::cos(a) * r)), cy + int32_t(std::lround(std::sin(a) * r)));
    }
    return p;
}

TEST(GPUShapeBuilderTest, FillsFollowTheirRules)
{
    // A rectangle is one trapezoid: two triangles over four corners.
    auto square = buildPolygons({{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}}, true);
    ASSERT_EQ(square->regions().size(), 1u);
    EXPECT_EQ(square->regions()[0]->trapezoids().size(), 1u);
    EXPECT_EQ(square->regions()[0]->indices().size(), 6u);

    // A comb: 150 teeth hanging from one bar, each tooth's notch a reflex
    // vertex of the same monotone chain.
    Polygon comb{{0, 0}, {300 * 40, 0}};
    for (int i = 150; i > 0; --i) {
        comb.emplace_back(i * 80, 4000);
        comb.emplace_back(i * 80 - 40, 400);
    }
    comb.emplace_back(0, 4000);
    // More than 65,535 vertices in one outline.
    Polygon big;
    for (int i = 0; i < 70000; ++i) {
        const double a = 2 * M_PI * i / 70000;
        const double r = 200000 + (i % 2 ? 300 : 0);
        big.emplace_back(int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a))));
    }
    const struct {
        const char* name;
        std::vector<Polygon> polygons;
        bool evenOdd;
    } cases[] = {
        {"even-odd star", {starPolygon(5000, 5000, 4000)}, true},
        {"non-zero star", {starPolygon(5000, 5000, 4000)}, false},
        {"bow tie", {{{0, 0}, {4000, 3000}, {4000, 0}, {0, 3000}}}, true},
        {"ring, even-odd", {{{0, 0}, {6000, 0}, {6000, 6000}, {0, 6000}}, {{2000, 2000}, {4000, 2000}, {4000, 4000}, {2000, 4000}}}, true},
        {"same-direction squares, non-zero",
         {{{0, 0}, {6000, 0}, {6000, 6000}, {0, 6000}}, {{2000, 2000}, {4000, 2000}, {4000, 4000}, {2000, 4000}}},
         false},
        {"overlapping stars, non-zero", {starPolygon(5000, 5000, 4000), starPolygon(7000, 6000, 4000)}, false},
        {"overlapping stars, even-odd", {starPolygon(5000, 5000, 4000), starPolygon(7000, 6000, 4000)}, true},
        {"comb of 150 reflex vertices", {comb}, true},
        {"vertical sides and a spike", {{{0, 0}, {0, 3000}, {3000, 3000}, {3000, 0}, {1500, 2999}}}, true},
        {"70,000 vertices", {big}, true},
    };
    for (const auto& c : cases) {
        expectCoversPolygons(c.polygons, c.evenOdd, 60, c.name);
        // The band sweep from the builder's edges: the same coverage (the
        // long outline makes a band a vertex, too many triangles for the
        // coverage walk; the band sweep's own tests take it).
        if (c.polygons[0].size() < 1000)
            expectCoversPolygons(c.polygons, c.evenOdd, 60, std::string(c.name) + " (band sweep)", true);
    }
}

TEST(GPUShapeBuilderTest, SingleFillTakesEveryFillAsOne)
{
    // Two squares side by side in fills 1 and 2 sharing an edge, stroked
    // with line style 1.
    auto build = [](bool single, bool overrideRule) {
        GPUShapeBuilder b;
        b.setSingleFill(single);
        b.setRuleOverride(overrideRule, false);
        b.begin(2, 1);
        b.setLineStyle(1);
        b.setFill0(1, true);
        b.moveTo(0, 0);
        b.lineTo(1000, 0);
        b.lineTo(1000, 1000);
        b.lineTo(0, 1000);
        b.lineTo(0, 0);
        b.setFill0(2, true);
        b.setFill1(1, true);
        b.moveTo(1000, 0);
        b.lineTo(1000, 1000);
        b.setFill1(0, true);
        b.lineTo(2000, 1000);
        b.lineTo(2000, 0);
        b.lineTo(1000, 0);
        return b.end();
    };
    const auto plain = build(false, false);
    ASSERT_EQ(plain->regions().size(), 2u);
    EXPECT_FALSE(plain->strokeEdges(1).empty());
    const auto single = build(true, false);
    ASSERT_EQ(single->regions().size(), 1u);
    EXPECT_EQ(single->regions()[0]->fillStyle(), 1);
    EXPECT_TRUE(single->regions()[0]->evenOdd());
    EXPECT_TRUE(single->strokeEdges(1).empty());
    // The shared edge bounds nothing: one span a slab, chained across.
    ASSERT_EQ(single->regions()[0]->trapezoids().size(), 2u);
    EXPECT_EQ(single->regions()[0]->trapezoids()[1].prev, 0);
    const auto overridden = build(true, true);
    ASSERT_EQ(overridden->regions().size(), 1u);
    EXPECT_FALSE(overridden->regions()[0]->evenOdd());
}

TEST(GPUShapeBuilderTest, StrokeGeometry)
{
    // Two straight segments of a line 100 twips wide: a quad each (its
    // points twice, the normal and its negation), round caps as a triangle
    // or a fan, joins as a bevel triangle or a fan, as fine as the
    // tolerance asks (half width 50: a tolerance of 2500 or more gives
    // single triangles; 1 gives fans of depth 3, 1 + 2 + 4 triangles a side).
    using Path = std::vector<std::pair<int32_t, int32_t>>;
    const Path corner{{0, 0}, {1000, 0}, {1000, 1000}};
    const Path square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
    const Path back{{0, 0}, {1000, 0}, {500, 0}};
    const struct {
        const char* name;
        Path path;
        int cap, join;
        int32_t tolerance;
        bool lines;
        size_t triangles; // or line pairs
    } cases[] = {
        {"corner, round", corner, GPULineStyle::kRoundCap, GPULineStyle::kRoundJoin, 10000, false, 4 + 2 + 1},
        {"corner, no caps, bevel", corner, GPULineStyle::kNoCap, GPULineStyle::kBevelJoin, 10000, false, 4 + 1},
        {"corner, round, fine", corner, GPULineStyle::kRoundCap, GPULineStyle::kBevelJoin, 1, false, 4 + 2 * (1 + 2 * 7) + 1},
        {"closed square: no caps, four joins", square, GPULineStyle::kRoundCap, GPULineStyle::kBevelJoin, 10000, false, 8 + 4},
        {"turning back, round join: a cap at the joint", back, GPULineStyle::kRoundCap, GPULineStyle::kRoundJoin, 10000, false, 4 + 2 + 1},
        {"turning back, bevel: nothing at the joint", back, GPULineStyle::kRoundCap, GPULineStyle::kBevelJoin, 10000, false, 4 + 2},
        {"hairline: line pairs only", corner, GPULineStyle::kRoundCap, GPULineStyle::kRoundJoin, 10000, true, 2},
    };
    for (const auto& c : cases) {
        GPUShapeBuilder b;
        b.begin(0, 1);
        b.setLineStyle(1);
        b.moveTo(c.path[0].first, c.path[0].second);
        for (size_t i = 1; i < c.path.size(); ++i)
            b.lineTo(c.path[i].first, c.path[i].second);
        auto shape = b.end();
        auto style = std::make_unique<GPULineStyle>();
        style->setWidth(100);
        style->startCap = style->endCap = c.cap;
        style->join = c.join;
        shape->setLineStyle(1, std::move(style));
        bool rebuilt = false;
        ASSERT_TRUE(shape->prepare(c.tolerance, rebuilt)) << c.name;
        ASSERT_TRUE(shape->buildStroke(1, float(shape->currentTolerance()), rebuilt, c.lines)) << c.name;
        const GPUStrokePath* s = shape->strokePath(1);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ((c.lines ? s->lineIndices.size() / 2 : s->triangleIndices.size() / 3), c.triangles) << c.name;
        ASSERT_EQ(shape->normals().size(), shape->positions().size()) << c.name;
        // Each edge's second copy of its points: the same places, the
        // normal negated.
        const GPUEdge& e = shape->edges()[s->edges[0]];
        const std::vector<float>& P = shape->positions();
        const std::vector<float>& N = shape->normals();
        for (uint32_t i = 0; i < e.pointCount; ++i) {
            const uint32_t a = uint32_t(e.firstVertex) + i, m = a + e.pointCount;
            EXPECT_EQ(P[2 * a], P[2 * m]) << c.name;
            EXPECT_EQ(N[2 * a + 1], -N[2 * m + 1]) << c.name;
            EXPECT_NE(std::hypot(N[2 * a], N[2 * a + 1]), 0.0f) << c.name;
        }
        for (uint32_t v : c.lines ? s->lineIndices : s->triangleIndices)
            ASSERT_LT(v, P.size() / 2) << c.name;
    }
}

// The builder's end leaves no slack in the shape's arrays (a second trim
// frees nothing); the vertices a draw makes reserve room as they go, which
// trim gives back without changing what the shape draws.
TEST(GPUShapeBuilderTest, TrimLeavesEveryArrayAtItsCount)
{
    GPUShapeBuilder b;
    b.begin(2, 1);
    b.setFill1(1, false);
    b.setLineStyle(1);
    b.moveTo(0, 0);
    for (int i = 1; i <= 40; ++i) // a comb: 40 teeth along the top
        b.lineTo(i * 100, i % 2 ? 300 : 0);
    b.lineTo(4000, 2000);
    b.curveTo(2000, 3000, 0, 2000);
    b.lineTo(0, 0);
    b.setFill1(2, true);
    b.setLineStyle(0);
    b.moveTo(500, 800);
    b.lineTo(1500, 800);
    b.lineTo(1000, 1500);
    b.lineTo(500, 800);
    auto shape = b.end();
    ASSERT_TRUE(shape);
    auto style = std::make_unique<GPULineStyle>();
    style->setWidth(40);
    shape->setLineStyle(1, std::move(style));
    const size_t built = shape->memorySize();
    shape->trim();
    EXPECT_EQ(shape->memorySize(), built) << "the builder's end trims";

    bool rebuilt = false;
    ASSERT_TRUE(shape->prepare(4, rebuilt));
    ASSERT_TRUE(rebuilt);
    ASSERT_TRUE(shape->buildStroke(1, 4, rebuilt, false));
    std::vector<std::vector<uint32_t>> triangles;
    for (const auto& r : shape->regions())
        triangles.push_back(r->indices());
    const std::vector<uint32_t> stroke = shape->strokePath(1)->triangleIndices;
    const std::vector<float> positions = shape->positions();
    ASSERT_FALSE(triangles[0].empty());
    const size_t drawn = shape->memorySize();
    EXPECT_GT(shape->positions().capacity(), shape->positions().size()); // room reserved a flattened edge
    shape->trim();
    EXPECT_LT(shape->memorySize(), drawn);
    EXPECT_EQ(shape->positions().capacity(), shape->positions().size());
    EXPECT_EQ(shape->normals().capacity(), shape->normals().size());
    // What it draws is the same: the vertices are kept (no regeneration
    // in the band) and the triangles made again from them are the same.
    ASSERT_TRUE(shape->prepare(4, rebuilt));
    EXPECT_FALSE(rebuilt);
    EXPECT_EQ(shape->positions(), positions);
    for (size_t i = 0; i < shape->regions().size(); ++i) {
        shape->regions()[i]->triangulate();
        EXPECT_EQ(shape->regions()[i]->indices(), triangles[i]) << "region " << i;
    }
    EXPECT_EQ(shape->strokePath(1)->triangleIndices, stroke);
}

TEST(GPUShapeBuilderTest, SquareCapsAndMiterJoins)
{
    // A line 100 twips wide: square caps reach half its width past its
    // ends whatever the (uniform) scale; a right-angle miter reaches
    // √2 half widths along the bisector, or, past its limit, is cut at
    // limit half widths.
    auto build = [](const std::vector<std::pair<int32_t, int32_t>>& path, int cap, int join, uint32_t miter) {
        GPUShapeBuilder b;
        b.begin(0, 1);
        b.setLineStyle(1);
        b.moveTo(path[0].first, path[0].second);
        for (size_t i = 1; i < path.size(); ++i)
            b.lineTo(path[i].first, path[i].second);
        auto shape = b.end();
        auto style = std::make_unique<GPULineStyle>();
        style->setWidth(100);
        style->startCap = style->endCap = cap;
        style->join = join;
        style->setMiterLimit(miter);
        shape->setLineStyle(1, std::move(style));
        return shape;
    };
    for (float scale : {0.05f, 1.0f, 3.0f}) {
        const float m[4] = {scale, 0, 0, scale};
        auto line = build({{0, 0}, {1000, 0}}, GPULineStyle::kSquareCap, GPULineStyle::kBevelJoin, 256);
        GPUShape::StrokeExtra out;
        ASSERT_TRUE(line->extraStrokeGeometry(1, scale, m, out));
        ASSERT_EQ(out.positions.size(), 16u) << scale;
        EXPECT_EQ(out.indices.size(), 12u) << scale;
        float least = 1e9f, most = -1e9f;
        for (size_t i = 0; i < out.positions.size(); i += 2)
            least = std::min(least, out.positions[i]), most = std::max(most, out.positions[i]);
        EXPECT_NEAR(least, -50.0f, 0.01f) << scale;
        EXPECT_NEAR(most, 1050.0f, 0.01f) << scale;

        const std::vector<std::pair<int32_t, int32_t>> corner{{0, 0}, {1000, 0}, {1000, 1000}};
        auto tip = build(corner, GPULineStyle::kNoCap, GPULineStyle::kMiterJoin, 4 << 8);
        ASSERT_TRUE(tip->extraStrokeGeometry(1, scale, m, out));
        ASSERT_EQ(out.positions.size(), 6u) << scale;
        EXPECT_EQ(out.indices.size(), 3u) << scale;
        EXPECT_NEAR(out.positions[4], 1050.0f, 0.01f) << scale;
        EXPECT_NEAR(out.positions[5], -50.0f, 0.01f) << scale;

        auto cut = build(corner, GPULineStyle::kNoCap, GPULineStyle::kMiterJoin, 1 << 8);
        ASSERT_TRUE(cut->extraStrokeGeometry(1, scale, m, out));
        ASSERT_EQ(out.positions.size(), 8u) << scale;
        EXPECT_EQ(out.indices.size(), 6u) << scale;
        for (size_t v : {size_t(2), size_t(3)}) {
            // One half width out along the bisector (1, -1) / √2.
            const double along = ((out.positions[2 * v] - 1000.0) - (out.positions[2 * v + 1] - 0.0)) / std::sqrt(2.0);
            EXPECT_NEAR(along, 50.0, 0.01) << scale;
        }
    }
    // A singular matrix draws nothing.
    const float singular[4] = {1, 2, 2, 4};
    GPUShape::StrokeExtra out;
    EXPECT_FALSE(build({{0, 0}, {1000, 0}}, GPULineStyle::kSquareCap, GPULineStyle::kMiterJoin, 256)->extraStrokeGeometry(1, 1, singular, out));
}

TEST(GPUShapeBuilderTest, CurvesAndRetessellationBand)
{
    // A circle of eight quadratics: inside within the flattening tolerance.
    GPUShapeBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    const int32_t R = 20000;
    b.moveTo(R, 0);
    for (int i = 0; i < 8; ++i) {
        const double a0 = M_PI / 4 * i, a1 = M_PI / 4 * (i + 1), am = (a0 + a1) / 2;
        const double rc = R / std::cos(M_PI / 8);
        b.curveTo(int32_t(std::lround(rc * std::cos(am))), int32_t(std::lround(rc * std::sin(am))),
                  int32_t(std::lround(R * std::cos(a1))), int32_t(std::lround(R * std::sin(a1))));
    }
    auto shape = b.end();
    bool rebuilt = false;
    ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt));
    EXPECT_TRUE(rebuilt);
    const GPUFillRegion& r = *shape->regions()[0];
    int wrong = 0;
    for (int gy = 0; gy < 50; ++gy)
        for (int gx = 0; gx < 50; ++gx) {
            const double x = -R + 2.0 * R * (gx + 0.318) / 50, y = -R + 2.0 * R * (gy + 0.271) / 50;
            const double d = std::hypot(x, y);
            // Eight quadratics stray up to 0.32 % (63 twips) outside the
            // circle; the flattening 10 twips inside the quadratics.
            if (std::fabs(d - R) < 100)
                continue;
            wrong += regionCoverage(*shape, r, x, y) != (d < R ? 1 : 0);
        }
    EXPECT_EQ(wrong, 0);
    // Scale 1.5 and 0.6 keep the vertices, 3 and 0.4 make them again.
    const struct { float scale; bool again; } scales[] = {{1.5f, false}, {0.6f, false}, {3.0f, true}};
    for (const auto& s : scales) {
        ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(s.scale, 0, 0, s.scale, 20), rebuilt));
        EXPECT_EQ(rebuilt, s.again) << s.scale;
        if (rebuilt)
            ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt));
    }
    ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(0.4f, 0, 0, 0.4f, 20), rebuilt));
    EXPECT_TRUE(rebuilt);
    // A degenerate matrix asks for the largest tolerance.
    EXPECT_EQ(GPUShape::toleranceFor(0, 0, 0, 0, 20), 0x1000000);
}

TEST(GPUShapeBuilderTest, OtherPeoplesShapesAgreeWithTheEdgeTessellator)
{
    // Third-party movies (the shared corpus when present, the project's
    // own third-party fixtures), the GPU test movies and the samples, at
    // two scales.
    const std::filesystem::path corpus(QEL_THIRDPARTY_CORPUS);
    const std::vector<std::string> movies =
        moviesIn({corpus, corpus.parent_path() / "npm", QEL_THIRDPARTY_FIXTURES, QEL_GPU_TEST_MOVIES, QEL_SAMPLE_MOVIES});
    size_t fills = 0;
    for (const std::string& movie : movies) {
        const std::vector<ShapeData> tags = shapesOfMovie(movie);
        for (size_t i = 0; i < tags.size(); ++i) {
            // The builder's own sweep, and the band sweep from its edges.
            std::vector<BuiltPiece> pieces, bandPieces;
            if (!buildShapePieces(tags[i], pieces))
                continue;
            ASSERT_TRUE(buildShapePieces(tags[i], bandPieces, true));
            for (int32_t scale : {0x3333, 0x10000}) {
                const std::string shapeName = movie + " shape " + std::to_string(i) + " scale " + std::to_string(scale);
                RRasterizer rasterizer(4);
                REdgeAllocator allocator;
                ShapeDrawing drawing;
                buildShapeEdges(tags[i], allocator, rasterizer, drawing, scale);
                std::vector<const RColor*> colours;
                for (const REdge* e = drawing.edges; e; e = e->next)
                    for (const RColor* c : {e->colour1, e->colour2})
                        if (c && std::find(colours.begin(), colours.end(), c) == colours.end())
                            colours.push_back(c);
                EdgeTessellator old;
                std::vector<GPUFillMesh> meshes;
                ASSERT_TRUE(old.tessellate(drawing.edges, 4.0, meshes)) << shapeName;
                const double s = scale / 65536.0; // twips to units
                const float unitsPerTwip = float(s);
                for (const std::vector<BuiltPiece>* set : {&pieces, &bandPieces})
                for (const BuiltPiece& piece : *set) {
                    const std::string name = shapeName + (set == &bandPieces ? " (band sweep)" : "");
                    bool rebuilt = false;
                    ASSERT_TRUE(piece.shape->prepare(GPUShape::toleranceFor(unitsPerTwip, 0, 0, unitsPerTwip, 4), rebuilt)) << name;
                    for (const auto& region : piece.shape->regions()) {
                        const RColor* colour = nullptr;
                        for (const RColor* c : colours)
                            if ((c->order & 0xffff) == piece.colourBase + region->fillStyle())
                                colour = c;
                        if (!colour)
                            continue; // a fill the software draws nothing of
                        const GPUFillMesh* mesh = nullptr;
                        for (const GPUFillMesh& m : meshes)
                            if (m.colour == colour)
                                mesh = &m;
                        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
                        for (const REdge* e = drawing.edges; e; e = e->next)
                            if (e->colour1 == colour || e->colour2 == colour) {
                                x0 = std::min({x0, double(e->x1), double(e->x2)});
                                x1 = std::max({x1, double(e->x1), double(e->x2)});
                                y0 = std::min({y0, double(e->y1), double(e->y2)});
                                y1 = std::max({y1, double(e->y1), double(e->y2)});
                            }
                        // Half a pixel of flattening (units of 4 a pixel):
                        // points that near the outline may fall either way.
                        const double margin = 2.5;
                        int wrong = 0, disagree = 0, checked = 0;
                        const int grid = 40;
                        for (int gy = 0; gy < grid; ++gy)
                            for (int gx = 0; gx < grid; ++gx) {
                                const double x = x0 + (x1 - x0) * (gx + 0.31830988) / grid;
                                const double y = y0 + (y1 - y0) * (gy + 0.27182818) / grid;
                                auto in = [&](double px, double py) { return insideByEdges(drawing.edges, colour, px, py); };
                                const bool inside = in(x, y);
                                if (in(x - margin, y - margin) != inside || in(x + margin, y - margin) != inside ||
                                    in(x - margin, y + margin) != inside || in(x + margin, y + margin) != inside)
                                    continue;
                                // Units back to twips: the edges were built at
                                // scale s and moved by 4000 units.
                                const int n = regionCoverage(*piece.shape, *region, (x - 4000) / s, (y - 4000) / s);
                                wrong += n != (inside ? 1 : 0);
                                // The edge tessellator leaves out what an opaque
                                // colour above hides: compare where nothing does.
                                bool hidden = false;
                                for (const RColor* d : colours)
                                    if (d->order > colour->order && d->hidesBelow() && insideByEdges(drawing.edges, d, x, y))
                                        hidden = true;
                                if (!hidden)
                                    disagree += n != (mesh ? coverage(*mesh, x / 4, y / 4) : 0);
                                ++checked;
                            }
                        EXPECT_LE(wrong, checked / 100) << name << " fill " << region->fillStyle() << ": " << wrong << " of " << checked;
                        EXPECT_LE(disagree, checked / 100) << name << " fill " << region->fillStyle() << ": " << disagree << " of " << checked;
                        ++fills;
                    }
                }
                drawing.release(allocator);
            }
        }
    }
    RecordProperty("fills", int(fills));
    if (fills == 0)
        GTEST_SKIP() << "no shapes";
}

} // namespace

namespace {

// A morph between a square with a curved top (start) and a wider, lower
// one (end), both filled with style 1 and stroked with style 1; the same
// outline through the builder at explicit coordinates.
struct MorphOutline {
    int32_t x0, y0, x1, y1, cx, cy; // corners and the top's control point
};

void feedOutline(GPUShapeBuilder& b, const MorphOutline& o)
{
    b.setFill1(1, true);
    b.setLineStyle(1);
    b.moveTo(o.x0, o.y0);
    b.curveTo(o.cx, o.cy, o.x1, o.y0);
    b.lineTo(o.x1, o.y1);
    b.lineTo(o.x0, o.y1);
    b.lineTo(o.x0, o.y0);
}

void recordMorph(GPUMorphRecorder& r, const MorphOutline& s, const MorphOutline& e)
{
    r.setFill1(1);
    r.setLineStyle(1);
    r.moveTo(s.x0, s.y0, e.x0, e.y0);
    r.curveTo(s.cx, s.cy, s.x1, s.y0, e.cx, e.cy, e.x1, e.y0);
    r.lineTo(s.x1, s.y1, e.x1, e.y1);
    r.lineTo(s.x0, s.y1, e.x0, e.y1);
    r.lineTo(s.x0, s.y0, e.x0, e.y0);
}

void expectSameEdges(const GPUShape& a, const GPUShape& b, const std::string& name)
{
    ASSERT_EQ(a.edges().size(), b.edges().size()) << name;
    for (size_t i = 0; i < a.edges().size(); ++i) {
        const GPUEdge &p = a.edges()[i], &q = b.edges()[i];
        EXPECT_EQ(std::tie(p.x0, p.y0, p.x1, p.y1, p.flags), std::tie(q.x0, q.y0, q.x1, q.y1, q.flags)) << name << " " << i;
        if (!p.straight()) {
            EXPECT_EQ(std::tie(p.cx, p.cy), std::tie(q.cx, q.cy)) << name << " " << i;
        }
    }
    ASSERT_EQ(a.regions().size(), b.regions().size()) << name;
    for (size_t i = 0; i < a.regions().size(); ++i)
        EXPECT_EQ(a.regions()[i]->trapezoids().size(), b.regions()[i]->trapezoids().size()) << name;
    EXPECT_EQ(a.strokeEdges(1), b.strokeEdges(1)) << name;
}

} // namespace

TEST(GPUMorphShapeTest, ReplaysTheRecordAtEachRatio)
{
    const MorphOutline start{0, 0, 400, 400, 200, -200}, end{-400, 100, 800, 1300, 200, -600};
    // Each coordinate at the ratio: start + (end - start) × ratio, truncated
    // toward zero (worked out by hand).
    const struct { float ratio; MorphOutline at; } cases[] = {
        {0.0f, start},
        {1.0f, end},
        {0.5f, {-200, 50, 600, 850, 200, -400}},
        {0.25f, {-100, 25, 500, 625, 200, -300}},
        {0.3f, {-120, 30, 520, 670, 200, -320}}, // 0.3f × 100 = 30.0000012: 30
    };
    GPUShapeBuilder builder;
    GPUMorphRecorder recorder(&builder);
    recorder.begin(1, 1);
    recordMorph(recorder, start, end);
    std::unique_ptr<GPUMorphShape> morph = recorder.end();
    ASSERT_TRUE(morph);
    EXPECT_FALSE(recorder.recording());
    // Opcodes: fill 1, line style, move, curve, three lines; the curve
    // takes eight coordinates, the others four.
    EXPECT_EQ(morph->commands(), (std::vector<uint8_t>{4, 1, 5, 1, 0, 2, 1, 1, 1}));
    EXPECT_EQ(morph->coordinates().size(), 4u * 4 + 8);

    for (const auto& c : cases) {
        const std::string name = "ratio " + std::to_string(c.ratio);
        GPUShape* shape = morph->ensureShape(c.ratio);
        ASSERT_TRUE(shape) << name;
        GPUShapeBuilder direct;
        direct.begin(1, 1);
        feedOutline(direct, c.at);
        auto expected = direct.end();
        expectSameEdges(*shape, *expected, name);
        // The region is even-odd whatever the record says: morph fills are.
        ASSERT_EQ(shape->regions().size(), 1u);
        EXPECT_TRUE(shape->regions()[0]->evenOdd());
        // Drawn: a point just inside the lower corner is covered once.
        bool rebuilt = false;
        ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt)) << name;
        EXPECT_EQ(regionCoverage(*shape, *shape->regions()[0], c.at.x0 + 5.3, c.at.y1 - 5.7), 1) << name;
        EXPECT_EQ(regionCoverage(*shape, *shape->regions()[0], c.at.x0 - 5.3, c.at.y1 - 5.7), 0) << name;
        EXPECT_EQ(regionCoverage(*shape, *shape->regions()[0], (c.at.x0 + c.at.x1) / 2 + 0.3, c.at.y0 - 1.7), 1) << name;
    }
}

TEST(GPUMorphShapeTest, StylesIndicesAndTheKeptShape)
{
    GPUShapeBuilder builder;
    GPUMorphRecorder recorder(&builder);
    // Nothing is recorded outside begin and end.
    recorder.lineTo(1, 2, 3, 4);
    recorder.setFill0(3);
    EXPECT_FALSE(recorder.end());

    recorder.begin(70000, 300);
    recorder.setFill0(300);
    recorder.setFill1(70000);
    recorder.setLineStyle(256);
    recorder.moveTo(0, 0, 0, 0);
    recorder.lineTo(100, 0, 200, 0);
    recorder.lineTo(100, 100, 200, 200);
    recorder.lineTo(0, 0, 0, 0);
    recorder.setFill0(255);
    auto morph = recorder.end();
    ASSERT_TRUE(morph);
    // Indices from 256 take four bytes, little-endian; below, one.
    const std::vector<uint8_t> expected = {6, 0x2c, 0x01, 0, 0, 7, 0x70, 0x11, 0x01, 0, 8, 0x00, 0x01, 0, 0,
                                           0, 1,    1,    1, 3, 255};
    EXPECT_EQ(morph->commands(), expected);
    EXPECT_EQ(morph->fillStyleCount(), 70000);
    EXPECT_EQ(morph->lineStyleCount(), 300);

    auto colour = std::make_unique<GPUMorphColorFill>();
    colour->start = 0xff000000u, colour->end = 0xff0000ffu;
    const GPUFill* fill = colour.get();
    morph->setFillStyle(300, std::move(colour));
    auto line = std::make_unique<GPUMorphLineStyle>();
    line->startWidth = 20, line->endWidth = 60;
    const GPULineStyle* stroke = line.get();
    morph->setLineStyle(256, std::move(line));
    morph->setFillStyle(70001, std::make_unique<GPUColorFill>()); // past the table: not kept
    EXPECT_FALSE(morph->fillStyle(70001));

    GPUShape* shape = morph->ensureShape(0.5f);
    ASSERT_TRUE(shape);
    // The wide indices replay to the same styles: regions of 300 and 70000,
    // the stroke of 256 (three edges), and the shape points at the morph's
    // styles, told the ratio.
    ASSERT_EQ(shape->regions().size(), 3u);
    EXPECT_EQ(shape->regions()[0]->fillStyle(), 300);
    EXPECT_EQ(shape->regions()[1]->fillStyle(), 70000);
    EXPECT_EQ(shape->regions()[2]->fillStyle(), 255);
    EXPECT_EQ(shape->strokeEdges(256).size(), 3u);
    EXPECT_EQ(shape->fillStyle(300), fill);
    EXPECT_EQ(shape->lineStyle(256), stroke);
    EXPECT_EQ(static_cast<const GPUColorFill*>(fill)->colour, morphColour(0xff000000u, 0xff0000ffu, 0x8000));
    EXPECT_FLOAT_EQ(stroke->width, 40.0f);

    // The same ratio again: the kept shape, no new tessellation; another
    // ratio makes a new one, and the styles follow it.
    EXPECT_EQ(morph->tessellations(), 1u);
    EXPECT_EQ(morph->ensureShape(0.5f), shape);
    EXPECT_EQ(morph->tessellations(), 1u);
    GPUShape* atEnd = morph->ensureShape(1.0f);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(morph->tessellations(), 2u);
    EXPECT_EQ(morph->cachedRatio(), 1.0f);
    EXPECT_EQ(atEnd->edges()[0].x1, 200);
    EXPECT_EQ(static_cast<const GPUColorFill*>(fill)->colour, 0xff0000ffu);
    EXPECT_FLOAT_EQ(stroke->width, 60.0f);
    EXPECT_EQ(atEnd->fillStyle(300), fill);
    // The kept shape counts in the morph's size.
    const size_t withShape = morph->memorySize();
    EXPECT_GE(withShape, atEnd->memorySize() + morph->commands().capacity() + 4 * morph->coordinates().capacity());

    // A style replaced while a shape is kept is the one the shape points at.
    auto other = std::make_unique<GPUColorFill>();
    const GPUFill* otherFill = other.get();
    morph->setFillStyle(300, std::move(other));
    EXPECT_EQ(morph->ensureShape(1.0f)->fillStyle(300), otherFill);
}

TEST(GPUMorphShapeTest, CoordinatesTruncateTowardZero)
{
    const struct { int32_t start, end; float ratio; int32_t expected; } cases[] = {
        {0, 3, 0.5f, 1},
        {0, -3, 0.5f, -1},
        {10, 0, 0.55f, 5}, // 10 + int(-5.5)
        {-7, 7, 0.0f, -7},
        {-7, 7, 1.0f, 7},
        // Ends past a float's exact integers are still exact at 0 and 1.
        {0, 2000000001, 1.0f, 2000000001},
        {INT32_MIN, INT32_MAX, 1.0f, INT32_MAX},
        {INT32_MAX, INT32_MIN, 1.0f, INT32_MIN},
        {INT32_MAX, INT32_MIN, 0.0f, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GPUMorphShape::interpolate(c.start, c.end, c.ratio), c.expected)
            << c.start << " " << c.end << " " << c.ratio;
}

TEST(GPUShapeBuilderTest, BandSweptFillsHideOnlyUnderOpaqueColours)
{
    // Square A (fill 1) under square B (fill 2), overlapping in 1000..2000;
    // B stroked with line style 1. With hiding, A's triangles leave out the
    // overlap only when B is an opaque colour.
    const struct {
        const char* name;
        bool hide;
        uint32_t colourB;
        bool bitmapB;
        int aInOverlap;
    } cases[] = {
        {"opaque colour above, hiding", true, 0xff00ff00u, false, 0},
        {"translucent colour above, hiding", true, 0x8000ff00u, false, 1},
        {"bitmap above, hiding", true, 0, true, 1},
        {"opaque colour above, no hiding", false, 0xff00ff00u, false, 1},
    };
    for (const auto& c : cases) {
        GPUShapeBuilder b;
        b.setBandSweep(true, c.hide);
        b.begin(2, 1);
        b.setFill1(1, true);
        b.moveTo(0, 0);
        for (auto [x, y] : {std::pair{2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}})
            b.lineTo(x, y);
        b.setFill1(2, true);
        b.setLineStyle(1);
        b.moveTo(1000, 1000);
        for (auto [x, y] : {std::pair{3000, 1000}, {3000, 3000}, {1000, 3000}, {1000, 1000}})
            b.lineTo(x, y);
        auto shape = b.end();
        ASSERT_TRUE(shape->bandSwept());
        auto a = std::make_unique<GPUColorFill>();
        a->setColor(0xffff0000u);
        shape->setFillStyle(1, std::move(a));
        if (c.bitmapB) {
            shape->setFillStyle(2, std::make_unique<GPUBitmapFill>());
        } else {
            auto fill = std::make_unique<GPUColorFill>();
            fill->setColor(c.colourB);
            shape->setFillStyle(2, std::move(fill));
        }
        auto line = std::make_unique<GPULineStyle>();
        line->setWidth(40);
        shape->setLineStyle(1, std::move(line));
        bool rebuilt = false;
        ASSERT_TRUE(shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt)) << c.name;
        ASSERT_EQ(shape->regions().size(), 2u) << c.name;
        const GPUFillRegion& A = *shape->regions()[0];
        const GPUFillRegion& B = *shape->regions()[1];
        EXPECT_EQ(regionCoverage(*shape, A, 1500.3, 1500.7), c.aInOverlap) << c.name;
        EXPECT_EQ(regionCoverage(*shape, A, 500.3, 500.7), 1) << c.name;
        EXPECT_EQ(regionCoverage(*shape, A, 2500.3, 2500.7), 0) << c.name;
        EXPECT_EQ(regionCoverage(*shape, B, 1500.3, 1500.7), 1) << c.name;
        EXPECT_EQ(regionCoverage(*shape, B, 2500.3, 2500.7), 1) << c.name;
        EXPECT_EQ(regionCoverage(*shape, B, 500.3, 500.7), 0) << c.name;
        // The stroke's geometry comes from the edges' own points: four
        // sides, each a quad, with round joins between them.
        ASSERT_TRUE(shape->buildStroke(1, float(shape->currentTolerance()), rebuilt, false)) << c.name;
        EXPECT_EQ(shape->strokeEdges(1).size(), 4u);
        EXPECT_GE(shape->strokePath(1)->triangleIndices.size(), 4u * 6) << c.name;
        EXPECT_EQ(shape->normals().size(), shape->positions().size()) << c.name;
    }
}
