// The event sweep against the band sweep it stands in for: both meshes of
// a drawing sampled on a dense grid, every colour covering each point as
// often in one as in the other, and never twice. Points within a
// millionth of a pixel (relative to the coordinates) of a triangle side of
// either mesh are not compared: there the two may round either way. The
// band sweep is run with crossings taken one by one (no least band height),
// so that it is exact too.
#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/render/gpu/GpuRingShape.h"
#include "tests/render/gpu/GpuTestEdges.h"

using namespace coreplayer;
using namespace gputest;

namespace {

struct Grid {
    double x0 = 0, y0 = 0, step = 1; // pixels
    int n = 0;
    // By colour, how often each point is covered; points near a side.
    std::vector<std::vector<uint8_t>> count;
    std::vector<uint8_t> near;
};

double px(const Grid& g, int i) { return g.x0 + (i + 0.31830988) * g.step; }
double py(const Grid& g, int j) { return g.y0 + (j + 0.27182818) * g.step; }

// Adds the mesh's triangles to the grid's counts of colour c.
void sample(Grid& g, size_t c, const GPUFillMesh& m)
{
    if (g.count.size() <= c)
        g.count.resize(c + 1);
    std::vector<uint8_t>& count = g.count[c];
    count.resize(size_t(g.n) * size_t(g.n), 0);
    forEachTriangle(m, [&](const float* v) {
        const double ax = v[0], ay = v[1], bx = v[2], by = v[3], cx = v[4], cy = v[5];
        const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        const double scale = std::max({1.0, std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by),
                                       std::fabs(cx), std::fabs(cy)});
        const double eps = 1e-6 * scale;
        const double lo[2] = {std::min({ax, bx, cx}) - eps, std::min({ay, by, cy}) - eps};
        const double hi[2] = {std::max({ax, bx, cx}) + eps, std::max({ay, by, cy}) + eps};
        const int i0 = std::max(0, int(std::floor((lo[0] - g.x0) / g.step - 0.31830988)));
        const int i1 = std::min(g.n - 1, int(std::ceil((hi[0] - g.x0) / g.step)));
        const int j0 = std::max(0, int(std::floor((lo[1] - g.y0) / g.step - 0.27182818)));
        const int j1 = std::min(g.n - 1, int(std::ceil((hi[1] - g.y0) / g.step)));
        const double sign = area < 0 ? -1 : 1;
        // Signed distance of (x, y) from the side p->q, positive inside.
        auto dist = [&](double x, double y, double pxx, double pyy, double qx, double qy) {
            const double len = std::hypot(qx - pxx, qy - pyy);
            const double cross = (qx - pxx) * (y - pyy) - (qy - pyy) * (x - pxx);
            return len > 0 ? sign * cross / len : 0.0;
        };
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double x = px(g, i), y = py(g, j);
                if (x < lo[0] || x > hi[0] || y < lo[1] || y > hi[1])
                    continue;
                const double d = std::min({dist(x, y, ax, ay, bx, by), dist(x, y, bx, by, cx, cy),
                                           dist(x, y, cx, cy, ax, ay)});
                const size_t at = size_t(j) * size_t(g.n) + size_t(i);
                if (d < -eps)
                    continue;
                if (d <= eps || area == 0) {
                    // On a side, or a triangle of no area through the point.
                    if (area != 0 || d >= -eps)
                        g.near[at] = 1;
                    continue;
                }
                count[at] = uint8_t(std::min(255, count[at] + 1));
            }
    });
}

struct Outcome {
    bool ok = false;
    std::vector<GPUFillMesh> meshes;
    size_t bands = 0, strips = 1;
};

// workers: the event sweep in strips on them, whatever the drawing's size.
Outcome tessellate(const REdge* edges, double unitsPerPixel, bool events, uint32_t batchVertices,
                   BackgroundThreadManager* workers = nullptr, size_t maxVertices = 0)
{
    TessellationLimits limits;
    if (maxVertices)
        limits.maxVertices = maxVertices;
    if (workers)
        limits.stripSegments = 1;
    limits.eventSweep = events;
    limits.minBandHeight = events ? limits.minBandHeight : 0;
    limits.batchVertices = batchVertices;
    // The band sweep is the reference here: no vertex limit refuses it.
    if (!events)
        limits.maxVertices = std::numeric_limits<size_t>::max();
    EdgeTessellator t(limits);
    t.setWorkers(workers);
    Outcome o;
    o.ok = t.tessellate(edges, unitsPerPixel, o.meshes);
    o.bands = t.bands();
    o.strips = t.strips();
    return o;
}

// Both sweeps' coverage on a grid of n x n points over the edges' bounds.
// Returns the points compared.
// With workers the event sweep goes in strips on them (strips: how many).
size_t expectSameCoverage(const REdge* edges, double unitsPerPixel, int n, const std::string& name,
                          uint32_t batchVertices = TessellationLimits::kMaxBatchVertices,
                          BackgroundThreadManager* workers = nullptr, size_t* strips = nullptr,
                          size_t maxVertices = 0)
{
    const Outcome plain = tessellate(edges, unitsPerPixel, false, batchVertices);
    const Outcome fast = tessellate(edges, unitsPerPixel, true, batchVertices, workers, maxVertices);
    if (strips)
        *strips = fast.strips;
    EXPECT_EQ(plain.ok, fast.ok) << name;
    if (!plain.ok || !fast.ok)
        return 0;
    const auto [x0, x1, y0, y1] = gputest::edgeBounds(edges);
    if (x0 > x1)
        return 0;
    Grid g;
    g.n = n;
    g.step = std::max(x1 - x0, y1 - y0) / unitsPerPixel / n;
    g.x0 = x0 / unitsPerPixel;
    g.y0 = y0 / unitsPerPixel;
    g.near.assign(size_t(n) * size_t(n), 0);
    // Colours by their RColor, in the order either met them.
    std::vector<const RColor*> colours;
    auto index = [&](const RColor* c) {
        auto at = std::find(colours.begin(), colours.end(), c);
        if (at == colours.end()) {
            colours.push_back(c);
            return colours.size() - 1;
        }
        return size_t(at - colours.begin());
    };
    Grid h = g;
    for (const GPUFillMesh& m : plain.meshes)
        sample(g, index(m.colour), m);
    for (const GPUFillMesh& m : fast.meshes) {
        sample(h, index(m.colour), m);
        for (const GPUTriangleBatch& b : m.batches)
            EXPECT_LE(b.vertexCount, batchVertices) << name;
    }
    // Both meshes come in the colours' stacking order.
    for (const auto* list : {&plain.meshes, &fast.meshes})
        for (size_t i = 1; i < list->size(); ++i)
            EXPECT_LE((*list)[i - 1].order, (*list)[i].order) << name;
    g.count.resize(colours.size());
    h.count.resize(colours.size());
    size_t compared = 0, wrong = 0, twice = 0;
    std::string first;
    for (size_t at = 0; at < g.near.size(); ++at) {
        if (g.near[at] || h.near[at])
            continue;
        ++compared;
        for (size_t c = 0; c < colours.size(); ++c) {
            const int a = g.count[c].empty() ? 0 : g.count[c][at], b = h.count[c].empty() ? 0 : h.count[c][at];
            if (a != b && wrong++ == 0)
                first = "colour " + std::to_string(c) + " at (" + std::to_string(px(g, int(at % size_t(n)))) + ", " +
                        std::to_string(py(g, int(at / size_t(n)))) + "): band sweep " + std::to_string(a) +
                        ", event sweep " + std::to_string(b);
            twice += b > 1;
        }
    }
    EXPECT_EQ(wrong, 0u) << name << ": " << first << " (" << compared << " points compared)";
    EXPECT_EQ(twice, 0u) << name;
    return compared;
}

RColor* translucent(EdgeSet& s, int order)
{
    RColor* c = s.colour(order);
    c->blendMode = 1;
    return c;
}

TEST(EdgeSweepTest, RingsOfManyOverlappingFills)
{
    for (uint32_t seed : {42u, 7u}) {
        RRasterizer rasterizer(4);
        REdgeAllocator allocator;
        ShapeDrawing drawing;
        buildShapeEdges(ringShape(seed, seed == 42 ? 500 : 120), allocator, rasterizer, drawing);
        EXPECT_GT(expectSameCoverage(drawing.edges, 4.0, 700, "rings " + std::to_string(seed)), 100000u);
        drawing.release(allocator);
    }
}

// Random polygons of many overlapping fills: self-crossing, some sharing
// sides (coincident edges), flat sides, both rules, opaque and translucent.
TEST(EdgeSweepTest, RandomOverlappingFills)
{
    std::mt19937 rng(2026);
    for (int round = 0; round < 40; ++round) {
        EdgeSet s;
        std::uniform_int_distribution<int32_t> coord(0, round % 2 ? 60 : 4000), count(3, 12);
        std::vector<std::pair<int32_t, int32_t>> last;
        const int fills = 1 + round % 7;
        for (int f = 0; f < fills; ++f) {
            RColor* c = (f + round) % 3 == 0 ? translucent(s, f) : s.colour(f);
            std::vector<std::pair<int32_t, int32_t>> p;
            if (f > 0 && round % 4 == 0) {
                p = last; // the same outline again, in another fill
            } else {
                const int k = count(rng);
                for (int i = 0; i < k; ++i) {
                    const int32_t x = coord(rng);
                    // Every third vertex level with the one before: flat sides.
                    const int32_t y = i % 3 == 2 ? p.back().second : coord(rng);
                    p.emplace_back(x, y);
                }
            }
            s.polygon(p, c, uint8_t(1 + (f + round) % 2));
            last = p;
        }
        // Two colours toggled by the same edges.
        if (round % 5 == 0) {
            RColor* a = s.colour(20);
            RColor* b = translucent(s, 21);
            s.line(10, 0, 3000, 2900, a, b, 0);
            s.line(3000, 2900, 50, 3500, a, b, 0);
            s.line(50, 3500, 10, 0, a, b, 0);
        }
        expectSameCoverage(s.head(), round % 3 ? 1.0 : 4.0, 300, "round " + std::to_string(round));
    }
}

// Fans of lines through nearly one point: crossings packed closer than a
// float can tell apart; slivers one or two pixels thin; a star whose
// points meet.
TEST(EdgeSweepTest, PackedCrossingsAndThinParts)
{
    struct Case {
        const char* name;
        double unitsPerPixel;
        void (*build)(EdgeSet&);
    };
    const Case cases[] = {
        {"fan through one point", 1.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             RColor* b = s.colour(2);
             for (int i = 0; i < 40; ++i) {
                 s.polygon({{0, 1000 + i}, {2000, 1000 - i}, {2000, 1003 - i}}, i % 2 ? a : b, uint8_t(1 + i % 2));
             }
         }},
        {"long near-parallel lines", 4.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             for (int i = 0; i < 30; ++i)
                 s.polygon({{0, i * 3}, {4000000, 4000000 + i * 5}, {4000000, 4000008 + i * 5}}, a, 1);
         }},
        {"slivers a pixel or two thin", 1.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             RColor* b = s.colour(2);
             for (int i = 0; i < 20; ++i)
                 s.polygon({{i * 50, 0}, {i * 50 + 1 + i % 2, 0}, {1000 - i * 40, 2000}, {999 - i * 40, 2000}},
                           i % 3 ? a : b, 2);
         }},
        {"star with touching points", 1.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             s.polygon({{500, 0}, {800, 1000}, {0, 350}, {1000, 350}, {200, 1000}}, a, 2);
             s.polygon({{500, 0}, {800, 1000}, {0, 350}, {1000, 350}, {200, 1000}}, a, 1);
             s.polygon({{1000, 350}, {1400, 0}, {1400, 700}}, a, 1);
         }},
        {"lines of no outline (the windings right of them change)", 1.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             RColor* b = s.colour(2);
             for (int i = 0; i < 12; ++i)
                 s.line(i * 70, i * 13, 900 - i * 50, 1000 + i * 7, i % 3 ? a : b, nullptr, uint8_t(1 + i % 2));
             s.polygon({{0, 0}, {1000, 100}, {400, 1200}}, b, 1);
         }},
        {"curves", 4.0,
         [](EdgeSet& s) {
             RColor* a = translucent(s, 1);
             RColor* b = s.colour(2);
             s.curve(0, 0, 4000, 2000, 0, 4000, a, 1);
             s.curve(0, 0, -3000, 2000, 0, 4000, a, 1);
             s.curve(-1000, 100, 6000, 2100, -1000, 4100, b, 1);
             s.line(-1000, 100, -1000, 4100, b, nullptr, 1);
         }},
    };
    for (const Case& c : cases) {
        EdgeSet s;
        c.build(s);
        expectSameCoverage(s.head(), c.unitsPerPixel, 500, c.name);
    }
}

// Closed outlines going round seven times, their radius swinging, so that
// every turn crosses the others all the way round: where a segment of one
// turn ends beside a segment that ends too, the gap beside the segment that
// goes on must have its winding recomputed.
TEST(EdgeSweepTest, OutlinesGoingRoundSevenTimes)
{
    struct Case {
        uint8_t rule;
        int points;
        double unitsPerPixel;
    };
    const Case cases[] = {{1, 5000, 4.0}, {2, 2000, 4.0}, {1, 5000, 20.0}, {2, 2000, 20.0}};
    for (const Case& c : cases) {
        EdgeSet s;
        RColor* a = translucent(s, 1);
        std::vector<std::pair<int32_t, int32_t>> p;
        for (int i = 0; i < c.points; ++i) {
            const double t = i * 2 * M_PI * 7 / c.points, r = 80 + 25 * std::sin(i * 0.05);
            p.emplace_back(int32_t(std::lround((400 + r * std::cos(t)) * c.unitsPerPixel)),
                           int32_t(std::lround((130 + r * std::sin(t) * 0.9) * c.unitsPerPixel)));
        }
        s.polygon(p, a, c.rule);
        expectSameCoverage(s.head(), c.unitsPerPixel, 1200,
                           "rule " + std::to_string(c.rule) + ", " + std::to_string(c.unitsPerPixel) + " units a pixel");
    }
}

// Many outlines beginning on a few levels, spread along x among long
// slanted sides that cross them: the starts of one level go into the list
// together, far apart, in the drawing's order or against it.
TEST(EdgeSweepTest, ManyStartsOnFewLevelsAmongLongSides)
{
    struct Case {
        int levels, diamonds, sides;
        bool descending; // the starts of a level from right to left in the drawing
    };
    const Case cases[] = {{1, 200, 0, false}, {3, 120, 40, false}, {3, 120, 40, true}, {8, 60, 120, true}};
    std::mt19937 rng(90);
    for (const Case& c : cases) {
        EdgeSet s;
        std::uniform_int_distribution<int32_t> x(0, 4000), size(5, 300);
        RColor* fills[5];
        for (int f = 0; f < 5; ++f)
            fills[f] = s.colour(f);
        RColor* sides[3];
        for (int f = 0; f < 3; ++f)
            sides[f] = translucent(s, 6 + f);
        for (int d = 0; d < c.diamonds * c.levels; ++d) {
            const int32_t level = 100 + 400 * (d % c.levels);
            const int32_t cx = c.descending ? 4000 - d * 4000 / (c.diamonds * c.levels) : x(rng);
            const int32_t w = size(rng), h = size(rng);
            s.polygon({{cx, level}, {cx + w, level + h}, {cx, level + 2 * h}, {cx - w, level + h}}, fills[d % 5],
                      uint8_t(1 + d % 2));
        }
        for (int k = 0; k < c.sides; ++k) {
            const int32_t a = x(rng), b = x(rng);
            s.polygon({{a, 0}, {b, 4000}, {b + 7, 4000}, {a + 7, 0}}, sides[k % 3], 1);
        }
        expectSameCoverage(s.head(), 4.0, 600,
                           std::to_string(c.levels) + " levels, " + std::to_string(c.sides) + " sides" +
                               (c.descending ? ", descending" : ""));
    }
}

// An outline of more vertices than 16-bit indices reach: the meshes come
// in batches, each within the limit.
TEST(EdgeSweepTest, OutlineBeyondSixteenBitIndices)
{
    EdgeSet s;
    RColor* a = translucent(s, 1);
    std::vector<std::pair<int32_t, int32_t>> p;
    const int teeth = 40000;
    for (int i = 0; i < teeth; ++i) {
        p.emplace_back(i * 4, 0);
        p.emplace_back(i * 4 + 2, 300 + (i % 7));
    }
    p.emplace_back(teeth * 4, -50);
    p.emplace_back(0, -50);
    s.polygon(p, a, 1);
    expectSameCoverage(s.head(), 4.0, 600, "teeth");
    EXPECT_GT(tessellate(s.head(), 4.0, true, TessellationLimits::kMaxBatchVertices).meshes.at(0).vertices.size() / 2,
              size_t(65535));
}

TEST(EdgeSweepTest, TheGpuTestMoviesShapes)
{
    size_t shapes = 0;
    const std::filesystem::path built(QEL_GPU_TEST_MOVIES);
    for (const std::string& movie : moviesIn({built, built.parent_path().parent_path() / "content/content/gpu"})) {
        const std::vector<ShapeData> tags = shapesOfMovie(movie);
        for (size_t i = 0; i < tags.size(); ++i) {
            RRasterizer rasterizer(4);
            REdgeAllocator allocator;
            ShapeDrawing drawing;
            buildShapeEdges(tags[i], allocator, rasterizer, drawing);
            if (drawing.edges) {
                expectSameCoverage(drawing.edges, 4.0, 200, movie + " shape " + std::to_string(i));
                ++shapes;
            }
            drawing.release(allocator);
        }
    }
    if (shapes == 0)
        GTEST_SKIP() << "no GPU test movies";
}

// A random drawing: a few fills of random outlines (lines and curves),
// both rules and colours toggled in pairs, opaque and translucent, at
// scales from features of a twentieth of a pixel to coordinates near the
// edge lists' range; some outlines deliberately degenerate (all points on
// one line, back and forth, vertices on a coarse grid so that edges
// coincide, touch and lie level), stars that cross themselves.
struct RandomDrawing {
    double unitsPerPixel = 1;
    uint32_t batchVertices = TessellationLimits::kMaxBatchVertices;
};

RandomDrawing randomDrawing(uint32_t seed, EdgeSet& s)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomDrawing d;
    const int scale = pick(0, 3);
    int32_t range = 4000, origin = 0, grid = 1;
    switch (scale) {
    case 0: // features of 1/20 pixel
        d.unitsPerPixel = 20;
        range = 400;
        break;
    case 1: // a coarse grid: coincident, touching and level edges
        d.unitsPerPixel = pick(0, 1) ? 1 : 4;
        range = 8;
        grid = 250;
        break;
    case 2:
        d.unitsPerPixel = pick(0, 1) ? 1 : 4;
        break;
    default: // far from the origin and wide
        d.unitsPerPixel = 20;
        range = 1 << 24;
        origin = pick(0, 1) ? (1 << 29) : -(1 << 29);
        break;
    }
    if (pick(0, 7) == 0)
        d.batchVertices = uint32_t(pick(12, 80));
    auto coord = [&]() { return origin + grid * pick(0, range); };
    const int fills = pick(1, 6);
    std::vector<RColor*> colours;
    std::vector<uint8_t> rules;
    for (int f = 0; f < fills; ++f) {
        RColor* c = s.colour(f * 3 + pick(0, 2));
        if (pick(0, 1))
            c->blendMode = 1;
        colours.push_back(c);
        rules.push_back(uint8_t(pick(1, 2)));
    }
    std::vector<std::pair<int32_t, int32_t>> last;
    for (int f = 0; f < fills; ++f) {
        RColor* c = colours[size_t(f)];
        // Even-odd colours toggled in pairs by the same edges.
        const size_t other = size_t(pick(0, fills - 1));
        RColor* c2 = rules[size_t(f)] == 1 && rules[other] == 1 && other != size_t(f) && pick(0, 2) == 0
                         ? colours[other]
                         : nullptr;
        const uint8_t rule = c2 ? 0 : rules[size_t(f)];
        const int contours = pick(1, 3);
        for (int k = 0; k < contours; ++k) {
            std::vector<std::pair<int32_t, int32_t>> p;
            const int mode = pick(0, 9);
            if (mode == 0 && !last.empty()) {
                p = last; // the same outline again (or reversed)
                if (pick(0, 1))
                    std::reverse(p.begin(), p.end());
            } else if (mode == 1) {
                // All points on one line.
                const int32_t ax = coord(), ay = coord(), bx = coord(), by = coord();
                const int n = pick(2, 6);
                for (int i = 0; i < n; ++i) {
                    const int t = pick(0, 8);
                    p.emplace_back(ax + int32_t(int64_t(bx - ax) * t / 8), ay + int32_t(int64_t(by - ay) * t / 8));
                }
            } else if (mode == 2) {
                // A star crossing itself.
                const int points = pick(5, 11), step = pick(2, (points - 1) / 2);
                const double cx = coord(), cy = coord(), r = std::max(1, range * grid / 2);
                for (int i = 0; i < points; ++i) {
                    const double a = 2 * M_PI * double(i * step % points) / points;
                    p.emplace_back(int32_t(std::lround(cx + r * std::cos(a) - r / 2)),
                                   int32_t(std::lround(cy + r * std::sin(a) - r / 2)));
                }
            } else {
                const int n = pick(3, mode == 3 ? 40 : 9);
                for (int i = 0; i < n; ++i) {
                    int32_t x = coord(), y = coord();
                    if (i > 0 && pick(0, 4) == 0)
                        y = p.back().second; // level
                    if (i > 0 && pick(0, 6) == 0)
                        x = p.back().first; // upright
                    p.emplace_back(x, y);
                }
            }
            last = p;
            for (size_t i = 0; i < p.size(); ++i) {
                const auto [x1, y1] = p[i];
                const auto [x2, y2] = p[(i + 1) % p.size()];
                if (pick(0, 2) == 0 && scale != 1) {
                    // A curve, y-monotonic: its control point's y between the ends'.
                    const int32_t lo = std::min(y1, y2), hi = std::max(y1, y2);
                    const int32_t cy = lo + int32_t(int64_t(hi - lo) * pick(0, 16) / 16);
                    s.curve(x1, y1, coord(), cy, x2, y2, c, rule, c2);
                } else {
                    s.line(x1, y1, x2, y2, c, c2, rule);
                }
            }
        }
    }
    return d;
}

// The event sweep against the band sweep on random drawings (seeds from
// QEL_SWEEP_SEED_FIRST, QEL_SWEEP_SEEDS more when set, for a long run).
TEST(EdgeSweepTest, RandomDrawingsOfCurvesAndDegenerateOutlines)
{
    uint32_t first = 1, seeds = 60;
    if (const char* v = std::getenv("QEL_SWEEP_SEED_FIRST"))
        first = uint32_t(std::strtoul(v, nullptr, 10));
    if (const char* v = std::getenv("QEL_SWEEP_SEEDS"))
        seeds = uint32_t(std::strtoul(v, nullptr, 10));
    for (uint32_t seed = first; seed < first + seeds; ++seed) {
        EdgeSet s;
        const RandomDrawing d = randomDrawing(seed, s);
        expectSameCoverage(s.head(), d.unitsPerPixel, 160, "seed " + std::to_string(seed), d.batchVertices);
    }
}

// The heap the worker pool's threads take.
void initHeap()
{
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
}

// Swept in strips at once on the workers, each strip over the segments cut
// at its top and bottom: the pieces of neighbouring strips meet at the cut
// (no gap, nothing twice), batches merged across strips stay within their
// limit.
TEST(EdgeSweepTest, StripsOnWorkersCoverAsTheBandSweep)
{
    initHeap();
    BackgroundThreadManager pool(4);
    if (pool.disabled())
        GTEST_SKIP() << "no workers";
    size_t strips = 0;
    {
        RRasterizer rasterizer(4);
        REdgeAllocator allocator;
        ShapeDrawing drawing;
        buildShapeEdges(ringShape(42, 500), allocator, rasterizer, drawing);
        EXPECT_GT(expectSameCoverage(drawing.edges, 4.0, 700, "rings", TessellationLimits::kMaxBatchVertices, &pool,
                                     &strips),
                  100000u);
        EXPECT_GT(strips, 1u);
        drawing.release(allocator);
    }
    size_t split = 0;
    const uint32_t seeds = 60;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        EdgeSet s;
        const RandomDrawing d = randomDrawing(seed, s);
        expectSameCoverage(s.head(), d.unitsPerPixel, 160, "strips, seed " + std::to_string(seed), d.batchVertices,
                           &pool, &strips);
        split += strips > 1;
    }
    EXPECT_GT(split, seeds / 2);
}

// Strips cut where the drawing's segments start: drawings whose tops lie on
// a few shared levels (the cuts fall on level sides, on ends and starts of
// segments, and ties leave fewer strips, down to one), a vertex limit the
// strips' meshes together pass (the one-thread sweep, or the band sweep,
// takes the drawing) and batches merged across strips at a small limit.
TEST(EdgeSweepTest, StripsCutOnSharedLevels)
{
    initHeap();
    BackgroundThreadManager pool(4);
    if (pool.disabled())
        GTEST_SKIP() << "no workers";
    struct Drawing {
        const char* what;
        int levels;          // rows of rectangles (0: a fan from one level, -1: long leaning slivers)
        bool vertexLimit;    // a limit the strips' meshes pass and the one-thread sweep's keeps
        uint32_t batchVertices;
        size_t minStrips, maxStrips;
    };
    const Drawing drawings[] = {
        {"rows on 24 levels", 24, false, TessellationLimits::kMaxBatchVertices, 2, 8},
        {"rows on 2 levels", 2, false, TessellationLimits::kMaxBatchVertices, 1, 2},
        {"a fan from one level", 0, false, TessellationLimits::kMaxBatchVertices, 1, 1},
        {"rows, small batches", 24, false, 60, 2, 8},
        {"slivers, a vertex limit", -1, true, TessellationLimits::kMaxBatchVertices, 1, 1},
    };
    for (const Drawing& d : drawings) {
        EdgeSet s;
        RColor* colours[3] = {s.colour(0), translucent(s, 1), s.colour(2)};
        if (d.levels < 0) {
            // Thin triangles leaning across the whole height, tops and
            // bottoms on levels of their own: the cuts cut their sides.
            for (int i = 0; i < 300; ++i) {
                const int32_t x = i * 7, y = (i * 37) % 200;
                s.polygon({{x, y}, {x + 9, y}, {x + 400, y + 900 + i % 5}}, colours[i % 3], uint8_t(1 + (i & 1)));
            }
        } else if (d.levels) {
            // Rectangles 40 units tall on rows 40 apart (each row's bottom
            // the next one's top), overlapping their neighbours, and
            // crossing bars from one level to another.
            for (int row = 0; row < d.levels; ++row)
                for (int col = 0; col < 30; ++col) {
                    const int32_t x = col * 30, y = row * 40;
                    s.polygon({{x, y}, {x + 45, y}, {x + 45, y + 40}, {x, y + 40}}, colours[(row + col) % 3],
                              uint8_t(1 + (col & 1)));
                }
            for (int bar = 0; bar < 20; ++bar) {
                const int32_t y0 = (bar % d.levels) * 40, y1 = y0 + 40 * (1 + bar % 3);
                s.polygon({{bar * 40, y0}, {bar * 40 + 25, y0}, {bar * 40 + 300, y1}, {bar * 40 + 270, y1}}, colours[2], 2);
            }
        } else {
            // Triangles that all start on level 0.
            for (int i = 0; i < 400; ++i)
                s.polygon({{i * 10, 0}, {i * 10 + 25, 0}, {i * 10 + 12, 300 + (i % 7) * 40}}, colours[i % 3], 1);
        }
        size_t limit = 0;
        if (d.vertexLimit) {
            auto vertices = [](const Outcome& o) {
                size_t n = 0;
                for (const GPUFillMesh& m : o.meshes)
                    n += m.vertices.size() / 2;
                return n;
            };
            const Outcome one = tessellate(s.head(), 1.0, true, d.batchVertices);
            const Outcome split = tessellate(s.head(), 1.0, true, d.batchVertices, &pool);
            ASSERT_TRUE(one.ok && split.ok && split.strips > 1);
            ASSERT_GT(vertices(split), vertices(one)) << "the strips' pieces cut at their edges add vertices";
            limit = vertices(one);
        }
        size_t strips = 0;
        EXPECT_GT(expectSameCoverage(s.head(), 1.0, 300, d.what, d.batchVertices, &pool, &strips, limit),
                  10000u)
            << d.what;
        EXPECT_GE(strips, d.minStrips) << d.what;
        EXPECT_LE(strips, d.maxStrips) << d.what;
    }
}

// The sweep's key sort against a stable sort of the same (key, index)
// pairs: keys of coordinates (from the rings' edges), of every size and
// sign, ties, and keys sharing their upper halves in runs short and long.
TEST(EdgeSweepTest, KeySortKeepsTheOrderOfAStableSort)
{
    std::mt19937_64 rng(5);
    std::vector<std::vector<double>> sets;
    {
        RRasterizer rasterizer(4);
        REdgeAllocator allocator;
        ShapeDrawing drawing;
        buildShapeEdges(ringShape(42, 500), allocator, rasterizer, drawing);
        std::vector<double> ys;
        for (const REdge* e = drawing.edges; e; e = e->next)
            for (double y : {e->y1 / 4.0, e->y2 / 4.0, (e->y1 + 2.0 * e->cy + e->y2) / 16.0})
                ys.push_back(y);
        sets.push_back(ys);
        drawing.release(allocator);
    }
    std::uniform_real_distribution<double> wide(-1e12, 1e12), narrow(-3, 3);
    std::vector<double> mixed, ties, upper;
    for (int i = 0; i < 5000; ++i) {
        mixed.push_back(i % 3 ? wide(rng) : narrow(rng));
        ties.push_back(double(int(narrow(rng))) * (i % 7 ? 1 : -0.0));
        // Runs sharing the upper 32 bits of their keys, 8, 40 and 1000 long.
        const int run = i < 2000 ? 8 : i < 4000 ? 40 : 1000;
        upper.push_back(1000.0 + double(i / run) + std::ldexp(double(rng() % 64), -40));
    }
    std::shuffle(upper.begin(), upper.end(), rng);
    for (auto* v : {&mixed, &ties, &upper})
        sets.push_back(*v);
    sets.push_back(std::vector<double>(100, 2.5));
    sets.push_back({3.0, 1.0, 2.0});
    for (size_t k = 0; k < sets.size(); ++k) {
        std::vector<EdgeSweep::Keyed> items, expected, scratch;
        for (double v : sets[k])
            items.push_back({EdgeSweep::orderKey(v), uint32_t(items.size())});
        expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const EdgeSweep::Keyed& a, const EdgeSweep::Keyed& b) { return a.first < b.first; });
        EdgeSweep::sortKeyed(items, scratch);
        EXPECT_EQ(items, expected) << "set " << k;
        // The keys' order is the values'.
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_LE(sets[k][items[i - 1].second], sets[k][items[i].second]) << "set " << k;
    }
}

// Drawings the random ones found, cut down to what shows the fault.
TEST(EdgeSweepTest, FoundByRandomDrawings)
{
    struct Case {
        const char* name;
        void (*build)(EdgeSet&);
    };
    const Case cases[] = {
        // Four segments end at one point, two of them inside a run: the
        // run beside them is still looked at again.
        {"segments ending together beside a run",
         [](EdgeSet& s) {
             RColor* a = translucent(s, 0);
             RColor* b = s.colour(14);
             RColor* c = s.colour(17);
             s.curve(3529, 3237, 164, 2045, 1838, 2045, a, 1);
             s.curve(430, 1112, 2895, 1584, 1331, 2192, b, 2);
             s.curve(1331, 2192, 432, 1683, 27, 1514, b, 2);
             s.line(507, 3852, 3136, 121, b, nullptr, 2);
             s.line(430, 1112, 1331, 2192, c, nullptr, 2);
             s.line(1331, 2192, 27, 1514, c, nullptr, 2);
             s.line(1604, 103, 942, 2437, c, nullptr, 2);
             s.line(3271, 3117, 3726, 1626, c, nullptr, 2);
         }},
        // A level curve (its ends and control point at one y) beside a
        // curve that crosses a line twice.
        {"level curve",
         [](EdgeSet& s) {
             RColor* a = s.colour(1);
             RColor* b = s.colour(3);
             s.line(633, 737, 633, 3233, a, nullptr, 1);
             s.curve(594, 1638, 3425, 1638, 594, 1638, b, 2);
             s.curve(594, 1638, 1262, 1925, 594, 2295, b, 2);
         }},
    };
    for (const Case& c : cases) {
        EdgeSet s;
        c.build(s);
        expectSameCoverage(s.head(), 4.0, 300, c.name);
    }
    // A level curve covers nothing: it gives no segment.
    EdgeSet level;
    level.curve(594, 1638, 3425, 1638, 594, 1638, level.colour(1), 2);
    EdgeTessellator t;
    std::vector<GPUFillMesh> meshes;
    EXPECT_TRUE(t.tessellate(level.head(), 4.0, meshes));
    EXPECT_EQ(t.segments(), 0u);
}

// Meshes past the vertex limit are refused, by either sweep and after the
// event sweep hands a drawing over its budget to the band sweep: a
// scribble of segments crossing everywhere would otherwise make a
// trapezoid of every span of every band.
TEST(EdgeSweepTest, VertexLimitRefusesScribbles)
{
    EdgeSet scribble;
    RColor* a = translucent(scribble, 1);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> coord(0, 8000);
    std::vector<std::pair<int32_t, int32_t>> p;
    for (int i = 0; i < 300; ++i)
        p.emplace_back(coord(rng), coord(rng));
    scribble.polygon(p, a, 2);
    EdgeSet fan; // every pair crosses: past the event sweep's budget
    RColor* b = fan.colour(1);
    for (int i = 0; i < 1000; ++i)
        fan.line(i * 2, 0, 2000 - i * 2 + i % 3, 2000, b, nullptr, 1);
    for (EdgeSet* s : {&scribble, &fan})
        for (bool events : {false, true}) {
            TessellationLimits limits;
            limits.eventSweep = events;
            std::vector<GPUFillMesh> meshes;
            EdgeTessellator whole(limits);
            ASSERT_TRUE(whole.tessellate(s->head(), 4.0, meshes));
            size_t vertices = 0;
            for (const GPUFillMesh& m : meshes)
                vertices += m.vertices.size() / 2;
            ASSERT_GT(vertices, 2000u);
            limits.maxVertices = vertices - 1;
            EdgeTessellator capped(limits);
            EXPECT_FALSE(capped.tessellate(s->head(), 4.0, meshes)) << events;
            EXPECT_TRUE(meshes.empty());
            limits.maxVertices = vertices;
            EdgeTessellator enough(limits);
            EXPECT_TRUE(enough.tessellate(s->head(), 4.0, meshes)) << events;
        }
}

// The limits hold for the events as they do for the bands.
TEST(EdgeSweepTest, EventLimitRefusesInsteadOfGrowing)
{
    EdgeSet s;
    RColor* a = s.colour(1);
    for (int i = 0; i < 200; ++i)
        s.line(i * 10, 0, 2000 - i * 10, 2000, a, nullptr, 1);
    TessellationLimits limits;
    limits.eventSweep = true;
    limits.maxBands = 1000;
    EdgeTessellator t(limits);
    std::vector<GPUFillMesh> meshes;
    EXPECT_FALSE(t.tessellate(s.head(), 1.0, meshes));
    EXPECT_TRUE(meshes.empty());
    limits.maxBands = 1u << 22;
    EdgeTessellator u(limits);
    EXPECT_TRUE(u.tessellate(s.head(), 1.0, meshes));
    EXPECT_GT(u.bands(), 200u * 199u / 2); // every pair crosses once
    // Past the sweep's budget (crossings in proportion to the square of the
    // segments) the band sweep takes the drawing: bands in proportion to
    // its height.
    EdgeSet many;
    RColor* b = many.colour(1);
    const int lines = 1000;
    for (int i = 0; i < lines; ++i)
        many.line(i * 2, 0, 2000 - i * 2, 2000, b, nullptr, 1);
    EdgeTessellator v;
    EXPECT_TRUE(v.tessellate(many.head(), 1.0, meshes));
    EXPECT_FALSE(meshes.empty());
    EXPECT_GT(size_t(lines) * (lines - 1) / 2, EdgeSweep::budget(lines, TessellationLimits{}.maxBands));
    EXPECT_LT(v.bands(), 2000u * 16 + 2 * lines);
}

} // namespace
